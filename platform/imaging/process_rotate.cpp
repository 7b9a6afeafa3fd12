// Rotation: quarter turns move whole pixels (the 1-bit ones eight by eight
// through a bit-matrix transpose), other angles take the nearest source
// pixel.  A turn that changes the size goes into the one new bitmap, which
// is allocated before a pixel is read; half a turn works in place.
#include "imaging/bands.h"
#include "imaging/inplace.h"
#include "imaging/process.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using imaging::Image;
using imaging::RowBand;
using namespace imaging::proc;

namespace imaging::proc {

namespace {

// floor() for the values a rotation meets, without the library call.
inline L_INT Floor(double v)
{
    L_INT i = L_INT(v);
    return v < double(i) ? i - 1 : i;
}

// Writes the fill pixel over columns x0 .. x1 - 1 of a row.
void FillSpan(const Image &img, uint8_t *row, L_INT x0, L_INT x1, uint32_t fill)
{
    if (x1 <= x0) return;
    switch (img.bpp) {
    case 8: std::memset(row + x0, int(fill), size_t(x1 - x0)); return;
    case 24: {
        uint8_t *p = row + size_t(x0) * 3;
        for (L_INT x = x0; x < x1; ++x, p += 3) { p[0] = uint8_t(fill); p[1] = uint8_t(fill >> 8); p[2] = uint8_t(fill >> 16); }
        return;
    }
    default:
        for (L_INT x = x0; x < x1; ++x) SetPixel(img, row, x, fill);
    }
}

// The source pixel that shows at (x, y) of a quarter turn: a = 90 is a
// quarter turn clockwise, 270 anticlockwise; (ox, oy) is where the turned
// picture's top left corner lies in the result.
struct Quarter {
    L_INT a, ox, oy, w, h;  // w, h: the source's size
    L_INT SrcX(L_INT x, L_INT y) const { return a == 90 ? y - oy : w - 1 - (y - oy); }
    L_INT SrcY(L_INT x, L_INT y) const { return a == 90 ? h - 1 - (x - ox) : x - ox; }
};

// Output rows y0 .. y1 - 1 of a quarter turn with whole bytes a pixel.
// Sixteen output rows at a time read sixteen neighbouring source pixels
// of each source row, so both sides stay in the cache.
template <int PB>
void QuarterBytes(const Image &src, Image &out, const Quarter &q, L_INT y0, L_INT y1, uint32_t fill)
{
    // The columns that the turned picture covers; the same for every row.
    L_INT xa = std::max<L_INT>(0, q.ox), xb = std::min<L_INT>(out.width, q.ox + src.height);
    constexpr L_INT kStrip = 16;
    for (L_INT ys = y0; ys < y1; ys += kStrip) {
        L_INT ye = std::min(y1, ys + kStrip);
        // Rows outside the picture are all fill.
        L_INT ca = std::max(ys, q.oy), cb = std::min(ye, q.oy + src.width);
        for (L_INT y = ys; y < ye; ++y) {
            uint8_t *d = out.Row(y);
            if (y < ca || y >= cb) {
                FillSpan(out, d, 0, out.width, fill);
            } else {
                FillSpan(out, d, 0, xa, fill);
                FillSpan(out, d, xb, out.width, fill);
            }
        }
        if (cb <= ca) continue;
        const L_INT n = cb - ca;
        // Source columns of rows ca .. cb - 1: ascending for 90, descending for 270.
        const L_INT sx0 = q.SrcX(0, ca);
        const ptrdiff_t dsx = q.a == 90 ? PB : -PB;
        uint8_t *rows[kStrip];
        for (L_INT i = 0; i < n; ++i) rows[i] = out.Row(ca + i);
        for (L_INT x = xa; x < xb; ++x) {
            const uint8_t *s = src.Row(q.SrcY(x, 0)) + ptrdiff_t(sx0) * PB;
            uint8_t *const *r = rows;
            const size_t at = size_t(x) * PB;
            for (L_INT i = 0; i < n; ++i, s += dsx) std::memcpy(r[i] + at, s, PB);
        }
    }
}

// 8 x 8 bits: byte m of the input (top byte first) holds row m, its high
// bit column 0; the result holds column i as its byte i, row 0 in the
// high bit.
inline uint64_t Transpose8(uint64_t x)
{
    uint64_t t;
    t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
    x = x ^ t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
    x = x ^ t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
    x = x ^ t ^ (t << 28);
    return x;
}

// Output rows y0 .. y1 - 1 of a quarter turn of a 1-bit image that grows
// to the turned size: each source byte column j and eight source rows give
// eight output bytes at once.
void QuarterBits(const Image &src, Image &out, L_INT a, L_INT y0, L_INT y1)
{
    const L_INT outBytes = (out.width + 7) / 8;
    // Output row y shows source column y (90) or width - 1 - y (270).
    auto colOf = [&](L_INT y) { return a == 90 ? y : src.width - 1 - y; };
    L_INT jlo = std::min(colOf(y0), colOf(y1 - 1)) >> 3, jhi = std::max(colOf(y0), colOf(y1 - 1)) >> 3;
    for (L_INT j = jlo; j <= jhi; ++j) {
        for (L_INT k = 0; k < outBytes; ++k) {
            uint64_t m = 0;
            for (int r = 0; r < 8; ++r) {
                L_INT x = k * 8 + r;  // output column: a source row
                L_INT sy = a == 90 ? src.height - 1 - x : x;
                m = (m << 8) | (x < out.width ? src.Row(sy)[j] : 0u);
            }
            m = Transpose8(m);
            for (int i = 0; i < 8; ++i) {
                L_INT sx = j * 8 + i;
                if (sx >= src.width) break;
                L_INT y = a == 90 ? sx : src.width - 1 - sx;
                if (y < y0 || y >= y1) continue;
                out.Row(y)[k] = uint8_t(m >> (56 - 8 * i));
            }
        }
    }
}

// Any depth, a pixel at a time: 4 bits, and 1 bit when the turned picture
// sits off the byte grid.
void QuarterPixels(const Image &src, Image &out, const Quarter &q, L_INT y0, L_INT y1, uint32_t fill)
{
    for (L_INT y = y0; y < y1; ++y) {
        uint8_t *d = out.Row(y);
        for (L_INT x = 0; x < out.width; ++x) {
            L_INT sx = q.SrcX(x, y), sy = q.SrcY(x, y);
            bool in = sx >= 0 && sy >= 0 && sx < src.width && sy < src.height;
            SetPixel(out, d, x, in ? PixelAt(src, src.Row(sy), sx) : fill);
        }
    }
}

void QuarterRows(const Image &src, Image &out, const Quarter &q, L_INT y0, L_INT y1, uint32_t fill)
{
    switch (src.bpp) {
    case 8: QuarterBytes<1>(src, out, q, y0, y1, fill); return;
    case 16: QuarterBytes<2>(src, out, q, y0, y1, fill); return;
    case 24: QuarterBytes<3>(src, out, q, y0, y1, fill); return;
    case 32: QuarterBytes<4>(src, out, q, y0, y1, fill); return;
    case 1:
        if (q.ox == 0 && q.oy == 0) {
            QuarterBits(src, out, q.a, y0, y1);
            return;
        }
        [[fallthrough]];
    default: QuarterPixels(src, out, q, y0, y1, fill); return;
    }
}

// ---- half a turn, in place ---------------------------------------------------

uint8_t kBitReverse[256];
const bool kBitReverseReady = [] {
    for (int i = 0; i < 256; ++i) {
        int r = 0;
        for (int b = 0; b < 8; ++b) r |= ((i >> b) & 1) << (7 - b);
        kBitReverse[i] = uint8_t(r);
    }
    return true;
}();

// d = s with its pixels in reverse order; d and s do not overlap.
void ReverseRow(const Image &img, const uint8_t *s, uint8_t *d)
{
    const L_INT w = img.width;
    switch (img.bpp) {
    case 1:
    case 4: {
        L_INT bytes = img.RowBytes(), pad = bytes * 8 - w * img.bpp;
        for (L_INT i = 0; i < bytes; ++i) {
            uint8_t v = s[bytes - 1 - i];
            d[i] = img.bpp == 1 ? kBitReverse[v] : uint8_t((v << 4) | (v >> 4));
        }
        // The padding bits came first: shift the row left past them.
        if (pad) {
            for (L_INT i = 0; i + 1 < bytes; ++i) d[i] = uint8_t((d[i] << pad) | (d[i + 1] >> (8 - pad)));
            d[bytes - 1] = uint8_t(d[bytes - 1] << pad);
        }
        return;
    }
    case 8:
        for (L_INT x = 0; x < w; ++x) d[x] = s[w - 1 - x];
        return;
    case 16:
        for (L_INT x = 0; x < w; ++x) std::memcpy(d + 2 * x, s + 2 * (w - 1 - x), 2);
        return;
    case 24:
        for (L_INT x = 0; x < w; ++x) {
            const uint8_t *p = s + size_t(w - 1 - x) * 3;
            d[3 * x] = p[0]; d[3 * x + 1] = p[1]; d[3 * x + 2] = p[2];
        }
        return;
    default:
        for (L_INT x = 0; x < w; ++x) std::memcpy(d + 4 * x, s + 4 * size_t(w - 1 - x), 4);
        return;
    }
}

// Rows y and height - 1 - y for y in y0 .. y1 - 1 trade places, reversed.
void HalfTurnRows(Image &img, L_INT y0, L_INT y1, std::vector<uint8_t> &a, std::vector<uint8_t> &b)
{
    const size_t n = size_t(img.RowBytes());
    for (L_INT y = y0; y < y1; ++y) {
        uint8_t *top = img.Row(y), *bottom = img.Row(img.height - 1 - y);
        std::memcpy(a.data(), top, n);
        if (top == bottom) {
            ReverseRow(img, a.data(), top);
            continue;
        }
        std::memcpy(b.data(), bottom, n);
        ReverseRow(img, b.data(), top);
        ReverseRow(img, a.data(), bottom);
    }
}

// ---- any angle -----------------------------------------------------------------

// Maps every destination pixel centre back through
// (sx, sy) = M * (x - cx', y - cy') + (cx, cy) and takes the pixel it lands on.
template <int PB>
void AnyRowsBytes(const Image &src, Image &out, const double m[4], L_INT y0, L_INT y1, uint32_t fill)
{
    const double cxs = src.width / 2.0, cys = src.height / 2.0, cxd = out.width / 2.0, cyd = out.height / 2.0;
    uint8_t f[4] = {uint8_t(fill), uint8_t(fill >> 8), uint8_t(fill >> 16), uint8_t(fill >> 24)};
    for (L_INT y = y0; y < y1; ++y) {
        uint8_t *d = out.Row(y);
        const double dy = y + 0.5 - cyd, ry = m[1] * dy, ry2 = m[3] * dy;
        for (L_INT x = 0; x < out.width; ++x, d += PB) {
            const double dx = x + 0.5 - cxd;
            const double sx = m[0] * dx + ry + cxs, sy = m[2] * dx + ry2 + cys;
            const L_INT ix = Floor(sx), iy = Floor(sy);
            const uint8_t *p = (ix >= 0 && iy >= 0 && ix < src.width && iy < src.height)
                                   ? src.Row(iy) + size_t(ix) * PB
                                   : f;
            std::memcpy(d, p, PB);
        }
    }
}

void AnyRowsPixels(const Image &src, Image &out, const double m[4], L_INT y0, L_INT y1, uint32_t fill)
{
    const double cxs = src.width / 2.0, cys = src.height / 2.0, cxd = out.width / 2.0, cyd = out.height / 2.0;
    for (L_INT y = y0; y < y1; ++y) {
        uint8_t *d = out.Row(y);
        const double dy = y + 0.5 - cyd, ry = m[1] * dy, ry2 = m[3] * dy;
        for (L_INT x = 0; x < out.width; ++x) {
            const double dx = x + 0.5 - cxd;
            const double sx = m[0] * dx + ry + cxs, sy = m[2] * dx + ry2 + cys;
            const L_INT ix = Floor(sx), iy = Floor(sy);
            bool in = ix >= 0 && iy >= 0 && ix < src.width && iy < src.height;
            SetPixel(out, d, x, in ? PixelAt(src, src.Row(iy), ix) : fill);
        }
    }
}

// The same for 1 bit, eight output pixels gathered into each byte.
void AnyRowsBits(const Image &src, Image &out, const double m[4], L_INT y0, L_INT y1, uint32_t fill)
{
    const double cxs = src.width / 2.0, cys = src.height / 2.0, cxd = out.width / 2.0, cyd = out.height / 2.0;
    const unsigned f = fill & 1;
    for (L_INT y = y0; y < y1; ++y) {
        uint8_t *d = out.Row(y);
        const double dy = y + 0.5 - cyd, ry = m[1] * dy, ry2 = m[3] * dy;
        for (L_INT x0 = 0; x0 < out.width; x0 += 8) {
            const L_INT n = std::min<L_INT>(8, out.width - x0);
            unsigned v = 0;
            for (L_INT i = 0; i < n; ++i) {
                const double dx = (x0 + i) + 0.5 - cxd;
                const double sx = m[0] * dx + ry + cxs, sy = m[2] * dx + ry2 + cys;
                const L_INT ix = Floor(sx), iy = Floor(sy);
                const unsigned bit = (ix >= 0 && iy >= 0 && ix < src.width && iy < src.height)
                                         ? (src.Row(iy)[ix >> 3] >> (7 - (ix & 7))) & 1
                                         : f;
                v |= bit << (7 - i);
            }
            d[x0 >> 3] = uint8_t(v);
        }
    }
}

void AnyRows(const Image &src, Image &out, const double m[4], L_INT y0, L_INT y1, uint32_t fill)
{
    switch (src.bpp) {
    case 1: AnyRowsBits(src, out, m, y0, y1, fill); return;
    case 8: AnyRowsBytes<1>(src, out, m, y0, y1, fill); return;
    case 16: AnyRowsBytes<2>(src, out, m, y0, y1, fill); return;
    case 24: AnyRowsBytes<3>(src, out, m, y0, y1, fill); return;
    case 32: AnyRowsBytes<4>(src, out, m, y0, y1, fill); return;
    default: AnyRowsPixels(src, out, m, y0, y1, fill); return;
    }
}

}  // namespace

L_INT RotateAny(const Image &src, double degrees, bool fResize, Image &out)
{
    double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
    L_INT w = src.width, h = src.height;
    if (fResize) {
        w = L_INT(std::lround(std::fabs(src.width * c) + std::fabs(src.height * s)));
        h = L_INT(std::lround(std::fabs(src.width * s) + std::fabs(src.height * c)));
        w = std::max<L_INT>(w, 1);
        h = std::max<L_INT>(h, 1);
    }
    L_INT rc = Like(src, w, h, out);
    if (rc != LSUCCESS) return rc;
    // Rows run down the page, so a clockwise turn on screen is the inverse
    // of the mathematical one.
    const double m[4] = {c, s, -s, c};
    const uint32_t fill = PixelOf(src, 0xFFFFFF);
    ForEachBand(out.height, size_t(out.width) * std::max<L_INT>(1, out.bpp / 8) * 4,
                [&](RowBand b) { AnyRows(src, out, m, b.first, b.end, fill); });
    return LSUCCESS;
}

}  // namespace imaging::proc

