/*
 * Rewrites bitmap pixels in place and supplies neighbourhood filters with the rows and constants
 * they need. ColourWork runs as Prepare, Begin, Finish: Prepare makes the allocation that can
 * fail, Begin turns palette and 16-bit pixels into grey levels or 24-bit colour band by band, and
 * Finish commits the new image or updates the record. BandSource keeps the rows around a band that
 * other bands may overwrite, PaddedRing holds rows with repeated edges, and Divider replaces
 * division by a multiply and shift.
 */
#include "imaging/inplace.h"

#include "imaging/process.h"

#include <algorithm>
#include <cstring>
#include <new>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace imaging::proc {

namespace {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QM_LUT_VBMI 1
// A table of 256 bytes is four vector registers on processors with the
// byte permutes of AVX-512 VBMI: 64 look-ups in two permutes and a blend.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) size_t LutBytesVbmi(uint8_t *r, size_t n, const uint8_t t[256])
{
    const __m512i t0 = _mm512_loadu_si512(t), t1 = _mm512_loadu_si512(t + 64);
    const __m512i t2 = _mm512_loadu_si512(t + 128), t3 = _mm512_loadu_si512(t + 192);
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        __m512i v = _mm512_loadu_si512(r + i);
        // Each permute looks at the low 7 bits of a byte, and the blend uses the top bit to pick
        // the half. Byte 200 has low bits 72, so it takes entry 72 of the upper half, which is
        // t[200].
        __m512i low = _mm512_permutex2var_epi8(t0, v, t1), high = _mm512_permutex2var_epi8(t2, v, t3);
        _mm512_storeu_si512(r + i, _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), low, high));
    }
    return i;
}

// Must be asked before LutBytesVbmi runs, as a processor without these instructions would fault.
// The answer is kept after the first call.
bool HasVbmi()
{
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vbmi");
    return has;
}
#endif

}  // namespace

// The vector permutes where the processor has them, else eight bytes at a
// time, one load and one store of eight bytes around the eight look-ups.
void MapBytes(uint8_t *r, size_t n, const uint8_t t[256])
{
    // The three loops share i: with the vector path, 77 bytes go as 64, then 8, then 5 single
    // ones.
    size_t i = 0;
#ifdef QM_LUT_VBMI
    if (HasVbmi()) i = LutBytesVbmi(r, n, t);
#endif
    for (; i + 8 <= n; i += 8) {
        uint64_t v, o = 0;
        std::memcpy(&v, r + i, 8);
        for (int k = 0; k < 8; ++k) o |= uint64_t(t[(v >> (8 * k)) & 0xFF]) << (8 * k);
        std::memcpy(r + i, &o, 8);
    }
    for (; i < n; ++i) r[i] = t[r[i]];
}

LevelRows::LevelRows(const Image &src, const uint8_t level[256]) : width_(src.width), bpp_(src.bpp)
{
    std::memcpy(level_, level, sizeof level_);
    // For 1-bit rows each possible byte gets its eight output levels in advance, leftmost pixel
    // from the top bit: 0xA0 starts with level 1, level 0, level 1.
    if (bpp_ == 1)
        for (int b = 0; b < 256; ++b) {
            uint8_t v[8];
            for (int k = 0; k < 8; ++k) v[k] = level_[(b >> (7 - k)) & 1];
            std::memcpy(&eight_[b], v, 8);
        }
}

void LevelRows::Row(const uint8_t *s, uint8_t *d) const
{
    const L_INT w = width_;
    if (bpp_ == 8) {
        for (L_INT x = 0; x < w; ++x) d[x] = level_[s[x]];
    } else if (bpp_ == 4) {
        L_INT x = 0;
        for (; x + 2 <= w; x += 2, ++s) {
            d[x] = level_[*s >> 4];
            d[x + 1] = level_[*s & 15];
        }
        // With an odd width the last pixel sits alone in the high half of its byte.
        if (x < w) d[x] = level_[*s >> 4];
    } else {
        L_INT x = 0;
        for (; x + 8 <= w; x += 8, ++s) std::memcpy(d + x, &eight_[*s], 8);
        for (int k = 0; x < w; ++x, ++k) d[x] = level_[(*s >> (7 - k)) & 1];
    }
}

