// The viewer's frame window: opening, placement, creation, scrolling,
// painting, the keyboard, the title and the command dispatch.
#include "viewer/viewer.h"
#include "viewer/imagecmds.h"

#include "copier/copier.h"
#include "copier/errors.h"
#include "copier/mainctl.h"
#include "copier/messages.h"
#include "copier/msghelp.h"
#include "copier/settings.h"
#include "copier/tables.h"
#include "dos/dos.h"
#include "gpi/gpi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Runs the one viewer window and keeps its state in globals shared with the other viewer sources.
// OpenViewer creates the frame; WM_CREATE then builds the presentation space, looks up the menu
// and scroll bars, and posts messages for the title and a first load. ViewerWndProc routes
// messages from there: scrolling and keys change the offsets in docImage or the displayed size,
// and PaintViewer turns both into the rectangle the image is painted in. ScrollGeometry must run
// after a change of the client or display size, as it refreshes the client size and offsets that
// scrolling works from. CloseViewer ends the cycle, and WM_DESTROY gives back the palette and
// presentation space.
HWND hwndView;
HWND hwndViewClient;
ULONG fViewerOpen;
HWND hwndViewMenu;
HWND hwndViewHScroll, hwndViewVScroll;
HDC hdcView;
HPS hpsView;
LONG cxViewClient, cyViewClient;
LONG cxDisplay, cyDisplay;
LONG lZoomPercent = 100;
USHORT usZoomFactor;
// WM_HELP sets both flags, and each press of Esc uses up one before Esc may close the viewer.
ULONG fHelpEsc1, fHelpEsc2;
CHAR szViewTitle[VIEW_TITLE_MAX];
LONG lLeadResult;
ULONG fPaintDuringLoad;

namespace {

BOOL SlotHoldsImage()
{
    return (docImage.bmp.bFlags & BMF_ALLOCATED) != 0;
}

// Answering No ends the whole process with exit code 1; with Yes the caller goes on, so callers
// must still handle the failure themselves.
void AssertFalse(int iLine)
{
    CHAR szText[200];
    snprintf(szText, sizeof(szText), "Line %d\nFile %s\nLast Error %p\nExpression %s\n", iLine, "view",
             reinterpret_cast<void *>(uintptr_t(WinGetLastError(hab))), "FALSE");
    if (WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, szText, "Assertion failed. Continue?", 0, MB_YESNO | MB_ERROR) ==
        MBID_NO)
        DosExit(EXIT_PROCESS, 1);
}


void CreateViewer(HWND hwnd)
{
    fPaintDuringLoad = settingsLive.fPaintWhileLoading;
    hdcView = WinOpenWindowDC(hwnd);
    SIZEL sizl = {0, 0};
    // PU_PELS makes one unit one pel, so window rectangles, scroll offsets and image sizes mix
    // without conversion. The zero size asks for the default page, and GPIA_ASSOC ties the space
    // to the window's device context at once.
    hpsView = GpiCreatePS(hab, hdcView, &sizl, PU_PELS | GPIT_MICRO | GPIA_ASSOC);

    HWND hwndFrame = WinQueryWindow(hwnd, QW_PARENT);
    hwndViewMenu = WinWindowFromID(hwndFrame, FID_MENU);
    SetMenuAttr(hwndViewMenu, CMD_PAINTWHILELOAD, MIA_CHECKED, fPaintDuringLoad != 0);
    SetMenuAttr(hwndViewMenu, CMD_BGRORDER, MIA_CHECKED, fBgrOrder != 0);
    SetMenuAttr(hwndViewMenu, CMD_INDEXEDPAINT, MIA_CHECKED, FALSE);
    SetMenuAttr(hwndViewMenu, CMD_BITONAL_NORMAL, MIA_CHECKED, TRUE);
    hwndViewHScroll = WinWindowFromID(hwndFrame, FID_HORZSCROLL);
    hwndViewVScroll = WinWindowFromID(hwndFrame, FID_VERTSCROLL);

    docImage.hpal = 0;
    IMGVERSION ver;
    // A failure here is shown but does not stop the creation of the window.
    lLeadResult = L_VersionInfo(&ver);
    if (lLeadResult != LSUCCESS)
        ShowLeadError(hwnd, "L_VersionInfo at 1", lLeadResult);
    L_SetLoadInfoCallback(LoadInfoCallback);
    L_SetDisplayMode(0x55, 0x01);
    ApplyDithering(hwndViewMenu, settingsLive.usDither);
    SetMenuAttr(hwndViewMenu, CMD_PASTECLIP, MIA_DISABLED, !L_ClipboardReady());

    // The optional library functions; without them their commands stay off.
    LookUpOptionalFunctions(hwndViewMenu);

    EnableImageMenus(hwndViewMenu, 0);
    snprintf(szViewTitle, sizeof(szViewTitle), "%s", VIEW_TITLE);
    // Posted rather than sent: this runs inside WinCreateStdWindow, and OpenViewer stores
    // hwndView, which the title handler needs, after that call returns. The page load waits for
    // the same reason.
    WinPostMsg(hwnd, UM_REFRESHTITLE, MPVOID, MPVOID);
    if (szSelectedFile[0])
        WinPostMsg(hwnd, UM_LOADPAGE, MPVOID, MPVOID);
}

