// PM bitmaps: bottom-up rows padded to 4 bytes, 1 and 24 bits, colour
// tables, stretching and the bitmap handles of a memory space.
#include "helpers.h"

#include <cstring>

namespace {

// 1-bit rows, bottom row first: pel (x, y) is set for x < cx / 2 in the
// lower half and for x >= cx / 2 in the upper half.
std::vector<BYTE> Checker1(LONG cx, LONG cy) {
    LONG stride = ((cx + 31) / 32) * 4;
    std::vector<BYTE> bits(size_t(stride * cy), 0);
    for (LONG y = 0; y < cy; ++y)
        for (LONG x = 0; x < cx; ++x)
            if ((x < cx / 2) == (y < cy / 2)) bits[size_t(y * stride + x / 8)] |= BYTE(0x80 >> (x % 8));
    return bits;
}

}  // namespace

using GpiBits = MemorySpace;

TEST_F(GpiBits, OneBitWithAndWithoutColourTableStretched) {
    const LONG w = 20, h = 10;
    std::vector<BYTE> bits = Checker1(w, h);
    struct Case {
        const char *name;
        ULONG options;
        ULONG set, clear;  // colours of 1 and 0 pels
    } cases[] = {
        {"table", BBO_IGNORE, kBlue, kRed},
        {"no table: foreground and background", BBO_IGNORE | BBO_NO_COLOR_INFO, 0x008000, 0xFFFF00},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GpiErase(hps);
        GpiSetColor(hps, CLR_DARKGREEN);
        GpiSetBackColor(hps, CLR_YELLOW);
        std::vector<BYTE> info = InfoWithTable(w, h, 1, {kRed, kBlue});
        POINTL pts[4] = {{0, 0}, {39, 19}, {0, 0}, {w, h}};  // twice the size
        ASSERT_EQ(GpiDrawBits(hps, bits.data(), info.data(), 4, pts, ROP_SRCCOPY, c.options), GPI_OK);
        EXPECT_EQ(Pel(0, 0), c.set);     // lower left quarter set
        EXPECT_EQ(Pel(19, 9), c.set);
        EXPECT_EQ(Pel(20, 9), c.clear);  // lower right clear
        EXPECT_EQ(Pel(39, 0), c.clear);
        EXPECT_EQ(Pel(0, 19), c.clear);  // upper left clear
        EXPECT_EQ(Pel(39, 19), c.set);   // upper right set
        EXPECT_EQ(Pel(40, 0), kWhite);   // nothing past the target
        EXPECT_EQ(Pel(0, 20), kWhite);
    }
}

TEST_F(GpiBits, TwentyFourBitRowsArePaddedAndBlueFirst) {
    // 3 × 2 pels: each row 9 bytes, padded to 12.
    const ULONG colours[2][3] = {{0xFF0000, 0x00FF00, 0x0000FF},   // bottom row
                                 {0x112233, 0x445566, 0x778899}};  // top row
    std::vector<BYTE> bits(24, 0xEE);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            BYTE *p = &bits[size_t(y * 12 + x * 3)];
            p[0] = BYTE(colours[y][x]), p[1] = BYTE(colours[y][x] >> 8), p[2] = BYTE(colours[y][x] >> 16);
        }
    BITMAPINFOHEADER2 bh = Header(3, 2, 24);
    POINTL pts[4] = {{10, 10}, {18, 15}, {0, 0}, {3, 2}};  // 3 × 3 pels per source pel
    ASSERT_EQ(GpiDrawBits(hps, bits.data(), &bh, 4, pts, ROP_SRCCOPY, BBO_IGNORE), GPI_OK);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            SCOPED_TRACE(testing::Message() << "source " << x << "," << y);
            EXPECT_EQ(Pel(10 + 3 * x + 1, 10 + 3 * y + 1), colours[y][x]);
        }

    // A source rectangle picks the top right pel only.
    GpiErase(hps);
    POINTL part[4] = {{0, 0}, {3, 3}, {2, 1}, {3, 2}};
    ASSERT_EQ(GpiDrawBits(hps, bits.data(), &bh, 4, part, ROP_SRCCOPY, BBO_IGNORE), GPI_OK);
    EXPECT_EQ(Pel(0, 0), 0x778899u);
    EXPECT_EQ(Pel(3, 3), 0x778899u);
}

