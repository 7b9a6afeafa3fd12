// The viewer's dialogs and help, raw files, and painting while a file loads.
#include "viewer_fixture.h"

#include "copier/msghelp.h"
#include "dlg_fixture.h"

#include "help.h"
#include "pixels.h"

#include <filesystem>
#include <fstream>

namespace {

// A bitonal page whose quarters differ, saved as a CCITT G4 TIFF.
void SaveG4(PCSZ pszName, LONG w, LONG h)
{
    IMGBITMAP bmp;
    memset(&bmp, 0, sizeof bmp);
    ASSERT_EQ(L_CreateBitmap(&bmp, TYPE_CONV, w, h, 1, ORDER_RGB, nullptr, 0), LSUCCESS);
    std::vector<BYTE> row(size_t(bmp.lBytesPerLine));
    for (LONG y = 0; y < h; ++y) {
        // The buffer is reused for the next row and bits are only ORed into it, so it has to be
        // cleared first.
        memset(row.data(), 0, row.size());
        // Pels are set where exactly one of the two tests holds: on 64 x 40 that is the upper
        // right and lower left quarter. The leftmost pel is the byte's high bit, so x = 33 sets
        // 0x40 in byte 4. A picture flipped along one axis, or inverted, would not compare equal
        // to this one.
        for (LONG x = 0; x < w; ++x)
            if ((x < w / 2) != (y < h / 2))
                row[size_t(x / 8)] |= BYTE(0x80 >> (x % 8));
        L_PutBitmapRow(&bmp, row.data(), y, L_INT(row.size()));
    }
    ASSERT_EQ(L_SaveBitmap(pszName, &bmp, LFMT_CCITT_G4, 1, 0), LSUCCESS);
    L_FreeBitmap(&bmp);
}

// The rows of a bitmap, as its own bits.
std::vector<BYTE> RowsOf(const IMGBITMAP *pbmp)
{
    std::vector<BYTE> all(size_t(pbmp->lBytesPerLine) * size_t(pbmp->lHeight));
    for (LONG y = 0; y < pbmp->lHeight; ++y)
        L_GetBitmapRow(pbmp, &all[size_t(y) * size_t(pbmp->lBytesPerLine)], y, pbmp->lBytesPerLine);
    return all;
}

// The one strip of a little-endian TIFF, found through its first directory.
std::string StripOf(const std::string &tiff)
{
    // The BYTE casts stop a char of 0x80 or more from being sign-extended into the upper bits. The
    // bytes 11 01 (hex) give 0x0111, which is 273.
    auto u16 = [&](size_t at) { return uint32_t(BYTE(tiff[at])) | uint32_t(BYTE(tiff[at + 1])) << 8; };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    size_t ifd = u32(4);
    uint32_t offset = 0, count = 0;
    for (uint32_t i = 0, n = u16(ifd); i < n; ++i) {
        // A directory is a two-byte entry count followed by entries of 12 bytes: tag at 0, type at
        // 2, count at 4, value at 8. Entry 1 thus starts at ifd + 14.
        size_t e = ifd + 2 + 12 * i;
        // Type 3 is a 16-bit value, which fills just the first two bytes of the four-byte value
        // field.
        uint32_t value = u16(e + 2) == 3 ? u16(e + 8) : u32(e + 8);
        // Tag 273 holds the strip's offset and 279 its byte count. The values stand in the entries
        // themselves because there is a single strip; with more strips the field would point to an
        // array instead.
        if (u16(e) == 273) offset = value;
        if (u16(e) == 279) count = value;
    }
    return tiff.substr(offset, count);
}

// Presses OK of dialog 103 with the given answers; the format is the third
// of the list (G4).
void AnswerUnknownFile(HWND hwndDlg, PCSZ pszWidth, PCSZ pszHeight, PCSZ pszBits, PCSZ pszOffset)
{
    PmSelectListItem(WinWindowFromID(hwndDlg, IDC_UF_FORMAT), 2);
    PmTypeIntoEntry(WinWindowFromID(hwndDlg, IDC_UF_WIDTH), pszWidth);
    PmTypeIntoEntry(WinWindowFromID(hwndDlg, IDC_UF_HEIGHT), pszHeight);
    PmTypeIntoEntry(WinWindowFromID(hwndDlg, IDC_UF_BITS), pszBits);
    PmTypeIntoEntry(WinWindowFromID(hwndDlg, IDC_UF_OFFSET), pszOffset);
    PmClickButton(WinWindowFromID(hwndDlg, DID_OK));
}

// Returns the text of a dialog item, cut to what fits in 200 bytes with the closing zero. The
// buffer starts empty, so an item without text gives "".
std::string DlgText(HWND hwndDlg, ULONG id)
{
    char sz[200] = "";
    WinQueryDlgItemText(hwndDlg, id, sizeof(sz), sz);
    return sz;
}

}  // namespace

