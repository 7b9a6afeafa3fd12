// The viewer's image commands and their parameter dialogs: the command
// table, the dispatch with its error box, and dialogs 98 to 101.
#include "viewer_fixture.h"

#include "dos/dos.h"
#include "host/host_test.h"
#include "viewer/imagecmds.h"

#include <deque>
#include <functional>

namespace {

// Points at the queue owned by the Run or RunDialog call in progress, and is null between calls.
// The owner must clear it before its queue goes out of scope, or a late driver message would reach
// a dead object.
std::deque<std::function<void(HWND)>> *pScripts;

// Runs the next script inside the modal loop of the dialog then in front.
MRESULT EXPENTRY DriverProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // The message is posted before the dialog exists and is dispatched by the dialog's own modal
    // loop, which is how a script gets to run while the caller is still blocked inside that
    // dialog. One that arrives after the queue was cleared or emptied is swallowed by no script
    // and falls through to the default procedure.
    if (msg == WM_USER + 1 && pScripts && !pScripts->empty()) {
        // Taken off the queue before it runs: scripts may pump messages themselves, and the test
        // below must count the scripts still to come, not the one just finished.
        auto script = std::move(pScripts->front());
        pScripts->pop_front();
        script(WinQueryActiveWindow(HWND_DESKTOP));
        // The next dialog's script waits behind what this one posted.
        if (!pScripts->empty())
            WinPostMsg(hwnd, WM_USER + 1, 0, 0);
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Reads the number in a spin button. A buffer size of 0 asks for a LONG instead of text, and
// SPBQ_DONOTUPDATE leaves the field as it was typed, so looking does not correct it. The result
// stays 0 when the control gives no value.
LONG SpinOf(HWND hwndDlg, USHORT id)
{
    LONG l = 0;
    WinSendDlgItemMsg(hwndDlg, id, SPBM_QUERYVALUE, MPFROMP(&l), MPFROM2SHORT(0, SPBQ_DONOTUPDATE));
    return l;
}
bool IsChecked(HWND hwndDlg, USHORT id)
{
    return SHORT1FROMMR(WinSendDlgItemMsg(hwndDlg, id, BM_QUERYCHECK, MPVOID, MPVOID)) != 0;
}
bool IsEnabled(HWND hwndDlg, USHORT id)
{
    return WinIsWindowEnabled(WinWindowFromID(hwndDlg, id)) != 0;
}
void Click(HWND hwndDlg, USHORT id)
{
    PmClickButton(WinWindowFromID(hwndDlg, id));
}

// Joins the rows, at their full stored length, into one vector. Neither size nor depth is recorded
// in it, so tests that care about those check them apart. Going through L_GetBitmapRow keeps the
// comparison independent of how the bitmap holds its memory.
std::vector<BYTE> Pixels(const IMGBITMAP *pbmp)
{
    std::vector<BYTE> all;
    std::vector<BYTE> row(size_t(pbmp->lBytesPerLine));
    for (LONG y = 0; y < pbmp->lHeight; ++y) {
        L_GetBitmapRow(pbmp, row.data(), y, L_INT(row.size()));
        all.insert(all.end(), row.begin(), row.end());
    }
    return all;
}

// The optional functions of a test module.
IMGBITMAP *pbmpOptional;
// Filter numbers in the order TestBinaryFilter received them; a test clears it before the commands
// it wants to observe.
std::vector<LONG> aBinaryFilters;
// Registered for both Deskew and Despeckle, which take nothing but the bitmap. It leaves the
// pixels alone and records the address, so a test can tell that the shown image itself was passed
// and not a copy.
L_INT TestDeskew(IMGBITMAP *pbmp)
{
    pbmpOptional = pbmp;
    return LSUCCESS;
}
L_INT TestBinaryFilter(IMGBITMAP *pbmp, L_INT nFilter)
{
    pbmpOptional = pbmp;
    aBinaryFilters.push_back(nFilter);
    // A failure code, so that the command has to put up its error box and the test can read the
    // label and the number in it.
    return -7;
}

}  // namespace

// Drives the viewer's modal dialogs from inside. A hidden driver window is sent a message first,
// then the command or dialog is started; its modal loop delivers the message, and the script
// clicks and types until the dialog closes and the blocked call returns.
class ImageCmdTest : public ViewerTest {
protected:
    void TearDown() override
    {
        // Cleared before the driver window goes and before the base class tears down, so that no
        // message still queued can start a script during the clean-up.
        pScripts = nullptr;
        if (hwndDriver)
            WinDestroyWindow(hwndDriver);
        ViewerTest::TearDown();
    }
    // Opens the viewer on a w x h 24-bit image.
    void OpenImage(LONG w = 60, LONG h = 40, LONG bits = 24)
    {
        IMGBITMAP bmp;
        MakeImage(&bmp, w, h);
        // The save sets the depth, as MakeImage is given the size alone. Going through a file
        // makes the viewer load the picture as it would for a user. A failed ASSERT leaves this
        // helper, not the test that called it.
        ASSERT_EQ(L_SaveBitmap("IMAGE.BMP", &bmp, LFMT_BMP, bits, 0), LSUCCESS);
        L_FreeBitmap(&bmp);
        OpenFile("IMAGE.BMP");
        ASSERT_TRUE(docImage.bmp.bFlags & BMF_ALLOCATED);
        ASSERT_EQ(docImage.bmp.lBitsPerPixel, bits);
    }
    // Chooses the command; each script drives one dialog it opens, in turn.
    void Run(USHORT usCmd, std::deque<std::function<void(HWND)>> scripts = {})
    {
        // Registering is repeated on each call, but the window is made once and kept until
        // TearDown.
        WinRegisterClass(hab, "ImageCmdDriver", DriverProc, 0, 0);
        if (!hwndDriver)
            hwndDriver = WinCreateWindow(HWND_OBJECT, "ImageCmdDriver", "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 3,
                                         nullptr, nullptr);
        // The queue is this function's own copy, so a table of cases can be const and keep its
        // scripts while they are used up here.
        pScripts = &scripts;
        // Posted ahead of the command, because a command that opens a modal dialog does not return
        // until the dialog has closed. A command without dialogs gets no message.
        if (!scripts.empty())
            WinPostMsg(hwndDriver, WM_USER + 1, 0, 0);
        Command(usCmd);
        pScripts = nullptr;
        // Each script that ran was popped, so what is left counts the dialogs that never came.
        // Pass one script per dialog: 801 takes two when its first is accepted and one when that
        // is cancelled.
        EXPECT_TRUE(scripts.empty()) << "a dialog did not open";
    }
    // A dialog run modally with its parameter; the script drives it.
    ULONG RunDialog(PFNWP pfn, ULONG idDlg, PVOID pParam, std::function<void(HWND)> script)
    {
        WinRegisterClass(hab, "ImageCmdDriver", DriverProc, 0, 0);
        if (!hwndDriver)
            hwndDriver = WinCreateWindow(HWND_OBJECT, "ImageCmdDriver", "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 3,
                                         nullptr, nullptr);
        std::deque<std::function<void(HWND)>> scripts = {std::move(script)};
        pScripts = &scripts;
        WinPostMsg(hwndDriver, WM_USER + 1, 0, 0);
        // Returns the number the dialog was dismissed with. This differs by dialog: the tests
        // below expect 1 for OK in both, but for Cancel 2 from Rotate and Shear and 0 from Resize.
        ULONG ul = WinDlgBox(HWND_DESKTOP, hwndMain, pfn, NULLHANDLE, idDlg, pParam);
        pScripts = nullptr;
        return ul;
    }
    // The image as a copy, to compare the command with the library call.
    void CopyOfImage(IMGBITMAP *pbmp)
    {
        // Starts from an empty handle, so nothing left on the stack can be taken for a bitmap. The
        // copy has pixels of its own, and the caller releases it with L_FreeBitmap.
        memset(pbmp, 0, sizeof *pbmp);
        ASSERT_EQ(L_CopyBitmap(pbmp, &docImage.bmp), LSUCCESS);
    }
    // Builds a script that types a number and presses OK. The pointer is captured, not the text,
    // so pass a string literal or something that lives as long as the script.
    static std::function<void(HWND)> Value(const char *typed)
    {
        return [typed](HWND hwndDlg) {
            PmTypeIntoSpin(WinWindowFromID(hwndDlg, IDC_VAL_SPIN), typed);
            Click(hwndDlg, DID_OK);
        };
    }
    static std::function<void(HWND)> Press(USHORT id)
    {
        return [id](HWND hwndDlg) { Click(hwndDlg, id); };
    }
    // An object window shared by Run and RunDialog. It is never on screen, so it cannot become the
    // active window that the scripts receive as their dialog.
    HWND hwndDriver = NULLHANDLE;
};

TEST(ImageCommandTable, EveryCommandItsCallFilterScaleFillAndLabel)
{
    // A run of command ids that agree in everything but the filter number, which rises by one with
    // the id, and the fill colour, which is looked up separately.
    struct Group {
        USHORT first, last;
        const char *label;  // the call is the label's first word
        LONG filter;        // the number passed for the first id, -1 none
        LONG scale;
    };
    const Group groups[] = {
        {602, 602, "L_FlipBitmap at 5", -1, 1}, {603, 603, "L_ReverseBitmap at 6", -1, 1},
        {604, 604, "L_RotateBitmap at 7", -1, 1}, {605, 605, "L_ShearBitmap at 8", -1, 1},
        {606, 606, "L_DeskewBitmap at 9", -1, 1}, {607, 607, "L_SizeBitmap at 10", -1, 1},
        {608, 608, "L_ResampleBitmap at 11", -1, 1}, {609, 609, "L_PosterizeBitmap at 12", -1, 1},
        {610, 610, "L_MosaicBitmap at 13", -1, 1}, {611, 611, "L_AverageFilterBitmap at 14", -1, 1},
        {612, 612, "L_MedianFilterBitmap at 15", -1, 1}, {613, 613, "L_SharpenBitmap at 16", -1, 10},
        {614, 614, "L_DespeckleBitmap at 17", -1, 1}, {221, 221, "L_AddBitmapNoise at 18", -1, 10},
        {615, 621, "L_SpatialFilterBitmap at 19", 0, 1}, {623, 623, "L_SpatialFilterBitmap at 19", 7, 1},
        {624, 624, "L_UnderlayBitmap at 20", -1, 1}, {625, 625, "L_CombineBitmap at 25", 16, 1},
        {626, 633, "L_SpatialFilterBitmap at 26", 8, 1}, {634, 639, "L_SpatialFilterBitmap at 27", 16, 1},
        {640, 641, "L_SpatialFilterBitmap at 28", 22, 1}, {642, 643, "L_SpatialFilterBitmap at 29", 24, 1},
        {644, 646, "L_SpatialFilterBitmap at 30", 26, 1}, {647, 650, "L_SpatialFilterBitmap at 31", 29, 1},
        {651, 654, "L_BinaryFilterBitmap at 32", 0, 1}, {655, 658, "L_BinaryFilterBitmap at 33", 4, 1},
        {789, 790, nullptr, -1, 1}, {791, 791, "L_GrayScaleBitmap at 36", -1, 1},
        {792, 792, "L_ColorResBitmap at 38", -1, 1}, {793, 793, "L_InvertBitmap at 39", -1, 1},
        {794, 794, "L_ChangeBitmapIntensity at 40", -1, 10}, {795, 795, "L_ChangeBitmapContrast at 41", -1, 10},
        {796, 796, "L_ChangeBitmapHue at 43", -1, 1}, {797, 797, "L_ChangeBitmapSaturation at 44", -1, 10},
        {798, 798, "L_HistoEqualizeBitmap at 45", -1, 1}, {799, 799, "L_StretchBitmapIntensity at 46", -1, 1},
        {800, 800, "L_GammaCorrectBitmap at 47", -1, 1}, {801, 801, "L_IntensityDetectBitmap at 48", -1, 1},
        {802, 809, "L_FillBitmap at 49", -1, 1}, {227, 227, "L_HistoContrastBitmap at 42", -1, 10},
    };
    // Indexed by id - 802, with red in the low byte: 804 expects entry 2, 0x0000FF, and 806
    // expects entry 4, 0xFF0000.
    const ULONG aulFill[8] = {0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFF00, 0xFF00FF, 0x00FFFF};
    ULONG cIds = 1;  // 601, Image Information, is the File Information dialog's
    for (const Group &g : groups)
        for (USHORT id = g.first; id <= g.last; ++id) {
            SCOPED_TRACE(id);
            ++cIds;
            const IMAGECMD *pc = FindImageCommand(id);
            ASSERT_NE(pc, nullptr);
            if (g.label)
                EXPECT_STREQ(pc->pszLabel, g.label);
            else
                EXPECT_STREQ(pc->pszLabel, id == 789 ? "L_HalftoneBitmap at 34" : "L_HalftoneBitmap at 35");
            if (g.filter >= 0) {
                ASSERT_GE(pc->sFilter, 0);
                // The command stores an index into alFilterNumbers, not the number itself. For 630
                // the number is 8 + (630 - 626) = 12. Binary filters count from 0 again, so 658
                // has index 40 but number 4 + (658 - 655) = 7.
                EXPECT_EQ(LONG(alFilterNumbers[pc->sFilter]), g.filter + (id - g.first));
                // Binary filters sit after the 33 spatial ones.
                EXPECT_EQ(pc->sFilter >= 33, id >= 651);
            } else {
                EXPECT_EQ(pc->sFilter, -1);
            }
            // What the dialog's number is multiplied by before the library call: with 10, a typed
            // -100 for Sharpen becomes -1000, as the next test checks.
            EXPECT_EQ(pc->lScale, g.scale);
            EXPECT_EQ(pc->ulFill, id >= 802 && id <= 809 ? aulFill[id - 802] : 0u);
            // Halftone Print, Fill and Edge Enhance show no wait pointer.
            EXPECT_EQ(pc->fWait, !(id == 790 || id == 625 || (id >= 802 && id <= 809)));
        }
    EXPECT_EQ(cIds, 80u);
    // Ties the groups to the table's real length, so a row added to the table but not listed above
    // fails here even though every listed id was found.
    EXPECT_EQ(cImageCommands + 1, 80u);
    EXPECT_EQ(FindImageCommand(622), nullptr);
    EXPECT_EQ(FindImageCommand(601), nullptr);
    // The worked examples.
    EXPECT_EQ(alFilterNumbers[FindImageCommand(623)->sFilter], 7u);
    EXPECT_EQ(alFilterNumbers[FindImageCommand(626)->sFilter], 8u);
    EXPECT_EQ(FindImageCommand(651)->sFilter, 33);
    EXPECT_EQ(FindImageCommand(658)->sFilter, 40);
    EXPECT_EQ(FindImageCommand(804)->ulFill, 0x0000FFu);
    EXPECT_EQ(FindImageCommand(806)->ulFill, 0xFF0000u);
}

TEST_F(ImageCmdTest, CommandsMakeTheirCallOnTheShownImage)
{
    OpenImage();
    struct Case {
        USHORT id;
        std::deque<std::function<void(HWND)>> scripts;
        std::function<L_INT(IMGBITMAP *)> same;
    };
    // The cases share one image, and each starts from what the previous one left. Fill Red has to
    // stay last, because the check after the loop reads its colour from the first pixel.
    const std::vector<Case> cases = {
        {602, {}, [](IMGBITMAP *b) { return L_FlipBitmap(b); }},
        {623, {}, [](IMGBITMAP *b) { return L_SpatialFilterBitmap(b, 7); }},
        {626, {}, [](IMGBITMAP *b) { return L_SpatialFilterBitmap(b, 8); }},
        {650, {}, [](IMGBITMAP *b) { return L_SpatialFilterBitmap(b, 32); }},
        {613, {Value("-100")}, [](IMGBITMAP *b) { return L_SharpenBitmap(b, -1000); }},
        {796, {Value("-30")}, [](IMGBITMAP *b) { return L_ChangeBitmapHue(b, -30); }},
        {612, {Value("5")}, [](IMGBITMAP *b) { return L_MedianFilterBitmap(b, 5); }},
        {801, {Value("20"), Value("150")}, [](IMGBITMAP *b) { return L_IntensityDetectBitmap(b, 20, 150); }},
        {625, {}, [](IMGBITMAP *b) {
             // Edge Enhance is two calls, not one: filter 16 on a copy, then the copy combined
             // with the original over its whole area. The code returned is that of the combine.
             IMGBITMAP c;
             L_CopyBitmap(&c, b);
             L_SpatialFilterBitmap(&c, 16);
             L_INT rc = L_CombineBitmap(b, 0, 0, b->lWidth, b->lHeight, &c, 0, 0, 0x300);
             L_FreeBitmap(&c);
             return rc;
         }},
        {804, {}, [](IMGBITMAP *b) { return L_FillBitmap(b, 0x0000FF); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        IMGBITMAP expect;
        // Taken before the command runs, since the command changes the shown image in place. The
        // same library call on this copy gives the pixels to expect.
        CopyOfImage(&expect);
        ASSERT_EQ(c.same(&expect), LSUCCESS);
        boxes.shown.clear();
        Run(c.id, c.scripts);
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_EQ(Pixels(&docImage.bmp), Pixels(&expect));
        L_FreeBitmap(&expect);
    }
    // Fill Red: red in the low byte of the colour lands in the red byte of
    // the pixel, whichever order the image keeps.
    std::vector<BYTE> row(size_t(docImage.bmp.lBytesPerLine));
    L_GetBitmapRow(&docImage.bmp, row.data(), 0, L_INT(row.size()));
    EXPECT_EQ((std::vector<BYTE>{row[0], row[1], row[2]}),
              docImage.bmp.lOrder == ORDER_BGR ? (std::vector<BYTE>{0, 0, 0xFF}) : (std::vector<BYTE>{0xFF, 0, 0}));
}

TEST_F(ImageCmdTest, SizeChangesReachTheDisplayTitleAndFileInformation)
{
    // The steps below form a chain, each starting from the size or depth the last one left, so
    // they cannot be reordered without new numbers.
    OpenImage(60, 40);
    Run(604, {[](HWND hwndDlg) { Click(hwndDlg, DID_OK); }});  // 90, resized
    EXPECT_EQ(docImage.bmp.lWidth, 40);
    EXPECT_EQ(docImage.bmp.lHeight, 60);
    EXPECT_EQ(cxDisplay, 40);
    EXPECT_EQ(cyDisplay, 60);
    EXPECT_NE(Title().find("40x60x24"), std::string::npos) << Title();
    EXPECT_EQ(docImage.fi.lWidth, 40);
    EXPECT_EQ(docImage.fi.lHeight, 60);
    // Unchecked, a quarter turn keeps the size, as other angles do.
    Run(604, {[](HWND hwndDlg) {
            Click(hwndDlg, IDC_RS_CHECK);
            Click(hwndDlg, DID_OK);
        }});
    EXPECT_EQ(docImage.bmp.lWidth, 40);
    EXPECT_EQ(docImage.bmp.lHeight, 60);
    EXPECT_EQ(cxDisplay, 40);
    EXPECT_EQ(cyDisplay, 60);
    EXPECT_NE(Title().find("40x60x24"), std::string::npos) << Title();

    // The image is 40x60, so keeping the aspect would turn a width of 20 into a height of 30.
    // Getting 25 shows that both typed numbers count.
    Run(607, {[](HWND hwndDlg) {
            PmTypeIntoSpin(WinWindowFromID(hwndDlg, IDC_RZ_WIDTH), "20");
            PmTypeIntoSpin(WinWindowFromID(hwndDlg, IDC_RZ_HEIGHT), "25");
            Click(hwndDlg, DID_OK);
        }});
    EXPECT_EQ(docImage.bmp.lWidth, 20);
    EXPECT_EQ(docImage.bmp.lHeight, 25);
    EXPECT_EQ(cxDisplay, 20);
    EXPECT_EQ(cyDisplay, 25);
    EXPECT_NE(Title().find("20x25x24"), std::string::npos) << Title();

    // Cancel leaves the image and the displayed size.
    for (USHORT id : {USHORT(604), USHORT(605), USHORT(607), USHORT(608)}) {
        SCOPED_TRACE(id);
        Run(id, {Press(DID_CANCEL)});
        EXPECT_EQ(docImage.bmp.lWidth, 20);
        EXPECT_EQ(cxDisplay, 20);
        EXPECT_EQ(cyDisplay, 25);
    }
    // Grayscale and Color Resolution change the depth the title shows.
    Run(791);
    EXPECT_EQ(docImage.bmp.lBitsPerPixel, 8);
    EXPECT_EQ(docImage.fi.lBitsPerPixel, 8);
    EXPECT_NE(Title().find("20x25x8"), std::string::npos) << Title();
    IMGBITMAP before;
    CopyOfImage(&before);
    Run(791);  // already grey: no call
    EXPECT_EQ(Pixels(&docImage.bmp), Pixels(&before));
    L_FreeBitmap(&before);
    // Goes from 8 bits to 1. The bitmap remembers the dithering chosen: 1 for Floyd here, 6 for
    // Jarvis in the last test.
    Run(792, {[](HWND hwndDlg) {
            Click(hwndDlg, IDC_CR_BITS1);
            Click(hwndDlg, IDC_CR_FLOYD);
            Click(hwndDlg, DID_OK);
        }});
    EXPECT_EQ(docImage.bmp.lBitsPerPixel, 1);
    EXPECT_EQ(docImage.bmp.lDitheringMethod, 1);
    EXPECT_NE(Title().find("20x25x1"), std::string::npos) << Title();
}

TEST_F(ImageCmdTest, AFailedCallShowsItsLabelAndCodeAndKeepsTheImage)
{
    OpenImage();
    // A file the library cannot identify, chosen for Underlay.
    dir.Write("NOTANIMG.BMP", "not an image at all");
    // Takes the user's place in the file dialog: it names a file and returns true, as if OK had
    // been pressed.
    PmSetFileDialogAnswerer([](const PmFileDlgCall &call, std::vector<std::string> *paths) {
        EXPECT_EQ(call.title, "Select File to Underlay");
        paths->push_back("NOTANIMG.BMP");
        return true;
    });
    IMGBITMAP before;
    CopyOfImage(&before);
    boxes.shown.clear();
    // The library asks about a file it does not know (Unknown File Info);
    // Cancel there makes the file unidentified.
    Run(624, {Press(DID_CANCEL)});
    // One box, naming the step that failed, L_FileInfo at 22, and not the command's own table
    // label, L_UnderlayBitmap at 20.
    ASSERT_EQ(boxes.shown.size(), 1u);
    const L_INT rc = LERR_INVALID_FORMAT;
    EXPECT_EQ(boxes.shown[0].title, "ERROR");
    EXPECT_EQ(boxes.shown[0].text, "L_FileInfo at 22 returned " + std::to_string(rc) + "\n");
    EXPECT_EQ(boxes.shown[0].style, ULONG(MB_CANCEL | MB_MOVEABLE));
    EXPECT_EQ(Pixels(&docImage.bmp), Pixels(&before));
    L_FreeBitmap(&before);

    // A stale bitmap handle: Flip fails with the library's code.
    ULONG hSaved = docImage.bmp.hPixels;
    docImage.bmp.hPixels = 0x7FFF7FFF;
    boxes.shown.clear();
    Run(602);
    // Put back before the assertions, because a failing ASSERT would return at once and leave the
    // viewer with a handle that no longer leads to its pixels.
    docImage.bmp.hPixels = hSaved;
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown[0].title, "ERROR");
    EXPECT_EQ(boxes.shown[0].text, "L_FlipBitmap at 5 returned -2\n");
    EXPECT_EQ(boxes.shown[0].style, ULONG(MB_CANCEL | MB_MOVEABLE));
}

TEST_F(ImageCmdTest, OptionalFunctionsFoundByNameOrTheirItemsDisabled)
{
    // The module handle is shared by the whole program, so it is kept for the end of the test.
    HMODULE hmodSaved = hmodLead;
    hmodLead = WinLoadLibrary(hab, "LEAD52");
    OpenImage();
    EXPECT_EQ(pfnDeskewBitmap, nullptr);
    EXPECT_EQ(pfnDespeckleBitmap, nullptr);
    EXPECT_EQ(pfnBinaryFilterBitmap, nullptr);
    for (USHORT id : {USHORT(606), USHORT(614), USHORT(IDM_BINARY)})
        EXPECT_TRUE(ItemDisabled(id)) << id;
    // Opening the viewer again is what makes it look the functions up anew, so it is closed before
    // the module is replaced under the same name.
    CloseViewer();

    // A module that exports the three names.
    auto exports = imaging::ExportTable();
    exports.push_back({"L_DeskewBitmap", reinterpret_cast<void (*)()>(&TestDeskew)});
    exports.push_back({"L_DespeckleBitmap", reinterpret_cast<void (*)()>(&TestDeskew)});
    exports.push_back({"L_BinaryFilterBitmap", reinterpret_cast<void (*)()>(&TestBinaryFilter)});
    dos::RegisterModule("LEAD52", exports);
    OpenFile("IMAGE.BMP");
    EXPECT_EQ(pfnDeskewBitmap, &TestDeskew);
    EXPECT_EQ(pfnBinaryFilterBitmap, &TestBinaryFilter);
    for (USHORT id : {USHORT(606), USHORT(614), USHORT(IDM_BINARY)})
        EXPECT_FALSE(ItemDisabled(id)) << id;
    pbmpOptional = nullptr;
    Run(606);
    EXPECT_EQ(pbmpOptional, &docImage.bmp);
    aBinaryFilters.clear();
    boxes.shown.clear();
    Run(651);
    Run(658);
    // The ids 651 and 658 are the first and last binary filters, so 0 and 7 show that the library
    // gets the filter's number and not its index, 33 or 40.
    EXPECT_EQ(aBinaryFilters, (std::vector<LONG>{0, 7}));
    ASSERT_GE(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text, "L_BinaryFilterBitmap at 32 returned -7\n");
    EXPECT_EQ(boxes.shown[1].text, "L_BinaryFilterBitmap at 33 returned -7\n");
    CloseViewer();
    HostRegisterImagingModule();
    hmodLead = hmodSaved;
}

TEST_F(ImageCmdTest, RotateAndShearDialog)
{
    struct Case {
        LONG lMode;
        const char *title, *range, *units, *check;
        LONG value, lo, hi;
    };
    for (const Case &c : {Case{1, "Rotate Image", "Valid Range : -359 to +359", "in whole degrees.",
                               "~Change dimensions to accommodate rotation", 90, -359, 359},
                          Case{0, "Shear Bitmap", "Valid Range : -4500 - +4500", "in 1/100ths of a Degree.",
                               "Horizontal", 4500, -4500, 4500}}) {
        SCOPED_TRACE(c.title);
        // The angle and the check mark go in as 0, yet the dialog must open at 90 or 4500 and
        // checked: its opening values follow from the mode, and these two fields serve for the
        // answer.
        ROTATEPARAMS rp = {c.lMode, 0, 0};
        ULONG ul = RunDialog(RotateShearDlgProc, DLG_ROTATE, &rp, [&](HWND hwndDlg) {
            EXPECT_EQ(Text(hwndDlg), c.title);
            EXPECT_TRUE(PmGrabWindow(hwndDlg, Out(std::string("dialog98-") + (c.lMode ? "rotate" : "shear") + ".png").c_str()));
            EXPECT_EQ(Text(WinWindowFromID(hwndDlg, IDC_RS_RANGE)), c.range);
            EXPECT_EQ(Text(WinWindowFromID(hwndDlg, IDC_RS_UNITS)), c.units);
            EXPECT_EQ(Text(WinWindowFromID(hwndDlg, IDC_RS_CHECK)), c.check);
            EXPECT_EQ(SpinOf(hwndDlg, IDC_RS_ANGLE), c.value);
            EXPECT_TRUE(IsChecked(hwndDlg, IDC_RS_CHECK));
            LONG lim[2] = {0, 0};
            // The message takes the upper limit's address first and the lower one's second, hence
            // the reversed indexes.
            WinSendDlgItemMsg(hwndDlg, IDC_RS_ANGLE, SPBM_QUERYLIMITS, MPFROMP(&lim[1]), MPFROMP(&lim[0]));
            EXPECT_EQ(lim[0], c.lo);
            EXPECT_EQ(lim[1], c.hi);
            PmTypeIntoSpin(WinWindowFromID(hwndDlg, IDC_RS_ANGLE), "-45");
            Click(hwndDlg, IDC_RS_CHECK);
            Click(hwndDlg, DID_OK);
        });
        EXPECT_EQ(ul, 1u);
        EXPECT_EQ(rp.lAngle, -45);
        EXPECT_EQ(rp.fCheck, 0);
        // Starts from a number the dialog would not produce by itself, so a write on Cancel would
        // show.
        ROTATEPARAMS untouched = {c.lMode, 77, 77};
        EXPECT_EQ(RunDialog(RotateShearDlgProc, DLG_ROTATE, &untouched, Press(DID_CANCEL)), 2u);
        EXPECT_EQ(untouched.lAngle, 77);
    }
}

TEST_F(ImageCmdTest, ResizeDialogKeepsTheAspect)
{
    // The dialog is given a document with just a width and a height, no pixels.
    VIEWDOC doc;
    memset(&doc, 0, sizeof doc);
    doc.bmp.lWidth = 1000;
    doc.bmp.lHeight = 750;
    for (LONG fResample : {0, 1}) {
        SCOPED_TRACE(fResample);
        // The third field is the aspect setting, so Resample opens with the aspect kept and the
        // height disabled, and Resize with both sizes free.
        RESIZEPARAMS rz = {&doc, fResample, fResample, 1000, 750};
        ULONG ul = RunDialog(ResizeDlgProc, DLG_RESIZE, &rz, [&](HWND hwndDlg) {
            EXPECT_EQ(Text(hwndDlg), fResample ? "Resample Bitmap" : "Resize Bitmap");
            EXPECT_TRUE(PmGrabWindow(hwndDlg, Out(fResample ? "dialog99-resample.png" : "dialog99-resize.png").c_str()));
            EXPECT_EQ(IsChecked(hwndDlg, IDC_RZ_ASPECT), fResample == 1);
            EXPECT_EQ(IsEnabled(hwndDlg, IDC_RZ_HEIGHT), fResample == 0);
            EXPECT_EQ(Text(WinWindowFromID(hwndDlg, IDC_RZ_CURW)), " 1000");
            EXPECT_EQ(Text(WinWindowFromID(hwndDlg, IDC_RZ_CURH)), "  750");
            EXPECT_EQ(Text(WinWindowFromID(hwndDlg, IDC_RZ_WRANGE)), "2-6666");
            EXPECT_EQ(Text(WinWindowFromID(hwndDlg, IDC_RZ_HRANGE)), "2-9999");
            if (!fResample) {
                Click(hwndDlg, IDC_RZ_ASPECT);
                EXPECT_FALSE(IsEnabled(hwndDlg, IDC_RZ_HEIGHT));
            }
            PmTypeIntoSpin(WinWindowFromID(hwndDlg, IDC_RZ_WIDTH), "3");
            EXPECT_EQ(SpinOf(hwndDlg, IDC_RZ_HEIGHT), 2);  // 2.25 truncated
            // 500 * 750 / 1000 = 375: the height follows the typed width at once, before OK.
            PmTypeIntoSpin(WinWindowFromID(hwndDlg, IDC_RZ_WIDTH), "500");
            EXPECT_EQ(SpinOf(hwndDlg, IDC_RZ_HEIGHT), 375);
            Click(hwndDlg, DID_OK);
        });
        EXPECT_EQ(ul, 1u);
        EXPECT_EQ(rz.lWidth, 500);
        EXPECT_EQ(rz.lHeight, 375);
        EXPECT_EQ(rz.fKeepAspect, 1);
        // Cancel after typing must leave the caller's sizes alone, so the dialog may write them
        // back on OK but not while the user types.
        RESIZEPARAMS kept = {&doc, fResample, fResample, 1000, 750};
        EXPECT_EQ(RunDialog(ResizeDlgProc, DLG_RESIZE, &kept, [](HWND hwndDlg) {
                      PmTypeIntoSpin(WinWindowFromID(hwndDlg, IDC_RZ_WIDTH), "10");
                      Click(hwndDlg, DID_CANCEL);
                  }),
                  0u);
        EXPECT_EQ(kept.lWidth, 1000);
        EXPECT_EQ(kept.lHeight, 750);
    }
}

TEST_F(ImageCmdTest, ValueDialogRangesAndRefusal)
{
    OpenImage();
    // Every caller's title, range line and initial value.
    const struct {
        USHORT id;
        const char *title, *range;
        LONG init;
    } rows[] = {
        {609, "Posterize", "Valid values: 2 to 64, in Whole Units.", 4},
        {610, "Mosaic", "Valid values: 2 to 64, in Whole Units.", 4},
        {611, "Average", "Valid values: 3 to 21, in Whole Units.", 3},
        {612, "Median", "Valid values: 3 to 21, in Whole Units.", 3},
        {613, "Change Sharpness", "Valid values: -100 to 100, in Whole Percents.", 10},
        {221, "Add Noise", "Valid values: 0 to 100, in Whole Percents.", 10},
        {794, "Change Intensity", "Valid values: -100 to 100, in Whole Percents.", 0},
        {795, "Change Contrast", "Valid values: -100 to 100, in Whole Percents.", 0},
        {796, "Change Hue", "Valid values: -360 to 360, in Whole Degrees.", 0},
        {797, "Change Saturation", "Valid values: -100 to 100, in Whole Percents.", 0},
        {800, "Gamma Correct", "Valid values: 1 to 500, in 1/100 ths.", 100},
        {801, "Detect Low Value", "Valid values: 0 to 255, in Whole Units.", 128},
        {227, "Change Histo-Contrast", "Valid values: -100 to 100, in Whole Percents.", 0},
    };
    IMGBITMAP before;
    CopyOfImage(&before);
    for (const auto &r : rows) {
        SCOPED_TRACE(r.id);
        // Lies outside every range in the table, so it survives only if Cancel stores nothing.
        lValueResult = 4242;
        Run(r.id, {[&](HWND hwndDlg) {
                EXPECT_EQ(Text(hwndDlg), r.title);
                EXPECT_EQ(Text(WinWindowFromID(hwndDlg, IDC_VAL_RANGE)), r.range);
                EXPECT_EQ(SpinOf(hwndDlg, IDC_VAL_SPIN), r.init);
                EXPECT_EQ(szValueTitle[0], '\0');
                // For 801 this is the first of two dialogs. The single script is enough because
                // Cancel here must end the command.
                Click(hwndDlg, DID_CANCEL);
            }});
        EXPECT_EQ(lValueResult, 4242);
        EXPECT_EQ(Pixels(&docImage.bmp), Pixels(&before));
    }
    L_FreeBitmap(&before);

    // Hue refuses 361 and stays open; the next value goes through.
    boxes.shown.clear();
    Run(796, {[&](HWND hwndDlg) {
            EXPECT_TRUE(PmGrabWindow(hwndDlg, Out("dialog100-hue.png").c_str()));
            PmTypeIntoSpin(WinWindowFromID(hwndDlg, IDC_VAL_SPIN), "361");
            Click(hwndDlg, DID_OK);
            // Lets whatever the refused OK has posted be handled first; otherwise the dialog could
            // look open merely because its closing was still waiting in the queue.
            PmPumpMessages();
            EXPECT_TRUE(WinIsWindow(hab, hwndDlg));
            PmTypeIntoSpin(WinWindowFromID(hwndDlg, IDC_VAL_SPIN), "360");
            Click(hwndDlg, DID_OK);
        }});
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, "ERROR");
    EXPECT_EQ(boxes.shown[0].text, "Value 361 is out of range");
    EXPECT_EQ(boxes.shown[0].style, ULONG(MB_OK | MB_MOVEABLE));
    EXPECT_EQ(lValueResult, 360);

    // Intensity Detect: the second dialog opens at 128 whatever the first
    // took; Cancel in the first skips the second.
    Run(801, {Value("7"), [](HWND hwndDlg) {
                  EXPECT_EQ(Text(hwndDlg), "Detect High Value");
                  EXPECT_EQ(SpinOf(hwndDlg, IDC_VAL_SPIN), 128);
                  EXPECT_EQ(Text(WinWindowFromID(hwndDlg, IDC_VAL_RANGE)), "Valid values: 0 to 255, in Whole Units.");
                  Click(hwndDlg, DID_CANCEL);
              }});
    Run(801, {Press(DID_CANCEL)});
}

TEST_F(ImageCmdTest, ColorResolutionDialogEnabling)
{
    // A program-wide setting that the loop changes, restored afterwards for the tests that follow.
    const ULONG fBgrSaved = fBgrOrder;
    // 8 bits: opens at 24 bits, None, the byte order from the BGR setting.
    for (ULONG fBgr : {0UL, 1UL}) {
        SCOPED_TRACE(fBgr);
        fBgrOrder = fBgr;
        OpenImage(30, 20, 8);
        // Chosen to differ from what the dialog shows on opening, 24 bits and None. This proves
        // both that the opening state comes from the image and not from the last choices, and that
        // Cancel does not overwrite them.
        lColorResBits = 4;
        ulColorResFlags = 2;
        lColorResDither = 3;
        Run(792, {[&](HWND hwndDlg) {
                EXPECT_TRUE(IsChecked(hwndDlg, IDC_CR_BITS24));
                EXPECT_TRUE(IsChecked(hwndDlg, IDC_CR_NONE));
                // The palette choices mean nothing at 24 bits, so they must be cleared as well as
                // disabled.
                for (USHORT id : {IDC_CR_FIXED, IDC_CR_OPTIMIZED, IDC_CR_SYSTEM}) {
                    EXPECT_FALSE(IsEnabled(hwndDlg, id)) << id;
                    EXPECT_FALSE(IsChecked(hwndDlg, id)) << id;
                }
                EXPECT_EQ(IsChecked(hwndDlg, IDC_CR_BGR), fBgr == 1);
                EXPECT_EQ(IsChecked(hwndDlg, IDC_CR_RGB), fBgr == 0);
                // A dithering method snaps back to None above 8 bits.
                Click(hwndDlg, IDC_CR_STUCKI);
                EXPECT_TRUE(IsChecked(hwndDlg, IDC_CR_NONE));
                EXPECT_FALSE(IsChecked(hwndDlg, IDC_CR_STUCKI));
                Click(hwndDlg, DID_CANCEL);
            }});
        // Cancel keeps the program's choices and the image.
        EXPECT_EQ(lColorResBits, 4);
        EXPECT_EQ(ulColorResFlags, 2u);
        EXPECT_EQ(lColorResDither, 3);
        EXPECT_EQ(docImage.bmp.lBitsPerPixel, 8);
        EXPECT_EQ(docImage.bmp.lDitheringMethod, 0);
    }
    fBgrOrder = fBgrSaved;

    // 24 bits: opens at 8 bits, Fixed, Floyd Stein; System Colors only with
    // Optimized.
    OpenImage(30, 20, 24);
    Run(792, {[](HWND hwndDlg) {
            EXPECT_TRUE(IsChecked(hwndDlg, IDC_CR_BITS8));
            EXPECT_TRUE(IsChecked(hwndDlg, IDC_CR_FIXED));
            EXPECT_TRUE(IsChecked(hwndDlg, IDC_CR_FLOYD));
            EXPECT_FALSE(IsEnabled(hwndDlg, IDC_CR_SYSTEM));
            EXPECT_FALSE(IsEnabled(hwndDlg, IDC_CR_RGB));
            EXPECT_FALSE(IsEnabled(hwndDlg, IDC_CR_BGR));
            EXPECT_TRUE(PmGrabWindow(hwndDlg, Out("dialog101.png").c_str()));
            // Fixed and Optimized exclude each other, and System Colors has to become available
            // before the click below can check it.
            Click(hwndDlg, IDC_CR_OPTIMIZED);
            EXPECT_FALSE(IsChecked(hwndDlg, IDC_CR_FIXED));
            EXPECT_TRUE(IsEnabled(hwndDlg, IDC_CR_SYSTEM));
            Click(hwndDlg, IDC_CR_SYSTEM);
            EXPECT_TRUE(IsChecked(hwndDlg, IDC_CR_SYSTEM));
            Click(hwndDlg, IDC_CR_JARVIS);
            Click(hwndDlg, DID_OK);
        }});
    EXPECT_EQ(lColorResBits, 8);
    // The flags for Optimized and System Colors chosen together.
    EXPECT_EQ(ulColorResFlags, 10u);
    EXPECT_EQ(lColorResDither, 6);
    EXPECT_EQ(docImage.bmp.lBitsPerPixel, 8);
    EXPECT_EQ(docImage.bmp.lDitheringMethod, 6);
    EXPECT_LE(docImage.bmp.lColors, 256);
}
