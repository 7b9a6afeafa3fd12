// The viewer's File, Edit, View and Settings commands: Save As through the
// save-format dialog, the clipboard, Capture Screen, the view scale and the
// display settings.
#include "viewer_fixture.h"

#include "copier/saveformat.h"
#include "imaging/paint.h"

#include "outside_reader.h"
#include "pcl_decoder.h"
#include "pixels.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

namespace {

// Non-null just while CommandWithDialog runs. It points at that function's own parameter, so it
// must be reset before the function returns.
std::function<void(HWND)> *pOnDialog;

// Runs inside the modal loop of a dialog, which is then the active window.
MRESULT EXPENTRY DriverProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // The null test covers a message that is dispatched when no callback is set; it then takes the
    // default path below.
    if (msg == WM_USER + 1 && pOnDialog) {
        (*pOnDialog)(WinQueryActiveWindow(HWND_DESKTOP));
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Every pixel of the bitmap against a picture an outside reader made.
void ExpectSamePixels(const IMGBITMAP *pbmp, const PnmPicture &pic)
{
    // A failed ASSERT leaves this helper but not the calling test. The sizes are settled before
    // the loops so that At and PixelRGB stay inside both pictures.
    ASSERT_EQ(pic.error, "");
    ASSERT_EQ(pic.width, pbmp->lWidth);
    ASSERT_EQ(pic.height, pbmp->lHeight);
    // Mismatches are summed, a bool adding 0 or 1, so a bad picture gives one failure with a count
    // instead of one per pixel.
    int differ = 0;
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x)
            differ += pic.At(x, y) != PixelRGB(pbmp, x, y);
    EXPECT_EQ(differ, 0);
}

// Compares colours through PixelRGB rather than raw bytes. A differing depth is reported without
// stopping, so the pixel count still appears.
void ExpectSameBitmap(const IMGBITMAP *a, const IMGBITMAP *b)
{
    ASSERT_EQ(a->lWidth, b->lWidth);
    ASSERT_EQ(a->lHeight, b->lHeight);
    EXPECT_EQ(a->lBitsPerPixel, b->lBitsPerPixel);
    int differ = 0;
    for (LONG y = 0; y < a->lHeight; ++y)
        for (LONG x = 0; x < a->lWidth; ++x)
            differ += PixelRGB(a, int(x), int(y)) != PixelRGB(b, int(x), int(y));
    EXPECT_EQ(differ, 0);
}

// The display flags now in force, unchanged.
L_UINT DisplayFlags()
{
    return L_SetDisplayMode(0, 0);
}

}  // namespace