// Allocates before any pixel changes, so a failure leaves the bitmap as it was. Pixels of 24 bits
// or more, and 8-bit grey unless colour is asked for, are worked on where they are; the others get
// a fresh image.
L_INT ColourWork::Prepare(IMGBITMAP *bmp, bool fColour)
{
    bmp_ = bmp;
    img_ = Lookup(bmp);
    if (!img_) return LERR_INVALID_BITMAP;
    const Image &src = *img_;
    work_ = img_.get();
    if (src.bpp >= 24) {
        form_ = Form::Same;
        return LSUCCESS;
    }
    grey_ = IsGreyPalette(src);
    bool grey = grey_ && !fColour;
    if (grey && src.bpp == 8) {
        form_ = Form::GreyLevels;
        return LSUCCESS;
    }
    L_INT rc = grey ? AllocImage(fresh_, src.width, src.height, 8, src.order)
                    : AllocImage(fresh_, src.width, src.height, 24, ORDER_BGR);
    if (rc != LSUCCESS) return rc;
    fresh_.xres = src.xres;
    fresh_.yres = src.yres;
    form_ = Form::Fresh;
    work_ = &fresh_;
    return LSUCCESS;
}

void ColourWork::Begin()
{
    Image &src = *img_;
    if (form_ == Form::Same) return;
    uint8_t level[256];
    for (int i = 0; i < 256; ++i) level[i] = src.palette[size_t(i)].rgbRed;
    if (form_ == Form::GreyLevels) {
        bool same = true;
        for (int i = 0; i < 256 && same; ++i) same = level[i] == i;
        // Writes each pixel's palette level into the pixel itself, after which the plain grey
        // palette gives the same picture. A palette that already maps i to i needs no pass.
        if (!same)
            ForEachBand(src.height, size_t(src.width), [&src, &level](RowBand b) {
                for (L_INT y = b.first; y < b.end; ++y) MapBytes(src.Row(y), size_t(src.width), level);
            });
        SetGreyPalette(src);
        return;
    }
    Image &dst = fresh_;
    const bool grey = grey_;
    const LevelRows levels(src, level);
    ForEachBand(src.height, size_t(src.width) * 3, [&src, &dst, &levels, grey](RowBand b) {
        for (L_INT y = b.first; y < b.end; ++y) {
            const uint8_t *s = src.Row(y);
            uint8_t *d = dst.Row(y);
            if (dst.bpp == 8) {
                levels.Row(s, d);
            } else if (src.bpp == 16) {
                for (L_INT x = 0; x < src.width; ++x, d += 3) {
                    uint32_t v = s[2 * x] | (uint32_t(s[2 * x + 1]) << 8);
                    uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, bl = v & 31;
                    // Five bits become eight by repeating the top three: 31 gives 255 and 16 gives
                    // 132, so full white stays full white.
                    d[0] = uint8_t((bl << 3) | (bl >> 2));
                    d[1] = uint8_t((g << 3) | (g >> 2));
                    d[2] = uint8_t((r << 3) | (r >> 2));
                }
            } else if (grey) {
                // A grey palette gives its level, whatever the other
                // components of entries past the colours in use hold.
                levels.Row(s, d);
                // Expands within the row, from right to left, because the levels occupy its first
                // width bytes. From the left, pixel 0 would overwrite the levels of pixels 1 and 2
                // before they were read.
                for (L_INT x = src.width - 1; x >= 0; --x) d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = d[x];
            } else {
                for (L_INT x = 0; x < src.width; ++x, d += 3) {
                    const L_RGBQUAD &q = src.palette[PixelAt(src, s, x)];
                    d[0] = q.rgbBlue;
                    d[1] = q.rgbGreen;
                    d[2] = q.rgbRed;
                }
            }
        }
    });
}

L_INT ColourWork::Finish()
{
    if (form_ == Form::Fresh) return Commit(bmp_, img_, std::move(fresh_));
    Changed(bmp_, *img_);
    return LSUCCESS;
}

void Changed(IMGBITMAP *bmp, const Image &img)
{
    bool grey = img.bpp == 8 && IsGreyPalette(img);
    SyncRecord(bmp, img);
    if (!grey) bmp->bFlags2 &= uint8_t(~BMF2_GRAY);
}

