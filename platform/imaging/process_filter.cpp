// Neighbourhood operations: posterize, mosaic, average, median, sharpen,
// noise and the 3x3 spatial filters.  Each works in place: a band of rows
// keeps copies of the few source rows its next result row reads, in a ring,
// and writes the result over the image's own row.
#include "imaging/inplace.h"
#include "imaging/process.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <vector>

using imaging::Image;
using imaging::RowBand;
using namespace imaging::proc;

namespace {

// A point operation through a 256-entry table: on the palette below 16
// bits, else on every colour byte.
L_INT ApplyLut(IMGBITMAP *pBitmap, const uint8_t lut[256])
{
    auto img = imaging::Lookup(pBitmap);
    if (!img) return LERR_INVALID_BITMAP;
    if (img->bpp <= 8) {
        for (L_RGBQUAD &q : img->palette) {
            q.rgbRed = lut[q.rgbRed]; q.rgbGreen = lut[q.rgbGreen]; q.rgbBlue = lut[q.rgbBlue];
        }
        Changed(pBitmap, *img);
        return LSUCCESS;
    }
    ColourWork cw;
    L_INT rc = cw.Prepare(pBitmap);
    if (rc != LSUCCESS) return rc;
    cw.Begin();
    Image &w = cw.Work();
    const int pb = PixelBytes(w);
    imaging::ForEachBand(w.height, size_t(w.width) * size_t(pb), [&w, pb, lut](RowBand b) {
        uint8_t t[256];
        std::memcpy(t, lut, sizeof t);
        for (L_INT y = b.first; y < b.end; ++y) {
            uint8_t *r = w.Row(y);
            if (pb == 3) {
                MapBytes(r, size_t(w.width) * 3, t);
            } else {
                for (L_INT x = 0; x < w.width; ++x, r += 4) {
                    r[0] = t[r[0]]; r[1] = t[r[1]]; r[2] = t[r[2]];
                }
            }
        }
    });
    return cw.Finish();
}

// The bands of a neighbourhood operation of the given radius: the copies of
// the rows beside each band cost memory, so a band is at least 16 radii
// high (unless any image is to be split, for tests).
std::vector<RowBand> NeighbourBands(const Image &w, L_INT radius, size_t workPerByte)
{
    auto bands = imaging::SplitRows(w.height, size_t(w.width) * size_t(PixelBytes(w)) * workPerByte);
    if (!imaging::MinBandBytes()) return bands;
    L_INT most = std::max<L_INT>(1, w.height / std::max<L_INT>(1, 16 * radius));
    if (L_INT(bands.size()) > most) {
        bands.clear();
        for (L_INT i = 0; i < most; ++i)
            bands.push_back({L_INT(int64_t(w.height) * i / most), L_INT(int64_t(w.height) * (i + 1) / most)});
    }
    return bands;
}

// Runs a neighbourhood operation: Worker(args...) per band, with
//   L_INT Allocate(const Image &work, RowBand band)  (its rows, before anything changes)
//   void Run(Image &work, const BandSource &src, RowBand band)
template <class Worker, class... Args>
L_INT Neighbourhood(IMGBITMAP *pBitmap, L_INT radius, size_t workPerByte, bool fColour, const Args &...args)
{
    ColourWork cw;
    L_INT rc = cw.Prepare(pBitmap, fColour);
    if (rc != LSUCCESS) return rc;
    Image &w = cw.Work();
    auto bands = NeighbourBands(w, radius, workPerByte);
    std::vector<BandSource> sources(bands.size());
    std::vector<Worker> workers;
    workers.reserve(bands.size());
    for (size_t i = 0; i < bands.size() && rc == LSUCCESS; ++i) {
        workers.emplace_back(args...);
        rc = sources[i].Allocate(w, bands[i], radius);
        if (rc == LSUCCESS) rc = workers[i].Allocate(w, bands[i]);
    }
    if (rc != LSUCCESS) return rc;
    cw.Begin();
    for (BandSource &s : sources) s.Save();
    imaging::RunBands(bands, [&](size_t i, RowBand b) { workers[i].Run(w, sources[i], b); });
    return cw.Finish();
}

// Result bytes of one row into the image; a 32-bit pixel keeps its fourth
// byte.
void StoreRow(uint8_t *dst, const uint8_t *row, L_INT width, int pb)
{
    if (pb != 4) {
        std::memcpy(dst, row, size_t(width) * size_t(pb));
        return;
    }
    for (L_INT x = 0; x < width; ++x, dst += 4, row += 4) {
        dst[0] = row[0]; dst[1] = row[1]; dst[2] = row[2];
    }
}

// The 3x3 kernels, indexed by filter number; rows top to bottom, the sum
// plus bias.  Emboss adds mid-grey so that flat areas come out grey.
struct Kernel {
    int k[9];
    int bias;
};

const Kernel kFilters[33] = {
    // 0..7 emboss N, NE, E, SE, S, SW, W, NW
    {{0, 1, 0, 0, 0, 0, 0, -1, 0}, 128}, {{0, 0, 1, 0, 0, 0, -1, 0, 0}, 128},
    {{0, 0, 0, -1, 0, 1, 0, 0, 0}, 128}, {{-1, 0, 0, 0, 0, 0, 0, 0, 1}, 128},
    {{0, -1, 0, 0, 0, 0, 0, 1, 0}, 128}, {{0, 0, -1, 0, 0, 0, 1, 0, 0}, 128},
    {{0, 0, 0, 1, 0, -1, 0, 0, 0}, 128}, {{1, 0, 0, 0, 0, 0, 0, 0, -1}, 128},
    // 8..15 gradient N, NE, E, SE, S, SW, W, NW
    {{1, 1, 1, 1, -2, 1, -1, -1, -1}, 0}, {{1, 1, 1, -1, -2, 1, -1, -1, 1}, 0},
    {{-1, 1, 1, -1, -2, 1, -1, 1, 1}, 0}, {{-1, -1, 1, -1, -2, 1, 1, 1, 1}, 0},
    {{-1, -1, -1, 1, -2, 1, 1, 1, 1}, 0}, {{1, -1, -1, 1, -2, -1, 1, 1, 1}, 0},
    {{1, 1, -1, 1, -2, -1, 1, 1, -1}, 0}, {{1, 1, 1, 1, -2, -1, 1, -1, -1}, 0},
    // 16..21 Laplacian 1, 2, 3, diagonal, horizontal, vertical.  Like every
    // "horizontal" filter of the menu, horizontal finds horizontal lines (a
    // change down the page) and vertical vertical ones.
    {{0, -1, 0, -1, 4, -1, 0, -1, 0}, 0}, {{-1, -1, -1, -1, 8, -1, -1, -1, -1}, 0},
    {{1, -2, 1, -2, 4, -2, 1, -2, 1}, 0}, {{-1, 0, -1, 0, 4, 0, -1, 0, -1}, 0},
    {{0, -1, 0, 0, 2, 0, 0, -1, 0}, 0}, {{0, 0, 0, -1, 2, -1, 0, 0, 0}, 0},
    // 22..23 Sobel horizontal, vertical
    {{1, 2, 1, 0, 0, 0, -1, -2, -1}, 0}, {{1, 0, -1, 2, 0, -2, 1, 0, -1}, 0},
    // 24..25 Prewitt horizontal, vertical
    {{1, 1, 1, 0, 0, 0, -1, -1, -1}, 0}, {{1, 0, -1, 1, 0, -1, 1, 0, -1}, 0},
    // 26..28 shift and difference diagonal, horizontal, vertical
    {{-1, 0, 0, 0, 1, 0, 0, 0, 0}, 0}, {{0, -1, 0, 0, 1, 0, 0, 0, 0}, 0},
    {{0, 0, 0, -1, 1, 0, 0, 0, 0}, 0},
    // 29..32 line segment horizontal, vertical, left to right, right to left
    {{-1, -1, -1, 2, 2, 2, -1, -1, -1}, 0}, {{-1, 2, -1, -1, 2, -1, -1, 2, -1}, 0},
    {{2, -1, -1, -1, 2, -1, -1, -1, 2}, 0}, {{-1, -1, 2, -1, 2, -1, 2, -1, -1}, 0},
};

// The row loops take their arrays as restrict pointers: they never overlap,
// and without the promise every byte store could change the arrays read.
void AddTap(int16_t *__restrict acc, const uint8_t *__restrict s, size_t n, int16_t c)
{
    if (c == 1) {
        for (size_t i = 0; i < n; ++i) acc[i] = int16_t(acc[i] + s[i]);
    } else if (c == -1) {
        for (size_t i = 0; i < n; ++i) acc[i] = int16_t(acc[i] - s[i]);
    } else {
        for (size_t i = 0; i < n; ++i) acc[i] = int16_t(acc[i] + c * s[i]);
    }
}

void ClampRow(const int16_t *__restrict acc, uint8_t *__restrict dst, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        int16_t v = acc[i];
        dst[i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    }
}

// One result row of a 3x3 kernel: the sums in 16 bits (no kernel here
// reaches 2^15), one pass over the row for each tap.
void ConvolveRow(const uint8_t *const rows[3], int16_t *acc, uint8_t *dst, size_t n, ptrdiff_t pb, const Kernel &k)
{
    std::fill(acc, acc + n, int16_t(k.bias));
    for (int t = 0; t < 9; ++t)
        if (k.k[t]) AddTap(acc, rows[t / 3] + (t % 3 - 1) * pb, n, int16_t(k.k[t]));
    ClampRow(acc, dst, n);
}

class ConvolveBand {
public:
    explicit ConvolveBand(const Kernel *k) : k_(k) {}
    L_INT Allocate(const Image &w, RowBand)
    {
        pb_ = PixelBytes(w);
        L_INT rc = ring_.Allocate(w.width, pb_, 3, 1);
        if (rc == LSUCCESS) rc = Reserve(acc_, size_t(w.width) * size_t(pb_));
        if (rc == LSUCCESS) rc = Reserve(out_, size_t(w.width) * size_t(pb_));
        return rc;
    }
    void Run(Image &w, const BandSource &src, RowBand b)
    {
        ring_.Load(b.first - 1, src.Row(b.first - 1));
        ring_.Load(b.first, src.Row(b.first));
        for (L_INT y = b.first; y < b.end; ++y) {
            ring_.Load(y + 1, src.Row(y + 1));
            const uint8_t *rows[3] = {ring_.Slot(y - 1), ring_.Slot(y), ring_.Slot(y + 1)};
            ConvolveRow(rows, acc_.data(), out_.data(), acc_.size(), pb_, *k_);
            StoreRow(w.Row(y), out_.data(), w.width, pb_);
        }
    }

private:
    const Kernel *k_;
    int pb_ = 3;
    PaddedRing ring_;
    std::vector<int16_t> acc_;
    std::vector<uint8_t> out_;
};

template <class Sum> void AddRow(Sum *__restrict d, const Sum *__restrict a, size_t n)
{
    for (size_t i = 0; i < n; ++i) d[i] = Sum(d[i] + a[i]);
}

template <class Sum> void SubtractRow(Sum *__restrict d, const Sum *__restrict a, size_t n)
{
    for (size_t i = 0; i < n; ++i) d[i] = Sum(d[i] - a[i]);
}

// Sums of 3 or 5 neighbours across a padded row.
template <class Sum> void AcrossNear(Sum *__restrict a, const uint8_t *__restrict p, size_t n, ptrdiff_t pb, L_INT r)
{
    for (size_t i = 0; i < n; ++i) a[i] = Sum(p[ptrdiff_t(i) - pb] + p[i] + p[ptrdiff_t(i) + pb]);
    if (r == 2)
        for (size_t i = 0; i < n; ++i) a[i] = Sum(a[i] + p[ptrdiff_t(i) - 2 * pb] + p[ptrdiff_t(i) + 2 * pb]);
}

// (sum + half) / area by the 16-bit high product and a shift.
void Mean16(const uint16_t *__restrict down, uint8_t *__restrict o, size_t n, uint16_t half, uint32_t m, int s)
{
    for (size_t i = 0; i < n; ++i) o[i] = uint8_t(uint16_t((uint32_t(uint16_t(down[i] + half)) * m) >> 16) >> s);
}

template <class Sum>
void MeanWide(const Sum *__restrict down, uint8_t *__restrict o, size_t n, Sum half, const Divider &div)
{
    for (size_t i = 0; i < n; ++i) o[i] = uint8_t(div(uint32_t(down[i] + half)));
}

// Unsharp mask against the mean: s + (s - mean) x amount / 1000, rounded
// towards zero.  In floats, |s - mean| x (|amount| / 1000) is off by less
// than 2e-4 (two roundings of a result below 1021), so adding 5e-4 makes
// the truncation exact: a quotient that is not whole is at least 1e-3 from
// the next whole one.
void SharpenRow(const uint8_t *__restrict s, uint8_t *__restrict o, size_t n, int amount)
{
    const float scale = float(std::abs(amount) * 0.001);
    const bool negative = amount < 0;
    for (size_t i = 0; i < n; ++i) {
        int d = int(s[i]) - int(o[i]);
        int q = int(float(d < 0 ? -d : d) * scale + 0.0005f);
        int v = s[i] + ((d < 0) != negative ? -q : q);
        o[i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    }
}

// Box sums of a (2r+1) square, edges repeated: each new row summed across
// into a ring of such rows, the running sum down updated by the row that
// comes in and the one that leaves.  Sums fit 16 bits up to 15 x 15.
template <class Sum> class BoxBand {
public:
    BoxBand(L_INT r, bool fSharpen, L_INT amount) : r_(r), sharpen_(fSharpen), amount_(amount) {}
    L_INT Allocate(const Image &w, RowBand)
    {
        pb_ = PixelBytes(w);
        n_ = size_t(w.width) * size_t(pb_);
        L_INT rc = pad_.Allocate(w.width, pb_, 1, r_);
        if (rc == LSUCCESS) rc = Reserve(across_, n_ * size_t(2 * r_ + 1));
        if (rc == LSUCCESS) rc = Reserve(down_, n_);
        if (rc == LSUCCESS) rc = Reserve(out_, n_);
        return rc;
    }
    void Run(Image &w, const BandSource &src, RowBand b)
    {
        const uint32_t area = uint32_t((2 * r_ + 1) * (2 * r_ + 1));
        const Divider div(area, 255 * area + area / 2);
        const Sum half = Sum(area / 2);
        // Sharpness: positive amounts push away from the mean, negative ones
        // blend towards it.
        const int amount = amount_ >= 0 ? amount_ * 4 : amount_;
        Sum *down = down_.data();
        uint8_t *out = out_.data();
        const size_t n = n_;
        std::fill(down, down + n, Sum(0));
        for (L_INT j = b.first - r_; j <= b.first + r_; ++j) AddRow(down, Across(j, src), n);
        for (L_INT y = b.first; y < b.end; ++y) {
            if (sizeof(Sum) == 2 && div.shift16 >= 0)
                Mean16(reinterpret_cast<const uint16_t *>(down), out, n, uint16_t(half), div.mul16, div.shift16);
            else
                MeanWide(down, out, n, half, div);
            if (sharpen_) SharpenRow(w.Row(y), out, n, amount);
            StoreRow(w.Row(y), out, w.width, pb_);
            if (y + 1 == b.end) break;
            // Row y - r leaves, row y + r + 1 comes into its slot.
            SubtractRow(down, Slot(y - r_), n);
            AddRow(down, Across(y + r_ + 1, src), n);
        }
    }

private:
    Sum *Slot(L_INT y)
    {
        L_INT count = 2 * r_ + 1;
        return across_.data() + size_t((y % count + count) % count) * n_;
    }
    const Sum *Across(L_INT y, const BandSource &src)
    {
        pad_.Load(0, src.Row(y));
        const uint8_t *p = pad_.Slot(0);
        Sum *a = Slot(y);
        const ptrdiff_t pb = pb_;
        if (r_ == 0) {
            std::copy(p, p + n_, a);
        } else if (r_ <= 2) {
            AcrossNear(a, p, n_, pb, r_);
        } else {
            // Wider: a running sum along each channel.
            for (ptrdiff_t c = 0; c < pb; ++c) {
                Sum s = 0;
                for (L_INT d = -r_; d <= r_; ++d) s = Sum(s + p[c + d * pb]);
                a[c] = s;
                for (size_t i = size_t(c + pb); i < n_; i += size_t(pb))
                    a[i] = s = Sum(s + p[ptrdiff_t(i) + r_ * pb] - p[ptrdiff_t(i) - (r_ + 1) * pb]);
            }
        }
        return a;
    }

    L_INT r_;
    bool sharpen_;
    L_INT amount_;
    int pb_ = 3;
    size_t n_ = 0;
    PaddedRing pad_;
    std::vector<Sum> across_, down_;
    std::vector<uint8_t> out_;
};

L_INT BoxFilter(IMGBITMAP *pBitmap, L_INT r, bool fSharpen, L_INT amount)
{
    if (2 * r + 1 <= 15) return Neighbourhood<BoxBand<uint16_t>>(pBitmap, r, 2, false, r, fSharpen, amount);
    return Neighbourhood<BoxBand<uint32_t>>(pBitmap, r, size_t(2 + r / 4), false, r, fSharpen, amount);
}

// 3x3 median without a branch: sort each column of three, then the median
// of the nine is the median of the largest low, the middle middle and the
// smallest high of the three columns.
void SortColumns(const uint8_t *__restrict a, const uint8_t *__restrict m, const uint8_t *__restrict c,
                 uint8_t *__restrict lo, uint8_t *__restrict md, uint8_t *__restrict hi, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        uint8_t t0 = std::min(a[i], m[i]), t1 = std::max(a[i], m[i]);
        uint8_t t2 = std::max(t0, c[i]);
        lo[i] = std::min(t0, c[i]);
        md[i] = std::min(t1, t2);
        hi[i] = std::max(t1, t2);
    }
}

void MedianOfColumns(const uint8_t *__restrict lo, const uint8_t *__restrict md, const uint8_t *__restrict hi,
                     uint8_t *__restrict o, size_t n, size_t pb)
{
    for (size_t i = 0; i < n; ++i) {
        uint8_t l = std::max(std::max(lo[i], lo[i + pb]), lo[i + 2 * pb]);
        uint8_t h = std::min(std::min(hi[i], hi[i + pb]), hi[i + 2 * pb]);
        uint8_t p = md[i], q = md[i + pb], r = md[i + 2 * pb];
        uint8_t mm = std::max(std::min(p, q), std::min(std::max(p, q), r));
        o[i] = std::max(std::min(l, mm), std::min(std::max(l, mm), h));
    }
}

class Median3Band {
public:
    L_INT Allocate(const Image &w, RowBand)
    {
        pb_ = PixelBytes(w);
        size_t n = size_t(w.width + 2) * size_t(pb_);
        L_INT rc = ring_.Allocate(w.width, pb_, 3, 1);
        if (rc == LSUCCESS) rc = Reserve(lo_, n);
        if (rc == LSUCCESS) rc = Reserve(mid_, n);
        if (rc == LSUCCESS) rc = Reserve(hi_, n);
        if (rc == LSUCCESS) rc = Reserve(out_, size_t(w.width) * size_t(pb_));
        return rc;
    }
    void Run(Image &w, const BandSource &src, RowBand b)
    {
        const size_t pb = size_t(pb_), cols = lo_.size(), n = out_.size();
        ring_.Load(b.first - 1, src.Row(b.first - 1));
        ring_.Load(b.first, src.Row(b.first));
        for (L_INT y = b.first; y < b.end; ++y) {
            ring_.Load(y + 1, src.Row(y + 1));
            const uint8_t *a = ring_.Slot(y - 1) - pb, *m = ring_.Slot(y) - pb, *c = ring_.Slot(y + 1) - pb;
            SortColumns(a, m, c, lo_.data(), mid_.data(), hi_.data(), cols);
            uint8_t *o = out_.data();
            MedianOfColumns(lo_.data(), mid_.data(), hi_.data(), o, n, pb);
            StoreRow(w.Row(y), o, w.width, pb_);
        }
    }

private:
    int pb_ = 3;
    PaddedRing ring_;
    std::vector<uint8_t> lo_, mid_, hi_, out_;
};

// Larger medians: a histogram of the window per channel, moved along the
// row a column at a time, and the median found from the last one.
class MedianBand {
public:
    explicit MedianBand(L_INT r) : r_(r) {}
    L_INT Allocate(const Image &w, RowBand)
    {
        pb_ = PixelBytes(w);
        ch_ = Channels(w);
        L_INT rc = ring_.Allocate(w.width, pb_, 2 * r_ + 1, r_);
        if (rc == LSUCCESS) rc = Reserve(out_, size_t(w.width) * size_t(pb_));
        if (rc == LSUCCESS) rc = Reserve(rows_, size_t(2 * r_ + 1));
        return rc;
    }
    void Run(Image &w, const BandSource &src, RowBand b)
    {
        const L_INT n = 2 * r_ + 1, W = w.width;
        const uint32_t rank = uint32_t(n * n / 2);
        const ptrdiff_t pb = pb_;
        std::vector<const uint8_t *> &rows = rows_;
        for (L_INT j = b.first - r_; j < b.first + r_; ++j) ring_.Load(j, src.Row(j));
        for (L_INT y = b.first; y < b.end; ++y) {
            ring_.Load(y + r_, src.Row(y + r_));
            for (L_INT k = 0; k < n; ++k) rows[size_t(k)] = ring_.Slot(y - r_ + k);
            for (int c = 0; c < ch_; ++c) {
                std::array<uint16_t, 256> hist{};
                for (const uint8_t *row : rows)
                    for (L_INT d = -r_; d <= r_; ++d) ++hist[row[c + d * pb]];
                // below: how many values of the window lie under m.
                uint32_t below = 0;
                int m = 0;
                while (below + hist[size_t(m)] <= rank) below += hist[size_t(m++)];
                out_[size_t(c)] = uint8_t(m);
                for (L_INT x = 1; x < W; ++x) {
                    const ptrdiff_t gone = (x - r_ - 1) * pb + c, come = (x + r_) * pb + c;
                    for (const uint8_t *row : rows) {
                        uint8_t v = row[gone], u = row[come];
                        --hist[v];
                        below -= v < m;
                        ++hist[u];
                        below += u < m;
                    }
                    while (below > rank) below -= hist[size_t(--m)];
                    while (below + hist[size_t(m)] <= rank) below += hist[size_t(m++)];
                    out_[size_t(x * pb + c)] = uint8_t(m);
                }
            }
            uint8_t *d = w.Row(y);
            for (L_INT x = 0; x < W; ++x)
                for (int c = 0; c < ch_; ++c) d[size_t(x * pb + c)] = out_[size_t(x * pb + c)];
        }
    }

private:
    L_INT r_;
    int pb_ = 3, ch_ = 3;
    PaddedRing ring_;
    std::vector<uint8_t> out_;
    std::vector<const uint8_t *> rows_;
};

// Nothing but the work form, for a window of one pixel.
class NoBand {
public:
    L_INT Allocate(const Image &, RowBand) { return LSUCCESS; }
    void Run(Image &, const BandSource &, RowBand) {}
};

}  // namespace

