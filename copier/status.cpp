// The status area: the three routines every report goes through.
#include "copier/status.h"

#include "copier/copier.h"
#include "copier/minidlg.h"
#include "pm/pm.h"

#include <cstdio>
#include <cstring>

// Shows a job's progress in two coloured text lines and a bar, in whichever dialog StatusTarget
// picks. Drawing the bar has two halves: DrawProgressBar stores percentage, text, border and right
// edge in a PROGRESSBAR record and invalidates the control, and the subclassed window procedure
// paints from that record on WM_PAINT. The window handle in the record is the key by which both
// halves find the same slot.
LONG xProgressDrawn;

// The main dialog's bar and the compact progress dialog's bar.
#define CPROGRESSBARS 2
static PROGRESSBAR aBars[CPROGRESSBARS];
static PFNWP apfnBarDefault[CPROGRESSBARS];

ULONG StatusColorRGB(SHORT sColor)
{
    switch (sColor) {
    case 12: return 0x008000;   // STATUSCOLOR_NORMAL, dark green
    case 2: return 0xCC0000;    // STATUSCOLOR_ALERT, red
    case 1: return 0x0000CC;
    case 4: return 0x009600;
    case 0: return 0xDCDCDC;
    case -1: return 0x000000;
    case -13: return 0xFFFFE0;
    default: return 0x000080;   // STATUSCOLOR_INFO, navy
    }
}

void SetStatusColor(HWND hwnd, ULONG idPresParam, SHORT sColor)
{
    // Stored low byte first, the value has the byte order a colour parameter needs: 0xCC0000 lies
    // in memory as 00 00 CC 00.
    ULONG ulRgb = StatusColorRGB(sColor);
    WinSetPresParam(hwnd, idPresParam, sizeof(ulRgb), &ulRgb);
}

// In compact mode the compact progress dialog takes the status area's
// reports; without one they are lost.
static HWND StatusTarget(HWND hwndGiven)
{
    return hwndMiniOwner ? hwndMiniProgress : hwndGiven;
}

static void SetLineText(ULONG id, SHORT sColor, PCSZ pszText)
{
    HWND hwndLine = WinWindowFromID(StatusTarget(hwndMain), id);
    if (!hwndLine)
        return;
    SetStatusColor(hwndLine, PP_FOREGROUNDCOLOR, sColor);
    WinSetWindowText(hwndLine, pszText ? pszText : "");
}

void SetInfoText(SHORT sColor, PCSZ pszText) { SetLineText(DID_INFOLINE, sColor, pszText); }
void SetStatusText(SHORT sColor, PCSZ pszText) { SetLineText(DID_STATUSLINE, sColor, pszText); }

static int BarSlot(HWND hwndBar)
{
    for (int i = 0; i < CPROGRESSBARS; i++)
        if (aBars[i].hwndBar == hwndBar)
            return i;
    return -1;
}

static MRESULT EXPENTRY ProgressBarWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

void InstallProgressBar(HWND hwndDlg)
{
    HWND hwndBar = WinWindowFromID(hwndDlg, DID_PROGRESSBAR);
    // An installed bar must not be subclassed twice: ProgressBarWndProc would be saved as its own
    // default procedure and call itself without end.
    if (!hwndBar || BarSlot(hwndBar) >= 0)
        return;
    int iSlot = -1;
    // A slot is free when it was never used or its window is gone, so a dialog opened again can
    // take over the slot of its destroyed predecessor.
    for (int i = 0; i < CPROGRESSBARS && iSlot < 0; i++)
        if (aBars[i].hwndBar == NULLHANDLE || !WinIsWindow(hab, aBars[i].hwndBar))
            iSlot = i;
    if (iSlot < 0)
        return;
    memset(&aBars[iSlot], 0, sizeof(aBars[iSlot]));
    // The handle goes in before the subclassing because ProgressBarWndProc finds its record by it.
    aBars[iSlot].hwndBar = hwndBar;
    apfnBarDefault[iSlot] = WinSubclassWindow(hwndBar, ProgressBarWndProc);
}

