// The install dialog, and the file and directory probes of the installer.
#include "install/install.h"

#include "common/common.h"
#include "dos/dos.h"
#include "resources/install_res.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Runs the install dialog: it fills in defaults found by probing the drives, keeps dependent
// controls in step and hands the Install button to DoInstall. OpenInstallDlg loads the dialog
// first, because the source and driver searches that follow write into its controls. Later changes
// arrive at InstallDlgProc, which updates the shared flags, and DoInstall's result goes to
// InstallResult for the closing message. The file and folder probes here also serve the install
// procedure.
const DRIVERCHOICE aDriverChoices[] = {
    {"ScanJet II, 3, 4 series with HP SCSI Card", 1},
    {"ScanJet II, 3, 4 series with other SCSI Card", 2},
    {"ScanJet Plus with HP Card", 3},
    {"ScanJet with HP Card", 3},
    {"", 0},
};

HWND hwndInstallDlg;
// Holds the folder last found or last read from the field; DoInstall reads the field once more
// before using it.
CHAR szSourceDir[INSTALL_PATH_MAX];
BOOL fSourceFound;
BOOL fInstallProgram;
BOOL fInstallDriver;
BOOL fModifyConfig;
BOOL fCreateIcon;
// Result of the latest probe of szSourceDir. DoInstall copies driver files only while it is set.
BOOL fDriverFilesFound;
// Stays 'C' unless FindDefaultDriverDir learns the boot drive; DoInstall then takes the letter
// from the drive field.
CHAR chOs2Drive = 'C';

#define STATUS_READY " Make any changes, then select Install."
#define INSTALL_BOX_TITLE "INSTALL STATUS"

static BOOL IsChecked(HWND hwndDlg, ULONG id)
{
    return SHORT1FROMMR(WinSendDlgItemMsg(hwndDlg, id, BM_QUERYCHECK, MPVOID, MPVOID)) != 0;
}

static void SetCheck(HWND hwndDlg, ULONG id, BOOL fCheck)
{
    WinSendDlgItemMsg(hwndDlg, id, BM_SETCHECK, MPFROMSHORT(fCheck ? 1 : 0), MPVOID);
}

// Only windows whose state differs are changed.
static void EnableIfDiffers(HWND hwndDlg, ULONG id, BOOL fEnable)
{
    // A control the dialog doesn't have gives a null handle and is skipped. Both states are
    // reduced to TRUE or FALSE first, since any nonzero value means enabled.
    HWND hwnd = WinWindowFromID(hwndDlg, id);
    if (hwnd && (WinIsWindowEnabled(hwnd) ? TRUE : FALSE) != (fEnable ? TRUE : FALSE))
        WinEnableWindow(hwnd, fEnable);
}

// A drive alone ("D:") is its root: "D:" and a name give "D:\name", never
// the drive-relative "D:name".
void JoinInstallPath(PSZ pszOut, size_t cbOut, PCSZ pszDir, PCSZ pszName)
{
    // A null or empty directory yields the name alone, which lets callers pass a full path as the
    // name. A backslash is added only where none ends the directory: "C:\" and "X" give "C:\X",
    // not "C:\\X". Output longer than cbOut is cut.
    size_t cch = pszDir ? strlen(pszDir) : 0;
    if (cch == 0)
        snprintf(pszOut, cbOut, "%s", pszName);
    else
        snprintf(pszOut, cbOut, pszDir[cch - 1] == '\\' ? "%s%s" : "%s\\%s", pszDir, pszName);
}

// Tests by opening for reading, so a directory, or a file that another program holds exclusively,
// counts as not there.
BOOL FileExists(PCSZ pszDir, PCSZ pszName)
{
    CHAR szPath[INSTALL_PATH_MAX + 40];
    JoinInstallPath(szPath, sizeof(szPath), pszDir, pszName);
    HFILE hf;
    ULONG ulAction;
    // Without this, probing an empty diskette drive would bring up the system's hard-error popup.
    // The setting stays in force for the process.
    DosError(FERR_DISABLEHARDERR);
    APIRET rc = DosOpen(szPath, &hf, &ulAction, 0, 0, OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS,
                        OPEN_FLAGS_FAIL_ON_ERROR | OPEN_SHARE_DENYNONE | OPEN_ACCESS_READONLY, nullptr);
    if (rc != NO_ERROR)
        return FALSE;
    DosClose(hf);
    return TRUE;
}

