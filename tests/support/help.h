// The help instances the programs create at start-up, for the tests that ask
// for help: the main program's (the copier's and the viewer's) and the
// installer's.
#pragma once

#include "pm/pm.h"
#include "resources/install_res.h"
#include "resources/quillmar_res.h"

// A help instance over the help table and library, its window titled so;
// *pulReturnCode, when asked for, gets the help manager's code.
inline HWND CreateHelp(HAB hab, USHORT idTable, const char *pszTitle, const char *pszLibrary,
                       ULONG *pulReturnCode = nullptr)
{
    HELPINIT hinit = {};
    hinit.cb = sizeof(HELPINIT);
    hinit.phtHelpTable = PMHELPTABLE_FROM_ID(idTable);
    hinit.pszHelpWindowTitle = (PSZ)pszTitle;
    hinit.pszHelpLibraryName = (PSZ)pszLibrary;
    HWND hwndHelp = WinCreateHelpInstance(hab, &hinit);
    if (pulReturnCode)
        *pulReturnCode = hinit.ulReturnCode;
    return hwndHelp;
}

// The main program's, over "Quillmar.HLP" in the current folder.
inline HWND CreateProgramHelp(HAB hab)
{
    return CreateHelp(hab, HELPTABLE_MAIN, "Quillmar/2 Help", "Quillmar.HLP");
}

// The installer's, over the help library named.
inline HWND CreateInstallerHelp(HAB hab, const char *pszLibrary, ULONG *pulReturnCode = nullptr)
{
    return CreateHelp(hab, HELPTABLE_INSTALL, "Quillmar/2 Installation Help", pszLibrary, pulReturnCode);
}
