// Deterministic 1-bit test pages (set bit = black, rows of cbLine bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct BenchPage {
    size_t cbLine = 0;
    size_t cRows = 0;
    std::vector<uint8_t> bits;   // cRows * cbLine
    const uint8_t *Row(size_t r) const { return bits.data() + r * cbLine; }
};

// US Letter at 600 dpi: 5104 x 6600 pixels.
BenchPage MakeTextPage();    // lines of glyph-like strokes in 12 pt lines
BenchPage MakePhotoPage();   // a smooth grey scene under a clustered-dot screen
