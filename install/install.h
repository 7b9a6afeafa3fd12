// The installer: its window, the install dialog and the install procedure.
#pragma once

#include "base/os2def.h"
#include "pm/pm.h"

#define INSTALL_TITLE_MAX 64
#define INSTALL_PATH_MAX 260
#define INSTALL_DRIVE_MAX 160

// The program's frame and help (instmain.cpp).
extern HWND hwndInstallFrame;
extern HWND hwndInstallClient;
extern CHAR szInstallTitle[INSTALL_TITLE_MAX];
extern HWND hwndInstallHelp;
extern BOOL fHelpAssociated;
extern BOOL fInstallFailed;

int InstallerMain(void);
MRESULT EXPENTRY InstallerClientWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
void AddInstallerAboutItem(HWND hwndFrame);

// The install dialog (instdlg.cpp).
struct DRIVERCHOICE {
    CHAR szName[64];
    USHORT usCode;
};
extern const DRIVERCHOICE aDriverChoices[];

extern HWND hwndInstallDlg;
extern CHAR szSourceDir[INSTALL_PATH_MAX];
extern BOOL fSourceFound;
extern BOOL fInstallProgram;
extern BOOL fInstallDriver;
extern BOOL fModifyConfig;
extern BOOL fCreateIcon;
extern BOOL fDriverFilesFound;
extern CHAR chOs2Drive;

void OpenInstallDlg(HWND hwndClient);
MRESULT EXPENTRY InstallDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
void EnableDriverControls(BOOL fOn);
void DisableInstallButtons(HWND hwndDlg);
void JoinInstallPath(PSZ pszOut, size_t cbOut, PCSZ pszDir, PCSZ pszName);
BOOL FileExists(PCSZ pszDir, PCSZ pszName);
void FindDefaultDriverDir(PSZ pszDir);
BOOL DirExists(PCSZ pszPath, APIRET *prc);
BOOL SourceHasDriverFiles(PCSZ pszDir);

// The install procedure (doinstall.cpp).
#define INSTALL_CHANGED_CONFIG 0
#define INSTALL_DRIVER_ONLY 1
#define INSTALL_NO_DRIVER 2
#define INSTALL_FILE_MISSING 5
#define INSTALL_FAILED (-1)
#define INSTALL_NOTHING (-2)

struct INSTALLFILE {
    CHAR szName[32];
    USHORT usKind;  // 1 required, 2 optional, 0 ends the list
};
#define IF_REQUIRED 1
#define IF_OPTIONAL 2
extern const INSTALLFILE aProgramFiles[];
extern const INSTALLFILE aLibraryFiles[];
extern const char *const apszDriverFiles[3];

LONG DoInstall(void);
ULONG CopyInstallFile(PCSZ pszName, PCSZ pszDestDir);
// The status line (control 320); with fPause the text is held 600 ms.
void ShowInstallStatus(PCSZ pszText, BOOL fPause);
BOOL SameDirectory(PCSZ pszA, PCSZ pszB);
