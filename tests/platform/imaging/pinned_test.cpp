// Every image operation's exact output on small pictures of each depth,
// pinned by a hash: a faster way of computing an operation must give the
// same bytes, palette, depth and flags, and so must the same operation run
// in bands on several threads.  QM_PRINT_PINS=1 prints the table.
#include "imaging/bands.h"
#include "imaging/l_lib.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// One kind of source picture, and with it one column of the hash table. These types and helpers
// are this file's own and do not come from pinned.h: the noise seed, the resolution and what the
// hash covers differ there, so hashes can't be moved between the two tables.
struct Kind {
    // Appears in failure traces only; it can be reworded without touching a hash.
    const char *name;
    // Both also feed the noise seed in MakePicture, so changing either gives other pixels as well
    // as another layout.
    L_INT bpp, order;
    // Read only at 8 bits and below. With 0 the picture keeps the palette that L_CreateBitmap gave
    // it.
    int palette;  // 0 default, 1 grey ramp reversed, 2 colours
};

// 37 x 23: an odd width, so rows end inside a byte (1 and 4 bits) and
// before their 4-byte padding.
constexpr L_INT kW = 37, kH = 23;
// The order here is the order of the hashes in each Pin, so moving an entry breaks each row of the
// table. The 8 grey and 8 colour kinds share depth and order, hence the seed and the pixel bytes;
// they differ in their palette alone, which shows whether an operation works on indexes or on the
// colours behind them.
const Kind kKinds[] = {
    {"24 BGR", 24, ORDER_BGR, 0}, {"24 RGB", 24, ORDER_RGB, 0}, {"32 RGB", 32, ORDER_RGB, 0},
    {"8 grey", 8, ORDER_BGR, 1},  {"8 colour", 8, ORDER_BGR, 2}, {"4 colour", 4, ORDER_BGR, 2},
    {"1 bit", 1, ORDER_BGR, 0},   {"16 bit", 16, ORDER_BGR, 0},
};
// Sizes the hash array of each Pin. A kind added above lengthens those arrays, and a row that
// lists fewer values gets zeros for the rest, so the new column fails until it is pinned.
constexpr size_t kKindCount = sizeof kKinds / sizeof kKinds[0];

// Soft gradients with noise and a few clipped spots, so that every filter
// meets flat parts, edges and both ends of the range.
void MakePicture(IMGBITMAP *b, const Kind &k, L_INT w = kW, L_INT h = kH)
{
    // The callers pass a record straight from the stack; clearing it keeps leftover stack bytes
    // out of the picture's fields.
    memset(b, 0, sizeof *b);
    // An ASSERT leaves only this function, which is also why it returns void. The test must ask
    // HasFatalFailure afterwards before it uses the picture.
    ASSERT_EQ(L_CreateBitmap(b, TYPE_CONV, w, h, k.bpp, k.order, nullptr, 0), LSUCCESS);
    // Bits rounded up to whole bytes, without the padding: at 37 pixels this is 111 bytes for 24
    // bits, 19 for 4 bits (148 bits) and 5 for 1 bit.
    L_INT rowBytes = (w * k.bpp + 7) / 8;
    // As long as a padded row, so it has room for the rowBytes that get filled; the tail stays
    // zero.
    std::vector<L_UCHAR> row(size_t(b->lBytesPerLine));
    // A fixed start makes the picture the same on each run and for each thread count, without
    // which no hash could be pinned. Mixing in depth and order gives 24 BGR and 24 RGB different
    // noise.
    uint32_t seed = 0x2545F491u ^ uint32_t(k.bpp * 131 + k.order);
    for (L_INT y = 0; y < h; ++y) {
        for (L_INT i = 0; i < rowBytes; ++i) {
            // Unsigned arithmetic wraps at 32 bits by definition, so the sequence is the same with
            // any compiler. The lines below take their values from the upper bits.
            seed = seed * 1664525u + 1013904223u;
            // The top five bits, 0 to 31, shifted to -16 to 15.
            int noise = int(seed >> 27) - 16;
            // A ramp along the row plus 9 for each row down plus the noise. The mask brings a
            // negative sum into 0 to 511: -16 becomes 496, which the next line folds to 15. At
            // 37x23 the sum stays below 512; taller pictures wrap round.
            int v = (i * 255 / rowBytes + y * 9 + noise) & 0x1FF;
            // Mirrors the upper half back, so 256 gives 255 and 511 gives 0. The gradient turns
            // round at both ends instead of jumping from white to black.
            if (v > 255) v = 511 - v;
            // About one byte in 17 goes to an end of the range, with bit 12 choosing which, so
            // that the filters also meet lone extremes.
            if ((seed >> 20) % 17 == 0) v = (seed >> 12) & 1 ? 255 : 0;
            // Below 8 bits a byte holds several pixels and a gradient of byte values would mean
            // nothing, so the raw top byte replaces both the ramp and the spots.
            if (k.bpp <= 4) v = int(seed >> 24);
            row[size_t(i)] = L_UCHAR(v);
            // Clears the top bit of each 16 bit pixel, whose high byte is the odd one, so that the
            // source pictures carry only 15 bits of colour.
            if (k.bpp == 16 && (i & 1)) row[size_t(i)] &= 0x7F;
        }
        // The call returns the number of bytes it stored, so a short write fails here instead of
        // showing up later as a strange hash.
        ASSERT_EQ(L_PutBitmapRow(b, row.data(), y, rowBytes), rowBytes);
    }
    // The 1 bit kind has palette 0 and skips this, but a second picture from WithOther asks for
    // palette 2 and gets colours at 1 bit too.
    if (k.bpp <= 8 && k.palette) {
        L_RGBQUAD pal[256];
        for (int i = 0; i < 256; ++i) {
            // The highest index is n. The grey ramp runs backwards: at 8 bits index 0 is 255 and
            // index 255 is 0, so code that takes the index for the brightness gives another
            // result. Entries above n get 255, which keeps g within a byte.
            int n = (1 << k.bpp) - 1, g = 255 - (i <= n ? i * 255 / n : 0);
            // The casts keep the low eight bits, so the colours wrap instead of rising steadily:
            // entry 0 is 3, 255, 1, and entry 40 is 27 (283 - 256), 55, 121. Neighbouring indexes
            // can thus have colours far apart.
            pal[i] = k.palette == 1 ? L_RGBQUAD{L_UCHAR(g), L_UCHAR(g), L_UCHAR(g), 0}
                                    : L_RGBQUAD{L_UCHAR(i * 7 + 3), L_UCHAR(255 - i * 5), L_UCHAR(i * 3 + 1), 0};
        }
        // Stores only the entries the depth can address: 2, 16 or 256 of those filled above.
        ASSERT_EQ(L_PutBitmapColors(b, 0, 1 << k.bpp, pal), LSUCCESS);
    }
    // Hash in this file leaves the resolution out, so a change an operation makes to it doesn't
    // show in these pins.
    b->lXResolution = b->lYResolution = 300;
}

