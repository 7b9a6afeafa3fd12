/*
 * Builds bitmap headers and a memory drawing surface for the graphics tests, and reads single
 * pixels back from it. Make connects a device context, a presentation space and a 24-bit bitmap,
 * and TearDown takes them apart in reverse.
 */
#include "helpers.h"

#include <cstring>

namespace {
struct GuiEnvironment : ::testing::Environment {
    void SetUp() override { gpi::EnsureGuiApplication(); }
};
// Registered during static initialisation, before the tests run. The test library owns and deletes
// the object.
const auto *const guiEnvironment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);
}  // namespace

BITMAPINFOHEADER2 Header(LONG cx, LONG cy, USHORT bpp) {
    BITMAPINFOHEADER2 h;
    std::memset(&h, 0, sizeof h);
    h.cbFix = sizeof h;
    h.cx = ULONG(cx);
    h.cy = ULONG(cy);
    h.cPlanes = 1;
    h.cBitCount = bpp;
    return h;
}

std::vector<BYTE> InfoWithTable(LONG cx, LONG cy, USHORT bpp, const std::vector<ULONG> &rgb) {
    BITMAPINFOHEADER2 h = Header(cx, cy, bpp);
    std::vector<BYTE> block(sizeof h + rgb.size() * sizeof(RGB2));
    std::memcpy(block.data(), &h, sizeof h);
    for (size_t i = 0; i < rgb.size(); ++i) {
        // Splits 0xRRGGBB into the table's order of blue, green, red.
        RGB2 e{BYTE(rgb[i]), BYTE(rgb[i] >> 8), BYTE(rgb[i] >> 16), 0};
        std::memcpy(block.data() + sizeof h + i * sizeof e, &e, sizeof e);
    }
    return block;
}

void MemorySpace::SetUp() { Make(64, 48); }

void MemorySpace::Make(LONG w, LONG h) {
    // Lets a test call Make again with another size without leaking the first set.
    TearDown();
    cx = w, cy = h;
    hdc = DevOpenDC(0, OD_MEMORY, "*", 0, nullptr, 0);
    ASSERT_NE(hdc, 0u);
    SIZEL size{0, 0};
    hps = GpiCreatePS(0, hdc, &size, PU_PELS | GPIA_ASSOC);
    ASSERT_NE(hps, 0u);
    BITMAPINFOHEADER2 bh = Header(cx, cy, 24);
    hbm = GpiCreateBitmap(hps, &bh, 0, nullptr, nullptr);
    ASSERT_NE(hbm, 0u);
    ASSERT_EQ(GpiSetBitmap(hps, hbm), 0u);
    ASSERT_TRUE(GpiErase(hps));
}

void MemorySpace::TearDown() {
    if (hps) {
        GpiSetBitmap(hps, 0);
        GpiAssociate(hps, 0);
        GpiDestroyPS(hps);
    }
    if (hbm) GpiDeleteBitmap(hbm);
    if (hdc) DevCloseDC(hdc);
    // Cleared handles make a second call do nothing.
    hps = hbm = hdc = 0;
}

ULONG MemorySpace::Pel(LONG x, LONG y) {
    BITMAPINFOHEADER2 bh = Header(cx, 1, 24);
    // Rows are padded to 4 bytes: 5 pixels take 15 bytes, stored as 16.
    std::vector<BYTE> row(size_t(((cx * 24 + 31) / 32) * 4));
    if (GpiQueryBitmapBits(hps, y, 1, row.data(), &bh) != 1) return 0xFFFFFFFF;
    const BYTE *p = row.data() + 3 * x;
    return (ULONG(p[2]) << 16) | (ULONG(p[1]) << 8) | p[0];
}
