// Test pages for the PCL benchmark.
#include "pages.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

// Draws the two benchmark pages straight into a packed bitmap, from fixed seeds, so each run
// yields the same bits. Both builders start from an all-white page. The text page stamps randomly
// built glyphs through a clipped rectangle fill, while the photo page computes a grey value per
// pixel and compares it with a repeating threshold tile.
const size_t kCbLine = 638;     // 5104 pixels: 8.5 inch rounded up to bytes
const size_t kRows = 6600;      // 11 inch
const int kDpi = 600;

BenchPage Blank()
{
    BenchPage p;
    p.cbLine = kCbLine;
    p.cRows = kRows;
    p.bits.assign(kCbLine * kRows, 0);
    return p;
}

// Clips to the page, so strokes may overhang an edge without writing outside bits. The leftmost
// pixel is a byte's top bit: x = 10 sets 0x20 in byte 1. OR lets overlapping strokes merge.
void Fill(BenchPage &p, int x0, int y0, int w, int h)
{
    for (int y = std::max(y0, 0); y < y0 + h && y < (int)p.cRows; y++)
        for (int x = std::max(x0, 0); x < x0 + w && x < (int)(p.cbLine * 8); x++)
            p.bits[(size_t)y * p.cbLine + x / 8] |= (uint8_t)(0x80 >> (x % 8));
}

struct Stroke {
    int x, y, w, h;
};

}  // namespace

BenchPage MakeTextPage()
{
    BenchPage p = Blank();
    std::mt19937 rng(2026);
    // 40 glyphs of stems, bars and dots in a 42 x 60 cell (10 pt, 12 pitch).
    std::vector<std::vector<Stroke>> glyphs(40);
    for (auto &g : glyphs) {
        int strokes = 2 + (int)(rng() % 3);
        for (int s = 0; s < strokes; s++) {
            // A braced list evaluates its rng() calls left to right, which keeps the glyph shapes
            // the same under every compiler.
            if (rng() % 2)
                g.push_back({(int)(rng() % 30), (int)(rng() % 2 ? 0 : 15), 6, 35 + (int)(rng() % 2) * 15});
            else
                g.push_back({(int)(rng() % 10), 15 + (int)(rng() % 35), 20 + (int)(rng() % 12), 6});
        }
    }
    const int left = kDpi, right = (int)(kCbLine * 8) - kDpi, top = kDpi, bottom = (int)kRows - kDpi;
    // Base runs from 600 to 5900 in steps of 100 pixels (12 pt at 600 dpi), at most 54 lines.
    for (int base = top; base + 60 < bottom; base += 100) {
        if (rng() % 9 == 0)
            continue;   // paragraph gap
        int x = left;
        int lineEnd = right - (rng() % 5 == 0 ? (int)(rng() % 2000) : 0);
        while (x < lineEnd) {
            int letters = 2 + (int)(rng() % 8);
            // A word that would cross lineEnd ends the line and is dropped, not carried to the
            // next one.
            if (x + letters * 50 > lineEnd)
                break;
            for (int i = 0; i < letters; i++, x += 50)
                for (const Stroke &s : glyphs[rng() % glyphs.size()])
                    Fill(p, x + s.x, base + s.y, s.w, s.h);
            x += 50;
        }
    }
    return p;
}

namespace {

// Smooth value noise in [0, 1], lattice spacing `scale` pixels.
double ValueNoise(int x, int y, int scale, uint32_t seed)
{
    // Unsigned arithmetic wraps, so the hash is well defined and a lattice point gets the same
    // value from each cell that shares it.
    auto lattice = [seed](int i, int j) {
        uint32_t h = (uint32_t)i * 374761393u + (uint32_t)j * 668265263u + seed * 2246822519u;
        h = (h ^ (h >> 13)) * 1274126177u;
        return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
    };
    int i = x / scale, j = y / scale;
    double fx = (x % scale) / (double)scale, fy = (y % scale) / (double)scale;
    // Easing has zero slope at 0 and 1, which hides creases at cell borders; 0.25 becomes 0.15625.
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    double a = lattice(i, j), b = lattice(i + 1, j), c = lattice(i, j + 1), d = lattice(i + 1, j + 1);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

}  // namespace

BenchPage MakePhotoPage()
{
    BenchPage p = Blank();
    // A 45-degree clustered-dot screen of about 85 lpi (a 10 x 10 pixel tile),
    // over a scene of broad shapes and fine texture.
    const int kTile = 10;
    const double kPi = 3.14159265358979;
    double spot[kTile][kTile];
    // Both cosines repeat after a shift of (5, 5), so a tile holds two dots 7.07 pixels apart: 600
    // / 7.07 gives the 85 lpi.
    for (int y = 0; y < kTile; y++)
        for (int x = 0; x < kTile; x++)
            spot[y][x] = (std::cos(2 * kPi * (x + y + 0.5) / kTile) + std::cos(2 * kPi * (x - y + 0.5) / kTile) + 2) / 4;
    const int width = (int)(kCbLine * 8);
    for (int y = 0; y < (int)kRows; y++) {
        uint8_t *row = p.bits.data() + (size_t)y * kCbLine;
        for (int x = 0; x < width; x++) {
            double fx = x / (double)width, fy = y / (double)kRows;
            double r = std::hypot(fx - 0.6, fy - 0.4);
            double g = 0.35 + 0.3 * std::exp(-r * r * 12.0) + 0.25 * ValueNoise(x, y, 400, 1) +
                       0.12 * ValueNoise(x, y, 37, 2) + 0.05 * ValueNoise(x, y, 5, 3);
            // The terms of g can add up to 1.07, hence the clamp at 0.
            double dark = std::clamp(1.0 - g, 0.0, 1.0);
            if (dark > spot[y % kTile][x % kTile])
                row[x / 8] |= (uint8_t)(0x80 >> (x % 8));
        }
    }
    return p;
}