L_INT L_RotateBitmap(IMGBITMAP *pBitmap, L_INT nAngle, L_INT fResize)
{
    auto img = imaging::Lookup(pBitmap);
    if (!img) return LERR_INVALID_BITMAP;
    L_INT a = ((nAngle % 360) + 360) % 360;
    if (a == 0) return LSUCCESS;
    Image out;
    if (a % 90) {
        L_INT rc = RotateAny(*img, nAngle, fResize != 0, out);
        if (rc != LSUCCESS) return rc;
        return Commit(pBitmap, img, std::move(out));
    }
    if (a == 180) {
        // The same size: in place, two rows aside.
        std::vector<uint8_t> rowA, rowB;
        try {
            rowA.resize(size_t(img->stride));
            rowB.resize(size_t(img->stride));
        } catch (const std::bad_alloc &) {
            return LERR_NO_MEMORY;
        }
        L_INT half = (img->height + 1) / 2;
        std::vector<RowBand> bands = imaging::SplitRows(half, size_t(img->RowBytes()) * 2);
        // Each further band needs its own two rows, got before any row moves.
        std::vector<std::vector<uint8_t>> spare;
        try {
            spare.resize(bands.size() > 1 ? 2 * (bands.size() - 1) : 0, std::vector<uint8_t>(size_t(img->stride)));
        } catch (const std::bad_alloc &) {
            return LERR_NO_MEMORY;
        }
        imaging::RunBands(bands, [&](size_t i, RowBand b) {
            std::vector<uint8_t> &ra = i ? spare[2 * (i - 1)] : rowA, &rb = i ? spare[2 * i - 1] : rowB;
            HalfTurnRows(*img, b.first, b.end, ra, rb);
        });
        Changed(pBitmap, *img);
        return LSUCCESS;
    }
    // A quarter turn: turned to the new size, or, keeping the size, centred
    // on the old one with the uncovered area white, as other angles are.
    L_INT w = fResize ? img->height : img->width, h = fResize ? img->width : img->height;
    L_INT rc = Like(*img, w, h, out);
    if (rc != LSUCCESS) return rc;
    if (fResize) {
        out.xres = img->yres;
        out.yres = img->xres;
    }
    Quarter q{a, fResize ? 0 : (img->width - img->height) / 2, fResize ? 0 : (img->height - img->width) / 2,
              img->width, img->height};
    const uint32_t fill = PixelOf(*img, 0xFFFFFF);
    imaging::ForEachBand(out.height, size_t(out.RowBytes()),
                [&](RowBand b) { QuarterRows(*img, out, q, b.first, b.end, fill); });
    return Commit(pBitmap, img, std::move(out));
}
