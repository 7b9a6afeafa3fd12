// Colour resolution: the target depth's palette (fixed, or optimised by
// median cut, optionally holding the 16 system colours) and the mapping onto
// it, with each error-diffusion method driven by one table.
#include "imaging/process.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

using imaging::Image;
using namespace imaging::proc;

namespace {

// The error-diffusion methods, indexed by the bitmap's dithering method:
// 1 Floyd-Steinberg, 2 Stucki, 3 Burkes, 4 Sierra, 5 Stevenson-Arce,
// 6 Jarvis-Judice-Ninke.  Each spreads (wanted - got) * weight / divisor
// to the pixels at (dx, dy).  The divisor is a constant of each method's
// loop, so no division is made at run time.
struct Tap {
    // A tap with dy 0 has a positive dx and the others lie on later rows, so error goes only to
    // pixels not yet written.
    int dx, dy, weight;
};
// In this table and the five after it the weights add up to the divisor (here 7 + 3 + 5 + 1 = 16),
// so apart from rounding the whole error is passed on.
struct FloydSteinberg {
    static constexpr int kDivisor = 16;
    static constexpr Tap kTaps[] = {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}};
};
struct Stucki {
    static constexpr int kDivisor = 42;
    static constexpr Tap kTaps[] = {{1, 0, 8}, {2, 0, 4}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4},
                                    {2, 1, 2}, {-2, 2, 1}, {-1, 2, 2}, {0, 2, 4}, {1, 2, 2}, {2, 2, 1}};
};
struct Burkes {
    static constexpr int kDivisor = 32;
    static constexpr Tap kTaps[] = {{1, 0, 8}, {2, 0, 4}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2}};
};
struct Sierra {
    static constexpr int kDivisor = 32;
    static constexpr Tap kTaps[] = {{1, 0, 5}, {2, 0, 3}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 5},
                                    {1, 1, 4}, {2, 1, 2}, {-1, 2, 2}, {0, 2, 3}, {1, 2, 2}};
};
struct StevensonArce {
    static constexpr int kDivisor = 200;
    static constexpr Tap kTaps[] = {{2, 0, 32}, {-3, 1, 12}, {-1, 1, 26}, {1, 1, 30}, {3, 1, 16}, {-2, 2, 12},
                                    {0, 2, 26}, {2, 2, 12}, {-3, 3, 5}, {-1, 3, 12}, {1, 3, 12}, {3, 3, 5}};
};
struct Jarvis {
    static constexpr int kDivisor = 48;
    static constexpr Tap kTaps[] = {{1, 0, 7}, {2, 0, 5}, {-2, 1, 3}, {-1, 1, 5}, {0, 1, 7}, {1, 1, 5},
                                    {2, 1, 3}, {-2, 2, 1}, {-1, 2, 3}, {0, 2, 5}, {1, 2, 3}, {2, 2, 1}};
};
// The zero weight of the first tap is what the loops test at compile time to leave out the
// spreading; the table still has one entry because an array cannot be empty.
struct NoDiffusion {
    static constexpr int kDivisor = 1;
    static constexpr Tap kTaps[1] = {{0, 0, 0}};
};
// These bound the taps in the tables above: a tap reaching further would write outside the error
// rows. kMaxDy also serves as the bit mask of the row ring, so kMaxDy + 1 must stay a power of
// two.
constexpr int kMaxDy = 3, kMaxDx = 3;

