// The install procedure: program files, driver files, the imaging library,
// CONFIG.SYS and the desktop object, each step only when its option is on.
#include "install/install.h"

#include "common/common.h"
#include "dos/dos.h"
#include "install/configsys.h"
#include "resources/install_res.h"
#include "shell/shell.h"

#include <cctype>
#include <cstdio>
#include <cstring>

// Runs one installation from what the dialog holds when Install is pressed. DoInstall reads the
// check boxes and folder fields into the shared flags and szSourceDir, then copies program files,
// driver files and the library, edits CONFIG.SYS and creates the desktop object, in that order.
// The order matters because the library may be on a second diskette and the CONFIG.SYS lines name
// the program and driver folders. Helpers show their own error box and return a failure value,
// which ends the run; files already copied stay where they are.
const INSTALLFILE aProgramFiles[] = {
    {"Quillmar.EXE", IF_REQUIRED}, {"Quillmar.HLP", IF_REQUIRED}, {"Quillmar.ICO", IF_OPTIONAL},
    {"Quillmar.INI", IF_OPTIONAL}, {"Quillmar.LOG", IF_OPTIONAL}, {"", 0},
};
// Kept apart from the program files because it is checked and copied later, after a possible
// change of diskette.
const INSTALLFILE aLibraryFiles[] = {{"LEAD52.DLL", IF_REQUIRED}, {"", 0}};
// The order is fixed: a driver choice's usCode, 1 to 3, less one is the index here, so code 2
// means SCANOS2D.SYS.
const char *const apszDriverFiles[3] = {"SCANHP1D.SYS", "SCANOS2D.SYS", "SCANJET.SYS"};

#define INSTALL_PAUSE_MS 600
#define FATAL_STYLE (MB_CANCEL | MB_ERROR | MB_MOVEABLE)
// Must stay the beginning of the REM line that InstallConfigSys appends. A later run finds its
// former block by this text, and would leave the old line standing if the two differed.
#define CONFIG_MARKER "REM --- Quillmar"

// DoInstall runs inside the dialog procedure, so a pause here also holds up the dialog's own
// messages.
void ShowInstallStatus(PCSZ pszText, BOOL fPause)
{
    WinSetDlgItemText(hwndInstallDlg, IDC_INSTALLSTATUS, pszText);
    if (fPause)
        DosSleep(INSTALL_PAUSE_MS);
}

// Only informs: the answer is ignored, and the caller still has to return its failure value.
static void ShowInstallFatal(PCSZ pszText)
{
    WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, pszText, "FATAL ERROR", 0, FATAL_STYLE);
}

// Two directory names are the same directory when they resolve to the same
// folder, whatever their case or spelling ("C:\QUILLMAR\" and "c:\Quillmar").
// A drive alone ("D:") is its root here too.
BOOL SameDirectory(PCSZ pszA, PCSZ pszB)
{
    // Joining with an empty name just adds the missing backslash, so "D:" becomes "D:\" and
    // "C:\QUILLMAR" becomes "C:\QUILLMAR\". The two extra bytes hold that backslash when the name
    // fills its 259 characters.
    CHAR szA[INSTALL_PATH_MAX + 2], szB[INSTALL_PATH_MAX + 2];
    JoinInstallPath(szA, sizeof(szA), pszA, "");
    JoinInstallPath(szB, sizeof(szB), pszB, "");
    return dos::SamePath(szA, szB);
}

