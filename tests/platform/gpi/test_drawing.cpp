// Drawing through a memory space: orientation, boxes, lines, colours,
// mixes and text, checked pel by pel.
#include "helpers.h"

#include <cstring>

using GpiDrawing = MemorySpace;

TEST_F(GpiDrawing, OriginIsBottomLeftAndBoxesIncludeBothCorners) {
    POINTL p{0, 0};
    ASSERT_TRUE(GpiSetColor(hps, CLR_RED));
    EXPECT_EQ(GpiSetPel(hps, &p), GPI_OK);
    EXPECT_EQ(Pel(0, 0), kRed);
    // The top row stays white; it would be red if y were counted from the top.
    EXPECT_EQ(Pel(0, cy - 1), kWhite);

    POINTL a{10, 5}, b{19, 14};
    GpiSetColor(hps, CLR_BLUE);
    GpiMove(hps, &a);
    EXPECT_EQ(GpiBox(hps, DRO_FILL, &b, 0, 0), GPI_OK);
    EXPECT_EQ(Pel(10, 5), kBlue);
    EXPECT_EQ(Pel(19, 14), kBlue);
    // One pel beyond each side in turn: left, right, below and above. The first pair spells out
    // its type so that the braced ones after it can follow.
    for (auto [x, y] : {std::pair{9, 5}, {20, 14}, {10, 4}, {19, 15}}) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        EXPECT_EQ(Pel(x, y), kWhite);
    }
    POINTL pos;
    ASSERT_TRUE(GpiQueryCurrentPosition(hps, &pos));
    EXPECT_EQ(pos.x, 10);  // a box leaves the position where it was
}

// The box is probed on its left, right and top edges and in the middle. The line, unlike a box,
// has to leave the current position at its end point.
TEST_F(GpiDrawing, OutlineBoxLeavesTheInsideAndLinesMoveThePosition) {
    POINTL a{2, 2}, b{12, 10};
    GpiSetColor(hps, CLR_BLACK);
    GpiMove(hps, &a);
    GpiBox(hps, DRO_OUTLINE, &b, 0, 0);
    EXPECT_EQ(Pel(2, 6), kBlack);
    EXPECT_EQ(Pel(12, 6), kBlack);
    EXPECT_EQ(Pel(7, 10), kBlack);
    EXPECT_EQ(Pel(7, 6), kWhite);

    POINTL from{0, 30}, to{40, 30};
    GpiSetColor(hps, CLR_DARKGREEN);
    GpiMove(hps, &from);
    EXPECT_EQ(GpiLine(hps, &to), GPI_OK);
    EXPECT_EQ(Pel(20, 30), 0x008000u);
    EXPECT_EQ(Pel(20, 31), kWhite);
    POINTL pos;
    GpiQueryCurrentPosition(hps, &pos);
    EXPECT_EQ(pos.x, 40);
    EXPECT_EQ(pos.y, 30);
}

// Each index is checked in two ways, by drawing a pel with it and by asking GpiQueryRGBColor, so
// both must give the same colour.
TEST_F(GpiDrawing, ColourIndicesHavePMsColours) {
    const struct {
        LONG index;
        ULONG rgb;
    } table[] = {
        {CLR_WHITE, 0xFFFFFF}, {CLR_BLACK, 0x000000}, {CLR_BACKGROUND, 0xFFFFFF}, {CLR_BLUE, 0x0000FF},
        {CLR_RED, 0xFF0000}, {CLR_PINK, 0xFF00FF}, {CLR_GREEN, 0x00FF00}, {CLR_CYAN, 0x00FFFF},
        {CLR_YELLOW, 0xFFFF00}, {CLR_NEUTRAL, 0x000000}, {CLR_DARKGRAY, 0x808080}, {CLR_DARKBLUE, 0x000080},
        {CLR_DARKRED, 0x800000}, {CLR_DARKPINK, 0x800080}, {CLR_DARKGREEN, 0x008000}, {CLR_DARKCYAN, 0x008080},
        {CLR_BROWN, 0x808000}, {CLR_PALEGRAY, 0xCCCCCC}, {CLR_DEFAULT, 0x000000},
    };
    // Moves one pel to the right per index, so no result covers an earlier one.
    LONG x = 0;
    for (const auto &c : table) {
        SCOPED_TRACE(testing::Message() << "index " << c.index);
        ASSERT_TRUE(GpiSetColor(hps, c.index));
        POINTL p{x, 0};
        GpiSetPel(hps, &p);
        EXPECT_EQ(Pel(x, 0), c.rgb);
        EXPECT_EQ(ULONG(GpiQueryRGBColor(hps, 0, c.index)), c.rgb);
        ++x;
    }
    EXPECT_FALSE(GpiSetColor(hps, 16));  // not in the default table
    EXPECT_EQ(ERRORIDERROR(gpi::TakeLastError()), PMERR_INV_COLOR_ATTR);
}

