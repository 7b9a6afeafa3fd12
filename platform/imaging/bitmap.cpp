// Bitmap records: creation, rows, palettes, copies, the packed DIB.
#include "imaging/options.h"
#include "imaging/bands.h"
#include "imaging/store.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

using imaging::Image;

namespace imaging {

// The record is thread_local and starts zeroed, so options set on one thread are not seen on
// another, a band's thread included. The reference lets callers change the record in place.
IMGFILEOPTIONS &ThreadOptions()
{
    thread_local IMGFILEOPTIONS options{};
    return options;
}

// Reads the page number and clears it in one step, so a number set in the options serves one
// operation: a second call gives 0 until the options are set again.
L_INT TakePageNumber()
{
    IMGFILEOPTIONS &o = ThreadOptions();
    L_INT page = o.lPageNumber;
    o.lPageNumber = 0;
    return page;
}

}  // namespace imaging

L_INT L_InitLib(HAB)
{
    return LSUCCESS;
}

L_INT L_VersionInfo(IMGVERSION *pVersion)
{
    if (!pVersion) return LERR_INVALID_PARAMETER;
    std::memset(pVersion, 0, sizeof *pVersion);
    std::strncpy(pVersion->szProduct, "Quillmar Imaging", sizeof pVersion->szProduct - 1);
    pVersion->fProfessional = 1;
    pVersion->lMajor = 5;
    pVersion->lMinor = 2;
    std::strncpy(pVersion->szDate, __DATE__, sizeof pVersion->szDate - 1);
    std::strncpy(pVersion->szTime, __TIME__, sizeof pVersion->szTime - 1);
    return LSUCCESS;
}

// Fills in the record only and allocates no pixels. The whole record is overwritten, its handle
// too, so a bitmap it still holds must be freed before the call.
L_INT L_InitBitmap(IMGBITMAP *pBitmap, L_INT nWidth, L_INT nHeight, L_INT nBitsPerPixel)
{
    if (!pBitmap) return LERR_INVALID_PARAMETER;
    std::memset(pBitmap, 0, sizeof *pBitmap);
    pBitmap->ulSignature = 0x4D424D51;
    pBitmap->lWidth = nWidth;
    pBitmap->lHeight = nHeight;
    pBitmap->lBitsPerPixel = nBitsPerPixel;
    return LSUCCESS;
}

// The pixels are allocated before the record is touched, so a failed allocation leaves the
// caller's record as it was. The unnamed arguments have no effect.
L_INT L_CreateBitmap(IMGBITMAP *pBitmap, L_INT, L_INT nWidth, L_INT nHeight, L_INT nBitsPerPixel,
                     L_INT nOrder, const L_RGBQUAD *pPalette, L_INT)
{
    if (!pBitmap) return LERR_INVALID_PARAMETER;
    auto img = std::make_unique<Image>();
    L_INT rc = imaging::AllocImage(*img, nWidth, nHeight, nBitsPerPixel, nOrder);
    if (rc != LSUCCESS) return rc;
    // The caller's palette must hold the full table for the depth, not just the colours in use: at
    // 4 bits this copies 16 entries.
    if (pPalette && nBitsPerPixel <= 8) std::memcpy(img->palette.data(), pPalette, sizeof(L_RGBQUAD) << nBitsPerPixel);
    const IMGFILEOPTIONS &o = imaging::ThreadOptions();
    img->xres = o.lXResolution;
    img->yres = o.lYResolution;
    // The dithering method is the one field that outlives the clearing. It is read from the
    // caller's record, which must therefore be initialised before this call.
    LONG method = pBitmap->lDitheringMethod;
    std::memset(pBitmap, 0, sizeof *pBitmap);
    pBitmap->lDitheringMethod = method;
    return imaging::Attach(pBitmap, std::move(img));
}

L_INT L_FreeBitmap(IMGBITMAP *pBitmap)
{
    return imaging::Release(pBitmap);
}

