// Geometry: shear, resize by replication and resampling by interpolation,
// each into the one new bitmap of the new size; and the shared pieces of
// process.h.
#include "imaging/bands.h"
#include "imaging/inplace.h"
#include "imaging/process.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace imaging::proc {

// Returns the raw value that a pixel of img stores for the colour: the index of the nearest
// palette entry up to 8 bits, 5 bits a channel with red on top at 16, and otherwise the bytes
// packed with the row's first byte lowest. Red is the low byte of cr, so 0x0000FF gives 0x7C00 at
// 16 bits, 0xFF in RGB order and 0xFF0000 in any other.
uint32_t PixelOf(const Image &img, L_COLORREF cr)
{
    int r = cr & 0xFF, g = (cr >> 8) & 0xFF, b = (cr >> 16) & 0xFF;
    if (img.bpp <= 8) {
        // Greater than the largest possible distance, 3 x 255 x 255 = 195075, so entry 0 is taken
        // at first. The strict comparison below keeps the lowest index among equally near entries.
        long best = 1L << 30;
        uint32_t idx = 0;
        int n = img.colors > 0 ? img.colors : (1 << img.bpp);
        for (int i = 0; i < n; ++i) {
            const L_RGBQUAD &q = img.palette[i];
            long d = long(q.rgbRed - r) * (q.rgbRed - r) + long(q.rgbGreen - g) * (q.rgbGreen - g) +
                     long(q.rgbBlue - b) * (q.rgbBlue - b);
            if (d < best) { best = d; idx = uint32_t(i); }
        }
        return idx;
    }
    if (img.bpp == 16) return (uint32_t(r >> 3) << 10) | (uint32_t(g >> 3) << 5) | uint32_t(b >> 3);
    return img.order == ORDER_RGB ? uint32_t(r | (g << 8) | (b << 16)) : uint32_t(b | (g << 8) | (r << 16));
}

// Allocates out with the depth and byte order of src and copies the palette, colour count and
// resolution, but no pixels. Raw pixel values of src therefore mean the same in out, and callers
// can move them without conversion.
L_INT Like(const Image &src, L_INT width, L_INT height, Image &out)
{
    L_INT rc = AllocImage(out, width, height, src.bpp, src.order);
    if (rc != LSUCCESS) return rc;
    out.palette = src.palette;
    out.colors = src.colors;
    out.xres = src.xres;
    out.yres = src.yres;
    return LSUCCESS;
}

// Gives the filters a form they can do arithmetic on: 24 and 32 bits are copied as they are, a
// grey palette becomes 8-bit grey values, and all else, 16 bits included, becomes 24-bit BGR.
L_INT WorkCopy(const Image &src, Image &work)
{
    if (src.bpp >= 24) {
        work = src;
        return LSUCCESS;
    }
    if (IsGreyPalette(src)) {
        L_INT rc = AllocImage(work, src.width, src.height, 8, src.order);
        if (rc != LSUCCESS) return rc;
        work.xres = src.xres;
        work.yres = src.yres;
        uint8_t lut[256];
        // Red alone is read, as it stands for all three channels in a grey palette. The table
        // turns indices into grey levels, so an index of 1 whose entry is white is stored as 255.
        for (int i = 0; i < 256; ++i) lut[i] = src.palette[i].rgbRed;
        for (L_INT y = 0; y < src.height; ++y) {
            const uint8_t *s = src.Row(y);
            uint8_t *d = work.Row(y);
            for (L_INT x = 0; x < src.width; ++x) d[x] = lut[PixelAt(src, s, x)];
        }
        return LSUCCESS;
    }
    return ConvertImage(src, 24, ORDER_BGR, work);
}

