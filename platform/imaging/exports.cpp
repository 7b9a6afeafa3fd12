// The function table the host registers as module "LEAD52".
#include "imaging/l_lib.h"
#include "imaging/paint.h"

namespace imaging {

// Builds the list that pairs each exported function's name with its address, so that a host can
// look functions up by text. The macro makes both halves from one identifier, so the name and the
// function can't drift apart. All addresses are cast to one plain function type to fit in a single
// vector.
#define EXPORT(fn) {#fn, reinterpret_cast<void (*)()>(&fn)}

// A caller must cast an entry back to the function's real signature before calling it, since a
// call through the stored type is undefined behaviour.
const std::vector<std::pair<std::string, void (*)()>> &ExportTable()
{
    // Built once, on the first call; C++ makes that initialisation thread-safe. A new export needs
    // its declaration in one of the included headers and an entry here.
    static const std::vector<std::pair<std::string, void (*)()>> table = {
        EXPORT(L_InitLib), EXPORT(L_VersionInfo), EXPORT(L_InitBitmap), EXPORT(L_CreateBitmap),
        EXPORT(L_FreeBitmap), EXPORT(L_CopyBitmap), EXPORT(L_AccessBitmap), EXPORT(L_ReleaseBitmap),
        EXPORT(L_PutBitmapRow), EXPORT(L_GetBitmapRow), EXPORT(L_PutBitmapRowCol), EXPORT(L_GetBitmapRowCol),
        EXPORT(L_PutBitmapColors), EXPORT(L_GetBitmapColors), EXPORT(L_FillBitmap), EXPORT(L_ConvertToDIB),
        EXPORT(L_FreeMem), EXPORT(L_SetExtFileOption), EXPORT(L_SetTIFFOption), EXPORT(L_GetExtFileOption),
        EXPORT(L_SaveBitmap), EXPORT(L_FileInfo), EXPORT(L_LoadFile), EXPORT(L_SetLoadInfoCallback),
        EXPORT(L_FlipBitmap), EXPORT(L_ReverseBitmap), EXPORT(L_InvertBitmap), EXPORT(L_RotateBitmap),
        EXPORT(L_GrayScaleBitmap), EXPORT(L_PaintDC), EXPORT(L_PaintDCBuffer), EXPORT(L_SetDisplayMode),
        EXPORT(L_CreatePaintPalette), EXPORT(L_ClipboardReady),
        EXPORT(L_CopyToClipboard), EXPORT(L_CopyFromClipboard), EXPORT(L_ScreenCaptureBitmap),
        EXPORT(L_ShearBitmap), EXPORT(L_SizeBitmap), EXPORT(L_ResampleBitmap), EXPORT(L_PosterizeBitmap),
        EXPORT(L_MosaicBitmap), EXPORT(L_AverageFilterBitmap), EXPORT(L_MedianFilterBitmap), EXPORT(L_SharpenBitmap),
        EXPORT(L_AddBitmapNoise), EXPORT(L_SpatialFilterBitmap), EXPORT(L_UnderlayBitmap), EXPORT(L_CombineBitmap),
        EXPORT(L_HalfToneBitmap), EXPORT(L_ChangeBitmapIntensity), EXPORT(L_ChangeBitmapContrast),
        EXPORT(L_ChangeBitmapHue), EXPORT(L_ChangeBitmapSaturation), EXPORT(L_GammaCorrectBitmap),
        EXPORT(L_HistoContrastBitmap), EXPORT(L_HistoEqualizeBitmap), EXPORT(L_StretchBitmapIntensity),
        EXPORT(L_IntensityDetectBitmap), EXPORT(L_ColorResBitmap),
    };
    // The reference stays valid until static objects are destroyed at exit, so callers needn't
    // copy the table.
    return table;
}

}  // namespace imaging