const uint8_t kSystem16[16][3] = {
    {0, 0, 0}, {128, 0, 0}, {0, 128, 0}, {128, 128, 0}, {0, 0, 128}, {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0},
    {255, 255, 0}, {0, 0, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};

struct Rgb {
    uint8_t r, g, b;
};

// Returns 2, 16 or 256 entries; a depth other than 1 or 4 gets the 256-entry layout.
std::vector<Rgb> FixedPalette(int bits)
{
    std::vector<Rgb> p;
    if (bits == 1) return {{0, 0, 0}, {255, 255, 255}};
    if (bits == 4) {
        for (auto &c : kSystem16) p.push_back({c[0], c[1], c[2]});
        return p;
    }
    // A 6 x 6 x 6 cube in steps of 51, so that level 5 is 255; colour (r, g, b) stands at index
    // 36r + 6g + b, and the cube fills entries 0 to 215.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b) p.push_back({uint8_t(r * 51), uint8_t(g * 51), uint8_t(b * 51)});
    // The other 40 entries: greys between the cube's own.
    for (int i = 0; p.size() < 256; ++i) {
        // Runs from 6 (i = 0) to 248 (i = 39), passing over 0, 51, 102, 153, 204 and 255, so no
        // grey of the cube is repeated.
        uint8_t v = uint8_t((i + 1) * 255 / 41);
        p.push_back({v, v, v});
    }
    return p;
}

// Source row y as 0x00RRGGBB values.
void RgbRow(const Image &src, L_INT y, uint32_t *out)
{
    if (src.bpp >= 24) {
        // Green is the middle byte in either order, and red and blue swap ends: bi is 0 when ri is
        // 2. With four bytes a pixel the last is skipped.
        const int pb = src.bpp / 8, ri = src.order == ORDER_RGB ? 0 : 2, bi = 2 - ri;
        const uint8_t *p = src.Row(y);
        for (L_INT x = 0; x < src.width; ++x, p += pb) out[x] = uint32_t(p[ri]) << 16 | uint32_t(p[1]) << 8 | p[bi];
        return;
    }
    if (src.bpp <= 8) {
        // Through the palette; a byte of a 1-bit row at a time.
        uint32_t pal[256];
        // Only the first 1 << bpp entries are filled, which is as many as an index of that depth
        // can reach.
        for (int i = 0; i < (1 << src.bpp); ++i)
            pal[i] = uint32_t(src.palette[size_t(i)].rgbRed) << 16 | uint32_t(src.palette[size_t(i)].rgbGreen) << 8 |
                     src.palette[size_t(i)].rgbBlue;
        const uint8_t *r = src.Row(y);
        if (src.bpp == 8) {
            for (L_INT x = 0; x < src.width; ++x) out[x] = pal[r[x]];
        } else if (src.bpp == 1) {
            L_INT x = 0;
            // The top bit is the leftmost pixel. At width 10 this loop writes pixels 0 to 7 and
            // the next one pixels 8 and 9, so out is never written past the width.
            for (; x + 8 <= src.width; x += 8) {
                const unsigned v = r[x >> 3];
                for (int b = 0; b < 8; ++b) out[x + b] = pal[(v >> (7 - b)) & 1];
            }
            for (; x < src.width; ++x) out[x] = pal[(r[x >> 3] >> (7 - (x & 7))) & 1];
        } else {
            for (L_INT x = 0; x < src.width; ++x) out[x] = pal[PixelAt(src, r, x)];
        }
        return;
    }
    for (L_INT x = 0; x < src.width; ++x) out[x] = imaging::GetRGB(src, x, y);
}

// Median cut over a 5-bit-per-channel histogram.
std::vector<Rgb> OptimisedPalette(const Image &src, int count, const std::vector<Rgb> &fixed)
{
    // One counter for each of the 32 x 32 x 32 cells, and a buffer for one row.
    std::vector<uint32_t> hist(32768, 0), rgb(size_t(src.width));
    for (L_INT y = 0; y < src.height; ++y) {
        RgbRow(src, y, rgb.data());
        // Keeps the top five bits of each channel, red highest. 0x00FF8000 gives red 31, green 16,
        // blue 0, which is cell 31 * 1024 + 16 * 32 = 32256.
        for (uint32_t c : rgb) ++hist[((c >> 19) & 31) << 10 | ((c >> 11) & 31) << 5 | ((c >> 3) & 31)];
    }
    // A box is a set of occupied cells; weight is the number of pixels in them and must be kept in
    // step when cells move.
    struct Box {
        std::vector<uint16_t> cells;
        uint64_t weight;
    };
    // The vector value-initialises this box, so its weight starts at zero before the additions
    // below.
    std::vector<Box> boxes(1);
    for (uint32_t i = 0; i < hist.size(); ++i)
        if (hist[i]) { boxes[0].cells.push_back(uint16_t(i)); boxes[0].weight += hist[i]; }
    auto chan = [](uint16_t cell, int c) { return (cell >> (10 - 5 * c)) & 31; };
    // Each pass splits one box in two, until there are count boxes or none can be split.
    while (int(boxes.size()) < count) {
        int best = -1, bestAxis = 0;
        uint64_t bestScore = 0;
        for (size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i].cells.size() < 2) continue;
            for (int c = 0; c < 3; ++c) {
                int lo = 31, hi = 0;
                for (uint16_t cell : boxes[i].cells) { lo = std::min(lo, chan(cell, c)); hi = std::max(hi, chan(cell, c)); }
                uint64_t score = uint64_t(hi - lo) * boxes[i].weight;
                // The score is the channel's range times the pixels in the box: a range of 10 over
                // 300 pixels (3000) beats a range of 31 over 50 (1550). Equal scores go to the
                // later box or channel.
                if (hi > lo && score >= bestScore) { bestScore = score; best = int(i); bestAxis = c; }
            }
        }
        // Two different cells differ in some channel, so this is reached only when every box is
        // down to one cell. An image with few colours therefore gets a shorter palette.
        if (best < 0) break;
        Box &b = boxes[size_t(best)];
        std::sort(b.cells.begin(), b.cells.end(), [&](uint16_t p, uint16_t q) { return chan(p, bestAxis) < chan(q, bestAxis); });
        uint64_t half = b.weight / 2, acc = 0;
        size_t cut = 1;
        // Finds the shortest run of leading cells holding at least half the pixels. Weights 5, 1,
        // 1, 1 have half = 4 and are cut after the first cell.
        for (; cut < b.cells.size(); ++cut) {
            acc += hist[b.cells[cut - 1]];
            if (acc >= half) break;
        }
        // Keeps a cell for the second box when the weight sits at the end: weights 1, 1, 6 run the
        // loop out to cut = 3, which becomes 2.
        cut = std::min(cut, b.cells.size() - 1);
        Box other;
        other.cells.assign(b.cells.begin() + ptrdiff_t(cut), b.cells.end());
        b.cells.resize(cut);
        // Unlike the first box, this one is default-initialised, so its weight has to be set by
        // hand.
        other.weight = 0;
        for (uint16_t cell : other.cells) other.weight += hist[cell];
        b.weight -= other.weight;
        // This comes last because growing the vector may move the boxes and leave the reference b
        // dangling.
        boxes.push_back(std::move(other));
    }
    std::vector<Rgb> p = fixed;
    for (const Box &b : boxes) {
        // Only an image without pixels leaves a weight of zero, which would be a division by zero
        // below.
        if (!b.weight) continue;
        uint64_t s[3] = {0, 0, 0};
        // The average, by pixel count, of the cell centres: channel value 31 covers 248 to 255 and
        // counts as 252.
        for (uint16_t cell : b.cells)
            for (int c = 0; c < 3; ++c) s[c] += uint64_t(chan(cell, c) * 8 + 4) * hist[cell];
        p.push_back({uint8_t(s[0] / b.weight), uint8_t(s[1] / b.weight), uint8_t(s[2] / b.weight)});
    }
    if (p.empty()) p.push_back({0, 0, 0});
    return p;
}