// Adds modal dialog driving and synthetic images to ViewerTest. A test passes CommandWithDialog a
// callback that acts as the user and has to close the dialog itself.
class ViewerCommandTest : public ViewerTest {
protected:
    void TearDown() override
    {
        // The callback pointer goes first, so a driver message handled during the rest of the
        // teardown finds nothing to call.
        pOnDialog = nullptr;
        if (hwndDriver)
            WinDestroyWindow(hwndDriver);
        hwndDriver = NULLHANDLE;
        ViewerTest::TearDown();
    }
    // Sends the command; onDialog drives the modal dialog it opens.
    void CommandWithDialog(USHORT usCmd, std::function<void(HWND)> onDialog)
    {
        WinRegisterClass(hab, "ViewCmdDriver", DriverProc, 0, 0);
        // Created on first use and kept for later calls in the same test; TearDown destroys it. As
        // a child of HWND_OBJECT it takes messages without being on the screen.
        if (!hwndDriver)
            hwndDriver = WinCreateWindow(HWND_OBJECT, "ViewCmdDriver", "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 3,
                                         nullptr, nullptr);
        pOnDialog = &onDialog;
        // Posted, not sent, and before the command: Command does not return until the dialog
        // closes, so the message must already wait in the queue for the dialog's own loop to
        // dispatch. Sending it would run the callback at once, with no dialog open.
        WinPostMsg(hwndDriver, WM_USER + 1, 0, 0);
        Command(usCmd);
        pOnDialog = nullptr;
    }
    // Shows a w x h image of the given depth as a scan would.
    void ShowImage(LONG w, LONG h, LONG bpp)
    {
        IMGBITMAP bmp;
        memset(&bmp, 0, sizeof bmp);
        ASSERT_EQ(L_CreateBitmap(&bmp, TYPE_CONV, w, h, bpp, ORDER_BGR, nullptr, 0), LSUCCESS);
        // Up to 8 bits the pixels are palette indexes, and 1 << bpp entries are set: 2 for 1 bit,
        // 256 for 8 bits. The first component, 255 - i, differs for all 256 entries, so a wrong
        // index shows up as a wrong colour.
        if (bpp <= 8) {
            L_RGBQUAD pal[256];
            for (int i = 0; i < 256; ++i)
                pal[i] = L_RGBQUAD{BYTE(255 - i), BYTE(i * 7), BYTE(i * 3), 0};
            L_PutBitmapColors(&bmp, 0, 1 << bpp, pal);
        }
        // Sized for the deepest case, 24 bits, with 4 bytes to spare; smaller depths use the front
        // part.
        std::vector<BYTE> row(size_t(w) * 3 + 4);
        for (LONG y = 0; y < h; ++y) {
            // Both steps, 37 per byte and 11 per row, are odd, so values repeat only after 256
            // bytes or 256 rows. A picture shifted by a few bytes or rows therefore does not
            // match.
            for (size_t i = 0; i < row.size(); ++i)
                row[i] = BYTE(i * 37 + y * 11);
            // Bytes per row, rounded up: a width of 45 gives (45 + 7) / 8 = 6 at 1 bit, 45 at 8
            // bits and 135 at 24 bits.
            L_PutBitmapRow(&bmp, row.data(), y, (w * bpp + 7) / 8);
        }
        OpenScanInViewer(&bmp);
        L_FreeBitmap(&bmp);
        // Lets queued messages be handled before the test looks at sizes, title or menu.
        PmPumpMessages();
    }
    // Names in the test directory itself, without descending into subdirectories. The set makes
    // two snapshots comparable whatever order the directory is read in; changed contents under the
    // same name do not show.
    std::set<std::string> Files() const
    {
        std::set<std::string> names;
        for (const auto &e : std::filesystem::directory_iterator(dir.Path()))
            names.insert(e.path().filename().string());
        return names;
    }
    HWND hwndDriver = NULLHANDLE;
};

