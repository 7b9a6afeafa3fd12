// Painting on a presentation space: L_PaintDC and its companions.  Program
// code includes this beside imaging/l_lib.h.
#pragma once

#include "imaging/l_lib.h"

// Display flags of L_SetDisplayMode (the flags the viewer's menus set).
#define L_DISPLAYMODE_ON 0x01u           // painting through the library's own path
#define L_DISPLAYMODE_INDEXED 0x04u      // paint through the palette indexes
#define L_DISPLAYMODE_ORDERED 0x08u      // with 0x01: ordered dither, alone: error diffusion
#define L_DISPLAYMODE_SCALETOGRAY 0x10u  // 1-bit images shrunk to grey
#define L_DISPLAYMODE_FAVORBLACK 0x40u   // 1-bit images shrunk keeping black

// Paints the bitmap scaled to fill prcDst (PM rectangle, origin lower left,
// upper and right edges exclusive), only inside prcClip (nullptr = no clip).
// The source rectangles are taken as the whole image.  LSUCCESS or a code.
L_INT L_PaintDC(HPS hps, const IMGBITMAP *pBitmap, const RECTL *prcSrc, const RECTL *prcSrcClip, const RECTL *prcDst,
                const RECTL *prcClip, L_UINT uRop);
// The same for the rows nRow .. nRow + cRows - 1 that pRows holds in the
// bitmap's row layout, as a load's row callback receives them.
L_INT L_PaintDCBuffer(HPS hps, const IMGBITMAP *pBitmap, const RECTL *prcSrc, const RECTL *prcSrcClip,
                      const RECTL *prcDst, const RECTL *prcClip, L_UINT uRop, const L_UCHAR *pRows, L_INT nRow,
                      L_INT cRows);
// Sets the flags of uMask to uValue's; returns the flags as they were.
L_UINT L_SetDisplayMode(L_UINT uMask, L_UINT uValue);
// A palette for painting the bitmap (its colour table, up to 8 bits), or 0
// for deeper images, which a true-colour screen paints directly.
HPAL L_CreatePaintPalette(HDC hdc, const IMGBITMAP *pBitmap);
// Non-zero when the clipboard holds a bitmap.
L_INT L_ClipboardReady(void);
// Puts the bitmap on the desktop's clipboard, where other programs find it.
L_INT L_CopyToClipboard(HWND hwnd, const IMGBITMAP *pBitmap);
// A new bitmap in *pBitmap (its record is overwritten) from the clipboard's
// image: 1-bit and palette images keep their depth, others come as 24-bit
// BGR.  LERR_INVALID_FORMAT when the clipboard holds no image.
L_INT L_CopyFromClipboard(HWND hwnd, IMGBITMAP *pBitmap);
// A new 24-bit bitmap in *pBitmap of the screen's rectangle (PM
// coordinates).  LERR_INVALID_VIDEO_MODE where the platform has no screen
// to read or refuses the capture.
L_INT L_ScreenCaptureBitmap(HPS hps, IMGBITMAP *pBitmap, const RECTL *prcl);