// Nearest palette entry (the first of equals), remembered per
// 6-bit-per-channel cell.  A cell met for the first time looks through the
// entries in order of green outwards from its own green, and stops where
// the green difference alone is past the best distance found.
class Mapper {
public:
    // 0xFFFF marks a cell not yet looked up, so it cannot be used as a palette index. The palette
    // is held by reference and must outlive the Mapper.
    explicit Mapper(const std::vector<Rgb> &p) : pal_(p), cache_(1u << 18, 0xFFFF)
    {
        for (size_t i = 0; i < pal_.size(); ++i) byGreen_.push_back(uint16_t(i));
        std::stable_sort(byGreen_.begin(), byGreen_.end(),
                         [&](uint16_t a, uint16_t b) { return pal_[a].g < pal_[b].g; });
        size_t i = 0;
        // i carries on from one v to the next, as the entries are sorted by green. Greens 0, 51,
        // 51, 102 give from_[51] = 1, from_[52] = 3, and from_[103] = 4, the end.
        for (int v = 0; v < 256; ++v) {
            while (i < byGreen_.size() && pal_[byGreen_[i]].g < v) ++i;
            from_[v] = uint16_t(i);
        }
    }
    // Takes channels from 0 to 255. The search uses the middle of the cell, not the colour asked
    // for (200 to 203 are all looked up as 202), so the answer does not depend on which colour of
    // the cell came first.
    uint16_t Find(int r, int g, int b)
    {
        uint32_t key = uint32_t(r >> 2) << 12 | uint32_t(g >> 2) << 6 | uint32_t(b >> 2);
        uint16_t &e = cache_[key];
        if (e == 0xFFFF) e = Search((r & ~3) | 2, (g & ~3) | 2, (b & ~3) | 2);
        return e;
    }

private:
    uint16_t Search(int cr, int cg, int cb) const
    {
        // Above the largest possible distance, 255 * 255 * 9 = 585225, so the first entry looked
        // at is always taken.
        long best = 1L << 30;
        uint16_t found = 0;
        auto look = [&](uint16_t i) {
            long dr = cr - pal_[i].r, dg = cg - pal_[i].g, db = cb - pal_[i].b;
            // Returning false ends the walk, since green only gets further away in that direction.
            // The test is strict so that an entry at an equal distance but with a lower index is
            // still seen.
            if (dg * dg * 4 > best) return false;
            long d = dr * dr * 3 + dg * dg * 4 + db * db * 2;
            // Entries are met in green order, not index order, so the lower index has to be chosen
            // explicitly on a tie.
            if (d < best || (d == best && i < found)) { best = d; found = i; }
            return true;
        };
        // Walks up from the first entry with green at or above cg, then down from the one before
        // it; the second walk starts with the first one's best and so tends to stop sooner. The
        // work is done in the loop conditions.
        const size_t start = from_[cg];
        for (size_t k = start; k < byGreen_.size() && look(byGreen_[k]); ++k) {
        }
        for (size_t k = start; k > 0 && look(byGreen_[k - 1]); --k) {
        }
        return found;
    }