// Makes a deep copy, pixels and palette. The new record is built aside and stored last, so a
// failure leaves pDst unchanged and pDst may be the same record as pSrc.
L_INT L_CopyBitmap(IMGBITMAP *pDst, const IMGBITMAP *pSrc)
{
    if (!pDst) return LERR_INVALID_PARAMETER;
    auto src = imaging::Lookup(pSrc);
    if (!src) return LERR_INVALID_BITMAP;
    std::unique_ptr<Image> copy;
    try {
        copy = std::make_unique<Image>(*src);
    } catch (const std::bad_alloc &) {
        return LERR_NO_MEMORY;
    }
    IMGBITMAP rec = *pSrc;
    // The copied fields include the source's handle. It is cleared so that the new record does not
    // go into Attach naming the source's pixels.
    rec.hPixels = 0;
    L_INT rc = imaging::Attach(&rec, std::move(copy));
    if (rc == LSUCCESS) *pDst = rec;
    return rc;
}

// Only checks that the record names a bitmap. Neither this nor L_ReleaseBitmap keeps a lock or a
// count, so calling them changes nothing.
L_INT L_AccessBitmap(IMGBITMAP *pBitmap)
{
    return imaging::Lookup(pBitmap) ? LSUCCESS : LERR_INVALID_BITMAP;
}

L_INT L_ReleaseBitmap(IMGBITMAP *pBitmap)
{
    return imaging::Lookup(pBitmap) ? LSUCCESS : LERR_INVALID_BITMAP;
}

// Turns a row and column into a byte offset and returns the byte count, cut at the end of the row.
// In a 24-bit row of 30 bytes, column 8 starts at byte 24, so a request for 20 bytes gives 6. The
// offset is set only when the arguments are accepted.
static L_INT RowSpan(const Image &img, L_INT nRow, L_INT nCol, L_INT nBytes, size_t *offset)
{
    if (nRow < 0 || nRow >= img.height || nCol < 0 || nCol >= img.width || nBytes < 0)
        return LERR_INVALID_PARAMETER;
    int64_t bit = int64_t(nCol) * img.bpp;
    // A copy must start on a whole byte: at 1 bit the column must be a multiple of 8, at 4 bits it
    // must be even.
    if (bit % 8) return LERR_INVALID_PARAMETER;
    L_INT start = L_INT(bit / 8);
    L_INT avail = img.RowBytes() - start;
    *offset = size_t(nRow) * img.stride + size_t(start);
    return nBytes < avail ? nBytes : avail;
}

L_INT L_PutBitmapRowCol(IMGBITMAP *pBitmap, const L_UCHAR *pBuffer, L_INT nRow, L_INT nCol, L_INT nBytes)
{
    auto img = imaging::Lookup(pBitmap);
    if (!img) return LERR_INVALID_BITMAP;
    if (!pBuffer) return LERR_INVALID_PARAMETER;
    size_t off;
    L_INT n = RowSpan(*img, nRow, nCol, nBytes, &off);
    // RowSpan returns a count or an error code in the same value. An error leaves off unset, so
    // nothing may be copied then; either value goes back to the caller.
    if (n > 0) std::memcpy(img->data.data() + off, pBuffer, size_t(n));
    return n;
}

L_INT L_GetBitmapRowCol(const IMGBITMAP *pBitmap, L_UCHAR *pBuffer, L_INT nRow, L_INT nCol, L_INT nBytes)
{
    auto img = imaging::Lookup(pBitmap);
    if (!img) return LERR_INVALID_BITMAP;
    if (!pBuffer) return LERR_INVALID_PARAMETER;
    size_t off;
    L_INT n = RowSpan(*img, nRow, nCol, nBytes, &off);
    if (n > 0) std::memcpy(pBuffer, img->data.data() + off, size_t(n));
    return n;
}

L_INT L_PutBitmapRow(IMGBITMAP *pBitmap, const L_UCHAR *pBuffer, L_INT nRow, L_INT nBytes)
{
    return L_PutBitmapRowCol(pBitmap, pBuffer, nRow, 0, nBytes);
}

L_INT L_GetBitmapRow(const IMGBITMAP *pBitmap, L_UCHAR *pBuffer, L_INT nRow, L_INT nBytes)
{
    return L_GetBitmapRowCol(pBitmap, pBuffer, nRow, 0, nBytes);
}

// The limit is the table size for the depth, not the number of colours in use. At 4 bits, index 10
// with 6 entries ends at 16 and passes; with 7 entries it is refused.
static L_INT PaletteSpan(const Image &img, L_INT nIndex, L_INT nCount)
{
    if (img.bpp > 8) return LERR_INVALID_BITS;
    L_INT size = 1 << img.bpp;
    if (nIndex < 0 || nCount < 0 || nIndex + nCount > size) return LERR_INVALID_PARAMETER;
    return LSUCCESS;
}