// Tests a directory by making it current and then going back. prc may be null; otherwise it
// receives NO_ERROR or the first error met. A failed return to the old place also makes the answer
// FALSE.
BOOL DirExists(PCSZ pszPath, APIRET *prc)
{
    ULONG ulDrive = 0, ulMap = 0, ulPathDrive = 0;
    // Room for the longest current directory a path can have.
    CHAR szCurDir[CCHMAXPATH];
    CHAR szSaved[CCHMAXPATH + 1];
    CHAR szDir[INSTALL_PATH_MAX];
    ULONG cb = sizeof(szCurDir) - 1;
    APIRET rc = DosQueryCurrentDisk(&ulDrive, &ulMap);
    if (rc == NO_ERROR)
        rc = DosQueryCurrentDir(0, (PBYTE)szCurDir, &cb);
    if (rc != NO_ERROR) {
        if (prc) *prc = rc;
        return FALSE;
    }
    // The system reports the current directory without drive or leading backslash, so "INST"
    // becomes "\INST" and the root, reported as an empty string, becomes "\". Without the
    // backslash the way back would be relative.
    snprintf(szSaved, sizeof(szSaved), "\\%s", szCurDir);
    if (SplitDrivePath(pszPath, &ulPathDrive, szDir, sizeof(szDir)) != 0) {
        if (prc) *prc = ERROR_INVALID_DRIVE;
        return FALSE;
    }
    // szDir carries no drive, so its drive has to be the default one before the directory is set.
    // A drive alone passes with this step only.
    rc = DosSetDefaultDisk(ulPathDrive);
    if (rc == NO_ERROR && szDir[0])
        rc = DosSetCurrentDir(szDir);
    // The noted drive and its directory come back whatever happened.
    APIRET rcBack = DosSetDefaultDisk(ulDrive);
    if (rcBack == NO_ERROR)
        rcBack = DosSetCurrentDir(szSaved);
    if (rc == NO_ERROR)
        rc = rcBack;
    if (prc) *prc = rc;
    return rc == NO_ERROR;
}

// Writes the folder proposed for driver files into pszDir, which must hold INSTALL_PATH_MAX
// characters. When the boot drive is known it also sets chOs2Drive and the drive field, so the
// dialog must be loaded by then.
void FindDefaultDriverDir(PSZ pszDir)
{
    static const char achDrives[] = {'C', 'D', 'E', 'F'};
    CHAR szTry[INSTALL_PATH_MAX];
    ULONG ulBoot = 0;
    APIRET rc;
    if (DosQuerySysInfo(QSV_BOOT_DRIVE, QSV_BOOT_DRIVE, &ulBoot, sizeof(ulBoot)) == NO_ERROR && ulBoot >= 1 &&
        ulBoot <= 26) {
        // Drives count from 1 for A:, so 3 gives 'C'. The range test above keeps the result a
        // letter.
        chOs2Drive = (CHAR)('A' + ulBoot - 1);
        CHAR szDrive[4];
        snprintf(szDrive, sizeof(szDrive), "%c:", chOs2Drive);
        WinSetDlgItemText(hwndInstallDlg, IDC_OS2DRIVE, szDrive);
        snprintf(szTry, sizeof(szTry), "%c:\\OS2\\BOOT", chOs2Drive);
        if (DirExists(szTry, &rc)) {
            snprintf(pszDir, INSTALL_PATH_MAX, "%s", szTry);
            return;
        }
        snprintf(szTry, sizeof(szTry), "%c:\\OS2", chOs2Drive);
        if (DirExists(szTry, &rc)) {
            snprintf(pszDir, INSTALL_PATH_MAX, "%s", szTry);
            return;
        }
    }
    // This stays as the answer when no probe succeeds. The folder form is the outer loop, so
    // \OS2\BOOT on D: is preferred to plain \OS2 on C:.
    snprintf(pszDir, INSTALL_PATH_MAX, "C:\\OS2");
    for (PCSZ pszForm : {"%c:\\OS2\\BOOT", "%c:\\OS2"})
        for (char ch : achDrives) {
            snprintf(szTry, sizeof(szTry), pszForm, ch);
            if (DirExists(szTry, &rc)) {
                snprintf(pszDir, INSTALL_PATH_MAX, "%s", szTry);
                return;
            }
        }
}

// One driver file is enough here; whether the chosen one is present is tested by DoInstall.
BOOL SourceHasDriverFiles(PCSZ pszDir)
{
    for (PCSZ pszFile : apszDriverFiles)
        if (FileExists(pszDir, pszFile))
            return TRUE;
    return FALSE;
}

