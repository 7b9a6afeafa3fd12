// The viewer window: its menu, opening and closing, loading and paging,
// scrolling and keys, the scan area and what a print leaves alone.
#include "viewer_fixture.h"

#include "copier/messages.h"
#include "copier/msghelp.h"

#include "gpi/gpi.h"
#include "pixels.h"

#include <filesystem>

namespace {

// Qt's codes for the keys the tests press (PmQueueKey takes Qt's values).
const int kQtKeyMinus = 0x2d, kQtKeyEscape = 0x01000000;
// The modifier bit by which Qt tells a key of the numeric keypad from the same key on the main
// keyboard.
const unsigned kQtKeypad = 0x20000000;

// Grabs the viewer as PNG into the scratch folder (a copy goes to the test
// output for looking at) and loads it back as a bitmap.
void Grab(const std::string &name, IMGBITMAP *pbmp)
{
    // A failed ASSERT leaves only this function. Callers have to notice it themselves, through
    // ASSERT_NO_FATAL_FAILURE or by looking at the bitmap's width.
    ASSERT_TRUE(PmGrabWindow(hwndView, name.c_str()));
    std::filesystem::copy_file(name, std::string(getenv("QM_TEST_OUT")) + "/" + name,
                               std::filesystem::copy_options::overwrite_existing);
    IMGFILEINFO fi;
    ASSERT_EQ(L_FileInfo(name.c_str(), &fi), LSUCCESS);
    memset(pbmp, 0, sizeof(*pbmp));
    ASSERT_EQ(L_InitBitmap(pbmp, fi.lWidth, fi.lHeight, fi.lBitsPerPixel), LSUCCESS);
    ASSERT_EQ(L_LoadFile(name.c_str(), pbmp, 24, ORDER_BGR, LOADFILE_ALLOCATE | LOADFILE_STORE, nullptr, nullptr), LSUCCESS);
}

// The red pels of the grabbed viewer along client row y, from x0 to x1.
int RedPelsOnClientRow(const std::string &name, LONG y, LONG x0, LONG x1)
{
    // Zeroed here because Grab may return before it clears the bitmap; the width of 0 then tells
    // that there is no picture.
    IMGBITMAP shot{};
    Grab(name, &shot);
    // -1 is below any count that a test asks for, so a failed grab fails the caller's comparison
    // as well.
    if (!shot.lWidth)
        return -1;
    SWP swpFrame, swp;
    WinQueryWindowPos(hwndView, &swpFrame);
    WinQueryWindowPos(hwndViewClient, &swp);
    int reds = 0;
    // Both ends count, so x0 = 100 and x1 = 300 look at 201 pels. The row is turned over because
    // PM's y grows upwards and the picture's rows run downwards.
    for (LONG x = x0; x <= x1; ++x)
        reds += PixelRGB(&shot, swp.x + x, swpFrame.cy - (swp.y + y) - 1) == 0xFF0000u;
    L_FreeBitmap(&shot);
    return reds;
}

// One expected menu item. The text is compared whole, with the tilde of the mnemonic and the tab
// before a key name.
struct MenuRow {
    USHORT id;
    const char *text;
    bool disabled;
};

}  // namespace

