// Colour operations: intensity, contrast, hue, saturation, gamma, the
// histogram operations, intensity detect and colour resolution.
#include "imaging/inplace.h"
#include "imaging/process.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

using imaging::Image;
using namespace imaging::proc;

namespace {

// f(r, g, b) in place on every colour: the palette below 16 bits, else
// every pixel.
template <class F> L_INT ForEachColour(IMGBITMAP *pBitmap, F f)
{
    // Up to 8 bits only the palette changes, at a cost independent of the image's size, and f also
    // sees entries no pixel uses. Deeper images go through ColourWork, in the order Prepare,
    // Begin, the pixel loop, Finish; a failed Prepare returns before any pixel is changed.
    auto img = imaging::Lookup(pBitmap);
    if (!img) return LERR_INVALID_BITMAP;
    if (img->bpp <= 8) {
        for (L_RGBQUAD &q : img->palette) f(q.rgbRed, q.rgbGreen, q.rgbBlue);
        Changed(pBitmap, *img);
        return LSUCCESS;
    }
    ColourWork cw;
    L_INT rc = cw.Prepare(pBitmap);
    if (rc != LSUCCESS) return rc;
    cw.Begin();
    Image &out = cw.Work();
    // Green is byte 1 in both orders, so only red and blue need offsets. The fourth byte of a
    // 32-bit pixel is left alone.
    const int pb = PixelBytes(out), ri = RedAt(out), bi = BlueAt(out);
    imaging::ForEachBand(out.height, size_t(out.width) * size_t(pb) * 4, [&](imaging::RowBand b) {
        for (L_INT y = b.first; y < b.end; ++y) {
            uint8_t *p = out.Row(y);
            for (L_INT x = 0; x < out.width; ++x, p += pb) f(p[ri], p[1], p[bi]);
        }
    });
    return cw.Finish();
}

// How many pixels carry each level, counted over all colour channels.
bool Histogram(const IMGBITMAP *pBitmap, std::array<uint64_t, 256> &h)
{
    // Each pixel counts three times, once per channel: (10, 20, 20) adds 1 to h[10] and 2 to
    // h[20]. False means the bitmap has no image.
    auto img = imaging::Lookup(pBitmap);
    if (!img) return false;
    h.fill(0);
    if (img->bpp <= 8) {
        // Indexes are counted first and spread through the palette afterwards, so entries sharing
        // a level add up in the same bin.
        std::array<uint64_t, 256> idx{};
        for (L_INT y = 0; y < img->height; ++y) {
            const uint8_t *r = img->Row(y);
            for (L_INT x = 0; x < img->width; ++x) ++idx[PixelAt(*img, r, x)];
        }
        for (int i = 0; i < 256; ++i) {
            const L_RGBQUAD &q = img->palette[i];
            h[q.rgbRed] += idx[i]; h[q.rgbGreen] += idx[i]; h[q.rgbBlue] += idx[i];
        }
        return true;
    }
    for (L_INT y = 0; y < img->height; ++y)
        for (L_INT x = 0; x < img->width; ++x) {
            uint32_t c = imaging::GetRGB(*img, x, y);
            ++h[(c >> 16) & 0xFF]; ++h[(c >> 8) & 0xFF]; ++h[c & 0xFF];
        }
    return true;
}

// The weights sum to 1000 and 500 rounds, so a grey keeps its level exactly and pure red gives
// 76745 / 1000 = 76.
inline int Lum(int r, int g, int b) { return (r * 299 + g * 587 + b * 114 + 500) / 1000; }

// Contrast factor for -1000..1000: 0 for -1000, 1 at 0, ever steeper above.
double ContrastFactor(L_INT n) { return n <= 0 ? (1000.0 + n) / 1000.0 : 1000.0 / std::max(1, 1000 - n); }

}  // namespace

L_INT L_ChangeBitmapIntensity(IMGBITMAP *pBitmap, L_INT nChange)
{
    if (nChange < -1000 || nChange > 1000) return LERR_INVALID_PARAMETER;
    uint8_t lut[256];
    // The division truncates toward zero: 100 adds 25, while changes from -3 to 3 do nothing. The
    // ends turn everything black or white.
    for (int v = 0; v < 256; ++v) lut[v] = Clamp(v + nChange * 255 / 1000);
    return PointLut(pBitmap, lut);
}

L_INT L_ChangeBitmapContrast(IMGBITMAP *pBitmap, L_INT nChange)
{
    if (nChange < -1000 || nChange > 1000) return LERR_INVALID_PARAMETER;
    double f = ContrastFactor(nChange);
    uint8_t lut[256];
    // Levels move away from or toward 128: nChange = 500 gives factor 2, so 100 becomes 72 and 200
    // becomes 272, clamped to 255. At -1000 every level is 128.
    for (int v = 0; v < 256; ++v) lut[v] = Clamp(int(std::lround(128 + (v - 128) * f)));
    return PointLut(pBitmap, lut);
}

L_INT L_HistoContrastBitmap(IMGBITMAP *pBitmap, L_INT nChange)
{
    if (nChange < -1000 || nChange > 1000) return LERR_INVALID_PARAMETER;
    // Contrast about the image's own mean level rather than mid-grey.
    std::array<uint64_t, 256> h;
    if (!Histogram(pBitmap, h)) return LERR_INVALID_BITMAP;
    uint64_t n = 0, sum = 0;
    for (int i = 0; i < 256; ++i) { n += h[i]; sum += h[i] * uint64_t(i); }
    // The triple counting cancels out in the quotient. An image without pixels falls back to 128.
    // With mean 60 and factor 2, level 80 becomes 100 and level 20 clamps to 0.
    double mean = n ? double(sum) / double(n) : 128.0, f = ContrastFactor(nChange);
    uint8_t lut[256];
    for (int v = 0; v < 256; ++v) lut[v] = Clamp(int(std::lround(mean + (v - mean) * f)));
    return PointLut(pBitmap, lut);
}