TEST_F(GpiDrawing, RgbModeAndXorMix) {
    // From here on a colour value is the RGB itself, so 0x123456 is accepted where the default
    // table would refuse it as an index.
    ASSERT_TRUE(GpiCreateLogColorTable(hps, LCOL_RESET, LCOLF_RGB, 0, 0, nullptr));
    ASSERT_TRUE(GpiSetColor(hps, 0x123456));
    POINTL a{0, 0}, b{9, 9};
    GpiMove(hps, &a);
    GpiBox(hps, DRO_FILL, &b, 0, 0);
    EXPECT_EQ(Pel(5, 5), 0x123456u);

    ASSERT_TRUE(GpiSetMix(hps, FM_XOR));
    // No new GpiMove is needed: a box leaves the position at a, so the three boxes cover the same
    // pels.
    GpiBox(hps, DRO_FILL, &b, 0, 0);
    EXPECT_EQ(Pel(5, 5), 0x000000u);  // x ^ x
    // The pel is now 0, and either overpainting or another XOR would bring back 0x123456. Staying
    // at 0 shows that nothing was drawn.
    GpiSetMix(hps, FM_LEAVEALONE);
    GpiBox(hps, DRO_FILL, &b, 0, 0);
    EXPECT_EQ(Pel(5, 5), 0x000000u);
}

TEST_F(GpiDrawing, TextSitsOnItsBaselineAndAdvances) {
    // Gives the text a bitmap of its own size, with room for four characters of a 30-pel font.
    Make(200, 60);
    FATTRS fat;
    std::memset(&fat, 0, sizeof fat);
    fat.usRecordLength = sizeof fat;
    std::strcpy(fat.szFacename, "Helv");
    fat.lMaxBaselineExt = 30;
    ASSERT_EQ(GpiCreateLogFont(hps, nullptr, 1, &fat), FONT_MATCH);
    ASSERT_TRUE(GpiSetCharSet(hps, 1));
    FONTMETRICS fm;
    ASSERT_TRUE(GpiQueryFontMetrics(hps, sizeof fm, &fm));
    // The font found may differ from the requested height by up to 2 pels.
    EXPECT_NEAR(fm.lMaxBaselineExt, 30, 2);
    EXPECT_GT(fm.lMaxAscender, fm.lMaxDescender);
    EXPECT_GT(fm.lAveCharWidth, 0);

    GpiSetColor(hps, CLR_BLACK);
    POINTL at{10, 20};
    char text[] = "HHHH";
    ASSERT_EQ(GpiCharStringAt(hps, &at, 4, text), GPI_OK);
    POINTL pos;
    GpiQueryCurrentPosition(hps, &pos);
    // A loose lower bound of half the average width per character: with an average of 16 the
    // position must pass 10 + 32 = 42.
    EXPECT_GT(pos.x, 10 + 4 * fm.lAveCharWidth / 2);
    int above = 0, below = 0;
    for (LONG x = 10; x < pos.x; ++x) {
        // Any pel that is not white counts, so smoothed grey edges are included. The loop for the
        // lower part ends at row 18 and leaves out row 19, just under the baseline.
        for (LONG y = 20; y < 20 + fm.lMaxAscender; ++y) above += Pel(x, y) != kWhite;
        for (LONG y = 0; y < 19; ++y) below += Pel(x, y) != kWhite;
    }
    EXPECT_GT(above, 50);
    EXPECT_EQ(below, 0);  // "H" has no descender

    // Goes back to the default font first, so that set 1 is no longer in use when it is deleted.
    // Selecting it afterwards has to fail.
    EXPECT_TRUE(GpiSetCharSet(hps, LCID_DEFAULT));
    EXPECT_TRUE(GpiDeleteSetId(hps, 1));
    EXPECT_FALSE(GpiSetCharSet(hps, 1));
}

TEST_F(GpiDrawing, PaletteSelectionAndRealisation) {
    ULONG colours[] = {0x102030, 0x405060};
    // The colours fill consecutive indices from 0, so index 1 is 0x405060.
    HPAL hpal = GpiCreatePalette(0, 0, LCOLF_CONSECRGB, 2, colours);
    ASSERT_NE(hpal, 0u);
    EXPECT_EQ(GpiSelectPalette(hps, hpal), 0u);
    // Starts at a value the call should not leave, so the 0 checked below proves that it was
    // written.
    ULONG changed = 99;
    EXPECT_EQ(WinRealizePalette(0, hps, &changed), 0);
    EXPECT_EQ(changed, 0u);
    ASSERT_TRUE(GpiSetColor(hps, 1));
    POINTL p{3, 3};
    GpiSetPel(hps, &p);
    EXPECT_EQ(Pel(3, 3), 0x405060u);
    EXPECT_FALSE(GpiDeletePalette(hpal));  // still selected
    // Selecting 0 returns the palette that was in use and releases it; only then does the deletion
    // succeed, and the handle is refused from then on.
    EXPECT_EQ(GpiSelectPalette(hps, 0), hpal);
    EXPECT_TRUE(GpiDeletePalette(hpal));
    EXPECT_EQ(GpiSelectPalette(hps, hpal), PAL_ERROR);
}
