// Neighbourhood operations: posterize, mosaic, average, median, sharpen,
// noise, the 3x3 spatial filters, underlay, combine and halftone.
#include "imaging/process.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

using imaging::Image;
using namespace imaging::proc;

namespace {

// A point operation through a 256-entry table: on the palette below 16
// bits, else on every colour byte.
L_INT ApplyLut(IMGBITMAP *pBitmap, const uint8_t lut[256])
{
    auto img = imaging::Lookup(pBitmap);
    if (!img) return LERR_INVALID_BITMAP;
    Image out;
    // Palette images keep their pixel data, and only the copied palette goes through the table.
    if (img->bpp <= 8) {
        out = *img;
        for (L_RGBQUAD &q : out.palette) {
            q.rgbRed = lut[q.rgbRed]; q.rgbGreen = lut[q.rgbGreen]; q.rgbBlue = lut[q.rgbBlue];
        }
    } else {
        L_INT rc = WorkCopy(*img, out);
        if (rc != LSUCCESS) return rc;
        // The same table serves all three colours, so the byte order doesn't matter here. The loop
        // stops at three bytes, which leaves the fourth byte of a 32-bit pixel alone.
        int pb = PixelBytes(out);
        for (L_INT y = 0; y < out.height; ++y) {
            uint8_t *r = out.Row(y);
            for (L_INT x = 0; x < out.width; ++x)
                for (int c = 0; c < 3; ++c) r[size_t(x) * pb + c] = lut[r[size_t(x) * pb + c]];
        }
    }
    return Commit(pBitmap, img, std::move(out));
}

// Runs f(work, out) on a working copy and commits out.
template <class F> L_INT Neighbourhood(IMGBITMAP *pBitmap, F f)
{
    auto img = imaging::Lookup(pBitmap);
    if (!img) return LERR_INVALID_BITMAP;
    Image work;
    L_INT rc = WorkCopy(*img, work);
    if (rc != LSUCCESS) return rc;
    // out starts as a full copy, so f finds the size, depth, byte order and palette already in
    // place, and bytes it doesn't write keep their values. Reading from work while writing to out
    // keeps results already computed from feeding into their neighbours.
    Image out = work;
    f(static_cast<const Image &>(work), out);
    return Commit(pBitmap, img, std::move(out));
}

// Limits an index to 0..hi. The filters pass the last row or column as hi, which repeats the
// border pixels outwards: -1 reads 0, and the width itself reads width - 1.
inline L_INT ClampI(L_INT v, L_INT hi) { return v < 0 ? 0 : v > hi ? hi : v; }

// The 3x3 kernels, indexed by filter number; rows top to bottom, the sum
// divided by div and bias added.  Emboss adds mid-grey so that flat areas
// come out grey.
struct Kernel {
    // Entry j * 3 + i weights the pixel in row j, column i of the neighbourhood as it lies in the
    // image, without the mirroring of a strict convolution.
    int k[9];
    int div;
    int bias;
};

// L_SpatialFilterBitmap indexes this table with the caller's filter number, so the order of the
// entries is part of its interface. The weights of each kernel add up to 0, so a flat area comes
// out as just the bias: 128 for emboss, black for the rest.
const Kernel kFilters[33] = {
    // 0..7 emboss N, NE, E, SE, S, SW, W, NW
    {{0, 1, 0, 0, 0, 0, 0, -1, 0}, 1, 128}, {{0, 0, 1, 0, 0, 0, -1, 0, 0}, 1, 128},
    {{0, 0, 0, -1, 0, 1, 0, 0, 0}, 1, 128}, {{-1, 0, 0, 0, 0, 0, 0, 0, 1}, 1, 128},
    {{0, -1, 0, 0, 0, 0, 0, 1, 0}, 1, 128}, {{0, 0, -1, 0, 0, 0, 1, 0, 0}, 1, 128},
    {{0, 0, 0, 1, 0, -1, 0, 0, 0}, 1, 128}, {{1, 0, 0, 0, 0, 0, 0, 0, -1}, 1, 128},
    // 8..15 gradient N, NE, E, SE, S, SW, W, NW
    {{1, 1, 1, 1, -2, 1, -1, -1, -1}, 1, 0}, {{1, 1, 1, -1, -2, 1, -1, -1, 1}, 1, 0},
    {{-1, 1, 1, -1, -2, 1, -1, 1, 1}, 1, 0}, {{-1, -1, 1, -1, -2, 1, 1, 1, 1}, 1, 0},
    {{-1, -1, -1, 1, -2, 1, 1, 1, 1}, 1, 0}, {{1, -1, -1, 1, -2, -1, 1, 1, 1}, 1, 0},
    {{1, 1, -1, 1, -2, -1, 1, 1, -1}, 1, 0}, {{1, 1, 1, 1, -2, -1, 1, -1, -1}, 1, 0},
    // 16..21 Laplacian 1, 2, 3, diagonal, horizontal, vertical
    {{0, -1, 0, -1, 4, -1, 0, -1, 0}, 1, 0}, {{-1, -1, -1, -1, 8, -1, -1, -1, -1}, 1, 0},
    {{1, -2, 1, -2, 4, -2, 1, -2, 1}, 1, 0}, {{-1, 0, -1, 0, 4, 0, -1, 0, -1}, 1, 0},
    {{0, 0, 0, -1, 2, -1, 0, 0, 0}, 1, 0}, {{0, -1, 0, 0, 2, 0, 0, -1, 0}, 1, 0},
    // 22..23 Sobel horizontal, vertical
    {{1, 2, 1, 0, 0, 0, -1, -2, -1}, 1, 0}, {{1, 0, -1, 2, 0, -2, 1, 0, -1}, 1, 0},
    // 24..25 Prewitt horizontal, vertical
    {{1, 1, 1, 0, 0, 0, -1, -1, -1}, 1, 0}, {{1, 0, -1, 1, 0, -1, 1, 0, -1}, 1, 0},
    // 26..28 shift and difference diagonal, horizontal, vertical
    {{-1, 0, 0, 0, 1, 0, 0, 0, 0}, 1, 0}, {{0, 0, 0, -1, 1, 0, 0, 0, 0}, 1, 0},
    {{0, -1, 0, 0, 1, 0, 0, 0, 0}, 1, 0},
    // 29..32 line segment horizontal, vertical, left to right, right to left
    {{-1, -1, -1, 2, 2, 2, -1, -1, -1}, 1, 0}, {{-1, 2, -1, -1, 2, -1, -1, 2, -1}, 1, 0},
    {{2, -1, -1, -1, 2, -1, -1, -1, 2}, 1, 0}, {{-1, -1, 2, -1, 2, -1, 2, -1, -1}, 1, 0},
};

void Convolve(const Image &src, Image &out, const Kernel &k)
{
    int pb = PixelBytes(src), ch = Channels(src);
    L_INT W = src.width, H = src.height;
    for (L_INT y = 0; y < H; ++y) {
        // Above the first row and below the last one, the border row itself is used again, so the
        // output has the full size of the input.
        const uint8_t *rows[3] = {src.Row(ClampI(y - 1, H - 1)), src.Row(y), src.Row(ClampI(y + 1, H - 1))};
        uint8_t *d = out.Row(y);
        for (L_INT x = 0; x < W; ++x) {
            L_INT xs[3] = {ClampI(x - 1, W - 1), x, ClampI(x + 1, W - 1)};
            for (int c = 0; c < ch; ++c) {
                int acc = 0;
                for (int j = 0; j < 3; ++j)
                    for (int i = 0; i < 3; ++i) acc += k.k[j * 3 + i] * rows[j][size_t(xs[i]) * pb + c];
                // Clamping comes after the bias, so without a bias a negative sum turns black and
                // only one direction of an edge shows. With Sobel horizontal, a row of 80 above
                // and 50 below gives 4 * 80 - 4 * 50 = 120, while the reverse gives 0.
                d[size_t(x) * pb + c] = Clamp(acc / k.div + k.bias);
            }
        }
    }
}

// Box mean of a (2r+1) square, edges repeated; running sums across, then down.
void BoxMean(const Image &src, Image &out, L_INT r)
{
    int pb = PixelBytes(src), ch = Channels(src);
    L_INT W = src.width, H = src.height, n = 2 * r + 1;
    // Holds, for each pixel and channel, the sum of the 2r+1 pixels across. The second pass adds
    // these up by columns, so the work per pixel doesn't grow with r.
    std::vector<uint32_t> across(size_t(W) * ch * size_t(H));
    for (L_INT y = 0; y < H; ++y) {
        const uint8_t *s = src.Row(y);
        uint32_t *a = across.data() + size_t(y) * W * ch;
        for (int c = 0; c < ch; ++c) {
            uint32_t sum = 0;
            // The window around x = 0 is summed in full, with the border pixel counted again for
            // each position left of the image.
            for (L_INT i = -r; i <= r; ++i) sum += s[size_t(ClampI(i, W - 1)) * pb + c];
            for (L_INT x = 0; x < W; ++x) {
                a[size_t(x) * ch + c] = sum;
                // Slides the window from x to x + 1: the pixel entering on the right is added and
                // the one leaving on the left is taken off. For a row 10, 20, 30, 40 and r = 1 the
                // sum starts at 10 + 10 + 20 = 40, then becomes 40 + 30 - 10 = 60.
                sum += s[size_t(ClampI(x + r + 1, W - 1)) * pb + c];
                sum -= s[size_t(ClampI(x - r, W - 1)) * pb + c];
            }
        }
    }
    size_t rowN = size_t(W) * ch;
    std::vector<uint32_t> sum(rowN, 0);
    for (L_INT i = -r; i <= r; ++i) {
        const uint32_t *a = across.data() + size_t(ClampI(i, H - 1)) * rowN;
        for (size_t k = 0; k < rowN; ++k) sum[k] += a[k];
    }
    // At the largest size the callers allow, 255 by 255, the total is at most 255 * 255 * 255,
    // about 16.6 million, which fits in 32 bits.
    uint32_t area = uint32_t(n * n);
    for (L_INT y = 0; y < H; ++y) {
        uint8_t *d = out.Row(y);
        for (L_INT x = 0; x < W; ++x)
            for (int c = 0; c < ch; ++c) d[size_t(x) * pb + c] = uint8_t((sum[size_t(x) * ch + c] + area / 2) / area);
        const uint32_t *add = across.data() + size_t(ClampI(y + r + 1, H - 1)) * rowN;
        const uint32_t *sub = across.data() + size_t(ClampI(y - r, H - 1)) * rowN;
        // The row sums move down one row in the same way. add - sub may wrap when the leaving row
        // is brighter, but unsigned arithmetic wraps back in the addition and the sum comes out
        // right.
        for (size_t k = 0; k < rowN; ++k) sum[k] += add[k] - sub[k];
    }
}

inline void Sort2(uint8_t &a, uint8_t &b)
{
    // Both values are taken before either is written, because a and b refer to the caller's array.
    // The smaller always ends up in the first argument, which matters for calls such as
    // Sort2(p[4], p[2]) with the higher index first.
    uint8_t lo = std::min(a, b), hi = std::max(a, b);
    a = lo;
    b = hi;
}

uint8_t Median9(uint8_t p[9])
{
    // The 19-exchange network that leaves the median in p[4].
    Sort2(p[1], p[2]); Sort2(p[4], p[5]); Sort2(p[7], p[8]); Sort2(p[0], p[1]); Sort2(p[3], p[4]);
    Sort2(p[6], p[7]); Sort2(p[1], p[2]); Sort2(p[4], p[5]); Sort2(p[7], p[8]); Sort2(p[0], p[3]);
    Sort2(p[5], p[8]); Sort2(p[4], p[7]); Sort2(p[3], p[6]); Sort2(p[1], p[4]); Sort2(p[2], p[5]);
    Sort2(p[4], p[7]); Sort2(p[4], p[2]); Sort2(p[6], p[4]); Sort2(p[4], p[2]);
    return p[4];
}

// 3x3: the interior straight from the three rows, the edge columns repeated.
void Median3(const Image &src, Image &out)
{
    int pb = PixelBytes(src), ch = Channels(src);
    L_INT W = src.width, H = src.height;
    uint8_t p[9];
    for (L_INT y = 0; y < H; ++y) {
        const uint8_t *a = src.Row(ClampI(y - 1, H - 1)), *b = src.Row(y), *c = src.Row(ClampI(y + 1, H - 1));
        uint8_t *d = out.Row(y);
        for (L_INT x = 0; x < W; ++x) {
            size_t l = size_t(ClampI(x - 1, W - 1)) * pb, m = size_t(x) * pb, r = size_t(ClampI(x + 1, W - 1)) * pb;
            for (int k = 0; k < ch; ++k) {
                // The nine values are loaded afresh for each pixel and channel, since Median9
                // reorders the array it is given.
                p[0] = a[l + k]; p[1] = a[m + k]; p[2] = a[r + k];
                p[3] = b[l + k]; p[4] = b[m + k]; p[5] = b[r + k];
                p[6] = c[l + k]; p[7] = c[m + k]; p[8] = c[r + k];
                d[m + k] = Median9(p);
            }
        }
    }
}

void Median(const Image &src, Image &out, L_INT n)
{
    // The fixed exchange network replaces the general window selection for the 3x3 size.
    if (n == 3) {
        Median3(src, out);
        return;
    }
    int pb = PixelBytes(src), ch = Channels(src);
    L_INT W = src.width, H = src.height, r = n / 2;
    // n has to be odd: the window then spans exactly n pixels each way and has a true middle
    // element. One buffer serves all pixels and is refilled each time because nth_element shuffles
    // it.
    std::vector<uint8_t> win(size_t(n) * n);
    for (L_INT y = 0; y < H; ++y) {
        uint8_t *d = out.Row(y);
        for (L_INT x = 0; x < W; ++x)
            for (int c = 0; c < ch; ++c) {
                size_t k = 0;
                for (L_INT j = -r; j <= r; ++j) {
                    const uint8_t *s = src.Row(ClampI(y + j, H - 1));
                    for (L_INT i = -r; i <= r; ++i) win[k++] = s[size_t(ClampI(x + i, W - 1)) * pb + c];
                }
                // Only the middle element has to be in its sorted place, so a full sort isn't
                // needed. For n = 5 that is index 12 of 25.
                std::nth_element(win.begin(), win.begin() + ptrdiff_t(k / 2), win.end());
                d[size_t(x) * pb + c] = win[k / 2];
            }
    }
}

}  // namespace