TEST_F(ViewerCommandTest, ClipboardRoundTripKeepsDepthColoursAndPixels)
{
    // Two palette depths and one without. The width of 45 is no multiple of 8, so a 1-bit row ends
    // in a partly used byte.
    for (LONG bpp : {1L, 8L, 24L}) {
        SCOPED_TRACE(bpp);
        ShowImage(45, 30, bpp);
        // A separate copy of the pixels, since the shown bitmap is cleared before the paste and
        // could not serve as the reference.
        IMGBITMAP shown;
        memset(&shown, 0, sizeof shown);
        ASSERT_EQ(L_CopyBitmap(&shown, &docImage.bmp), LSUCCESS);
        // Text replaces the bitmap left by the previous pass, so Paste has to go from disabled to
        // enabled within this pass. The focus message is what prompts the viewer to bring the item
        // up to date.
        PmPutTextOnClipboard("some text");
        WinSendMsg(hwndViewClient, WM_SETFOCUS, MPFROMHWND(hwndViewClient), MPFROMSHORT(1));
        EXPECT_TRUE(ItemDisabled(CMD_PASTECLIP));
        Command(CMD_COPYCLIP);
        EXPECT_EQ(lLeadResult, LSUCCESS);
        EXPECT_FALSE(ItemDisabled(CMD_PASTECLIP));
        // With the viewer emptied, the bitmap compared below can come from nowhere but the
        // clipboard.
        Command(CMD_CLEARIMAGE);
        ASSERT_FALSE(docImage.bmp.bFlags & BMF_ALLOCATED);
        // Puts the view in another scale first; otherwise the check that Normal is selected after
        // the paste could pass without the paste setting it.
        Command(CMD_FITIMAGE);
        Command(CMD_PASTECLIP);
        ASSERT_TRUE(docImage.bmp.bFlags & BMF_ALLOCATED);
        ExpectSameBitmap(&docImage.bmp, &shown);
        // The pasted image is shown at its own size, and the title and file
        // information describe it.
        EXPECT_STREQ(docImage.fi.szName, "Clipboard");
        EXPECT_EQ(docImage.fi.lWidth, 45);
        EXPECT_EQ(docImage.fi.lBitsPerPixel, bpp);
        EXPECT_EQ(docImage.fi.bFormat, 0);
        EXPECT_EQ(cxDisplay, 45);
        EXPECT_EQ(cyDisplay, 30);
        EXPECT_TRUE(ItemChecked(CMD_VIEWNORMAL));
        EXPECT_FALSE(ItemChecked(CMD_FITIMAGE));
        EXPECT_FALSE(ItemDisabled(IDM_VIMAGE));
        char szWant[40];
        snprintf(szWant, sizeof szWant, "45x30x%d", int(bpp));
        // Searching backwards from position 0 can match at the very start and nowhere else, so
        // this is a prefix test. The size, such as 45x30x24, may stand anywhere in the title.
        EXPECT_EQ(Title().rfind("Clipboard", 0), 0u) << Title();
        EXPECT_NE(Title().find(szWant), std::string::npos) << Title();
        L_FreeBitmap(&shown);
    }
    boxes.shown.clear();
    Command(CMD_CLEARIMAGE);
    Command(CMD_COPYCLIP);  // nothing to copy: no call, no box
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(ViewerCommandTest, PasteWithoutABitmapKeepsTheShownImage)
{
    SavePages("SHOWN.TIF", {120});
    OpenFile("SHOWN.TIF");
    // Plain struct copies, not L_CopyBitmap: they serve the byte comparison below and must not be
    // passed to L_FreeBitmap.
    const IMGBITMAP before = docImage.bmp;
    const IMGFILEINFO fiBefore = docImage.fi;
    const std::string title = Title();
    PmPutTextOnClipboard("no picture here");
    boxes.shown.clear();
    Command(CMD_PASTECLIP);
    // Has to stop the test on failure, because the next lines index shown[0].
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, "ERROR");
    EXPECT_EQ(boxes.shown[0].text, "L_CopyFromClipboard at 4 returned -9\n");
    EXPECT_EQ(memcmp(&before, &docImage.bmp, sizeof before), 0);
    EXPECT_EQ(memcmp(&fiBefore, &docImage.fi, sizeof fiBefore), 0);
    // Equal struct bytes do not prove that the pixel storage still exists, so a row is read
    // through it as well.
    BYTE ab[8];
    EXPECT_EQ(L_GetBitmapRow(&docImage.bmp, ab, 0, sizeof ab), L_INT(sizeof ab));  // still a live bitmap
    EXPECT_EQ(Title(), title);
    EXPECT_EQ(cxDisplay, 120);
}

TEST_F(ViewerCommandTest, CaptureRefusedWithoutAScreenChangesNothing)
{
    SavePages("SHOWN.TIF", {150});
    OpenFile("SHOWN.TIF");
    // As in the paste test, these are struct copies for memcmp and own no pixels.
    const IMGBITMAP before = docImage.bmp;
    const IMGFILEINFO fiBefore = docImage.fi;
    const std::string title = Title();
    boxes.shown.clear();
    Command(CMD_CAPTURE);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, "ERROR");
    EXPECT_EQ(boxes.shown[0].text, "L_ScreenCaptureBitmap returned -26\n");
    EXPECT_EQ(memcmp(&before, &docImage.bmp, sizeof before), 0);
    EXPECT_EQ(memcmp(&fiBefore, &docImage.fi, sizeof fiBefore), 0);
    EXPECT_EQ(Title(), title);
    EXPECT_EQ(cxDisplay, 150);
    EXPECT_FALSE(ViewerImageIsScreenCapture());
    EXPECT_TRUE(WinIsWindowVisible(hwndView));  // shown again after the attempt
}