// Drives dialogs that hold up the call which opened them: the answers are given as steps, run
// through hwndSteps while the dialog is up.
class ViewerDlgTest : public ViewerTest {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        hwndSteps = CreateStepWindow(hab, 77);
        // The raw file answer is kept in globals that outlive a test. Without this reset, an
        // answer accepted in one test would keep the dialog from appearing in the next.
        fLoadInfoAsked = 0;
        memset(&liRawFile, 0, sizeof liRawFile);
    }
    void TearDown() override
    {
        fLoadInfoAsked = 0;
        WinDestroyWindow(hwndSteps);
        ViewerTest::TearDown();
    }
    // The steps run once the load that act queues has started: the first
    // step only queues the next behind it.
    void WithSteps(std::vector<std::function<void(HWND)>> steps, const std::function<void()> &act)
    {
        // The vector was taken by value, so the extra step goes into this copy and the caller's
        // list keeps its numbering.
        steps.insert(steps.begin(), [this](HWND) { WinPostMsg(hwndSteps, WM_USER + 1, MPVOID, MPVOID); });
        RunSteps(hwndSteps, std::move(steps), act);
    }
    // Writes RAW.DAT: a header that no reader knows, then the G4 data of a
    // 64 x 40 page; returns the file's size.
    LONG MakeRawFile()
    {
        SaveG4("G4.TIF", 64, 40);
        // The strip begins right behind the 32 filler bytes, which is why 32 is the offset that
        // loads the page correctly.
        std::string data = std::string(32, '\x5A') + StripOf(dir.Read("G4.TIF"));
        dir.Write("RAW.DAT", data);
        return LONG(data.size());
    }
    size_t BoxesTitled(const std::string &title) const
    {
        size_t n = 0;
        for (const ShownBox &b : boxes.shown)
            n += b.title == title;
        return n;
    }
    HWND hwndSteps = NULLHANDLE;
};

TEST_F(ViewerDlgTest, HelpForEachViewerMenuItem)
{
    InstallHelpLibrary(dir);
    // hwndHelp is shared by the program, so the old handle is kept and put back once this test's
    // own help instance is gone.
    HWND hwndOldHelp = hwndHelp;
    hwndHelp = CreateProgramHelp(hab);
    ASSERT_TRUE(hwndHelp);
    ASSERT_EQ(OpenViewer(), 1u);
    PmPumpMessages();
    WinSendMsg(hwndViewClient, WM_ACTIVATE, MPFROMSHORT(TRUE), MPFROMHWND(hwndView));
    for (ULONG i = 0; i < cViewerHelpItems; ++i) {
        const PMRES_HELPSUBITEM &item = aViewerHelpItems[i];
        SCOPED_TRACE(item.idControl);
        // The id travels as it does when help is asked for on a menu item. Ids and expected panels
        // both come from the program's table, so a new row is tested without a change here.
        WinSendMsg(hwndView, WM_HELP, MPFROMSHORT(item.idControl), MPFROM2SHORT(CMDSRC_MENU, FALSE));
        EXPECT_EQ(PmLastHelpPanel(), item.idPanel);
    }
    CloseViewer();
    WinDestroyHelpInstance(hwndHelp);
    hwndHelp = hwndOldHelp;
}

