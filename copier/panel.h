// The settings panel (dialog 116): the current block's scan parameters in
// the middle of the main dialog.
#pragma once

#include "base/os2def.h"
#include "pm/pm.h"

// ---- settings panel (dialog 116) controls ----
#define DLG_PANEL 116
#define ID_PANELFRAME 5
#define DID_PRESET1 180        // 180..183: the four settable presets
#define DID_PRESET4 183
#define DID_PRESETNOCHANGE 184
#define DID_PRESETLEGAL 185
#define DID_PRESETA4 186
#define DID_WIDTHEQLENGTH 158
#define DID_WIDTHPCT 118
#define DID_LENGTHPCT 119
#define DID_IMAGETYPE 116
#define DID_XRES 114
#define DID_YRES 115
#define DID_MIRROR 153
#define DID_NEGATIVE 152
#define DID_SCANAREA 139
#define DID_PCL5 156
#define DID_PRINTERDESC 157
#define DID_APPEND 159

#define PRESET_NOCHANGE 100
#define PRESET_LEGALTOLETTER 78
#define PRESET_A4TOLETTER 94

extern HWND hwndPanel;        // the panel dialog; parent the desktop
extern HWND hwndPanelFrame;   // its invisible owner inside the main dialog
extern BOOL fPresetClicked;

void OpenSettingsPanel(HWND hwndMainDlg);
MRESULT EXPENTRY SettingsPanelDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
void HandleSettingsPanelControl(HWND hwnd, MPARAM mp1, MPARAM mp2);
// Leaves none of the seven preset buttons checked.
void UncheckPresets(HWND hwnd);

// 1 when the path names an existing directory, else 0.  pszCurDir (room for
// cbCurDir bytes) receives the current drive and directory, "C:\WORK".
// The process's current drive and directory are never changed.
ULONG CheckDirectory(PCSZ pszPath, PSZ pszCurDir, ULONG cbCurDir);
// The same with a buffer of CCHMAXPATH bytes.
ULONG CheckDirectory(PCSZ pszPath, PSZ pszCurDir);