// Copies one file from szSourceDir, replacing a file of that name, then clears the copy's
// attributes. Returns 0 when all of it worked and 99 after an error box, so a copy that succeeded
// still counts as failed if its attributes can't be read or set.
ULONG CopyInstallFile(PCSZ pszName, PCSZ pszDestDir)
{
    CHAR szSource[INSTALL_PATH_MAX + 40], szCopy[INSTALL_PATH_MAX + 40], szText[INSTALL_PATH_MAX + 120];
    JoinInstallPath(szSource, sizeof(szSource), szSourceDir, pszName);
    JoinInstallPath(szCopy, sizeof(szCopy), pszDestDir, pszName);
    snprintf(szText, sizeof(szText), " Copying %s file...", pszName);
    ShowInstallStatus(szText, FALSE);
    // The copy is named whole, so a destination that is a drive alone means its root.
    APIRET rc = DosCopy(szSource, szCopy, DCPY_EXISTING | DCPY_FAILEAS);
    if (rc != NO_ERROR) {
        snprintf(szText, sizeof(szText), "Error copying %s file: return code = %ld", szSource, (long)rc);
        ShowInstallFatal(szText);
        return 99;
    }
    snprintf(szText, sizeof(szText), " %s file copied", pszName);
    ShowInstallStatus(szText, TRUE);

    // A copy takes over the source's attributes, and a read-only one would stop a later install
    // from overwriting it. The attributes are therefore looked up on the copy, not on the source.
    FILESTATUS3 fs;
    rc = DosQueryPathInfo(szCopy, FIL_STANDARD, &fs, sizeof(fs));
    if (rc != NO_ERROR) {
        snprintf(szText, sizeof(szText), "Error getting path info from %s file: return code = %ld", pszName, (long)rc);
        ShowInstallFatal(szText);
        return 99;
    }
    snprintf(szText, sizeof(szText), " %s path info queried", pszName);
    ShowInstallStatus(szText, TRUE);
    if (fs.attrFile == 0)
        return 0;
    // Zero clears all attribute bits, not just read-only. The rest of the structure goes back as
    // it was queried, so the file keeps its dates.
    fs.attrFile = 0;
    rc = DosSetPathInfo(szCopy, FIL_STANDARD, &fs, sizeof(fs), DSPI_WRTTHRU);
    if (rc != NO_ERROR) {
        snprintf(szText, sizeof(szText), "Error setting R/W attribute in %s file: return code = %ld", pszName, (long)rc);
        ShowInstallFatal(szText);
        return 99;
    }
    snprintf(szText, sizeof(szText), " %s file set to Read/Write", pszName);
    ShowInstallStatus(szText, TRUE);
    return 0;
}

// Every required file of the list must be in the source; returns FALSE
// after the box that names the first one missing.
static BOOL CheckSourceFiles(const INSTALLFILE *aFiles)
{
    // The entry with usKind 0 ends the walk, so a list without it would run past its array.
    // Missing optional files are passed over silently.
    for (const INSTALLFILE *p = aFiles; p->usKind != 0; ++p) {
        if (p->usKind != IF_REQUIRED || FileExists(szSourceDir, p->szName))
            continue;
        CHAR szText[INSTALL_PATH_MAX + 400];
        ShowInstallStatus(" Install cancelled.", FALSE);
        snprintf(szText, sizeof(szText),
                 "%s program file not found in the %s directory.  "
                 "Change the Install program drive and/or directory "
                 "to where the Quillmar.EXE, Quillmar.HLP "
                 "and LEAD52.DLL files are.  If installing drivers, make sure "
                 "the driver SYS files are also in that same directory.",
                 p->szName, szSourceDir);
        WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, szText, "INSTALL ERROR", 0, MB_OK | MB_ERROR | MB_MOVEABLE);
        return FALSE;
    }
    return TRUE;
}

// Stops at the first failure and leaves the earlier copies in place. An optional file that is
// absent is skipped, while an absent required one goes on to DosCopy and ends in its error box.
static BOOL CopyFileList(const INSTALLFILE *aFiles, PCSZ pszDestDir)
{
    for (const INSTALLFILE *p = aFiles; p->usKind != 0; ++p) {
        if (p->usKind == IF_OPTIONAL && !FileExists(szSourceDir, p->szName))
            continue;
        if (CopyInstallFile(p->szName, pszDestDir) != 0)
            return FALSE;
    }
    return TRUE;
}

// Creates a missing directory (one level); FALSE after its box.
static BOOL MakeDirectory(PCSZ pszDir, PCSZ pszCreated)
{
    // With "C:\A\B" the call fails when C:\A doesn't exist, since parent folders are not made.
    APIRET rc = DosCreateDir(pszDir, nullptr);
    if (rc != NO_ERROR) {
        CHAR szText[INSTALL_PATH_MAX + 80];
        snprintf(szText, sizeof(szText), "Error creating %s directory: return code = %ld", pszDir, (long)rc);
        ShowInstallFatal(szText);
        return FALSE;
    }
    ShowInstallStatus(pszCreated, TRUE);
    return TRUE;
}

