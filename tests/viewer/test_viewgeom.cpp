// The viewer's rules that need no window: scroll steps, the keypad zoom,
// fitting and snapping, the scan-area conversion and the raw-file check.
#include "copier_fixture.h"
#include "viewer/viewer.h"

#include <gtest/gtest.h>

TEST(ViewerGeometry, ScrollStepsStayWithinTheExtent)
{
    struct Case {
        BOOL fVertical;
        USHORT usCmd;
        LONG lPos, lOffset, lCount, cClient, lStep;
    } cases[] = {
        {TRUE, SB_LINEUP, 0, 0, 500, 400, 40},        // up raises the offset from the bottom
        {TRUE, SB_LINEDOWN, 0, 100, 500, 400, -40},
        {TRUE, SB_LINEDOWN, 0, 10, 500, 400, -10},    // stops at the bottom edge
        {TRUE, SB_PAGEUP, 0, 300, 500, 400, 200},     // a page near the end moves what is left
        {TRUE, SB_PAGEDOWN, 0, 0, 500, 400, 0},
        {TRUE, SB_SLIDERPOSITION, 0, 0, 500, 400, 499},  // slider at the top
        {FALSE, SB_LINERIGHT, 0, 0, 500, 333, 33},    // a tenth, truncated
        {FALSE, SB_LINELEFT, 0, 0, 500, 333, 0},      // left of the left edge: nothing
        {FALSE, SB_PAGERIGHT, 0, 450, 500, 333, 50},
        {FALSE, SB_SLIDERTRACK, 120, 20, 500, 333, 100},
        {FALSE, SB_ENDSCROLL, 0, 20, 500, 333, 0},
        {FALSE, SB_PAGERIGHT, 0, 0, -50, 333, -0},    // image narrower than the client
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.fVertical ? "V" : "H") << " cmd " << c.usCmd << " offset " << c.lOffset);
        LONG d = ScrollStep(c.fVertical, c.usCmd, c.lPos, c.lOffset, c.lCount, c.cClient);
        EXPECT_EQ(d, c.lStep);
        EXPECT_GE(c.lOffset + d, 0);
    }
}

TEST(ViewerGeometry, KeypadZoomSequenceAndLimits)
{
    struct Case {
        LONG lFrom;
        USHORT usScan;
        std::vector<LONG> steps;
    } cases[] = {
        {100, SCAN_KEYPADPLUS, {110, 121, 133, 146}},
        {100, SCAN_KEYPADMINUS, {90, 81, 72, 64}},
        {12, SCAN_KEYPADMINUS, {10, 10}},        // at 10 or below minus does nothing
        {9, SCAN_KEYPADPLUS, {11, 12}},          // raised to 10, then 10 x 1.1
        {1999, SCAN_KEYPADPLUS, {2198, 2198}},   // at 2000 or more plus does nothing
        {100, 0x0D, {100}},                      // the main keyboard's plus does not zoom
        {100, 0x0C, {100}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.lFrom << " scan " << c.usScan);
        LONG l = c.lFrom;
        for (LONG want : c.steps)
            EXPECT_EQ(l = KeypadZoom(l, c.usScan), want);
    }
}

TEST(ViewerGeometry, FitKeepsTheImageProportions)
{
    struct Case {
        RECTL rcl;
        LONG cx, cy;
        RECTL want;
    } cases[] = {
        {{0, 0, 500, 650}, 638, 825, {0, 0, 500, 646}},    // width bound
        {{0, 0, 800, 400}, 5100, 6600, {0, 0, 309, 400}},  // height bound, a 600 dpi page
        {{10, 20, 110, 220}, 100, 100, {10, 20, 110, 120}},
        {{0, 0, 500, 500}, 40800, 52800, {0, 0, 386, 500}},  // products past 2^31 stay exact
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.cx << "x" << c.cy);
        RECTL r = c.rcl;
        EXPECT_EQ(FitRectToImage(&r, c.cx, c.cy), c.want.xRight);
        EXPECT_EQ(r.xLeft, c.want.xLeft);
        EXPECT_EQ(r.yBottom, c.want.yBottom);
        EXPECT_EQ(r.xRight, c.want.xRight);
        EXPECT_EQ(r.yTop, c.want.yTop);
    }
}