namespace imaging::proc {
// Makes the table operation available to the colour operations, which build their tables in
// process_color.cpp.
L_INT PointLut(IMGBITMAP *pBitmap, const uint8_t lut[256]) { return ApplyLut(pBitmap, lut); }
}  // namespace imaging::proc

L_INT L_PosterizeBitmap(IMGBITMAP *pBitmap, L_INT nLevels)
{
    if (nLevels < 2 || nLevels > 256) return LERR_INVALID_PARAMETER;
    uint8_t lut[256];
    for (int v = 0; v < 256; ++v) {
        // The first division rounds to the nearest of nLevels steps and the second spreads the
        // steps over 0..255. With 4 levels, 100 falls on step 1 and becomes 85. The minimum of 2
        // levels keeps the divisor above zero, and 256 levels change nothing.
        int step = (v * (nLevels - 1) + 127) / 255;
        lut[v] = uint8_t(step * 255 / (nLevels - 1));
    }
    return ApplyLut(pBitmap, lut);
}

L_INT L_MosaicBitmap(IMGBITMAP *pBitmap, L_INT nSize)
{
    if (nSize < 1) return LERR_INVALID_PARAMETER;
    return Neighbourhood(pBitmap, [nSize](const Image &src, Image &out) {
        int pb = PixelBytes(src), ch = Channels(src);
        for (L_INT by = 0; by < src.height; by += nSize)
            for (L_INT bx = 0; bx < src.width; bx += nSize) {
                // Blocks at the right and bottom are cut off at the image edge, and cnt counts
                // only the pixels really there. With width 10 and size 4 the last block is 2
                // pixels wide.
                L_INT ey = std::min(src.height, by + nSize), ex = std::min(src.width, bx + nSize);
                uint32_t sum[3] = {0, 0, 0}, cnt = uint32_t((ey - by) * (ex - bx));
                for (L_INT y = by; y < ey; ++y)
                    for (L_INT x = bx; x < ex; ++x)
                        for (int c = 0; c < ch; ++c) sum[c] += src.Row(y)[size_t(x) * pb + c];
                // The block is written only after it has been summed, with the same rounded mean
                // for all its pixels.
                for (L_INT y = by; y < ey; ++y)
                    for (L_INT x = bx; x < ex; ++x)
                        for (int c = 0; c < ch; ++c) out.Row(y)[size_t(x) * pb + c] = uint8_t((sum[c] + cnt / 2) / cnt);
            }
    });
}

