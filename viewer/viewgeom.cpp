// The viewer's geometry: scroll steps, the keypad zoom, fitting the image to
// the window and the window to the image.
#include "viewer/viewer.h"

#include "copier/copier.h"
#include "dos/dos.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

// No ends the whole process with exit code 1. Yes returns to the caller, which must then cope with
// the failed condition itself.
void AssertionBox(int iLine, PCSZ pszFile, PCSZ pszExpression)
{
    CHAR szText[400];
    snprintf(szText, sizeof(szText), "Line %d\nFile %s\nLast Error %p\nExpression %s\n", iLine, pszFile,
             reinterpret_cast<void *>(uintptr_t(WinGetLastError(hab))), pszExpression);
    if (WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, szText, "Assertion failed. Continue?", 0, MB_YESNO | MB_ERROR) ==
        MBID_NO)
        DosExit(EXIT_PROCESS, 1);
}

// 64 bits inside: a page of 6600 rows times a width in pels stays exact.
LONG MulDiv(LONG a, LONG b, LONG c)
{
    // The quotient truncates toward zero, and c must not be 0; MulDivChecked tests that first.
    return LONG(int64_t(a) * b / c);
}

}  // namespace

LONG MulDivChecked(LONG a, LONG b, LONG c)
{
    if (c == 0) {
        AssertionBox(__LINE__, "view", "d");
        // Going on after the box: nothing to divide by, nothing to show.
        return 0;
    }
    return MulDiv(a, b, c);
}

// Keeps the lower-left corner and shrinks one side to the ratio cx : cy. A 400 x 300 rectangle for
// a 1000 x 500 image would need a width of 600, so the width stays 400 and the height becomes 200.
LONG FitRectToImage(PRECTL prcl, LONG cx, LONG cy)
{
    LONG h = prcl->yTop - prcl->yBottom;
    LONG w = MulDivChecked(h, cx, cy);
    LONG W = prcl->xRight - prcl->xLeft;
    if (W < w) {
        h = MulDivChecked(W, cy, cx);
        w = W;
    }
    prcl->yTop = prcl->yBottom + h;
    prcl->xRight = prcl->xLeft + w;
    return prcl->xRight;
}

void SnapFrameRect(LONG cx, LONG cy, LONG m, LONG cxDesk, LONG cyDesk, PSWP pswp)
{
    LONG H = cy + m + WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR) +
             2 * WinQuerySysValue(HWND_DESKTOP, SV_CYSIZEBORDER) + WinQuerySysValue(HWND_DESKTOP, SV_CYHSCROLL) - 1;
    LONG W = 2 * WinQuerySysValue(HWND_DESKTOP, SV_CXSIZEBORDER) + cx + WinQuerySysValue(HWND_DESKTOP, SV_CXVSCROLL) - 1;
    // The cap comes before the centring, so x and y cannot turn negative for an image larger than
    // the desktop.
    H = std::min(H, cyDesk);
    W = std::min(W, cxDesk);
    pswp->cx = W;
    pswp->cy = H;
    pswp->x = (cxDesk - W) / 2;
    pswp->y = (cyDesk - H) / 2;
}

static LONG MenuHeight(HWND hwndFrame)
{
    HWND hwndMenu = WinWindowFromID(hwndFrame, FID_MENU);
    SWP swp;
    if (!hwndMenu || !WinQueryWindowPos(hwndMenu, &swp))
        return 0;
    return swp.cy;
}

void SnapFrameToImage(HWND hwndFrame, LONG cx, LONG cy)
{
    LONG m = MenuHeight(hwndFrame);
    RECTL rclDesk;
    WinQueryWindowRect(HWND_DESKTOP, &rclDesk);
    LONG cxDesk = rclDesk.xRight - rclDesk.xLeft, cyDesk = rclDesk.yTop - rclDesk.yBottom;
    SWP swp;
    SnapFrameRect(cx, cy, m, cxDesk, cyDesk, &swp);
    WinSetWindowPos(hwndFrame, HWND_TOP, swp.x, swp.y, swp.cx, swp.cy, SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE);
    // The new width can wrap the menu bar into a different number of rows. If it grew from 20 to
    // 40 pels, the frame gets 20 more, up to the desktop height, and is centred again.
    LONG m2 = MenuHeight(hwndFrame);
    if (m2 && m2 != m) {
        LONG H = std::min(swp.cy + m2 - m, cyDesk);
        WinSetWindowPos(hwndFrame, HWND_TOP, swp.x, (cyDesk - H) / 2, swp.cx, H,
                        SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE);
    }
}

BOOL SetDisplaySize(HWND hwnd, LONG cx, LONG cy)
{
    // Both sizes must be set before the post, as the handler of UM_VIEWSIZE computes the scroll
    // ranges from them.
    cxDisplay = cx;
    cyDisplay = cy;
    return WinPostMsg(hwnd, UM_VIEWSIZE, MPVOID, MPVOID);
}

LONG ScrollStep(BOOL fVertical, USHORT usCmd, LONG lPos, LONG lOffset, LONG lCount, LONG cClient)
{
    LONG d = 0;
    if (fVertical) {
        switch (usCmd) {
        case SB_LINEUP: d = cClient / 10; break;
        case SB_LINEDOWN: d = -(cClient / 10); break;
        case SB_PAGEUP: d = cClient; break;
        case SB_PAGEDOWN: d = -cClient; break;
        case SB_SLIDERTRACK:
        // The vertical offset counts from the image's bottom, the bar from its top. With a count
        // of 500, bar position 0 and offset 100, the step is 399.
        case SB_SLIDERPOSITION: d = (lCount - 1) - lPos - lOffset; break;
        }
    } else {
        switch (usCmd) {
        case SB_LINELEFT: d = -(cClient / 10); break;
        case SB_LINERIGHT: d = cClient / 10; break;
        case SB_PAGELEFT: d = -cClient; break;
        case SB_PAGERIGHT: d = cClient; break;
        case SB_SLIDERTRACK:
        case SB_SLIDERPOSITION: d = lPos - lOffset; break;
        }
    }
    // At offset 950 of 1000 a step of 100 becomes 50. The outer max keeps the step at 0 when the
    // count is negative, that is, when the image is smaller than the client.
    if (d < 0)
        d = std::max(d, -lOffset);
    else if (d > 0)
        d = std::max<LONG>(0, std::min(d, lCount - lOffset));
    return d;
}

LONG KeypadZoom(LONG lPercent, USHORT usScan)
{
    // The limits test the old percentage, so a result may pass them: 11 becomes 9.
    if (usScan == SCAN_KEYPADMINUS && lPercent > ZOOM_MIN_PERCENT)
        return LONG(double(lPercent) * 0.9);
    if (usScan == SCAN_KEYPADPLUS && lPercent < ZOOM_MAX_PERCENT) {
        // Without this raise 9 would stay at 9 for good, as 9.9 truncates; from 10 the key reaches
        // 11.
        if (lPercent < ZOOM_MIN_PERCENT)
            lPercent = ZOOM_MIN_PERCENT;
        return LONG(double(lPercent) * 1.1);
    }
    return lPercent;
}

LONG ScrollUnit(LONG lExtent)
{
    // Rounds up, so that the divided extent fits a SHORT: 40000 gives a unit of 2.
    return lExtent > 32767 ? (lExtent + 32766) / 32767 : 1;
}
