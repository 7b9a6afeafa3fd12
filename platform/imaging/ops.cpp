// Simple pixel operations.  Flip, mirror, invert and grey scale of an 8-bit
// image work in place, a row at a time; grey scale of other depths makes its
// one new 8-bit image.
#include "imaging/bands.h"
#include "imaging/inplace.h"
#include "imaging/process.h"
#include "imaging/store.h"

#include <algorithm>
#include <array>
#include <cstring>

using imaging::Image;

namespace {

// The result is moved into the Image the shared pointer already owns, so the handle in the record
// and other holders of the pointer reach the new pixels. The record is synced from the target
// after the move, because result has given up its contents by then.
L_INT Commit(IMGBITMAP *bmp, const std::shared_ptr<Image> &target, Image &&result)
{
    *target = std::move(result);
    imaging::SyncRecord(bmp, *target);
    return LSUCCESS;
}

}  // namespace

namespace {

// 1 and 4-bit rows: the bytes reversed (with their bits or halves), then
// moved left by the unused bits of the last byte, which keep what they held.
const std::array<uint8_t, 256> kReversedBits = [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i)
        for (int b = 0; b < 8; ++b)
            if (i & (1 << b)) t[size_t(i)] |= uint8_t(0x80 >> b);
    return t;
}();

// Needs a width of at least 1, since the last byte is read at once. Three 4-bit pixels in 12 3F
// have pad 4: the swap gives F3 21, the shift gives 32 1F, which is pixels 3, 2, 1 with the unused
// F still in place.
void MirrorPackedRow(uint8_t *r, L_INT width, L_INT bpp)
{
    const size_t n = size_t((int64_t(width) * bpp + 7) / 8);
    const int used = int((int64_t(width) * bpp) % 8), pad = used ? 8 - used : 0;
    // Saved before the swap overwrites it; its unused low bits are put back at the end.
    const uint8_t last = r[n - 1];
    auto flip = [bpp](uint8_t v) { return bpp == 1 ? kReversedBits[v] : uint8_t((v << 4) | (v >> 4)); };
    for (size_t i = 0, j = n - 1; i < j; ++i, --j) {
        uint8_t a = flip(r[i]);
        r[i] = flip(r[j]);
        r[j] = a;
    }
    // With an odd byte count the loop stops short of the middle byte, which stays where it is but
    // still needs its own pixels reversed.
    if (n % 2) r[n / 2] = flip(r[n / 2]);
    if (!pad) return;
    // Runs upwards so that r[i + 1] is still unshifted when its high bits are taken.
    for (size_t i = 0; i + 1 < n; ++i) r[i] = uint8_t((r[i] << pad) | (r[i + 1] >> (8 - pad)));
    const uint8_t keep = uint8_t(0xFF << pad);
    r[n - 1] = uint8_t(((r[n - 1] << pad) & keep) | (last & ~keep));
}

// Swaps whole pixels, so the bytes within each keep their order. The memcpy calls let a row be
// read as T without any demand on its alignment.
template <class T> void MirrorUnits(uint8_t *r, L_INT width)
{
    for (L_INT i = 0, j = width - 1; i < j; ++i, --j) {
        T a, b;
        std::memcpy(&a, r + size_t(i) * sizeof(T), sizeof(T));
        std::memcpy(&b, r + size_t(j) * sizeof(T), sizeof(T));
        std::memcpy(r + size_t(i) * sizeof(T), &b, sizeof(T));
        std::memcpy(r + size_t(j) * sizeof(T), &a, sizeof(T));
    }
}