// FNV-1a over what a caller can see: the record's size, depth, order and
// grey mark, the palette, and every pixel bit of each row.
uint64_t Hash(const IMGBITMAP *b)
{
    // The pins were taken with this start value and the multiplier below; another value for either
    // changes each hash in the table.
    uint64_t h = 1469598103934665603ull;
    // Folds bytes into the one running value, so their order counts: two rows that change places
    // give a different hash, as does a byte that moves from one part to the next.
    auto add = [&h](const void *p, size_t n) {
        for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const uint8_t *>(p)[i]) * 1099511628211ull;
    };
    // Taken from the record after the operation, so a changed size or depth shows. The order
    // counts from 24 bits up and is 0 below that, and of the flags only the grey mark is kept, so
    // other flag bits can change freely. Seven or five, the fields are all LONG, which leaves no
    // padding between them to hash.
    LONG head[5] = {b->lWidth, b->lHeight, b->lBitsPerPixel, b->lBitsPerPixel >= 24 ? b->lOrder : 0,
                    LONG(b->bFlags2 & BMF2_GRAY)};
    add(head, sizeof head);
    // Goes by the depth the operation left, not the one the picture was made with: an 8 bit
    // picture turned into 24 bits has no palette to hash here.
    if (b->lBitsPerPixel <= 8) {
        L_RGBQUAD pal[256];
        L_INT n = 1 << b->lBitsPerPixel;
        L_GetBitmapColors(b, 0, n, pal);
        // Three bytes an entry: the fourth, reserved byte of L_RGBQUAD holds no colour and is left
        // out.
        for (L_INT i = 0; i < n; ++i) add(&pal[i], 3);
    }
    // Worked out from the record again, since the operation may have changed the width or the
    // depth.
    L_INT bits = b->lWidth * b->lBitsPerPixel, rowBytes = (bits + 7) / 8;
    std::vector<L_UCHAR> row(size_t(b->lBytesPerLine));
    for (L_INT y = 0; y < b->lHeight; ++y) {
        // Asks for the whole padded row, but only rowBytes of it are hashed below, so the padding
        // can hold anything.
        L_GetBitmapRow(b, row.data(), y, L_INT(row.size()));
        // Blanks the bits after the last pixel, which an operation may leave in any state. Pixels
        // fill a byte from its high end: 37 one-bit pixels leave 5 in the last byte, and 0xFF00 >>
        // 5 cut to a byte is 0xF8. At 4 bits one pixel is left over and the mask is 0xF0.
        if (bits % 8) row[size_t(rowBytes - 1)] &= L_UCHAR(0xFF00 >> (bits % 8));
        add(row.data(), size_t(rowBytes));
    }
    return h;
}

using Op = std::function<L_INT(IMGBITMAP *)>;

// A second picture for Underlay and Combine.
Op WithOther(L_INT bpp, L_INT w, L_INT h, const std::function<L_INT(IMGBITMAP *, IMGBITMAP *)> &f)
{
    // The function f comes in by reference but is captured by copy, because the Op lives on in the
    // table after the argument is gone.
    return [bpp, w, h, f](IMGBITMAP *b) {
        IMGBITMAP o;
        // The second picture is made anew on each run from the same fixed seed, so it is identical
        // for each kind and thread count and the pins depend on it safely only through its bpp, w
        // and h. Palette 2 gives it colours at 8 bits and below.
        MakePicture(&o, Kind{"other", bpp, ORDER_BGR, 2}, w, h);
        // The result is kept until the second picture is freed, so that picture goes whether f
        // succeeds or fails.
        L_INT rc = f(b, &o);
        L_FreeBitmap(&o);
        return rc;
    };
}

// By the row names, flags 0 tiles and 1 stretches. The tiled picture is 11x7, so it has to repeat
// to fill 37x23 and is cut at the right and bottom edges; the stretched one is 13x50, narrower and
// taller than the target.
Op Underlay(L_INT bpp, L_INT w, L_INT h, L_UINT flags)
{
    return WithOther(bpp, w, h, [flags](IMGBITMAP *b, IMGBITMAP *o) { return L_UnderlayBitmap(b, o, flags); });
}

// at: destination left, top, width, height, source left, top.
Op Combine(L_INT bpp, L_INT w, L_INT h, std::array<L_INT, 6> at, L_UINT code)
{
    // Note that the array lists the destination first, as the call does, with the second picture
    // between its fourth and fifth values. Most rows use {3, 2, 40, 15, 1, 4} with a 30x20 source:
    // 40 columns are asked for, but only 34 remain in the destination and 29 in the source, so the
    // clipping is pinned as well. The 1 bit row starts at -2 to do the same on the left.
    return WithOther(bpp, w, h, [at, code](IMGBITMAP *b, IMGBITMAP *o) {
        return L_CombineBitmap(b, at[0], at[1], at[2], at[3], o, at[4], at[5], code);
    });
}

// Works in two steps that need both the untouched and the filtered picture: it filters a copy,
// then combines that copy into the original. The pin thus covers copying, filter 16 and code 0x300
// working together.
L_INT EdgeEnhance(IMGBITMAP *b)
{
    IMGBITMAP c;
    L_INT rc = L_CopyBitmap(&c, b);
    // A failed copy returns at once, before the only code that uses or frees c.
    if (rc != LSUCCESS) return rc;
    rc = L_SpatialFilterBitmap(&c, 16);
    // Runs only when the filter succeeded, so a failure there reaches the caller with b still as
    // it was. The rectangle is the whole picture, with both origins at 0.
    if (rc == LSUCCESS) rc = L_CombineBitmap(b, 0, 0, b->lWidth, b->lHeight, &c, 0, 0, 0x300);
    // Reached after a failed filter as well as after a good one, and rc keeps the first error.
    L_FreeBitmap(&c);
    return rc;
}

