// Operations of two images, underlay and combine, and the halftone screens.
// Underlay and combine change the image in place, reading the other image a
// row at a time.
#include "imaging/inplace.h"
#include "imaging/process.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

using imaging::Image;
using imaging::RowBand;
using namespace imaging::proc;

namespace {

// Row y of src as colour bytes in the layout of dst (24 or 32 bits in
// dst's order; the fourth byte left alone), as a conversion of the whole of
// src to dst's depth would give them.
void ColourRow(const Image &src, L_INT y, const Image &dst, uint8_t *d)
{
    const uint8_t *s = src.Row(y);
    const int pb = dst.bpp / 8, ri = RedAt(dst), bi = BlueAt(dst);
    if (src.bpp >= 24) {
        const int sp = src.bpp / 8, sr = RedAt(src), sb = BlueAt(src);
        for (L_INT x = 0; x < src.width; ++x, d += pb, s += sp) {
            d[ri] = s[sr];
            d[1] = s[1];
            d[bi] = s[sb];
        }
        return;
    }
    for (L_INT x = 0; x < src.width; ++x, d += pb) {
        uint32_t c = imaging::GetRGB(src, x, y);
        d[ri] = uint8_t(c >> 16);
        d[1] = uint8_t(c >> 8);
        d[bi] = uint8_t(c);
    }
}

// Row y of a grey image as its grey levels.
void LevelRow(const Image &src, L_INT y, uint8_t *d)
{
    const uint8_t *s = src.Row(y);
    for (L_INT x = 0; x < src.width; ++x) d[x] = src.palette[PixelAt(src, s, x)].rgbRed;
}

}  // namespace

L_INT L_UnderlayBitmap(IMGBITMAP *pBitmap, IMGBITMAP *pUnderlay, L_UINT uFlags)
{
    auto under = imaging::Lookup(pUnderlay);
    if (!under || !imaging::Lookup(pBitmap)) return LERR_INVALID_BITMAP;
    if (uFlags > 1) return LERR_INVALID_PARAMETER;
    // The underlay is tiled (flags 0) or stretched (flags 1) across the
    // image and multiplied in, as ink over a printed background.
    ColourWork cw;
    L_INT rc = cw.Prepare(pBitmap, true);
    if (rc != LSUCCESS) return rc;
    Image &work = cw.Work();
    const Image &u = *under;
    std::vector<L_INT> xs;
    if ((rc = Reserve(xs, size_t(work.width))) != LSUCCESS) return rc;
    for (L_INT x = 0; x < work.width; ++x)
        xs[size_t(x)] = uFlags ? L_INT(int64_t(x) * u.width / work.width) : x % u.width;
    auto bands = imaging::SplitRows(work.height, size_t(work.width) * 6);
    std::vector<std::vector<uint8_t>> rows(bands.size());
    for (auto &r : rows)
        if ((rc = Reserve(r, size_t(u.width) * 3)) != LSUCCESS) return rc;
    cw.Begin();
    // The same image underlaid on itself reads each row just before it
    // changes: the row and column maps are then the identity.
    Image bgr;
    bgr.bpp = 24;
    bgr.order = ORDER_BGR;
    imaging::RunBands(bands, [&](size_t band, RowBand b) {
        uint8_t *q0 = rows[band].data();
        const int pb = PixelBytes(work), ri = RedAt(work), bi = BlueAt(work);
        L_INT last = -1;
        for (L_INT y = b.first; y < b.end; ++y) {
            L_INT uy = uFlags ? L_INT(int64_t(y) * u.height / work.height) : y % u.height;
            if (uy != last) ColourRow(u, uy, bgr, q0);
            last = uy;
            uint8_t *p = work.Row(y);
            for (L_INT x = 0; x < work.width; ++x, p += pb) {
                const uint8_t *q = q0 + size_t(xs[size_t(x)]) * 3;
                p[ri] = uint8_t(p[ri] * q[2] / 255);
                p[1] = uint8_t(p[1] * q[1] / 255);
                p[bi] = uint8_t(p[bi] * q[0] / 255);
            }
        }
    });
    return cw.Finish();
}

namespace {

template <class Op> void CombineBytes(uint8_t *a, const uint8_t *b, size_t n, int pb, Op op)
{
    if (pb != 4) {
        for (size_t i = 0; i < n; ++i) a[i] = op(a[i], b[i]);
        return;
    }
    for (size_t i = 0; i < n; i += 4) {
        a[i] = op(a[i], b[i]);
        a[i + 1] = op(a[i + 1], b[i + 1]);
        a[i + 2] = op(a[i + 2], b[i + 2]);
    }
}

void CombineRow(uint8_t *a, const uint8_t *b, size_t n, int pb, L_UINT code)
{
    switch (code) {
    case 0x000: CombineBytes(a, b, n, pb, [](int x, int y) { return uint8_t(y); }); break;
    case 0x100: CombineBytes(a, b, n, pb, [](int x, int y) { return uint8_t(x & y); }); break;
    case 0x200: CombineBytes(a, b, n, pb, [](int x, int y) { return uint8_t(x | y); }); break;
    case 0x300: CombineBytes(a, b, n, pb, [](int x, int y) { return uint8_t(std::min(x + y, 255)); }); break;
    case 0x400: CombineBytes(a, b, n, pb, [](int x, int y) { return uint8_t(std::max(x - y, 0)); }); break;
    case 0x500: CombineBytes(a, b, n, pb, [](int x, int y) { return uint8_t(x ^ y); }); break;
    default: CombineBytes(a, b, n, pb, [](int x, int y) { return uint8_t((x + y + 1) / 2); }); break;
    }
}

}  // namespace