// Scroll bars take 16-bit values, so range and position are both divided by the unit. With a unit
// of 4, an extent of 100000 gives a last position of 24999. An extent of zero or less skips the
// division and gives a negative end; ScrollGeometry disables the bar in that case.
void SetBar(HWND hwndBar, LONG lExtent, LONG lPos)
{
    LONG unit = ScrollUnit(lExtent);
    LONG last = lExtent > 0 ? (lExtent - 1) / unit : lExtent - 1;
    WinSendMsg(hwndBar, SBM_SETSCROLLBAR, MPFROMSHORT(SHORT(lPos / unit)), MPFROM2SHORT(0, SHORT(last)));
}

void ScrollGeometry(HWND hwnd)
{
    RECTL rcl;
    WinQueryWindowRect(hwnd, &rcl);
    cxViewClient = rcl.xRight - rcl.xLeft;
    cyViewClient = rcl.yTop - rcl.yBottom;
    // The extent is the part of the displayed image that does not fit: 1000 pels in a client 400
    // high leave 600. Zero or less means that it all fits, and the offset goes back to 0 below.
    LONG extentY = cyDisplay - cyViewClient, extentX = cxDisplay - cxViewClient;
    docImage.lScrollY = std::min(docImage.lScrollY, extentY);
    docImage.lScrollX = std::min(docImage.lScrollX, extentX);
    WinEnableWindow(hwndViewVScroll, extentY > 0);
    if (extentY <= 0)
        docImage.lScrollY = 0;
    WinEnableWindow(hwndViewHScroll, extentX > 0);
    if (extentX <= 0)
        docImage.lScrollX = 0;
    // PM counts y upward from the bottom, while a vertical bar counts down from the top, so the
    // position is mirrored. With an extent of 600, offset 0 shows the foot of the image and puts
    // the slider at 599.
    SetBar(hwndViewVScroll, extentY, (extentY - 1) - docImage.lScrollY);
    SetBar(hwndViewHScroll, extentX, docImage.lScrollX);
}

