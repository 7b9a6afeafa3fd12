// Turns intensity samples (grey or RGB, 0 = black) at the output pixels
// into one SCL scan line: brightness and contrast, grey matrix, threshold or
// dither, packing and polarity.  Shared by the simulator and the SANE bridge.
#pragma once

#include "scanner/scl_engine.h"

#include <array>

namespace scanner {

class LineEncoder {
public:
    LineEncoder(const SclState &state, const Geometry &geometry);

    // grey: one byte per output pixel; rgb: three.  lineNo picks the dither row.
    void EncodeGrey(const BYTE *grey, ULONG lineNo, BYTE *out) const;
    void EncodeRgb(const BYTE *rgb, ULONG lineNo, BYTE *out) const;
    // Line art from packed bits (1 = black, as SANE's line art gives it);
    // only when TakesBlackBits().
    bool TakesBlackBits() const { return bits_ == 1 && !dither_; }
    void EncodeBlackBits(const BYTE *bits, BYTE *out) const;

    // Luminance by the state's matrix, before brightness/contrast.
    BYTE Luma(BYTE r, BYTE g, BYTE b) const {
        return matrix_ == 1 ? g : BYTE((r * 77u + g * 150u + b * 29u) >> 8);
    }
    bool WantsColour() const { return bits_ == 24; }
    ULONG Pixels() const { return pixels_; }
    BYTE White() const;  // the byte value of an all-white 8-bit sample run

private:
    void EncodeGreyRun(const BYTE *grey, ULONG n, ULONG lineNo, BYTE *out) const;
    void Map8(const BYTE *in, ULONG n, BYTE *out) const;

    int bits_;
    bool dither_;
    bool density_;
    int matrix_;
    ULONG pixels_;
    std::array<BYTE, 256> tone_;   // brightness and contrast
    std::array<BYTE, 256> black_;  // 1 where a toned sample thresholds to black
    std::array<BYTE, 256> out8_;   // toned sample in the output's polarity
    std::array<BYTE, 256> nibble_; // the same at 4 bits
    enum class Map { Table, Same, Inverse } map8_ = Map::Table;
};

}  // namespace scanner
