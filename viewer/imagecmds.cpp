// The image commands of the viewer's Image, Effects, Spatial Filters, Binary
// Filters and Color menus: one table row per command, one routine for the
// steps they share.
#include "viewer/imagecmds.h"

#include "copier/copier.h"
#include "copier/filesel.h"

#include <cstdio>
#include <cstring>

// Carries out the viewer's image commands on the shared docImage. ImageCommand finds the table row
// for a command id, asks for any values in a dialog, calls the imaging library and hands the row's
// letters to Refresh, which brings the window up to date. Dialogs come before the library call, so
// a cancelled command leaves the image as it was. Results pass through the shared lLeadResult,
// which Report reads. Underlay and EdgeEnhance are separate because they need a second bitmap.
// LookUpOptionalFunctions fills the three pointers below, and each is tested for null before it is
// called.
PFNBITMAPOP pfnDeskewBitmap;
PFNBITMAPOP pfnDespeckleBitmap;
PFNBINARYFILTER pfnBinaryFilterBitmap;

// Spatial filters 0..32, then binary filters 0..7.
const ULONG alFilterNumbers[41] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                   21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 0,  1,  2,  3,  4,  5,  6,  7};

// Rows of aValueDlgs (imagedlgs.cpp).
enum { VD_POSTERIZE, VD_MOSAIC, VD_AVERAGE, VD_MEDIAN, VD_SHARPNESS, VD_NOISE, VD_INTENSITY, VD_CONTRAST, VD_HUE,
       VD_SATURATION, VD_GAMMA, VD_DETECTLOW, VD_DETECTHIGH, VD_HISTOCONTRAST };

// The fields after the label are filter index, scale, fill colour, dialog row, wait pointer and
// the letters for Refresh. A filter index or dialog row of -1 means the operation has none.
#define PLAIN(id, label, after) {id, IOP_PLAIN, label, -1, 1, 0, -1, TRUE, after}
#define VALUE(id, label, dlg, scale, after) {id, IOP_VALUE, label, -1, scale, 0, dlg, TRUE, after}
// The index goes into alFilterNumbers. Ids 615 to 621 give 0 to 6; 622 is not in the table, so 623
// is mapped by hand to 7 to keep the indexes contiguous.
#define EMBOSS(id) {id, IOP_FILTER, "L_SpatialFilterBitmap at 19", SHORT(id == 623 ? 7 : id - 615), 1, 0, -1, TRUE, "IP"}
// Continues after the emboss rows: 626 gives index 8 and 650 gives 32, the last spatial filter.
#define FILTER(id, label) {id, IOP_FILTER, label, SHORT(id - 618), 1, 0, -1, TRUE, "IP"}
// The same offset runs on into the binary part of alFilterNumbers: 651 gives index 33, which holds
// filter 0, and 658 gives index 40, which holds filter 7.
#define BINARY(id, label) {id, IOP_BINARY, label, SHORT(id - 618), 1, 0, -1, TRUE, "IP"}
#define FILL(id, colour) {id, IOP_FILL, "L_FillBitmap at 49", -1, 1, colour, -1, FALSE, "IP"}