// The order of the three loads matters. Cancel has to come before the accepted answer, because
// that answer is kept and the dialog would not come up again.
TEST_F(ViewerDlgTest, RawFileAnswersAreCheckedAndAskedAgain)
{
    LONG cbFile = MakeRawFile();
    // The rows serve twice: all six go straight to CheckRawInfo, and the first five are typed into
    // the dialog. The row with a null text is the accepted one and has to stay last, since the
    // steps below count on indexes 0 to 4 being refused.
    struct Bad {
        PCSZ w, h, bits, offset, text;
    } bad[] = {
        {"0", "40", "1", "32", "Width and height must be greater than 0."},
        {"64", "-3", "1", "32", "Width and height must be greater than 0."},
        {"64", "40", "3", "32", "Bits per pixel must be 1, 4, 8, 16, 24 or 32."},
        {"64", "40", "2", "32", "Bits per pixel must be 1, 4, 8, 16, 24 or 32."},
        {"64", "40", "1", "-1", "The offset must lie within the file."},
        {"64", "40", "1", "", nullptr},  // offset 0: a header-less reading of the whole file is allowed
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.text ? b.text : "ok");
        IMGLOADINFO li = {};
        li.lWidth = atoi(b.w);
        li.lHeight = atoi(b.h);
        li.lBitsPerPixel = atoi(b.bits);
        // atoi turns the empty string into 0, which is how the last row comes to offset 0.
        li.lOffset = atoi(b.offset);
        PCSZ psz = CheckRawInfo(&li, cbFile);
        EXPECT_STREQ(psz ? psz : "", b.text ? b.text : "");
    }
    // The file's bytes are numbered 0 to cbFile - 1, so cbFile is the first offset outside it.
    IMGLOADINFO liEnd = {LFMT_FAX_G4, 64, 40, 1, 0, 0, cbFile, 0};
    EXPECT_STREQ(CheckRawInfo(&liEnd, cbFile), "The offset must lie within the file.");

    // Cancel: the load fails with -9, told once, and the next file asks again.
    WithSteps({[&](HWND hwndDlg) {
                  EXPECT_EQ(Text(hwndDlg), "Unknown File Info");
                  EXPECT_EQ(DlgText(hwndDlg, IDC_UF_BITS), "1");
                  EXPECT_EQ(DlgText(hwndDlg, IDC_UF_OFFSET), "0");
                  EXPECT_EQ(DlgText(hwndDlg, IDC_UF_WIDTH), "");
                  EXPECT_TRUE(PmGrabWindow(hwndDlg, Out("dlg103_unknownfile.png").c_str()));
                  PmClickButton(WinWindowFromID(hwndDlg, DID_CANCEL));
              }},
              [&] { OpenFile("RAW.DAT"); });
    EXPECT_EQ(BoxesTitled("VIEWER PROBLEM"), 1u);
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_NE(boxes.shown.back().text.find("-9"), std::string::npos) << boxes.shown.back().text;
    // The flag stays clear after Cancel, and so the next OpenFile brings the dialog up again.
    EXPECT_FALSE(fLoadInfoAsked);
    EXPECT_FALSE(docImage.bmp.bFlags & BMF_ALLOCATED);

    // Bad answers are told in a box and the dialog stays; a good one loads.
    boxes.shown.clear();
    // The dialog takes a button's command after the step: each answer is
    // checked in the step after it.
    std::vector<std::function<void(HWND)>> steps;
    // Six steps for five bad rows: step i checks the box that answer i - 1 caused, then gives
    // answer i. Step 1 expects one box with the text of bad[0] and types bad[1]; step 5 checks the
    // fifth box and gives the good answer.
    for (int i = 0; i <= 5; ++i)
        steps.push_back([&, i](HWND hwndDlg) {
            EXPECT_EQ(Text(hwndDlg), "Unknown File Info");
            if (i > 0) {
                SCOPED_TRACE(bad[i - 1].text);
                ASSERT_EQ(boxes.shown.size(), size_t(i));
                EXPECT_EQ(boxes.shown.back().title, "Unknown File Info");
                EXPECT_EQ(boxes.shown.back().text, bad[i - 1].text);
            }
            if (i < 5) {
                AnswerUnknownFile(hwndDlg, bad[i].w, bad[i].h, bad[i].bits, bad[i].offset);
                // Posted, not sent, so that the OK just pressed is handled before the next step
                // looks at the boxes. The last step posts nothing, as its answer ends the dialog.
                WinPostMsg(hwndSteps, WM_USER + 1, MPVOID, MPVOID);
            } else {
                AnswerUnknownFile(hwndDlg, "64", "40", "1", "32");
            }
        });
    WithSteps(steps, [&] { OpenFile("RAW.DAT"); });
    EXPECT_EQ(BoxesTitled("Unknown File Info"), 5u);
    EXPECT_EQ(BoxesTitled("VIEWER PROBLEM"), 0u);
    EXPECT_TRUE(fLoadInfoAsked);
    ASSERT_TRUE(docImage.bmp.bFlags & BMF_ALLOCATED);
    EXPECT_EQ(docImage.bmp.lWidth, 64);
    EXPECT_EQ(docImage.bmp.lHeight, 40);
    EXPECT_EQ(liRawFile.lFormat, LFMT_FAX_G4);
    EXPECT_EQ(liRawFile.lOffset, 32);
    // The same page as the TIFF that the data came from.
    IMGBITMAP tif;
    memset(&tif, 0, sizeof tif);
    ASSERT_EQ(L_InitBitmap(&tif, 64, 40, 1), LSUCCESS);
    ASSERT_EQ(L_LoadFile("G4.TIF", &tif, 1, ORDER_RGB, LOADFILE_ALLOCATE | LOADFILE_STORE, nullptr, nullptr), LSUCCESS);
    EXPECT_EQ(docImage.bmp.lBitsPerPixel, 1);
    // Both pages are compared after decoding, row by row as stored. A plain EXPECT_TRUE keeps a
    // failure from printing all the bytes.
    EXPECT_TRUE(RowsOf(&tif) == RowsOf(&docImage.bmp));
    L_FreeBitmap(&tif);

    // Asked once per run: the next raw file loads with the same answer.
    boxes.shown.clear();
    bool fAsked = false;
    WithSteps({[&](HWND hwndActive) {
                  // If no dialog comes up, the step gets some other window, so the title decides.
                  // A dialog that does appear is cancelled, so that the test can go on and fail at
                  // the check below.
                  fAsked = Text(hwndActive) == "Unknown File Info";
                  if (fAsked)
                      PmClickButton(WinWindowFromID(hwndActive, DID_CANCEL));
              }},
              [&] { OpenFile("RAW.DAT"); });
    EXPECT_FALSE(fAsked);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(docImage.bmp.lWidth, 64);
}