L_INT L_AverageFilterBitmap(IMGBITMAP *pBitmap, L_INT nSize)
{
    if (nSize < 1 || nSize > 255) return LERR_INVALID_PARAMETER;
    // The radius makes an even size act as the next odd one: 4 gives radius 2, a 5x5 box. Size 1
    // gives radius 0 and leaves the image unchanged.
    return Neighbourhood(pBitmap, [nSize](const Image &src, Image &out) { BoxMean(src, out, nSize / 2); });
}

L_INT L_MedianFilterBitmap(IMGBITMAP *pBitmap, L_INT nSize)
{
    if (nSize < 1 || nSize > 255) return LERR_INVALID_PARAMETER;
    // Setting the lowest bit turns an even size into the next odd one, as Median needs: 4 becomes
    // 5.
    return Neighbourhood(pBitmap, [nSize](const Image &src, Image &out) { Median(src, out, nSize | 1); });
}

L_INT L_SharpenBitmap(IMGBITMAP *pBitmap, L_INT nChange)
{
    if (nChange < -1000 || nChange > 1000) return LERR_INVALID_PARAMETER;
    return Neighbourhood(pBitmap, [nChange](const Image &src, Image &out) {
        // Unsharp mask against the 3x3 mean: positive amounts push away
        // from it, negative ones blend towards it.
        BoxMean(src, out, 1);
        int pb = PixelBytes(src), ch = Channels(src);
        // Sharpening is four times as strong per unit as softening. A pixel of 120 over a mean of
        // 100 becomes 160 at 500 and 110 at -500; at -1000 it becomes the mean itself.
        int amount = nChange >= 0 ? nChange * 4 : nChange;
        for (L_INT y = 0; y < src.height; ++y) {
            const uint8_t *s = src.Row(y);
            uint8_t *d = out.Row(y);
            for (L_INT x = 0; x < src.width; ++x)
                for (int c = 0; c < ch; ++c) {
                    size_t i = size_t(x) * pb + c;
                    // d[i] still holds the mean from BoxMean at this point and is replaced by the
                    // result. No other pixel needs that mean, so one buffer is enough.
                    d[i] = Clamp(s[i] + (s[i] - d[i]) * amount / 1000);
                }
        }
    });
}