TEST_F(GpiBits, ShrinkingOneBitKeepsSetOrClearPelsByOption) {
    // 4 × 4 with one set pel, drawn into 2 × 2.
    std::vector<BYTE> bits(16, 0);
    bits[4 * 1] = 0x40;  // row 1, column 1
    std::vector<BYTE> info = InfoWithTable(4, 4, 1, {kWhite, kBlack});
    const struct {
        ULONG option;
        ULONG expect;
    } cases[] = {{BBO_OR, kBlack}, {BBO_AND, kWhite}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.option);
        GpiErase(hps);
        POINTL pts[4] = {{0, 0}, {1, 1}, {0, 0}, {4, 4}};
        ASSERT_EQ(GpiDrawBits(hps, bits.data(), info.data(), 4, pts, ROP_SRCCOPY, c.option), GPI_OK);
        EXPECT_EQ(Pel(0, 0), c.expect);
        EXPECT_EQ(Pel(1, 1), kWhite);
    }
}

TEST_F(GpiBits, BitmapFromSetBitmapBitsBlitsIntoWorldRectangle) {
    // A second memory space holds the page, as a bitmap file is printed.
    HDC mdc = DevOpenDC(0, OD_MEMORY, "*", 0, nullptr, hdc);
    SIZEL size{0, 0};
    HPS mps = GpiCreatePS(0, mdc, &size, PU_PELS | GPIA_ASSOC);
    const LONG w = 20, h = 10;
    BITMAPINFOHEADER2 bh = Header(w, h, 1);
    HBITMAP page = GpiCreateBitmap(mps, &bh, 0, nullptr, nullptr);
    ASSERT_NE(page, 0u);
    ASSERT_NE(GpiSetBitmap(mps, page), HBM_ERROR);
    std::vector<BYTE> bits = Checker1(w, h);
    std::vector<BYTE> info = InfoWithTable(w, h, 1, {kBlack, kWhite});
    EXPECT_EQ(GpiSetBitmapBits(mps, 0, h, bits.data(), info.data()), h);

    // Read back in PM's layout.
    std::vector<BYTE> back(bits.size());
    std::vector<BYTE> qinfo = InfoWithTable(w, h, 1, {0, 0});
    EXPECT_EQ(GpiQueryBitmapBits(mps, 0, h, back.data(), qinfo.data()), h);
    EXPECT_EQ(back, bits);

    EXPECT_FALSE(GpiDeleteBitmap(page));  // selected
    EXPECT_EQ(GpiSetBitmap(mps, 0), page);
    GpiSetColor(hps, CLR_RED);  // a table came with the bits: not used
    POINTL pts[4] = {{5, 5}, {24, 14}, {0, 0}, {w, h}};
    EXPECT_EQ(GpiWCBitBlt(hps, page, 4, pts, ROP_SRCCOPY, BBO_IGNORE), GPI_OK);
    EXPECT_EQ(Pel(5, 5), kWhite);
    EXPECT_EQ(Pel(14, 9), kWhite);
    EXPECT_EQ(Pel(15, 5), kBlack);
    EXPECT_EQ(Pel(5, 14), kBlack);
    EXPECT_EQ(Pel(24, 14), kWhite);

    // GpiBitBlt copies device pels from one space to the other.
    GpiErase(hps);
    GpiSetBitmap(mps, page);
    POINTL dev[3] = {{0, 0}, {20, 10}, {0, 0}};
    EXPECT_EQ(GpiBitBlt(hps, mps, 3, dev, ROP_SRCCOPY, BBO_IGNORE), GPI_OK);
    EXPECT_EQ(Pel(0, 0), kWhite);
    EXPECT_EQ(Pel(10, 0), kBlack);

    GpiSetBitmap(mps, 0);
    EXPECT_TRUE(GpiDeleteBitmap(page));
    EXPECT_EQ(GpiWCBitBlt(hps, page, 4, pts, ROP_SRCCOPY, BBO_IGNORE), GPI_ERROR);
    GpiAssociate(mps, 0);
    GpiDestroyPS(mps);
    DevCloseDC(mdc);
}