void Scroll(HWND hwnd, BOOL fVertical, MPARAM mp2)
{
    USHORT usCmd = SHORT2FROMMP(mp2);
    LONG lExtent = fVertical ? cyDisplay - cyViewClient : cxDisplay - cxViewClient;
    LONG unit = ScrollUnit(lExtent);
    // The bar reports its position in units; this turns it back into pels, reversing the division
    // in SetBar.
    LONG lPos = LONG(SHORT1FROMMP(mp2)) * unit;
    // A reference, so the addition below changes the slot's own offset.
    LONG &offset = fVertical ? docImage.lScrollY : docImage.lScrollX;
    LONG d = ScrollStep(fVertical, usCmd, lPos, offset, lExtent, fVertical ? cyViewClient : cxViewClient);
    if (d != 0) {
        // The picture moves against the offset: with d = 50 the offset grows by 50 and the
        // contents shift 50 pels down. SW_INVALIDATERGN adds the uncovered strip to the update
        // region, so just that part needs painting.
        offset += d;
        if (fVertical)
            WinScrollWindow(hwnd, 0, -d, nullptr, nullptr, NULLHANDLE, nullptr, SW_INVALIDATERGN);
        else
            WinScrollWindow(hwnd, -d, 0, nullptr, nullptr, NULLHANDLE, nullptr, SW_INVALIDATERGN);
    }
    // Done even when d is 0, so that the slider agrees with the clamped offset whatever position
    // the bar reported.
    if (fVertical)
        WinSendMsg(hwndViewVScroll, SBM_SETPOS, MPFROMSHORT(SHORT(((lExtent - 1) - offset) / unit)), MPVOID);
    else
        WinSendMsg(hwndViewHScroll, SBM_SETPOS, MPFROMSHORT(SHORT(offset / unit)), MPVOID);
}

// Packs the command into the high half of mp2, where Scroll reads it, so that keys and scroll bars
// share one path. The zero in the low half is the slider position.
void PostScroll(HWND hwnd, ULONG msg, USHORT usCmd)
{
    WinPostMsg(hwnd, msg, MPVOID, MPFROM2SHORT(0, usCmd));
}

void KeypadZoomKey(HWND hwnd, USHORT usScan)
{
    // An unchanged percentage means the key does not zoom, so other keys leave the view and its
    // menu checks alone.
    LONG lNew = KeypadZoom(lZoomPercent, usScan);
    if (lNew == lZoomPercent)
        return;
    SetWaitPointer();
    ClearViewChecks(hwndViewMenu);
    lZoomPercent = lNew;
    // Computed from the bitmap's own size, so rounding does not build up over repeated zooms: 2550
    // pels at 150 percent give 3825. The product is taken in 64 bits because it can pass 32 bits
    // before the division.
    SetDisplaySize(hwnd, LONG(int64_t(docImage.bmp.lWidth) * lZoomPercent / 100),
                   LONG(int64_t(docImage.bmp.lHeight) * lZoomPercent / 100));
    WinInvalidateRect(hwnd, nullptr, FALSE);
    DosSleep(100);
}

// One stroke acts once: the release of a key does nothing here.
void Keys(HWND hwnd, MPARAM mp1, MPARAM mp2)
{
    USHORT fs = SHORT1FROMMP(mp1);
    if (fs & KC_KEYUP)
        return;
    switch (SHORT2FROMMP(mp2)) {
    case VK_TAB: PostScroll(hwnd, WM_HSCROLL, SB_PAGERIGHT); return;
    case 0x07 /* VK_BACKTAB */: PostScroll(hwnd, WM_HSCROLL, SB_PAGELEFT); return;
    case VK_PAGEUP: PostScroll(hwnd, WM_VSCROLL, SB_PAGEUP); return;
    case VK_PAGEDOWN: PostScroll(hwnd, WM_VSCROLL, SB_PAGEDOWN); return;
    case VK_LEFT: PostScroll(hwnd, WM_HSCROLL, SB_LINELEFT); return;
    case VK_RIGHT: PostScroll(hwnd, WM_HSCROLL, SB_LINERIGHT); return;
    case VK_UP: PostScroll(hwnd, WM_VSCROLL, SB_LINEUP); return;
    case VK_DOWN: PostScroll(hwnd, WM_VSCROLL, SB_LINEDOWN); return;
    // After help was asked for, the first two presses of Esc clear the two flags and the third
    // closes the viewer.
    case VK_ESC:
        if (fHelpEsc1)
            fHelpEsc1 = 0;
        else if (fHelpEsc2)
            fHelpEsc2 = 0;
        else
            WinSendMsg(hwnd, WM_CLOSE, MPVOID, MPVOID);
        return;
    default:
        break;
    }
    // The top byte of mp1 is the hardware scan code: 0x4E010000 gives 0x4E, SCAN_KEYPADPLUS. It
    // tells the keypad's plus and minus from those of the main keys.
    USHORT usScan = USHORT((ULONG(LONGFROMMP(mp1)) >> 24) & 0xFF);
    KeypadZoomKey(hwnd, usScan);
}

