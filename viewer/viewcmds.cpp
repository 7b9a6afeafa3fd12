// The viewer's commands of its File, Edit, View and Settings menus, paging
// and the load command.
#include "viewer/viewer.h"
#include "viewer/imagecmds.h"

#include "copier/copier.h"
#include "copier/filesel.h"
#include "copier/job.h"
#include "copier/mainctl.h"

#include <cstdio>

namespace {

// The allocated flag decides, not the size fields: the slot's record is static and is there even
// when it holds no pixels.
BOOL SlotHoldsImage()
{
    return (docImage.bmp.bFlags & BMF_ALLOCATED) != 0;
}

void Check(USHORT usId, BOOL fOn)
{
    SetMenuAttr(hwndViewMenu, usId, MIA_CHECKED, fOn);
}

void Invalidate(HWND hwnd)
{
    WinInvalidateRect(hwnd, nullptr, FALSE);
}

// A chosen file is loaded by a posted message, after this command has returned. A cancelled dialog
// closes the viewer and gives the main window its job controls back.
void OpenImage(HWND hwnd)
{
    if (SelectFile(hwnd, CMD_VIEWOPEN, nullptr)) {
        // The shown image stays until the new one has loaded.
        Invalidate(hwnd);
        // Page 0 makes LoadPage treat szSelectedFile as a new file: it reads the file information
        // and starts at page 1. Any other number would load that page of the file already being
        // paged.
        usViewerPage = 0;
        WinPostMsg(hwnd, UM_LOADPAGE, MPVOID, MPVOID);
    } else {
        usViewerPage = 0;
        CloseViewer();
        EnableJobControls(hwndMain, TRUE, 1);
    }
}

void ClearImage(HWND hwnd)
{
    // A failed load with an empty slot posts this command too, so there may be nothing to free.
    if (SlotHoldsImage())
        L_FreeBitmap(&docImage.bmp);
    EnableImageMenus(hwndViewMenu, 0);
    FillWindow(hwnd, CLR_WHITE);
    snprintf(szViewTitle, sizeof(szViewTitle), "%s", VIEW_TITLE);
    WinPostMsg(hwnd, UM_REFRESHTITLE, MPVOID, MPVOID);
}

// Every size is worked out from the bitmap's own size, not from the size now shown, so zooms do
// not add up: 2x followed by 3x shows 3x. The old check marks go first because each branch sets
// only its own.
void ViewScale(HWND hwnd, USHORT usCmd)
{
    LONG W = docImage.bmp.lWidth, H = docImage.bmp.lHeight;
    SetWaitPointer();
    ClearViewChecks(hwndViewMenu);
    if (usCmd == CMD_VIEWNORMAL) {
        Check(CMD_VIEWNORMAL, TRUE);
        SetDisplaySize(hwnd, W, H);
        lZoomPercent = 100;
    } else if (usCmd >= CMD_ZOOMIN2 && usCmd <= CMD_ZOOMIN2 + 6) {
        // The factor is the id's distance from 340, so id 343 gives 3. The ids must stay
        // consecutive for this and for the range test.
        usZoomFactor = USHORT(usCmd - 340);
        Check(IDM_ZOOMIN, TRUE);
        Check(usCmd, TRUE);
        SetDisplaySize(hwnd, W * usZoomFactor, H * usZoomFactor);
    } else if (usCmd >= CMD_ZOOMOUT2 && usCmd <= CMD_ZOOMOUT2 + 6) {
        usZoomFactor = USHORT(usCmd - 1348);
        Check(IDM_ZOOMOUT, TRUE);
        Check(usCmd, TRUE);
        // Whole-number division drops the remainder: a width of 1000 at factor 3 shows as 333.
        SetDisplaySize(hwnd, W / usZoomFactor, H / usZoomFactor);
    } else if (usCmd == CMD_FITIMAGE) {
        Check(CMD_FITIMAGE, TRUE);
        RECTL rcl;
        WinQueryWindowRect(hwnd, &rcl);
        // The client rectangle goes in and the fitted one comes back in the same variable; only
        // its differences are used, so its origin does not matter.
        FitRectToImage(&rcl, W, H);
        SetDisplaySize(hwnd, rcl.xRight - rcl.xLeft, rcl.yTop - rcl.yBottom);
        lZoomPercent = 100;
    } else {
        // CMD_SNAPWINDOW ends up here. This branch resizes the frame, not the client, and leaves
        // without the Invalidate below.
        SetDisplaySize(hwnd, W, H);
        Check(CMD_SNAPWINDOW, TRUE);
        SnapFrameToImage(hwndView, W, H);
        return;
    }
    Invalidate(hwnd);
}

void DisplaySetting(HWND hwnd, USHORT usCmd)
{
    EraseScanArea();  // the picture is painted anew
    switch (usCmd) {
    case CMD_DITHER_ORDERED:
    case CMD_DITHER_DIFFUSION:
    case CMD_DITHER_NONE:
        ApplyDithering(hwndViewMenu, usCmd == CMD_DITHER_ORDERED ? 1 : usCmd == CMD_DITHER_DIFFUSION ? 2 : 0);
        RealizeViewerPalette(hwnd, hpsView, &docImage);
        break;
    case CMD_BITONAL_NORMAL:
    case CMD_BITONAL_FAVORBLACK:
    case CMD_BITONAL_SCALETOGRAY:
        Check(CMD_BITONAL_NORMAL, usCmd == CMD_BITONAL_NORMAL);
        Check(CMD_BITONAL_FAVORBLACK, usCmd == CMD_BITONAL_FAVORBLACK);
        Check(CMD_BITONAL_SCALETOGRAY, usCmd == CMD_BITONAL_SCALETOGRAY);
        // The mask 0x50 covers both bits, so choosing one clears the other, and the normal mode
        // clears both.
        L_SetDisplayMode(0x50, usCmd == CMD_BITONAL_FAVORBLACK ? 0x40 : usCmd == CMD_BITONAL_SCALETOGRAY ? 0x10 : 0x00);
        if (SlotHoldsImage())
            RealizeViewerPalette(hwnd, hpsView, &docImage);
        SetWaitPointer();
        break;
    case CMD_INDEXEDPAINT:
        // The toggle's result picks the bit, so the menu's check mark holds this setting.
        L_SetDisplayMode(0x04, ToggleMenuCheck(hwndViewMenu, CMD_INDEXEDPAINT) ? 0x04 : 0x00);
        RealizeViewerPalette(hwnd, hpsView, &docImage);
        break;
    }
    Invalidate(hwnd);
}

}  // namespace