// Ids must be unique, because the lookup stops at the first match. A new IOP_PLAIN or IOP_VALUE
// row also needs a case in PlainCall or ValueCall.
const IMAGECMD aImageCommands[] = {
    PLAIN(602, "L_FlipBitmap at 5", "I"),
    PLAIN(603, "L_ReverseBitmap at 6", "I"),
    {604, IOP_ROTATE, "L_RotateBitmap at 7", -1, 1, 0, -1, TRUE, "STI"},
    {605, IOP_SHEAR, "L_ShearBitmap at 8", -1, 1, 0, -1, TRUE, "STI"},
    PLAIN(606, "L_DeskewBitmap at 9", "I"),
    {607, IOP_RESIZE, "L_SizeBitmap at 10", -1, 1, 0, -1, TRUE, "STI"},
    {608, IOP_RESAMPLE, "L_ResampleBitmap at 11", -1, 1, 0, -1, TRUE, "STI"},
    VALUE(609, "L_PosterizeBitmap at 12", VD_POSTERIZE, 1, "IP"),
    VALUE(610, "L_MosaicBitmap at 13", VD_MOSAIC, 1, "I"),
    VALUE(611, "L_AverageFilterBitmap at 14", VD_AVERAGE, 1, "I"),
    VALUE(612, "L_MedianFilterBitmap at 15", VD_MEDIAN, 1, "I"),
    VALUE(613, "L_SharpenBitmap at 16", VD_SHARPNESS, 10, "IP"),
    PLAIN(614, "L_DespeckleBitmap at 17", "I"),
    VALUE(221, "L_AddBitmapNoise at 18", VD_NOISE, 10, "IP"),
    EMBOSS(615), EMBOSS(616), EMBOSS(617), EMBOSS(618), EMBOSS(619), EMBOSS(620), EMBOSS(621), EMBOSS(623),
    {624, IOP_UNDERLAY, "L_UnderlayBitmap at 20", -1, 1, 0, -1, TRUE, "IP"},
    {625, IOP_EDGEENHANCE, "L_CombineBitmap at 25", 16, 1, 0, -1, FALSE, "IP"},
    FILTER(626, "L_SpatialFilterBitmap at 26"), FILTER(627, "L_SpatialFilterBitmap at 26"),
    FILTER(628, "L_SpatialFilterBitmap at 26"), FILTER(629, "L_SpatialFilterBitmap at 26"),
    FILTER(630, "L_SpatialFilterBitmap at 26"), FILTER(631, "L_SpatialFilterBitmap at 26"),
    FILTER(632, "L_SpatialFilterBitmap at 26"), FILTER(633, "L_SpatialFilterBitmap at 26"),
    FILTER(634, "L_SpatialFilterBitmap at 27"), FILTER(635, "L_SpatialFilterBitmap at 27"),
    FILTER(636, "L_SpatialFilterBitmap at 27"), FILTER(637, "L_SpatialFilterBitmap at 27"),
    FILTER(638, "L_SpatialFilterBitmap at 27"), FILTER(639, "L_SpatialFilterBitmap at 27"),
    FILTER(640, "L_SpatialFilterBitmap at 28"), FILTER(641, "L_SpatialFilterBitmap at 28"),
    FILTER(642, "L_SpatialFilterBitmap at 29"), FILTER(643, "L_SpatialFilterBitmap at 29"),
    FILTER(644, "L_SpatialFilterBitmap at 30"), FILTER(645, "L_SpatialFilterBitmap at 30"),
    FILTER(646, "L_SpatialFilterBitmap at 30"),
    FILTER(647, "L_SpatialFilterBitmap at 31"), FILTER(648, "L_SpatialFilterBitmap at 31"),
    FILTER(649, "L_SpatialFilterBitmap at 31"), FILTER(650, "L_SpatialFilterBitmap at 31"),
    BINARY(651, "L_BinaryFilterBitmap at 32"), BINARY(652, "L_BinaryFilterBitmap at 32"),
    BINARY(653, "L_BinaryFilterBitmap at 32"), BINARY(654, "L_BinaryFilterBitmap at 32"),
    BINARY(655, "L_BinaryFilterBitmap at 33"), BINARY(656, "L_BinaryFilterBitmap at 33"),
    BINARY(657, "L_BinaryFilterBitmap at 33"), BINARY(658, "L_BinaryFilterBitmap at 33"),
    PLAIN(789, "L_HalftoneBitmap at 34", "BTIP"),
    {790, IOP_PLAIN, "L_HalftoneBitmap at 35", -1, 1, 0, -1, FALSE, "BTIP"},
    {791, IOP_GRAYSCALE, "L_GrayScaleBitmap at 36", -1, 1, 0, -1, TRUE, "BTIP"},
    {792, IOP_COLORRES, "L_ColorResBitmap at 38", -1, 1, 0, -1, TRUE, "IPBT"},
    PLAIN(793, "L_InvertBitmap at 39", "IP"),
    VALUE(794, "L_ChangeBitmapIntensity at 40", VD_INTENSITY, 10, "IP"),
    VALUE(795, "L_ChangeBitmapContrast at 41", VD_CONTRAST, 10, "IP"),
    VALUE(796, "L_ChangeBitmapHue at 43", VD_HUE, 1, "IP"),
    VALUE(797, "L_ChangeBitmapSaturation at 44", VD_SATURATION, 10, "IP"),
    PLAIN(798, "L_HistoEqualizeBitmap at 45", "IP"),
    PLAIN(799, "L_StretchBitmapIntensity at 46", "IP"),
    VALUE(800, "L_GammaCorrectBitmap at 47", VD_GAMMA, 1, "IP"),
    {801, IOP_INTENSITYDETECT, "L_IntensityDetectBitmap at 48", -1, 1, 0, VD_DETECTLOW, TRUE, "IP"},
    FILL(802, 0x000000), FILL(803, 0xFFFFFF), FILL(804, 0x0000FF), FILL(805, 0x00FF00),
    FILL(806, 0xFF0000), FILL(807, 0xFFFF00), FILL(808, 0xFF00FF), FILL(809, 0x00FFFF),
    VALUE(227, "L_HistoContrastBitmap at 42", VD_HISTOCONTRAST, 10, "IP"),
};
const ULONG cImageCommands = sizeof(aImageCommands) / sizeof(aImageCommands[0]);

