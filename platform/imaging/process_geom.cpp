// Geometry: shear, rotation by any angle, resize by replication and
// resampling by interpolation; and the shared pieces of process.h.
#include "imaging/process.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace imaging::proc {

uint32_t PixelOf(const Image &img, L_COLORREF cr)
{
    int r = cr & 0xFF, g = (cr >> 8) & 0xFF, b = (cr >> 16) & 0xFF;
    if (img.bpp <= 8) {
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

L_INT Commit(IMGBITMAP *bmp, const std::shared_ptr<Image> &target, Image &&result)
{
    bool grey = result.bpp == 8 && IsGreyPalette(result);
    *target = std::move(result);
    SyncRecord(bmp, *target);
    if (!grey) bmp->bFlags2 &= uint8_t(~BMF2_GRAY);
    return LSUCCESS;
}

}  // namespace imaging::proc

using imaging::Image;
using namespace imaging::proc;

L_INT L_ShearBitmap(IMGBITMAP *pBitmap, L_INT nAngle, L_INT fHorizontal, L_COLORREF crFill)
{
    auto img = imaging::Lookup(pBitmap);
    if (!img) return LERR_INVALID_BITMAP;
    if (nAngle < -4500 || nAngle > 4500) return LERR_INVALID_PARAMETER;
    if (nAngle == 0) return LSUCCESS;
    double t = std::tan(nAngle * M_PI / 18000.0);
    L_INT across = fHorizontal ? img->height : img->width;
    L_INT extra = L_INT(std::lround(std::fabs(t) * (across - 1)));
    Image out;
    L_INT rc = fHorizontal ? Like(*img, img->width + extra, img->height, out)
                           : Like(*img, img->width, img->height + extra, out);
    if (rc != LSUCCESS) return rc;
    uint32_t fill = PixelOf(*img, crFill);
    for (L_INT y = 0; y < out.height; ++y) {
        uint8_t *d = out.Row(y);
        for (L_INT x = 0; x < out.width; ++x) {
            L_INT sx = x, sy = y;
            // A positive angle leans the top to the right (or the right side up).
            if (fHorizontal)
                sx = x - L_INT(std::lround(t > 0 ? t * (img->height - 1 - y) : -t * y));
            else
                sy = y - L_INT(std::lround(t > 0 ? t * (img->width - 1 - x) : -t * x));
            uint32_t v = (sx >= 0 && sy >= 0 && sx < img->width && sy < img->height) ? PixelAt(*img, img->Row(sy), sx) : fill;
            SetPixel(out, d, x, v);
        }
    }
    return Commit(pBitmap, img, std::move(out));
}

L_INT L_SizeBitmap(IMGBITMAP *pBitmap, L_INT nWidth, L_INT nHeight)
{
    auto img = imaging::Lookup(pBitmap);
    if (!img) return LERR_INVALID_BITMAP;
    if (nWidth <= 0 || nHeight <= 0) return LERR_INVALID_SIZE;
    Image out;
    L_INT rc = Like(*img, nWidth, nHeight, out);
    if (rc != LSUCCESS) return rc;
    std::vector<L_INT> xs(static_cast<size_t>(nWidth));
    for (L_INT x = 0; x < nWidth; ++x) xs[size_t(x)] = L_INT(int64_t(x) * img->width / nWidth);
    int pb = img->bpp / 8;
    for (L_INT y = 0; y < nHeight; ++y) {
        const uint8_t *s = img->Row(L_INT(int64_t(y) * img->height / nHeight));
        uint8_t *d = out.Row(y);
        if (pb >= 1 && img->bpp != 16) {
            for (L_INT x = 0; x < nWidth; ++x)
                for (int i = 0; i < pb; ++i) d[size_t(x) * pb + i] = s[size_t(xs[size_t(x)]) * pb + i];
        } else {
            for (L_INT x = 0; x < nWidth; ++x) SetPixel(out, d, x, PixelAt(*img, s, xs[size_t(x)]));
        }
    }
    return Commit(pBitmap, img, std::move(out));
}

namespace {

// One axis of a separable triangle filter, its support widened when
// shrinking so that every source pixel counts.
struct Taps {
    std::vector<L_INT> first;
    std::vector<std::vector<float>> w;
};

Taps MakeTaps(L_INT from, L_INT to)
{
    Taps t;
    double scale = double(from) / to, support = std::max(1.0, scale);
    t.first.resize(size_t(to));
    t.w.resize(size_t(to));
    for (L_INT i = 0; i < to; ++i) {
        double centre = (i + 0.5) * scale - 0.5;
        L_INT lo = std::max<L_INT>(0, L_INT(std::floor(centre - support)) + 1);
        L_INT hi = std::min<L_INT>(from - 1, L_INT(std::ceil(centre + support)) - 1);
        if (hi < lo) hi = lo = std::clamp<L_INT>(L_INT(std::lround(centre)), 0, from - 1);
        double sum = 0;
        std::vector<float> &w = t.w[size_t(i)];
        for (L_INT j = lo; j <= hi; ++j) {
            double v = std::max(0.0, 1.0 - std::fabs(j - centre) / support);
            w.push_back(float(v));
            sum += v;
        }
        if (sum <= 0) { w.assign(1, 1.0f); hi = lo; sum = 1; }
        for (float &v : w) v = float(v / sum);
        t.first[size_t(i)] = lo;
    }
    return t;
}

}  // namespace

L_INT L_ResampleBitmap(IMGBITMAP *pBitmap, L_INT nWidth, L_INT nHeight)
{
    auto img = imaging::Lookup(pBitmap);
    if (!img) return LERR_INVALID_BITMAP;
    if (nWidth <= 0 || nHeight <= 0) return LERR_INVALID_SIZE;
    Image work;
    L_INT rc = WorkCopy(*img, work);
    if (rc != LSUCCESS) return rc;
    int pb = PixelBytes(work);
    Taps tx = MakeTaps(work.width, nWidth), ty = MakeTaps(work.height, nHeight);
    // Across first, into float rows, then down.
    std::vector<float> mid(size_t(nWidth) * pb * size_t(work.height));
    for (L_INT y = 0; y < work.height; ++y) {
        const uint8_t *s = work.Row(y);
        float *m = mid.data() + size_t(y) * nWidth * pb;
        for (L_INT x = 0; x < nWidth; ++x) {
            const std::vector<float> &w = tx.w[size_t(x)];
            const uint8_t *p = s + size_t(tx.first[size_t(x)]) * pb;
            for (int c = 0; c < pb; ++c) {
                float acc = 0;
                for (size_t k = 0; k < w.size(); ++k) acc += w[k] * p[k * pb + c];
                m[size_t(x) * pb + c] = acc;
            }
        }
    }
    Image out;
    rc = AllocImage(out, nWidth, nHeight, work.bpp, work.order);
    if (rc != LSUCCESS) return rc;
    out.xres = work.xres;
    out.yres = work.yres;
    size_t rowf = size_t(nWidth) * pb;
    std::vector<float> acc(rowf);
    for (L_INT y = 0; y < nHeight; ++y) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        const std::vector<float> &w = ty.w[size_t(y)];
        for (size_t k = 0; k < w.size(); ++k) {
            const float *m = mid.data() + size_t(ty.first[size_t(y)] + L_INT(k)) * rowf;
            for (size_t i = 0; i < rowf; ++i) acc[i] += w[k] * m[i];
        }
        uint8_t *d = out.Row(y);
        for (size_t i = 0; i < rowf; ++i) d[i] = Clamp(int(acc[i] + 0.5f));
    }
    return Commit(pBitmap, img, std::move(out));
}