L_INT L_AddBitmapNoise(IMGBITMAP *pBitmap, L_INT nRange, L_INT nChannel)
{
    if (nRange < 0 || nRange > 1000 || nChannel < 0 || nChannel > 3) return LERR_INVALID_PARAMETER;
    return Neighbourhood(pBitmap, [nRange, nChannel](const Image &src, Image &out) {
        (void)src;
        // The seed is fixed, so the same image and arguments give the same noise on every run of a
        // build.
        std::minstd_rand rng(0x51ED);
        // Largest change in either direction, in levels: a range of 100 gives 25. Ranges below 4
        // truncate to 0 and add nothing.
        int span = nRange * 255 / 1000;
        std::uniform_int_distribution<int> dist(-span, span);
        int pb = PixelBytes(out), ch = Channels(out);
        // Channel 0 is every channel; 1..3 red, green, blue alone.
        int only = nChannel == 0 || ch == 1 ? -1 : nChannel == 1 ? RedAt(out) : nChannel == 2 ? 1 : BlueAt(out);
        for (L_INT y = 0; y < out.height; ++y) {
            uint8_t *d = out.Row(y);
            for (L_INT x = 0; x < out.width; ++x)
                for (int c = 0; c < ch; ++c)
                    if (only < 0 || only == c) d[size_t(x) * pb + c] = Clamp(d[size_t(x) * pb + c] + dist(rng));
        }
    });
}