TEST_F(ViewerCommandTest, SaveAsOverwritesOrAppendsAsAnswered)
{
    const bool haveReaders = HaveTool("tifftopnm") && HaveTool("pngtopnm") && HaveTool("convert");
    if (!haveReaders)
        GTEST_SKIP() << "needs netpbm and ImageMagick";
    SavePages("OTHER.TIF", {64});
    SavePages("SHOWN.TIF", {64});
    // OTHER.TIF's page decoded once, as the expected first page wherever the old file is kept or
    // appended to. It is loaded at 24 bits, which does not matter to a comparison by colour.
    IMGBITMAP other;
    memset(&other, 0, sizeof other);
    {
        IMGFILEINFO fi;
        ASSERT_EQ(L_FileInfo("OTHER.TIF", &fi), LSUCCESS);
        ASSERT_EQ(L_InitBitmap(&other, fi.lWidth, fi.lHeight, 24), LSUCCESS);
        ASSERT_EQ(L_LoadFile("OTHER.TIF", &other, 24, ORDER_BGR, LOADFILE_ALLOCATE | LOADFILE_STORE, nullptr, nullptr),
                  LSUCCESS);
    }
    // The three OLD.TIF rows start from the same one-page file. Append with OK leaves OTHER's page
    // and then the shown image; overwrite leaves the shown image alone; Cancel leaves OTHER's
    // page.
    struct Case {
        const char *name;
        int row;          // of the save-format table
        bool exists;      // the file holds OTHER.TIF's page first
        ULONG fAppend;    // the settings' append choice
        ULONG warning;    // the answer to "File already exists."
        const char *question;
        int pages;        // in the file afterwards; 0 = the file as it was
    } cases[] = {
        {"NEW.TIF", 29, false, 1, 0, nullptr, 1},
        {"OLD.TIF", 29, true, 1, MBID_OK, "File already exists.  Append to it?", 2},
        {"OLD.TIF", 29, true, 0, MBID_OK, "File already exists.  Overwrite it?", 1},
        {"OLD.TIF", 29, true, 1, MBID_CANCEL, "File already exists.  Append to it?", 0},
        {"NEW.PNG", 25, false, 1, 0, nullptr, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " append " << c.fAppend << " answer " << c.warning);
        OpenFile("SHOWN.TIF");
        // A file left by an earlier case would change which question appears. remove does not
        // throw when there is nothing to delete.
        std::filesystem::remove(c.name);
        if (c.exists)
            std::filesystem::copy_file("OTHER.TIF", c.name);
        settingsLive.fAppend = c.fAppend;
        boxes.shown.clear();
        // The last case's answer must not carry over. Where no question is expected the answer is
        // 0, and a box that did appear would fail the comparison of texts below.
        boxes.rules.clear();
        boxes.Answer("Warning", c.warning);
        CommandWithDialog(CMD_SAVEAS, [&](HWND hwndDlg) {
            PmSelectListItem(WinWindowFromID(hwndDlg, DID_SAVEFORMATS), c.row);
            WinSetDlgItemText(hwndDlg, DID_SAVENAME, c.name);
            WinSendMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(DID_OK), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
            // Without this second message the modal loop would go on and Command would not return.
            if (c.warning == MBID_CANCEL)  // the dialog stays for another name
                WinSendMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
        });
        std::vector<std::string> texts;
        for (const ShownBox &b : boxes.shown)
            texts.push_back(b.title + ": " + b.text);
        EXPECT_EQ(texts, c.question ? std::vector<std::string>{std::string("Warning: ") + c.question}
                                    : std::vector<std::string>{});
        const std::string path = dir.File(c.name);
        // 0 stands for an untouched file, which still holds the one page copied in.
        const int pages = c.pages ? c.pages : 1;
        // identify prints one line per page, so the line count is the page count.
        EXPECT_EQ(RunTool("identify '" + path + "' 2>/dev/null | wc -l"), std::to_string(pages) + "\n");
        const bool png = c.row == 25;
        // The first page is the image unless the file only grew or stayed.
        const IMGBITMAP *first = c.pages == 1 ? &docImage.bmp : &other;
        ExpectSamePixels(first, ReadWithTool(png ? "pngtopnm" : "tifftopnm", path));
        // ImageMagick counts pages from 0, so [1] is the second, appended page.
        if (c.pages == 2)
            ExpectSamePixels(&docImage.bmp, ReadWithTool("convert", path + "[1]"));
    }
    L_FreeBitmap(&other);
}

