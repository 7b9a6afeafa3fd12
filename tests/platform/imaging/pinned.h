// What the tables that pin each image operation's exact output share: small
// pictures of each depth, a hash of what a caller can see of an image, and
// the run of a table on one thread and in bands on several.
// QM_PRINT_PINS=1 prints a table's hashes in its own layout.
#pragma once

#include "imaging/bands.h"
#include "imaging/l_lib.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace pinned {

struct Kind {
    const char *name;
    L_INT bpp, order;
    int palette;  // 0 default, 1 grey ramp reversed, 2 colours
};

// 37 x 23: an odd width, so rows end inside a byte (1 and 4 bits) and
// before their 4-byte padding; odd and even sizes differ when turned.
constexpr L_INT kW = 37, kH = 23;
inline const Kind kKinds[] = {
    {"24 BGR", 24, ORDER_BGR, 0}, {"24 RGB", 24, ORDER_RGB, 0}, {"32 RGB", 32, ORDER_RGB, 0},
    {"8 grey", 8, ORDER_BGR, 1},  {"8 colour", 8, ORDER_BGR, 2}, {"4 colour", 4, ORDER_BGR, 2},
    {"1 bit", 1, ORDER_BGR, 0},   {"16 bit", 16, ORDER_BGR, 0},
};
constexpr size_t kKindCount = sizeof kKinds / sizeof kKinds[0];

// How a table's pictures and hashes are made: each table keeps the ones
// its hashes were taken with.
struct Style {
    uint32_t seed;         // of the pictures' noise
    L_INT yres;            // the pictures' vertical resolution (300 across)
    bool hashResolution;   // whether the hash covers the resolution
};

// Soft gradients with noise and a few clipped spots (random bits below 8
// bits a pixel), so that every operation meets flat parts, edges and both
// ends of the range.
inline void MakePicture(IMGBITMAP *b, const Kind &k, const Style &s, L_INT w = kW, L_INT h = kH)
{
    memset(b, 0, sizeof *b);
    ASSERT_EQ(L_CreateBitmap(b, TYPE_CONV, w, h, k.bpp, k.order, nullptr, 0), LSUCCESS);
    L_INT rowBytes = (w * k.bpp + 7) / 8;
    std::vector<L_UCHAR> row(size_t(b->lBytesPerLine));
    uint32_t seed = s.seed ^ uint32_t(k.bpp * 131 + k.order);
    for (L_INT y = 0; y < h; ++y) {
        for (L_INT i = 0; i < rowBytes; ++i) {
            seed = seed * 1664525u + 1013904223u;
            int noise = int(seed >> 27) - 16;
            int v = (i * 255 / rowBytes + y * 9 + noise) & 0x1FF;
            if (v > 255) v = 511 - v;
            if ((seed >> 20) % 17 == 0) v = (seed >> 12) & 1 ? 255 : 0;
            if (k.bpp <= 4) v = int(seed >> 24);
            row[size_t(i)] = L_UCHAR(v);
            if (k.bpp == 16 && (i & 1)) row[size_t(i)] &= 0x7F;
        }
        ASSERT_EQ(L_PutBitmapRow(b, row.data(), y, rowBytes), rowBytes);
    }
    if (k.bpp <= 8 && k.palette) {
        L_RGBQUAD pal[256];
        for (int i = 0; i < 256; ++i) {
            int n = (1 << k.bpp) - 1, g = 255 - (i <= n ? i * 255 / n : 0);
            pal[i] = k.palette == 1 ? L_RGBQUAD{L_UCHAR(g), L_UCHAR(g), L_UCHAR(g), 0}
                                    : L_RGBQUAD{L_UCHAR(i * 7 + 3), L_UCHAR(255 - i * 5), L_UCHAR(i * 3 + 1), 0};
        }
        ASSERT_EQ(L_PutBitmapColors(b, 0, 1 << k.bpp, pal), LSUCCESS);
    }
    b->lXResolution = 300;
    b->lYResolution = s.yres;
}

// FNV-1a over what a caller can see: the record's size, depth, order, grey
// mark (and resolution, where the style says), the palette, and every pixel
// bit of each row.
inline uint64_t Hash(const IMGBITMAP *b, const Style &s)
{
    uint64_t h = 1469598103934665603ull;
    auto add = [&h](const void *p, size_t n) {
        for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const uint8_t *>(p)[i]) * 1099511628211ull;
    };
    LONG head[7] = {b->lWidth, b->lHeight, b->lBitsPerPixel, b->lBitsPerPixel >= 24 ? b->lOrder : 0,
                    LONG(b->bFlags2 & BMF2_GRAY), b->lXResolution, b->lYResolution};
    add(head, (s.hashResolution ? 7 : 5) * sizeof head[0]);
    if (b->lBitsPerPixel <= 8) {
        L_RGBQUAD pal[256];
        L_INT n = 1 << b->lBitsPerPixel;
        L_GetBitmapColors(b, 0, n, pal);
        for (L_INT i = 0; i < n; ++i) add(&pal[i], 3);
    }
    L_INT bits = b->lWidth * b->lBitsPerPixel, rowBytes = (bits + 7) / 8;
    std::vector<L_UCHAR> row(size_t(b->lBytesPerLine));
    for (L_INT y = 0; y < b->lHeight; ++y) {
        L_GetBitmapRow(b, row.data(), y, L_INT(row.size()));
        if (bits % 8) row[size_t(rowBytes - 1)] &= L_UCHAR(0xFF00 >> (bits % 8));
        add(row.data(), size_t(rowBytes));
    }
    return h;
}

using Op = std::function<L_INT(IMGBITMAP *)>;

struct Pin {
    std::string name;
    Op op;
    std::array<uint64_t, kKindCount> hash;
};

// Each pin on every kind of picture, on one thread and then in bands on
// three and on eight threads: the same hash each time.
inline void CheckPins(const std::vector<Pin> &pins, const Style &s)
{
    const bool print = std::getenv("QM_PRINT_PINS") != nullptr;
    for (int threads : {1, 3, 8}) {
        imaging::SetBandThreads(threads, 0);
        for (const Pin &p : pins) {
            std::array<uint64_t, kKindCount> got{};
            for (size_t k = 0; k < kKindCount; ++k) {
                SCOPED_TRACE(p.name + " on " + kKinds[k].name + ", threads " + std::to_string(threads));
                IMGBITMAP b;
                MakePicture(&b, kKinds[k], s);
                ASSERT_FALSE(::testing::Test::HasFatalFailure());
                ASSERT_EQ(p.op(&b), LSUCCESS);
                got[k] = Hash(&b, s);
                L_FreeBitmap(&b);
                if (!print) {
                    EXPECT_EQ(got[k], p.hash[k]) << std::hex << "0x" << got[k];
                }
            }
            if (print && threads == 1) {
                printf("PIN {\"%s\", ", p.name.c_str());
                for (size_t k = 0; k < kKindCount; ++k)
                    printf("%s0x%016llx", k ? ", " : "{", (unsigned long long)got[k]);
                printf("}},\n");
            }
        }
    }
    imaging::SetBandThreads(0);
}

}  // namespace pinned