L_INT L_SpatialFilterBitmap(IMGBITMAP *pBitmap, L_INT nFilter)
{
    // The limit comes from the size of the table, so it follows when kernels are added.
    if (nFilter < 0 || nFilter >= L_INT(sizeof kFilters / sizeof kFilters[0])) return LERR_INVALID_PARAMETER;
    const Kernel &k = kFilters[nFilter];
    return Neighbourhood(pBitmap, [&k](const Image &src, Image &out) { Convolve(src, out, k); });
}

L_INT L_UnderlayBitmap(IMGBITMAP *pBitmap, IMGBITMAP *pUnderlay, L_UINT uFlags)
{
    auto under = imaging::Lookup(pUnderlay);
    if (!under || !imaging::Lookup(pBitmap)) return LERR_INVALID_BITMAP;
    if (uFlags > 1) return LERR_INVALID_PARAMETER;
    Image u;
    // A fixed BGR layout for the underlay lets the loop below read red at byte 2 and blue at byte
    // 0, whatever the underlay's own format.
    L_INT rc = imaging::ConvertImage(*under, 24, ORDER_BGR, u);
    if (rc != LSUCCESS) return rc;
    // The underlay is tiled (flags 0) or stretched (flags 1) across the
    // image and multiplied in, as ink over a printed background.
    auto img = imaging::Lookup(pBitmap);
    Image work;
    rc = WorkCopy(*img, work);
    if (rc != LSUCCESS) return rc;
    // A grey working copy has a single channel and couldn't take on the colours of the underlay,
    // so it is widened first.
    if (work.bpp == 8) {
        Image w24;
        rc = imaging::ConvertImage(work, 24, ORDER_BGR, w24);
        if (rc != LSUCCESS) return rc;
        work = std::move(w24);
    }
    int pb = PixelBytes(work);
    for (L_INT y = 0; y < work.height; ++y) {
        // Stretching maps y in proportion: with an underlay 100 rows high under an image of 400,
        // row 399 reads row 99. y is below work.height, so the result stays below u.height, and
        // the 64-bit product can't overflow.
        L_INT uy = uFlags ? L_INT(int64_t(y) * u.height / work.height) : y % u.height;
        const uint8_t *s = u.Row(uy);
        uint8_t *d = work.Row(y);
        for (L_INT x = 0; x < work.width; ++x) {
            L_INT ux = uFlags ? L_INT(int64_t(x) * u.width / work.width) : x % u.width;
            const uint8_t *q = s + size_t(ux) * 3;
            uint8_t *p = d + size_t(x) * pb;
            int r = RedAt(work), b = BlueAt(work);
            // White in the underlay leaves the pixel as it is, black makes it black, and 128 turns
            // 200 into 100.
            p[r] = uint8_t(p[r] * q[2] / 255);
            p[1] = uint8_t(p[1] * q[1] / 255);
            p[b] = uint8_t(p[b] * q[0] / 255);
        }
    }
    return Commit(pBitmap, img, std::move(work));
}