// One row of the table. The operation changes the picture in place, and its result is compared
// with one hash for each kind.
struct Pin {
    std::string name;
    // Must return LSUCCESS on each kind, since any other value ends the test.
    Op op;
    // In the order of kKinds. There is one set for all thread counts, so the split into bands may
    // not change a single bit that Hash reads.
    std::array<uint64_t, kKindCount> hash;
};

// The table runs n from 0 to 32, with the number repeated by hand in the row's name.
Op Filter(L_INT n) { return [n](IMGBITMAP *b) { return L_SpatialFilterBitmap(b, n); }; }

// A function-local static is built on first use and kept until the program ends, so the three
// rounds of the test share one table and the returned reference stays valid.
const std::vector<Pin> &Pins()
{
    // Several rows repeat another's hashes, which pins a relation between operations. Grey scale
    // twice equals once, average 4 equals average 5 and median 4 equals median 5, average 1 equals
    // median 1, and sharpen -1000 equals average 3. If only one row of such a pair changes, that
    // relation is gone. To add an operation, write its name and Op with any hashes, run with
    // QM_PRINT_PINS and copy the printed values in.
    static const std::vector<Pin> pins = {
        {"flip", [](IMGBITMAP *b) { return L_FlipBitmap(b); },
            {0x8fc55f4fd2f49a58, 0xfe85aa8344977284, 0x7650dacbc0def508, 0x30c6d3f4d4879dbf,
             0x970d273abd9ae7bf, 0x5a21a146b94dad09, 0x02e337ee35f64982, 0x7ff172baf9b81de9}},
        {"reverse", [](IMGBITMAP *b) { return L_ReverseBitmap(b); },
            {0xe120dcb3925a5c14, 0x5196df988e4f1120, 0x689f1929e3d98548, 0x42cbee8ab36af267,
             0xa91241d09c7e3c67, 0x520165861bb46081, 0xe4693ce2568ccd3e, 0x8a4b72ffec55a595}},
        {"invert", [](IMGBITMAP *b) { return L_InvertBitmap(b); },
            {0x9ac6bf23a0ca1e55, 0xf4fd5fe58913c3ed, 0x32e3de13e3b4a6f5, 0xdbfbeed3c543e46f,
             0x30d0ab41259d796f, 0xe01d4eb78179fdf1, 0x4ea838968404dd84, 0x519924534719e377}},
        {"grey scale", [](IMGBITMAP *b) { return L_GrayScaleBitmap(b); },
            {0x9d793fe2b27ef37d, 0x3fcfca68e6787ef1, 0x16323ff4ea0f9a8a, 0x3392593ddacf8573,
             0x0095d79f8142221a, 0xd47c138151b44845, 0x9a2cb5bc8acf3b7a, 0xa809a31dd0e16c83}},
        {"grey scale twice", [](IMGBITMAP *b) { L_GrayScaleBitmap(b); return L_GrayScaleBitmap(b); },
            {0x9d793fe2b27ef37d, 0x3fcfca68e6787ef1, 0x16323ff4ea0f9a8a, 0x3392593ddacf8573,
             0x0095d79f8142221a, 0xd47c138151b44845, 0x9a2cb5bc8acf3b7a, 0xa809a31dd0e16c83}},
        {"fill red", [](IMGBITMAP *b) { return L_FillBitmap(b, 0x0000FF); },
            {0x1a1c9db0698464db, 0xd0a53faaa9853420, 0xda1f30c88602257e, 0xa0d48b55c27322e9,
             0xf80c95d4c852a6a0, 0xd2c5bd8dbd481f99, 0x5f3708c2b423bc79, 0x7ba6e1e725dd55bd}},
        {"fill cyan", [](IMGBITMAP *b) { return L_FillBitmap(b, 0xFFFF00); },
            {0x657b15d3cb893162, 0x30a45906693fbed9, 0x0adea907a8d2d167, 0x969d1f382275fd92,
             0xf391b2cbb546f3db, 0xd2c5bd8dbd481f99, 0x7379275741e52fc5, 0x42269dca88b5411f}},
        {"intensity 300", [](IMGBITMAP *b) { return L_ChangeBitmapIntensity(b, 300); },
            {0x8abb54b52d88231d, 0x99cf632438d84560, 0xb6a5eaeff325a423, 0x50d4eca68851695f,
             0xc70128b778e76513, 0xae23b6840bf64fe1, 0x02ee4ef2113ab7d6, 0x1518b808cd38c4f7}},
        {"intensity -550", [](IMGBITMAP *b) { return L_ChangeBitmapIntensity(b, -550); },
            {0xbd8335bb5d6c0f4e, 0xcc8fc21a63988d9b, 0x2dcdd84c4745a2f1, 0x6f87f207465d2a73,
             0xaaeedc3dcbb35187, 0xe5b0c0bc75a53ec1, 0xa6d4d6e6e441a066, 0x12028eda50f9f32c}},
        {"contrast 400", [](IMGBITMAP *b) { return L_ChangeBitmapContrast(b, 400); },
            {0x7999802aae86d5d5, 0xde3038ff5bb1dd91, 0xa2799e7bc940a46a, 0x3a290300d8d2bd2c,
             0x7e346c9c5a14d9c4, 0xf7496eddc9bc7931, 0xb778d0a63c7884ca, 0xd34feb9395bd5556}},
        {"contrast -600", [](IMGBITMAP *b) { return L_ChangeBitmapContrast(b, -600); },
            {0x2c5f17c39fb7ba38, 0xfc563d274864386b, 0xd5a12dbf7973b1cb, 0xc6642b75a3bdb5a2,
             0xc38666d4f35f8c7a, 0x55c28118640b4cc6, 0x95dd475241a9a80b, 0xc27e11eb7ec35973}},
        {"histo-contrast 500", [](IMGBITMAP *b) { return L_HistoContrastBitmap(b, 500); },
            {0x09fa17e37e403c0a, 0x98aec8a380841e66, 0x1f3544ff87b75906, 0xeb377eea9627b101,
             0xe2fab0f429ddf3cd, 0xc0306cff495f0194, 0xb778d0a63c7884ca, 0x0712131ad2ea317c}},
        {"gamma 45", [](IMGBITMAP *b) { return L_GammaCorrectBitmap(b, 45); },
            {0xee48ba2fcd51896b, 0x844d566dd7f25d4b, 0x1bf86efde4bad78f, 0x424e7c4bd26d0fc9,
             0x08c7e1cf0fd2452d, 0xab5bc311bf3ec703, 0xb778d0a63c7884ca, 0x036163dbd9340461}},
        {"gamma 250", [](IMGBITMAP *b) { return L_GammaCorrectBitmap(b, 250); },
            {0xa3118e3dd0cb40d7, 0x7ff4c4ce83e96f00, 0x9e25661e2768ed9b, 0x95ec3b167c5a5442,
             0x85d9f69368bfb89e, 0x9d606905712bc497, 0xb778d0a63c7884ca, 0x898aa83540e1d743}},
        {"histogram equalize", [](IMGBITMAP *b) { return L_HistoEqualizeBitmap(b); },
            {0x8268a2713fd5756f, 0x8acde73af55535c0, 0x7c85a2dcdb598d00, 0x8964fb05fb015487,
             0xe169012717c59042, 0xf649cbe866f79f2b, 0xb778d0a63c7884ca, 0x58092f84ca6a519f}},
        {"stretch intensity", [](IMGBITMAP *b) { return L_StretchBitmapIntensity(b); },
            {0x54607e686471d7bc, 0x83aa520246605a58, 0xbac53360d5dda560, 0x7511bcf7c189576f,
             0xdb58103daa9ca16f, 0xe21404c84ca9e6b4, 0xb778d0a63c7884ca, 0x46b4b65555141039}},
        {"hue 77", [](IMGBITMAP *b) { return L_ChangeBitmapHue(b, 77); },
            {0x920edc815b664c1b, 0x915fc66bda55c166, 0x52b82c575824edbb, 0x7511bcf7c189576f,
             0x903ca4c164a6bf19, 0x1e10a35d08f190b7, 0xb778d0a63c7884ca, 0x907f2e0defd50c0d}},
        {"hue -200", [](IMGBITMAP *b) { return L_ChangeBitmapHue(b, -200); },
            {0x9f5ce3056fc1f662, 0x2b19eb7b01e0decd, 0xcbdbe7fc164f2fa3, 0x7511bcf7c189576f,
             0x3c59e91a221bbbe4, 0xe56b99928edcaacf, 0xb778d0a63c7884ca, 0x02bc03789d978cd8}},
        {"saturation 600", [](IMGBITMAP *b) { return L_ChangeBitmapSaturation(b, 600); },
            {0x5d3b6fbbcad98c0f, 0x330b0d8e565d9aed, 0x9d8cf5b4c93505a8, 0x7511bcf7c189576f,
             0xf397297e3f9f0786, 0xd30a592b8d76688b, 0xb778d0a63c7884ca, 0xfdea662728e56da8}},
        {"saturation -400", [](IMGBITMAP *b) { return L_ChangeBitmapSaturation(b, -400); },
            {0xb15b3cb34b105eee, 0xe38d7dc87f2aac56, 0xf7b1f0ebfbf15de2, 0x7511bcf7c189576f,
             0x8e578d103a49be86, 0x60f90e39fd0bdd09, 0xb778d0a63c7884ca, 0xdfc495cd2b1d81e5}},
        {"intensity detect 60-180", [](IMGBITMAP *b) { return L_IntensityDetectBitmap(b, 60, 180); },
            {0xdfc4cf4e8a968865, 0x70b728d71598775f, 0x73e4812e2e60a41c, 0x5e8e15972fd3fcea,
             0x9763379d736498b0, 0xb2cce3116eb165e1, 0x49dfda8635d1c9df, 0x60f4d85f5a65f1ef}},
        {"posterize 5", [](IMGBITMAP *b) { return L_PosterizeBitmap(b, 5); },
            {0x329d34bd6241b19e, 0x04255f511c238aa0, 0x2478f8e61e2fb39a, 0x8c906dfe6c33b18f,
             0x2cac1d0347090d3f, 0x8a7f99b81a4d0717, 0xb778d0a63c7884ca, 0x3280e1d2db815e57}},
        {"mosaic 4", [](IMGBITMAP *b) { return L_MosaicBitmap(b, 4); },
            {0xbde746168c08a4e0, 0x5a3a9239bd5fe583, 0xc87fc6701fddd5ec, 0x23102edb1c0f23db,
             0x35b7e379a2b14562, 0x7fa311e4adafd511, 0x79fa4233094b9e61, 0xb7654fe44286f79f}},
        {"mosaic 10", [](IMGBITMAP *b) { return L_MosaicBitmap(b, 10); },
            {0x5a698c5b201f23c8, 0x2752890061fa6203, 0x3c0e3ee2bbdc912e, 0xadfb01e80565cfdc,
             0x419dcaa397a05c53, 0x4c6b926e543b8a4d, 0x3370ca58c2f3ab22, 0x3792b91d27140f06}},
        {"average 1", [](IMGBITMAP *b) { return L_AverageFilterBitmap(b, 1); },
            {0x54607e686471d7bc, 0x83aa520246605a58, 0xbac53360d5dda560, 0x0ad374f11739f0b0,
             0x391788aca295791b, 0xee7560b897d0ba58, 0x550e8c0bfd8f4715, 0x46b4b65555141039}},
        {"average 3", [](IMGBITMAP *b) { return L_AverageFilterBitmap(b, 3); },
            {0x6c43e43d4ab32c7b, 0x114ffb8376cdc21d, 0xae147c8e8c913b85, 0xf17c97df1211a6c0,
             0x5f6c52f293cb8e90, 0xa267f48d4ed6d571, 0x05333726d671e91f, 0x1ab4fa404414e1d4}},
        {"average 4", [](IMGBITMAP *b) { return L_AverageFilterBitmap(b, 4); },
            {0xb4dac7b6f318fb98, 0xecfbdc943240a27c, 0x047645be54b88260, 0xd82c4ca36ea26e12,
             0x04a791d7a4b13417, 0x291a8d90e08cb052, 0xb51ece43558847f5, 0xddd7fad932a0607a}},
        {"average 5", [](IMGBITMAP *b) { return L_AverageFilterBitmap(b, 5); },
            {0xb4dac7b6f318fb98, 0xecfbdc943240a27c, 0x047645be54b88260, 0xd82c4ca36ea26e12,
             0x04a791d7a4b13417, 0x291a8d90e08cb052, 0xb51ece43558847f5, 0xddd7fad932a0607a}},
        {"average 9", [](IMGBITMAP *b) { return L_AverageFilterBitmap(b, 9); },
            {0x4955848b1f08b9d4, 0x1f014f801ccf1dd4, 0x536134f367b017a2, 0x17b5b5beb2d1d62b,
             0x810def272b62bf39, 0xc6e99fe4a247588a, 0x9898be3258b46dd6, 0x5e3fccca5af1b194}},
        {"average 31", [](IMGBITMAP *b) { return L_AverageFilterBitmap(b, 31); },
            {0x84236755970cb5f8, 0xf4ca85c8048d9d25, 0x035d657fff4b5e52, 0x070ac2562eb68e52,
             0xe582685819aca140, 0x693474f8647ef4b5, 0xfe3d00488e49f4a0, 0x7fe798cb6efdf322}},
        {"median 1", [](IMGBITMAP *b) { return L_MedianFilterBitmap(b, 1); },
            {0x54607e686471d7bc, 0x83aa520246605a58, 0xbac53360d5dda560, 0x0ad374f11739f0b0,
             0x391788aca295791b, 0xee7560b897d0ba58, 0x550e8c0bfd8f4715, 0x46b4b65555141039}},
        {"median 3", [](IMGBITMAP *b) { return L_MedianFilterBitmap(b, 3); },
            {0x152f5fd123f355c1, 0xb32f1a512b4acda0, 0x4c9c8964b85cabb7, 0xe92aadef17f9c745,
             0x8d8d4d874ade0759, 0xfb9b0d766ac92d23, 0x603d830836f8a4d5, 0x9b861418ff1ae5f0}},
        {"median 4", [](IMGBITMAP *b) { return L_MedianFilterBitmap(b, 4); },
            {0xe8b2007249ba173f, 0x803c6fe1cc6526b8, 0x1c7de874ffd96e1f, 0x3264fd98412e7b83,
             0x8df6f7dadf9fb153, 0x4a0b884b2234af80, 0x6dac3211b695ff2b, 0x378cc627dbd5ec28}},
        {"median 5", [](IMGBITMAP *b) { return L_MedianFilterBitmap(b, 5); },
            {0xe8b2007249ba173f, 0x803c6fe1cc6526b8, 0x1c7de874ffd96e1f, 0x3264fd98412e7b83,
             0x8df6f7dadf9fb153, 0x4a0b884b2234af80, 0x6dac3211b695ff2b, 0x378cc627dbd5ec28}},
        {"median 7", [](IMGBITMAP *b) { return L_MedianFilterBitmap(b, 7); },
            {0x745c886f885e9832, 0x843083bda3689e4b, 0xcfd40d497c4ff81e, 0x1ad6fc3ee15cf1ad,
             0x63415fab6e6da841, 0xa20cfdb5bad3de7e, 0x75ae6ee9171ce35a, 0x68914222ce3595dc}},
        {"median 11", [](IMGBITMAP *b) { return L_MedianFilterBitmap(b, 11); },
            {0xab4f925efde67a22, 0xe1fe8d7c1137b8c0, 0x0c42c9b65077356c, 0x5b3864f92eb9a543,
             0x5d67d621fbff6e29, 0xe60c3cc002344e87, 0x172dec76cfdfebde, 0x78d44f4550b2cbe4}},
        {"sharpen 700", [](IMGBITMAP *b) { return L_SharpenBitmap(b, 700); },
            {0x9babbb539ca7210f, 0xd6384255e5ffdf33, 0x8643c54d36cd8080, 0xb881182ec4b1065a,
             0xf72064e977176617, 0x7617424654bbdeb1, 0x550e8c0bfd8f4715, 0x38d06cc090a46f4b}},
        {"sharpen 1000", [](IMGBITMAP *b) { return L_SharpenBitmap(b, 1000); },
            {0x95ffebf0dc828128, 0xc6dec0726b57aa28, 0x905c9efe6b19cc31, 0x7ae1462e3b473b72,
             0xfc1999687cf754d9, 0xe48041ddd7e4337c, 0x550e8c0bfd8f4715, 0xfe2b2754a7bcf861}},
        {"sharpen -600", [](IMGBITMAP *b) { return L_SharpenBitmap(b, -600); },
            {0x17cc8cd486c3b507, 0x41cd23995e51ea76, 0xe5f404f50cec101f, 0x767112cc6031586c,
             0x2f02afc3b4fad141, 0xd0a436a67a4b6d79, 0xc427f3b0108b1067, 0xe5705efb6a5dcafa}},
        {"sharpen -1000", [](IMGBITMAP *b) { return L_SharpenBitmap(b, -1000); },
            {0x6c43e43d4ab32c7b, 0x114ffb8376cdc21d, 0xae147c8e8c913b85, 0xf17c97df1211a6c0,
             0x5f6c52f293cb8e90, 0xa267f48d4ed6d571, 0x05333726d671e91f, 0x1ab4fa404414e1d4}},
        {"noise 300 all", [](IMGBITMAP *b) { return L_AddBitmapNoise(b, 300, 0); },
            {0x20cb5d4aa64ce0d3, 0x171329f102690940, 0x0a8f77fece6bd421, 0x142326aca8a820c8,
             0x5c342fda2bdf06bf, 0x4e1d5ed127d3e1ae, 0x9badd97d8fc88221, 0x5122c49a350a9944}},
        {"noise 500 green", [](IMGBITMAP *b) { return L_AddBitmapNoise(b, 500, 2); },
            {0x81a99e9058fa8ff7, 0x31614ed011f2c56b, 0xea250143c676fcf5, 0x1f55fdb00af0d4fa,
             0xd0c5958086ee8df3, 0xc95656322649f9c5, 0xb72d970eb19f893b, 0x45011ad218a03f62}},
        {"noise 1000 blue", [](IMGBITMAP *b) { return L_AddBitmapNoise(b, 1000, 3); },
            {0x1285743bba3790ce, 0x93405426f737ef86, 0x4b6a9806d12acc1f, 0xaf802a673ddf4583,
             0x85c697c59bb7d58b, 0x5f2bd911f40081d2, 0xbbebbe1c482b1507, 0xbd55d840e2699160}},
        {"filter 0", Filter(0),
            {0x3a3aac0b61318e7b, 0x5ccc8a0672189ecc, 0x5670711dc9259b74, 0x8829e53528e532ec,
             0xd61dcc46b59ce40e, 0x68fd4ae768c11706, 0x696f93f92c1a0970, 0x43f65f98048368a4}},
        {"filter 1", Filter(1),
            {0x64d3a2d86e7cde7e, 0xe38278777d993c50, 0x160aeca547fc26c7, 0x441ca79a37a505bd,
             0xba487d078f4dc999, 0x76f88d8de743be0c, 0x3cb46d64ebcbec8a, 0x0a9ee0bf0e151d99}},
        {"filter 2", Filter(2),
            {0xf978827c2d31e054, 0x1eaa73f2beb58ece, 0x3e8b5cdbe6d461b9, 0x608d6c4e1d1ee3a0,
             0x8cded3c268408bc0, 0x670e26d3a9c54404, 0x13d1ec73ebbeef38, 0xd071e1e9baa47d57}},
        {"filter 3", Filter(3),
            {0xae6969448dff9aae, 0x8f84227bdfcfb985, 0x6c02e3d7e4e7de55, 0x910bcff9a8a1b8ce,
             0x6527161f43ad8326, 0xb6f54bc1432c4740, 0x71fb69d269a3798d, 0xc8d160c68f710029}},
        {"filter 4", Filter(4),
            {0x1497435b7ee5deb4, 0x9bc037654f9ac4b9, 0x5a71d19877f09667, 0xcc3aa7eabda1d130,
             0xbafca57efe52aaf1, 0xf54d53377b9f8a22, 0xb5c4a794e7f56b9e, 0x928c22a417fab031}},
        {"filter 5", Filter(5),
            {0x55bee092ab78dd8e, 0xca6b9eedddbe987e, 0x178e8b86f43d3641, 0xd5d48157dbec7fb0,
             0xf686896df08aaffe, 0x95dbf68237ca7734, 0xb30a98401d60a5a0, 0x4c9aa162308fb2b6}},
        {"filter 6", Filter(6),
            {0xf8eea0aa5bfc0a6d, 0x73bdd9a316cbcf8d, 0x7935d1c32529385c, 0x66405d3a087489b4,
             0x102869ab43e09dc2, 0x239ba4dc9db095b0, 0x673d73b6e242ea6c, 0x7b379e2ed4f17bac}},
        {"filter 7", Filter(7),
            {0x793700f04daa6b2a, 0x8bf604083da0ca9e, 0x14fce923f4d085d4, 0xbb4ac12f8654562e,
             0xd7668d58bc26e6a4, 0x0a3d0bbb2b1a1908, 0xbbf8e8d57f3720f7, 0x91475347fc104647}},
        {"filter 8", Filter(8),
            {0xb1f2634892a58af2, 0xf13ec92acac5e36a, 0xae6fbf58d1822d46, 0x908b9c749d6e607e,
             0xc4c97b8a7d7bcd9f, 0xdcc1a88a4485ad8c, 0xb0048dffb2a3a4f9, 0x188f4ec512e43b71}},
        {"filter 9", Filter(9),
            {0xfb82f101910bf00e, 0x7ac23e40258f1393, 0x4ff1936096f09acd, 0x1d276943a71d591f,
             0x61bb66680d2991dd, 0x6fa0835c92e7119d, 0x08726e675cb8daab, 0xcc9f683e40bfa62d}},
        {"filter 10", Filter(10),
            {0x7d50d75da505834c, 0xe855a2f9a021ac1d, 0x61167f0559714f45, 0x895619ef005fd59d,
             0xcaf184a4723f5d4f, 0xe5ab7b657585e6c7, 0x1d5553fe434c4d2d, 0xee76601a154fd356}},
        {"filter 11", Filter(11),
            {0xb29a49165370be3e, 0x74911144a83554d1, 0xa2655d7fefc0d360, 0xe17f858f76722265,
             0x822942a455b557a0, 0xf70ea66b1d2cb267, 0x44b45545067c130a, 0x37ee53859e320ab8}},
        {"filter 12", Filter(12),
            {0x0ecb378f46b97fa0, 0xaf898d9c338545fc, 0xf43892ffd7eb2df3, 0xa1601cf187f4a676,
             0x06473f9c680af435, 0xe9bffe13e613c92d, 0xfa63a2cdb6094ed3, 0x12948e95dd5a565d}},
        {"filter 13", Filter(13),
            {0x81fba4825b45a066, 0xbf1864a8e8bbde69, 0x77ac577f85bac8b2, 0x002f86454d4b6e03,
             0x86786ceaab6806b2, 0x76040524ea1d97ce, 0x59ecab709b33e3dd, 0x761790c678d02468}},
        {"filter 14", Filter(14),
            {0xe1bbca58fb92cc83, 0xacdc62241d5388c6, 0x05d8eb95e623f2f8, 0x08a9973ca4b32467,
             0x45bb80fdcc597d5e, 0x1b9a7c113f728824, 0x274137e5acc8fcd8, 0x85511623b92fdbf1}},
        {"filter 15", Filter(15),
            {0xb93090c6836376c2, 0x813a0212db8dffc2, 0xf656d242d45fe17d, 0xbea89e37281eb83c,
             0xa1e5b6b618f98c1b, 0xeee792da1f40058d, 0x3bfe7d60ac40033a, 0x841266cf9d9eeae4}},
        {"filter 16", Filter(16),
            {0xe31b90738f737ae3, 0x5423d911a2770ef5, 0x19ba1bfb37a3a5ae, 0x9a4e879da760886e,
             0x1225fb43ac6c1b9f, 0xb6e2c4ea6a6640ba, 0x444f62633120315e, 0xb25f4c034bb5b3a8}},
        {"filter 17", Filter(17),
            {0x499b6b1c01633bdd, 0xfe19b2e4cf615bd7, 0x7293e37aca205a64, 0x2ea9266afa5cbc07,
             0xd3d31f64550ba9c7, 0xdfc83ed46af29ba1, 0x4700cbadf2d39e1b, 0x6cfaee06c9b99ec6}},
        {"filter 18", Filter(18),
            {0x45f7a8608be653ba, 0x905496ee12a6a3e1, 0xdaad1f180f044e9d, 0x59ac15dd3f01becf,
             0xaff3723c559d0f7f, 0x858cc20d01d744b2, 0x208767ccfd77b369, 0x3316ef2175ac09e4}},
        {"filter 19", Filter(19),
            {0x127e1026dde649e4, 0x6b6d700ccf2484c5, 0xee4860ad5702ae3d, 0xa53b25d500204312,
             0xb4d07b8912393f83, 0x53d3017e3e66fb02, 0xa56fc6af7a188d18, 0x8492da70af206dfd}},
        {"filter 20", Filter(20),
            {0x5d44b57ba4132cdf, 0xb0bd4dfae1d61b10, 0x61fd8d33831d166a, 0x7d27bc92266ec87b,
             0xc6808d81559f760e, 0xc153ee30c6a7fffc, 0x8dc01aa206df899d, 0x4c9d2e4fb4fd7b4b}},
        {"filter 21", Filter(21),
            {0x8c122049f3d90d52, 0x62f0213f27081ece, 0xd1f76acddcaff9d8, 0x336fa6d180fb9980,
             0xacc8b115fbacbb87, 0x3c4ebcfb187101ab, 0xb7e9bdd9566b0bf5, 0x43fb72e4fe58c0c9}},
        {"filter 22", Filter(22),
            {0x25ead6b21d785a20, 0x8418aabdbf1d7f66, 0xf8901a5c687463c6, 0x41d4d498dbc3c7dc,
             0x12829b36721904d2, 0x64ac0ec435bbd6b9, 0x6ab1f5e68a834069, 0x84c13957b9a2a048}},
        {"filter 23", Filter(23),
            {0xdb2b9ccbb33ab585, 0x1a363d7cb8074b9f, 0x16db255fc81efd25, 0x5083f5856e3bae3e,
             0x9a798a11f09753e5, 0x4f47d38bae0eea82, 0x081e4f68f04661e6, 0x7ff76b887ed06fde}},
        {"filter 24", Filter(24),
            {0xa0c972df78a15746, 0x6f9de41203f93420, 0x4323b7b839db985a, 0x45f148236c030aef,
             0x774e18fbf083664d, 0x5bbd4b1843ccc28a, 0x8ad770a8d968caeb, 0x64b944b251588a34}},
        {"filter 25", Filter(25),
            {0xab13d52288a0e637, 0x3dad391f3efba0a8, 0x41130b4f9977686e, 0xb2021671268a68dc,
             0x303a3c29cf959397, 0x9f75ff1ba4610202, 0x95bfe3f3a82241d6, 0x7916930b030d67ea}},
        {"filter 26", Filter(26),
            {0xa4b15e6f7fc71ac3, 0xe316d4d719c75955, 0x63ff85f3f10779c4, 0x46c22f8012db01a7,
             0x46fedd4c3ee60a59, 0x767951d30c13c71d, 0x7f570da55be8ff88, 0x6da0c17ec259a2d6}},
        {"filter 27", Filter(27),
            {0x24f2fb65416041b7, 0xd6803484b3312397, 0xef3f28298740a40b, 0x13494c11a0de33af,
             0x9fed8797029632bd, 0xffe35f7fed75d468, 0x3552a4eb91d46406, 0x9f4681558e3daa85}},
        {"filter 28", Filter(28),
            {0xd78e68c9bce65592, 0x88ffb02347f380c3, 0x2918aca86f4048b2, 0x218583145843a925,
             0x0317bcbccecd369f, 0xdcae852b63edb5a9, 0x61ea0ea8d0f1181a, 0xee1b580d51e91747}},
        {"filter 29", Filter(29),
            {0x6c91b58fa1e32ad6, 0x328be85ac58d5e5f, 0xb32153c481128c02, 0x566df12647bdc692,
             0x96882277d5f42b09, 0xf18ef6e11b30166a, 0x3098ef77b89af7b2, 0x69ad358bc2f9b23c}},
        {"filter 30", Filter(30),
            {0x309d7f40efc6dafc, 0xc0700a35937dd546, 0xba986ddb25a04029, 0x016db97b9b336a79,
             0xf57bcf4e11e7dcaa, 0x05d21fad2080086f, 0xa86321f74e924580, 0x693bf46b2ba0cf00}},
        {"filter 31", Filter(31),
            {0x64384147f3b8899b, 0x77df0a11ac7c8d93, 0xd2a2cfa6f467eca6, 0xabea5387012130b7,
             0xe5a5649d77db9159, 0x524f1f309ecb1792, 0x4c27fd8fb2638b53, 0x9745915c481cfa6d}},
        {"filter 32", Filter(32),
            {0x9d292f2295f8bc50, 0x23e664c922a06f3b, 0xc7677a46fab2c17e, 0x39c30e8035ebf56b,
             0x3c4cd7f2ae97a841, 0xce6098d5fc49e2be, 0xac9f47f4fba317e6, 0x74ff16717d52612b}},
        {"edge enhance", EdgeEnhance,
            {0x67d350be52005129, 0x92571fc881821f87, 0x5a70a0eda58883e3, 0xc84cdb21a91ed3f6,
             0x12d4d289420060e6, 0xc8a1ebb25b78375a, 0x550e8c0bfd8f4715, 0x7996f1fe3e932f38}},
        {"underlay tiled 8-bit", Underlay(8, 11, 7, 0),
            {0xb0500c422a5f8561, 0x2b60e80e40317a00, 0xabd5a8fdb7b130b4, 0x5d3be1932cc3f851,
             0x101efcc5509900f9, 0xb8c810ed9a9817e7, 0x098f84180af224e0, 0xe1d9e57f4e8aa607}},
        {"underlay stretched 24-bit", Underlay(24, 13, 50, 1),
            {0xfa05ca8b61146ace, 0xac4c1a82b511e561, 0x471d64161d0519a5, 0x5d8c58f8d2532b03,
             0x3cd30bdc33fa9e91, 0x59565142ca854da6, 0x7c543c1703069055, 0xe678d6a97b5b7992}},
        {"combine 0x000 24-bit", Combine(24, 30, 20, {3, 2, 40, 15, 1, 4}, 0x000),
            {0x19b448a7a2099baa, 0x65fc37e9d44ecfc8, 0xec89d227c59441b4, 0x8407a88f43ad4420,
             0xeb39f542ff480080, 0xf157fc0aa5e2a067, 0x55295ccce99c9efb, 0x6f1b9083e1b556f5}},
        {"combine 0x100 24-bit", Combine(24, 30, 20, {3, 2, 40, 15, 1, 4}, 0x100),
            {0x9a30ade556eb5a10, 0xfd7a1d2cde88fa3c, 0x2d85af5dd9e37203, 0xebcc34f107a0795c,
             0x8ee35014176732ac, 0x0b84d60016c6a0de, 0x62da8fc07c266d18, 0x91ba3bf2cd0d98d4}},
        {"combine 0x200 24-bit", Combine(24, 30, 20, {3, 2, 40, 15, 1, 4}, 0x200),
            {0xa19e68b222ee5af2, 0xf48fbc899eba75f4, 0x4e0c3ac411df1ce3, 0x7f9ce19f2f89580d,
             0x1fb2d2f3743e868b, 0x57ccf893435918f9, 0xe9d67252402d0969, 0x697d48a50d45fa8c}},
        {"combine 0x300 24-bit", Combine(24, 30, 20, {3, 2, 40, 15, 1, 4}, 0x300),
            {0x67b9d97bed6a6b91, 0x93e6307be500baad, 0x36c1326faa72c703, 0x2d042d2cc529c6e2,
             0x0513dc33db305edc, 0xc9d3707acf52388c, 0xe9d67252402d0969, 0x94d6c9d079c08cb5}},
        {"combine 0x400 24-bit", Combine(24, 30, 20, {3, 2, 40, 15, 1, 4}, 0x400),
            {0xbcf48baf5d8a5a07, 0xfbece3f6ecff9d58, 0xdcc9992c7063f2a0, 0x63cf73c0938aef8a,
             0x92b9c3b1086c2f50, 0x2b6dc0d8b436a1ff, 0xa9337188ddc66bf2, 0xf2fea6982e5dce23}},
        {"combine 0x500 24-bit", Combine(24, 30, 20, {3, 2, 40, 15, 1, 4}, 0x500),
            {0xfb2cb18ae6593dcf, 0xea873ef5d38c9b63, 0x2c32af7f1c73c033, 0x0f9eb7ac9d4e1fe2,
             0xec64a1896a6c0394, 0x9637ef4b9e774fe3, 0x8230d0a41f30e545, 0x54cfe47e6b66f806}},
        {"combine 0x600 24-bit", Combine(24, 30, 20, {3, 2, 40, 15, 1, 4}, 0x600),
            {0xea7e2d4150da0de6, 0xd98ec195822aa97c, 0x125d2f6cf82d4449, 0x78455f80b8c04f60,
             0xcd26e7758c948901, 0xcce19568c8ed3c92, 0x49393ed62d225f1a, 0x021d0227574d67f3}},
        {"combine 0x300 1-bit", Combine(1, 30, 20, {-2, 5, 30, 30, 0, 0}, 0x300),
            {0x0562ccb1c61d5290, 0x414c7970b1d86d0f, 0xa0c88f582b78951b, 0x692c9b96a51f424d,
             0x09471c4780e3e472, 0xf31171a0d286e4b4, 0x22e915e2ec98302b, 0x9d8d25715b741cdd}},
        {"combine 0x400 8-bit", Combine(8, 50, 30, {0, 0, 37, 23, 2, 1}, 0x400),
            {0x4e1fbe2525972576, 0x992b6b95c0666706, 0xba00f24c46fbffdc, 0xc035c040307d9551,
             0x10103522317725c5, 0x7ffcc44cae595ce0, 0x9a22384785807515, 0xe716922582ad689c}},
        {"halftone print", [](IMGBITMAP *b) { return L_HalfToneBitmap(b, 0); },
            {0x3e24fe7fb9e69432, 0xa72f8a88cab96055, 0x37ff5a98cc1642b8, 0xc6f7b44148a14352,
             0xaf5113cb6ab46cc0, 0x379d3c5bf7bc2e84, 0xb778d0a63c7884ca, 0xb282c254dda864fd}},
        {"halftone view", [](IMGBITMAP *b) { return L_HalfToneBitmap(b, 1); },
            {0x20190c1bb32261d6, 0x2b8f3deee44cf20e, 0xa95761bf25c9db52, 0x73489db427b4dc06,
             0x7369e3fdbf65e850, 0x338218fadd08eefd, 0xb778d0a63c7884ca, 0xc9c4621512bdc3b9}},
    };
    return pins;
}

}  // namespace

