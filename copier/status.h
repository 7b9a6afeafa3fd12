// The status area: progress bar (126), info line (580) and status line (125)
// of the main dialog, or of the compact progress dialog in compact mode.
#pragma once

#include "base/os2def.h"
#include "pm/pm.h"

#define DID_PROGRESSBAR 126
#define DID_INFOLINE 580
#define DID_STATUSLINE 125

#define STATUSCOLOR_NORMAL 12
#define STATUSCOLOR_ALERT 2
#define STATUSCOLOR_INFO 9

#define PROGRESSTEXT_MAX 200

// What a bar shows; it repaints from this whenever it is uncovered.
struct PROGRESSBAR {
    HWND hwndBar;
    USHORT usPercent;
    BOOL fBorder;
    LONG xRight;                     // right edge of the filled part, pels
    CHAR szText[PROGRESSTEXT_MAX];
};

// Right edge of the fill drawn last, 0 after an empty bar; shared by the
// main and the compact bar.
extern LONG xProgressDrawn;

// The RGB value of a colour code (bytes blue, green, red, 0).
ULONG StatusColorRGB(SHORT sColor);
void SetStatusColor(HWND hwnd, ULONG idPresParam, SHORT sColor);
void SetInfoText(SHORT sColor, PCSZ pszText);
void SetStatusText(SHORT sColor, PCSZ pszText);
void DrawProgressBar(HWND hwnd, USHORT usPercent, BOOL fBorder, PCSZ pszText);

// Makes a dialog's control 126 paint itself from its PROGRESSBAR record.
void InstallProgressBar(HWND hwndDlg);
// The record of a bar control, nullptr when it never was installed.
const PROGRESSBAR *QueryProgressBar(HWND hwndBar);