// Replaces the contents of the image that target points to, not the pointer, so other holders see
// the new picture too. A reference a caller took to *target shows the result from here on.
L_INT Commit(IMGBITMAP *bmp, const std::shared_ptr<Image> &target, Image &&result)
{
    // Must be read before the move below, which takes the palette out of result.
    bool grey = result.bpp == 8 && IsGreyPalette(result);
    *target = std::move(result);
    SyncRecord(bmp, *target);
    // The flag is only ever cleared here; a grey result leaves it as SyncRecord left it.
    if (!grey) bmp->bFlags2 &= uint8_t(~BMF2_GRAY);
    return LSUCCESS;
}

}  // namespace imaging::proc

using imaging::Image;
using imaging::RowBand;
using namespace imaging::proc;

namespace {

// n bits from bit sbit of src to bit dbit of dst (high bit first); src
// holds srcBytes bytes.
void CopyBits(uint8_t *dst, int64_t dbit, const uint8_t *src, int64_t sbit, int64_t n, int64_t srcBytes)
{
    auto bitAt = [src](int64_t i) { return (src[i >> 3] >> (7 - (i & 7))) & 1; };
    auto put = [dst](int64_t i, int v) {
        uint8_t m = uint8_t(0x80 >> (i & 7));
        // Changes one bit and keeps its neighbours, so fill pixels already written to the same
        // byte survive.
        dst[i >> 3] = v ? uint8_t(dst[i >> 3] | m) : uint8_t(dst[i >> 3] & ~m);
    };
    // Single bits until dst stands on a byte boundary, then whole bytes, then the rest. With dbit
    // 3, sbit 0 and n 16, five bits go first; shift is then 5, one byte joins the low 3 bits of
    // src[0] to the high 5 of src[1], and 3 bits remain.
    for (; n > 0 && (dbit & 7); --n) put(dbit++, bitAt(sbit++));
    const int shift = int(sbit & 7);
    for (; n >= 8; n -= 8, dbit += 8, sbit += 8) {
        int64_t i = sbit >> 3;
        // The next source byte is read only when the eight bits straddle two bytes and it still
        // lies within the row.
        uint8_t v = shift == 0 ? src[i]
                               : uint8_t((src[i] << shift) | (i + 1 < srcBytes ? src[i + 1] >> (8 - shift) : 0));
        dst[dbit >> 3] = v;
    }
    for (; n > 0; --n) put(dbit++, bitAt(sbit++));
}

// Columns x0 .. x0 + n - 1 of a row from columns sx0 .. of the source row.
void CopyPixels(const Image &img, uint8_t *d, L_INT x0, const uint8_t *s, L_INT sx0, L_INT n)
{
    if (n <= 0) return;
    if (img.bpp >= 8) {
        size_t pb = size_t(img.bpp / 8);
        std::memcpy(d + size_t(x0) * pb, s + size_t(sx0) * pb, size_t(n) * pb);
    } else {
        CopyBits(d, int64_t(x0) * img.bpp, s, int64_t(sx0) * img.bpp, int64_t(n) * img.bpp, img.RowBytes());
    }
}

void Fill(const Image &img, uint8_t *d, L_INT x0, L_INT x1, uint32_t fill)
{
    if (img.bpp == 8) {
        // The test matters: a negative count turned into size_t would be enormous.
        if (x1 > x0) std::memset(d + x0, int(fill), size_t(x1 - x0));
        return;
    }
    for (L_INT x = x0; x < x1; ++x) SetPixel(img, d, x, fill);
}

// Output rows y0 .. y1 - 1 of a shear that slides each column by shift[x]
// rows.  Neighbouring columns mostly slide alike, so the source rows are
// read in runs.
template <int PB>
void ShearColumns(const Image &src, Image &out, const std::vector<L_INT> &shift, L_INT y0, L_INT y1, uint32_t fill)
{
    // Low byte first, the order in which PixelOf packs a pixel, so the fill can be copied just
    // like a source pixel.
    const uint8_t f[4] = {uint8_t(fill), uint8_t(fill >> 8), uint8_t(fill >> 16), uint8_t(fill >> 24)};
    for (L_INT y = y0; y < y1; ++y) {
        uint8_t *d = out.Row(y);
        for (L_INT x = 0; x < out.width; ++x, d += PB) {
            // With a shift of 3, output row 2 asks for source row -1 and gets the fill, while
            // output row 3 gets source row 0.
            L_INT sy = y - shift[size_t(x)];
            const uint8_t *p = sy >= 0 && sy < src.height ? src.Row(sy) + size_t(x) * PB : f;
            std::memcpy(d, p, PB);
        }
    }
}

// The same slide for depths without a whole number of bytes to a pixel, one pixel at a time
// through PixelAt and SetPixel.
void ShearColumnsPixels(const Image &src, Image &out, const std::vector<L_INT> &shift, L_INT y0, L_INT y1,
                        uint32_t fill)
{
    for (L_INT y = y0; y < y1; ++y) {
        uint8_t *d = out.Row(y);
        for (L_INT x = 0; x < out.width; ++x) {
            L_INT sy = y - shift[size_t(x)];
            SetPixel(out, d, x, sy >= 0 && sy < src.height ? PixelAt(src, src.Row(sy), x) : fill);
        }
    }
}

// Output rows y0 .. y1 - 1 of a resize by replication.
template <int PB>
void SizeRowsBytes(const Image &src, Image &out, const std::vector<L_INT> &xs, L_INT y0, L_INT y1)
{
    // No source row is -1, so a band always makes its first row itself. It never copies the row
    // above its start, which belongs to another band and may not be written yet.
    L_INT last = -1;
    for (L_INT y = y0; y < y1; ++y) {
        // Rounds down, so sy stays below src.height; 2 rows grown to 5 read rows 0, 0, 0, 1, 1.
        // The product is taken in 64 bits because it can pass 32.
        L_INT sy = L_INT(int64_t(y) * src.height / out.height);
        uint8_t *d = out.Row(y);
        // A source row met again gives the row just made.
        if (sy == last) {
            std::memcpy(d, out.Row(y - 1), size_t(out.RowBytes()));
            continue;
        }
        last = sy;
        const uint8_t *s = src.Row(sy);
        for (L_INT x = 0; x < out.width; ++x) std::memcpy(d + size_t(x) * PB, s + size_t(xs[size_t(x)]) * PB, PB);
    }
}

// How a 1-bit row is resized across: each pixel twice (growing to twice
// the width), every other pixel (shrinking to half of it), or any way.
enum class Across { Double, Halve, Any };

// Compares the column map itself, not the widths, so odd sizes qualify too: 7 pixels shrunk to 3
// read columns 0, 2, 4 and count as Halve. A single output column fits both patterns and goes to
// Double.
Across AcrossOf(const Image &src, const std::vector<L_INT> &xs)
{
    bool twice = true, half = true;
    for (size_t x = 0; x < xs.size(); ++x) {
        twice = twice && xs[x] == L_INT(x / 2);
        half = half && xs[x] == L_INT(2 * x);
    }
    if (src.bpp != 1) return Across::Any;
    return twice ? Across::Double : half ? Across::Halve : Across::Any;
}

// Byte v with each bit twice (high byte first), and the even bits of a
// byte (pixels 0, 2, 4, 6) as a nibble.
struct BitTables {
    // For example, 0xA0 (pixels 0 and 2 set) has twice = 0xCC00 and even = 0xC.
    uint16_t twice[256];
    uint8_t even[256];
    BitTables()
    {
        for (int v = 0; v < 256; ++v) {
            unsigned t = 0, e = 0;
            for (int b = 0; b < 8; ++b)
                if (v & (0x80 >> b)) t |= 0xC000u >> (2 * b);
            for (int b = 0; b < 4; ++b)
                if (v & (0x80 >> (2 * b))) e |= 0x8u >> b;
            twice[v] = uint16_t(t);
            even[v] = uint8_t(e);
        }
    }
};
// Constant once constructed, so bands running side by side can read it without a lock.
const BitTables kBits;

void SizeRowsPixels(const Image &src, Image &out, const std::vector<L_INT> &xs, L_INT y0, L_INT y1, Across across)
{
    L_INT last = -1;
    for (L_INT y = y0; y < y1; ++y) {
        L_INT sy = L_INT(int64_t(y) * src.height / out.height);
        uint8_t *d = out.Row(y);
        if (sy == last) {
            std::memcpy(d, out.Row(y - 1), size_t(out.RowBytes()));
            continue;
        }
        last = sy;
        const uint8_t *s = src.Row(sy);
        const L_INT outBytes = out.RowBytes();
        if (across == Across::Double) {
            for (L_INT i = 0; i < outBytes; ++i) {
                uint16_t t = kBits.twice[s[i >> 1]];
                // Even output bytes take the high half of the doubled pair, which holds the left
                // four source pixels; odd ones take the low half.
                d[i] = uint8_t(i & 1 ? t : t >> 8);
            }
            // Clears the bits after the last pixel, which the table filled from source pixels
            // beyond the width. A width of 10 leaves 2 pixels in the last byte, and the mask is
            // 0xC0.
            if (out.width % 8) d[outBytes - 1] &= uint8_t(0xFF00 >> (out.width % 8));
        } else if (across == Across::Halve) {
            // Output byte i holds the even pixels of source bytes 2i, 2i + 1.
            const L_INT srcBytes = src.RowBytes();
            for (L_INT i = 0; i < outBytes; ++i) {
                // Byte 2i always exists, since the first pixel of output byte i comes from source
                // pixel 16i. Byte 2i + 1 may lie past the end of the row, and then counts as zero.
                uint8_t hi = kBits.even[s[2 * i]], lo = 2 * i + 1 < srcBytes ? kBits.even[s[2 * i + 1]] : 0;
                d[i] = uint8_t(hi << 4 | lo);
            }
            if (out.width % 8) d[outBytes - 1] &= uint8_t(0xFF00 >> (out.width % 8));
        } else if (src.bpp == 1) {
            // A byte of output at a time.
            for (L_INT x = 0; x < out.width; x += 8) {
                // Starts from zero, so the unused low bits of a partial last byte come out clear.
                unsigned v = 0;
                L_INT n = std::min<L_INT>(8, out.width - x);
                for (L_INT i = 0; i < n; ++i) {
                    L_INT sx = xs[size_t(x + i)];
                    v |= unsigned((s[sx >> 3] >> (7 - (sx & 7))) & 1) << (7 - i);
                }
                d[x >> 3] = uint8_t(v);
            }
        } else {
            for (L_INT x = 0; x < out.width; ++x) SetPixel(out, d, x, PixelAt(src, s, xs[size_t(x)]));
        }
    }
}

}  // namespace

