// Simple pixel operations; each works on a copy and commits on success.
#include "imaging/process.h"
#include "imaging/store.h"

#include <cstring>

using imaging::Image;

namespace {

L_INT Commit(IMGBITMAP *bmp, const std::shared_ptr<Image> &target, Image &&result)
{
    *target = std::move(result);
    imaging::SyncRecord(bmp, *target);
    return LSUCCESS;
}

uint32_t Bits(const Image &img, const uint8_t *row, L_INT x)
{
    switch (img.bpp) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
    default: {
        uint32_t v = 0;
        for (int i = 0; i < img.bpp / 8; ++i) v |= uint32_t(row[size_t(x) * (img.bpp / 8) + i]) << (8 * i);
        return v;
    }
    }
}

void SetBits(const Image &img, uint8_t *row, L_INT x, uint32_t v)
{
    switch (img.bpp) {
    case 1: {
        uint8_t m = uint8_t(0x80 >> (x & 7));
        row[x >> 3] = v ? (row[x >> 3] | m) : (row[x >> 3] & uint8_t(~m));
        break;
    }
    case 4:
        row[x >> 1] = (x & 1) ? uint8_t((row[x >> 1] & 0xF0) | v) : uint8_t((row[x >> 1] & 0x0F) | (v << 4));
        break;
    default:
        for (int i = 0; i < img.bpp / 8; ++i) row[size_t(x) * (img.bpp / 8) + i] = uint8_t(v >> (8 * i));
    }
}

}  // namespace

L_INT L_FlipBitmap(IMGBITMAP *pBitmap)
{
    auto img = imaging::Lookup(pBitmap);
    if (!img) return LERR_INVALID_BITMAP;
    std::vector<uint8_t> tmp(size_t(img->stride));
    for (L_INT y = 0; y < img->height / 2; ++y) {
        uint8_t *a = img->Row(y), *b = img->Row(img->height - 1 - y);
        std::memcpy(tmp.data(), a, tmp.size());
        std::memcpy(a, b, tmp.size());
        std::memcpy(b, tmp.data(), tmp.size());
    }
    return LSUCCESS;
}

L_INT L_ReverseBitmap(IMGBITMAP *pBitmap)
{
    auto img = imaging::Lookup(pBitmap);
    if (!img) return LERR_INVALID_BITMAP;
    Image out = *img;
    for (L_INT y = 0; y < img->height; ++y)
        for (L_INT x = 0; x < img->width; ++x) SetBits(out, out.Row(y), img->width - 1 - x, Bits(*img, img->Row(y), x));
    return Commit(pBitmap, img, std::move(out));
}

L_INT L_InvertBitmap(IMGBITMAP *pBitmap)
{
    auto img = imaging::Lookup(pBitmap);
    if (!img) return LERR_INVALID_BITMAP;
    if (img->bpp <= 8) {
        for (int i = 0; i < (1 << img->bpp); ++i) {
            L_RGBQUAD &q = img->palette[i];
            q.rgbRed = uint8_t(~q.rgbRed); q.rgbGreen = uint8_t(~q.rgbGreen); q.rgbBlue = uint8_t(~q.rgbBlue);
        }
        return LSUCCESS;
    }
    for (L_INT y = 0; y < img->height; ++y) {
        uint8_t *r = img->Row(y);
        if (img->bpp == 16) {
            for (L_INT x = 0; x < img->width; ++x) { r[2 * x] = uint8_t(~r[2 * x]); r[2 * x + 1] ^= 0x7F; }
        } else {
            int n = img->bpp / 8;
            for (L_INT x = 0; x < img->width; ++x)
                for (int c = 0; c < 3; ++c) r[size_t(x) * n + c] = uint8_t(~r[size_t(x) * n + c]);
        }
    }
    return LSUCCESS;
}

L_INT L_GrayScaleBitmap(IMGBITMAP *pBitmap)
{
    auto img = imaging::Lookup(pBitmap);
    if (!img) return LERR_INVALID_BITMAP;
    Image out;
    L_INT rc = imaging::AllocImage(out, img->width, img->height, 8, img->order);
    if (rc != LSUCCESS) return rc;
    out.xres = img->xres;
    out.yres = img->yres;
    for (L_INT y = 0; y < img->height; ++y)
        for (L_INT x = 0; x < img->width; ++x) {
            uint32_t c = imaging::GetRGB(*img, x, y);
            out.Row(y)[x] = uint8_t((((c >> 16) & 0xFF) * 299 + ((c >> 8) & 0xFF) * 587 + (c & 0xFF) * 114 + 500) / 1000);
        }
    rc = Commit(pBitmap, img, std::move(out));
    pBitmap->bFlags2 |= BMF2_GRAY;
    return rc;
}
