// The image slot in the viewer: loading a file's pages, painting while
// loading, paging, a scanned page taken over, and the paint palette.
//
// A new image replaces the shown one only once it has loaded: the file's
// information, page count and name wait in the pending record below, and a
// failed load leaves the slot, its menus and its title as they were.
#include "viewer/viewer.h"

#include "copier/copier.h"
#include "copier/msghelp.h"
#include "copier/saveformat.h"
#include "copier/scan.h"
#include "copier/settings.h"
#include "gpi/gpi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Loads pages into the viewer's single image slot and keeps its paging, title and palette
// consistent. usViewerPage is the page wanted and usShownPage the one held; they differ while a
// load is pending. A UM_LOADPAGE request leads to LoadCurrentPage, which lets one load run at a
// time, then to LoadPage, which reads the file information for a new file, and to LoadViewerImage,
// which decodes into a local bitmap. Only success moves that bitmap into docImage; failure
// restores the wanted page from the shown one. Scans enter through ViewScannedBitmap and have page
// 0.
USHORT usViewerPage;
LONG lPageCount = 1;
CHAR szFormatName[VIEW_TITLE_MAX];

namespace {

// The file being paged: what the first load found.
struct PENDINGFILE {
    IMGFILEINFO fi;
    CHAR szFile[CCHMAXPATH];
    LONG lPageCount;
    CHAR szFormatName[VIEW_TITLE_MAX];
};
// Later pages of the same file are loaded from this record without reading the information again.
PENDINGFILE pfLoading;
PENDINGFILE pfShown;  // the record of the image the slot shows
// The bitmap being loaded with painting while loading, and how far it came.
const IMGBITMAP *pbmpLoading;
// A copy of the callback's progress for the paint code; meaningful only while pbmpLoading is set.
LOADPAINT lpLoading;
USHORT usShownPage;  // the page the slot holds, 0 for none of a file

BOOL SlotHoldsImage()
{
    return (docImage.bmp.bFlags & BMF_ALLOCATED) != 0;
}

void SetItem(USHORT usId, BOOL fEnable)
{
    SetMenuAttr(hwndViewMenu, usId, MIA_DISABLED, !fEnable);
}

// Back and Next as the shown page allows.
void EnablePaging()
{
    // On page 1 of 3 Back is off and Next is on; on page 3 it is the reverse.
    SetItem(CMD_PAGEBACK, usViewerPage >= 2);
    SetItem(CMD_PAGENEXT, usViewerPage < lPageCount);
}

// For the normal view, fCheckNormal says the display size is already set, so only the mark is
// needed; otherwise the command is posted. Posted commands run after the caller has finished its
// own updates.
void ApplyViewMode(HWND hwnd, BOOL fCheckNormal)
{
    switch (settingsLive.usViewMode) {
    case 0:
        if (fCheckNormal)
            SetMenuAttr(hwndViewMenu, CMD_VIEWNORMAL, MIA_CHECKED, TRUE);
        else
            WinPostMsg(hwnd, WM_COMMAND, MPFROMSHORT(CMD_VIEWNORMAL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        break;
    case 1: WinPostMsg(hwnd, WM_COMMAND, MPFROMSHORT(CMD_FITIMAGE), MPFROM2SHORT(CMDSRC_OTHER, FALSE)); break;
    case 2: WinPostMsg(hwnd, WM_COMMAND, MPFROMSHORT(CMD_SNAPWINDOW), MPFROM2SHORT(CMDSRC_OTHER, FALSE)); break;
    default: break;
    }
}

// Takes a loaded bitmap into the slot in place of the old one.
void CommitBitmap(IMGBITMAP *pNew)
{
    if (SlotHoldsImage())
        L_FreeBitmap(&docImage.bmp);
    memcpy(&docImage.bmp, pNew, sizeof(IMGBITMAP));
    // The structure copy hands over ownership of the pixel data. Zeroing the source clears its
    // allocated flag, so the data cannot be freed through both.
    memset(pNew, 0, sizeof(IMGBITMAP));
}

}  // namespace

void FormatNameOf(BYTE bFormat, PSZ pszName, ULONG cbName)
{
    // The number is written first as the fallback and replaced when the table, which ends at
    // format 0, has a name for it.
    snprintf(pszName, cbName, "%d", int(bFormat));
    for (const SAVEFORMAT *p = aSaveFormats; p->lFormat != 0; ++p)
        if (p->lFormat == LONG(bFormat)) {
            snprintf(pszName, cbName, "%.35s", p->szName);
            return;
        }
}

// Reads docImage.fi, so the new file information must be in place first. The buffer must hold
// VIEW_TITLE_MAX characters.
void FormatPageTitle(PSZ pszBuffer, PCSZ pszFormatName, USHORT usPage)
{
    const IMGFILEINFO &fi = docImage.fi;
    snprintf(pszBuffer, VIEW_TITLE_MAX, "%.15s  Page %d of %d  Fmt %s  %dx%dx%d  Comp %.28s", fi.szName, int(usPage),
             int(fi.lTotalPages), pszFormatName, int(fi.lWidth), int(fi.lHeight), int(fi.lBitsPerPixel),
             fi.szCompression);
}

void AdvanceLoadRow(LOADPAINT *plp, LONG cRows, LONG cyBitmap, BOOL fInterlaced)
{
    if (!fInterlaced) {
        plp->lNextRow += cRows;
        return;
    }
    static const LONG alStep[4] = {8, 8, 4, 2};
    static const LONG alStart[4] = {0, 4, 2, 1};
    // Interlaced rows arrive in four passes. With 20 rows, pass 0 goes 0, 8, 16; the next step,
    // 24, is past the end, so pass 1 starts at 4 and goes on to 12. Passes 2 and 3 start at rows 2
    // and 1 with steps 4 and 2. The mask keeps the index inside the tables.
    plp->lNextRow += alStep[plp->lPass & 3];
    if (plp->lNextRow >= cyBitmap && plp->lPass < 3) {
        plp->lPass++;
        plp->lNextRow = alStart[plp->lPass];
    }
}

L_INT PaintDuringLoadCallback(IMGBITMAP *pBitmap, L_UCHAR *pRows, L_INT cRows, void *pUser)
{
    (void)pRows;
    auto *plp = static_cast<LOADPAINT *>(pUser);
    if (plp->lNextRow == 0)
        RealizeViewerPalette(plp->hwnd, plp->hps, &docImage);
    AdvanceLoadRow(plp, cRows, pBitmap->lHeight, (pBitmap->bFlags & BMF_INTERLACED) != 0);
    // The window DC draws only in a paint: the paint shows the rows so far.
    lpLoading = *plp;
    // Pointer and progress must both be set before WinUpdateWindow, which has the paint done
    // before it returns.
    pbmpLoading = pBitmap;
    WinInvalidateRect(plp->hwnd, nullptr, FALSE);
    WinUpdateWindow(plp->hwnd);
    return 1;
}

// Returns FALSE when no load is being painted, so the caller can draw the slot's image instead.
BOOL PaintLoadedRows(HPS hps, const RECTL *prclUpdate)
{
    if (!pbmpLoading)
        return FALSE;
    const IMGBITMAP *pbmp = pbmpLoading;
    // After the first interlaced pass the rows are spread over the full height, so the whole image
    // is drawn; before that only the rows received count.
    LONG cyDone = lpLoading.lPass > 0 ? pbmp->lHeight : std::min(lpLoading.lNextRow, pbmp->lHeight);
    WinFillRect(hps, prclUpdate, CLR_WHITE);
    RECTL rclDst = {0, 0, pbmp->lWidth, pbmp->lHeight};
    const RECTL &rclClient = lpLoading.rclDest;
    // Window coordinates grow upwards while rows come from the top: with 100 of 480 rows loaded,
    // the clip runs from y 380 to 480. It is also cut to the client area.
    RECTL rclClip = {std::max(LONG(0), rclClient.xLeft), std::max(LONG(pbmp->lHeight - cyDone), rclClient.yBottom),
                     std::min(LONG(pbmp->lWidth), rclClient.xRight), std::min(LONG(pbmp->lHeight), rclClient.yTop)};
    if (!WinIsRectEmpty(hab, &rclClip)) {
        // Only bit 0x01 is changed, and it is put back after the paint, so the user's display
        // settings hold.
        L_UINT uOld = L_SetDisplayMode(0x01, 0x01);
        L_PaintDC(hps, pbmp, nullptr, nullptr, &rclDst, &rclClip, ROP_SRCCOPY);
        L_SetDisplayMode(0x01, uOld);
    }
    return TRUE;
}

void EndPaintDuringLoad(void)
{
    // Must run before the loading bitmap goes away, since pbmpLoading would otherwise point at a
    // dead local of LoadViewerImage.
    pbmpLoading = nullptr;
    memset(&lpLoading, 0, sizeof lpLoading);
}

// Returns 1 when the slot holds the new page and 0 after reporting a failure, with the slot
// untouched.
ULONG LoadViewerImage(HWND hwnd, HPS hps, const IMGFILEINFO *pfi, ULONG fPaint)
{
    RECTL rcl;
    WinQueryWindowRect(hwnd, &rcl);
    LONG lScreenBits = QueryScreenBitCount();
    IMGBITMAP bmpNew;
    memset(&bmpNew, 0, sizeof bmpNew);
    lLeadResult = L_InitBitmap(&bmpNew, pfi->lWidth, pfi->lHeight, pfi->lBitsPerPixel);
    if (lLeadResult != LSUCCESS) {
        ShowViewerProblem(hwnd, "L_InitBitmap", SHORT(lLeadResult), 31);
        return 0;
    }
    if (pfi->lBitsPerPixel > 8 && lScreenBits == 16)
        bmpNew.bFlags2 |= BMF2_VIEWER16;
    LOADPAINT lp = {0, hwnd, hps, rcl, 0};
    lLeadResult = L_LoadFile(pfLoading.szFile, &bmpNew, pfi->lBitsPerPixel, fBgrOrder ? ORDER_BGR : ORDER_RGB,
                             LOADFILE_ALLOCATE | LOADFILE_STORE, fPaint ? PaintDuringLoadCallback : nullptr,
                             fPaint ? &lp : nullptr);
    // Called before the result is looked at, so that success and failure both end the progressive
    // painting, including any paint behind the error message.
    EndPaintDuringLoad();
    if (lLeadResult != LSUCCESS) {
        // A load can fail after the pixel memory was allocated; this local copy is then its only
        // owner.
        if (bmpNew.bFlags & BMF_ALLOCATED)
            L_FreeBitmap(&bmpNew);
        ShowViewerProblem(hwnd, "L_LoadFile", SHORT(lLeadResult), 31);
        return 0;
    }
    CommitBitmap(&bmpNew);
    // Follows the commit because the palette is built from the bitmap in docImage.
    RealizeViewerPalette(hwnd, hps, &docImage);
    WinUpdateWindow(hwnd);
    return 1;
}

namespace {

// A load that asks for raw-file parameters runs a dialog, whose loop would
// start the load that opening the viewer and CMD_LOADFILE both queue a
// second time inside the first: that one waits for the first to end.
BOOL fLoadRunning, fLoadQueued;

void LoadPage(HWND hwnd);

}  // namespace

void LoadCurrentPage(HWND hwnd)
{
    if (fLoadRunning) {
        // Any number of requests during a load collapse into this one flag.
        fLoadQueued = TRUE;
        return;
    }
    fLoadRunning = TRUE;
    LoadPage(hwnd);
    fLoadRunning = FALSE;
    if (fLoadQueued) {
        // The flag is cleared first and the repeat is posted, not called, so it starts from the
        // message loop with the first load fully ended.
        fLoadQueued = FALSE;
        WinPostMsg(hwnd, UM_LOADPAGE, MPVOID, MPVOID);
    }
}

namespace {

void LoadPage(HWND hwnd)
{
    if (usViewerPage == 0 && !szSelectedFile[0])
        return;  // the file failed to open: nothing is left to load
    if (usViewerPage == 0) {
        usViewerPage = 1;
        SetItem(CMD_PAGEBACK, FALSE);
        SetFilePageNumber(hwndViewClient, PAGE_QUERY_COUNT);
        IMGFILEINFO fi;
        memset(&fi, 0, sizeof fi);
        lLeadResult = L_FileInfo(szSelectedFile, &fi);
        if (lLeadResult != LSUCCESS) {
            ShowViewerProblem(hwndViewClient, "L_FileInfo", SHORT(lLeadResult), 31);
            szSelectedFile[0] = 0;
            usViewerPage = usShownPage;
            if (SlotHoldsImage() && usShownPage)
                EnablePaging();
            return;
        }
        pfLoading.fi = fi;
        pfLoading.lPageCount = fi.lTotalPages;
        if (pfLoading.lPageCount > 1)
            SetFilePageNumber(hwndViewClient, 1);
        snprintf(pfLoading.szFile, sizeof(pfLoading.szFile), "%s", szSelectedFile);
        FormatNameOf(fi.bFormat, pfLoading.szFormatName, sizeof(pfLoading.szFormatName));
    }
    // Each library call takes the page it was given: a second Next queued
    // before this load must not leave the load to the first page.
    if (pfLoading.lPageCount > 1)
        SetFilePageNumber(hwndViewClient, usViewerPage);
    SetWaitPointer();
    if (LoadViewerImage(hwnd, hpsView, &pfLoading.fi, fPaintDuringLoad)) {
        docImage.fi = pfLoading.fi;
        snprintf(docImage.szFile, sizeof(docImage.szFile), "%s", pfLoading.szFile);
        lPageCount = pfLoading.lPageCount;
        snprintf(szFormatName, sizeof(szFormatName), "%s", pfLoading.szFormatName);
        usShownPage = usViewerPage;
        pfShown = pfLoading;
        docImage.lScrollX = docImage.lScrollY = 0;
        SetDisplaySize(hwnd, docImage.bmp.lWidth, docImage.bmp.lHeight);
        FormatPageTitle(szViewTitle, szFormatName, usViewerPage);
        WinPostMsg(hwnd, UM_REFRESHTITLE, MPVOID, MPVOID);
        EnableImageMenus(hwndViewMenu, 1);
        EnablePaging();
        ClearViewChecks(hwndViewMenu);
        ApplyViewMode(hwnd, TRUE);
        return;
    }
    szSelectedFile[0] = 0;
    if (SlotHoldsImage()) {
        // The old image stays, and so do its file, its page and its menus.
        pfLoading = pfShown;
        usViewerPage = usShownPage;
        EnableImageMenus(hwndViewMenu, 1);
        if (usShownPage) {
            EnablePaging();
            SetFilePageNumber(hwndViewClient, usShownPage);
        } else {
            SetItem(CMD_PAGEBACK, FALSE);
            SetItem(CMD_PAGENEXT, FALSE);
        }
        return;
    }
    EnableImageMenus(hwndViewMenu, 0);
    WinPostMsg(hwnd, WM_COMMAND, MPFROMSHORT(CMD_CLEARIMAGE), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
}

}  // namespace

void PageBack(HWND hwnd)
{
    if (usViewerPage < 2)
        return;
    // The wanted page moves ahead of the shown one; if the load fails, LoadPage sets it back.
    usViewerPage--;
    // True when the last page is being left: going from 3 to 2 of 3 turns Next on again.
    if (lPageCount == usViewerPage + 1)
        SetItem(CMD_PAGENEXT, TRUE);
    if (usViewerPage == 1)
        SetItem(CMD_PAGEBACK, FALSE);
    SetFilePageNumber(hwndViewClient, usViewerPage);
    WinPostMsg(hwnd, UM_LOADPAGE, MPVOID, MPVOID);
}

void PageNext(HWND hwnd)
{
    // No upper bound is tested here, so the caller must be below the last page; the Next item is
    // disabled there.
    usViewerPage++;
    if (usViewerPage >= lPageCount)
        SetItem(CMD_PAGENEXT, FALSE);
    if (usViewerPage == 2)
        SetItem(CMD_PAGEBACK, TRUE);
    SetFilePageNumber(hwndViewClient, usViewerPage);
    WinPostMsg(hwnd, UM_LOADPAGE, MPVOID, MPVOID);
}

void ViewScannedBitmap(IMGBITMAP *pBitmap)
{
    IMGBITMAP bmpNew;
    memset(&bmpNew, 0, sizeof bmpNew);
    // Works on a copy, so the caller still owns its bitmap and must free it.
    lLeadResult = L_CopyBitmap(&bmpNew, pBitmap);
    if (lLeadResult != LSUCCESS)
        ShowViewerProblem(hwndViewClient, "L_CopyBitmap", SHORT(lLeadResult), 116);
    else
        CommitBitmap(&bmpNew);
    szSelectedFile[0] = 0;
    // Marks the image as not coming from a file, which later keeps paging off if a load fails.
    usShownPage = 0;
    docImage.lScrollX = docImage.lScrollY = 0;
    SetDisplaySize(hwndViewClient, docImage.bmp.lWidth, docImage.bmp.lHeight);
    WinPostMsg(hwndViewClient, UM_UPDATETITLE, MPVOID, MPVOID);
    ApplyViewMode(hwndViewClient, FALSE);
    EnableImageMenus(hwndViewMenu, SlotHoldsImage());
    SetItem(CMD_PAGEBACK, FALSE);
    SetItem(CMD_PAGENEXT, FALSE);
}

void OpenScanInViewer(IMGBITMAP *pBitmap)
{
    // The viewer opens first because showing the bitmap uses its client window and menu; it opens
    // even when the scan holds no data.
    OpenViewer();
    if (pBitmap->bFlags & BMF_ALLOCATED)
        ViewScannedBitmap(pBitmap);
}

LONG ReleaseViewerPalette(HWND hwnd, HPS hps)
{
    // Selecting 0 returns the previous palette, which can be deleted only once it is out of the
    // presentation space; HPAL(-1) is the error value, not a palette.
    HPAL hpalOld = GpiSelectPalette(hps, 0);
    if (hpalOld && hpalOld != HPAL(-1))
        GpiDeletePalette(hpalOld);
    ULONG cclr = 0;
    return WinRealizePalette(hwnd, hps, &cclr);
}

ULONG RealizeViewerPalette(HWND hwnd, HPS hps, VIEWDOC *pdoc)
{
    if (!(pdoc->bmp.bFlags & BMF_ALLOCATED)) {
        if (pdoc->hpal) {
            ReleaseViewerPalette(hwnd, hps);
            pdoc->hpal = 0;
        }
        return 0;
    }
    // Each call creates a new palette for the image. The one it displaces is deleted after the
    // swap, unless it is the same handle, which would destroy the palette in use.
    pdoc->hpal = L_CreatePaintPalette(GpiQueryDevice(hps), &pdoc->bmp);
    if (pdoc->hpal) {
        HPAL hpalOld = GpiSelectPalette(hps, pdoc->hpal);
        if (hpalOld && hpalOld != HPAL(-1) && hpalOld != pdoc->hpal)
            GpiDeletePalette(hpalOld);
        ULONG cclr = 0;
        // A positive count means colours were remapped, so the window is repainted.
        if (WinRealizePalette(hwnd, hps, &cclr) > 0)
            WinInvalidateRect(hwnd, nullptr, FALSE);
    } else if (ReleaseViewerPalette(hwnd, hps) > 0) {
        WinInvalidateRect(hwnd, nullptr, FALSE);
    }
    return 1;
}

BOOL ViewerImageIsScreenCapture(void)
{
    // The terminating null is compared too, so only the exact name matches: "Screen 2" does not.
    return strncmp(docImage.fi.szName, "Screen", sizeof(docImage.fi.szName)) == 0;
}