// Slides rows sideways or columns down by an amount that grows evenly across the image, and
// enlarges the bitmap to hold the slant. Every failure returns before Commit, leaving the bitmap
// unchanged.
L_INT L_ShearBitmap(IMGBITMAP *pBitmap, L_INT nAngle, L_INT fHorizontal, L_COLORREF crFill)
{
    auto img = imaging::Lookup(pBitmap);
    if (!img) return LERR_INVALID_BITMAP;
    if (nAngle < -4500 || nAngle > 4500) return LERR_INVALID_PARAMETER;
    if (nAngle == 0) return LSUCCESS;
    // The angle is in hundredths of a degree: 4500 is 45 degrees, where the tangent is 1 and each
    // row slides one pixel further than its neighbour.
    double t = std::tan(nAngle * M_PI / 18000.0);
    L_INT across = fHorizontal ? img->height : img->width;
    // Equals the largest slide of any row or column, so nothing is cut off. At 20 degrees, 100
    // rows need round(0.364 x 99) = 36 extra columns.
    L_INT extra = L_INT(std::lround(std::fabs(t) * (across - 1)));
    Image out;
    L_INT rc = fHorizontal ? Like(*img, img->width + extra, img->height, out)
                           : Like(*img, img->width, img->height + extra, out);
    if (rc != LSUCCESS) return rc;
    std::vector<L_INT> shift;
    if (!fHorizontal) {
        rc = Reserve(shift, size_t(img->width));
        if (rc != LSUCCESS) return rc;
    }
    const uint32_t fill = PixelOf(*img, crFill);
    const Image &src = *img;
    // A positive angle leans the top to the right (or the right side up).
    if (fHorizontal) {
        imaging::ForEachBand(out.height, size_t(out.RowBytes()), [&](RowBand b) {
            for (L_INT y = b.first; y < b.end; ++y) {
                // Never negative for either sign of t. With t = 0.5 and 5 rows, the rows slide by
                // 2, 2, 1, 1, 0; with t = -0.5 the order is reversed.
                L_INT s = L_INT(std::lround(t > 0 ? t * (src.height - 1 - y) : -t * y));
                uint8_t *d = out.Row(y);
                // The two fills and the copy between them cover the whole output row, so no pixel
                // is left unset.
                L_INT x0 = std::clamp<L_INT>(s, 0, out.width), x1 = std::clamp<L_INT>(s + src.width, 0, out.width);
                Fill(out, d, 0, x0, fill);
                CopyPixels(out, d, x0, src.Row(y), x0 - s, x1 - x0);
                Fill(out, d, std::max(x0, x1), out.width, fill);
            }
        });
    } else {
        // Worked out once before the bands start, which then only read it.
        for (L_INT x = 0; x < src.width; ++x)
            shift[size_t(x)] = L_INT(std::lround(t > 0 ? t * (src.width - 1 - x) : -t * x));
        imaging::ForEachBand(out.height, size_t(out.RowBytes()), [&](RowBand b) {
            switch (src.bpp) {
            case 8: ShearColumns<1>(src, out, shift, b.first, b.end, fill); break;
            case 16: ShearColumns<2>(src, out, shift, b.first, b.end, fill); break;
            case 24: ShearColumns<3>(src, out, shift, b.first, b.end, fill); break;
            case 32: ShearColumns<4>(src, out, shift, b.first, b.end, fill); break;
            default: ShearColumnsPixels(src, out, shift, b.first, b.end, fill); break;
            }
        });
    }
    return Commit(pBitmap, img, std::move(out));
}