// Switching on also checks the CONFIG.SYS box but leaves the driver box as it is, so the caller
// checks that one. Switching off clears both, and a disabled option can't stay selected.
void EnableDriverControls(BOOL fOn)
{
    EnableIfDiffers(hwndInstallDlg, IDC_INSTALLDRIVER, fOn);
    EnableIfDiffers(hwndInstallDlg, IDC_DRIVERLIST, fOn);
    EnableIfDiffers(hwndInstallDlg, IDC_DRIVERDIR, fOn);
    SetCheck(hwndInstallDlg, IDC_MODIFYCONFIG, fOn);
    EnableIfDiffers(hwndInstallDlg, IDC_MODIFYCONFIG, fOn);
    if (!fOn)
        SetCheck(hwndInstallDlg, IDC_INSTALLDRIVER, FALSE);
}

// After a completed install this leaves the separate exit button and the system menu's Close as
// the ways out.
void DisableInstallButtons(HWND hwndDlg)
{
    WinEnableControl(hwndDlg, DID_OK, FALSE);
    WinEnableControl(hwndDlg, DID_CANCEL, FALSE);
}

// The source search: the current directory, then A:, then B:.
static void FindSource(void)
{
    // "X:\" and the longest current directory a path can have.
    CHAR szCurrent[INSTALL_PATH_MAX];
    // Three bytes shorter than szCurrent, which leaves room for the "X:\" put in front.
    CHAR szDir[INSTALL_PATH_MAX - 3];
    // Drive 3, C:, is the fallback if the query fails.
    ULONG ulDrive = 3, ulMap = 0, cb = sizeof(szDir);
    DosQueryCurrentDisk(&ulDrive, &ulMap);
    if (DosQueryCurrentDir(0, (PBYTE)szDir, &cb) != NO_ERROR)
        szDir[0] = 0;
    // In the root directory szDir is empty and the source becomes "C:" alone, which
    // JoinInstallPath later treats as the root.
    if (szDir[0])
        snprintf(szCurrent, sizeof(szCurrent), "%c:\\%s", (char)('A' + ulDrive - 1), szDir);
    else
        snprintf(szCurrent, sizeof(szCurrent), "%c:", (char)('A' + ulDrive - 1));

    fSourceFound = FALSE;
    // The first place with the program file wins, so diskettes are tried only when the current
    // directory lacks it.
    for (PCSZ pszTry : {(PCSZ)szCurrent, (PCSZ) "A:", (PCSZ) "B:"})
        if (FileExists(pszTry, "Quillmar.EXE")) {
            snprintf(szSourceDir, sizeof(szSourceDir), "%s", pszTry);
            fSourceFound = TRUE;
            break;
        }
    // With nothing found the current directory is still shown for the user to correct, and the
    // program option starts switched off.
    if (!fSourceFound)
        snprintf(szSourceDir, sizeof(szSourceDir), "%s", szCurrent);
    fInstallProgram = fSourceFound;
    WinSetDlgItemText(hwndInstallDlg, IDC_SOURCEDIR, szSourceDir);
}