TEST(ViewerGeometry, ZeroDivisorAsksAndNeverDivides)
{
    for (ULONG answer : {ULONG(MBID_YES)}) {
        BoxScript boxes;
        boxes.SetDefault(answer);
        RECTL r = {0, 0, 500, 400};
        EXPECT_EQ(MulDivChecked(7, 3, 0), 0);
        FitRectToImage(&r, 0, 0);  // Fit on an image of no size
        ASSERT_GE(boxes.Shown().size(), 2u);
        EXPECT_EQ(boxes.Shown()[0].title, "Assertion failed. Continue?");
        EXPECT_NE(boxes.Shown()[0].text.find("File view"), std::string::npos);
        EXPECT_NE(boxes.Shown()[0].text.find("Expression d"), std::string::npos);
        EXPECT_EQ(r.xRight - r.xLeft, 0);
    }
}

TEST(ViewerGeometry, SnapHoldsTheClientOrTheWholeDesktop)
{
    LONG cxExtra = 2 * WinQuerySysValue(HWND_DESKTOP, SV_CXSIZEBORDER) + WinQuerySysValue(HWND_DESKTOP, SV_CXVSCROLL) - 1;
    LONG cyExtra = 20 + WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR) +
                   2 * WinQuerySysValue(HWND_DESKTOP, SV_CYSIZEBORDER) + WinQuerySysValue(HWND_DESKTOP, SV_CYHSCROLL) - 1;
    struct Case {
        LONG cx, cy;
        SWP want;
    } cases[] = {
        {400, 300, {0, 300 + cyExtra, 400 + cxExtra, (768 - 300 - cyExtra) / 2, (1024 - 400 - cxExtra) / 2}},
        {5100, 6600, {0, 768, 1024, 0, 0}},   // larger than the desktop: the desktop, at (0, 0)
        {0, 0, {0, cyExtra, cxExtra, (768 - cyExtra) / 2, (1024 - cxExtra) / 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.cx << "x" << c.cy);
        SWP swp;
        SnapFrameRect(c.cx, c.cy, 20, 1024, 768, &swp);
        EXPECT_EQ(swp.cx, c.want.cx);
        EXPECT_EQ(swp.cy, c.want.cy);
        EXPECT_EQ(swp.x, c.want.x);
        EXPECT_EQ(swp.y, c.want.y);
    }
}

TEST(ViewerGeometry, ScanAreaFromTheDisplayedPreview)
{
    struct Case {
        RECTL rcl, rclImage;
        USHORT w, h;
        USHORT want[4];
    } cases[] = {
        // A rectangle from (100, 50) to (300, 250) on 500 x 650 showing 638 x 825.
        {{100, 50, 300, 250}, {0, 0, 500, 650}, 638, 825, {510, 2031, 1020, 1015}},
        // What lies beyond the shown image is cut off.
        {{400, 600, 700, 900}, {0, 0, 500, 650}, 638, 825, {2041, 0, 510, 253}},
        {{0, 0, 500, 650}, {0, 0, 500, 650}, 638, 825, {0, 0, 2552, 3300}},
        {{10, 10, 50, 50}, {0, 0, 0, 0}, 638, 825, {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rcl.xLeft << "," << c.rcl.yBottom);
        USHORT aus[4];
        ScanAreaFromRect(&c.rcl, &c.rclImage, c.w, c.h, aus);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(aus[i], c.want[i]) << i;
    }
}

TEST(ViewerGeometry, RawParametersAreChecked)
{
    struct Case {
        LONG w, h, bpp, offset, cbFile;
        bool ok;
    } cases[] = {
        {1728, 100, 1, 0, 5000, true},
        {0, 100, 1, 0, 5000, false},
        {1728, -1, 1, 0, 5000, false},
        {1728, 100, 2, 0, 5000, false},
        {1728, 100, 24, 0, 5000, true},
        {1728, 100, 1, 5000, 5000, false},   // no data after the offset
        {1728, 100, 1, -4, 5000, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "x" << c.bpp << " at " << c.offset);
        IMGLOADINFO li = {LFMT_FAX_G3_1D, c.w, c.h, c.bpp, 0, 0, c.offset, 0};
        EXPECT_EQ(CheckRawInfo(&li, c.cbFile) == nullptr, c.ok);
    }
}