TEST_F(ViewerDlgTest, FileInformationFields)
{
    // The inputs come first, then the texts expected for them. Sizes are whole KB, rounded down:
    // 1023 bytes show as 0 KB, 5000 as 4 KB and 11220000 as 10957 KB. An x resolution of 0 gives
    // N/A even though y is 200, and a format without a name shows its number twice.
    struct Case {
        BYTE bFormat;
        PCSZ pszName;
        LONG w, h, bits, disk, mem, xres, yres, header, pages;
        PCSZ pszComp;
        PCSZ format, disk_kb, mem_kb, res;
    } cases[] = {
        {3, "PAGE.TIF", 1700, 2200, 24, 1023, 11220000, 0, 200, 8, 3, "None", "TIFF (3)", "0 KB", "10957 KB", "N/A"},
        {222, "Scan & View", 70000, 9, 1, 2048, 5000, 300, 200, 0, 1, "CCITT G4", "222 (222)", "2 KB", "4 KB",
         "300x200"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pszName);
        VIEWDOC doc;
        memset(&doc, 0, sizeof doc);
        doc.fi.bFormat = c.bFormat;
        snprintf(doc.fi.szName, sizeof(doc.fi.szName), "%s", c.pszName);
        snprintf(doc.fi.szCompression, sizeof(doc.fi.szCompression), "%s", c.pszComp);
        doc.fi.lWidth = c.w;
        doc.fi.lHeight = c.h;
        doc.fi.lBitsPerPixel = c.bits;
        doc.fi.lSizeDisk = c.disk;
        doc.fi.lSizeMem = c.mem;
        doc.fi.lXResolution = c.xres;
        doc.fi.lYResolution = c.yres;
        doc.fi.lHeaderSize = c.header;
        doc.fi.lTotalPages = c.pages;
        // The dialog gets a pointer to doc and is loaded without waiting for an answer, so the
        // fields can be read here and the window is destroyed by hand.
        HWND hwndDlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, FileInfoDlgProc, NULLHANDLE, DLG_FILEINFO, &doc);
        ASSERT_TRUE(hwndDlg);
        PmPumpMessages();
        EXPECT_EQ(Text(hwndDlg), "File Information");
        EXPECT_EQ(DlgText(hwndDlg, IDC_FI_NAME), c.pszName);
        EXPECT_EQ(DlgText(hwndDlg, IDC_FI_FORMAT), c.format);
        // 70000 does not fit in 16 bits and shows as 70000 - 65536 = 4464.
        EXPECT_EQ(DlgText(hwndDlg, IDC_FI_WIDTH), std::to_string(USHORT(c.w)));  // 16 bits, as the dialog shows it
        EXPECT_EQ(DlgText(hwndDlg, IDC_FI_HEIGHT), std::to_string(c.h));
        EXPECT_EQ(DlgText(hwndDlg, IDC_FI_BITS), std::to_string(c.bits));
        EXPECT_EQ(DlgText(hwndDlg, IDC_FI_DISK), c.disk_kb);
        EXPECT_EQ(DlgText(hwndDlg, IDC_FI_MEMORY), c.mem_kb);
        EXPECT_EQ(DlgText(hwndDlg, IDC_FI_COMPRESSION), c.pszComp);
        EXPECT_EQ(DlgText(hwndDlg, IDC_FI_PAGES), std::to_string(c.pages));
        EXPECT_EQ(DlgText(hwndDlg, IDC_FI_RESOLUTION), c.res);
        EXPECT_EQ(DlgText(hwndDlg, IDC_FI_ASPECT), "");
        EXPECT_EQ(DlgText(hwndDlg, IDC_FI_HEADER), std::to_string(c.header) + " bytes");
        EXPECT_TRUE(PmGrabWindow(hwndDlg, Out(std::string("dlg96_fileinfo_") + std::to_string(c.bFormat) + ".png").c_str()));
        WinDestroyWindow(hwndDlg);
    }

    // From the Image menu, about the image shown; OK and Esc both close it.
    SavePages("INFO.TIF", {321});
    OpenFile("INFO.TIF");
    // A copy of the descriptor alone, compared later to show that the dialog left the image as it
    // was. It must not be freed, because docImage still uses the same image.
    IMGBITMAP before = docImage.bmp;
    for (bool esc : {false, true}) {
        SCOPED_TRACE(esc);
        // Filled inside the step, while the dialog exists, and checked after it has closed.
        std::string width, name;
        WithSteps({[&](HWND hwndDlg) {
                      width = DlgText(hwndDlg, IDC_FI_WIDTH);
                      name = DlgText(hwndDlg, IDC_FI_NAME);
                      if (esc)
                          PmPressKey(hwndDlg, VK_ESC);
                      else
                          PmClickButton(WinWindowFromID(hwndDlg, DID_OK));
                  }},
                  [&] { Command(CMD_IMAGEINFO); });
        EXPECT_EQ(width, "321");
        EXPECT_EQ(name, "INFO.TIF");
        EXPECT_EQ(memcmp(&before, &docImage.bmp, sizeof before), 0);
        EXPECT_TRUE(fViewerOpen);
    }
}