void OpenInstallDlg(HWND hwndClient)
{
    CHAR szDriverDir[INSTALL_PATH_MAX];
    AddInstallerAboutItem(hwndInstallFrame);
    // WM_INITDLG runs before this call returns, so the defaults set there come first and the
    // search results below replace them.
    hwndInstallDlg = WinLoadDlg(hwndClient, hwndClient, InstallDlgProc, NULLHANDLE, DLG_INSTALL, nullptr);

    LONG cxScreen = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
    LONG cyScreen = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    // The frame is centred: on a 1024 by 768 screen, 666 by 400 goes to x 179 and y 184.
    LONG cx = cxScreen > 800 ? 666 : 500, cy = cxScreen > 800 ? 400 : 320;
    WinSetWindowPos(hwndInstallFrame, HWND_TOP, (cxScreen - cx) / 2, (cyScreen - cy) / 2, cx, cy,
                    SWP_SIZE | SWP_MOVE | SWP_ZORDER | SWP_SHOW | SWP_ACTIVATE);
    if (!hwndInstallDlg)
        return;
    // A frame too small for the dialog in this font grows to hold it, within
    // the screen; the dialog sits in the middle of the client area.
    RECTL rcl;
    SWP swp;
    if (WinQueryWindowRect(hwndClient, &rcl) && WinQueryWindowPos(hwndInstallDlg, &swp)) {
        // The client rectangle starts at 0,0, so its right and top are its width and height. A
        // dialog 700 wide in a client 650 wide gives dx 50, and the frame grows from 666 to 716.
        LONG dx = std::max<LONG>(0, swp.cx - rcl.xRight), dy = std::max<LONG>(0, swp.cy - rcl.yTop);
        if (dx || dy) {
            cx = std::min(cx + dx, cxScreen);
            cy = std::min(cy + dy, cyScreen);
            WinSetWindowPos(hwndInstallFrame, HWND_TOP, (cxScreen - cx) / 2, (cyScreen - cy) / 2, cx, cy,
                            SWP_SIZE | SWP_MOVE);
            // The client area changed with the frame, so centring needs its new size. Zero is the
            // lower limit below, which keeps the left and bottom edges in view if the dialog is
            // still too large.
            WinQueryWindowRect(hwndClient, &rcl);
        }
        WinSetWindowPos(hwndInstallDlg, HWND_TOP, std::max<LONG>(0, (rcl.xRight - swp.cx) / 2),
                        std::max<LONG>(0, (rcl.yTop - swp.cy) / 2), 0, 0, SWP_MOVE);
    }

    FindSource();
    // Needs the szSourceDir that FindSource has just set.
    fDriverFilesFound = SourceHasDriverFiles(szSourceDir);
    if (!fDriverFilesFound)
        EnableDriverControls(FALSE);
    // Rows go in at the end in table order, so DoInstall can use the selected row number as an
    // index into aDriverChoices.
    for (const DRIVERCHOICE *p = aDriverChoices; p->usCode != 0; ++p)
        WinSendDlgItemMsg(hwndInstallDlg, IDC_DRIVERLIST, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(p->szName));
    WinSendDlgItemMsg(hwndInstallDlg, IDC_DRIVERLIST, LM_SELECTITEM, MPFROMSHORT(0), MPFROMSHORT(TRUE));
    FindDefaultDriverDir(szDriverDir);
    WinSetDlgItemText(hwndInstallDlg, IDC_DRIVERDIR, szDriverDir);
    if (fDriverFilesFound)
        SetCheck(hwndInstallDlg, IDC_INSTALLDRIVER, TRUE);
    WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwndInstallDlg, fSourceFound ? IDC_TARGETDIR : IDC_SOURCEDIR));
    // WM_INITDLG set this box before the search had run, so a program found since then has to be
    // checked here.
    if (fInstallProgram)
        SetCheck(hwndInstallDlg, IDC_INSTALLPROGRAM, TRUE);
}

// Turns DoInstall's code into the status line and closing box. A null text means that part is left
// out, and only the three completed results disable the buttons; after others the user can change
// the settings and try again.
static void InstallResult(HWND hwnd, LONG lResult)
{
    PCSZ pszStatus = nullptr, pszText = nullptr;
    ULONG flIcon = MB_INFORMATION;
    BOOL fDone = FALSE;
    switch (lResult) {
    case INSTALL_CHANGED_CONFIG:
        pszStatus = " Install completed.  Exit and reboot.";
        pszText = "Successfully completed.  Make sure the scanner is ON, "
                  "then shut down system and re-boot.";
        fDone = TRUE;
        break;
    case INSTALL_DRIVER_ONLY:
        pszStatus = " Install completed.  Exit and reboot.";
        pszText = "Successfully completed.  CONFIG.SYS was not modified.  "
                  "Please do so now, then shut down system and re-boot "
                  "with the scanner ON.";
        fDone = TRUE;
        break;
    case INSTALL_NO_DRIVER:
        pszStatus = " Completed.  Exit and run Quillmar/2.";
        pszText = "Successfully completed.  CONFIG.SYS was not modified.";
        fDone = TRUE;
        break;
    // CheckSourceFiles has already shown a box naming the file, so only the status line is reset.
    case INSTALL_FILE_MISSING:
        pszStatus = STATUS_READY;
        break;
    case INSTALL_NOTHING:
        pszText = "No installation options selected.  Nothing done.";
        break;
    default:
        pszText = "Cancelled or incomplete.";
        flIcon = MB_ERROR;
        break;
    }
    if (pszStatus)
        WinSetDlgItemText(hwnd, IDC_INSTALLSTATUS, pszStatus);
    if (pszText)
        WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, pszText, INSTALL_BOX_TITLE, 0, MB_OK | flIcon | MB_MOVEABLE);
    if (fDone)
        DisableInstallButtons(hwnd);
}

