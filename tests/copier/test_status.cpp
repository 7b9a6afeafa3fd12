// The status area: line colours and the progress bar's state.
#include "main_fixture.h"

#include "copier/status.h"

namespace {

// QPF_NOINHERIT asks for the window's own colour, not one taken over from its owner. The preset
// 0xFFFFFFFF matches none of the expected colours, so a line without a colour fails, even for code
// -1, which expects 0.
ULONG ForeColor(HWND hwnd)
{
    ULONG ulRgb = 0xFFFFFFFF, ulId = 0;
    WinQueryPresParam(hwnd, PP_FOREGROUNDCOLOR, 0, &ulId, sizeof(ulRgb), &ulRgb, QPF_NOINHERIT);
    return ulRgb;
}

TEST_F(MainDlgTest, StatusLinesTakeTheColourOfTheirCode)
{
    const std::pair<SHORT, ULONG> cases[] = {{12, 0x008000}, {2, 0xCC0000}, {9, 0x000080}, {1, 0x0000CC}, {4, 0x009600},
                                             {0, 0xDCDCDC},  {-1, 0},       {-13, 0xFFFFE0}, {7, 0x000080}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        SetStatusText(c.first, "status");
        SetInfoText(c.first, "info");
        EXPECT_EQ(ForeColor(Ctl(DID_STATUSLINE)), c.second);
        EXPECT_EQ(ForeColor(Ctl(DID_INFOLINE)), c.second);
        EXPECT_EQ(Text(Ctl(DID_STATUSLINE)), "status");
        EXPECT_EQ(Text(Ctl(DID_INFOLINE)), "info");
    }
    SetStatusText(STATUSCOLOR_NORMAL, "");
    EXPECT_EQ(Text(Ctl(DID_STATUSLINE)), "");
}

TEST_F(MainDlgTest, ProgressBarKeepsWhatItShowsAndRepaintsFromIt)
{
    HWND hwndBar = Ctl(DID_PROGRESSBAR);
    RECTL rcl;
    ASSERT_TRUE(WinQueryWindowRect(hwndBar, &rcl));
    // The fill is measured to this edge and truncated: if the edge were 201, 50 percent would end
    // at 201 * 50 / 100 = 100.
    LONG xInner = rcl.xRight - 1;  // inside the one-pel border

    DrawProgressBar(hwndMain, 0, TRUE, "Scanning sheet 1");
    // Fetched once and read after each later draw, so the test also relies on the bar updating the
    // same record in place.
    const PROGRESSBAR *pbar = QueryProgressBar(hwndBar);
    ASSERT_TRUE(pbar);
    EXPECT_TRUE(pbar->fBorder);
    EXPECT_EQ(xProgressDrawn, 0);

    struct Step {
        USHORT usPercent;
        LONG xRight;
    };
    // Up to 97 percent the fill is proportional. From 98 on it takes the full inner width, and 120
    // is held to that same edge.
    const Step steps[] = {{50, xInner * 50 / 100}, {75, xInner * 75 / 100}, {97, xInner * 97 / 100},
                          {98, xInner},            {120, xInner}};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.usPercent);
        DrawProgressBar(hwndMain, s.usPercent, FALSE, "Scanning sheet 1");
        EXPECT_EQ(pbar->xRight, s.xRight);
        EXPECT_EQ(xProgressDrawn, s.xRight);
        // The border stays although these calls pass FALSE. Only the last call, with 0 percent and
        // an empty text, takes it away.
        EXPECT_TRUE(pbar->fBorder);
        EXPECT_STREQ(pbar->szText, "Scanning sheet 1");
    }
    // Uncovering the bar repaints it from the record.
    WinShowWindow(hwndMain, TRUE);
    EXPECT_TRUE(PmGrabWindow(hwndBar, (dir.Path() + "/bar.png").c_str()));
    // Repainting must not alter the record, so the edge is still the one from the 120 percent
    // step.
    EXPECT_EQ(pbar->xRight, xInner);

    DrawProgressBar(hwndMain, 0, FALSE, "");
    EXPECT_EQ(xProgressDrawn, 0);
    EXPECT_FALSE(pbar->fBorder);
    EXPECT_STREQ(pbar->szText, "");
}

}  // namespace
