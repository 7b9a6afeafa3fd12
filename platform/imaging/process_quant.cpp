// Colour resolution: the target depth's palette (fixed, or optimised by
// median cut, optionally holding the 16 system colours) and the mapping onto
// it, with each error-diffusion method driven by one table.
#include "imaging/process.h"

#include <algorithm>
#include <cstring>
#include <vector>

using imaging::Image;
using namespace imaging::proc;

namespace {

// Share of a pixel's error for the neighbour at (dx, dy). In the table dy is 0 or more, and dx is
// positive where dy is 0, so error goes to pixels not yet visited.
struct Tap {
    int dx, dy, weight;
};
// In entries 1 to 6 the weights add up to divisor, so the error is passed on whole but for integer
// truncation. Entry 0 has no taps and means plain nearest colour.
struct Diffusion {
    int divisor;
    std::vector<Tap> taps;
};

// Indexed by the bitmap's dithering method: 1 Floyd-Steinberg, 2 Stucki,
// 3 Burkes, 4 Sierra, 5 Stevenson-Arce, 6 Jarvis-Judice-Ninke.
const Diffusion kDiffusion[7] = {
    {1, {}},
    {16, {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}}},
    {42, {{1, 0, 8}, {2, 0, 4}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2},
          {-2, 2, 1}, {-1, 2, 2}, {0, 2, 4}, {1, 2, 2}, {2, 2, 1}}},
    {32, {{1, 0, 8}, {2, 0, 4}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2}}},
    {32, {{1, 0, 5}, {2, 0, 3}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 5}, {1, 1, 4}, {2, 1, 2},
          {-1, 2, 2}, {0, 2, 3}, {1, 2, 2}}},
    {200, {{2, 0, 32}, {-3, 1, 12}, {-1, 1, 26}, {1, 1, 30}, {3, 1, 16}, {-2, 2, 12}, {0, 2, 26},
           {2, 2, 12}, {-3, 3, 5}, {-1, 3, 12}, {1, 3, 12}, {3, 3, 5}}},
    {48, {{1, 0, 7}, {2, 0, 5}, {-2, 1, 3}, {-1, 1, 5}, {0, 1, 7}, {1, 1, 5}, {2, 1, 3},
          {-2, 2, 1}, {-1, 2, 3}, {0, 2, 5}, {1, 2, 3}, {2, 2, 1}}},
};
// Furthest reach of the taps, set by entry 5. They size the error buffer, so a new table entry
// that reaches further must raise them or Quantise writes outside its rows.
constexpr int kMaxDy = 3, kMaxDx = 3;