// Transfer commands are tried first and image commands last. TRUE means the command was handled
// here.
BOOL ViewerCommand(HWND hwnd, USHORT usCmd)
{
    if (ViewerTransferCommand(hwnd, usCmd))
        return TRUE;
    switch (usCmd) {
    case CMD_OPENIMAGE:
        OpenImage(hwnd);
        // Read after the call, since cancelling the file dialog closes the viewer.
        return fViewerOpen;
    case CMD_LOADFILE:
        WinPostMsg(hwnd, UM_LOADPAGE, MPVOID, MPVOID);
        return TRUE;
    case CMD_PAGEBACK:
        PageBack(hwnd);
        return TRUE;
    case CMD_PAGENEXT:
        PageNext(hwnd);
        return TRUE;
    case CMD_PREVIEWSCAN:
    case CMD_FINALSCAN:
        ViewerScanCommand(hwnd, usCmd);
        return TRUE;
    case CMD_VIEWFAX:
    case CMD_VIEWPRINT:
        StartJob(usCmd);
        return TRUE;
    case CMD_CLEARIMAGE:
        ClearImage(hwnd);
        return TRUE;
    case CMD_VIEWNORMAL:
    case CMD_FITIMAGE:
    case CMD_SNAPWINDOW:
        ViewScale(hwnd, usCmd);
        return TRUE;
    case CMD_BGRORDER:
        ToggleMenuCheck(hwndViewMenu, CMD_BGRORDER);
        // The flag and the check mark flip separately and must start out equal. The next load
        // reads the flag; the shown image keeps its order.
        fBgrOrder = !fBgrOrder;
        return TRUE;
    case CMD_PAINTWHILELOAD:
        ToggleMenuCheck(hwndViewMenu, CMD_PAINTWHILELOAD);
        fPaintDuringLoad = !fPaintDuringLoad;
        return TRUE;
    case CMD_DITHER_ORDERED:
    case CMD_DITHER_DIFFUSION:
    case CMD_DITHER_NONE:
    case CMD_BITONAL_NORMAL:
    case CMD_BITONAL_FAVORBLACK:
    case CMD_BITONAL_SCALETOGRAY:
    case CMD_INDEXEDPAINT:
        DisplaySetting(hwnd, usCmd);
        return TRUE;
    case CMD_IMAGEINFO:
        WinDlgBox(HWND_DESKTOP, hwndViewClient, FileInfoDlgProc, NULLHANDLE, DLG_FILEINFO, &docImage);
        return FALSE;
    default:
        // Seven ids in each range, tested here in place of fourteen case labels.
        if ((usCmd >= CMD_ZOOMIN2 && usCmd <= CMD_ZOOMIN2 + 6) || (usCmd >= CMD_ZOOMOUT2 && usCmd <= CMD_ZOOMOUT2 + 6)) {
            ViewScale(hwnd, usCmd);
            return TRUE;
        }
        if (!ImageCommand(hwnd, usCmd))
            return FALSE;
        EraseScanArea();  // the preview under the box has changed
        return TRUE;
    }
}
