// Resampling by a separable triangle filter: each source row is filtered
// across into a float row, and the output rows are summed down from those.
// Only the few filtered rows that the output rows being made need are kept
// (a ring of them, or, when shrinking a long way, a ring of part-summed
// output rows), never a whole float image.  The sums run in the same order
// whatever the rows kept or the bands of rows, so the bytes do not depend
// on either.
#include "imaging/bands.h"
#include "imaging/inplace.h"
#include "imaging/process.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using imaging::Image;
using imaging::RowBand;
using namespace imaging::proc;

namespace {

// Four floats, which may stand for floats of a plain array.
typedef float F4 __attribute__((vector_size(16), may_alias));

// One axis of the filter, its support widened when shrinking so that every
// source pixel counts.  Output i sums count[i] source pixels from first[i]
// with weights w[i * k ...]; the weights are padded with zeros to k, which
// add nothing.
struct Axis {
    std::vector<L_INT> first, count;
    std::vector<float> w;
    L_INT k = 1;
};

L_INT MakeAxis(L_INT from, L_INT to, Axis &t)
{
    double scale = double(from) / to, support = std::max(1.0, scale);
    std::vector<std::vector<float>> taps;
    try {
        t.first.assign(size_t(to), 0);
        t.count.assign(size_t(to), 0);
        taps.resize(size_t(to));
        for (L_INT i = 0; i < to; ++i) {
            double centre = (i + 0.5) * scale - 0.5;
            L_INT lo = std::max<L_INT>(0, L_INT(std::floor(centre - support)) + 1);
            L_INT hi = std::min<L_INT>(from - 1, L_INT(std::ceil(centre + support)) - 1);
            if (hi < lo) hi = lo = std::clamp<L_INT>(L_INT(std::lround(centre)), 0, from - 1);
            double sum = 0;
            std::vector<float> &w = taps[size_t(i)];
            for (L_INT j = lo; j <= hi; ++j) {
                double v = std::max(0.0, 1.0 - std::fabs(j - centre) / support);
                w.push_back(float(v));
                sum += v;
            }
            if (sum <= 0) { w.assign(1, 1.0f); sum = 1; }
            for (float &v : w) v = float(v / sum);
            t.first[size_t(i)] = lo;
            t.count[size_t(i)] = L_INT(w.size());
            t.k = std::max(t.k, L_INT(w.size()));
        }
        t.w.assign(size_t(to) * size_t(t.k), 0.0f);
    } catch (const std::bad_alloc &) {
        return LERR_NO_MEMORY;
    }
    for (L_INT i = 0; i < to; ++i)
        std::copy(taps[size_t(i)].begin(), taps[size_t(i)].end(), t.w.begin() + ptrdiff_t(i) * t.k);
    return LSUCCESS;
}

// The filter's view of the source: bytes of grey levels (grey images), or
// colour bytes as the image keeps them (24 and 32 bits), or BGR (the rest).
struct Source {
    const Image *img;
    int pb;       // bytes a work pixel
    int lanes;    // floats a filtered pixel: 1 for grey, else 4
    uint8_t grey[256];
    float eight[256][8];  // 1 bit: the levels of a byte's eight pixels
    bool Direct() const { return img->bpp >= 24; }
};

// Grey source row y as floats of its grey levels.
void GreyRow(const Source &s, L_INT y, float *in)
{
    const Image &img = *s.img;
    const uint8_t *r = img.Row(y);
    float level[256];
    for (int i = 0; i < (1 << img.bpp); ++i) level[i] = s.grey[i];
    switch (img.bpp) {
    case 8:
        for (L_INT x = 0; x < img.width; ++x) in[x] = level[r[x]];
        return;
    case 1: {
        // Eight pixels a byte, a whole byte at a time from a table of the
        // 256 bytes' eight levels; the row's padding bits land past its
        // end, in the room kept there.
        for (L_INT i = 0; i < (img.width + 7) / 8; ++i, in += 8) std::memcpy(in, s.eight[r[i]], sizeof s.eight[0]);
        return;
    }
    default:
        for (L_INT x = 0; x < img.width; ++x) in[x] = level[PixelAt(img, r, x)];
        return;
    }
}

// Colour source row y as work bytes, in `tmp` unless the row is already so.
const uint8_t *WorkRow(const Source &s, L_INT y, uint8_t *tmp)
{
    const Image &img = *s.img;
    const uint8_t *r = img.Row(y);
    if (s.Direct()) return r;
    {
        for (L_INT x = 0; x < img.width; ++x) {
            uint32_t c = imaging::GetRGB(img, x, y);
            tmp[3 * x] = uint8_t(c);
            tmp[3 * x + 1] = uint8_t(c >> 8);
            tmp[3 * x + 2] = uint8_t(c >> 16);
        }
    }
    return tmp;
}

// What one band keeps: the work row, the source as floats, and the rows
// being summed.
struct BandRows {
    std::vector<uint8_t> bytes;
    std::vector<float> in;      // a source row as floats, padded
    std::vector<float> rows;    // the ring: filtered source rows, or part sums
    std::vector<float> sum;     // pull: the output row being summed; push: a filtered row
    std::vector<L_INT> held;    // pull: the source row in each slot
    L_INT ring = 0;
    size_t rowFloats = 0;
};

// A row across: out[x] = sum over k of w * in[first + k], summed in k order.
template <int K>
void AcrossGrey(const Axis &ax, const float *in, float *out, L_INT n)
{
    const float *w = ax.w.data();
    for (L_INT x = 0; x < n; ++x, w += K) {
        const float *p = in + ax.first[size_t(x)];
        float acc = 0;
        for (int k = 0; k < K; ++k) acc += w[k] * p[k];
        out[x] = acc;
    }
}

void AcrossGreyAny(const Axis &ax, const float *in, float *out, L_INT n)
{
    const L_INT K = ax.k;
    const float *w = ax.w.data();
    for (L_INT x = 0; x < n; ++x, w += K) {
        const float *p = in + ax.first[size_t(x)];
        float acc = 0;
        for (L_INT k = 0; k < K; ++k) acc += w[k] * p[k];
        out[x] = acc;
    }
}

// The same with the channels of a pixel side by side in the lanes of F4.
template <int K>
void AcrossColour(const Axis &ax, const F4 *in, F4 *out, L_INT n)
{
    const float *w = ax.w.data();
    for (L_INT x = 0; x < n; ++x, w += K) {
        const F4 *p = in + ax.first[size_t(x)];
        F4 acc = {0, 0, 0, 0};
        for (int k = 0; k < K; ++k) acc += w[k] * p[k];
        out[x] = acc;
    }
}

void AcrossColourAny(const Axis &ax, const F4 *in, F4 *out, L_INT n)
{
    const L_INT K = ax.k;
    const float *w = ax.w.data();
    for (L_INT x = 0; x < n; ++x, w += K) {
        const F4 *p = in + ax.first[size_t(x)];
        F4 acc = {0, 0, 0, 0};
        for (L_INT k = 0; k < K; ++k) acc += w[k] * p[k];
        out[x] = acc;
    }
}

// Source row y filtered across into out (rowFloats floats).
void FilterAcross(const Source &s, const Axis &ax, L_INT outWidth, L_INT y, BandRows &b, float *out)
{
    const L_INT w = s.img->width;
    if (s.lanes == 1) {
        float *in = b.in.data();
        GreyRow(s, y, in);
        // The zero-weighted taps past the end read zeros.
        std::fill(in + w, in + w + ax.k + 8, 0.0f);
        switch (ax.k) {
        case 1: AcrossGrey<1>(ax, in, out, outWidth); break;
        case 2: AcrossGrey<2>(ax, in, out, outWidth); break;
        case 3: AcrossGrey<3>(ax, in, out, outWidth); break;
        case 4: AcrossGrey<4>(ax, in, out, outWidth); break;
        default: AcrossGreyAny(ax, in, out, outWidth); break;
        }
        return;
    }
    const uint8_t *r = WorkRow(s, y, b.bytes.data());
    F4 *in = reinterpret_cast<F4 *>(b.in.data());
    if (s.pb == 4) {
        for (L_INT x = 0; x < w; ++x, r += 4) in[x] = F4{float(r[0]), float(r[1]), float(r[2]), float(r[3])};
    } else {
        for (L_INT x = 0; x < w; ++x, r += 3) in[x] = F4{float(r[0]), float(r[1]), float(r[2]), 0.0f};
    }
    F4 *o = reinterpret_cast<F4 *>(out);
    switch (ax.k) {
    case 1: AcrossColour<1>(ax, in, o, outWidth); break;
    case 2: AcrossColour<2>(ax, in, o, outWidth); break;
    case 3: AcrossColour<3>(ax, in, o, outWidth); break;
    case 4: AcrossColour<4>(ax, in, o, outWidth); break;
    default: AcrossColourAny(ax, in, o, outWidth); break;
    }
}

// acc += w * row, over whole F4s (rows are padded to a multiple of 4).
inline void AddRow(float *acc, float w, const float *row, size_t n)
{
    F4 *a = reinterpret_cast<F4 *>(acc);
    const F4 *r = reinterpret_cast<const F4 *>(row);
    for (size_t i = 0; i < n / 4; ++i) a[i] += w * r[i];
}

// The summed row as bytes: rounded, clamped, the padding lane dropped.
// Truncating acc + 0.5 and saturating to 0..255 is int(acc + 0.5f) and
// Clamp, as the compiler does not manage it from plain code.
#if defined(__SSE2__)
inline __m128i Bytes4(const float *acc)
{
    __m128i i = _mm_cvttps_epi32(_mm_add_ps(_mm_load_ps(acc), _mm_set1_ps(0.5f)));
    i = _mm_packs_epi32(i, i);
    return _mm_packus_epi16(i, i);
}
#endif

void StoreRow(const Source &s, const float *acc, L_INT width, uint8_t *d)
{
    if (s.lanes == 1) {
        L_INT x = 0;
#if defined(__SSE2__)
        const __m128 half = _mm_set1_ps(0.5f);
        for (; x + 16 <= width; x += 16) {
            __m128i i0 = _mm_cvttps_epi32(_mm_add_ps(_mm_load_ps(acc + x), half));
            __m128i i1 = _mm_cvttps_epi32(_mm_add_ps(_mm_load_ps(acc + x + 4), half));
            __m128i i2 = _mm_cvttps_epi32(_mm_add_ps(_mm_load_ps(acc + x + 8), half));
            __m128i i3 = _mm_cvttps_epi32(_mm_add_ps(_mm_load_ps(acc + x + 12), half));
            __m128i v = _mm_packus_epi16(_mm_packs_epi32(i0, i1), _mm_packs_epi32(i2, i3));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + x), v);
        }
#endif
        for (; x < width; ++x) d[x] = Clamp(int(acc[x] + 0.5f));
        return;
    }
    // Four bytes a pixel land at once; with three a pixel, the fourth is
    // the next pixel's first, written again by it (the last pixel writes
    // only its three).
    for (L_INT x = 0; x < width; ++x, d += s.pb, acc += 4) {
#if defined(__SSE2__)
        const uint32_t v = uint32_t(_mm_cvtsi128_si32(Bytes4(acc)));
        std::memcpy(d, &v, s.pb == 4 || x + 1 < width ? 4 : 3);
#else
        for (int c = 0; c < s.pb; ++c) d[c] = Clamp(int(acc[c] + 0.5f));
#endif
    }
}