TEST_F(ViewerTest, MenuBarAsTheProgramGivesIt)
{
    ASSERT_EQ(OpenViewer(), 1u);
    EXPECT_EQ(OpenViewer(), 0u);  // one viewer at a time
    PmPumpMessages();
    EXPECT_EQ(Title(), VIEW_TITLE);
    const MenuRow rows[] = {
        {319, "~File", false}, {321, "~Open...", false}, {322, "~Save As...", true}, {327, "Cap~ture Screen", false},
        {313, "Pre~view Scan", false}, {314, "Fina~l Scan", false}, {324, "~Fax", true}, {325, "~Print", true},
        {326, "~Quit Viewer", false}, {330, "~Edit", false}, {331, "~Copy to Clipboard", true},
        {335, "C~lear Image", false}, {340, "~View", true}, {341, "~Normal", false}, {333, "Zoom ~In\t+", false},
        {348, "~8x", false}, {334, "Zoom ~Out\t-", false}, {1356, "1/~8x", false}, {349, "~Fit Image to Window", false},
        {350, "Snap ~Window To Image", false}, {440, "~Image", true}, {1480, "~Color", true}, {445, "Dithering", false},
        {810, "~Ordered", false}, {812, "~Normal", false}, {815, "~BGR Video Order", false},
        {816, "~Paint During Load", false}, {223, "~Indexed Paint", false}, {360, "~Back...", true},
        {361, "~Next...", true},
    };
    for (const MenuRow &r : rows) {
        SCOPED_TRACE(r.id);
        char sz[80] = "";
        WinSendMsg(hwndViewMenu, MM_QUERYITEMTEXT, MPFROM2SHORT(r.id, sizeof(sz)), MPFROMP(sz));
        EXPECT_STREQ(sz, r.text);
        EXPECT_EQ(ItemDisabled(r.id), r.disabled);
    }
    // Back and Next are commands on the bar itself.
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(hwndViewMenu, MM_ITEMPOSITIONFROMID, MPFROM2SHORT(361, FALSE), MPVOID)), 7);
    EXPECT_TRUE(ItemChecked(CMD_BITONAL_NORMAL));
    // The order may start either way; the check mark only has to agree with the flag.
    EXPECT_TRUE(ItemChecked(CMD_BGRORDER) == (fBgrOrder != 0));
    EXPECT_TRUE(ItemDisabled(CMD_DESKEW));  // the library lacks L_DeskewBitmap
    SWP swp;
    WinQueryWindowPos(hwndView, &swp);
    EXPECT_EQ(swp.x, 10);
    EXPECT_EQ(swp.y, 10);
    EXPECT_EQ(swp.cy, 460);
}

TEST_F(ViewerTest, MainDialogOpensAFileAndClosingReturnsToIdle)
{
    SavePages("ONE.TIF", {400});
    // Answers the file dialog in place of a user, so the command on the main window runs through
    // to the loaded image.
    PmSetFileDialogAnswerer([](const PmFileDlgCall &, std::vector<std::string> *paths) {
        paths->push_back("ONE.TIF");
        return true;
    });
    WinSendMsg(hwndMain, WM_COMMAND, MPFROMSHORT(CMD_OPENFILE), MPFROM2SHORT(CMDSRC_MENU, TRUE));
    PmPumpMessages();
    ASSERT_TRUE(fViewerOpen);
    EXPECT_EQ(docImage.bmp.lWidth, 400);
    EXPECT_NE(Title().find("Page 1 of 1"), std::string::npos) << Title();
    EXPECT_TRUE(ItemDisabled(CMD_PAGENEXT));
    EXPECT_TRUE(ItemDisabled(CMD_PAGEBACK));
    EXPECT_FALSE(ItemDisabled(IDM_VVIEW));
    // Three ways to close: the system menu's Close, Esc in the client, and the Quit command. The
    // first round closes the viewer with its image loaded, the other two close a newly opened one.
    for (int how = 0; how < 3; ++how) {
        SCOPED_TRACE(how);
        if (!fViewerOpen)
            OpenViewer();
        if (how == 0)
            WinPostMsg(hwndView, WM_SYSCOMMAND, MPFROMSHORT(SC_CLOSE), MPFROM2SHORT(CMDSRC_MENU, TRUE));
        else if (how == 1)
            WinSendMsg(hwndViewClient, WM_CHAR, MPFROMSH2CH(KC_VIRTUALKEY, 1, 1), MPFROM2SHORT(0, VK_ESC));
        else
            Command(CMD_QUITVIEWER);
        PmPumpMessages();
        EXPECT_FALSE(fViewerOpen);
        EXPECT_FALSE(WinIsWindow(hab, hwndView));
        QMSG q;
        // Both ends of the filter are WM_QUIT, so no other message can match, and PM_NOREMOVE
        // leaves the queue as it is.
        EXPECT_FALSE(WinPeekMsg(hab, &q, 0, WM_QUIT, WM_QUIT, PM_NOREMOVE));  // the program goes on
        EXPECT_TRUE(WinIsWindowEnabled(Ctl(CMD_COPY)));
    }
}