// Goes through thread counts, then pins, then kinds, and makes a new picture for each combination,
// so no operation sees what another one left behind.
TEST(ImagingPinned, EveryOperationGivesItsPinnedBytes)
{
    // Only the presence of the variable counts, so setting it to 0 prints too. Printing turns the
    // hash comparison off, but a failing operation still ends the test.
    const bool print = std::getenv("QM_PRINT_PINS") != nullptr;
    // One thread, then bands of a few rows each on three and on eight
    // threads, some bands lower than the filters' reach.
    for (int threads : {1, 3, 8}) {
        // Set before any operation of the round, as the operations themselves take no thread
        // count. With 23 rows on eight threads an even share is under three rows, while median 11
        // looks five rows up and down, so bands must read beyond their own rows.
        imaging::SetBandThreads(threads, 0);
        for (const Pin &p : Pins()) {
            // Filled kind by kind, since the printing below needs the whole row at once.
            std::array<uint64_t, kKindCount> got{};
            for (size_t k = 0; k < kKindCount; ++k) {
                // Lives until the end of this pass of the loop, so failures inside MakePicture
                // carry the pin, kind and thread count too.
                SCOPED_TRACE(p.name + " on " + kKinds[k].name + ", threads " + std::to_string(threads));
                IMGBITMAP b;
                MakePicture(&b, kKinds[k]);
                // An ASSERT that fails in MakePicture returns from that function only; without
                // this check the operation would run on a half-made picture.
                ASSERT_FALSE(HasFatalFailure());
                ASSERT_EQ(p.op(&b), LSUCCESS);
                // Has to come before the picture is freed, as it reads the rows and the palette.
                got[k] = Hash(&b);
                L_FreeBitmap(&b);
                // An EXPECT lets the loop go on, so one run lists each pin that moved rather than
                // just the first.
                if (!print) {
                    // The hash is written out in hex as well, the form the table uses, so it can
                    // be compared or copied directly.
                    EXPECT_EQ(got[k], p.hash[k]) << std::hex << "0x" << got[k];
                }
            }
            // One round is enough to print the table. The rounds on three and eight threads still
            // run but are not compared in this mode, so new hashes need a second run without the
            // variable to show that the bands agree.
            if (print && threads == 1) {
                // The output has the name and the hashes but not the Op, which has to be put
                // between them by hand. The word PIN makes the lines easy to pick out of the test
                // log.
                printf("PIN {\"%s\", ", p.name.c_str());
                for (size_t k = 0; k < kKindCount; ++k)
                    printf("%s0x%016llx", k ? ", " : "{", (unsigned long long)got[k]);
                printf("}},\n");
            }
        }
    }
    // Replaces the last forced count, eight, so that it doesn't carry over into tests that run
    // later in the same process.
    imaging::SetBandThreads(0);
}