// How the rows down are summed: from a ring of filtered source rows (each
// output row pulls its rows), or into a ring of part-summed output rows
// (each source row is pushed into the rows it feeds).  The smaller ring
// wins: growing needs two source rows a row, shrinking far feeds each
// source row to two or three output rows.
struct Plan {
    bool push = false;
    L_INT ring = 1;
};

// The most output rows that pushing holds at once, as PushRows runs.
L_INT PushHeld(const Axis &ay)
{
    const L_INT rows = L_INT(ay.first.size());
    L_INT lowest = 0, next = 0, most = 1;
    for (L_INT sy = 0; lowest < rows; ++sy) {
        while (next < rows && ay.first[size_t(next)] <= sy) ++next;
        most = std::max(most, next - lowest);
        while (lowest < next && ay.first[size_t(lowest)] + ay.count[size_t(lowest)] - 1 <= sy) ++lowest;
    }
    return most;
}

Plan Choose(const Axis &ay)
{
    L_INT held = PushHeld(ay);
    Plan p;
    p.push = held < ay.k;
    p.ring = p.push ? held : ay.k;
    return p;
}

void PullRows(const Source &s, const Axis &ax, const Axis &ay, Image &out, RowBand band, BandRows &b)
{
    std::vector<L_INT> &held = b.held;
    std::vector<float> &acc = b.sum;
    for (L_INT y = band.first; y < band.end; ++y) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        const float *w = ay.w.data() + size_t(y) * size_t(ay.k);
        for (L_INT k = 0; k < ay.count[size_t(y)]; ++k) {
            L_INT sy = ay.first[size_t(y)] + k;
            size_t slot = size_t(sy % b.ring);
            float *row = b.rows.data() + slot * b.rowFloats;
            if (held[slot] != sy) {
                FilterAcross(s, ax, out.width, sy, b, row);
                held[slot] = sy;
            }
            AddRow(acc.data(), w[k], row, b.rowFloats);
        }
        StoreRow(s, acc.data(), out.width, out.Row(y));
    }
}