TEST_F(ViewerTest, PagingThroughOneAndThreePages)
{
    SavePages("ONE.TIF", {200});
    SavePages("THREE.TIF", {100, 200, 300});
    OpenFile("ONE.TIF");
    EXPECT_NE(Title().find("Page 1 of 1"), std::string::npos);
    EXPECT_TRUE(ItemDisabled(CMD_PAGENEXT));
    EXPECT_TRUE(ItemDisabled(CMD_PAGEBACK));

    OpenFile("THREE.TIF");
    struct Step {
        USHORT usCmd;
        USHORT usPage;
        LONG lWidth;
        bool back, next;
    } steps[] = {
        {0, 1, 100, false, true},
        {CMD_PAGENEXT, 2, 200, true, true},
        {CMD_PAGENEXT, 3, 300, true, false},
        {CMD_PAGEBACK, 2, 200, true, true},
        {CMD_PAGEBACK, 1, 100, false, true},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.usPage);
        if (s.usCmd)
            Command(s.usCmd);
        EXPECT_EQ(usViewerPage, s.usPage);
        EXPECT_EQ(docImage.bmp.lWidth, s.lWidth);
        EXPECT_EQ(!ItemDisabled(CMD_PAGEBACK), s.back);
        EXPECT_EQ(!ItemDisabled(CMD_PAGENEXT), s.next);
        char szPage[40];
        snprintf(szPage, sizeof(szPage), "Page %u of 3", s.usPage);
        EXPECT_NE(Title().find(szPage), std::string::npos) << Title();
    }

    // Two Nexts chosen before the first page load runs: page 3 is shown.
    for (int i = 0; i < 2; ++i)
        WinSendMsg(hwndViewClient, WM_COMMAND, MPFROMSHORT(CMD_PAGENEXT), MPFROM2SHORT(CMDSRC_MENU, TRUE));
    PmPumpMessages();
    EXPECT_EQ(usViewerPage, 3);
    EXPECT_EQ(docImage.bmp.lWidth, 300);
    EXPECT_NE(Title().find("Page 3 of 3"), std::string::npos) << Title();
}

TEST_F(ViewerTest, AFailedOpenKeepsTheShownImageAndItsMenus)
{
    SavePages("GOOD.TIF", {240});
    // The bytes begin with the signature of a little-endian TIFF, but no valid directory follows.
    // The signature holds a zero byte, so the length comes from sizeof, less the closing zero; a
    // length found by strlen would end after three characters.
    const char kBad[] = "II*\0garbage that no decoder reads";
    dir.Write("BAD.TIF", std::string(kBad, sizeof kBad - 1));
    OpenFile("GOOD.TIF");
    ASSERT_EQ(docImage.bmp.lWidth, 240);
    // One file can't be opened at all, the other opens but can't be decoded. Both must leave the
    // slot, the title and the menus as GOOD.TIF set them.
    for (PCSZ pszBad : {"MISSING.TIF", "BAD.TIF"}) {
        SCOPED_TRACE(pszBad);
        boxes.shown.clear();
        // Prepared in case the unreadable file leads to the question about raw data; cancelling it
        // makes the open fail.
        boxes.Answer("Unknown File Info", MBID_CANCEL);
        OpenFile(pszBad);
        EXPECT_TRUE(boxes.Saw("VIEWER PROBLEM"));
        EXPECT_EQ(docImage.bmp.lWidth, 240);
        EXPECT_TRUE(docImage.bmp.bFlags & BMF_ALLOCATED);
        EXPECT_FALSE(ItemDisabled(IDM_VVIEW));
        EXPECT_FALSE(ItemDisabled(CMD_VIEWPRINT));
        EXPECT_NE(Title().find("GOOD.TIF"), std::string::npos) << Title();
    }
    // Without an image a failed open leaves the image menus off.
    Command(CMD_CLEARIMAGE);
    EXPECT_EQ(Title(), VIEW_TITLE);
    OpenFile("MISSING.TIF");
    EXPECT_TRUE(ItemDisabled(IDM_VVIEW));
    EXPECT_TRUE(ItemDisabled(CMD_VIEWPRINT));
    EXPECT_FALSE(docImage.bmp.bFlags & BMF_ALLOCATED);
}

