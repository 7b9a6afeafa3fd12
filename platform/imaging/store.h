// The pixel store behind IMGBITMAP records, and the in-memory image that the
// codecs produce and consume.
#pragma once

#include "imaging/l_lib.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace imaging {

constexpr L_INT kMaxDimension = 65535;
constexpr uint64_t kMaxBytes = 1ull << 30;
// Dots per inch; far above any scanner or printer, and every format's
// field (JFIF's 16 bits, pels per metre in 32) holds it.
constexpr L_INT kMaxResolution = 65535;

// A resolution in dots per inch, read from a file or given by a caller:
// 0 when unknown or not a positive number, at most kMaxResolution.
L_INT ClampDpi(double dpi);
inline L_INT DpiFromPerCm(double perCm) { return ClampDpi(perCm * 2.54); }
inline L_INT DpiFromPerMetre(double perMetre) { return ClampDpi(perMetre * 0.0254); }
inline uint32_t PelsPerMetre(L_INT dpi) { return uint32_t((int64_t(ClampDpi(dpi)) * 10000 + 127) / 254); }

// Pixel memory straight from calloc: the pages of a large image come from
// the system already zero, so nothing writes them before the pixels do.  A
// vector of it starts zeroed when it grows from empty (as AllocImage makes
// it); growing one in place may show bytes it held before.
template <class T> struct ZeroedAllocator {
    using value_type = T;
    ZeroedAllocator() = default;
    template <class U> ZeroedAllocator(const ZeroedAllocator<U> &) {}
    T *allocate(size_t n)
    {
        void *p = std::calloc(n, sizeof(T));
        if (!p) throw std::bad_alloc();
        return static_cast<T *>(p);
    }
    void deallocate(T *p, size_t) { std::free(p); }
    // Value-initialised elements are the zeros calloc gave.
    template <class U> void construct(U *) {}
    template <class U, class... A> void construct(U *p, A &&...a) { ::new (static_cast<void *>(p)) U(std::forward<A>(a)...); }
    template <class U> bool operator==(const ZeroedAllocator<U> &) const { return true; }
};
using ImageBytes = std::vector<uint8_t, ZeroedAllocator<uint8_t>>;

// Rows top-down, stride 4-byte aligned.  16 bits: x-R5-G5-B5 little-endian;
// 24/32 bits: bytes in `order` (ORDER_BGR: B,G,R[,X]).
struct Image {
    L_INT width = 0, height = 0, bpp = 0;
    L_INT stride = 0;
    L_INT order = ORDER_BGR;
    L_INT xres = 0, yres = 0;
    L_INT colors = 0;  // palette entries in use (depths up to 8)
    std::array<L_RGBQUAD, 256> palette{};
    ImageBytes data;

    uint8_t *Row(L_INT y) { return data.data() + size_t(y) * size_t(stride); }
    const uint8_t *Row(L_INT y) const { return data.data() + size_t(y) * size_t(stride); }
    L_INT RowBytes() const { return L_INT((int64_t(width) * bpp + 7) / 8); }
};

bool ValidDepth(L_INT bpp);
L_INT StrideFor(L_INT width, L_INT bpp);
// Allocates zeroed pixels and a default palette (grey ramp; 1 bit black/white).
// LERR_INVALID_SIZE, LERR_INVALID_BITS or LERR_NO_MEMORY on failure.
L_INT AllocImage(Image &img, L_INT width, L_INT height, L_INT bpp, L_INT order = ORDER_BGR);
void SetGreyPalette(Image &img);
// Zeroes the X byte of each 32-bit pixel; DIB files leave it undefined.
void ClearXBytes(Image &img);

// Pixel as 0x00RRGGBB.
uint32_t GetRGB(const Image &img, L_INT x, L_INT y);
// Depth and order conversion; the result keeps the resolution.
L_INT ConvertImage(const Image &src, L_INT bpp, L_INT order, Image &dst);
bool IsGreyPalette(const Image &img);
// 24 bits: turns BGR into RGB or back, in place.
void SwapRedBlue(Image &img);

// The handle table.  Attach moves the image into a new slot of the record.
L_INT Attach(IMGBITMAP *bmp, std::unique_ptr<Image> img);
std::shared_ptr<Image> Lookup(const IMGBITMAP *bmp);
// Puts the record's visible fields in step with its image.
void SyncRecord(IMGBITMAP *bmp, const Image &img);
L_INT Release(IMGBITMAP *bmp);

}  // namespace imaging