L_INT L_PutBitmapColors(IMGBITMAP *pBitmap, L_INT nIndex, L_INT nCount, const L_RGBQUAD *pColors)
{
    auto img = imaging::Lookup(pBitmap);
    if (!img) return LERR_INVALID_BITMAP;
    if (!pColors) return LERR_INVALID_PARAMETER;
    L_INT rc = PaletteSpan(*img, nIndex, nCount);
    if (rc != LSUCCESS) return rc;
    std::memcpy(&img->palette[size_t(nIndex)], pColors, sizeof(L_RGBQUAD) * size_t(nCount));
    // The count of colours only grows: writing entries 0 to 3 of a bitmap with 16 colours leaves
    // it at 16. The record's own count is kept in step with the image's.
    if (nIndex + nCount > img->colors) img->colors = nIndex + nCount;
    pBitmap->lColors = img->colors;
    return LSUCCESS;
}

L_INT L_GetBitmapColors(const IMGBITMAP *pBitmap, L_INT nIndex, L_INT nCount, L_RGBQUAD *pColors)
{
    auto img = imaging::Lookup(pBitmap);
    if (!img) return LERR_INVALID_BITMAP;
    if (!pColors) return LERR_INVALID_PARAMETER;
    L_INT rc = PaletteSpan(*img, nIndex, nCount);
    if (rc != LSUCCESS) return rc;
    std::memcpy(pColors, &img->palette[size_t(nIndex)], sizeof(L_RGBQUAD) * size_t(nCount));
    return LSUCCESS;
}

// Builds a single row in the bitmap's depth and order, then copies it over every row, so the
// colour is matched or converted for one row only.
L_INT L_FillBitmap(IMGBITMAP *pBitmap, L_COLORREF crFill)
{
    auto img = imaging::Lookup(pBitmap);
    if (!img) return LERR_INVALID_BITMAP;
    uint8_t r = uint8_t(crFill), g = uint8_t(crFill >> 8), b = uint8_t(crFill >> 16);
    // One row in the bitmap's own layout, repeated.
    Image row;
    if (img->bpp <= 8) {
        // The nearest colour of the bitmap's own palette.
        long best = 1L << 30;
        uint32_t idx = 0;
        for (int i = 0; i < (1 << img->bpp); ++i) {
            const L_RGBQUAD &q = img->palette[i];
            long d = long(q.rgbRed - r) * (q.rgbRed - r) + long(q.rgbGreen - g) * (q.rgbGreen - g) +
                     long(q.rgbBlue - b) * (q.rgbBlue - b);
            // The strict comparison keeps the lowest index when two entries are equally near. The
            // largest possible distance is 3 x 255 x 255 = 195075, well below the starting value,
            // so entry 0 is always taken first.
            if (d < best) { best = d; idx = uint32_t(i); }
        }
        // Repeats the index through a whole byte so that memset can fill the row: at 4 bits index
        // 10 becomes 0xAA, at 1 bit index 1 becomes 0xFF.
        uint8_t pattern = img->bpp == 1 ? (idx ? 0xFF : 0x00) : img->bpp == 4 ? uint8_t(idx * 0x11) : uint8_t(idx);
        L_INT rc = imaging::AllocImage(row, img->width, 1, img->bpp, img->order);
        if (rc != LSUCCESS) return rc;
        std::memset(row.data.data(), pattern, row.data.size());
    } else {
        // Deeper bitmaps go through a 24-bit row and ConvertImage, so a filled pixel has the same
        // value as a converted one.
        Image one;
        L_INT rc = imaging::AllocImage(one, img->width, 1, 24, ORDER_BGR);
        if (rc != LSUCCESS) return rc;
        for (L_INT x = 0; x < img->width; ++x) {
            uint8_t *p = one.Row(0) + 3 * x;
            p[0] = b; p[1] = g; p[2] = r;
        }
        rc = imaging::ConvertImage(one, img->bpp, img->order, row);
        if (rc != LSUCCESS) return rc;
    }
    Image &m = *img;
    // Both rows and image are captured by reference, which holds because ForEachBand waits for its
    // bands. All that can fail is done by now, as the bands require.
    imaging::ForEachBand(m.height, size_t(m.stride), [&m, &row](imaging::RowBand band) {
        for (L_INT y = band.first; y < band.end; ++y) std::memcpy(m.Row(y), row.Row(0), size_t(m.stride));
    });
    return LSUCCESS;
}