// Combine codes: 0x000 copy, 0x100 and, 0x200 or, 0x300 add, 0x400 subtract
// (destination minus source), 0x500 exclusive or, 0x600 average.
L_INT L_CombineBitmap(IMGBITMAP *pDst, L_INT nLeft, L_INT nTop, L_INT nWidth, L_INT nHeight, IMGBITMAP *pSrc,
                      L_INT nSrcLeft, L_INT nSrcTop, L_UINT uFlags)
{
    auto dimg = imaging::Lookup(pDst);
    auto simg = imaging::Lookup(pSrc);
    if (!dimg || !simg) return LERR_INVALID_BITMAP;
    // Together the two tests let through just the seven codes, multiples of 0x100 up to 0x600.
    if (uFlags > 0x600 || (uFlags & 0xFF)) return LERR_INVALID_PARAMETER;
    Image work, src;
    L_INT rc = WorkCopy(*dimg, work);
    if (rc == LSUCCESS) rc = imaging::ConvertImage(*simg, work.bpp == 8 ? 24 : work.bpp, work.order, src);
    if (rc != LSUCCESS) return rc;
    if (work.bpp == 8 && !IsGreyPalette(src)) {
        Image w24;
        rc = imaging::ConvertImage(work, 24, ORDER_BGR, w24);
        if (rc != LSUCCESS) return rc;
        work = std::move(w24);
    }
    int pb = PixelBytes(work), ch = Channels(work), spb = src.bpp / 8;
    // The rectangle is clipped to the destination here, while source positions are checked per row
    // and pixel below. With nLeft -10 and nWidth 50, columns 0 to 39 are written and the first one
    // reads source column nSrcLeft + 10.
    L_INT x0 = std::max<L_INT>(0, nLeft), y0 = std::max<L_INT>(0, nTop);
    L_INT x1 = std::min(work.width, nLeft + nWidth), y1 = std::min(work.height, nTop + nHeight);
    for (L_INT y = y0; y < y1; ++y) {
        L_INT sy = y - nTop + nSrcTop;
        // Destination pixels with no source pixel behind them are skipped and keep their value.
        if (sy < 0 || sy >= src.height) continue;
        uint8_t *d = work.Row(y);
        const uint8_t *s = src.Row(sy);
        for (L_INT x = x0; x < x1; ++x) {
            L_INT sx = x - nLeft + nSrcLeft;
            if (sx < 0 || sx >= src.width) continue;
            for (int c = 0; c < ch; ++c) {
                uint8_t &a = d[size_t(x) * pb + c];
                int b = ch == 1 ? src.palette[s[sx]].rgbRed : s[size_t(sx) * spb + c];
                switch (uFlags) {
                case 0x000: a = uint8_t(b); break;
                case 0x100: a = uint8_t(a & b); break;
                case 0x200: a = uint8_t(a | b); break;
                // Add and subtract stop at 255 and 0 instead of wrapping around, and the average
                // rounds halves up: 10 and 13 give 12.
                case 0x300: a = Clamp(a + b); break;
                case 0x400: a = Clamp(a - b); break;
                case 0x500: a = uint8_t(a ^ b); break;
                default: a = uint8_t((a + b + 1) / 2); break;
                }
            }
        }
    }
    return Commit(pDst, dimg, std::move(work));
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
    // AllocImage is given only size, depth and byte order, so the resolution has to be carried
    // over by hand.
    out.xres = img->xres;
    out.yres = img->yres;
    for (L_INT y = 0; y < img->height; ++y) {
        uint8_t *d = out.Row(y);
        for (L_INT x = 0; x < img->width; ++x) {
            uint32_t c = imaging::GetRGB(*img, x, y);
            int lum = int((((c >> 16) & 0xFF) * 299 + ((c >> 8) & 0xFF) * 587 + (c & 0xFF) * 114) / 1000);
            // The matrix repeats every 8 pixels in both directions. Entries 0 to 63 become
            // thresholds 2 to 254, so black stays black and white stays white throughout. At level
            // 128, entry 31 (threshold 126) sets the pixel and entry 32 (threshold 130) doesn't.
            int t = m[(y & 7) * 8 + (x & 7)] * 4 + 2;
            SetPixel(out, d, x, lum >= t ? 1u : 0u);
        }
    }
    return Commit(pBitmap, img, std::move(out));
}