void UpdateTitle(HWND hwnd)
{
    if (fPreviewScan) {
        snprintf(szViewTitle, sizeof(szViewTitle), "%s", "<F1> for Help on Defining Scan Area");
    } else {
        // The precisions cap the name at 15 characters and the compression text at 28, which keeps
        // the numbers between them visible.
        snprintf(szViewTitle, sizeof(szViewTitle), "%.15s  Fmt %d  %dx%dx%d  Comp %.28s", docImage.fi.szName,
                 int(docImage.fi.bFormat), int(docImage.bmp.lWidth), int(docImage.bmp.lHeight),
                 int(docImage.bmp.lBitsPerPixel), docImage.fi.szCompression);
    }
    WinPostMsg(hwnd, UM_REFRESHTITLE, MPVOID, MPVOID);
}

}  // namespace

// The dithering of the settings, as check marks and display flags.
void ApplyDithering(HWND hwndMenu, USHORT usDither)
{
    // The index is the dithering value itself, so the rows must stay in the order 0, 1, 2. A value
    // past the table changes neither checks nor display mode.
    static const struct {
        USHORT idItem;
        ULONG flMode;
    } aDithers[] = {{CMD_DITHER_NONE, 0x00}, {CMD_DITHER_ORDERED, 0x09}, {CMD_DITHER_DIFFUSION, 0x08}};
    if (usDither >= sizeof(aDithers) / sizeof(aDithers[0]))
        return;
    for (USHORT i = 0; i < sizeof(aDithers) / sizeof(aDithers[0]); ++i)
        SetMenuAttr(hwndMenu, aDithers[i].idItem, MIA_CHECKED, i == usDither);
    L_SetDisplayMode(0x09, aDithers[usDither].flMode);
}

// Returns 1 when a new window was made, and 0 both when the viewer was already open and when
// creation failed.
ULONG OpenViewer(void)
{
    if (fViewerOpen) {
        // Hidden or minimised by the user, the open viewer comes back in front.
        SWP swp;
        // Without SWP_SIZE and SWP_MOVE the zero coordinates are ignored, so the user's placement
        // survives.
        ULONG fl = SWP_SHOW | SWP_ZORDER | SWP_ACTIVATE;
        if (WinQueryWindowPos(hwndView, &swp) && (swp.fl & SWP_MINIMIZE))
            fl |= SWP_RESTORE;
        WinSetWindowPos(hwndView, HWND_TOP, 0, 0, 0, 0, fl);
        return 0;
    }
    if (!WinRegisterClass(hab, VIEWER_CLASS, ViewerWndProc, CS_SIZEREDRAW, 0))
        AssertFalse(__LINE__);
    ULONG flCreate = VIEWER_FCF;
    HWND hwndClient = 0;
    hwndView = WinCreateStdWindow(HWND_DESKTOP, 0, &flCreate, VIEWER_CLASS, "", 0, NULLHANDLE, ID_VIEWER, &hwndClient);
    hwndViewClient = hwndClient;
    if (!hwndView) {
        AssertFalse(__LINE__);
        return 0;
    }
    PlaceViewerFrame(0, 0);
    fViewerOpen = 1;
    return 1;
}