void PushRows(const Source &s, const Axis &ax, const Axis &ay, Image &out, RowBand band, BandRows &b)
{
    std::vector<float> &across = b.sum;
    if (band.end <= band.first) return;
    L_INT r0 = ay.first[size_t(band.first)];
    L_INT r1 = ay.first[size_t(band.end - 1)] + ay.count[size_t(band.end - 1)];
    // Output rows band.first .. next - 1 have a slot; lowest is the first
    // not yet stored.
    L_INT lowest = band.first, next = band.first;
    auto slot = [&](L_INT y) { return b.rows.data() + size_t(y % b.ring) * b.rowFloats; };
    for (L_INT sy = r0; sy < r1; ++sy) {
        while (next < band.end && ay.first[size_t(next)] <= sy) {
            std::fill_n(slot(next), b.rowFloats, 0.0f);
            ++next;
        }
        FilterAcross(s, ax, out.width, sy, b, across.data());
        for (L_INT y = lowest; y < next; ++y) {
            L_INT k = sy - ay.first[size_t(y)];
            if (k < 0 || k >= ay.count[size_t(y)]) continue;
            AddRow(slot(y), ay.w[size_t(y) * size_t(ay.k) + size_t(k)], across.data(), b.rowFloats);
        }
        while (lowest < next && ay.first[size_t(lowest)] + ay.count[size_t(lowest)] - 1 <= sy) {
            StoreRow(s, slot(lowest), out.width, out.Row(lowest));
            ++lowest;
        }
    }
}

}  // namespace

