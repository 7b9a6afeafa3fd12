// Shared pieces of the image operations (process*.cpp): pixel access for any
// depth, the working copy that neighbourhood operations run on, and the
// commit that replaces the bitmap's image only once a result exists.
#pragma once

#include "imaging/store.h"

#include <cstdint>
#include <memory>

namespace imaging::proc {

inline uint32_t PixelAt(const Image &img, const uint8_t *row, L_INT x)
{
    switch (img.bpp) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
    case 8: return row[x];
    case 16: return row[2 * x] | (uint32_t(row[2 * x + 1]) << 8);
    case 24: { const uint8_t *p = row + size_t(x) * 3; return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16); }
    default: { const uint8_t *p = row + size_t(x) * 4; return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
    }
}

inline void SetPixel(const Image &img, uint8_t *row, L_INT x, uint32_t v)
{
    switch (img.bpp) {
    case 1: {
        uint8_t m = uint8_t(0x80 >> (x & 7));
        row[x >> 3] = v ? uint8_t(row[x >> 3] | m) : uint8_t(row[x >> 3] & ~m);
        break;
    }
    case 4: row[x >> 1] = (x & 1) ? uint8_t((row[x >> 1] & 0xF0) | v) : uint8_t((row[x >> 1] & 0x0F) | (v << 4)); break;
    case 8: row[x] = uint8_t(v); break;
    case 16: row[2 * x] = uint8_t(v); row[2 * x + 1] = uint8_t(v >> 8); break;
    default: {
        int n = img.bpp / 8;
        uint8_t *p = row + size_t(x) * n;
        for (int i = 0; i < n; ++i) p[i] = uint8_t(v >> (8 * i));
    }
    }
}

// The raw pixel value that shows colour cr (0x00BBGGRR) in img: the nearest
// palette entry below 16 bits.
uint32_t PixelOf(const Image &img, L_COLORREF cr);

// An empty image of the same kind (depth, order, palette, resolution).
L_INT Like(const Image &src, L_INT width, L_INT height, Image &out);

// The copy a neighbourhood operation works on: 8-bit grey (value = grey
// level) for images with a grey palette, 24 or 32 bits as they are, other
// images as 24-bit BGR.  Channels() counts the colour bytes per pixel.
L_INT WorkCopy(const Image &src, Image &work);
inline int Channels(const Image &w) { return w.bpp == 8 ? 1 : 3; }
inline int PixelBytes(const Image &w) { return w.bpp / 8; }
// Byte offsets of red, green and blue in a 24/32-bit pixel.
inline int RedAt(const Image &w) { return w.order == ORDER_RGB ? 0 : 2; }
inline int BlueAt(const Image &w) { return w.order == ORDER_RGB ? 2 : 0; }

// Replaces the bitmap's image with result and brings the record in step;
// the grey mark stays only on an 8-bit grey result.
L_INT Commit(IMGBITMAP *bmp, const std::shared_ptr<Image> &target, Image &&result);

// A point operation through a table: on the palette below 16 bits, else on
// every colour byte.
L_INT PointLut(IMGBITMAP *pBitmap, const uint8_t lut[256]);

inline uint8_t Clamp(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// Rotation by any angle (degrees, clockwise positive), nearest pixel, the
// uncovered area white; fResize grows the bitmap to hold the whole result.
L_INT RotateAny(const Image &src, double degrees, bool fResize, Image &out);

}  // namespace imaging::proc