    const std::vector<Rgb> &pal_;
    std::vector<uint16_t> cache_;
    std::vector<uint16_t> byGreen_;  // entries by green, then by index
    uint16_t from_[256];             // the first of byGreen_ with green >= v
};

// Runs f(tap) for each tap of D, unrolled.
template <class D, class F, size_t... I> inline void EachTap(F &&f, std::index_sequence<I...>)
{
    (f(D::kTaps[I]), ...);
}
template <class D, class F> inline void EachTap(F &&f)
{
    // The number of taps is worked out at compile time, and the fold calls f in table order.
    EachTap<D>(f, std::make_index_sequence<sizeof D::kTaps / sizeof D::kTaps[0]>());
}

// Index idx at pixel x of a zeroed row.
template <int Bits> inline void Store(uint8_t *row, L_INT x, unsigned idx)
{
    // The packed depths only OR bits in and never clear any, so a pixel may be stored once. At 4
    // bits, index 5 sets 0x50 for x = 2 and 0x05 for x = 3; at 1 bit, index 1 at x = 10 sets 0x20
    // in byte 1.
    if constexpr (Bits == 8) row[x] = uint8_t(idx);
    else if constexpr (Bits == 4) row[x >> 1] |= uint8_t((x & 1) ? idx : idx << 4);
    else row[x >> 3] |= uint8_t(idx << (7 - (x & 7)));
}

// What the diffusion loops share: the error rows (a ring of kMaxDy + 1,
// padded kMaxDx either side) and a source row.
struct Work {
    // Sized for three ints a pixel, as colour needs; the grey loop uses one a pixel in the same
    // rows. stride counts ints, not bytes.
    std::vector<int> err;
    std::vector<uint32_t> rgb;
    size_t stride = 0;
};