void MirrorRow(uint8_t *r, L_INT width, L_INT bpp)
{
    switch (bpp) {
    case 1:
    case 4: MirrorPackedRow(r, width, bpp); break;
    case 8: std::reverse(r, r + width); break;
    case 16: MirrorUnits<uint16_t>(r, width); break;
    case 32: MirrorUnits<uint32_t>(r, width); break;
    // A 24-bit pixel has no integer type of its size, so its three bytes are swapped one by one.
    default:
        for (L_INT i = 0, j = width - 1; i < j; ++i, --j) {
            uint8_t *a = r + size_t(i) * 3, *b = r + size_t(j) * 3;
            std::swap(a[0], b[0]);
            std::swap(a[1], b[1]);
            std::swap(a[2], b[2]);
        }
    }
}

// x / 1000 for x up to 255500, as (x / 8) / 125 by a multiply and a shift.
inline uint32_t Lum1000(uint32_t x) { return ((x >> 3) * 33555u) >> 22; }

inline uint8_t Lum(const L_RGBQUAD &q)
{
    // The weights add up to 1000 and the 500 rounds to nearest. White gives 255500 and so 255;
    // pure red gives 76745 and so 76.
    return uint8_t(Lum1000(q.rgbRed * 299u + q.rgbGreen * 587u + q.rgbBlue * 114u + 500u));
}

// One row as 8-bit grey levels.
void GreyRow(const Image &src, L_INT y, uint8_t *d, const imaging::proc::LevelRows *levels)
{
    const uint8_t *s = src.Row(y);
    if (src.bpp >= 24) {
        // Green is the middle byte in both orders; only red and blue change places. The step pb
        // carries the loop past the fourth byte of a 32-bit pixel.
        const size_t pb = size_t(src.bpp / 8), ri = src.order == ORDER_RGB ? 0 : 2, bi = 2 - ri;
        for (L_INT x = 0; x < src.width; ++x, s += pb)
            d[x] = uint8_t(Lum1000(s[ri] * 299u + s[1] * 587u + s[bi] * 114u + 500u));
        return;
    }
    if (src.bpp == 16) {
        for (L_INT x = 0; x < src.width; ++x) {
            uint32_t c = imaging::GetRGB(src, x, y);
            d[x] = uint8_t(Lum1000(((c >> 16) & 0xFF) * 299 + ((c >> 8) & 0xFF) * 587 + (c & 0xFF) * 114 + 500));
        }
        return;
    }
    // Only depths below 16 get here, so levels is not touched for the deeper ones.
    levels->Row(s, d);
}

}  // namespace

L_INT L_FlipBitmap(IMGBITMAP *pBitmap)
{
    auto img = imaging::Lookup(pBitmap);
    if (!img) return LERR_INVALID_BITMAP;
    Image &m = *img;
    // Pairs of rows swapped through a small buffer of their own.
    imaging::ForEachBand(m.height / 2, size_t(m.stride) * 2, [&m](imaging::RowBand b) {
        uint8_t tmp[4096];
        // Row y of the upper half is paired with row height - 1 - y, so no two bands touch the
        // same row, and the middle row of an odd height stays put. A stride of 10000 goes through
        // tmp as 4096, 4096 and 1808 bytes.
        for (L_INT y = b.first; y < b.end; ++y) {
            uint8_t *a = m.Row(y), *c = m.Row(m.height - 1 - y);
            for (size_t i = 0, n = size_t(m.stride); i < n; i += sizeof tmp) {
                size_t k = std::min(sizeof tmp, n - i);
                std::memcpy(tmp, a + i, k);
                std::memcpy(a + i, c + i, k);
                std::memcpy(c + i, tmp, k);
            }
        }
    });
    return LSUCCESS;
}

L_INT L_ReverseBitmap(IMGBITMAP *pBitmap)
{
    auto img = imaging::Lookup(pBitmap);
    if (!img) return LERR_INVALID_BITMAP;
    Image &m = *img;
    imaging::ForEachBand(m.height, size_t(m.RowBytes()), [&m](imaging::RowBand b) {
        for (L_INT y = b.first; y < b.end; ++y) MirrorRow(m.Row(y), m.width, m.bpp);
    });
    return LSUCCESS;
}