void CloseViewer(void)
{
    // The bitmap is left allocated while job threads run, as one of them may still be using it.
    if (SlotHoldsImage() && cJobThreads == 0)
        L_FreeBitmap(&docImage.bmp);
    if (fViewerOpen) {
        // Cleared before the window is destroyed, so a nested or repeated call does not destroy it
        // twice.
        fViewerOpen = 0;
        WinDestroyWindow(hwndView);
    }
}

void PlaceViewerFrame(USHORT a, USHORT b)
{
    USHORT usHeight = settingsLive.usViewerHeight;
    // With both values given, the width follows the ratio a to b: 3 and 4 at a height of 400 give
    // 300. If either is zero, the paper decides the width.
    LONG lWidth = (a && b) ? USHORT(USHORT(a * usHeight) / b) : CalcFrameWidthFromPaper(usHeight);
    WinSetWindowPos(hwndView, HWND_TOP, settingsLive.usViewerX, settingsLive.usViewerY, lWidth, usHeight,
                    SWP_SIZE | SWP_MOVE | SWP_ZORDER | SWP_SHOW | SWP_ACTIVATE);
    FillWindow(hwndViewClient, CLR_WHITE);
    WinInvalidateRect(hwndViewClient, nullptr, FALSE);
}

// The first parameter's TRUE makes the menu search its submenus too. The attribute serves as both
// mask and value, so other attributes of the item stay untouched; with MIA_DISABLED, fOn greys the
// item.
void SetMenuAttr(HWND hwndMenu, USHORT usId, USHORT usAttr, BOOL fOn)
{
    WinSendMsg(hwndMenu, MM_SETITEMATTR, MPFROM2SHORT(usId, TRUE), MPFROM2SHORT(usAttr, fOn ? usAttr : 0));
}

void EnableImageMenus(HWND hwndMenu, ULONG fEnable)
{
    static const USHORT aus[] = {CMD_VIEWPRINT, CMD_VIEWFAX, CMD_SAVEAS, CMD_COPYCLIP, IDM_VVIEW, IDM_VIMAGE, IDM_VCOLOR};
    for (USHORT us : aus)
        SetMenuAttr(hwndMenu, us, MIA_DISABLED, !fEnable);
    // Enabling leaves the paging commands as they are, since having an image does not mean there
    // is another page.
    if (!fEnable) {
        SetMenuAttr(hwndMenu, CMD_PAGENEXT, MIA_DISABLED, TRUE);
        SetMenuAttr(hwndMenu, CMD_PAGEBACK, MIA_DISABLED, TRUE);
    }
}

// Returns the new state, 1 for checked, so a caller can store it as its flag.
ULONG ToggleMenuCheck(HWND hwndMenu, USHORT usId)
{
    BOOL fChecked = SHORT1FROMMR(WinSendMsg(hwndMenu, MM_QUERYITEMATTR, MPFROM2SHORT(usId, TRUE),
                                            MPFROMSHORT(MIA_CHECKED))) != 0;
    SetMenuAttr(hwndMenu, usId, MIA_CHECKED, !fChecked);
    return fChecked ? 0 : 1;
}

void FillWindow(HWND hwnd, LONG lColor)
{
    RECTL rcl;
    WinQueryWindowRect(hwnd, &rcl);
    HPS hps = WinGetPS(hwnd);
    WinFillRect(hps, &rcl, lColor);
    WinReleasePS(hps);
}

LONG QueryScreenBitCount(void)
{
    HPS hps = WinGetPS(HWND_DESKTOP);
    // The query fills two neighbouring capabilities, colour planes and bits per pel, whose product
    // is the depth: 4 planes of 1 bit give 4. The starting values stand if the query writes
    // nothing.
    LONG al[2] = {1, 24};
    DevQueryCaps(GpiQueryDevice(hps), CAPS_COLOR_PLANES, 2, al);
    WinReleasePS(hps);
    return al[0] * al[1];
}

