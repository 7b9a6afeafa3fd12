/*
 * Turns scan lines of grey, RGB or packed black-and-white samples into output at 1, 4, 8 or 24
 * bits per pixel. The constructor folds contrast, brightness and polarity into 256-entry tables,
 * so the line methods only look up and pack. Colour is either mapped byte by byte or reduced to
 * grey in blocks that go through the same routine as grey lines. Encoding changes no member, so
 * lines can be encoded in any order as long as each gets its own line number.
 */
#include "scanner/line_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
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

// out = (in & ones) | (~in & zeros), eight bytes at a time.
void MaskBytes(const BYTE *in, ULONG n, uint64_t ones, uint64_t zeros, BYTE *out) {
    ULONG i = 0;
    // memcpy avoids unaligned access. Both callers pass masks of all ones or all zeros, so byte
    // order doesn't matter and the tail can use the low byte.
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, in + i, 8);
        w = (w & ones) | (~w & zeros);
        std::memcpy(out + i, &w, 8);
    }
    for (; i < n; ++i) out[i] = BYTE((in[i] & BYTE(ones)) | (~in[i] & BYTE(zeros)));
}

}  // namespace

LineEncoder::LineEncoder(const SclState &s, const Geometry &g)
    : bits_(s.bitsPerPixel),
      dither_(s.bitsPerPixel == 1 && (s.dataType == 3 || s.optionB)),
      density_(!s.invert),
      matrix_(s.matrix),
      pixels_(g.pixelsPerLine) {
    // Contrast stretches about mid-grey; +127 is close to a hard threshold.
    double c = s.contrast >= 0 ? 128.0 / (128.0 - s.contrast) : (128.0 + s.contrast) / 128.0;
    bool same = true, inverse = true;
    for (int v = 0; v < 256; ++v) {
        double t = (v - 127.5) * c + 127.5 + s.brightness;
        // With contrast 64 the factor is 2, so at brightness 0 a sample of 100 gives 72.5 and is
        // stored as 73. Contrast must stay below 128, where the divisor would be zero.
        tone_[v] = BYTE(std::clamp(int(std::lround(t)), 0, 255));
        black_[v] = tone_[v] < 128 ? 1 : 0;
        out8_[v] = density_ ? BYTE(255 - tone_[v]) : tone_[v];
        // Adding 127 rounds to the nearest of 16 levels: 128 gives 8, or 7 when density is sent.
        unsigned q = (tone_[v] * 15u + 127u) / 255u;
        nibble_[v] = BYTE(density_ ? 15 - q : q);
        same = same && out8_[v] == v;
        inverse = inverse && out8_[v] == 255 - v;
    }
    // Neutral settings give a plain copy or inversion, which Map8 does without the table.
    map8_ = same ? Map::Same : inverse ? Map::Inverse : Map::Table;
}

BYTE LineEncoder::White() const { return density_ ? 0x00 : 0xFF; }

void LineEncoder::Map8(const BYTE *in, ULONG n, BYTE *out) const {
    if (map8_ == Map::Same) {
        std::memcpy(out, in, n);
    } else if (map8_ == Map::Inverse) {
        MaskBytes(in, n, 0, ~uint64_t(0), out);
    } else {
        const BYTE *t = out8_.data();
        for (ULONG i = 0; i < n; ++i) out[i] = t[in[i]];
    }
}

void LineEncoder::EncodeGrey(const BYTE *grey, ULONG lineNo, BYTE *out) const {
    EncodeGreyRun(grey, pixels_, lineNo, out);
}

void LineEncoder::EncodeGreyRun(const BYTE *grey, ULONG n, ULONG lineNo, BYTE *out) const {
    if (bits_ == 1) {
        const BYTE flip = density_ ? 0x00 : 0xFF;
        if (!dither_) {
            const BYTE *k = black_.data();
            for (ULONG i = 0; i < n; i += 8) {
                // Reads eight pixels whatever remains, so n must be a multiple of 8; the first
                // pixel lands in the top bit.
                const BYTE *g = grey + i;
                out[i / 8] = BYTE((k[g[0]] << 7 | k[g[1]] << 6 | k[g[2]] << 5 | k[g[3]] << 4 | k[g[4]] << 3 |
                                   k[g[5]] << 2 | k[g[6]] << 1 | k[g[7]]) ^ flip);
            }
            return;
        }
        const BYTE *row = kBayer[lineNo & 7];
        const BYTE *t = tone_.data();
        for (ULONG i = 0; i < n; i += 8) {
            const BYTE *g = grey + i;
            BYTE b = 0;
            // The largest threshold is 252, so full white never gets a dot, while tone 0 always
            // does.
            for (int k = 0; k < 8; ++k) b = BYTE((b << 1) | (t[g[k]] <= row[k] ? 1 : 0));
            out[i / 8] = b ^ flip;
        }
    } else if (bits_ == 4) {
        const BYTE *q = nibble_.data();
        // The first pixel takes the high nibble, and n must be even.
        for (ULONG i = 0; i < n; i += 2) out[i / 2] = BYTE((q[grey[i]] << 4) | q[grey[i + 1]]);
    } else if (bits_ == 8) {
        Map8(grey, n, out);
    } else {
        const BYTE *t = out8_.data();
        for (ULONG i = 0; i < n; ++i) out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = t[grey[i]];
    }
}

void LineEncoder::EncodeRgb(const BYTE *rgb, ULONG lineNo, BYTE *out) const {
    if (bits_ == 24) {
        Map8(rgb, pixels_ * 3, out);
        return;
    }
    // Grey from colour through a small stack buffer, one block at a time;
    // blocks are multiples of 8 pixels, so packing and dither stay aligned.
    BYTE grey[1024];
    for (ULONG done = 0; done < pixels_;) {
        const ULONG n = std::min<ULONG>(1024, pixels_ - done);
        const BYTE *p = rgb + 3 * done;
        if (matrix_ == 1)
            for (ULONG i = 0; i < n; ++i) grey[i] = p[3 * i + 1];
        else
            for (ULONG i = 0; i < n; ++i)
                grey[i] = BYTE((p[3 * i] * 77u + p[3 * i + 1] * 150u + p[3 * i + 2] * 29u) >> 8);
        EncodeGreyRun(grey, n, lineNo, out + done * ULONG(bits_) / 8);
        done += n;
    }
}

void LineEncoder::EncodeBlackBits(const BYTE *bits, BYTE *out) const {
    // A set bit is a black sample (0), a clear one a white sample (255).
    const uint64_t flip = density_ ? 0 : ~uint64_t(0);
    // Runs both extremes through the tone table, so brightness and contrast still count. With
    // neutral settings and density output, the bits pass unchanged.
    const uint64_t ones = (black_[0] ? ~uint64_t(0) : 0) ^ flip;
    const uint64_t zeros = (black_[255] ? ~uint64_t(0) : 0) ^ flip;
    MaskBytes(bits, pixels_ / 8, ones, zeros, out);
}

}  // namespace scanner