// "PCL [HP PCL5]" from Save As writes the copier's PCL raster page of the
// shown image; saved again with append answered OK, a second sheet follows.
TEST_F(ViewerCommandTest, SaveAsPclWritesRasterPages)
{
    IMGBITMAP page;
    ASSERT_EQ(L_CreateBitmap(&page, TYPE_CONV, 80, 60, 1, ORDER_BGR, nullptr, 0), LSUCCESS);
    // 80 pixels at 1 bit fill exactly 10 bytes, so no padding bits need care.
    std::vector<BYTE> row(10);
    for (int y = 0; y < 60; ++y) {
        // The XOR mask swaps every 8 rows, so neighbouring bands differ strongly. Byte 1 is 0x25 ^
        // 0x0F = 0x2A in row 0 and 0x7D ^ 0xF0 = 0x8D in row 8.
        for (int i = 0; i < 10; ++i)
            row[size_t(i)] = BYTE((i * 37 + y * 11) ^ (y & 8 ? 0xF0 : 0x0F));
        L_PutBitmapRow(&page, row.data(), y, 10);
    }
    // Group 4 compression is lossless and bilevel, so the opened file gives the same 1-bit
    // picture.
    ASSERT_EQ(L_SaveBitmap("FAX.TIF", &page, LFMT_CCITT_G4, 1, 0), LSUCCESS);
    L_FreeBitmap(&page);
    OpenFile("FAX.TIF");
    ASSERT_EQ(docImage.bmp.lBitsPerPixel, 1);
    // Removed before the loop and not inside it: the second save has to find the first one's file.
    std::filesystem::remove("PAGE.PCL");
    settingsLive.fAppend = 1;
    for (int save = 1; save <= 2; ++save) {
        SCOPED_TRACE(testing::Message() << "save " << save);
        boxes.shown.clear();
        boxes.rules.clear();
        boxes.Answer("Warning", MBID_OK);
        CommandWithDialog(CMD_SAVEAS, [&](HWND hwndDlg) {
            PmSelectListItem(WinWindowFromID(hwndDlg, DID_SAVEFORMATS), 22);
            WinSetDlgItemText(hwndDlg, DID_SAVENAME, "PAGE.PCL");
            WinSendMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(DID_OK), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
        });
        std::vector<std::string> texts;
        for (const ShownBox &b : boxes.shown)
            texts.push_back(b.title + ": " + b.text);
        EXPECT_EQ(texts, save == 1 ? std::vector<std::string>{}
                                   : std::vector<std::string>{"Warning: File already exists.  Append to it?"});
        EXPECT_EQ(lLeadResult, LSUCCESS);
        std::ifstream in(dir.File("PAGE.PCL"), std::ios::binary);
        // The empty braces are the end iterator, so the whole file is read; binary mode keeps
        // raster bytes as they are.
        PclDocument doc = DecodePcl(std::string((std::istreambuf_iterator<char>(in)), {}));
        ASSERT_EQ(doc.error, "");
        // One sheet after the first save, two after the second. Both must match the shown image,
        // so an append that damaged the first sheet would be noticed.
        ASSERT_EQ(doc.sheets.size(), size_t(save));
        for (const PclSheet &sheet : doc.sheets) {
            ASSERT_EQ(sheet.width, 80);
            ASSERT_EQ(sheet.height, 60);
            int differ = 0;
            for (int y = 0; y < 60; ++y)
                for (int x = 0; x < 80; ++x) {
                    // The leftmost pixel is the high bit: x = 10 is byte 1, shifted right by 5. A
                    // set bit is black ink, and comparing colours keeps the test independent of
                    // the image's palette order.
                    unsigned ink = (sheet.rows[size_t(y)][size_t(x / 8)] >> (7 - x % 8)) & 1 ? 0x000000u : 0xFFFFFFu;
                    differ += ink != PixelRGB(&docImage.bmp, x, y);
                }
            EXPECT_EQ(differ, 0);
        }
    }
}