void ClearViewChecks(HWND hwndMenu)
{
    // Two ids are worked out from the current usZoomFactor, so call this before changing that
    // factor, or the old zoom item keeps its check.
    const USHORT aus[] = {CMD_VIEWNORMAL, IDM_ZOOMIN, USHORT(usZoomFactor + 340), IDM_ZOOMOUT, USHORT(usZoomFactor + 1348),
                          CMD_FITIMAGE, CMD_SNAPWINDOW};
    for (USHORT us : aus)
        SetMenuAttr(hwndMenu, us, MIA_CHECKED, FALSE);
}

void SetWaitPointer(void)
{
    WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, SPTR_WAIT, FALSE));
    // Without a mouse the pointer is normally hidden, so it is shown for the wait; the tail of
    // PaintViewer hides it again and restores the arrow.
    if (WinQuerySysValue(HWND_DESKTOP, SV_MOUSEPRESENT) == 0)
        WinShowPointer(HWND_DESKTOP, TRUE);
}

void ShowLeadError(HWND hwndOwner, PCSZ pszLabel, LONG lResult)
{
    CHAR szText[200];
    snprintf(szText, sizeof(szText), "%s returned %d\n", pszLabel, int(lResult));
    WinMessageBox(HWND_DESKTOP, hwndOwner, szText, "ERROR", 0, MB_CANCEL | MB_MOVEABLE);
}

void PaintViewer(HWND hwnd)
{
    RECTL rclUpdate;
    HPS hps = WinBeginPaint(hwnd, hpsView, &rclUpdate);
    // While a file is loading with painting on, the loaded rows are the whole paint; the slot's
    // image is not drawn.
    if (PaintLoadedRows(hps, &rclUpdate)) {
        WinEndPaint(hps);
        return;
    }
    // An empty viewer is white all over; the image's area is white too.
    if (!SlotHoldsImage())
        WinFillRect(hps, &rclUpdate, CLR_WHITE);
    // The image sits in the lower-left corner, so a smaller one leaves space above and to the
    // right. An image 300 high in a client of 400 gets a white strip from 300 to 400, kept within
    // the update rectangle.
    if (cyDisplay < rclUpdate.yTop) {
        RECTL r = {0, std::max(cyDisplay, rclUpdate.yBottom), rclUpdate.xRight, rclUpdate.yTop};
        WinFillRect(hps, &r, CLR_WHITE);
    }
    if (cxDisplay < rclUpdate.xRight) {
        RECTL r = {std::max(cxDisplay, rclUpdate.xLeft), 0, rclUpdate.xRight, rclUpdate.yTop};
        WinFillRect(hps, &r, CLR_WHITE);
    }
    // The whole displayed image, shifted by the offsets: a height of 1000 scrolled by 50 runs from
    // -50 to 950. The update rectangle limits what is drawn.
    RECTL rclDest = {-docImage.lScrollX, -docImage.lScrollY, cxDisplay - docImage.lScrollX,
                     cyDisplay - docImage.lScrollY};
    BOOL fFailed = FALSE;
    if (SlotHoldsImage()) {
        lLeadResult = L_PaintDC(hps, &docImage.bmp, nullptr, nullptr, &rclDest, &rclUpdate, ROP_SRCCOPY);
        fFailed = lLeadResult <= 0;
    }
    // Comes after the image, which would otherwise cover the box.
    DrawScanArea(hps);
    WinEndPaint(hps);
    // The box waits for the end of the paint: a box inside one would nest.
    if (fFailed)
        WinPostMsg(hwnd, UM_PAINTPROBLEM, MPFROMLONG(lLeadResult), MPVOID);
    if (WinQuerySysValue(HWND_DESKTOP, SV_MOUSEPRESENT) == 0)
        WinShowPointer(HWND_DESKTOP, FALSE);
    WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE));
}

