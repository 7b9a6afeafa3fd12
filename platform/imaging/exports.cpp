// The function table the host registers as module "LEAD52".
#include "imaging/l_lib.h"
#include "imaging/paint.h"

namespace imaging {

#define EXPORT(fn) {#fn, reinterpret_cast<void (*)()>(&fn)}

const std::vector<std::pair<std::string, void (*)()>> &ExportTable()
{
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
    };
    return table;
}

}  // namespace imaging