namespace {

// Grabs the viewer from inside the row callback of a load, after the
// viewer's own callback has had the band.
struct LoadGrabs {
    // Handed on to the viewer's callback as its own user data. The shots hold one bitmap for each
    // call, and the test that owns this struct frees them.
    LOADPAINT lp;
    std::vector<IMGBITMAP> shots;
};

// Stands in for the viewer's callback during a load: pUser has to be a LoadGrabs, whose lp is
// passed on.
L_INT GrabbingCallback(IMGBITMAP *pBitmap, L_UCHAR *pRows, L_INT cRows, void *pUser)
{
    auto *pg = static_cast<LoadGrabs *>(pUser);
    // Painting comes before the grab, so shot i shows the window with band i already in it.
    PaintDuringLoadCallback(pBitmap, pRows, cRows, &pg->lp);
    std::string name = "during_load_" + std::to_string(pg->shots.size()) + ".png";
    EXPECT_TRUE(PmGrabWindow(hwndView, name.c_str()));
    std::filesystem::copy_file(name, std::string(getenv("QM_TEST_OUT")) + "/" + name,
                               std::filesystem::copy_options::overwrite_existing);
    IMGBITMAP shot;
    memset(&shot, 0, sizeof shot);
    IMGFILEINFO fi;
    if (L_FileInfo(name.c_str(), &fi) == LSUCCESS && L_InitBitmap(&shot, fi.lWidth, fi.lHeight, 24) == LSUCCESS)
        L_LoadFile(name.c_str(), &shot, 24, ORDER_BGR, LOADFILE_ALLOCATE | LOADFILE_STORE, nullptr, nullptr);
    // Stored even if reading it back failed, zeroed in that case, so that the index of a shot
    // remains the number of its band.
    pg->shots.push_back(shot);
    return 1;
}

}  // namespace

