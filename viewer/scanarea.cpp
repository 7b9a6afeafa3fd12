// The scan area drawn on a preview and the viewer's two scan commands.
#include "viewer/viewer.h"

#include "copier/copier.h"
#include "copier/job.h"
#include "gpi/gpi.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

USHORT ausScanArea[4];
RECTL rclScanArea;
TRACKINFO tiScanArea;

namespace {

const LONG kUnitsPerPreviewPel = 300 / 75;

void ClearArea()
{
    memset(&rclScanArea, 0, sizeof rclScanArea);
    memset(ausScanArea, 0, sizeof ausScanArea);
}

// The preview as it is shown: from the lower-left corner, the displayed size.
RECTL DisplayedImage()
{
    return RECTL{-docImage.lScrollX, -docImage.lScrollY, cxDisplay - docImage.lScrollX, cyDisplay - docImage.lScrollY};
}

// The picture the red box was drawn over: the preview's pixels, where and
// how large they are shown, and the client around them.  The box is not
// part of the image; it shows only while the viewer paints that same
// picture, and once anything else is painted there it is gone.
struct SCANBOXVIEW {
    ULONG hPixels;
    RECTL rclImage;
    RECTL rclClient;
};
BOOL fScanBoxShown;
SCANBOXVIEW sbvScanBox;

SCANBOXVIEW CurrentView()
{
    SCANBOXVIEW v;
    memset(&v, 0, sizeof v);
    v.hPixels = (docImage.bmp.bFlags & BMF_ALLOCATED) ? docImage.bmp.hPixels : 0;
    v.rclImage = DisplayedImage();
    WinQueryWindowRect(hwndViewClient, &v.rclClient);
    return v;
}

}  // namespace

void ScanAreaFromRect(const RECTL *prcl, const RECTL *prclImage, USHORT usWidth, USHORT usHeight, USHORT ausArea[4])
{
    memset(ausArea, 0, 4 * sizeof(USHORT));
    const RECTL &K = *prclImage;
    LONG cxK = K.xRight - K.xLeft, cyK = K.yTop - K.yBottom;
    if (cxK <= 0 || cyK <= 0)
        return;
    // Only the part on the image counts.
    LONG left = std::clamp(prcl->xLeft, K.xLeft, K.xRight) - K.xLeft;
    LONG right = std::clamp(prcl->xRight, K.xLeft, K.xRight) - K.xLeft;
    LONG bottom = std::clamp(prcl->yBottom, K.yBottom, K.yTop) - K.yBottom;
    LONG top = std::clamp(prcl->yTop, K.yBottom, K.yTop) - K.yBottom;
    LONG sx = USHORT(kUnitsPerPreviewPel * usWidth), sy = USHORT(kUnitsPerPreviewPel * usHeight);
    ausArea[0] = USHORT(int64_t(sx) * left / cxK);
    ausArea[1] = USHORT(sy - int64_t(sy) * top / cyK);
    ausArea[2] = USHORT(int64_t(right - left) * sx / cxK);
    ausArea[3] = USHORT(int64_t(top - bottom) * sy / cyK);
}

void TrackScanArea(HWND hwnd, MPARAM mpPosition)
{
    if (!WinIsRectEmpty(hab, &rclScanArea)) {
        // A click on a drawn area takes it away; the next click starts anew.
        ClearArea();
        EraseScanArea();
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return;
    }
    LONG x = USHORT(SHORT1FROMMP(mpPosition)), y = USHORT(SHORT2FROMMP(mpPosition));
    RECTL rclClient;
    WinQueryWindowRect(hwnd, &rclClient);
    memset(&tiScanArea, 0, sizeof tiScanArea);
    tiScanArea.cxBorder = tiScanArea.cyBorder = 2;
    tiScanArea.cxGrid = tiScanArea.cyGrid = 1;
    tiScanArea.cxKeyboard = tiScanArea.cyKeyboard = 4;
    tiScanArea.rclTrack = RECTL{x, y, x, y};
    tiScanArea.rclBoundary = RECTL{rclClient.xLeft, rclClient.yBottom, rclClient.xRight + 1, rclClient.yTop + 1};
    tiScanArea.ptlMinTrackSize = POINTL{1, 1};
    tiScanArea.ptlMaxTrackSize = POINTL{tiScanArea.rclBoundary.xRight, tiScanArea.rclBoundary.yTop};
    tiScanArea.fs = TF_RIGHT | TF_BOTTOM | TF_STANDARD | TF_ALLINBOUNDARY;
    // A drag cancelled with Esc sets nothing.
    if (!WinTrackRect(hwnd, NULLHANDLE, &tiScanArea))
        return;
    const RECTL &r = tiScanArea.rclTrack;
    if (r.xRight - r.xLeft > 2 && r.yTop - r.yBottom > 2) {
        rclScanArea = r;
        SetScanArea();
        return;
    }
    ClearArea();
}

void EraseScanArea(void)
{
    fScanBoxShown = FALSE;
}

void DrawScanArea(HPS hps)
{
    if (!fScanBoxShown)
        return;
    SCANBOXVIEW v = CurrentView();
    if (!fPreviewScan || WinIsRectEmpty(hab, &rclScanArea) || !v.hPixels || memcmp(&v, &sbvScanBox, sizeof v) != 0) {
        fScanBoxShown = FALSE;
        return;
    }
    // The image's palette (two entries for line art) holds no red: the box
    // takes the default colour table's.
    HPAL hpalImage = GpiSelectPalette(hps, NULLHANDLE);
    LONG lType = GpiQueryLineType(hps), lColor = GpiQueryColor(hps);
    GpiSetLineType(hps, LINETYPE_DOT);
    GpiSetColor(hps, CLR_RED);
    POINTL ptl = {rclScanArea.xLeft, rclScanArea.yBottom};
    GpiMove(hps, &ptl);
    ptl = POINTL{rclScanArea.xRight, rclScanArea.yTop};
    GpiBox(hps, DRO_OUTLINE, &ptl, 0, 0);
    GpiSetLineType(hps, lType);
    GpiSetColor(hps, lColor);
    if (hpalImage && hpalImage != HPAL(-1))
        GpiSelectPalette(hps, hpalImage);
}

void SetScanArea(void)
{
    // The window draws in its paint: the box is drawn by the paint that
    // follows, over this preview as it is shown now.
    sbvScanBox = CurrentView();
    fScanBoxShown = TRUE;
    WinInvalidateRect(hwndViewClient, nullptr, FALSE);
    RECTL rclImage = DisplayedImage();
    ScanAreaFromRect(&rclScanArea, &rclImage, USHORT(docImage.bmp.lWidth), USHORT(docImage.bmp.lHeight), ausScanArea);
}

void ViewerScanCommand(HWND hwnd, USHORT usCmd)
{
    snprintf(docImage.fi.szName, sizeof(docImage.fi.szName), "%s", usCmd == CMD_PREVIEWSCAN ? "Scan Preview" : "Scan & View");
    StartJob(usCmd);
    if (fPreviewScan)
        memset(&rclScanArea, 0, sizeof rclScanArea);
}