L_INT L_InvertBitmap(IMGBITMAP *pBitmap)
{
    auto img = imaging::Lookup(pBitmap);
    if (!img) return LERR_INVALID_BITMAP;
    // Up to 8 bits only the colour table is inverted, 2, 16 or 256 entries; the pixel indices stay
    // as they are.
    if (img->bpp <= 8) {
        for (int i = 0; i < (1 << img->bpp); ++i) {
            L_RGBQUAD &q = img->palette[i];
            q.rgbRed = uint8_t(~q.rgbRed); q.rgbGreen = uint8_t(~q.rgbGreen); q.rgbBlue = uint8_t(~q.rgbBlue);
        }
        return LSUCCESS;
    }
    Image &m = *img;
    imaging::ForEachBand(m.height, size_t(m.RowBytes()), [&m](imaging::RowBand b) {
        for (L_INT y = b.first; y < b.end; ++y) {
            uint8_t *r = m.Row(y);
            if (m.bpp == 16) {
                // The mask 0x7F leaves the top bit of the second byte alone, so only 15 bits of
                // the pixel are inverted.
                for (L_INT x = 0; x < m.width; ++x) { r[2 * x] = uint8_t(~r[2 * x]); r[2 * x + 1] ^= 0x7F; }
            } else if (m.bpp == 24) {
                for (size_t i = 0, n = size_t(m.width) * 3; i < n; ++i) r[i] = uint8_t(~r[i]);
            } else {
                // The fourth byte of a 32-bit pixel is no colour.
                for (L_INT x = 0; x < m.width; ++x, r += 4) {
                    r[0] = uint8_t(~r[0]); r[1] = uint8_t(~r[1]); r[2] = uint8_t(~r[2]);
                }
            }
        }
    });
    return LSUCCESS;
}

L_INT L_GrayScaleBitmap(IMGBITMAP *pBitmap)
{
    auto img = imaging::Lookup(pBitmap);
    if (!img) return LERR_INVALID_BITMAP;
    Image &src = *img;
    if (src.bpp == 8) {
        // Same depth: each index becomes the grey level of its colour.
        uint8_t lut[256];
        // The levels must be taken before SetGreyPalette replaces the colours they come from. An
        // index whose colour is pure red maps to 76.
        for (int i = 0; i < 256; ++i) lut[i] = Lum(src.palette[size_t(i)]);
        imaging::ForEachBand(src.height, size_t(src.width), [&src, &lut](imaging::RowBand b) {
            for (L_INT y = b.first; y < b.end; ++y) imaging::proc::MapBytes(src.Row(y), size_t(src.width), lut);
        });
        imaging::SetGreyPalette(src);
        imaging::SyncRecord(pBitmap, src);
        // Set after the sync, so that nothing the sync writes to the record can undo it.
        pBitmap->bFlags2 |= BMF2_GRAY;
        return LSUCCESS;
    }
    Image out;
    L_INT rc = imaging::AllocImage(out, src.width, src.height, 8, src.order);
    // Nothing has been changed yet, so a failed allocation leaves the bitmap as it was.
    if (rc != LSUCCESS) return rc;
    // Commit replaces the whole Image, so the resolution has to be carried over by hand.
    out.xres = src.xres;
    out.yres = src.yres;
    // Below 16 bits each index through the grey levels of its colours.
    uint8_t lut[256];
    for (int i = 0; i < 256; ++i) lut[i] = Lum(src.palette[size_t(i)]);
    const imaging::proc::LevelRows levels(src, lut);
    imaging::ForEachBand(src.height, size_t(src.width) * 3, [&src, &out, &levels](imaging::RowBand b) {
        for (L_INT y = b.first; y < b.end; ++y) GreyRow(src, y, out.Row(y), &levels);
    });
    // src refers to the same Image as img, so from here on it is the new 8-bit image and the old
    // pixels are gone.
    rc = Commit(pBitmap, img, std::move(out));
    pBitmap->bFlags2 |= BMF2_GRAY;
    return rc;
}