TEST_F(ViewerTest, ScrollBarsFollowTheImageAndTheClient)
{
    ASSERT_EQ(OpenViewer(), 1u);
    PmPumpMessages();
    struct Case {
        LONG w, h;
        bool h_on, v_on;
    } cases[] = {{100, 100, false, false}, {3000, 100, true, false}, {100, 3000, false, true}, {3000, 3000, true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        IMGBITMAP bmp;
        MakeImage(&bmp, c.w, c.h);
        // A position left from an earlier image. For an image smaller than the client the checks
        // below expect 0, so the 50 must not survive.
        docImage.lScrollX = docImage.lScrollY = 50;
        ViewScannedBitmap(&bmp);
        // Freed before the messages are pumped, so whatever is painted later can't rely on the
        // caller's bitmap.
        L_FreeBitmap(&bmp);
        PmPumpMessages();
        EXPECT_EQ(WinIsWindowEnabled(hwndViewHScroll) != 0, c.h_on);
        EXPECT_EQ(WinIsWindowEnabled(hwndViewVScroll) != 0, c.v_on);
        // Scrolling past the edges stops there.
        for (int i = 0; i < 40; ++i) {
            // Paging up makes lScrollY grow, so it counts from the lower edge of the image, as
            // PM's coordinates do.
            WinSendMsg(hwndViewClient, WM_HSCROLL, MPVOID, MPFROM2SHORT(0, SB_PAGERIGHT));
            WinSendMsg(hwndViewClient, WM_VSCROLL, MPVOID, MPFROM2SHORT(0, SB_PAGEUP));
        }
        // The furthest position is the part of the image that doesn't fit: a display width of 3000
        // in a client of 600 would stop at 2400. The max gives 0 when everything fits.
        EXPECT_EQ(docImage.lScrollX, std::max<LONG>(0, cxDisplay - cxViewClient));
        EXPECT_EQ(docImage.lScrollY, std::max<LONG>(0, cyDisplay - cyViewClient));
        for (int i = 0; i < 40; ++i)
            WinSendMsg(hwndViewClient, WM_HSCROLL, MPVOID, MPFROM2SHORT(0, SB_PAGELEFT));
        EXPECT_EQ(docImage.lScrollX, 0);
    }
}

TEST_F(ViewerTest, KeysActOncePerStrokeAndTheKeypadZooms)
{
    IMGBITMAP bmp;
    MakeImage(&bmp, 200, 100);
    OpenScanInViewer(&bmp);
    L_FreeBitmap(&bmp);
    PmPumpMessages();
    // Sends a WM_CHAR straight to the client: flags, a repeat count of 1 and the scan code in the
    // first parameter, the virtual key in the second.
    auto key = [](USHORT fs, BYTE scan, USHORT vk) {
        WinSendMsg(hwndViewClient, WM_CHAR, MPFROMSH2CH(fs, 1, scan), MPFROM2SHORT(0, vk));
        PmPumpMessages();
    };
    key(KC_SCANCODE, SCAN_KEYPADPLUS, 0);
    key(KC_SCANCODE | KC_KEYUP, SCAN_KEYPADPLUS, 0);  // the release of the same stroke
    // One stroke adds a tenth: 100 becomes 110 percent and the 200 x 100 image is shown at 220 x
    // 110. Had the release counted too, the zoom would be larger.
    EXPECT_EQ(lZoomPercent, 110);
    EXPECT_EQ(cxDisplay, 220);
    EXPECT_EQ(cyDisplay, 110);
    key(KC_SCANCODE | KC_CHAR, 0x0D, 0);  // the main keyboard's plus
    EXPECT_EQ(lZoomPercent, 110);
    // A real key press of the keypad's minus reaches the viewer as scan code 0x4A.
    WinSetFocus(HWND_DESKTOP, hwndViewClient);
    // Queued as a Qt key instead of sent as WM_CHAR, so the translation into a scan code is tested
    // along with the zoom.
    PmQueueKey(hwndViewClient, kQtKeyMinus, kQtKeypad);
    PmPumpMessages();
    // A step is a tenth of the present zoom, not ten points: 110 less 11 gives 99, so one step in
    // and one out don't end at 100.
    EXPECT_EQ(lZoomPercent, 99);
    // Esc after help: two Esc are taken by the help, the third closes.
    WinSendMsg(hwndViewClient, WM_HELP, MPVOID, MPVOID);
    PmPumpMessages();
    for (int i = 0; i < 2; ++i) {
        key(KC_VIRTUALKEY, 1, VK_ESC);
        EXPECT_TRUE(fViewerOpen) << i;
    }
    // A key release must not count as the third Esc; the viewer stays open until the next press.
    key(KC_VIRTUALKEY | KC_KEYUP, 1, VK_ESC);
    EXPECT_TRUE(fViewerOpen);
    key(KC_VIRTUALKEY, 1, VK_ESC);
    EXPECT_FALSE(fViewerOpen);
}

TEST_F(ViewerTest, ScanAreaDraggedOnAFittedPreview)
{
    ASSERT_NO_FATAL_FAILURE(ShowFittedPreview(638, 825));
    RECTL rclImage = {0, 0, cxDisplay, cyDisplay};
    auto drag = [](LONG x0, LONG y0, LONG x1, LONG y1, bool cancel) {
        PmQueueMouse(hwndViewClient, (x0 + x1) / 2, (y0 + y1) / 2, FALSE);
        if (cancel) {
            PmQueueKey(hwndViewClient, kQtKeyEscape, 0);
        } else {
            PmQueueMouse(hwndViewClient, x1, y1, FALSE);
            PmQueueMouse(hwndViewClient, x1, y1, TRUE);
        }
        WinSendMsg(hwndViewClient, WM_BUTTON1DOWN, MPFROM2SHORT(x0, y0), MPVOID);
        PmPumpMessages();
    };
    // Click at the top-left corner, drag the right and bottom edges.
    drag(100, 250, 300, 50, false);
    EXPECT_EQ(rclScanArea.xLeft, 100);
    EXPECT_EQ(rclScanArea.yBottom, 50);
    EXPECT_EQ(rclScanArea.xRight, 300);
    EXPECT_EQ(rclScanArea.yTop, 250);
    USHORT want[4];
    ScanAreaFromRect(&rclScanArea, &rclImage, 638, 825, want);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ausScanArea[i], want[i]) << i;
    EXPECT_GT(ausScanArea[2], 0);
    // The red box is drawn with the paint.
    EXPECT_GT(RedPelsOnClientRow("viewer_scanarea.png", 250, 100, 300), 40);

    // The next job takes the area.
    USHORT ausKept[4];
    memcpy(ausKept, ausScanArea, sizeof ausKept);
    drag(10, 10, 20, 20, false);  // a click on a drawn area removes it
    EXPECT_TRUE(WinIsRectEmpty(hab, &rclScanArea));
    EXPECT_EQ(ausScanArea[2], 0);
    memcpy(ausScanArea, ausKept, sizeof ausKept);
    drag(100, 250, 300, 50, true);  // cancelled with Esc: nothing changes
    EXPECT_TRUE(WinIsRectEmpty(hab, &rclScanArea));
    EXPECT_EQ(memcmp(ausScanArea, ausKept, sizeof ausKept), 0);
    drag(100, 250, 102, 240, false);  // two pels wide: the whole page
    EXPECT_EQ(ausScanArea[2], 0);
    // Without Fit, clicks draw nothing.
    Command(CMD_VIEWNORMAL);
    WinSendMsg(hwndViewClient, WM_BUTTON1DOWN, MPFROM2SHORT(100, 250), MPVOID);
    EXPECT_TRUE(WinIsRectEmpty(hab, &rclScanArea));
}

