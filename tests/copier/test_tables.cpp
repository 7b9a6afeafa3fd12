// Scan parameter tables and conversions, the path helpers and the
// "VIEWER PROBLEM" text.
#include "copier_fixture.h"

#include "common/common.h"
#include "copier/copier.h"
#include "copier/mainctl.h"
#include "copier/msghelp.h"
#include "copier/settings.h"
#include "copier/tables.h"

#include <cstring>

namespace {

// Fractions are dropped, not rounded: 2550 pixels at 300 to the inch are 8.5 inches and give 8,
// 299 pixels give 0, and 3 inches are 7.62 cm and give 7.
TEST(TablesTest, ConversionsTruncateTowardZero)
{
    struct Case {
        const char *name;
        LONG (*fn)(USHORT);
        USHORT in;
        LONG out;
    };
    const Case cases[] = {
        {"PixelsToInches", PixelsToInches, 2550, 8}, {"PixelsToInches", PixelsToInches, 4200, 14},
        {"PixelsToInches", PixelsToInches, 299, 0},  {"PixelsToInches", PixelsToInches, 1000, 3},
        {"PixelsToCm", PixelsToCm, 2550, 21},        {"PixelsToCm", PixelsToCm, 4200, 35},
        {"PixelsToCm", PixelsToCm, 1000, 8},         {"CmToPixels", CmToPixels, 8, 944},
        {"CmToPixels", CmToPixels, 9, 1062},         {"InchesToCm", InchesToCm, 3, 7},
        {"CmToInches", CmToInches, 9, 3},            {"CmToInches", CmToInches, 8, 3},
        {"InchesToPixels", InchesToPixels, 3, 900},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + "(" + std::to_string(c.in) + ")");
        EXPECT_EQ(c.fn(c.in), c.out);
    }
}

TEST(TablesTest, FrameWidthFollowsThePaperShape)
{
    // Codes 5, 6 and 9 give the same width as code 0. The second check, with 59, expects 20 for
    // each code, so there the paper shape no longer matters.
    const std::pair<USHORT, LONG> cases[] = {{0, 330}, {1, 263}, {2, 296}, {3, 303}, {4, 303},
                                             {5, 330}, {6, 330}, {9, 330}};
    // The function reads the live settings, which are global, so they are put back at the end. The
    // loop uses EXPECT, which does not leave the test early and skip that.
    SETTINGS saved = settingsLive;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        settingsLive.cur.scan.usScanArea = c.first;
        EXPECT_EQ(CalcFrameWidthFromPaper(460), c.second);
        EXPECT_EQ(CalcFrameWidthFromPaper(59), 20);
    }
    settingsLive = saved;
}

TEST(TablesTest, ResolutionRowsAndSliderPositions)
{
    EXPECT_EQ(ResolutionRow(75), 0u);
    EXPECT_EQ(ResolutionRow(600), 5u);
    EXPECT_EQ(ResolutionRow(250), 4u);
    // The index is the value divided by 20, truncated toward zero, plus 5, and held to 0 through
    // 10. So 37 gives 1 + 5 = 6, -99 gives -4 + 5 = 1, everything from -19 to 19 lands on the
    // middle tick 5, and -127 is held at 0.
    const std::pair<SHORT, ULONG> arms[] = {{-127, 0}, {-100, 0}, {-99, 1}, {-80, 1}, {-19, 5}, {19, 5},
                                            {20, 6},   {37, 6},   {99, 9},  {100, 10}, {127, 10}};
    for (const auto &a : arms)
        EXPECT_EQ(BrightnessToSliderIndex(a.first), a.second) << a.first;
    // Tick 0 stands at -100 and tick 5 at 0, which is the spacing that the index checks above
    // depend on.
    for (ULONG i = 0; i < CSLIDERTICKS; i++)
        EXPECT_EQ(aSliderTicks[i].sValue, (SHORT)(20 * i - 100));
}

TEST(TablesTest, TruncateAtLastBackslash)
{
    // Without a backslash only the first character survives, so "FILE" becomes "F". A trailing
    // backslash is itself the last one, so just that character goes.
    const std::pair<const char *, const char *> cases[] = {
        {"C:\\DIR\\FILE.EXT", "C:\\DIR"}, {"C:\\FILE.EXT", "C:"}, {"FILE", "F"}, {"A", "A"},
        {"\\", ""}, {"", ""}, {"C:\\A\\B\\", "C:\\A\\B"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        CHAR szDest[260];
        PSZ pszEnd = TruncateAtLastBackslash(szDest, c.first);
        EXPECT_STREQ(szDest, c.second);
        // The returned pointer marks the terminator of the shortened path, so a caller can append
        // there without measuring it again.
        EXPECT_EQ(pszEnd, szDest + strlen(c.second));
    }
    // A path past 259 characters is cut first: its last backslash is gone.
    std::string longPath = "C:\\" + std::string(400, 'x') + "\\y";
    CHAR szDest[260];
    TruncateAtLastBackslash(szDest, longPath.c_str());
    EXPECT_STREQ(szDest, "C:");
}

TEST(TablesTest, SplitDrivePathNeedsALetterAndAColon)
{
    struct Case {
        const char *path;
        ULONG rc;
        ULONG drive;
        const char *rest;
    };
    // Drives count from A as 1, in either case: C gives 3 and e gives 5. A digit before the colon
    // is refused like a missing drive, with drive number 0 and an empty rest.
    const Case cases[] = {{"C:\\SCANS", 0, 3, "\\SCANS"}, {"e:\\TEMP", 0, 5, "\\TEMP"}, {"E:", 0, 5, ""},
                          {"\\SCANS", 1, 0, ""},        {"", 1, 0, ""},             {"1:\\X", 1, 0, ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        ULONG ulDrive = 0;
        CHAR szRest[8] = "";
        EXPECT_EQ(SplitDrivePath(c.path, &ulDrive, szRest, sizeof(szRest)), c.rc);
        EXPECT_EQ(ulDrive, c.drive);
        EXPECT_STREQ(szRest, c.rest);
    }
}

TEST(TablesTest, ViewerProblemTexts)
{
    // ShowViewerProblem() is not passed an anchor block, so the global one is set up for the test
    // and ended after the last box.
    hab = WinInitialize(0);
    struct Case {
        SHORT sReturn;
        USHORT usPosition;
        const char *text;
    };
    // Position 0 leaves out the position sentence. Return code -20 has no description, so its text
    // begins directly with the full stop.
    const Case cases[] = {
        {-10, 31, "File not found.  L_FileInfo function.\nReturn = -10.  Position = 31."},
        {-10, 0, "File not found.  L_FileInfo function.\nReturn = -10."},
        {-1, 2, "Not enough memory available.  L_FileInfo function.\nReturn = -1.  Position = 2."},
        {-20, 0, ".  L_FileInfo function.\nReturn = -20."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sReturn);
        BoxScript boxes;
        ShowViewerProblem(NULLHANDLE, "L_FileInfo", c.sReturn, c.usPosition);
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].title, "VIEWER PROBLEM");
        EXPECT_EQ(boxes.Shown()[0].text, c.text);
    }
    WinTerminate(hab);
}

}  // namespace