// A null result is how ImageCommand learns that an id belongs to someone else.
const IMAGECMD *FindImageCommand(USHORT usId)
{
    for (const IMAGECMD &c : aImageCommands)
        if (c.usId == usId)
            return &c;
    return nullptr;
}

namespace {

// This points into the global document, so it is never null, even when no image is loaded;
// SlotHoldsImage answers that question.
IMGBITMAP *Image()
{
    return &docImage.bmp;
}

BOOL SlotHoldsImage()
{
    return (docImage.bmp.bFlags & BMF_ALLOCATED) != 0;
}

// Runs the value dialog of row iRow; TRUE on OK with the value in lValueResult.
BOOL AskValue(int iRow, BOOL fKeepLimits)
{
    // The VD_ constants are used directly as indexes, so their order must match the rows of
    // aValueDlgs.
    const VALUEDLG &v = aValueDlgs[iRow];
    // With fKeepLimits the limits and initial value stay as the previous dialog left them, and
    // only units and title come from the row. Intensity detection uses this for its second value.
    if (!fKeepLimits) {
        lValueMin = v.lMin;
        lValueMax = v.lMax;
        lValueInit = v.lInit;
    }
    snprintf(szValueUnits, sizeof(szValueUnits), "%s", v.pszUnits);
    snprintf(szValueTitle, sizeof(szValueTitle), "%s", v.pszTitle);
    // Any result other than 1 counts as a cancel, including a dialog that could not be opened.
    return WinDlgBox(HWND_DESKTOP, hwndViewClient, ValueDlgProc, NULLHANDLE, DLG_VALUE, &docImage) == 1;
}

// The call of a plain command: the image alone.
L_INT PlainCall(USHORT usId)
{
    switch (usId) {
    case 602: return L_FlipBitmap(Image());
    case 603: return L_ReverseBitmap(Image());
    // A function the library does not export gives an error code here, so the user sees a message
    // instead of a call through a null pointer.
    case 606: return pfnDeskewBitmap ? pfnDeskewBitmap(Image()) : LERR_FORMAT_NOT_AVAILABLE;
    case 614: return pfnDespeckleBitmap ? pfnDespeckleBitmap(Image()) : LERR_FORMAT_NOT_AVAILABLE;
    case 789: return L_HalfToneBitmap(Image(), 1);
    case 790: return L_HalfToneBitmap(Image(), 0);
    case 793: return L_InvertBitmap(Image());
    case 798: return L_HistoEqualizeBitmap(Image());
    case 799: return L_StretchBitmapIntensity(Image());
    }
    // A plain row without a case above ends up here and is reported as an error rather than
    // silently ignored.
    return LERR_INVALID_PARAMETER;
}

// v arrives already multiplied by the row's scale, so no case here scales it again.
L_INT ValueCall(USHORT usId, LONG v)
{
    switch (usId) {
    case 609: return L_PosterizeBitmap(Image(), v);
    case 610: return L_MosaicBitmap(Image(), v);
    case 611: return L_AverageFilterBitmap(Image(), v);
    case 612: return L_MedianFilterBitmap(Image(), v);
    case 613: return L_SharpenBitmap(Image(), v);
    case 221: return L_AddBitmapNoise(Image(), v, 0);
    case 794: return L_ChangeBitmapIntensity(Image(), v);
    case 795: return L_ChangeBitmapContrast(Image(), v);
    case 796: return L_ChangeBitmapHue(Image(), v);
    case 797: return L_ChangeBitmapSaturation(Image(), v);
    case 800: return L_GammaCorrectBitmap(Image(), v);
    case 227: return L_HistoContrastBitmap(Image(), v);
    }
    return LERR_INVALID_PARAMETER;
}

// This reads the shared result, so it must run before another library call stores its own there.
void Report(PCSZ pszLabel)
{
    if (lLeadResult != LSUCCESS)
        ShowLeadError(hwndViewClient, pszLabel, lLeadResult);
}

// The file information shown in the title and File Information follows the
// bitmap as it now is.
void FollowBitmap()
{
    docImage.fi.lWidth = docImage.bmp.lWidth;
    docImage.fi.lHeight = docImage.bmp.lHeight;
    docImage.fi.lBitsPerPixel = docImage.bmp.lBitsPerPixel;
    // Recomputed because a command can change the size or depth: 1000 bytes per line and 800 rows
    // give 800000, which File Information shows as 781 KB. Disk size, name and format are left
    // alone, as they describe the file.
    docImage.fi.lSizeMem = docImage.bmp.lBytesPerLine * docImage.bmp.lHeight;
}

void Refresh(HWND hwnd, PCSZ pszAfter)
{
    FollowBitmap();
    for (PCSZ p = pszAfter; *p; ++p) {
        switch (*p) {
        case 'S': SetDisplaySize(hwnd, docImage.bmp.lWidth, docImage.bmp.lHeight); break;
        case 'T': WinPostMsg(hwnd, UM_UPDATETITLE, MPVOID, MPVOID); break;
        case 'B': WinPostMsg(hwnd, UM_BITMAPCHANGED, MPVOID, MPVOID); break;
        case 'I': WinInvalidateRect(hwnd, nullptr, FALSE); break;
        case 'P': RealizeViewerPalette(hwnd, hpsView, &docImage); break;
        }
    }
}

void Underlay(HWND hwnd)
{
    if (!SlotHoldsImage())
        return;
    CHAR szFile[CCHMAXPATH] = "";
    // Only 1 means a file was chosen; otherwise the command ends with nothing changed.
    if (SelectFile(hwnd, CMD_UNDERLAY, szFile) != 1)
        return;
    IMGFILEINFO fi;
    memset(&fi, 0, sizeof fi);
    // This is a check that the library can read the file, made before the load; fi is not used
    // afterwards.
    lLeadResult = L_FileInfo(szFile, &fi);
    if (lLeadResult != LSUCCESS) {
        ShowLeadError(hwndViewClient, "L_FileInfo at 22", lLeadResult);
        return;
    }
    SetWaitPointer();
    IMGBITMAP bmpUnder;
    memset(&bmpUnder, 0, sizeof bmpUnder);
    // The library allocates the bitmap and stores the rows itself, so no callback is passed. The
    // bitmap then belongs to this function, which must free it.
    lLeadResult = L_LoadFile(szFile, &bmpUnder, 8, ORDER_RGB, LOADFILE_ALLOCATE | LOADFILE_STORE, nullptr, nullptr);
    if (lLeadResult != LSUCCESS) {
        ShowLeadError(hwndViewClient, "L_LoadFile at 21", lLeadResult);
        return;
    }
    lLeadResult = L_UnderlayBitmap(Image(), &bmpUnder, 0);
    Report("L_UnderlayBitmap at 20");
    // Freed whether or not the underlay worked, since the second bitmap is needed only for that
    // call.
    L_FreeBitmap(&bmpUnder);
    Refresh(hwnd, "IP");
}

// The filter runs on a copy, which is then combined with the original, so the filtered result is
// merged into the picture instead of replacing it.
void EdgeEnhance(HWND hwnd)
{
    IMGBITMAP bmpCopy;
    memset(&bmpCopy, 0, sizeof bmpCopy);
    lLeadResult = L_CopyBitmap(&bmpCopy, Image());
    if (lLeadResult != LSUCCESS) {
        ShowLeadError(hwndViewClient, "L_CopyBitmap at 23", lLeadResult);
        return;
    }
    // Index 16 is the filter that command 634 applies directly, as 634 - 618 = 16.
    lLeadResult = L_SpatialFilterBitmap(&bmpCopy, L_INT(alFilterNumbers[16]));
    if (lLeadResult != LSUCCESS) {
        ShowLeadError(hwndViewClient, "L_SpatialFilterBitmap at 24", lLeadResult);
    } else {
        // Both origins are (0, 0) and the size is the whole image, so copy and original line up
        // pixel for pixel.
        lLeadResult = L_CombineBitmap(Image(), 0, 0, docImage.bmp.lWidth, docImage.bmp.lHeight, &bmpCopy, 0, 0, 0x300);
        Report("L_CombineBitmap at 25");
    }
    // The copy is freed on both paths; only a failed L_CopyBitmap leaves earlier.
    L_FreeBitmap(&bmpCopy);
    Refresh(hwnd, "IP");
}

}  // namespace

