/*
 * Places test output, fills bitmaps with a repeatable pattern and checks that a bad file is
 * refused. A test allocates a bitmap, has it filled, saves it under the output folder and compares
 * what it loads back.
 */
#pragma once

#include "../../support/outside_reader.h"
#include "../../support/pixels.h"
#include "imaging/l_lib.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

inline std::filesystem::path TestOut(const std::string &name)
{
    const char *base = std::getenv("QM_TEST_OUT");
    std::filesystem::path dir = std::filesystem::path(base ? base : QM_BINARY_DIR "/test-out") / "imaging";
    std::filesystem::create_directories(dir);
    return dir / name;
}

// A deterministic pattern: every pixel differs from its neighbours.
inline void FillPattern(IMGBITMAP *bmp)
{
    int bpp = bmp->lBitsPerPixel;
    int rowBytes = (bmp->lWidth * bpp + 7) / 8;
    std::string row(size_t(rowBytes), '\0');
    for (int y = 0; y < bmp->lHeight; ++y) {
        for (int i = 0; i < rowBytes; ++i) row[size_t(i)] = char((i * 37 + y * 11 + (i * y) % 7) & 0xFF);
        // Clears the top bit of each two-byte pixel, the high bit of the odd byte, so 15 bits
        // carry the pattern.
        if (bpp == 16)
            for (int i = 1; i < rowBytes; i += 2) row[size_t(i)] &= 0x7F;
        L_PutBitmapRow(bmp, reinterpret_cast<const L_UCHAR *>(row.data()), y, rowBytes);
    }
    if (bpp == 4 || bpp == 8) {
        L_RGBQUAD pal[256];
        // The green value 255 - i differs for each index, so a wrong index shows up when colours
        // are compared.
        for (int i = 0; i < 256; ++i) pal[i] = L_RGBQUAD{L_UCHAR(i * 7), L_UCHAR(255 - i), L_UCHAR(i * 3 + 1), 0};
        L_PutBitmapColors(bmp, 0, 1 << bpp, pal);
    }
}

// A damaged file: whatever its information says, loading it fails and
// leaves nothing allocated.
inline void ExpectLoadRefused(const std::string &path)
{
    // Starts zeroed, so the flag checked last is clear unless the load sets it.
    IMGBITMAP bmp{};
    IMGFILEINFO fi;
    L_FileInfo(path.c_str(), &fi);
    EXPECT_LT(L_LoadFile(path.c_str(), &bmp, 0, 0, 3, nullptr, nullptr), 0);
    EXPECT_FALSE(bmp.bFlags & BMF_ALLOCATED);
}