// Combine codes: 0x000 copy, 0x100 and, 0x200 or, 0x300 add, 0x400 subtract
// (destination minus source), 0x500 exclusive or, 0x600 average.
L_INT L_CombineBitmap(IMGBITMAP *pDst, L_INT nLeft, L_INT nTop, L_INT nWidth, L_INT nHeight, IMGBITMAP *pSrc,
                      L_INT nSrcLeft, L_INT nSrcTop, L_UINT uFlags)
{
    auto dimg = imaging::Lookup(pDst);
    auto simg = imaging::Lookup(pSrc);
    if (!dimg || !simg) return LERR_INVALID_BITMAP;
    if (uFlags > 0x600 || (uFlags & 0xFF)) return LERR_INVALID_PARAMETER;
    // Grey on grey stays 8-bit grey; anything else works in colour.
    bool grey = IsGreyPalette(*dimg) && IsGreyPalette(*simg);
    ColourWork cw;
    L_INT rc = cw.Prepare(pDst, !grey);
    if (rc != LSUCCESS) return rc;
    Image &work = cw.Work();
    // An image combined with itself in place reads a copy of itself.
    Image self;
    const Image *src = simg.get();
    if (src == &work) {
        try {
            self = *src;
        } catch (const std::bad_alloc &) {
            return LERR_NO_MEMORY;
        }
        src = &self;
    }
    const int pb = PixelBytes(work);
    L_INT x0 = std::max<L_INT>(0, nLeft), y0 = std::max<L_INT>(0, nTop);
    L_INT x1 = std::min(work.width, nLeft + nWidth), y1 = std::min(work.height, nTop + nHeight);
    // Only the part the source covers changes.
    x0 = std::max(x0, nLeft - nSrcLeft);
    x1 = std::min(x1, nLeft - nSrcLeft + src->width);
    y0 = std::max(y0, nTop - nSrcTop);
    y1 = std::min(y1, nTop - nSrcTop + src->height);
    auto bands = imaging::SplitRows(std::max<L_INT>(0, y1 - y0), size_t(work.width) * size_t(pb) * 2);
    std::vector<std::vector<uint8_t>> rows(bands.size());
    for (auto &r : rows)
        if ((rc = Reserve(r, size_t(src->width) * size_t(pb))) != LSUCCESS) return rc;
    cw.Begin();
    if (x1 > x0) {
        imaging::RunBands(bands, [&](size_t band, RowBand b) {
            uint8_t *s = rows[band].data();
            for (L_INT y = y0 + b.first; y < y0 + b.end; ++y) {
                L_INT sy = y - nTop + nSrcTop;
                if (grey) LevelRow(*src, sy, s);
                else ColourRow(*src, sy, work, s);
                L_INT sx = x0 - nLeft + nSrcLeft;
                const size_t at = size_t(x0) * size_t(pb), from = size_t(sx) * size_t(pb);
                CombineRow(work.Row(y) + at, s + from, size_t(x1 - x0) * size_t(pb), pb, uFlags);
            }
        });
    }
    return cw.Finish();
}
L_INT L_HalfToneBitmap(IMGBITMAP *pBitmap, L_INT nType)
{
    if (nType != 0 && nType != 1) return LERR_INVALID_PARAMETER;
    auto img = imaging::Lookup(pBitmap);
    if (!img) return LERR_INVALID_BITMAP;
    // View (1): an 8x8 Bayer matrix, fine dots for the screen.  Print (0): a
    // clustered-dot screen whose dots grow from the cell's centre, as a
    // printer reproduces them.
    static const uint8_t bayer[64] = {0,  32, 8,  40, 2,  34, 10, 42, 48, 16, 56, 24, 50, 18, 58, 26,
                                      12, 44, 4,  36, 14, 46, 6,  38, 60, 28, 52, 20, 62, 30, 54, 22,
                                      3,  35, 11, 43, 1,  33, 9,  41, 51, 19, 59, 27, 49, 17, 57, 25,
                                      15, 47, 7,  39, 13, 45, 5,  37, 63, 31, 55, 23, 61, 29, 53, 21};
    static const uint8_t cluster[64] = {24, 10, 12, 26, 35, 47, 49, 37, 8,  0,  2,  14, 45, 59, 61, 51,
                                        22, 6,  4,  16, 43, 57, 63, 53, 30, 20, 18, 28, 33, 41, 55, 39,
                                        34, 46, 48, 36, 25, 11, 13, 27, 44, 58, 60, 50, 9,  1,  3,  15,
                                        42, 56, 62, 52, 23, 7,  5,  17, 32, 40, 54, 38, 31, 21, 19, 29};
    const uint8_t *m = nType ? bayer : cluster;
    Image out;
    L_INT rc = imaging::AllocImage(out, img->width, img->height, 1, img->order);
    if (rc != LSUCCESS) return rc;
    out.xres = img->xres;
    out.yres = img->yres;
    for (L_INT y = 0; y < img->height; ++y) {
        uint8_t *d = out.Row(y);
        for (L_INT x = 0; x < img->width; ++x) {
            uint32_t c = imaging::GetRGB(*img, x, y);
            int lum = int((((c >> 16) & 0xFF) * 299 + ((c >> 8) & 0xFF) * 587 + (c & 0xFF) * 114) / 1000);
            int t = m[(y & 7) * 8 + (x & 7)] * 4 + 2;
            SetPixel(out, d, x, lum >= t ? 1u : 0u);
        }
    }
    return Commit(pBitmap, img, std::move(out));
}