// Whether a directory exists, leaving it the current directory of its drive.
static BOOL EnterDirectory(PCSZ pszDir)
{
    ULONG ulDrive;
    CHAR szRest[INSTALL_PATH_MAX];
    if (SplitDrivePath(pszDir, &ulDrive, szRest, sizeof(szRest)) != 0)
        return FALSE;
    // The current drive is noted because szRest has no drive letter: the target drive must be made
    // the default before DosSetCurrentDir can apply to it.
    ULONG ulCur = 0, ulMap = 0;
    DosQueryCurrentDisk(&ulCur, &ulMap);
    if (DosSetDefaultDisk(ulDrive) != NO_ERROR)
        return FALSE;
    // A drive alone leaves szRest empty and counts as existing once the drive could be selected.
    // The result is kept so that the former drive comes back in either case.
    BOOL fOk = !szRest[0] || DosSetCurrentDir(szRest) == NO_ERROR;
    DosSetDefaultDisk(ulCur);
    return fOk;
}

// Saves a backup, loads CONFIG.SYS into the line table, changes the table and writes it back at
// the very end. A failure before WriteConfigSys therefore leaves the file on disk as it was. Needs
// usDriver from 1 to 3 and chOs2Drive already set; returns 0 or INSTALL_FAILED after a box.
static LONG InstallConfigSys(PCSZ pszProgramDir, USHORT usDriver, PCSZ pszDriverDir)
{
    CHAR szConfig[16], szBackup[16], szText[INSTALL_PATH_MAX + 120];
    APIRET rc;
    snprintf(szConfig, sizeof(szConfig), "%c:\\CONFIG.SYS", chOs2Drive);
    snprintf(szBackup, sizeof(szBackup), "%c:\\CONFIG.QM$", chOs2Drive);
    // The empty directory makes FileExists take the second argument as the full path.
    if (!FileExists("", szConfig)) {
        snprintf(szText, sizeof(szText), "Config file %s not found.  Verify OS/2 drive.", szConfig);
        ShowInstallFatal(szText);
        return INSTALL_FAILED;
    }
    // A file the user may not write is left alone before anything is made.
    if (!ConfigSysWritable(szConfig)) {
        snprintf(szText, sizeof(szText), "Error updating %s file: return code = %d", szConfig, -1);
        ShowInstallFatal(szText);
        return INSTALL_FAILED;
    }
    // An earlier backup is overwritten, so the saved file shows CONFIG.SYS as it stood before the
    // latest run, not before the first one.
    rc = DosCopy(szConfig, szBackup, DCPY_EXISTING | DCPY_FAILEAS);
    if (rc != NO_ERROR) {
        snprintf(szText, sizeof(szText), "Error copying %s file: return code = %ld", szConfig, (long)rc);
        ShowInstallFatal(szText);
        return INSTALL_FAILED;
    }
    snprintf(szText, sizeof(szText), " CONFIG.SYS saved to %s", szBackup);
    ShowInstallStatus(szText, TRUE);

    LONG lrc = ReadConfigSys(szConfig);
    if (lrc != 0) {
        snprintf(szText, sizeof(szText), "Error reading %s file: return code = %ld", szConfig, (long)lrc);
        ShowInstallFatal(szText);
        return INSTALL_FAILED;
    }

    AddDirToPathLine("PATH=", pszProgramDir);
    AddDirToPathLine("HELP=", pszProgramDir);

    // Code 2 is the choice for other SCSI cards. It also needs OS2ASPI.DMD, looked for first in
    // \os2 and then in \os2\boot of the OS/2 drive.
    if (usDriver == 2) {
        CHAR szAspi[40];
        snprintf(szAspi, sizeof(szAspi), "%c:\\os2\\os2aspi.dmd", chOs2Drive);
        if (!FileExists("", szAspi)) {
            snprintf(szAspi, sizeof(szAspi), "%c:\\os2\\boot\\os2aspi.dmd", chOs2Drive);
            if (!FileExists("", szAspi)) {
                snprintf(szText, sizeof(szText), "OS2ASPI.DMD file not found in the %c:\\os2 directory.", chOs2Drive);
                ShowInstallFatal(szText);
                return INSTALL_FAILED;
            }
            ShowInstallStatus(" Found OS2ASPI.DMD file", TRUE);
        }
        ULONG iLine;
        // A hit counts only if its line begins with BASEDEV; the file name in some other statement
        // doesn't load the driver. The && keeps iLine from being used when nothing was found.
        BOOL fHave = FindConfigLine("OS2ASPI.DMD", &iLine, TRUE) &&
                     strncasecmp(aConfigLines[iLine].text.c_str(), "BASEDEV", 7) == 0;
        if (!fHave && (lrc = AppendConfigLine("BASEDEV=OS2ASPI.DMD /SHARE")) != 0) {
            snprintf(szText, sizeof(szText), "Error adding OS2ASPI.DMD to CONFIG.SYS: return code = %d", (int)lrc);
            ShowInstallFatal(szText);
            return INSTALL_FAILED;
        }
    }

    // Lines of former installs go before the new ones are added, so repeated runs don't pile up
    // driver entries. The marker is itself a REM line, hence FALSE for fSkipRem; the driver names
    // are searched with TRUE, which spares lines the user has remarked out.
    ULONG iLine;
    while (FindConfigLine(CONFIG_MARKER, &iLine, FALSE))
        DeleteConfigLine(iLine, TRUE);
    for (PCSZ pszOld : {"SCANHP1D.SYS", "SCANOS2D.SYS", "SCANJET.SYS", "SJII.SYS", "SJIIX.SYS", "MINI400I.SYS"})
        while (FindConfigLine(pszOld, &iLine, TRUE))
            DeleteConfigLine(iLine, FALSE);

    // With code 2 and the folder C:\OS2\BOOT the line becomes "DEVICE=C:\OS2\BOOT\SCANOS2D.SYS".
    // The driver folder is used as given, whether or not files were copied there in this run.
    CHAR szDevice[INSTALL_PATH_MAX + 40], szDriverFile[INSTALL_PATH_MAX + 20];
    JoinInstallPath(szDriverFile, sizeof(szDriverFile), pszDriverDir, apszDriverFiles[usDriver - 1]);
    snprintf(szDevice, sizeof(szDevice), "DEVICE=%s", szDriverFile);
    // The blank line and the REM line form the block head that the marker search above removes
    // next time.
    AppendConfigLine("");
    AppendConfigLine("REM --- Quillmar/2 ScanJet driver");
    if ((lrc = AppendConfigLine(szDevice)) != 0) {
        snprintf(szText, sizeof(szText), "Error adding driver to CONFIG.SYS: return code = %d", (int)lrc);
        ShowInstallFatal(szText);
        return INSTALL_FAILED;
    }
    ShowInstallStatus(" Added scanner driver to CONFIG.SYS", TRUE);

    // Up to here only the table in memory was changed; this is the one step that alters CONFIG.SYS
    // itself.
    if ((lrc = WriteConfigSys(szConfig)) != 0) {
        snprintf(szText, sizeof(szText), "Error updating %s file: return code = %d", szConfig, (int)lrc);
        ShowInstallFatal(szText);
        return INSTALL_FAILED;
    }
    ShowInstallStatus(" Updated and saved CONFIG.SYS", TRUE);
    return 0;
}