// Sizes the copies of the rows within radius outside the band, cut at the image edges. For rows 40
// to 59 of 100 and radius 3 these are rows 37 to 39 and 60 to 62.
L_INT BandSource::Allocate(const Image &img, RowBand band, L_INT radius)
{
    img_ = &img;
    band_ = band;
    radius_ = radius;
    aboveFirst_ = std::max<L_INT>(0, band.first - radius);
    belowFirst_ = band.end;
    L_INT above = band.first - aboveFirst_, below = std::min<L_INT>(img.height, band.end + radius) - band.end;
    L_INT rc = Reserve(above_, size_t(std::max<L_INT>(above, 0)) * size_t(img.stride));
    if (rc == LSUCCESS) rc = Reserve(below_, size_t(std::max<L_INT>(below, 0)) * size_t(img.stride));
    return rc;
}

// Must run for all bands before any of them writes, or a copy would pick up a neighbour's new
// pixels.
void BandSource::Save()
{
    size_t stride = size_t(img_->stride);
    for (size_t i = 0; i * stride < above_.size(); ++i)
        std::memcpy(above_.data() + i * stride, img_->Row(aboveFirst_ + L_INT(i)), stride);
    for (size_t i = 0; i * stride < below_.size(); ++i)
        std::memcpy(below_.data() + i * stride, img_->Row(belowFirst_ + L_INT(i)), stride);
}

// Rows beyond the image repeat its edge row. Rows inside the band come from the live image, so a
// caller must read them before overwriting them; rows outside it must lie within the radius.
const uint8_t *BandSource::Row(L_INT y) const
{
    y = std::clamp<L_INT>(y, 0, img_->height - 1);
    size_t stride = size_t(img_->stride);
    if (y < band_.first) return above_.data() + size_t(y - aboveFirst_) * stride;
    if (y >= band_.end) return below_.data() + size_t(y - belowFirst_) * stride;
    return img_->Row(y);
}

L_INT PaddedRing::Allocate(L_INT width, L_INT pixelBytes, L_INT count, L_INT pad)
{
    width_ = width;
    pb_ = pixelBytes;
    count_ = std::max<L_INT>(count, 1);
    pad_ = pad;
    stride_ = size_t(width + 2 * pad) * size_t(pixelBytes);
    return Reserve(data_, stride_ * size_t(count_));
}

// Repeats the edge pixels pad times on both sides, so A B C with a pad of 2 is stored as A A A B C
// C C and a filter needs no edge test.
void PaddedRing::Load(L_INT y, const uint8_t *row)
{
    uint8_t *d = Slot(y);
    size_t pb = size_t(pb_), n = size_t(width_) * pb;
    std::memcpy(d, row, n);
    for (L_INT k = 1; k <= pad_; ++k) {
        std::memcpy(d - size_t(k) * pb, row, pb);
        std::memcpy(d + n + size_t(k - 1) * pb, row + n - pb, pb);
    }
}

// Finds the smallest shift s for which m = 2^s / d, rounded up, gives the exact quotient for
// values up to most. The rounding error e is small enough once most * e < 2^s. For d = 3 and most
// = 255 that is s = 9 and m = 171: 255 * 171 >> 9 = 85. A divisor of 0 or 1 keeps the default
// members.
Divider::Divider(uint32_t d, uint32_t most)
{
    if (d <= 1) return;
    using u128 = unsigned __int128;
    for (int s = 0; s < 64; ++s) {
        u128 p = u128(1) << s, m = (p + d - 1) / d, e = m * d - p;
        if (u128(most) * e < p && u128(most) * m < (u128(1) << 64)) {
            mul = uint64_t(m);
            shift = s;
            break;
        }
    }
    if (most > 0xFFFF) return;
    // Looks for a second multiplier that fits 16 bits, with the first 16 places of the shift left
    // to a high-half multiply. Because m grows with s, the search stops once it exceeds 0xFFFF.
    for (int s = 16; s < 32; ++s) {
        uint64_t p = uint64_t(1) << s, m = (p + d - 1) / d, e = m * d - p;
        if (m > 0xFFFF) break;
        if (uint64_t(most) * e < p) {
            mul16 = uint16_t(m);
            shift16 = s - 16;
            break;
        }
    }
}

}  // namespace imaging::proc