MRESULT EXPENTRY ViewerWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_CREATE:
        hwndViewClient = hwnd;
        CreateViewer(hwnd);
        break;
    case WM_DESTROY:
        // The palette is released while hpsView still exists, as the call needs it.
        ReleaseViewerPalette(hwnd, hpsView);
        docImage.hpal = 0;
        GpiDestroyPS(hpsView);
        hpsView = 0;
        break;
    case WM_SIZE:
    case UM_VIEWSIZE:
        ScrollGeometry(hwnd);
        break;
    case WM_VSCROLL:
    case WM_HSCROLL:
        Scroll(hwnd, msg == WM_VSCROLL, mp2);
        break;
    case WM_PAINT:
        PaintViewer(hwnd);
        return 0;
    case WM_CHAR:
        Keys(hwnd, mp1, mp2);
        break;
    case WM_COMMAND:
    case WM_SYSCOMMAND: {
        USHORT usCmd = SHORT1FROMMP(mp1);
        if (usCmd == CMD_QUITVIEWER) {
            CloseViewer();
            EnableJobControls(hwndMain, TRUE, 1);
            return 0;
        }
        if (ViewerCommand(hwnd, usCmd))
            PaintViewer(hwnd);
        break;
    }
    case WM_ACTIVATE:
        if (SHORT1FROMMP(mp1)) {
            WinSendMsg(hwndHelp, HM_SET_ACTIVE_WINDOW, MPFROMHWND(hwndView), MPFROMHWND(hwndView));
            WinAssociateHelpInstance(hwndHelp, hwndView);
        } else {
            WinSendMsg(hwndHelp, HM_SET_ACTIVE_WINDOW, MPVOID, MPVOID);
        }
        break;
    case WM_SETFOCUS:
        // The clipboard may have changed while another window had the focus, so Paste is checked
        // anew when the focus arrives.
        if (SHORT1FROMMP(mp2) == 1)
            SetMenuAttr(hwndViewMenu, CMD_PASTECLIP, MIA_DISABLED, !L_ClipboardReady());
        break;
    case WM_HELP:
        fHelpEsc1 = fHelpEsc2 = 1;
        break;
    case WM_CLOSE:
        usViewerPage = 0;
        CloseViewer();
        EnableJobControls(hwndMain, TRUE, 1);
        // Returning here keeps the message from WinDefWindowProc, which would post WM_QUIT and end
        // the application's message loop.
        return 0;
    case WM_REALIZEPALETTE: {
        ULONG cclr = 0;
        if (WinRealizePalette(hwnd, hpsView, &cclr) > 0)
            WinInvalidateRect(hwnd, nullptr, FALSE);
        break;
    }
    case WM_BUTTON1DOWN:
        // ScanAreaFromRect expects the client to show the preview whole, so tracking starts just
        // while CMD_FITIMAGE is checked.
        if (fPreviewScan && SHORT1FROMMR(WinSendMsg(hwndViewMenu, MM_QUERYITEMATTR, MPFROM2SHORT(CMD_FITIMAGE, TRUE),
                                                    MPFROMSHORT(MIA_CHECKED))))
            TrackScanArea(hwnd, mp1);
        break;
    case UM_REFRESHTITLE:
        WinSetWindowText(hwndView, " ");
        WinSetWindowText(hwndView, szViewTitle);
        break;
    case UM_UPDATETITLE:
        UpdateTitle(hwnd);
        break;
    case UM_LOADPAGE:
        LoadCurrentPage(hwnd);
        break;
    case UM_BITMAPCHANGED:
        if (SlotHoldsImage())
            SetMenuAttr(hwndViewMenu, IDM_DITHER, MIA_DISABLED, !(QueryScreenBitCount() < docImage.bmp.lBitsPerPixel));
        WinInvalidateRect(hwnd, nullptr, FALSE);
        break;
    case UM_JOBERROR:
        ShowErrorMessage(hwnd, SHORT1FROMMP(mp1), mp2);
        break;
    case UM_PAINTPROBLEM:
        ShowViewerProblem(hwndViewClient, "L_PaintDC", SHORT(LONGFROMMP(mp1)), 116);
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}