// Error diffusion in red, green and blue towards a colour palette.
template <class D, int Bits>
void DiffuseColour(const Image &src, const std::vector<Rgb> &pal, Mapper &map, Image &out, Work &w)
{
    constexpr bool kSpread = D::kTaps[0].weight != 0;
    for (L_INT y = 0; y < src.height; ++y) {
        int *rows[kMaxDy + 1];
        // rows[dy] is the error row for image row y + dy. At y = 5 the four are ring slots 1, 2, 3
        // and 0.
        for (int dy = 0; dy <= kMaxDy; ++dy) rows[dy] = w.err.data() + w.stride * size_t((y + dy) & kMaxDy);
        RgbRow(src, y, w.rgb.data());
        uint8_t *o = out.Row(y);
        for (L_INT x = 0; x < src.width; ++x) {
            const uint32_t c = w.rgb[size_t(x)];
            const int *e = rows[0] + size_t(x + kMaxDx) * 3;
            // The error is later measured from the clamped value, so what lies out of range is
            // dropped instead of piling up; Find also needs the clamped range.
            const int want[3] = {Clamp(int((c >> 16) & 0xFF) + e[0]), Clamp(int((c >> 8) & 0xFF) + e[1]),
                                 Clamp(int(c & 0xFF) + e[2])};
            const uint16_t idx = map.Find(want[0], want[1], want[2]);
            Store<Bits>(o, x, idx);
            if constexpr (kSpread) {
                const int diff[3] = {want[0] - pal[idx].r, want[1] - pal[idx].g, want[2] - pal[idx].b};
                EachTap<D>([&](const Tap &t) {
                    // The padding lets a tap near either edge write without a test; error that
                    // lands there is not read back.
                    int *q = rows[t.dy] + size_t(x + kMaxDx + t.dx) * 3;
                    // Each share is truncated towards zero on its own. With Floyd-Steinberg an
                    // error of 5 passes on 2, 0, 1 and 0, and the other 2 are lost.
                    for (int k = 0; k < 3; ++k) q[k] += diff[k] * t.weight / D::kDivisor;
                });
            }
        }
        // The slot comes round again as row y + 4, and the next image row may already add to it,
        // so it must be zero by then.
        std::fill(rows[0], rows[0] + w.stride, 0);
    }
}

// Error diffusion of the grey level towards a palette of greys: the error
// of a colour that one channel alone cannot carry (a saturated red towards
// black and white) would be lost to the clamp, and the picture would stay
// black until the other channels' errors had grown.
template <class D, int Bits>
void DiffuseGrey(const Image &src, const uint16_t index[256], const std::vector<Rgb> &pal, Image &out, Work &w)
{
    constexpr bool kSpread = D::kTaps[0].weight != 0;
    for (L_INT y = 0; y < src.height; ++y) {
        int *rows[kMaxDy + 1];
        for (int dy = 0; dy <= kMaxDy; ++dy) rows[dy] = w.err.data() + w.stride * size_t((y + dy) & kMaxDy);
        RgbRow(src, y, w.rgb.data());
        uint8_t *o = out.Row(y);
        for (L_INT x = 0; x < src.width; ++x) {
            const uint32_t c = w.rgb[size_t(x)];
            // The weights add up to 1000 and the 500 rounds to nearest, so the result stays within
            // 0 to 255; pure red gives 76.
            const int v = int((((c >> 16) & 0xFF) * 299 + ((c >> 8) & 0xFF) * 587 + (c & 0xFF) * 114 + 500) / 1000);
            const int want = Clamp(v + rows[0][x + kMaxDx]);
            const uint16_t idx = index[want];
            Store<Bits>(o, x, idx);
            if constexpr (kSpread) {
                // Red alone will do, because this loop is chosen only when every palette entry has
                // equal channels.
                const int diff = want - pal[idx].r;
                EachTap<D>([&](const Tap &t) { rows[t.dy][x + kMaxDx + t.dx] += diff * t.weight / D::kDivisor; });
            }
        }
        std::fill(rows[0], rows[0] + w.stride, 0);
    }
}

template <class D, int Bits>
void Diffuse(const Image &src, const std::vector<Rgb> &pal, bool grey, Mapper &map, Image &out, Work &w)
{
    // Without diffusion each pixel simply takes its nearest colour.
    if (!grey || D::kTaps[0].weight == 0) {
        DiffuseColour<D, Bits>(src, pal, map, out, w);
        return;
    }
    uint16_t index[256];
    // All 256 grey levels are looked up beforehand, so the pixel loop only indexes a table.
    for (int v = 0; v < 256; ++v) index[v] = map.Find(v, v, v);
    DiffuseGrey<D, Bits>(src, index, pal, out, w);
}

template <int Bits>
void DiffuseBy(int method, const Image &src, const std::vector<Rgb> &pal, bool grey, Mapper &map, Image &out, Work &w)
{
    // Turns the run-time method into a template argument, so each method gets its own loop; 0 and
    // unknown values mean no diffusion.
    switch (method) {
    case 1: Diffuse<FloydSteinberg, Bits>(src, pal, grey, map, out, w); break;
    case 2: Diffuse<Stucki, Bits>(src, pal, grey, map, out, w); break;
    case 3: Diffuse<Burkes, Bits>(src, pal, grey, map, out, w); break;
    case 4: Diffuse<Sierra, Bits>(src, pal, grey, map, out, w); break;
    case 5: Diffuse<StevensonArce, Bits>(src, pal, grey, map, out, w); break;
    case 6: Diffuse<Jarvis, Bits>(src, pal, grey, map, out, w); break;
    default: Diffuse<NoDiffusion, Bits>(src, pal, grey, map, out, w); break;
    }
}

