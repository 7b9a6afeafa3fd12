// The About box, the same in both programs.
#include "common/common.h"

#include <cstdio>

#include "gpi/gpi.h"
#include "pm/pm.h"

// Runs a modal box whose one argument, the program title, passes through WinDlgBox to the dialog
// procedure as mp2 of WM_INITDLG. There it becomes both the first text line and the window's
// title. The frame, outline and panel borders are drawn by hand on each WM_PAINT.
void RunAboutDlg(HWND hwndOwner, PCSZ pszText)
{
    WinDlgBox(HWND_DESKTOP, hwndOwner, AboutDlgProc, NULLHANDLE, DLG_ABOUT, (PVOID)pszText);
}

// A sunken one-pel border one pel outside a panel.
static void DrawPanelBorder(HWND hwnd, HPS hps, ULONG idPanel)
{
    SWP swp;
    HWND hwndPanel = WinWindowFromID(hwnd, idPanel);
    if (!hwndPanel || !WinQueryWindowPos(hwndPanel, &swp))
        return;
    // The position is relative to the dialog, so it serves directly as drawing coordinates. A
    // panel at x 10 with width 50 gives a border from 9 to 61, the right edge being exclusive.
    RECTL rcl = {swp.x - 1, swp.y - 1, swp.x + swp.cx + 1, swp.y + swp.cy + 1};
    WinDrawBorder(hps, &rcl, 1, 1, CLR_DARKGRAY, CLR_WHITE, DB_DEPRESSED);
}

static void PaintAbout(HWND hwnd)
{
    RECTL rcl;
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
    if (!hps)
        return;
    WinQueryWindowRect(hwnd, &rcl);
    WinFillRect(hps, &rcl, CLR_PALEGRAY);
    WinDrawBorder(hps, &rcl, WinQuerySysValue(HWND_DESKTOP, SV_CXDLGFRAME),
                  WinQuerySysValue(HWND_DESKTOP, SV_CYDLGFRAME), CLR_DARKGRAY, CLR_WHITE, DB_RAISED);
    POINTL ptl = {rcl.xLeft, rcl.yBottom};
    GpiSetColor(hps, CLR_DEFAULT);
    GpiMove(hps, &ptl);
    // GpiBox draws on its corner points, while a RECTL excludes its right and top edges. Without
    // the minus one, those two sides would fall outside the window.
    ptl.x = rcl.xRight - 1;
    ptl.y = rcl.yTop - 1;
    GpiBox(hps, DRO_OUTLINE, &ptl, 0, 0);
    DrawPanelBorder(hwnd, hps, DID_ABOUTTOP);
    DrawPanelBorder(hwnd, hps, DID_ABOUTLOWER);
    WinEndPaint(hps);
}

MRESULT EXPENTRY AboutDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG: {
        CenterDialog(hwnd);
        WinSetDlgItemText(hwnd, DID_ABOUTTEXT, (PCSZ)mp2);
        // The box has no title bar; its text names it in the desktop's
        // window list.
        char szTitle[128];
        snprintf(szTitle, sizeof(szTitle), "About %s", mp2 ? (PCSZ)mp2 : "");
        WinSetWindowText(hwnd, szTitle);
        return 0;
    }
    case WM_PAINT:
        PaintAbout(hwnd);
        return 0;
    case WM_COMMAND:
        // No command id is looked at, so Esc closes the box just as a button does.
        WinDismissDlg(hwnd, 1);
        return 0;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