void LookUpOptionalFunctions(HWND hwndMenu)
{
    // These names are looked up at run time, so a library without them still works with the
    // viewer. hab and hmodLead must be valid by now. The cast through void (*)(void) changes one
    // function pointer type into another.
    pfnDeskewBitmap = (PFNBITMAPOP)(void (*)(void))WinLoadProcedure(hab, hmodLead, "L_DeskewBitmap");
    pfnDespeckleBitmap = (PFNBITMAPOP)(void (*)(void))WinLoadProcedure(hab, hmodLead, "L_DespeckleBitmap");
    pfnBinaryFilterBitmap = (PFNBINARYFILTER)(void (*)(void))WinLoadProcedure(hab, hmodLead, "L_BinaryFilterBitmap");
    if (!pfnDeskewBitmap)
        SetMenuAttr(hwndMenu, CMD_DESKEW, MIA_DISABLED, TRUE);
    if (!pfnDespeckleBitmap)
        SetMenuAttr(hwndMenu, CMD_DESPECKLE, MIA_DISABLED, TRUE);
    // The eight binary filter commands share one function, so the whole submenu is disabled at
    // once.
    if (!pfnBinaryFilterBitmap)
        SetMenuAttr(hwndMenu, IDM_BINARY, MIA_DISABLED, TRUE);
}