const PROGRESSBAR *QueryProgressBar(HWND hwndBar)
{
    int i = BarSlot(hwndBar);
    return i < 0 ? nullptr : &aBars[i];
}

static void PaintProgressBar(HPS hps, const PROGRESSBAR *pbar)
{
    RECTL rcl, rclText;
    WinQueryWindowRect(pbar->hwndBar, &rcl);
    if (pbar->fBorder) {
        WinDrawBorder(hps, &rcl, 1, 1, SYSCLR_BUTTONDARK, SYSCLR_BUTTONMIDDLE, DB_DEPRESSED);
        WinInflateRect(hab, &rcl, -1, -1);
    }
    WinFillRect(hps, &rcl, SYSCLR_BUTTONMIDDLE);
    rclText = rcl;
    LONG clrText = CLR_BLUE, clrBack = SYSCLR_BUTTONMIDDLE;
    if (pbar->usPercent > 0) {
        RECTL rclFill = rcl;
        rclFill.xRight = pbar->xRight;
        WinFillRect(hps, &rclFill, SYSCLR_ACTIVETITLE);
        // Once there is a fill, the text rectangle ends where the fill ends, so a long text at a
        // low percentage shows just its beginning.
        rclText.xRight = pbar->xRight;
        clrText = CLR_WHITE;
        clrBack = SYSCLR_ACTIVETITLE;
    }
    if (pbar->szText[0])
        WinDrawText(hps, -1, pbar->szText, &rclText, clrText, clrBack, DT_LEFT | DT_VCENTER);
}

static MRESULT EXPENTRY ProgressBarWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    int i = BarSlot(hwnd);
    if (i < 0)
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    if (msg == WM_PAINT) {
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
        if (hps) {
            PaintProgressBar(hps, &aBars[i]);
            WinEndPaint(hps);
        }
        return 0;
    }
    return apfnBarDefault[i] ? apfnBarDefault[i](hwnd, msg, mp1, mp2) : WinDefWindowProc(hwnd, msg, mp1, mp2);
}

void DrawProgressBar(HWND hwnd, USHORT usPercent, BOOL fBorder, PCSZ pszText)
{
    HWND hwndTarget = StatusTarget(hwnd);
    // Installs the bar on first use; later calls find its slot and change nothing.
    InstallProgressBar(hwndTarget);
    HWND hwndBar = WinWindowFromID(hwndTarget, DID_PROGRESSBAR);
    int i = BarSlot(hwndBar);
    if (i < 0)
        return;
    PROGRESSBAR *pbar = &aBars[i];

    RECTL rcl;
    WinQueryWindowRect(hwndBar, &rcl);
    // A fill keeps the border of the empty bar it grows in; an empty bar
    // without the flag paints it away.
    if (fBorder)
        pbar->fBorder = TRUE;
    else if (usPercent == 0)
        pbar->fBorder = FALSE;
    if (pbar->fBorder)
        WinInflateRect(hab, &rcl, -1, -1);

    pbar->usPercent = usPercent;
    if (usPercent == 0) {
        pbar->xRight = 0;
        xProgressDrawn = 0;
    } else {
        // From 98 percent on the bar is drawn full. With a control 200 pels wide and a border,
        // rcl.xRight is 199, so 50 percent gives 199 * 50 / 100 = 99, while 98 gives 199.
        pbar->xRight = usPercent < 98 ? rcl.xRight * (LONG)usPercent / 100 : rcl.xRight;
        xProgressDrawn = pbar->xRight;
    }
    // Copied and cut to fit, since later repaints need the text after the caller's buffer may have
    // changed.
    snprintf(pbar->szText, sizeof(pbar->szText), "%s", pszText ? pszText : "");
    WinInvalidateRect(hwndBar, nullptr, FALSE);
}