TEST_F(ViewerTest, RowsPaintedDuringALoadReachTheWindow)
{
    SavePages("SHOWN.TIF", {200});
    SavePages("LOADING.TIF", {240});  // 300 rows: bands of the loader
    OpenFile("SHOWN.TIF");
    ASSERT_TRUE(docImage.bmp.bFlags & BMF_ALLOCATED);
    LoadGrabs g;
    RECTL rcl;
    WinQueryWindowRect(hwndViewClient, &rcl);
    g.lp = LOADPAINT{0, hwndViewClient, hpsView, rcl, 0};
    IMGBITMAP bmp;
    memset(&bmp, 0, sizeof bmp);
    ASSERT_EQ(L_InitBitmap(&bmp, 240, 300, 24), LSUCCESS);
    // The load goes into a bitmap of its own, so docImage keeps SHOWN.TIF and the viewer can
    // return to it afterwards.
    ASSERT_EQ(L_LoadFile("LOADING.TIF", &bmp, 24, ORDER_BGR, LOADFILE_ALLOCATE | LOADFILE_STORE, GrabbingCallback, &g),
              LSUCCESS);
    EndPaintDuringLoad();
    // With fewer pictures there would be hardly a moment when part of the page is still missing.
    ASSERT_GE(g.shots.size(), 3u);
    SWP swpFrame, swp;
    WinQueryWindowPos(hwndView, &swpFrame);
    WinQueryWindowPos(hwndViewClient, &swp);
    // The page stands at its own size on the client's lower-left corner:
    // image row r at client y = 299 - r.
    auto pel = [&](IMGBITMAP &img, LONG x, LONG row) {
        // Window positions count up from the bottom, picture rows down from the top. With a frame
        // 460 high and the client at y = 20, image row 0 is at client y 299, frame y 319 and
        // picture row 460 - 319 - 1 = 140.
        return PixelRGB(&img, swp.x + x, swpFrame.cy - (swp.y + (299 - row)) - 1);
    };
    // The callback does not record its row counts, so equal bands are assumed and rounded up. Four
    // shots give 76, and the rows done are then 76, 152, 228 and 300.
    LONG cyBand = 300 / LONG(g.shots.size()) + 1;
    for (size_t i = 0; i < g.shots.size(); ++i) {
        SCOPED_TRACE(i);
        LONG rowsDone = std::min<LONG>(300, cyBand * LONG(i + 1));
        // Half a band back from the estimated edge, so that a small error in the estimate does no
        // harm: row 38 for the first of four shots.
        LONG rowLoaded = std::max<LONG>(5, rowsDone - cyBand / 2);  // inside the frame's black edge
        // The page's upper rows have the highest y and may lie above the top of a low client; such
        // rows are not in the picture and are skipped.
        if (299 - rowLoaded < swp.cy)
            EXPECT_NE(pel(g.shots[i], 120, rowLoaded), 0xFFFFFFu);
        // Eight rows beyond the estimated edge, and short of the page's bottom edge. For the last
        // shot rowsDone is 300, so nothing is checked. Column 120 lies inside both pages, so
        // remains of the old one would show here.
        if (rowsDone + 8 < 296 && 299 - (rowsDone + 8) < swp.cy)
            EXPECT_EQ(pel(g.shots[i], 120, rowsDone + 8), 0xFFFFFFu);  // not loaded yet; the old page is gone too
        L_FreeBitmap(&g.shots[i]);
    }
    L_FreeBitmap(&bmp);
    // After the load the viewer paints its slot again.
    WinInvalidateRect(hwndViewClient, nullptr, FALSE);
    IMGBITMAP after;
    ASSERT_TRUE(PmGrabWindow(hwndView, "after_load.png"));
    IMGFILEINFO fi;
    ASSERT_EQ(L_FileInfo("after_load.png", &fi), LSUCCESS);
    memset(&after, 0, sizeof after);
    ASSERT_EQ(L_InitBitmap(&after, fi.lWidth, fi.lHeight, 24), LSUCCESS);
    ASSERT_EQ(L_LoadFile("after_load.png", &after, 24, ORDER_BGR, LOADFILE_ALLOCATE | LOADFILE_STORE, nullptr, nullptr),
              LSUCCESS);
    // Column 220 is outside the 200-pel page but inside the 240-pel one, so any other colour would
    // be left over from the load.
    EXPECT_EQ(pel(after, 220, 150), 0xFFFFFFu);  // beyond the shown 200-pel page
    L_FreeBitmap(&after);
}