// The result tells whether usCmd is an image command, not whether it worked: a cancelled dialog
// and a library error also return TRUE.
BOOL ImageCommand(HWND hwnd, USHORT usCmd)
{
    const IMAGECMD *pc = FindImageCommand(usCmd);
    if (!pc)
        return FALSE;
    // Every command works on the image shown; without one there is nothing
    // to change (the menus are disabled then).
    if (!SlotHoldsImage())
        return TRUE;
    LONG v = 0, lLow = 0;
    // One dialog serves both commands; the first field is 1 for rotate and 0 for shear.
    ROTATEPARAMS rp = {pc->bOp == IOP_ROTATE ? 1 : 0, 0, 0};
    // The size dialog starts from the current image size, and the library calls below read the new
    // size from the same structure.
    RESIZEPARAMS rz = {&docImage, pc->bOp == IOP_RESAMPLE, pc->bOp == IOP_RESAMPLE, docImage.bmp.lWidth,
                       docImage.bmp.lHeight};

    // The first switch only gathers input or hands over to a separate routine. Leaving it with
    // break means that the library call in the second switch should go ahead.
    switch (pc->bOp) {
    case IOP_UNDERLAY:
        Underlay(hwnd);
        return TRUE;
    case IOP_EDGEENHANCE:
        EdgeEnhance(hwnd);
        return TRUE;
    case IOP_GRAYSCALE:
        // An image that is already gray is left as it is, without even a refresh.
        if (docImage.bmp.bFlags2 & BMF2_GRAY)
            return TRUE;
        break;
    case IOP_VALUE:
        if (!AskValue(pc->sValueDlg, FALSE))
            return TRUE;
        // The user types small numbers and the library gets scaled ones: 5 for sharpness, with
        // scale 10, becomes 50, while mosaic has scale 1 and passes 5 unchanged.
        v = lValueResult * pc->lScale;
        break;
    case IOP_INTENSITYDETECT:
        if (!AskValue(VD_DETECTLOW, FALSE))
            return TRUE;
        // Both dialogs answer in lValueResult, so the low value must be saved before the second
        // one overwrites it.
        lLow = lValueResult;
        if (!AskValue(VD_DETECTHIGH, TRUE))
            return TRUE;
        v = lValueResult;
        break;
    case IOP_ROTATE:
    case IOP_SHEAR:
        if (WinDlgBox(HWND_DESKTOP, hwndViewClient, RotateShearDlgProc, NULLHANDLE, DLG_ROTATE, &rp) != 1)
            return TRUE;
        break;
    case IOP_RESIZE:
    case IOP_RESAMPLE:
        if (WinDlgBox(HWND_DESKTOP, hwndViewClient, ResizeDlgProc, NULLHANDLE, DLG_RESIZE, &rz) != 1)
            return TRUE;
        break;
    case IOP_COLORRES:
        if (WinDlgBox(HWND_DESKTOP, hwndViewClient, ColorResDlgProc, NULLHANDLE, DLG_COLORRES, &docImage) != 1)
            return TRUE;
        break;
    }

    // Set only after the dialogs, so that the user does not answer them under a wait pointer.
    if (pc->fWait)
        SetWaitPointer();
    switch (pc->bOp) {
    case IOP_PLAIN: lLeadResult = PlainCall(usCmd); break;
    case IOP_VALUE: lLeadResult = ValueCall(usCmd, v); break;
    case IOP_FILTER: lLeadResult = L_SpatialFilterBitmap(Image(), L_INT(alFilterNumbers[pc->sFilter])); break;
    case IOP_BINARY:
        lLeadResult = pfnBinaryFilterBitmap ? pfnBinaryFilterBitmap(Image(), L_INT(alFilterNumbers[pc->sFilter]))
                                            : LERR_FORMAT_NOT_AVAILABLE;
        break;
    case IOP_FILL: lLeadResult = L_FillBitmap(Image(), pc->ulFill); break;
    case IOP_ROTATE: lLeadResult = L_RotateBitmap(Image(), rp.lAngle, rp.fCheck); break;
    case IOP_SHEAR: lLeadResult = L_ShearBitmap(Image(), rp.lAngle, rp.fCheck, 0xFFFFFF); break;
    case IOP_RESIZE: lLeadResult = L_SizeBitmap(Image(), rz.lWidth, rz.lHeight); break;
    case IOP_RESAMPLE: lLeadResult = L_ResampleBitmap(Image(), rz.lWidth, rz.lHeight); break;
    case IOP_INTENSITYDETECT: lLeadResult = L_IntensityDetectBitmap(Image(), lLow, v); break;
    case IOP_GRAYSCALE: lLeadResult = L_GrayScaleBitmap(Image()); break;
    case IOP_COLORRES:
        // The method is stored in the bitmap before the call. The image is both source and
        // destination, so the converted picture replaces it; the bits and flags come from globals,
        // not from a parameter structure.
        docImage.bmp.lDitheringMethod = lColorResDither;
        lLeadResult = L_ColorResBitmap(Image(), Image(), lColorResBits, ulColorResFlags, nullptr, 0, nullptr, nullptr);
        break;
    }
    // The error is shown first, and the refresh follows even after a failure, so the window and fi
    // match whatever the bitmap now holds.
    Report(pc->pszLabel);
    Refresh(hwnd, pc->pszAfter);
    return TRUE;
}