// Reads the source field and probes that folder again. Finding driver files switches the driver
// and CONFIG.SYS options back on, even if the user had cleared them.
static void SourceChanged(HWND hwnd)
{
    WinQueryDlgItemText(hwnd, IDC_SOURCEDIR, sizeof(szSourceDir), szSourceDir);
    if (SourceHasDriverFiles(szSourceDir)) {
        fDriverFilesFound = TRUE;
        SetCheck(hwnd, IDC_INSTALLDRIVER, TRUE);
        EnableDriverControls(TRUE);
    } else {
        fDriverFilesFound = FALSE;
        EnableDriverControls(FALSE);
    }
}

MRESULT EXPENTRY InstallDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG:
        // Stored here already because WinLoadDlg has not yet returned the handle to
        // OpenInstallDlg.
        hwndInstallDlg = hwnd;
        // The folders may be as long as the buffers that read them hold.
        for (ULONG id : {IDC_SOURCEDIR, IDC_TARGETDIR, IDC_DRIVERDIR})
            WinSendDlgItemMsg(hwnd, id, EM_SETTEXTLIMIT, MPFROMSHORT(INSTALL_PATH_MAX - 1), MPVOID);
        SetCheck(hwnd, IDC_INSTALLPROGRAM, fInstallProgram);
        SetCheck(hwnd, IDC_CREATEICON, TRUE);
        SetCheck(hwnd, IDC_MODIFYCONFIG, TRUE);
        WinSetDlgItemText(hwnd, IDC_SOURCEDIR, szSourceDir);
        WinSetDlgItemText(hwnd, IDC_TARGETDIR, "C:\\Quillmar");
        WinSetDlgItemText(hwnd, IDC_OS2DRIVE, "C:");
        WinSetDlgItemText(hwnd, IDC_INSTALLSTATUS, STATUS_READY);
        return 0;

    case WM_CONTROL:
        // Only the control's id is looked at, not the notification code, so any notice from one of
        // these boxes runs its case.
        switch (SHORT1FROMMP(mp1)) {
        case IDC_INSTALLPROGRAM:
            fInstallProgram = IsChecked(hwnd, IDC_INSTALLPROGRAM);
            if (fInstallProgram) {
                WinEnableControl(hwnd, IDC_SOURCEDIR, TRUE);
                WinEnableControl(hwnd, IDC_TARGETDIR, TRUE);
            } else {
                WinEnableControl(hwnd, IDC_SOURCEDIR, FALSE);
                // The icon also needs the target folder, so that field is disabled only when both
                // the program and the icon option are off.
                if (!IsChecked(hwnd, IDC_CREATEICON))
                    WinEnableControl(hwnd, IDC_TARGETDIR, FALSE);
            }
            SourceChanged(hwnd);
            break;
        case IDC_INSTALLDRIVER:
            fInstallDriver = IsChecked(hwnd, IDC_INSTALLDRIVER);
            WinEnableControl(hwnd, IDC_DRIVERLIST, fInstallDriver);
            WinEnableControl(hwnd, IDC_DRIVERDIR, fInstallDriver);
            // The CONFIG.SYS option follows the driver option: it is checked and enabled with it,
            // and cleared and disabled without it.
            SetCheck(hwnd, IDC_MODIFYCONFIG, fInstallDriver);
            WinEnableControl(hwnd, IDC_MODIFYCONFIG, fInstallDriver);
            break;
        case IDC_CREATEICON:
            fCreateIcon = IsChecked(hwnd, IDC_CREATEICON);
            if (fCreateIcon)
                WinEnableControl(hwnd, IDC_TARGETDIR, TRUE);
            else if (!IsChecked(hwnd, IDC_INSTALLPROGRAM))
                WinEnableControl(hwnd, IDC_TARGETDIR, FALSE);
            break;
        }
        return 0;

    // Both messages carry the command in the same place, so the buttons and the system menu's
    // Close share one switch.
    case WM_COMMAND:
    case WM_SYSCOMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case DID_OK:
            // The whole install runs inside this message, and the dialog takes no further input
            // until it is done, apart from its message boxes.
            InstallResult(hwnd, DoInstall());
            return 0;
        case DID_CANCEL:
        case IDC_INSTALLEXIT:
        case SC_CLOSE:
            // Cancel and Close end the program by way of its message queue rather than just
            // dismissing the dialog.
            WinPostMsg(hwndInstallFrame, WM_QUIT, MPVOID, MPVOID);
            return 0;
        }
        // Other system commands, such as moving the window, need their default handling. Other
        // WM_COMMAND messages stop here, because WinDefDlgProc would dismiss the dialog on them.
        if (msg == WM_SYSCOMMAND)
            break;
        return 0;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
