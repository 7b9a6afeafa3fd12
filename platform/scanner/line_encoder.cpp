#include "scanner/line_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace scanner {

namespace {

// 8x8 Bayer thresholds, scaled to 0..255.
constexpr BYTE kBayer[8][8] = {
    {0, 128, 32, 160, 8, 136, 40, 168},    {192, 64, 224, 96, 200, 72, 232, 104},
    {48, 176, 16, 144, 56, 184, 24, 152},  {240, 112, 208, 80, 248, 120, 216, 88},
    {12, 140, 44, 172, 4, 132, 36, 164},   {204, 76, 236, 108, 196, 68, 228, 100},
    {60, 188, 28, 156, 52, 180, 20, 148},  {252, 124, 220, 92, 244, 116, 212, 84},
};

}  // namespace

LineEncoder::LineEncoder(const SclState &s, const Geometry &g)
    : bits_(s.bitsPerPixel),
      dither_(s.bitsPerPixel == 1 && (s.dataType == 3 || s.optionB)),
      density_(!s.invert),
      matrix_(s.matrix),
      pixels_(g.pixelsPerLine) {
    // Contrast stretches about mid-grey; +127 is close to a hard threshold.
    double c = s.contrast >= 0 ? 128.0 / (128.0 - s.contrast) : (128.0 + s.contrast) / 128.0;
    for (int v = 0; v < 256; ++v) {
        double t = (v - 127.5) * c + 127.5 + s.brightness;
        tone_[v] = BYTE(std::clamp(int(std::lround(t)), 0, 255));
        black_[v] = tone_[v] < 128 ? 1 : 0;
    }
}

BYTE LineEncoder::White() const { return density_ ? 0x00 : 0xFF; }

void LineEncoder::EncodeGrey(const BYTE *grey, ULONG lineNo, BYTE *out) const {
    const ULONG n = pixels_;
    if (bits_ == 1) {
        const BYTE *row = kBayer[lineNo & 7];
        const BYTE flip = density_ ? 0x00 : 0xFF;
        if (!dither_) {
            for (ULONG i = 0; i < n; i += 8) {
                const BYTE *g = grey + i;
                out[i / 8] = BYTE((black_[g[0]] << 7 | black_[g[1]] << 6 | black_[g[2]] << 5 |
                                   black_[g[3]] << 4 | black_[g[4]] << 3 | black_[g[5]] << 2 |
                                   black_[g[6]] << 1 | black_[g[7]]) ^ flip);
            }
            return;
        }
        for (ULONG i = 0; i < n; i += 8) {
            BYTE b = 0;
            for (ULONG k = 0; k < 8; ++k) {
                BYTE v = tone_[grey[i + k]];
                b = BYTE((b << 1) | (v <= row[(i + k) & 7] ? 1 : 0));
            }
            out[i / 8] = b ^ flip;
        }
    } else if (bits_ == 4) {
        for (ULONG i = 0; i < n; i += 2) {
            unsigned a = (tone_[grey[i]] * 15u + 127u) / 255u;
            unsigned b = (tone_[grey[i + 1]] * 15u + 127u) / 255u;
            if (density_) {
                a = 15 - a;
                b = 15 - b;
            }
            out[i / 2] = BYTE((a << 4) | b);
        }
    } else if (bits_ == 8) {
        for (ULONG i = 0; i < n; ++i) {
            BYTE v = tone_[grey[i]];
            out[i] = density_ ? BYTE(255 - v) : v;
        }
    } else {
        for (ULONG i = 0; i < n; ++i) {
            BYTE v = tone_[grey[i]];
            if (density_) v = BYTE(255 - v);
            out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = v;
        }
    }
}

void LineEncoder::EncodeRgb(const BYTE *rgb, ULONG lineNo, BYTE *out) const {
    if (bits_ != 24) {
        // Grey from colour through a small stack buffer, one block at a time.
        BYTE grey[1024];
        ULONG done = 0;
        while (done < pixels_) {
            ULONG n = std::min<ULONG>(1024, pixels_ - done);
            for (ULONG i = 0; i < n; ++i) {
                const BYTE *p = rgb + 3 * (done + i);
                grey[i] = Luma(p[0], p[1], p[2]);
            }
            // Blocks are multiples of 8 pixels, so packing stays aligned.
            LineEncoder part = *this;
            part.pixels_ = n;
            part.EncodeGrey(grey, lineNo, out + done * ULONG(bits_) / 8);
            done += n;
        }
        return;
    }
    const ULONG n = pixels_ * 3;
    for (ULONG i = 0; i < n; ++i) {
        BYTE v = tone_[rgb[i]];
        out[i] = density_ ? BYTE(255 - v) : v;
    }
}

}  // namespace scanner
