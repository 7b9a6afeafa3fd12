// The viewer's commands that move an image in or out of the slot: Save As,
// Capture Screen and the clipboard.
//
// Capture and Paste take the new image into a bitmap of their own; the slot,
// its file information, menus and title change only once it has arrived.
#include "viewer/viewer.h"

#include "copier/copier.h"
#include "copier/msghelp.h"
#include "copier/saveformat.h"

#include <cstdio>
#include <cstring>

namespace {

BOOL SlotHoldsImage()
{
    return (docImage.bmp.bFlags & BMF_ALLOCATED) != 0;
}

// The file information of an image that came from no file.
void DescribeUnfiledImage(PCSZ pszName)
{
    const IMGBITMAP &bmp = docImage.bmp;
    IMGFILEINFO &fi = docImage.fi;
    memset(&fi, 0, sizeof fi);
    snprintf(fi.szName, sizeof(fi.szName), "%s", pszName);
    fi.lWidth = bmp.lWidth;
    fi.lHeight = bmp.lHeight;
    fi.lBitsPerPixel = bmp.lBitsPerPixel;
    fi.lSizeMem = bmp.lBytesPerLine * bmp.lHeight;
    fi.lTotalPages = 1;
    fi.lXResolution = bmp.lXResolution;
    fi.lYResolution = bmp.lYResolution;
}

// Puts an arrived image in the slot at its own size, checked Normal.
void ShowArrivedImage(HWND hwnd, IMGBITMAP *pNew, PCSZ pszName)
{
    if (SlotHoldsImage())
        L_FreeBitmap(&docImage.bmp);
    memcpy(&docImage.bmp, pNew, sizeof(IMGBITMAP));
    memset(pNew, 0, sizeof(IMGBITMAP));
    DescribeUnfiledImage(pszName);
    docImage.lScrollX = docImage.lScrollY = 0;
    hwndViewMenu = WinWindowFromID(WinQueryWindow(hwnd, QW_PARENT), FID_MENU);
    EnableImageMenus(hwndViewMenu, 1);
    ClearViewChecks(hwndViewMenu);
    SetMenuAttr(hwndViewMenu, CMD_VIEWNORMAL, MIA_CHECKED, TRUE);
    SetDisplaySize(hwnd, docImage.bmp.lWidth, docImage.bmp.lHeight);
    RealizeViewerPalette(hwnd, hpsView, &docImage);
    WinPostMsg(hwnd, UM_BITMAPCHANGED, MPVOID, MPVOID);
    WinPostMsg(hwnd, UM_UPDATETITLE, MPVOID, MPVOID);
    WinInvalidateRect(hwnd, nullptr, FALSE);
}

void SaveAs(HWND hwnd)
{
    // The dialog writes the default save format into the record it is
    // given; a Cancel must leave the slot's format as it was.
    BYTE bFormat = docImage.fi.bFormat;
    USHORT usResult = LOUSHORT(WinDlgBox(HWND_DESKTOP, hwnd, SaveFormatDlgProc, NULLHANDLE, DLG_SAVEFORMAT, &docImage));
    if (usResult != 1)
        docImage.fi.bFormat = bFormat;
    if (usResult == 0)
        return;
    if (usResult == 1) {
        SetWaitPointer();
        // A PCL file is no image the library counts pages of: any page
        // number past the first appends to it.
        ULONG ulPage = 0;
        if (lSaveExisting == SAVEEXIST_APPEND)
            ulPage = lSaveFormat == SAVEFORMAT_PCL ? 2 : QueryAppendPage(szSaveFile);
        lLeadResult = SaveImagePage(szSaveFile, &docImage.bmp, lSaveFormat, lSaveBits, lSaveQuality, ulPage);
        if (lLeadResult != LSUCCESS)
            ShowViewerProblem(hwnd, "L_SaveBitmap", SHORT(lLeadResult), 31);
    }
    WinInvalidateRect(hwnd, nullptr, FALSE);
}

void Capture(HWND hwnd)
{
    SetWaitPointer();
    IMGBITMAP bmpNew;
    memset(&bmpNew, 0, sizeof bmpNew);
    if (CaptureScreen(hwnd, &bmpNew) == LSUCCESS)
        ShowArrivedImage(hwnd, &bmpNew, "Screen");
}

void CopyToClipboard(HWND hwnd)
{
    if (!SlotHoldsImage())
        return;
    SetWaitPointer();
    lLeadResult = L_CopyToClipboard(hwnd, &docImage.bmp);
    if (lLeadResult != LSUCCESS)
        ShowLeadError(hwnd, "L_CopyToClipboard at 3", lLeadResult);
    else
        SetMenuAttr(hwndViewMenu, CMD_PASTECLIP, MIA_DISABLED, !L_ClipboardReady());
}

void PasteFromClipboard(HWND hwnd)
{
    SetWaitPointer();
    IMGBITMAP bmpNew;
    memset(&bmpNew, 0, sizeof bmpNew);
    lLeadResult = L_CopyFromClipboard(hwnd, &bmpNew);
    if (lLeadResult > 0) {
        ShowArrivedImage(hwnd, &bmpNew, "Clipboard");
    } else {
        if (bmpNew.bFlags & BMF_ALLOCATED)
            L_FreeBitmap(&bmpNew);
        ShowLeadError(hwnd, "L_CopyFromClipboard at 4", lLeadResult);
    }
}

}  // namespace

ULONG FlushMessages(HAB habFlush)
{
    QMSG qmsg;
    ULONG ulLast;
    while ((ulLast = WinPeekMsg(habFlush, &qmsg, NULLHANDLE, 0, 0, PM_NOREMOVE)) && qmsg.msg != WM_QUIT) {
        WinPeekMsg(habFlush, &qmsg, NULLHANDLE, 0, 0, PM_REMOVE);
        WinDispatchMsg(habFlush, &qmsg);
    }
    return ulLast;
}

LONG CaptureScreen(HWND hwnd, IMGBITMAP *pBitmap)
{
    if (pBitmap->bFlags & BMF_ALLOCATED)
        L_FreeBitmap(pBitmap);
    HPS hps = WinGetPS(HWND_DESKTOP);
    RECTL rcl = {0, 0, WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN)};
    HWND hwndFrame = WinQueryWindow(hwnd, QW_PARENT);
    // The windows under the viewer repaint before the screen is read.
    WinShowWindow(hwndFrame, FALSE);
    FlushMessages(hab);
    LONG lResult = L_ScreenCaptureBitmap(hps, pBitmap, &rcl);
    if (lResult != LSUCCESS)
        ShowLeadError(hwnd, "L_ScreenCaptureBitmap", lResult);
    WinShowWindow(hwndFrame, TRUE);
    WinReleasePS(hps);
    return lResult;
}

BOOL ViewerTransferCommand(HWND hwnd, USHORT usCmd)
{
    switch (usCmd) {
    case CMD_SAVEAS: SaveAs(hwnd); return TRUE;
    case CMD_CAPTURE: Capture(hwnd); return TRUE;
    case CMD_COPYCLIP: CopyToClipboard(hwnd); return TRUE;
    case CMD_PASTECLIP: PasteFromClipboard(hwnd); return TRUE;
    }
    return FALSE;
}