namespace imaging::proc {
// Makes the table operation available to the colour operations, which build their tables in
// process_color.cpp.
L_INT PointLut(IMGBITMAP *pBitmap, const uint8_t lut[256]) { return ApplyLut(pBitmap, lut); }
}  // namespace imaging::proc

L_INT L_PosterizeBitmap(IMGBITMAP *pBitmap, L_INT nLevels)
{
    if (nLevels < 2 || nLevels > 256) return LERR_INVALID_PARAMETER;
    uint8_t lut[256];
    for (int v = 0; v < 256; ++v) {
        // The first division rounds to the nearest of nLevels steps and the second spreads the
        // steps over 0..255. With 4 levels, 100 falls on step 1 and becomes 85. The minimum of 2
        // levels keeps the divisor above zero, and 256 levels change nothing.
        int step = (v * (nLevels - 1) + 127) / 255;
        lut[v] = uint8_t(step * 255 / (nLevels - 1));
    }
    return ApplyLut(pBitmap, lut);
}

L_INT L_MosaicBitmap(IMGBITMAP *pBitmap, L_INT nSize)
{
    if (nSize < 1) return LERR_INVALID_PARAMETER;
    ColourWork cw;
    L_INT rc = cw.Prepare(pBitmap);
    if (rc != LSUCCESS) return rc;
    Image &w = cw.Work();
    const L_INT blocksAcross = (w.width + nSize - 1) / nSize, blocksDown = (w.height + nSize - 1) / nSize;
    const int pb = PixelBytes(w), ch = Channels(w);
    // Bands of whole blocks; each its own sums.
    auto bands = imaging::SplitRows(blocksDown, size_t(w.width) * size_t(pb) * size_t(std::min(nSize, w.height)));
    std::vector<std::vector<uint32_t>> sums(bands.size());
    for (auto &s : sums)
        if ((rc = Reserve(s, size_t(blocksAcross) * 3)) != LSUCCESS) return rc;
    cw.Begin();
    imaging::RunBands(bands, [&](size_t band, RowBand b) {
        std::vector<uint32_t> &sum = sums[band];
        for (L_INT by = b.first * nSize; by < std::min(w.height, b.end * nSize); by += nSize) {
            L_INT ey = std::min(w.height, by + nSize);
            std::fill(sum.begin(), sum.end(), 0u);
            for (L_INT y = by; y < ey; ++y) {
                const uint8_t *s = w.Row(y);
                for (L_INT bx = 0, k = 0; bx < w.width; bx += nSize, k += 3) {
                    L_INT ex = std::min(w.width, bx + nSize);
                    for (L_INT x = bx; x < ex; ++x)
                        for (int c = 0; c < ch; ++c) sum[size_t(k + c)] += s[size_t(x) * pb + c];
                }
            }
            for (L_INT bx = 0, k = 0; bx < w.width; bx += nSize, k += 3) {
                L_INT ex = std::min(w.width, bx + nSize);
                uint32_t cnt = uint32_t((ey - by) * (ex - bx));
                for (int c = 0; c < ch; ++c) sum[size_t(k + c)] = (sum[size_t(k + c)] + cnt / 2) / cnt;
            }
            for (L_INT y = by; y < ey; ++y) {
                uint8_t *d = w.Row(y);
                for (L_INT bx = 0, k = 0; bx < w.width; bx += nSize, k += 3) {
                    L_INT ex = std::min(w.width, bx + nSize);
                    for (L_INT x = bx; x < ex; ++x)
                        for (int c = 0; c < ch; ++c) d[size_t(x) * pb + c] = uint8_t(sum[size_t(k + c)]);
                }
            }
        }
    });
    return cw.Finish();
}