// In red, green, blue order, while L_RGBQUAD starts with blue.
const uint8_t kSystem16[16][3] = {
    {0, 0, 0}, {128, 0, 0}, {0, 128, 0}, {128, 128, 0}, {0, 0, 128}, {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0},
    {255, 255, 0}, {0, 0, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};

struct Rgb {
    uint8_t r, g, b;
};

std::vector<Rgb> FixedPalette(int bits)
{
    std::vector<Rgb> p;
    if (bits == 1) return {{0, 0, 0}, {255, 255, 255}};
    if (bits == 4) {
        for (auto &c : kSystem16) p.push_back({c[0], c[1], c[2]});
        return p;
    }
    // Entry r * 36 + g * 6 + b holds the cube colour with those steps of 51.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b) p.push_back({uint8_t(r * 51), uint8_t(g * 51), uint8_t(b * 51)});
    // The other 40 entries: greys between the cube's own.
    for (int i = 0; p.size() < 256; ++i) {
        // Runs from 6 at i = 0 to 248 at i = 39, so black and white are not repeated.
        uint8_t v = uint8_t((i + 1) * 255 / 41);
        p.push_back({v, v, v});
    }
    return p;
}

// Median cut over a 5-bit-per-channel histogram.
std::vector<Rgb> OptimisedPalette(const Image &src, int count, const std::vector<Rgb> &fixed)
{
    // One counter per cell, 2^15 in all. Colours that share their top five bits in the three
    // channels are counted together from here on.
    std::vector<uint32_t> hist(32768, 0);
    for (L_INT y = 0; y < src.height; ++y)
        for (L_INT x = 0; x < src.width; ++x) {
            uint32_t c = imaging::GetRGB(src, x, y);
            ++hist[((c >> 19) & 31) << 10 | ((c >> 11) & 31) << 5 | ((c >> 3) & 31)];
        }
    // A set of histogram cells and the number of pixels they stand for.
    struct Box {
        std::vector<uint16_t> cells;
        uint64_t weight;
    };
    // The vector value-initialises its first box, so weight starts at 0 before the sums below.
    std::vector<Box> boxes(1);
    for (uint32_t i = 0; i < hist.size(); ++i)
        if (hist[i]) { boxes[0].cells.push_back(uint16_t(i)); boxes[0].weight += hist[i]; }
    // Channel c of a cell, with 0 for red in the top five bits, 1 for green and 2 for blue.
    auto chan = [](uint16_t cell, int c) { return (cell >> (10 - 5 * c)) & 31; };
    while (int(boxes.size()) < count) {
        int best = -1, bestAxis = 0;
        uint64_t bestScore = 0;
        for (size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i].cells.size() < 2) continue;
            for (int c = 0; c < 3; ++c) {
                int lo = 31, hi = 0;
                for (uint16_t cell : boxes[i].cells) { lo = std::min(lo, chan(cell, c)); hi = std::max(hi, chan(cell, c)); }
                // Spread times pixel count favours boxes that are both wide and well used. A lone
                // cell cannot be split and was passed over above.
                uint64_t score = uint64_t(hi - lo) * boxes[i].weight;
                if (hi > lo && score >= bestScore) { bestScore = score; best = int(i); bestAxis = c; }
            }
        }
        // There are fewer distinct cells than colours asked for, so the palette comes out shorter.
        if (best < 0) break;
        Box &b = boxes[size_t(best)];
        std::sort(b.cells.begin(), b.cells.end(), [&](uint16_t p, uint16_t q) { return chan(p, bestAxis) < chan(q, bestAxis); });
        // Cuts where the running count reaches half the pixels. Cells of 3, 3 and 2 pixels have
        // half = 4; the count is 3 at cut 1 and 6 at cut 2, so two cells stay and one moves.
        uint64_t half = b.weight / 2, acc = 0;
        size_t cut = 1;
        for (; cut < b.cells.size(); ++cut) {
            acc += hist[b.cells[cut - 1]];
            if (acc >= half) break;
        }
        // Leaves at least one cell for the other box. With 1, 1 and 8 pixels the loop runs out at
        // cut 3, and this brings it back to 2.
        cut = std::min(cut, b.cells.size() - 1);
        Box other;
        other.cells.assign(b.cells.begin() + ptrdiff_t(cut), b.cells.end());
        b.cells.resize(cut);
        other.weight = 0;
        for (uint16_t cell : other.cells) other.weight += hist[cell];
        // The last use of b must come before push_back, which may move the boxes and leave the
        // reference dangling.
        b.weight -= other.weight;
        boxes.push_back(std::move(other));
    }
    std::vector<Rgb> p = fixed;
    for (const Box &b : boxes) {
        if (!b.weight) continue;
        uint64_t s[3] = {0, 0, 0};
        // A cell counts as the middle of its eight levels, so 10 stands for 80 to 87 and adds 84
        // per pixel. Dividing by weight gives the mean colour of the box.
        for (uint16_t cell : b.cells)
            for (int c = 0; c < 3; ++c) s[c] += uint64_t(chan(cell, c) * 8 + 4) * hist[cell];
        p.push_back({uint8_t(s[0] / b.weight), uint8_t(s[1] / b.weight), uint8_t(s[2] / b.weight)});
    }
    if (p.empty()) p.push_back({0, 0, 0});
    return p;
}

// Nearest palette entry, remembered per 6-bit-per-channel cell.
class Mapper {
public:
    // Keeps a reference, so the palette must outlive the mapper. 0xFFFF marks a cell not looked up
    // yet.
    explicit Mapper(const std::vector<Rgb> &p) : pal_(p), cache_(1u << 18, 0xFFFF) {}
    // The channels must lie in 0 to 255, or the key runs past the cache; Quantise clamps them
    // first.
    uint16_t Find(int r, int g, int b)
    {
        uint32_t key = uint32_t(r >> 2) << 12 | uint32_t(g >> 2) << 6 | uint32_t(b >> 2);
        uint16_t &e = cache_[key];
        if (e == 0xFFFF) {
            // Searches with the middle of the cell, 202 for 200 to 203, so the answer does not
            // depend on which colour of the cell came first.
            int cr = (r & ~3) | 2, cg = (g & ~3) | 2, cb = (b & ~3) | 2;
            long best = 1L << 30;
            for (size_t i = 0; i < pal_.size(); ++i) {
                long dr = cr - pal_[i].r, dg = cg - pal_[i].g, db = cb - pal_[i].b;
                long d = dr * dr * 3 + dg * dg * 4 + db * db * 2;
                if (d < best) { best = d; e = uint16_t(i); }
            }
        }
        return e;
    }

private:
    const std::vector<Rgb> &pal_;
    std::vector<uint16_t> cache_;
};