TEST_F(ViewerTest, APrintLeavesTheViewersImageAlone)
{
    SavePages("SHOWN.TIF", {320});
    SavePages("PRINTED.TIF", {100});
    OpenFile("SHOWN.TIF");
    // The structure itself is kept, not the pels: a print that loaded into the viewer's slot would
    // change its fields.
    IMGBITMAP before = docImage.bmp;
    ASSERT_TRUE(LoadPrintFile("PRINTED.TIF"));
    EXPECT_EQ(docPrint.bmp.lWidth, 100);
    EXPECT_EQ(memcmp(&before, &docImage.bmp, sizeof before), 0);
    // The viewer's print takes a copy; closing the viewer does not touch it.
    ASSERT_TRUE(TakeViewerImageForPrint());
    // The viewer closes while the print still holds its image, which is the moment at which a
    // shared bitmap would be lost.
    CloseViewer();
    EXPECT_EQ(docPrint.bmp.lWidth, 320);
    BYTE ab[8];
    // Reading a row shows that the pels are still there, not just the width in the structure.
    EXPECT_EQ(L_GetBitmapRow(&docPrint.bmp, ab, 0, sizeof ab), L_INT(sizeof ab));
    // Nothing else in the test releases the print's copy after the viewer is gone, so it is freed
    // here.
    L_FreeBitmap(&docPrint.bmp);
}