TEST_F(ViewerCommandTest, CancelInSaveAsChangesNothing)
{
    SavePages("SHOWN.TIF", {64});
    OpenFile("SHOWN.TIF");
    settingsLive.usSaveFormat = 25;  // PNG: the dialog would put 75 into the record
    const IMGFILEINFO fiBefore = docImage.fi;
    const std::string title = Title();
    const std::set<std::string> files = Files();
    // Recognisable values that differ from the PNG choice in the settings, so a cancelled dialog
    // that stored its selection would be caught.
    lSaveFormat = LFMT_BMP;
    snprintf(szSaveFile, sizeof szSaveFile, "%s", "KEPT.BMP");
    // If the dialog did not open, all the checks for no change would pass for nothing. The
    // callback sets a flag because an ASSERT inside it would leave just the lambda.
    bool sawDialog = false;
    CommandWithDialog(CMD_SAVEAS, [&](HWND hwndDlg) {
        sawDialog = WinWindowFromID(hwndDlg, DID_SAVEFORMATS) != NULLHANDLE;
        WinSendMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
    });
    ASSERT_TRUE(sawDialog);
    EXPECT_EQ(docImage.fi.bFormat, fiBefore.bFormat);
    EXPECT_EQ(memcmp(&fiBefore, &docImage.fi, sizeof fiBefore), 0);
    EXPECT_EQ(lSaveFormat, LFMT_BMP);
    EXPECT_STREQ(szSaveFile, "KEPT.BMP");
    EXPECT_EQ(Title(), title);
    EXPECT_EQ(Files(), files);  // nothing written
}

TEST_F(ViewerCommandTest, ViewCommandsSetTheDisplayedSizeAndOneCheck)
{
    // In these rows the zoom-in factor is the id less 340, and the zoom-out divisor the id less
    // 1348. Division truncates: 1351 gives 1000 / 3 = 333, and 7x9 at 1356 gives 7 / 8 = 0 and 9 /
    // 8 = 1.
    struct Case {
        LONG w, h;
        USHORT cmd;
        LONG cx, cy;
        USHORT parent;  // the Zoom In or Zoom Out submenu, checked with the item
    } cases[] = {
        {1000, 600, CMD_VIEWNORMAL, 1000, 600, 0},
        {1000, 600, 342, 2000, 1200, IDM_ZOOMIN},
        {1000, 600, 344, 4000, 2400, IDM_ZOOMIN},
        {1000, 600, 348, 8000, 4800, IDM_ZOOMIN},
        {1000, 600, 1350, 500, 300, IDM_ZOOMOUT},
        {1000, 600, 1351, 333, 200, IDM_ZOOMOUT},
        {1000, 600, 1356, 125, 75, IDM_ZOOMOUT},
        {7, 9, 1356, 0, 1, IDM_ZOOMOUT},  // truncated to nothing
        {7, 9, 1355, 1, 1, IDM_ZOOMOUT},
        {1000, 600, CMD_SNAPWINDOW, 1000, 600, 0},
    };
    // Checking the whole group after each command shows that the previous scale's item and submenu
    // lost their marks, not just that the new ones gained them.
    std::set<USHORT> all = {CMD_VIEWNORMAL, CMD_FITIMAGE, CMD_SNAPWINDOW, IDM_ZOOMIN, IDM_ZOOMOUT};
    for (USHORT id = 342; id <= 348; ++id)
        all.insert(id);
    for (USHORT id = 1350; id <= 1356; ++id)
        all.insert(id);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " cmd " << c.cmd);
        // Width alone tells the two sizes in the table apart.
        if (docImage.bmp.lWidth != c.w)
            ShowImage(c.w, c.h, 24);
        // Makes a command that does nothing fail. For the 348 row the command runs twice and still
        // gives 8000x4800, so the scale counts from the image size and does not build up.
        Command(348);  // from some other scale
        Command(c.cmd);
        EXPECT_EQ(cxDisplay, c.cx);
        EXPECT_EQ(cyDisplay, c.cy);
        for (USHORT id : all)
            EXPECT_EQ(ItemChecked(id), id == c.cmd || id == c.parent) << id;
    }
    // Fit: the image's proportions inside the client, checked alone.
    ShowImage(1000, 600, 24);
    Command(CMD_FITIMAGE);
    // Which side touches the client edge depends on the window's shape, so either will do. The
    // ratio gets a small tolerance because the sizes are whole pixels.
    EXPECT_TRUE(cxDisplay == cxViewClient || cyDisplay == cyViewClient);
    EXPECT_LE(cxDisplay, cxViewClient);
    EXPECT_LE(cyDisplay, cyViewClient);
    EXPECT_NEAR(double(cxDisplay) / cyDisplay, 1000.0 / 600.0, 0.02);
    for (USHORT id : all)
        EXPECT_EQ(ItemChecked(id), id == CMD_FITIMAGE) << id;
}