L_INT L_ResampleBitmap(IMGBITMAP *pBitmap, L_INT nWidth, L_INT nHeight)
{
    auto img = imaging::Lookup(pBitmap);
    if (!img) return LERR_INVALID_BITMAP;
    if (nWidth <= 0 || nHeight <= 0) return LERR_INVALID_SIZE;
    const Image &src = *img;
    Source s{&src, 3, 4, {}, {}};
    L_INT bpp = 24, order = ORDER_BGR;
    if (src.bpp >= 24) {
        s.pb = src.bpp / 8;
        bpp = src.bpp;
        order = src.order;
    } else if (IsGreyPalette(src)) {
        s.pb = 1;
        s.lanes = 1;
        bpp = 8;
        order = src.order;
        for (int i = 0; i < 256; ++i) s.grey[i] = src.palette[size_t(i)].rgbRed;
        if (src.bpp == 1)
            for (int v = 0; v < 256; ++v)
                for (int b = 0; b < 8; ++b) s.eight[v][b] = s.grey[(v >> (7 - b)) & 1];
    }
    Axis ax, ay;
    L_INT rc = MakeAxis(src.width, nWidth, ax);
    if (rc == LSUCCESS) rc = MakeAxis(src.height, nHeight, ay);
    if (rc != LSUCCESS) return rc;
    Image out;
    rc = AllocImage(out, nWidth, nHeight, bpp, order);
    if (rc != LSUCCESS) return rc;
    out.xres = src.xres;
    out.yres = src.yres;
    Plan plan = Choose(ay);
    std::vector<RowBand> bands = imaging::SplitRows(nHeight, size_t(out.RowBytes()) * size_t(ay.k) * 4);
    std::vector<BandRows> rows;
    const size_t rowFloats = (size_t(nWidth) * size_t(s.lanes) + 3) / 4 * 4;
    try {
        rows.resize(bands.size());
        for (size_t i = 0; i < bands.size(); ++i) {
            BandRows &b = rows[i];
            b.ring = plan.ring;
            b.rowFloats = rowFloats;
            b.bytes.resize(s.Direct() || s.lanes == 1 ? 0 : size_t(src.width) * size_t(s.pb));
            // Room for the zero-weighted taps past the row's end, and for
            // the padding bits of a 1-bit row.
            b.in.assign((size_t(src.width) + size_t(ax.k) + 8) * size_t(s.lanes) + 4, 0.0f);
            b.rows.resize(size_t(plan.ring) * rowFloats);
            b.sum.resize(rowFloats);
            if (!plan.push) b.held.assign(size_t(plan.ring), -1);
        }
    } catch (const std::bad_alloc &) {
        return LERR_NO_MEMORY;
    }
    imaging::RunBands(bands, [&](size_t i, RowBand band) {
        if (plan.push)
            PushRows(s, ax, ay, out, band, rows[i]);
        else
            PullRows(s, ax, ay, out, band, rows[i]);
    });
    return Commit(pBitmap, img, std::move(out));
}