// "EXENAME=<program>": a ';' or '^' of a folder's name is written "^;" or
// "^^", so that the setup string keeps the name whole.
static void BuildProgramSetup(PSZ pszSetup, size_t cbSetup, PCSZ pszProgram)
{
    // n counts the characters written, starting at 8 for "EXENAME=". One turn may add two, so the
    // loop needs n + 2 below cbSetup, which leaves room for the closing zero. "C:\A;B" comes out
    // as "C:\A^;B".
    size_t n = (size_t)snprintf(pszSetup, cbSetup, "EXENAME=");
    for (PCSZ p = pszProgram; *p && n + 2 < cbSetup; ++p) {
        if (*p == ';' || *p == '^')
            pszSetup[n++] = '^';
        pszSetup[n++] = *p;
    }
    pszSetup[n] = 0;
}

// Returns one of the INSTALL_ codes, which InstallResult turns into the closing message. Most
// failures have already shown their own box by then.
LONG DoInstall(void)
{
    CHAR szProgramDir[INSTALL_PATH_MAX], szDriverDir[INSTALL_PATH_MAX], szText[INSTALL_PATH_MAX + 120];
    CHAR szDrive[INSTALL_DRIVE_MAX];
    HWND hwnd = hwndInstallDlg;
    USHORT usDriver = 1;

    fInstallFailed = FALSE;
    // The boxes are asked again here, so the flags match the screen whatever the dialog's handlers
    // or the source search stored before.
    fInstallProgram = SHORT1FROMMR(WinSendDlgItemMsg(hwnd, IDC_INSTALLPROGRAM, BM_QUERYCHECK, 0, 0)) != 0;
    fInstallDriver = SHORT1FROMMR(WinSendDlgItemMsg(hwnd, IDC_INSTALLDRIVER, BM_QUERYCHECK, 0, 0)) != 0;
    fModifyConfig = SHORT1FROMMR(WinSendDlgItemMsg(hwnd, IDC_MODIFYCONFIG, BM_QUERYCHECK, 0, 0)) != 0;
    fCreateIcon = SHORT1FROMMR(WinSendDlgItemMsg(hwnd, IDC_CREATEICON, BM_QUERYCHECK, 0, 0)) != 0;
    if (!fInstallProgram && !fInstallDriver && !fModifyConfig && !fCreateIcon)
        return INSTALL_NOTHING;

    ShowInstallStatus(" Starting install...", TRUE);
    WinQueryDlgItemText(hwnd, IDC_TARGETDIR, sizeof(szProgramDir), szProgramDir);
    WinQueryDlgItemText(hwnd, IDC_SOURCEDIR, sizeof(szSourceDir), szSourceDir);

    // When source and target are the same folder there is nothing to copy, but the driver,
    // CONFIG.SYS and icon steps still run.
    BOOL fCopyProgram = fInstallProgram && !SameDirectory(szSourceDir, szProgramDir);
    if (fCopyProgram) {
        // Checked before the target is touched, so an incomplete source neither creates a folder
        // nor overwrites part of an older program.
        if (!CheckSourceFiles(aProgramFiles)) {
            fInstallFailed = TRUE;
            return INSTALL_FILE_MISSING;
        }
        if (EnterDirectory(szProgramDir)) {
            snprintf(szText, sizeof(szText), "Program directory %s already exists.  Overwrite files?", szProgramDir);
            ULONG ulAnswer = WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, szText, "WARNING", 0,
                                           MB_YESNOCANCEL | MB_WARNING | MB_MOVEABLE);
            if (ulAnswer == MBID_CANCEL)
                return INSTALL_FAILED;
            // No keeps the existing program files and also skips the library further down; the
            // other chosen steps go on. Cancel ends the whole run.
            if (ulAnswer == MBID_NO)
                fCopyProgram = FALSE;
        } else if (!MakeDirectory(szProgramDir, " Program directory created")) {
            return INSTALL_FAILED;
        }
        if (fCopyProgram) {
            ShowInstallStatus(" Copying Quillmar/2 program files...", TRUE);
            if (!CopyFileList(aProgramFiles, szProgramDir)) {
                fInstallFailed = TRUE;
                return INSTALL_FAILED;
            }
        }
    }

    // Read even when no driver is to be installed, because the CONFIG.SYS step needs the code too.
    // With no row selected the result is negative and code 1 stays. The limit of 4 keeps out the
    // end entry, whose code 0 would give index -1.
    SHORT iRow = SHORT1FROMMR(WinSendDlgItemMsg(hwnd, IDC_DRIVERLIST, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), 0));
    if (iRow >= 0 && iRow < 4)
        usDriver = aDriverChoices[iRow].usCode;
    if (fInstallDriver) {
        PCSZ pszDriver = apszDriverFiles[usDriver - 1];
        // The chosen driver must be there. The loop below then copies whichever of the three files
        // the source has, not just the chosen one.
        if (!FileExists(szSourceDir, pszDriver)) {
            ShowInstallStatus(" Install cancelled.", FALSE);
            snprintf(szText, sizeof(szText), "Driver file %s not found in %s directory.  Verify scanner and card selection.",
                     pszDriver, szSourceDir);
            WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, szText, "INSTALL ERROR", 0, MB_CANCEL | MB_ERROR | MB_MOVEABLE);
            return INSTALL_FAILED;
        }
        if (fDriverFilesFound) {
            WinQueryDlgItemText(hwnd, IDC_DRIVERDIR, sizeof(szDriverDir), szDriverDir);
            APIRET rc;
            if (!DirExists(szDriverDir, &rc) && !MakeDirectory(szDriverDir, " Driver directory created"))
                return INSTALL_FAILED;
            for (PCSZ pszFile : apszDriverFiles)
                if (FileExists(szSourceDir, pszFile) && CopyInstallFile(pszFile, szDriverDir) != 0)
                    return INSTALL_FAILED;
        }
    }

    // The library comes after the driver files, because those are read from the first diskette,
    // which may be swapped here. The prompt appears only for a source on A: or B:; the colon test
    // keeps out a relative folder name that merely starts with that letter.
    if (fCopyProgram) {
        if (toupper((unsigned char)szSourceDir[0]) == 'A' || toupper((unsigned char)szSourceDir[0]) == 'B') {
            if (szSourceDir[1] == ':' &&
                WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Please insert second diskette.", "Quillmar/2 Install", 0,
                              MB_OKCANCEL | MB_NOICON | MB_MOVEABLE) == MBID_CANCEL) {
                fInstallFailed = TRUE;
                return INSTALL_FAILED;
            }
        }
        // Can't be checked together with the program files, since the second diskette may only now
        // be in the drive.
        if (!CheckSourceFiles(aLibraryFiles)) {
            fInstallFailed = TRUE;
            return INSTALL_FILE_MISSING;
        }
        if (!CopyFileList(aLibraryFiles, szProgramDir)) {
            fInstallFailed = TRUE;
            return INSTALL_FAILED;
        }
    }

    if (fModifyConfig) {
        WinQueryDlgItemText(hwnd, IDC_OS2DRIVE, sizeof(szDrive), szDrive);
        // Just the first character of the field counts, so "d:" gives 'D'.
        chOs2Drive = (CHAR)toupper((unsigned char)szDrive[0]);
        // Read again because the driver step, which also fills szDriverDir, may have been skipped.
        WinQueryDlgItemText(hwnd, IDC_DRIVERDIR, sizeof(szDriverDir), szDriverDir);
        if (InstallConfigSys(szProgramDir, usDriver, szDriverDir) != 0)
            return INSTALL_FAILED;
    }

    if (fCreateIcon) {
        // The setup buffer has twice the path length, enough even if each character of the path
        // needed a '^' before it.
        CHAR szProgram[INSTALL_PATH_MAX + 20], szSetup[2 * INSTALL_PATH_MAX + 60];
        ShowInstallStatus(" Creating desktop icon...", TRUE);
        JoinInstallPath(szProgram, sizeof(szProgram), szProgramDir, "Quillmar.EXE");
        BuildProgramSetup(szSetup, sizeof(szSetup), szProgram);
        // A failure here shows a box but doesn't change the result, as the files and CONFIG.SYS
        // are already in place.
        if (!WinCreateObject("WPProgram", "Quillmar/2", szSetup, "<WP_DESKTOP>", CO_REPLACEIFEXISTS))
            WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Couldn't create desktop folder", "INSTALL ERROR", 0,
                          MB_CANCEL | MB_ERROR | MB_MOVEABLE);
        else
            ShowInstallStatus(" Desktop icon created", TRUE);
    }

    // A changed CONFIG.SYS outranks the driver, because the closing message then needn't ask the
    // user to edit it.
    if (fModifyConfig)
        return INSTALL_CHANGED_CONFIG;
    return fInstallDriver ? INSTALL_DRIVER_ONLY : INSTALL_NO_DRIVER;
}