TEST_F(ViewerCommandTest, DisplaySettingsKeepFlagsAndChecksInStep)
{
    // Set before the first image is shown, since the checks that follow expect these settings to
    // be in force by then.
    settingsLive.usDither = 2;
    settingsLive.fPaintWhileLoading = 1;
    ShowImage(40, 30, 8);
    EXPECT_EQ(DisplayFlags() & 0x09u, 0x08u);
    EXPECT_TRUE(ItemChecked(CMD_DITHER_DIFFUSION));
    EXPECT_TRUE(ItemChecked(CMD_PAINTWHILELOAD));
    // mask holds the bits that belong to the command's group, flags their expected state. The
    // steps build on one another: the two CMD_INDEXEDPAINT rows switch the same bit on and then
    // off.
    struct Step {
        USHORT cmd;
        L_UINT mask, flags;
        std::vector<USHORT> on, off;
    } steps[] = {
        {CMD_DITHER_ORDERED, 0x09, 0x09, {CMD_DITHER_ORDERED}, {CMD_DITHER_DIFFUSION, CMD_DITHER_NONE}},
        {CMD_DITHER_NONE, 0x09, 0x00, {CMD_DITHER_NONE}, {CMD_DITHER_ORDERED, CMD_DITHER_DIFFUSION}},
        {CMD_DITHER_DIFFUSION, 0x09, 0x08, {CMD_DITHER_DIFFUSION}, {CMD_DITHER_ORDERED, CMD_DITHER_NONE}},
        {CMD_BITONAL_FAVORBLACK, 0x50, 0x40, {CMD_BITONAL_FAVORBLACK}, {CMD_BITONAL_NORMAL, CMD_BITONAL_SCALETOGRAY}},
        {CMD_BITONAL_SCALETOGRAY, 0x50, 0x10, {CMD_BITONAL_SCALETOGRAY}, {CMD_BITONAL_NORMAL, CMD_BITONAL_FAVORBLACK}},
        {CMD_BITONAL_NORMAL, 0x50, 0x00, {CMD_BITONAL_NORMAL}, {CMD_BITONAL_FAVORBLACK, CMD_BITONAL_SCALETOGRAY}},
        {CMD_INDEXEDPAINT, 0x04, 0x04, {CMD_INDEXEDPAINT}, {}},
        {CMD_INDEXEDPAINT, 0x04, 0x00, {}, {CMD_INDEXEDPAINT}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.cmd);
        const L_UINT before = DisplayFlags();
        Command(s.cmd);
        EXPECT_EQ(DisplayFlags() & s.mask, s.flags);
        EXPECT_EQ(DisplayFlags() & ~s.mask, before & ~s.mask);  // the other flags stay
        for (USHORT id : s.on)
            EXPECT_TRUE(ItemChecked(id)) << id;
        for (USHORT id : s.off)
            EXPECT_FALSE(ItemChecked(id)) << id;
    }
    // The two Loading items toggle the viewer's values, not the flags.
    const L_UINT flags = DisplayFlags();
    // The starting byte order is not fixed by the test, so the expectations are relative to it:
    // reversed after the first pass, restored after the second. Painting while loading was set to
    // 1 above, so it is off first and on again at i == 1.
    const ULONG fBgr = fBgrOrder;
    for (int i = 0; i < 2; ++i) {
        Command(CMD_BGRORDER);
        Command(CMD_PAINTWHILELOAD);
        EXPECT_EQ(fBgrOrder != 0, i == 0 ? !fBgr : fBgr != 0);
        EXPECT_EQ(ItemChecked(CMD_BGRORDER), fBgrOrder != 0);
        EXPECT_EQ(fPaintDuringLoad != 0, i == 1);
        EXPECT_EQ(ItemChecked(CMD_PAINTWHILELOAD), fPaintDuringLoad != 0);
    }
    EXPECT_EQ(DisplayFlags(), flags);
}