// ---- packed DIB ------------------------------------------------------------

namespace {
std::mutex gMemLock;
// The blocks handed out by L_ConvertToDIB and not yet freed, guarded by gMemLock. L_FreeMem
// accepts no other pointer.
std::set<void *> gBlocks;

void Put16(uint8_t *p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void Put32(uint8_t *p, uint32_t v) { Put16(p, v); Put16(p + 2, v >> 16); }
}  // namespace

// Returns one block: a 64-byte header, a palette of 4-byte entries for depths up to 8, then the
// rows bottom-up. The caller owns it and must give it back to L_FreeMem. Null means a bad bitmap,
// a failed conversion or no memory.
void *L_ConvertToDIB(const IMGBITMAP *pBitmap)
{
    auto src = imaging::Lookup(pBitmap);
    if (!src) return nullptr;
    Image conv;
    // img points at the source or at conv. Conv is declared outside the branch because the pointer
    // is used to the end of the function.
    const Image *img = src.get();
    if (img->bpp > 8 && !(img->bpp == 24 && img->order == ORDER_BGR)) {
        if (imaging::ConvertImage(*img, 24, ORDER_BGR, conv) != LSUCCESS) return nullptr;
        img = &conv;
    }
    uint32_t entries = img->bpp <= 8 ? (1u << img->bpp) : 0;
    size_t pels = size_t(img->stride) * size_t(img->height);
    size_t total = 64 + entries * 4 + pels;
    // The zero fill matters: header fields not set below and the fourth byte of each palette entry
    // are left as they are here.
    auto *block = static_cast<uint8_t *>(std::calloc(1, total));
    if (!block) return nullptr;
    Put32(block + 0, 64);
    Put32(block + 4, uint32_t(img->width));
    Put32(block + 8, uint32_t(img->height));
    Put16(block + 12, 1);
    Put16(block + 14, uint32_t(img->bpp));
    Put32(block + 20, uint32_t(pels));
    // Dots per inch to dots per metre, rounded to nearest: an inch is 0.0254 m, so 300 becomes
    // 3000127 / 254 = 11811.
    Put32(block + 24, uint32_t((img->xres * 10000 + 127) / 254));
    Put32(block + 28, uint32_t((img->yres * 10000 + 127) / 254));
    Put32(block + 32, entries);
    uint8_t *table = block + 64;
    for (uint32_t i = 0; i < entries; ++i) {
        table[4 * i] = img->palette[i].rgbBlue;
        table[4 * i + 1] = img->palette[i].rgbGreen;
        table[4 * i + 2] = img->palette[i].rgbRed;
    }
    uint8_t *bits = table + entries * 4;
    for (L_INT y = 0; y < img->height; ++y)
        std::memcpy(bits + size_t(img->height - 1 - y) * img->stride, img->Row(y), size_t(img->stride));
    std::lock_guard<std::mutex> lock(gMemLock);
    gBlocks.insert(block);
    return block;
}

// The address leaves the set before the memory is freed. The other way round, another thread could
// be given the same address by calloc and have its new entry erased here. Of two calls with one
// pointer, only the first finds it.
L_INT L_FreeMem(void *pMem)
{
    {
        std::lock_guard<std::mutex> lock(gMemLock);
        if (!pMem || gBlocks.erase(pMem) == 0) return LERR_INVALID_PARAMETER;
    }
    std::free(pMem);
    return LSUCCESS;
}

// Replaces the calling thread's whole record, the pending page number included; nothing is merged
// with earlier settings.
L_INT L_SetExtFileOption(const IMGFILEOPTIONS *pOptions)
{
    if (!pOptions) return LERR_INVALID_PARAMETER;
    imaging::ThreadOptions() = *pOptions;
    return LSUCCESS;
}

L_INT L_SetTIFFOption(const IMGFILEOPTIONS *pOptions)
{
    return L_SetExtFileOption(pOptions);
}

L_INT L_GetExtFileOption(IMGFILEOPTIONS *pOptions)
{
    if (!pOptions) return LERR_INVALID_PARAMETER;
    *pOptions = imaging::ThreadOptions();
    return LSUCCESS;
}