L_INT L_AverageFilterBitmap(IMGBITMAP *pBitmap, L_INT nSize)
{
    if (nSize < 1 || nSize > 255) return LERR_INVALID_PARAMETER;
    return BoxFilter(pBitmap, nSize / 2, false, 0);
}

L_INT L_MedianFilterBitmap(IMGBITMAP *pBitmap, L_INT nSize)
{
    if (nSize < 1 || nSize > 255) return LERR_INVALID_PARAMETER;
    L_INT r = (nSize | 1) / 2;
    if (r == 0) return Neighbourhood<NoBand>(pBitmap, 0, 1, false);
    if (r == 1) return Neighbourhood<Median3Band>(pBitmap, 1, 4, false);
    return Neighbourhood<MedianBand>(pBitmap, r, size_t(4 * r), false, r);
}

L_INT L_SharpenBitmap(IMGBITMAP *pBitmap, L_INT nChange)
{
    if (nChange < -1000 || nChange > 1000) return LERR_INVALID_PARAMETER;
    // Unsharp mask against the 3x3 mean: positive amounts push away from
    // it, negative ones blend towards it.
    return BoxFilter(pBitmap, 1, true, nChange);
}

L_INT L_AddBitmapNoise(IMGBITMAP *pBitmap, L_INT nRange, L_INT nChannel)
{
    if (nRange < 0 || nRange > 1000 || nChannel < 0 || nChannel > 3) return LERR_INVALID_PARAMETER;
    ColourWork cw;
    L_INT rc = cw.Prepare(pBitmap);
    if (rc != LSUCCESS) return rc;
    cw.Begin();
    Image &out = cw.Work();
    // One sequence of numbers over the whole image, in reading order: one
    // thread.
    std::minstd_rand rng(0x51ED);
    int span = nRange * 255 / 1000;
    std::uniform_int_distribution<int> dist(-span, span);
    int pb = PixelBytes(out), ch = Channels(out);
    // Channel 0 is every channel; 1..3 red, green, blue alone.
    int only = nChannel == 0 || ch == 1 ? -1 : nChannel == 1 ? RedAt(out) : nChannel == 2 ? 1 : BlueAt(out);
    for (L_INT y = 0; y < out.height; ++y) {
        uint8_t *d = out.Row(y);
        for (L_INT x = 0; x < out.width; ++x)
            for (int c = 0; c < ch; ++c)
                if (only < 0 || only == c) d[size_t(x) * pb + c] = Clamp(d[size_t(x) * pb + c] + dist(rng));
    }
    return cw.Finish();
}

L_INT L_SpatialFilterBitmap(IMGBITMAP *pBitmap, L_INT nFilter)
{
    if (nFilter < 0 || nFilter >= L_INT(sizeof kFilters / sizeof kFilters[0])) return LERR_INVALID_PARAMETER;
    return Neighbourhood<ConvolveBand>(pBitmap, 1, 3, false, &kFilters[nFilter]);
}