L_INT Quantise(const Image &src, int bits, const std::vector<Rgb> &pal, int method, Image &out)
{
    L_INT rc = imaging::AllocImage(out, src.width, src.height, bits, ORDER_BGR);
    if (rc != LSUCCESS) return rc;
    out.xres = src.xres;
    out.yres = src.yres;
    // Removes the grey ramp that AllocImage put there, so entries beyond pal are black.
    out.palette.fill(L_RGBQUAD{0, 0, 0, 0});
    for (size_t i = 0; i < pal.size(); ++i) out.palette[i] = L_RGBQUAD{pal[i].b, pal[i].g, pal[i].r, 0};
    out.colors = 1 << bits;
    Mapper map(pal);
    // A method outside the table falls back to no diffusion.
    const Diffusion &d = kDiffusion[method >= 0 && method <= 6 ? method : 0];
    L_INT W = src.width;
    // Error rows in a ring of kMaxDy + 1, padded kMaxDx each side.
    size_t stride = size_t(W + 2 * kMaxDx) * 3;
    std::vector<int> err(stride * (kMaxDy + 1), 0);
    for (L_INT y = 0; y < src.height; ++y) {
        int *cur = err.data() + stride * size_t(y % (kMaxDy + 1));
        uint8_t *o = out.Row(y);
        for (L_INT x = 0; x < W; ++x) {
            uint32_t c = imaging::GetRGB(src, x, y);
            int *e = cur + size_t(x + kMaxDx) * 3;
            // Clamping keeps the sum within what Find accepts and stops error from building up
            // where the palette cannot reach a colour.
            int want[3] = {Clamp(int((c >> 16) & 0xFF) + e[0]), Clamp(int((c >> 8) & 0xFF) + e[1]), Clamp(int(c & 0xFF) + e[2])};
            uint16_t idx = map.Find(want[0], want[1], want[2]);
            SetPixel(out, o, x, idx);
            if (d.taps.empty()) continue;
            int got[3] = {pal[idx].r, pal[idx].g, pal[idx].b};
            for (const Tap &t : d.taps) {
                // Row 6 with dy = 3 lands in ring row 9 % 4 = 1. Since dy is at most 3, a later
                // row does not fall on the current one.
                int *row = err.data() + stride * size_t((y + t.dy) % (kMaxDy + 1));
                int *q = row + size_t(x + kMaxDx + t.dx) * 3;
                // Wanting 100 and getting 128 leaves -28; a tap of 7/16 passes on -196 / 16 = -12,
                // truncated towards zero.
                for (int k = 0; k < 3; ++k) q[k] += (want[k] - got[k]) * t.weight / d.divisor;
            }
        }
        // This ring row next serves y + 4, and row y + 1 may already add to it, so it has to be
        // emptied now.
        std::fill(cur, cur + stride, 0);
    }
    return LSUCCESS;
}

}  // namespace

// Below 16 bits a caller's palette wins over the flags; otherwise 2 asks for an optimised palette,
// 8 adds the system colours to that, and 1 asks for the fixed one. From 16 bits up just flag 4
// counts, choosing BGR over RGB.
L_INT L_ColorResBitmap(IMGBITMAP *pSrc, IMGBITMAP *pDst, L_INT nBitsPerPixel, L_UINT uFlags, const L_RGBQUAD *pPalette,
                       L_INT nColors, void *pfnCallback, void *pUserData)
{
    (void)pfnCallback;
    (void)pUserData;
    auto src = imaging::Lookup(pSrc);
    if (!src || !pDst) return LERR_INVALID_BITMAP;
    int bits = nBitsPerPixel;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return LERR_INVALID_BITS;
    Image out;
    L_INT rc;
    if (bits >= 16) {
        rc = imaging::ConvertImage(*src, bits, (uFlags & 4) ? ORDER_BGR : ORDER_RGB, out);
    } else {
        int count = 1 << bits;
        std::vector<Rgb> pal;
        if (pPalette && nColors > 0) {
            for (L_INT i = 0; i < std::min(nColors, count); ++i) pal.push_back({pPalette[i].rgbRed, pPalette[i].rgbGreen, pPalette[i].rgbBlue});
        } else if (uFlags & 2) {
            std::vector<Rgb> sys;
            if ((uFlags & 8) && bits >= 4)
                for (auto &c : kSystem16) sys.push_back({c[0], c[1], c[2]});
            pal = OptimisedPalette(*src, count - int(sys.size()), sys);
        } else if (uFlags & 1) {
            pal = FixedPalette(bits);
        } else {
            return LERR_INVALID_PARAMETER;
        }
        rc = Quantise(*src, bits, pal, pSrc->lDitheringMethod, out);
    }
    if (rc != LSUCCESS) return rc;
    LONG method = pSrc->lDitheringMethod;
    // A destination that already holds an image keeps its handle and gets new content; otherwise a
    // new slot is attached. The result is complete by now, so source and destination may be the
    // same record.
    if (auto dst = imaging::Lookup(pDst)) {
        rc = Commit(pDst, dst, std::move(out));
    } else {
        rc = imaging::Attach(pDst, std::make_unique<Image>(std::move(out)));
    }
    pDst->lDitheringMethod = method;
    return rc;
}
