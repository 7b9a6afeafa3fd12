/*
 * Keeps decoded images in a process-wide table behind integer handles and converts their pixels
 * between depths. Attach puts an image in a slot and writes its handle into the caller's record,
 * Lookup turns the handle back into a shared pointer, and Release empties the slot and makes old
 * handles stale. AllocImage sets up the geometry, zeroed pixels and default palette that
 * ConvertImage then fills. The conversions go through one common form, 0x00RRGGBB, except where
 * indexes or whole bytes can be carried over directly. The table has a lock, the pixels have none.
 */
#include "imaging/store.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

namespace imaging {

namespace {

constexpr ULONG kSignature = 0x4D424D51;  // "QMBM"

// The generation is part of each handle given out for the slot and changes on release, so a handle
// kept from an earlier image no longer matches once the slot is reused.
struct Slot {
    uint16_t generation = 1;
    std::shared_ptr<Image> image;
};

// Guards both gSlots and gFree; gFree holds the indexes of emptied slots.
std::mutex gTableLock;
std::vector<Slot> gSlots;
std::vector<uint32_t> gFree;

// The low 16 bits hold the slot index plus one, the high bits the generation. A nonzero handle
// whose low half is zero wraps to index 0xFFFFFFFF, which the callers' bounds check turns away.
bool DecodeHandle(ULONG h, uint32_t *index, uint16_t *gen)
{
    if (h == 0) return false;
    *index = (h & 0xFFFF) - 1;
    *gen = uint16_t(h >> 16);
    return true;
}

}  // namespace

bool ValidDepth(L_INT bpp)
{
    return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

L_INT StrideFor(L_INT width, L_INT bpp)
{
    // Rows are padded to 32 bits: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 = 8 words, 32
    // bytes. The product is taken in 64 bits so that a wide row can't overflow.
    return L_INT(((int64_t(width) * bpp + 31) / 32) * 4);
}

void ClearXBytes(Image &img)
{
    if (img.bpp != 32) return;
    for (L_INT y = 0; y < img.height; ++y)
        for (L_INT x = 0; x < img.width; ++x) img.Row(y)[4 * x + 3] = 0;
}

// Spreads the ramp over the full range at each palette depth: 4 bits give 16 entries in steps of
// 17 (0, 17 .. 255), 1 bit gives black and white. Deeper images end with no colours.
void SetGreyPalette(Image &img)
{
    img.palette = {};
    if (img.bpp > 8) {
        img.colors = 0;
        return;
    }
    int n = 1 << img.bpp;
    img.colors = n;
    for (int i = 0; i < n; ++i) {
        uint8_t v = uint8_t(i * 255 / (n - 1));
        img.palette[i] = L_RGBQUAD{v, v, v, 0};
    }
}

// The image is changed only after the new block exists, so on an error return it still has its old
// pixels and geometry. An order other than ORDER_RGB is stored as ORDER_BGR, and the resolution is
// left for the caller to set.
L_INT AllocImage(Image &img, L_INT width, L_INT height, L_INT bpp, L_INT order)
{
    if (!ValidDepth(bpp)) return LERR_INVALID_BITS;
    if (width < 1 || height < 1 || width > kMaxDimension || height > kMaxDimension)
        return LERR_INVALID_SIZE;
    L_INT stride = StrideFor(width, bpp);
    uint64_t bytes = uint64_t(stride) * uint64_t(height);
    if (bytes > kMaxBytes) return LERR_NO_MEMORY;
    try {
        // A fresh block, zero without a pass over it.
        ImageBytes fresh;
        fresh.resize(size_t(bytes));
        img.data = std::move(fresh);
    } catch (const std::bad_alloc &) {
        return LERR_NO_MEMORY;
    }
    img.width = width;
    img.height = height;
    img.bpp = bpp;
    img.stride = stride;
    img.order = (order == ORDER_RGB) ? ORDER_RGB : ORDER_BGR;
    SetGreyPalette(img);
    return LSUCCESS;
}

static uint32_t IndexAt(const Image &img, L_INT x, const uint8_t *row)
{
    switch (img.bpp) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F;
    default: return row[x];
    }
}

// Returns 0x00RRGGBB for any depth, with palette images resolved through their palette.
static uint32_t RGBAt(const Image &img, L_INT x, const uint8_t *row)
{
    switch (img.bpp) {
    case 1:
    case 4:
    case 8: {
        const L_RGBQUAD &q = img.palette[IndexAt(img, x, row)];
        return (uint32_t(q.rgbRed) << 16) | (uint32_t(q.rgbGreen) << 8) | q.rgbBlue;
    }
    case 16: {
        uint32_t v = row[2 * x] | (uint32_t(row[2 * x + 1]) << 8);
        uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        // Repeating the top bits in the low ones stretches 5 bits to the full 8: 31 becomes 255
        // and 16 becomes 132, where a plain shift would stop at 248.
        r = (r << 3) | (r >> 2);
        g = (g << 3) | (g >> 2);
        b = (b << 3) | (b >> 2);
        return (r << 16) | (g << 8) | b;
    }
    default: {
        const uint8_t *p = row + size_t(x) * (img.bpp / 8);
        if (img.order == ORDER_RGB) return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
        return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    }
    }
}

uint32_t GetRGB(const Image &img, L_INT x, L_INT y)
{
    return RGBAt(img, x, img.Row(y));
}

// Below 8 bits, pixels share a byte, so only this pixel's bits are replaced and its neighbours
// survive. At 1 bit, any nonzero value sets the pixel.
static void PutIndex(Image &img, L_INT x, uint8_t *row, uint32_t v)
{
    switch (img.bpp) {
    case 1: {
        uint8_t m = uint8_t(0x80 >> (x & 7));
        if (v) row[x >> 3] |= m; else row[x >> 3] &= uint8_t(~m);
        break;
    }
    case 4:
        if (x & 1) row[x >> 1] = uint8_t((row[x >> 1] & 0xF0) | (v & 0x0F));
        else row[x >> 1] = uint8_t((row[x >> 1] & 0x0F) | ((v & 0x0F) << 4));
        break;
    default: row[x] = uint8_t(v); break;
    }
}

static void PutRGB(Image &img, L_INT x, uint8_t *row, uint32_t rgb)
{
    uint8_t r = uint8_t(rgb >> 16), g = uint8_t(rgb >> 8), b = uint8_t(rgb);
    if (img.bpp == 16) {
        uint32_t v = (uint32_t(r >> 3) << 10) | (uint32_t(g >> 3) << 5) | (b >> 3);
        row[2 * x] = uint8_t(v);
        row[2 * x + 1] = uint8_t(v >> 8);
        return;
    }
    uint8_t *p = row + size_t(x) * (img.bpp / 8);
    if (img.order == ORDER_RGB) { p[0] = r; p[1] = g; p[2] = b; }
    else { p[0] = b; p[1] = g; p[2] = r; }
    if (img.bpp == 32) p[3] = 0;
}

bool IsGreyPalette(const Image &img)
{
    if (img.bpp > 8) return false;
    for (int i = 0; i < img.colors; ++i) {
        const L_RGBQUAD &q = img.palette[i];
        if (q.rgbRed != q.rgbGreen || q.rgbGreen != q.rgbBlue) return false;
    }
    return true;
}

// Judges the colours the pixels really show, not the palette, so an unused coloured entry doesn't
// matter. It stops at the first coloured pixel.
static bool AllGrey(const Image &img)
{
    for (L_INT y = 0; y < img.height; ++y) {
        const uint8_t *row = img.Row(y);
        for (L_INT x = 0; x < img.width; ++x) {
            uint32_t c = RGBAt(img, x, row);
            if (((c >> 16) & 0xFF) != ((c >> 8) & 0xFF) || ((c >> 8) & 0xFF) != (c & 0xFF)) return false;
        }
    }
    return true;
}

static const uint8_t kVga16[16][3] = {
    {0, 0, 0}, {128, 0, 0}, {0, 128, 0}, {128, 128, 0}, {0, 0, 128}, {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0},
    {255, 255, 0}, {0, 0, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};

// Weighted squared distance. The largest possible value, 9 * 255 * 255 = 585225, is below the
// starting bound, so the first entry is always accepted; on a tie the lower index stays.
static uint32_t Nearest(const Image &img, uint32_t rgb)
{
    int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    uint32_t best = 0;
    long bestd = 1L << 30;
    for (int i = 0; i < img.colors; ++i) {
        const L_RGBQUAD &q = img.palette[i];
        long dr = r - q.rgbRed, dg = g - q.rgbGreen, db = b - q.rgbBlue;
        long d = dr * dr * 3 + dg * dg * 4 + db * db * 2;
        if (d < bestd) { bestd = d; best = uint32_t(i); if (d == 0) break; }
    }
    return best;
}

void SwapRedBlue(Image &img)
{
    if (img.bpp != 24) return;
    for (L_INT y = 0; y < img.height; ++y) {
        uint8_t *p = img.Row(y);
        for (L_INT x = 0; x < img.width; ++x, p += 3) std::swap(p[0], p[2]);
    }
    // The order flag must flip together with the bytes, or every later read would show red and
    // blue exchanged.
    img.order = img.order == ORDER_RGB ? ORDER_BGR : ORDER_RGB;
}

// 24 and 32 bits to 24 or 32, a row at a time: the pixel loop of the
// general path costs a switch per pixel, and colour pages are most of the
// pixels this library moves.
static void ConvertTrueColourRow(const Image &src, const uint8_t *s, Image &dst, uint8_t *d)
{
    const int sn = src.bpp / 8, dn = dst.bpp / 8;
    const bool swap = src.order != dst.order;
    for (L_INT x = 0; x < src.width; ++x, s += sn, d += dn) {
        d[0] = swap ? s[2] : s[0];
        d[1] = s[1];
        d[2] = swap ? s[0] : s[2];
        if (dn == 4) d[3] = 0;
    }
}

L_INT ConvertImage(const Image &src, L_INT bpp, L_INT order, Image &dst)
{
    if (bpp == 0) bpp = src.bpp;
    // This replaces dst's pixels before src is read, so the two must be different images.
    L_INT rc = AllocImage(dst, src.width, src.height, bpp, order);
    if (rc != LSUCCESS) return rc;
    dst.xres = src.xres;
    dst.yres = src.yres;
    // Up to 16 bits the byte order plays no part in how a pixel is read, so only 24 and 32 bits
    // need matching orders for a straight copy.
    if (bpp == src.bpp && (bpp <= 16 || dst.order == src.order)) {
        dst.data = src.data;
        dst.palette = src.palette;
        dst.colors = src.colors;
        return LSUCCESS;
    }
    if (bpp >= 24 && src.bpp >= 24) {
        for (L_INT y = 0; y < src.height; ++y) ConvertTrueColourRow(src, src.Row(y), dst, dst.Row(y));
        return LSUCCESS;
    }
    if (bpp > 8) {
        for (L_INT y = 0; y < src.height; ++y) {
            const uint8_t *s = src.Row(y);
            uint8_t *d = dst.Row(y);
            for (L_INT x = 0; x < src.width; ++x) PutRGB(dst, x, d, RGBAt(src, x, s));
        }
        return LSUCCESS;
    }
    int maxColors = 1 << bpp;
    // The source's colours all fit, so indexes carry over unchanged and no colour is approximated.
    if (src.bpp <= 8 && src.colors <= maxColors) {
        dst.palette = src.palette;
        dst.colors = maxColors;
        for (L_INT y = 0; y < src.height; ++y) {
            const uint8_t *s = src.Row(y);
            uint8_t *d = dst.Row(y);
            for (L_INT x = 0; x < src.width; ++x) PutIndex(dst, x, d, IndexAt(src, x, s));
        }
        return LSUCCESS;
    }
    // Fewer colours than the source has: a grey ramp for grey images, else a
    // fixed palette (black/white, the 16 VGA colours, a 6x6x6 cube).
    bool grey = AllGrey(src);
    bool threshold = false;
    if (grey || bpp == 1) {
        SetGreyPalette(dst);
        threshold = (bpp == 1);
    } else if (bpp == 4) {
        dst.colors = 16;
        for (int i = 0; i < 16; ++i) dst.palette[i] = L_RGBQUAD{kVga16[i][2], kVga16[i][1], kVga16[i][0], 0};
    } else {
        // Index = red * 36 + green * 6 + blue, with levels 0 to 5 in steps of 51. The index
        // formula in the pixel loop relies on this layout.
        dst.colors = 216;
        for (int i = 0; i < 216; ++i)
            dst.palette[i] = L_RGBQUAD{uint8_t((i % 6) * 51), uint8_t((i / 6 % 6) * 51), uint8_t((i / 36) * 51), 0};
        for (int i = 216; i < 256; ++i) dst.palette[i] = L_RGBQUAD{0, 0, 0, 0};
    }
    for (L_INT y = 0; y < src.height; ++y) {
        const uint8_t *s = src.Row(y);
        uint8_t *d = dst.Row(y);
        for (L_INT x = 0; x < src.width; ++x) {
            uint32_t c = RGBAt(src, x, s);
            // The weights add up to 1000, so a grey pixel keeps its exact value. Grey 100 at 4
            // bits then gives (100 * 15 + 127) / 255 = 6, shown as 102. In the cube, (200, 100,
            // 50) rounds to levels 4, 2, 1, index 157, shown as (204, 102, 51).
            uint32_t lum = (((c >> 16) & 0xFF) * 299 + ((c >> 8) & 0xFF) * 587 + (c & 0xFF) * 114) / 1000;
            uint32_t idx;
            if (threshold) idx = lum >= 128 ? 1 : 0;
            else if (grey) idx = (lum * (maxColors - 1) + 127) / 255;
            else if (bpp == 8)
                idx = ((((c >> 16) & 0xFF) + 25) / 51) * 36 + ((((c >> 8) & 0xFF) + 25) / 51) * 6 + ((c & 0xFF) + 25) / 51;
            else idx = Nearest(dst, c);
            PutIndex(dst, x, d, idx);
        }
    }
    return LSUCCESS;
}

// ---- handle table ----------------------------------------------------------

L_INT Attach(IMGBITMAP *bmp, std::unique_ptr<Image> img)
{
    // Ownership passes in here: if the table is full, the image is freed on return and the record
    // stays untouched.
    std::shared_ptr<Image> shared(std::move(img));
    uint32_t index;
    uint16_t gen;
    {
        std::lock_guard<std::mutex> lock(gTableLock);
        if (!gFree.empty()) {
            index = gFree.back();
            gFree.pop_back();
        } else {
            // Index plus one must fit the handle's low 16 bits, so the highest index is 0xFFFE.
            if (gSlots.size() >= 0xFFFF) return LERR_NO_MEMORY;
            gSlots.emplace_back();
            index = uint32_t(gSlots.size() - 1);
        }
        gSlots[index].image = shared;
        gen = gSlots[index].generation;
    }
    bmp->ulSignature = kSignature;
    // Slot 2 at generation 5 gives 0x00050003. Adding one keeps slot 0 from having a zero low
    // half.
    bmp->hPixels = (ULONG(gen) << 16) | (index + 1);
    SyncRecord(bmp, *shared);
    bmp->bFlags |= BMF_ALLOCATED;
    return LSUCCESS;
}

std::shared_ptr<Image> Lookup(const IMGBITMAP *bmp)
{
    if (!bmp) return nullptr;
    uint32_t index;
    uint16_t gen;
    if (!DecodeHandle(bmp->hPixels, &index, &gen)) return nullptr;
    std::lock_guard<std::mutex> lock(gTableLock);
    if (index >= gSlots.size() || gSlots[index].generation != gen) return nullptr;
    // The caller gets a share of its own, so the image outlives a Release made by another thread
    // while it is in use.
    return gSlots[index].image;
}

// The record holds copies of these values, so it must be synced again whenever the image's
// geometry, order, resolution or colour count changes.
void SyncRecord(IMGBITMAP *bmp, const Image &img)
{
    bmp->lWidth = img.width;
    bmp->lHeight = img.height;
    bmp->lBitsPerPixel = img.bpp;
    bmp->lBytesPerLine = img.stride;
    bmp->lOrder = img.order;
    bmp->lViewPerspective = 0;
    bmp->lXResolution = img.xres;
    bmp->lYResolution = img.yres;
    bmp->lColors = img.bpp <= 8 ? img.colors : 0;
}

L_INT Release(IMGBITMAP *bmp)
{
    uint32_t index;
    uint16_t gen;
    if (!bmp || !DecodeHandle(bmp->hPixels, &index, &gen)) return LERR_INVALID_BITMAP;
    // Declared outside the locked block so that, if this is the last share, the pixels are freed
    // after the lock is let go.
    std::shared_ptr<Image> dropped;
    {
        std::lock_guard<std::mutex> lock(gTableLock);
        if (index >= gSlots.size() || gSlots[index].generation != gen) return LERR_INVALID_BITMAP;
        dropped = std::move(gSlots[index].image);
        // Changing the generation makes other copies of this record's handle fail in Lookup and in
        // a second Release. It wraps from 0xFFFF to 1, skipping 0.
        gSlots[index].generation = uint16_t(gen == 0xFFFF ? 1 : gen + 1);
        gFree.push_back(index);
    }
    bmp->hPixels = 0;
    bmp->bFlags &= uint8_t(~BMF_ALLOCATED);
    return LSUCCESS;
}

}  // namespace imaging
