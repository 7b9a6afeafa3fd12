// Static resource tables: a program describes its dialogs, menus, strings,
// help tables and pointers as constant data and binds them once, before
// WinInitialize:
//     PmSetProgramResources(&resQuillmar);
// Every Win* call that takes an HMODULE of NULLHANDLE reads these tables.
#pragma once

#include "base/os2def.h"
#include "pm/pm.h"

// Presentation parameters of a template item.  A colour index of
// PMRES_NOCOLOR means "not set"; font may be nullptr.
#define PMRES_NOCOLOR (-1000L)
struct PMRES_PRESPARAMS {
    LONG lForeColorIndex;
    LONG lBackColorIndex;
    LONG lBorderColorIndex;
    PCSZ pszFont;  // "8.Helv"
};

// Control data of a template item (what the class needs at creation).
struct PMRES_CTLDATA {
    USHORT usSliderPositions;  // slider: number of arm positions (scale 1 increments)
    LONG lSpinLower;           // numeric spin: limits (both 0 = none given)
    LONG lSpinUpper;
};

// One control of a dialog template.  x, y, cx, cy are dialog units with
// PM's bottom-left origin, relative to the dialog window.
struct PMRES_DLGITEM {
    PCSZ pszClass;  // WC_* or a registered class name
    PCSZ pszText;   // with '~' before the mnemonic, or nullptr
    USHORT id;      // (USHORT)-1 for "no id"
    SHORT x, y, cx, cy;
    ULONG flStyle;  // WS_*, and the class's own style bits (BS_*, SS_*, ...)
    PMRES_PRESPARAMS pp;
    PMRES_CTLDATA ctl;
};

struct PMRES_DIALOG {
    USHORT id;
    ULONG flFrame;  // FCF_* of the dialog frame; FCF_DLGBORDER / FCF_BORDER
    PCSZ pszTitle;
    SHORT x, y, cx, cy;  // dialog units; position relative to the owner
    PCSZ pszFont;        // dialog font, nullptr = "8.Helv"
    BOOL fVisible;       // FALSE: created hidden
    PMRES_PRESPARAMS pp;
    const PMRES_DLGITEM *aItems;
    ULONG cItems;
};

// A menu item; a submenu item points at its own list of items.
struct PMRES_MENUITEM {
    PCSZ pszText;   // nullptr for a separator
    USHORT id;
    USHORT afStyle;  // MIS_* (MIS_TEXT is implied when there is text)
    USHORT afAttribute;  // MIA_*
    const PMRES_MENUITEM *aSub;  // submenu items, or nullptr
    ULONG cSub;
};
struct PMRES_MENU {
    USHORT id;
    const PMRES_MENUITEM *aItems;
    ULONG cItems;
};

struct PMRES_STRING {
    ULONG id;
    PCSZ pszText;
};

// Help tables: window id -> subtable id and extended-help panel;
// subtables: control or menu id -> panel.
struct PMRES_HELPITEM {
    USHORT idWindow;
    USHORT idSubTable;
    USHORT idExtPanel;
};
struct PMRES_HELPTABLE {
    USHORT id;
    const PMRES_HELPITEM *aItems;
    ULONG cItems;
};
struct PMRES_HELPSUBITEM {
    USHORT idControl;
    USHORT idPanel;
};
struct PMRES_HELPSUBTABLE {
    USHORT id;
    const PMRES_HELPSUBITEM *aItems;
    ULONG cItems;
};

// A pointer or icon: PNG bytes, or a 32x32 ARGB picture (0xAARRGGBB rows,
// top row first) when pbPng is nullptr.
struct PMRES_POINTER {
    USHORT id;
    const BYTE *pbPng;
    ULONG cbPng;
    const ULONG *pulArgb;
    USHORT cx, cy;
};

struct PMRES_PROGRAM {
    const PMRES_DIALOG *aDialogs;
    ULONG cDialogs;
    const PMRES_MENU *aMenus;
    ULONG cMenus;
    const PMRES_STRING *aStrings;
    ULONG cStrings;
    const PMRES_HELPTABLE *aHelpTables;
    ULONG cHelpTables;
    const PMRES_HELPSUBTABLE *aHelpSubTables;
    ULONG cHelpSubTables;
    const PMRES_POINTER *aPointers;
    ULONG cPointers;
};

#define PMRES_COUNT(a) ((ULONG)(sizeof(a) / sizeof((a)[0])))

// Binds the program's tables (kept by pointer; they must be static).
// A second call replaces the first (tests bind their own tables).
void PmSetProgramResources(const PMRES_PROGRAM *pres);

// The module registry behind WinLoadLibrary / WinLoadProcedure.
typedef void (*PMPROC)(void);
typedef PMPROC (*PMRESOLVEPROC)(PCSZ pszProcName);
void PmRegisterLibrary(PCSZ pszName, PMRESOLVEPROC pfnResolve);