L_INT L_GammaCorrectBitmap(IMGBITMAP *pBitmap, L_INT nGamma)
{
    if (nGamma < 1 || nGamma > 500) return LERR_INVALID_PARAMETER;
    double g = nGamma / 100.0;
    uint8_t lut[256];
    // 0 and 255 stay fixed and nGamma = 100 changes nothing. At 200 the exponent is 0.5, so level
    // 64 brightens to 128. The lower limit of 1 keeps g from being zero.
    for (int v = 0; v < 256; ++v) lut[v] = Clamp(int(std::lround(255.0 * std::pow(v / 255.0, 1.0 / g))));
    return PointLut(pBitmap, lut);
}

L_INT L_HistoEqualizeBitmap(IMGBITMAP *pBitmap)
{
    std::array<uint64_t, 256> h;
    if (!Histogram(pBitmap, h)) return LERR_INVALID_BITMAP;
    uint64_t total = 0, first = 0;
    for (uint64_t c : h) total += c;
    // The count of the lowest occupied level, subtracted below so that this level maps to 0.
    for (uint64_t c : h) if (c) { first = c; break; }
    uint8_t lut[256];
    uint64_t cum = 0;
    for (int v = 0; v < 256; ++v) {
        cum += h[v];
        // With 30 counts at level 50, 30 at 100 and 60 at 200, these map to 0, 85 and 255. The min
        // keeps the unsigned subtraction from wrapping below the first occupied level, and an
        // image of one level stays as it is.
        lut[v] = total > first ? Clamp(int((cum - std::min(cum, first)) * 255 / (total - first))) : uint8_t(v);
    }
    return PointLut(pBitmap, lut);
}

L_INT L_StretchBitmapIntensity(IMGBITMAP *pBitmap)
{
    std::array<uint64_t, 256> h;
    if (!Histogram(pBitmap, h)) return LERR_INVALID_BITMAP;
    int lo = 0, hi = 255;
    while (lo < 255 && !h[lo]) ++lo;
    while (hi > 0 && !h[hi]) --hi;
    uint8_t lut[256];
    // One table serves all three channels. With lo = 50 and hi = 150, level 100 becomes 127. A
    // single level, or an empty histogram where lo passes hi, gives the identity and avoids
    // dividing by zero.
    for (int v = 0; v < 256; ++v) lut[v] = hi > lo ? Clamp((v - lo) * 255 / (hi - lo)) : uint8_t(v);
    return PointLut(pBitmap, lut);
}

L_INT L_ChangeBitmapHue(IMGBITMAP *pBitmap, L_INT nAngle)
{
    if (nAngle < -360 || nAngle > 360) return LERR_INVALID_PARAMETER;
    // Rotation about the grey axis of RGB space.
    double a = nAngle * M_PI / 180.0, c = std::cos(a), s = std::sin(a), t = (1 - c) / 3, q = std::sqrt(1.0 / 3) * s;
    // Each row sums to 1, so greys do not move. At 120 degrees c = -0.5 and t = q = 0.5, which
    // turns red into green, green into blue and blue into red.
    double m[3][3] = {{c + t, t - q, t + q}, {t + q, c + t, t - q}, {t - q, t + q, c + t}};
    return ForEachColour(pBitmap, [&m](uint8_t &r, uint8_t &g, uint8_t &b) {
        // Copied first because r, g and b are overwritten while later rows still need the old
        // values. Results can leave the colour range: pure red turned by 60 degrees gives (170,
        // 170, -85), and blue clamps to 0.
        double v[3] = {double(r), double(g), double(b)};
        r = Clamp(int(std::lround(m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2])));
        g = Clamp(int(std::lround(m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2])));
        b = Clamp(int(std::lround(m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2])));
    });
}

L_INT L_ChangeBitmapSaturation(IMGBITMAP *pBitmap, L_INT nChange)
{
    if (nChange < -1000 || nChange > 1000) return LERR_INVALID_PARAMETER;
    int f = 1000 + nChange;
    return ForEachColour(pBitmap, [f](uint8_t &r, uint8_t &g, uint8_t &b) {
        // Each channel's distance from the luminance is scaled: f = 0 gives grey, 1000 no change.
        // At 2000, (200, 100, 100) has y = 130 and becomes (255, 70, 70), red being clamped from
        // 270.
        int y = Lum(r, g, b);
        r = Clamp(y + (r - y) * f / 1000);
        g = Clamp(y + (g - y) * f / 1000);
        b = Clamp(y + (b - y) * f / 1000);
    });
}

L_INT L_IntensityDetectBitmap(IMGBITMAP *pBitmap, L_INT nLow, L_INT nHigh)
{
    if (nLow < 0 || nLow > 255 || nHigh < 0 || nHigh > 255) return LERR_INVALID_PARAMETER;
    // Levels within low..high show white, the rest black; low above high
    // detects nothing.
    return ForEachColour(pBitmap, [nLow, nHigh](uint8_t &r, uint8_t &g, uint8_t &b) {
        // Both limits are inclusive, so equal limits pick out one level. The depth stays: a
        // palette image keeps its indexes and only its entries turn black or white.
        int y = Lum(r, g, b);
        r = g = b = (y >= nLow && y <= nHigh) ? 255 : 0;
    });
}
