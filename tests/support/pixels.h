// Reading back single pixels of an imaging bitmap in the tests of every
// area that makes or loads images.
#pragma once

#include "imaging/l_lib.h"

#include <vector>

// Colour of one pixel as 0xRRGGBB, whatever the depth.
inline unsigned PixelRGB(const IMGBITMAP *bmp, int x, int y)
{
    int bpp = bmp->lBitsPerPixel;
    std::vector<L_UCHAR> row(size_t(bmp->lWidth) * 4 + 4);
    L_GetBitmapRow(bmp, row.data(), y, (bmp->lWidth * bpp + 7) / 8);
    if (bpp <= 8) {
        unsigned idx = bpp == 8 ? row[x] : bpp == 4 ? (row[x / 2] >> ((x & 1) ? 0 : 4)) & 15
                                                     : (row[x / 8] >> (7 - x % 8)) & 1;
        L_RGBQUAD q;
        L_GetBitmapColors(bmp, int(idx), 1, &q);
        return (unsigned(q.rgbRed) << 16) | (unsigned(q.rgbGreen) << 8) | q.rgbBlue;
    }
    if (bpp == 16) {
        unsigned v = row[2 * x] | (unsigned(row[2 * x + 1]) << 8);
        unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        return (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) | ((b << 3) | (b >> 2));
    }
    const L_UCHAR *p = row.data() + x * (bpp / 8);
    if (bmp->lOrder == ORDER_RGB)
        return (unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | p[2];
    return (unsigned(p[2]) << 16) | (unsigned(p[1]) << 8) | p[0];
}
