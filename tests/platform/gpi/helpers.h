// Shared set-up of the gpi tests: a memory space over a 24-bit bitmap, and
// a 300 dpi printer page.
#pragma once

#include "gpi/gpi.h"
#include "gpi/lasterror.h"
#include "gpi/rasterdc.h"

#include <gtest/gtest.h>

#include <vector>

// 0xRRGGBB of the standard colours
constexpr ULONG kWhite = 0xFFFFFF, kBlack = 0x000000, kRed = 0xFF0000, kBlue = 0x0000FF;

// A memory DC with a selected cx × cy 24-bit bitmap, PS in pels.
class MemorySpace : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    void Make(LONG cx, LONG cy);
    // The pel at PM coordinates (origin bottom left), 0xRRGGBB.
    ULONG Pel(LONG x, LONG y);

    HDC hdc = 0;
    HPS hps = 0;
    HBITMAP hbm = 0;
    LONG cx = 0, cy = 0;
};

// A 24-bit bottom-up bitmap info with no colour table.
BITMAPINFOHEADER2 Header(LONG cx, LONG cy, USHORT bpp);

// Header and colour table in one block, as PM passes them.
std::vector<BYTE> InfoWithTable(LONG cx, LONG cy, USHORT bpp, const std::vector<ULONG> &rgb);