// Into out, a new image of `bits` bits with the palette pal; everything it
// needs is allocated before the first pixel is read.
L_INT Quantise(const Image &src, int bits, const std::vector<Rgb> &pal, int method, Image &out)
{
    L_INT rc = imaging::AllocImage(out, src.width, src.height, bits, ORDER_BGR);
    if (rc != LSUCCESS) return rc;
    out.xres = src.xres;
    out.yres = src.yres;
    out.palette.fill(L_RGBQUAD{0, 0, 0, 0});
    // Entries past the end of pal stay zero, though colors is set to the full 1 << bits.
    for (size_t i = 0; i < pal.size(); ++i) out.palette[i] = L_RGBQUAD{pal[i].b, pal[i].g, pal[i].r, 0};
    out.colors = 1 << bits;
    // Also true of the black and white palette, so 1-bit output with a diffusion method normally
    // takes the grey loop.
    bool grey = std::all_of(pal.begin(), pal.end(), [](const Rgb &c) { return c.r == c.g && c.g == c.b; });
    Work w;
    // Three spare pixels at each side: a width of 100 gives (100 + 6) * 3 = 318 ints a row.
    w.stride = size_t(src.width + 2 * kMaxDx) * 3;
    w.err.assign(w.stride * (kMaxDy + 1), 0);
    w.rgb.assign(size_t(src.width), 0);
    Mapper map(pal);
    switch (bits) {
    case 1: DiffuseBy<1>(method, src, pal, grey, map, out, w); break;
    case 4: DiffuseBy<4>(method, src, pal, grey, map, out, w); break;
    default: DiffuseBy<8>(method, src, pal, grey, map, out, w); break;
    }
    return LSUCCESS;
}

}  // namespace

// The result is built in a local image, and pDst is touched only once that has succeeded. For 8
// bits and below, a palette passed in comes first, then flag 2 (optimised), then flag 1 (fixed);
// with none of them the call is refused.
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
    // These depths have no palette, so pPalette and the dithering method play no part; flag 4
    // picks the byte order.
    if (bits >= 16) {
        rc = imaging::ConvertImage(*src, bits, (uFlags & 4) ? ORDER_BGR : ORDER_RGB, out);
    } else try {
        int count = 1 << bits;
        std::vector<Rgb> pal;
        if (pPalette && nColors > 0) {
            // Colours beyond what the depth can index are ignored: of 300 given for 8 bits, 256
            // are used.
            for (L_INT i = 0; i < std::min(nColors, count); ++i) pal.push_back({pPalette[i].rgbRed, pPalette[i].rgbGreen, pPalette[i].rgbBlue});
        } else if (uFlags & 2) {
            std::vector<Rgb> sys;
            // Two entries cannot hold the 16 system colours, so the flag has no effect at 1 bit.
            if ((uFlags & 8) && bits >= 4)
                for (auto &c : kSystem16) sys.push_back({c[0], c[1], c[2]});
            pal = OptimisedPalette(*src, count - int(sys.size()), sys);
        } else if (uFlags & 1) {
            pal = FixedPalette(bits);
        } else {
            return LERR_INVALID_PARAMETER;
        }
        rc = Quantise(*src, bits, pal, pSrc->lDitheringMethod, out);
    } catch (const std::bad_alloc &) {
        return LERR_NO_MEMORY;
    }
    if (rc != LSUCCESS) return rc;
    // Read before pDst is given its new image, so the setting survives when pSrc and pDst are the
    // same bitmap.
    LONG method = pSrc->lDitheringMethod;
    // A pDst that already has an image gets it replaced; otherwise a new one is attached.
    if (auto dst = imaging::Lookup(pDst)) {
        rc = Commit(pDst, dst, std::move(out));
    } else {
        rc = imaging::Attach(pDst, std::make_unique<Image>(std::move(out)));
    }
    pDst->lDitheringMethod = method;
    return rc;
}