TEST_F(ViewerTest, PicturesAtFullSizeAndFitted)
{
    SavePages("PAGE.TIF", {1200});
    // Set before the file is opened, so that the first picture shows the page at full size and not
    // fitted.
    settingsLive.usViewMode = 0;
    OpenFile("PAGE.TIF");
    IMGBITMAP full, fit;
    // Carries a failed ASSERT inside Grab over to this test, which would otherwise go on with an
    // unset bitmap.
    ASSERT_NO_FATAL_FAILURE(Grab("viewer_100.png", &full));
    Command(CMD_FITIMAGE);
    ASSERT_NO_FATAL_FAILURE(Grab("viewer_fit.png", &fit));
    // Fitted, the page ends inside the client and white is above it; at
    // full size it runs past the client's right edge.
    SWP swpFrame, swp;
    WinQueryWindowPos(hwndView, &swpFrame);
    WinQueryWindowPos(hwndViewClient, &swp);
    auto pel = [&](IMGBITMAP &img, LONG x, LONG y) { return PixelRGB(&img, swp.x + x, swpFrame.cy - (swp.y + y) - 1); };
    // The pel tested above the page has to lie inside the client, 5 rows over the fitted image;
    // without that room the white check would mean nothing.
    ASSERT_LT(cyDisplay + 5, swp.cy);  // a wide page: bound by the width
    EXPECT_EQ(cxDisplay, swp.cx);
    EXPECT_EQ(pel(fit, 10, cyDisplay + 5), 0xFFFFFFu);
    EXPECT_NE(pel(fit, cxDisplay / 2, cyDisplay / 2), 0xFFFFFFu);
    // Near the right edge the 1200 pels of the page must still cover the client, so a white pel
    // would mean that the image was shrunk or moved.
    EXPECT_NE(pel(full, swp.cx - 5, 150), 0xFFFFFFu);
    L_FreeBitmap(&full);
    L_FreeBitmap(&fit);
}

TEST_F(ViewerTest, TheScanAreaBoxIsRedWhateverPaletteTheSpaceHolds)
{
    // A grey file leaves its palette in the viewer's space; a line-art
    // preview follows it.
    IMGBITMAP bmp;
    memset(&bmp, 0, sizeof bmp);
    ASSERT_EQ(L_CreateBitmap(&bmp, TYPE_CONV, 64, 64, 8, ORDER_RGB, nullptr, 0), LSUCCESS);
    ASSERT_EQ(L_SaveBitmap("GREY.TIF", &bmp, LFMT_TIF, 8, 0), LSUCCESS);
    L_FreeBitmap(&bmp);
    OpenFile("GREY.TIF");
    ASSERT_EQ(docImage.bmp.lBitsPerPixel, 8);
    ASSERT_NE(GpiQueryPalette(hpsView), NULLHANDLE);
    ASSERT_EQ(L_CreateBitmap(&bmp, TYPE_CONV, 638, 825, 1, ORDER_RGB, nullptr, 0), LSUCCESS);
    std::vector<BYTE> row(size_t(bmp.lBytesPerLine), 0x0F);
    for (LONG y = 0; y < 825; ++y)
        L_PutBitmapRow(&bmp, row.data(), y, L_INT(row.size()));
    OpenScanInViewer(&bmp);
    L_FreeBitmap(&bmp);
    PmPumpMessages();
    Command(CMD_FITIMAGE);
    fPreviewScan = TRUE;
    ASSERT_NO_FATAL_FAILURE(DragBoxOnPreview());
    EXPECT_GT(RedPelsOnClientRow("viewer_scanarea_lineart.png", 250, 100, 300), 40);
}
