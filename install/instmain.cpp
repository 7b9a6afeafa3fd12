// The installer's start-up, frame window, help and shut-down.
#include "install/install.h"

#include "common/common.h"
#include "resources/install_res.h"

#include <cstdio>
#include <cstring>

// Starts Presentation Manager, creates the frame, opens the install dialog in it and runs the
// message loop until WM_QUIT, then releases everything in order. Help is set up after the frame,
// which it is tied to, and before the dialog. If the user cancels at a help problem,
// fInstallFailed makes InstallerMain skip the dialog and the loop but not the clean-up. The window
// handles are globals that the dialog code shares.
HWND hwndInstallFrame;
HWND hwndInstallClient;
CHAR szInstallTitle[INSTALL_TITLE_MAX];
HWND hwndInstallHelp;
BOOL fHelpAssociated;
BOOL fInstallFailed;

static HAB habInstall;

#define INSTALL_HELP_LIBRARY "QM_NSTLL.HLP"

static void CreateInstallHelp(void)
{
    HELPINIT hinit = {};
    hinit.cb = sizeof(HELPINIT);
    hinit.phtHelpTable = PMHELPTABLE_FROM_ID(HELPTABLE_INSTALL);
    hinit.pszHelpWindowTitle = (PSZ) "Quillmar/2 Installation Help";
    hinit.pszHelpLibraryName = (PSZ)INSTALL_HELP_LIBRARY;

    hwndInstallHelp = WinCreateHelpInstance(habInstall, &hinit);
    // Failure shows either as a null handle or as a handle with a non-zero return code. In the
    // second case the instance must be destroyed before going on without help.
    if (!hwndInstallHelp || hinit.ulReturnCode != 0) {
        CHAR szText[300];
        snprintf(szText, sizeof(szText),
                 "Setup failure [rc = %ld].  The QM_NSTLL.HLP file is missing "
                 "or damaged.  Select OK to continue installation without the help "
                 "facility or select Cancel to exit the program.",
                 (long)hinit.ulReturnCode);
        if (hwndInstallHelp) {
            WinDestroyHelpInstance(hwndInstallHelp);
            hwndInstallHelp = NULLHANDLE;
        }
        if (WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, szText, "HELP PROBLEM", 0,
                          MB_OKCANCEL | MB_WARNING | MB_MOVEABLE) == MBID_CANCEL)
            fInstallFailed = TRUE;
        return;
    }
    // A failed association is not reported; InstallerMain then destroys the instance through its
    // second branch.
    if (WinAssociateHelpInstance(hwndInstallHelp, hwndInstallFrame))
        fHelpAssociated = TRUE;
}

int InstallerMain(void)
{
    habInstall = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(habInstall, 0);
    fInstallFailed = FALSE;
    fHelpAssociated = FALSE;

    WinRegisterClass(habInstall, "CLIENT", InstallerClientWndProc, 0, 0);
    WinLoadString(habInstall, NULLHANDLE, STR_INSTALLTITLE, sizeof(szInstallTitle), szInstallTitle);

    ULONG flCreate = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINBUTTON | FCF_MAXBUTTON |
                     FCF_SHELLPOSITION | FCF_TASKLIST | FCF_ICON;
    hwndInstallFrame = WinCreateStdWindow(HWND_DESKTOP, 0, &flCreate, "CLIENT", szInstallTitle, 0, NULLHANDLE,
                                          FRAME_INSTALLER, &hwndInstallClient);
    if (hwndInstallFrame) {
        CreateInstallHelp();
        if (!fInstallFailed) {
            OpenInstallDlg(hwndInstallClient);
            QMSG qmsg;
            while (WinGetMsg(habInstall, &qmsg, NULLHANDLE, 0, 0))
                WinDispatchMsg(habInstall, &qmsg);
        }
        // The frame is detached from help first, so that it does not refer to a destroyed
        // instance.
        if (fHelpAssociated) {
            WinAssociateHelpInstance(NULLHANDLE, hwndInstallFrame);
            WinDestroyHelpInstance(hwndInstallHelp);
        } else if (hwndInstallHelp) {
            WinDestroyHelpInstance(hwndInstallHelp);
        }
        hwndInstallHelp = NULLHANDLE;
        fHelpAssociated = FALSE;
        WinDestroyWindow(hwndInstallFrame);
        // The dialog is a child of the client window and went with the frame, so its handle is
        // cleared too.
        hwndInstallFrame = hwndInstallClient = hwndInstallDlg = NULLHANDLE;
    }
    WinDestroyMsgQueue(hmq);
    WinTerminate(habInstall);
    return 0;
}

MRESULT EXPENTRY InstallerClientWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_COMMAND:
    case WM_SYSCOMMAND:
        if (SHORT1FROMMP(mp1) == CMD_INSTALLABOUT)
            RunAboutDlg(hwnd, szInstallTitle);
        return 0;
    case WM_CONTROL:
        return 0;
    // Nothing is drawn, but the begin and end pair is needed to validate the area; otherwise
    // WM_PAINT would keep coming.
    case WM_PAINT: {
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
        WinEndPaint(hps);
        return 0;
    }
    case WM_ERASEBACKGROUND:
        // TRUE asks the system to fill the client area with the window background colour.
        return (MRESULT)TRUE;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

void AddInstallerAboutItem(HWND hwndFrame)
{
    AddAboutMenuItem(hwndFrame, CMD_INSTALLABOUT);
}
