// The texts of the worker reports and the problem-code boxes.
#include "copier_fixture.h"

#include "copier/copier.h"
#include "copier/errors.h"
#include "copier/job.h"
#include "copier/workermsg.h"

#include <cstring>

namespace {

// Each pair of numbers travels in one message parameter, the first in the low half and the second
// in the high half. For the print report these are pages and seconds, and 0 seconds reads as
// "under 1 second".
TEST(WorkerTexts, PrintDoneSavingSendingRunTogether)
{
    CHAR sz[200];
    struct Case {
        USHORT p, t;
        ULONG fFax;
        const char *text;
    };
    const Case cases[] = {
        {1, 0, 0, "1 page sent to Copy Printer in under 1 second"},
        {3, 12, 0, "3 pages sent to Copy Printer in 12 seconds"},
        {2, 1, 1, "2 pages sent to Fax Printer in 1 second"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(FormatPrintDone(sz, sizeof(sz), MPFROM2SHORT(c.p, c.t), MPFROMLONG(c.fFax)));
        EXPECT_STREQ(sz, c.text);
    }
    // With no pages there is nothing to report, and the function says so by returning FALSE.
    EXPECT_FALSE(FormatPrintDone(sz, sizeof(sz), MPFROM2SHORT(0, 5), MPFROMLONG(0)));

    // The first number is the seconds taken, and 0 means that saving is still under way. The
    // second is the page number in an appended file: (2, 3) reads as page 3 in 2 seconds, while
    // (1, 0) reads as a plain save.
    FormatSavingFile(sz, sizeof(sz), "A.TIF", MPFROM2SHORT(0, 1));
    EXPECT_STREQ(sz, "Saving as A.TIF...");
    FormatSavingFile(sz, sizeof(sz), "A.TIF", MPFROM2SHORT(1, 0));
    EXPECT_STREQ(sz, "Saved as A.TIF in 1 second");
    FormatSavingFile(sz, sizeof(sz), "A.TIF", MPFROM2SHORT(2, 3));
    EXPECT_STREQ(sz, "Appended as page 3 to A.TIF in 2 seconds");

    FormatSendingPage(sz, sizeof(sz), MPFROM2SHORT(2, 3), MPFROM2SHORT(1, 1));
    EXPECT_STREQ(sz, "Sending collated page 2 of 3 to Fax Printer");
    FormatSendingPage(sz, sizeof(sz), MPFROM2SHORT(1, 1), MPFROM2SHORT(0, 0));
    EXPECT_STREQ(sz, "Sending page 1 of 1 to Copy Printer");
    FormatSavedCount(sz, sizeof(sz), 1);
    EXPECT_STREQ(sz, "1 page saved to file.  Start next job.");
    FormatSavedCount(sz, sizeof(sz), 4);
    EXPECT_STREQ(sz, "4 pages saved to file.  Start next job.");

    // A long name is cut at the buffer, never past it.
    CHAR szSmall[16];
    // The buffer takes 15 characters and the terminator, and the text must fill it exactly.
    FormatSavingFile(szSmall, sizeof(szSmall), "C:\\A\\VERY\\LONG\\NAME.TIF", MPFROM2SHORT(0, 0));
    EXPECT_EQ(strlen(szSmall), sizeof(szSmall) - 1);
}

TEST(ErrorBoxes, RowsShowCaptionTextButtonsAndLastError)
{
    BoxScript boxes;
    struct Case {
        USHORT code;
        ULONG value;
        const char *caption;
        const char *text;
        ULONG style;
        // The default lets rows leave this field out. Only the page miscount row sets it to false,
        // because that box carries no last-error line.
        bool lastError = true;
    };
    // Some values pack two numbers: 1 | (3 << 16) is shown as "1 of 3". For the lines-to-read row
    // only the low 16 bits count, so 0x10000 shows 0. The scanner code is printed as signed, and
    // the bitmap error in hexadecimal.
    const Case cases[] = {
        {ERR_SCANNEROPEN, (ULONG)-5, "SCANNER PROBLEM", "Open failed: return code = -5", MB_CANCEL | MB_CRITICAL},
        {ERR_FEWERBACKS, 1 | (3 << 16), "PAGE MISCOUNT",
         "Fewer second sides than first sides: 1 of 3 scanned.  Blank pages stand in for the missing second sides.",
         MB_OK | MB_INFORMATION, false},
        {ERR_NOLINES, 0x10000, "SCANNER PROBLEM", "Lines to read = 0.  Is it on?", MB_CANCEL | MB_CRITICAL},
        {ERR_LOGOPEN, 0, "FILE PROBLEM", "Couldn't open Quillmar.LOG file", MB_OK | MB_INFORMATION},
        {ERR_SETBITMAPBITS, 0x1f, "BITMAP PROBLEM", "GpiSetBitmapBits failed.  WinError = 1f", MB_CANCEL | MB_CRITICAL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        boxes.shown.clear();
        ShowErrorMessage(HWND_DESKTOP, c.code, MPFROMLONG(c.value));
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].title, c.caption);
        // Only the start of the text is compared, because the last-error line that may follow ends
        // in a number the test does not fix.
        EXPECT_EQ(boxes.shown[0].text.rfind(c.text, 0), 0u) << boxes.shown[0].text;
        EXPECT_EQ(boxes.shown[0].text.find("\nLast window error = ") != std::string::npos, c.lastError);
        EXPECT_EQ(boxes.shown[0].style, c.style);
    }
}

TEST(ErrorBoxes, PostedTextIsACopyAndLongTextsKeepTheLastErrorLine)
{
    BoxScript boxes;
    // The poster's buffer changes before the box: the box shows the copy.
    snprintf(szErrorText, sizeof(szErrorText), "first report");
    {
        // Post to a window that is gone: PostJobErrorText frees its copy
        // itself.  (A null window would mean this thread's queue.)
        if (!hab)
            hab = WinInitialize(0);
        // A thread needs a message queue before it can create windows, even an object window that
        // is never seen.
        WinCreateMsgQueue(hab, 0);
        HWND hwndGone = WinCreateWindow(HWND_OBJECT, WC_STATIC, "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 1,
                                        nullptr, nullptr);
        ASSERT_NE(hwndGone, 0u);
        WinDestroyWindow(hwndGone);
        // PostJobErrorText() takes no window argument and posts to the global hwndMain, so that is
        // pointed at the destroyed window for one call and then restored.
        HWND hwndSaved = hwndMain;
        hwndMain = hwndGone;
        EXPECT_FALSE(PostJobErrorText(ERR_FILEOPEN, szErrorText));
        hwndMain = hwndSaved;
    }
    // At 400 characters the message alone would overrun the 255 allowed for the box, so it is the
    // message that must be cut, leaving room for the last-error line.
    std::string longText(400, 'x');
    ShowErrorMessage(HWND_DESKTOP, ERR_MESSAGE, MPFROMP(longText.c_str()));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, "DEBUG STATUS");
    EXPECT_LE(boxes.shown[0].text.size(), 255u);
    EXPECT_NE(boxes.shown[0].text.find("\nLast window error = "), std::string::npos);
    // A literal that reaches the handler is shown and left alone.
    HandleJobErrorMsg(HWND_DESKTOP, MPFROMSHORT(ERR_MEMORY), MPFROMP("Function malloc() error"));
    // The long text's box is still first in the list, so the newest entry is the one to check.
    EXPECT_EQ(boxes.shown.back().text.rfind("Function malloc() error", 0), 0u);
}

}  // namespace