// Nearest-pixel resize without blending, so palette indices stay valid and any depth can be
// handled. As in the shear, the bitmap changes only at Commit.
L_INT L_SizeBitmap(IMGBITMAP *pBitmap, L_INT nWidth, L_INT nHeight)
{
    auto img = imaging::Lookup(pBitmap);
    if (!img) return LERR_INVALID_BITMAP;
    if (nWidth <= 0 || nHeight <= 0) return LERR_INVALID_SIZE;
    Image out;
    L_INT rc = Like(*img, nWidth, nHeight, out);
    if (rc != LSUCCESS) return rc;
    std::vector<L_INT> xs;
    rc = Reserve(xs, size_t(nWidth));
    if (rc != LSUCCESS) return rc;
    // The source column for each output column, shared by all rows: 5 columns shrunk to 3 read 0,
    // 1, 3. Rounding down keeps each below the source width.
    for (L_INT x = 0; x < nWidth; ++x) xs[size_t(x)] = L_INT(int64_t(x) * img->width / nWidth);
    const Image &src = *img;
    const Across across = AcrossOf(src, xs);
    imaging::ForEachBand(out.height, size_t(out.RowBytes()), [&](RowBand b) {
        switch (src.bpp) {
        case 8: SizeRowsBytes<1>(src, out, xs, b.first, b.end); break;
        case 16: SizeRowsBytes<2>(src, out, xs, b.first, b.end); break;
        case 24: SizeRowsBytes<3>(src, out, xs, b.first, b.end); break;
        case 32: SizeRowsBytes<4>(src, out, xs, b.first, b.end); break;
        default: SizeRowsPixels(src, out, xs, b.first, b.end, across); break;
        }
    });
    return Commit(pBitmap, img, std::move(out));
}
