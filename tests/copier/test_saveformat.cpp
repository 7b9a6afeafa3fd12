// The save-format table, the "Select Filename & Format" dialog and the save
// of pages through the table's format numbers.
#include "copier_fixture.h"
#include "../support/outside_reader.h"
#include "../support/pixels.h"
#include "pcl_decoder.h"

#include "copier/copier.h"
#include "copier/saveformat.h"
#include "copier/settings.h"
#include "copier/tables.h"
#include "dos/dos.h"
#include "dos/dos_test.h"
#include "pm/pm.h"
#include "pm/pm_test.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>

namespace {

// Format numbers whose save must come back as LERR_FORMAT_NOT_AVAILABLE.
// EveryRowAndDepthThroughTheSavePath demands that code for them, while the 1-bit and multipage
// tests pass over their rows, so a number dropped here makes those tests expect a working file.
std::set<LONG> Unavailable()
{
    return {5, 26, 69, 70};
}

}  // namespace

// Pins the table down row by row, because the other tests and the dialog address formats by row
// number: row 14 is the one that saves as format 10, row 29 is "TIFF". Moving a row changes what a
// stored row number means.
TEST(SaveFormat, TableIntegrity)
{
    // The order counts as much as the values: the index here is the table row. Format 999 at index
    // 22 is the PCL row, which the file tests below treat apart from the others.
    const LONG alFormats[CSAVEFORMATS] = {74, 6, 14, 50, 25, 27, 28, 29, 5, 26, 16, 73, 79, 52, 10, 21, 23, 11,
                                          22, 24, 51, 53, 999, 56, 1, 75, 76, 55, 4, 3, 17, 15, 69, 70, 54};
    // These are row numbers, not format numbers. Row 29, format 3, is in the set, while row 30,
    // format 17, is not, and the dialog test below relies on that difference for its "Append" and
    // "Overwrite" questions.
    const std::set<int> multipage = {5, 6, 7, 22, 24, 29, 32, 33};
    const std::set<std::string> exts = {"BMP", "CAL", "TIF", "CMP", "EPS", "ICA", "IMG", "JFF", "JTF", "MAC",
                                        "MSP", "PCL", "PCT", "PCX", "PNG", "PSD", "RAS", "TGA", "WMF", "WFX",
                                        "WPG"};
    for (int i = 0; i < CSAVEFORMATS; ++i) {
        const SAVEFORMAT &r = aSaveFormats[i];
        SCOPED_TRACE(r.szName);
        EXPECT_EQ(r.lFormat, alFormats[i]);
        EXPECT_GT(strlen(r.szName), 0u);
        // strnlen stops at the end of the field, so a result below the field's size proves that
        // the name has its closing zero inside it.
        EXPECT_LT(strnlen(r.szName, sizeof(r.szName)), sizeof(r.szName));
        EXPECT_NE(r.usBppMask, 0);
        // Six depths exist, one for each of bits 0 to 5. A bit above them would be missed by the
        // loops below that walk the mask with b < 6.
        EXPECT_EQ(r.usBppMask & ~0x3f, 0);
        EXPECT_EQ(strlen(r.szExt), 3u);
        EXPECT_TRUE(exts.count(r.szExt));
        // Checked in both directions: a listed row without the flag fails, and so does a flagged
        // row that isn't listed.
        EXPECT_EQ(r.fMultiPage != 0, multipage.count(i) == 1);
        // Rows that take a quality factor are the CMP, JFIF and JTIF ones.
        EXPECT_EQ(FormatTakesQuality(r.lFormat) != 0,
                  std::string(r.szName).rfind("CMP", 0) == 0 || std::string(r.szName).rfind("JFIF", 0) == 0 ||
                      std::string(r.szName).rfind("JTIF", 0) == 0);
    }
    // One more entry follows the CSAVEFORMATS rows, and its format number zero marks the end of
    // the table.
    EXPECT_EQ(aSaveFormats[CSAVEFORMATS].lFormat, 0);
    EXPECT_STREQ(aSaveFormats[29].szName, "TIFF");
    EXPECT_EQ(aSaveFormats[29].usBppMask, BPPMASK_1 | BPPMASK_8 | BPPMASK_16 | BPPMASK_24);
    // Row 27 takes the six depths less 16 bits, so its depth list has a gap in the middle and a
    // list index can't be turned into a depth by counting alone.
    EXPECT_EQ(aSaveFormats[27].usBppMask, 0x3f & ~BPPMASK_16);
    EXPECT_EQ(aSaveFormats[28].usBppMask, BPPMASK_8 | BPPMASK_16 | BPPMASK_24 | BPPMASK_32);
}

// The result is an index into the list of depths that a mask allows, in rising order, not a depth.
// The first entry that holds at least the wanted bits wins, and the last one is taken when none
// does or when SAVEBPP_NONE is given. With 1, 4, 8 and 24 allowed, 16 bits gives entry 3 (24 BPP),
// 32 bits gives 3 as well, and zero or a negative depth gives entry 0.
TEST(SaveFormat, DepthEntryChosen)
{
    const USHORT usBmp = BPPMASK_1 | BPPMASK_4 | BPPMASK_8 | BPPMASK_24;
    const USHORT usTga = BPPMASK_8 | BPPMASK_16 | BPPMASK_24 | BPPMASK_32;
    struct {
        USHORT mask;
        LONG bits;
        ULONG entry;
    } cases[] = {
        {usBmp, 0, 0},  {usBmp, -3, 0}, {usBmp, 1, 0}, {usBmp, 8, 2},  {usBmp, 16, 3},
        {usBmp, 24, 3}, {usBmp, 32, 3}, {usBmp, SAVEBPP_NONE, 3}, {BPPMASK_24, 1, 0},
        {usTga, 1, 0},  {usTga, 16, 1}, {usTga, SAVEBPP_NONE, 3},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BitsEntryForDepth(c.mask, c.bits), c.entry) << c.mask << " " << c.bits;
}

// The extension comes from the table row and replaces what follows the last dot of the file name.
// A dot in a folder, as in C:\SCANS.OLD\PAGE, doesn't count, a bare dot at the end is filled in,
// and of "c.d.e" just the last part goes.
TEST(SaveFormat, Extension)
{
    // The string holds 256 characters. With four for the extension and one for the zero it needs
    // 261 bytes and is refused, while substr(1) leaves 255, needs 260 and fits. The two cases sit
    // on either side of the limit.
    std::string stem255(256, 'a');  // 256 + ".TIF" + zero is one too many
    struct {
        std::string name;
        ULONG row;
        bool ok;
        std::string result;
    } cases[] = {
        {"C:\\SCANS\\Quill004.TIF", 14, true, "C:\\SCANS\\Quill004.JFF"},
        {"SCAN", 22, true, "SCAN.PCL"},
        {"C:\\SCANS.OLD\\PAGE", 29, true, "C:\\SCANS.OLD\\PAGE.TIF"},
        {"C:\\A.B\\c.d.e", 0, true, "C:\\A.B\\c.d.BMP"},
        {"name.", 25, true, "name.PNG"},
        {stem255, 29, false, stem255},                       // 255 + 4 + zero does not fit
        {stem255.substr(1), 29, true, stem255.substr(1) + ".TIF"},
        {stem255.substr(1) + ".X", 29, true, stem255.substr(1) + ".TIF"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CHAR sz[SAVEFILE_MAX];
        snprintf(sz, sizeof(sz), "%s", c.name.c_str());
        // A refused name must also come back unchanged, which the next check covers: the length
        // has to be tested before the old extension is cut off.
        EXPECT_EQ(SetFormatExtension(sz, c.row) != 0, c.ok);
        EXPECT_EQ(std::string(sz), c.result);
    }
}

// The range depends on the format. Format 26 takes 0 and 1; format 5 takes 2 to 255 and also -1 to
// -9, with 0, 1 and -10 just outside. Formats without a quality factor, such as 3 and 999, let a
// value like -50 or 0 pass, so a stale quality can't block their save.
TEST(SaveFormat, QualityRanges)
{
    struct {
        LONG format;
        LONG q;
        bool ok;
    } cases[] = {
        {26, 0, true}, {26, 1, true},   {26, 2, false},  {5, 2, true},    {5, 255, true}, {5, -9, true},
        {5, -1, true}, {5, 0, false},   {5, 1, false},   {5, -10, false}, {5, 256, false},
        {10, 2, true}, {10, 1, false},  {24, 255, true}, {24, 256, false}, {3, -50, true}, {999, 0, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QualityInRange(c.format, c.q) != 0, c.ok) << c.format << " " << c.q;
}

class SaveFormatDlgTest : public ::testing::Test {
protected:
    // The steps build on each other: dir() dereferences scratch, so the folder must exist before
    // the drive map and the SCANS folder use it, and the live settings are put aside before the
    // built-in ones replace them.
    void SetUp() override
    {
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        scratch.emplace();
        dos::test::SetDriveMap({{'C', dir().Path()}}, 'C');
        std::filesystem::create_directories(dir().File("SCANS"));
        saved = settingsLive;
        settingsLive = settingsBuiltIn;
        // Appending to a multipage TIFF keeps the proposed name as it is.
        settingsLive.fAppend = 1;
        snprintf(szSaveFile, sizeof(szSaveFile), "C:\\SCANS\\Quill004.TIF");
        lSaveFormatRow = 29;
    }
    void TearDown() override
    {
        // A test that stops at a failed ASSERT leaves its dialog open, and it has to go while the
        // message queue still exists. The loops below set hwnd back to NULLHANDLE after their own
        // destroy, so a window isn't destroyed twice.
        if (hwnd)
            WinDestroyWindow(hwnd);
        settingsLive = saved;
        szSaveFile[0] = '\0';
        // The drive state goes back to the host's folder, not the scratch one.
        scratch.reset();
        dos::test::ResetDriveState();
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    }
    // Loads the dialog as the viewer would for a page of lBits and a default row. Both inputs are
    // in place before WinLoadDlg, since the dialog procedure gets WM_INITDLG inside that call. The
    // record is a member, so the pointer handed over stays valid while the dialog is open.
    void Open(USHORT usDefaultRow, LONG lBits)
    {
        settingsLive.usSaveFormat = usDefaultRow;
        memset(&rec, 0, sizeof(rec));
        rec.fi.lBitsPerPixel = lBits;
        hwnd = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, SaveFormatDlgProc, NULLHANDLE, DLG_SAVEFORMAT, &rec);
        // ASSERT_TRUE leaves just this helper. The calling test goes on with a null hwnd, and the
        // failure is still counted.
        ASSERT_TRUE(hwnd);
        PmPumpMessages();
    }
    LONG Selection(ULONG id) const
    {
        // The cast to SHORT turns the 16-bit "no selection" reply into -1. Without it the value
        // would be 65535, and SelectedBits would have to rely on its upper bound alone.
        return (SHORT)SHORT1FROMMR(WinSendDlgItemMsg(hwnd, id, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), 0));
    }
    // Reads a list box back as text, so a test can compare entries and their order in one step. A
    // text longer than 63 characters would be cut by the buffer.
    std::vector<std::string> Items(ULONG id) const
    {
        std::vector<std::string> items;
        LONG c = SHORT1FROMMR(WinSendDlgItemMsg(hwnd, id, LM_QUERYITEMCOUNT, 0, 0));
        for (LONG i = 0; i < c; ++i) {
            char sz[64] = "";
            WinSendDlgItemMsg(hwnd, id, LM_QUERYITEMTEXT, MPFROM2SHORT(i, sizeof(sz)), MPFROMP(sz));
            items.push_back(sz);
        }
        return items;
    }
    std::string SelectedBits() const
    {
        LONG i = Selection(DID_SAVEBITS);
        auto items = Items(DID_SAVEBITS);
        // With no selection the result is an empty string, which matches none of the expected
        // depths and so shows up as a plain mismatch instead of a bad index.
        return i >= 0 && i < (LONG)items.size() ? items[i] : "";
    }
    std::string Name() const
    {
        char sz[SAVEFILE_MAX] = "";
        WinQueryDlgItemText(hwnd, DID_SAVENAME, sizeof(sz), sz);
        return sz;
    }
    BOOL QualityEnabled() const { return WinIsWindowEnabled(WinWindowFromID(hwnd, DID_SAVEQUALITY)); }

    const ScratchDir &dir() const { return *scratch; }
    // Held in an optional so that the folder is made in SetUp and can be removed in TearDown at a
    // chosen moment, before the drive state is reset.
    std::optional<ScratchDir> scratch;
    BoxScript boxes;
    // The whole of settingsLive as it was before the test, put back in TearDown so that the
    // changed default row and append flag don't reach later tests.
    SETTINGS saved;
    SAVEDLGREC rec;
    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
    HWND hwnd = NULLHANDLE;
};

// Covers what the dialog shows before the user touches it. The row chosen can differ from the
// default: a 1-bit page moves row 8 to row 9, whose list has 1 BPP, and default row 22 ends at row
// 0. The proposed name follows the chosen row, so its extension becomes CMP or BMP.
TEST_F(SaveFormatDlgTest, InitialStates)
{
    struct {
        USHORT row;
        LONG bits;
        LONG selRow;
        std::vector<std::string> depths;
        // The depth entry expected to be selected. A 16-bit page on the BMP row has no entry of
        // its own and ends at 24 BPP, by the same rule as BitsEntryForDepth.
        std::string depth;
        bool quality;
        const char *name;
    } cases[] = {
        {29, SAVEBPP_NONE, 29, {"1 BPP", "8 BPP", "16 BPP", "24 BPP"}, "24 BPP", false, "C:\\SCANS\\Quill004.TIF"},
        {8, 1, 9, {"1 BPP"}, "1 BPP", true, "C:\\SCANS\\Quill004.CMP"},
        {0, 8, 0, {"1 BPP", "4 BPP", "8 BPP", "24 BPP"}, "8 BPP", false, "C:\\SCANS\\Quill004.BMP"},
        {0, 16, 0, {"1 BPP", "4 BPP", "8 BPP", "24 BPP"}, "24 BPP", false, "C:\\SCANS\\Quill004.BMP"},
        {22, SAVEBPP_NONE, 0, {"1 BPP", "4 BPP", "8 BPP", "24 BPP"}, "24 BPP", false, "C:\\SCANS\\Quill004.BMP"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        Open(c.row, c.bits);
        EXPECT_EQ(Selection(DID_SAVEFORMATS), c.selRow);
        EXPECT_EQ(Items(DID_SAVEFORMATS).size(), size_t(CSAVEFORMATS));
        EXPECT_EQ(Items(DID_SAVEBITS), c.depths);
        EXPECT_EQ(SelectedBits(), c.depth);
        EXPECT_EQ(QualityEnabled() != 0, c.quality);
        EXPECT_EQ(Name(), c.name);
        WinDestroyWindow(hwnd);
        hwnd = NULLHANDLE;
    }
}

// Follows one choice from the list to the globals that the save reads. Selecting row 14 has to
// change the name, shrink the depth list to 24 BPP and enable the quality field before OK is sent.
TEST_F(SaveFormatDlgTest, ChoosingJfifAndOk)
{
    Open(29, SAVEBPP_NONE);
    PmSelectListItem(WinWindowFromID(hwnd, DID_SAVEFORMATS), 14);
    // The selection's effects are awaited here, before the name and lists are read, so that posted
    // messages have been handled too.
    PmPumpMessages();
    EXPECT_EQ(Name(), "C:\\SCANS\\Quill004.JFF");
    EXPECT_EQ(Items(DID_SAVEBITS), std::vector<std::string>{"24 BPP"});
    EXPECT_TRUE(QualityEnabled());
    PmTypeIntoSpin(WinWindowFromID(hwnd, DID_SAVEQUALITY), "40");
    // WinSendMsg returns after the dialog procedure has handled OK, so the globals can be checked
    // at once, without another pump.
    WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(DID_OK), MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_STREQ(szSaveFile, "C:\\SCANS\\Quill004.JFF");
    EXPECT_EQ(lSaveFormat, 10);
    EXPECT_EQ(lSaveFormatRow, 14);
    EXPECT_EQ(lSaveBits, 24);
    EXPECT_EQ(lSaveQuality, 40);
    // No Quill004.JFF exists in the scratch folder, so no question is asked and the save counts as
    // a new file.
    EXPECT_EQ(lSaveExisting, SAVEEXIST_NEW);
}

TEST_F(SaveFormatDlgTest, ExistingFileQuestion)
{
    // One byte is enough and isn't a valid TIFF: the question asked depends on the file being
    // there and on the row chosen, not on what the file contains.
    dir().Write("SCANS/Quill004.TIF", "x");
    struct {
        ULONG row;
        ULONG fPcl5;
        const char *text;
        LONG existing;
    } cases[] = {
        {29, 0, "File already exists.  Append to it?", SAVEEXIST_APPEND},
        {30, 0, "File already exists.  Overwrite it?", SAVEEXIST_OVERWRITE},
        // PCL5+ does not make a format of one page take more.
        {30, 1, "File already exists.  Overwrite it?", SAVEEXIST_OVERWRITE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        // OK stores the chosen row here, as the JFIF test shows with 14, so a case that ended on
        // row 30 would otherwise change the start of the next one.
        lSaveFormatRow = 29;   // the name proposed is the existing one
        Open(29, SAVEBPP_NONE);
        settingsLive.cur.fPcl5 = c.fPcl5;
        PmSelectListItem(WinWindowFromID(hwnd, DID_SAVEFORMATS), (int)c.row);
        // Emptied after the selection, so that the single box counted below is the one raised by
        // OK.
        boxes.shown.clear();
        WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(DID_OK), MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].title, "Warning");
        EXPECT_EQ(boxes.Shown()[0].text, c.text);
        EXPECT_EQ(lSaveExisting, c.existing);
        WinDestroyWindow(hwnd);
        hwnd = NULLHANDLE;
    }
}

// ---- saving through the table --------------------------------------------

namespace {

// Greys in palettes, smooth colours above 8 bits: lossy rows stay near.
void MakePage(IMGBITMAP *bmp, int bpp, int w, int h, int seed)
{
    // A fatal check in a void helper returns from the helper alone, so a failed creation is
    // reported here while the caller carries on.
    ASSERT_EQ(L_CreateBitmap(bmp, TYPE_CONV, w, h, bpp, ORDER_BGR, nullptr, 0), 1);
    if (bpp <= 8) {
        L_RGBQUAD pal[256];
        int n = 1 << bpp;
        for (int i = 0; i < n; ++i) {
            // Spreads the entries evenly from black to white: 0 and 255 for 1 bit, steps of 17 for
            // 4 bits, and g equal to i for 8 bits. Entry 0 is black, so an inverted page can be
            // told from a correct one.
            L_UCHAR g = L_UCHAR(i * 255 / (n - 1));
            pal[i] = L_RGBQUAD{g, g, g, 0};
        }
        L_PutBitmapColors(bmp, 0, n, pal);
    }
    // Sized for the widest case, four bytes a pixel, so the same buffer serves the six depths.
    std::vector<L_UCHAR> row(size_t(w) * 4 + 4);
    // Rounded up to whole bytes: 45 pixels of 1 bit take (45 + 7) / 8 = 6 bytes, of which the last
    // three bits are unused.
    int cb = (w * bpp + 7) / 8;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < cb; ++x)
            row[x] = L_UCHAR((x * 37 + y * 11 + seed * 5) & 0xff);
        if (bpp == 16)
            for (int x = 0; x < w; ++x) {
                // Three five-bit fields with the top bit left clear, stored low byte first. With
                // seed 0, x = 1 and y = 2 the value is 0x0447, written as 0x47 and 0x04.
                unsigned v = (unsigned((x + seed) & 31) << 10) | (unsigned(y & 31) << 5) | 7;
                row[2 * x] = L_UCHAR(v);
                row[2 * x + 1] = L_UCHAR(v >> 8);
            }
        if (bpp >= 24)
            for (int x = 0; x < w; ++x) {
                L_UCHAR *p = &row[x * (bpp / 8)];
                // Steps of 4 from pixel to pixel keep the picture smooth for the lossy formats. At
                // a width of 45 and seed 5 the largest value is 44 * 4 + 5 = 181, so there is no
                // wrap back to zero that would make a hard edge.
                p[0] = L_UCHAR(x * 4 + seed);
                p[1] = L_UCHAR(y * 4);
                p[2] = 128;
                if (bpp == 32)
                    p[3] = 0;
            }
        L_PutBitmapRow(bmp, row.data(), y, cb);
    }
}

// b holds a's pixels at its top left; a page-sized format (MacPaint) pads
// the rest of its fixed page.
bool Near(const IMGBITMAP *a, const IMGBITMAP *b, int tol, bool fPadded = false)
{
    // Without padding the sizes must be equal; with it the second bitmap may be larger, and its
    // extra area isn't compared. The size test must come first, as the loops read both bitmaps
    // over the first one's area.
    if (fPadded ? (b->lWidth < a->lWidth || b->lHeight < a->lHeight)
                : (a->lWidth != b->lWidth || a->lHeight != b->lHeight))
        return false;
    for (int y = 0; y < a->lHeight; ++y)
        for (int x = 0; x < a->lWidth; ++x) {
            unsigned p = PixelRGB(a, x, y), q = PixelRGB(b, x, y);
            for (int s = 0; s < 24; s += 8)
                if (std::abs(int((p >> s) & 255) - int((q >> s) & 255)) > tol) {
                    ADD_FAILURE() << "pixel " << x << "," << y << std::hex << " " << p << " vs " << q;
                    return false;
                }
        }
    return true;
}

// Reads the options, changes the page number and writes them back, so resolution and the other
// fields survive. The setting stays in force for later calls, which the multipage test uses to
// leave stale values behind.
void SetPageOption(LONG lPage)
{
    IMGFILEOPTIONS o{};
    L_GetExtFileOption(&o);
    o.lPageNumber = lPage;
    L_SetExtFileOption(&o);
}

}  // namespace

// Names are OS/2 paths on drive C:, which is the scratch folder.
class SaveFormatFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        scratch.emplace();
        dos::test::SetDriveMap({{'C', scratch->Path()}}, 'C');
    }
    void TearDown() override
    {
        scratch.reset();
        dos::test::ResetDriveState();
    }
    std::optional<ScratchDir> scratch;
};

// Saves a page for each depth bit of each row except PCL, reads it back and compares it. Lossless
// formats must match exactly, and those with a quality factor may be off by 60 in a colour byte.
TEST_F(SaveFormatFiles, EveryRowAndDepthThroughTheSavePath)
{
    const std::set<LONG> unavailable = Unavailable();
    for (ULONG r = 0; r < CSAVEFORMATS; ++r) {
        const SAVEFORMAT &row = aSaveFormats[r];
        if (row.lFormat == SAVEFMT_PCL)
            continue;
        for (ULONG b = 0; b < 6; ++b) {
            if (!(row.usBppMask & (1u << b)))
                continue;
            LONG bpp = BitsOfMaskBit(b);
            SCOPED_TRACE(testing::Message() << row.szName << " " << bpp << " bpp");
            IMGBITMAP src;
            MakePage(&src, bpp, 45, 19, 0);
            // Row and depth are both part of the name, because several rows share an extension
            // such as TIF and would otherwise write over each other's files.
            std::string name = "C:\\page" + std::to_string(r) + "_" + std::to_string(bpp) + "." + row.szExt;
            L_INT rc = SaveImagePage(name.c_str(), &src, row.lFormat, bpp, 20, 0);
            if (unavailable.count(row.lFormat)) {
                EXPECT_EQ(rc, LERR_FORMAT_NOT_AVAILABLE);
                L_FreeBitmap(&src);
                continue;
            }
            ASSERT_EQ(rc, LSUCCESS);
            IMGFILEINFO fi;
            ASSERT_EQ(L_FileInfo(name.c_str(), &fi), LSUCCESS);
            const bool fPage = row.lFormat == LFMT_MAC;  // always a 576 x 720 page
            EXPECT_EQ(fi.lWidth, fPage ? 576 : 45);
            EXPECT_EQ(fi.lHeight, fPage ? 720 : 19);
            // A format may store a page deeper than it was given, but not shallower. The exception
            // is 32 bits, which may come back as 24, since the fourth byte is zero here.
            EXPECT_GE(fi.lBitsPerPixel, bpp == 32 ? 24 : bpp);
            IMGBITMAP back;
            ASSERT_EQ(L_LoadFile(name.c_str(), &back, 0, ORDER_BGR, LOADFILE_ALLOCATE | LOADFILE_STORE, nullptr,
                                 nullptr), LSUCCESS);
            EXPECT_TRUE(Near(&src, &back, FormatTakesQuality(row.lFormat) ? 60 : 0, fPage));
            L_FreeBitmap(&src);
            L_FreeBitmap(&back);
        }
    }
}

// A 1-bit page reads back as the same page, in our loader and in another
// program, whichever palette entry holds black.
TEST_F(SaveFormatFiles, OneBitRowsReadTheSameInAnOutsideReader)
{
    // The reader of each row that holds 1 bit; nullptr: none here reads the
    // format right.  For the OS/2 2.x bitmap (64-byte header, 32-bit fields,
    // 4-byte colour entries) netpbm 11.1 reads 16-bit fields ("height is
    // zero") and ImageMagick 6.9.11 3-byte colour entries; its layout is
    // checked in the imaging tests, as is the IOCA layout of 73 and 79, whose
    // G4 data tifftopnm decodes there.  Nothing reads MSP.
    const std::map<LONG, const char *> readers = {
        {74, nullptr},    {6, "bmptopnm"},   {14, "bmptopnm"},  {50, "convert"},   {25, "tifftopnm"},
        {27, "tifftopnm"},  {28, "tifftopnm"}, {29, "tifftopnm"}, {52, "gemtopnm"},  {51, "macptopbm"},
        {53, nullptr},      {56, "convert"},   {1, "pcxtoppm"},   {75, "pngtopnm"},  {76, "convert"},
        {55, "rasttopnm"},  {3, "tifftopnm"},  {17, "tifftopnm"}, {54, "convert"},   {73, nullptr},
        {79, nullptr},
    };
    const L_RGBQUAD black = {0, 0, 0, 0}, white = {255, 255, 255, 0};
    // Counts the pictures compared through an outside program. If it stays zero, the test ends as
    // skipped, although the checks with our own loader have run.
    int cRead = 0;
    for (ULONG r = 0; r < CSAVEFORMATS; ++r) {
        const SAVEFORMAT &row = aSaveFormats[r];
        if (!(row.usBppMask & BPPMASK_1) || row.lFormat == SAVEFMT_PCL || Unavailable().count(row.lFormat))
            continue;
        SCOPED_TRACE(row.szName);
        auto it = readers.find(row.lFormat);
        // Forces a decision for a new 1-bit row: it must be added to the map with a reader or with
        // nullptr, or the test stops here.
        ASSERT_NE(it, readers.end()) << "a 1-bit row without a reader named here";
        // Both orders are needed because the same bits then mean opposite colours. A writer that
        // ignores the palette would pass with one order and give a negative with the other.
        for (bool fBlackFirst : {true, false}) {
            SCOPED_TRACE(fBlackFirst ? "palette black, white" : "palette white, black");
            IMGBITMAP src;
            MakePage(&src, 1, 45, 19, 3);
            L_RGBQUAD pal[2] = {fBlackFirst ? black : white, fBlackFirst ? white : black};
            L_PutBitmapColors(&src, 0, 2, pal);
            // A solid black band, as a scanned black page gives.
            std::vector<L_UCHAR> ink(6, L_UCHAR(fBlackFirst ? 0x00 : 0xFF));
            for (int y = 0; y < 4; ++y)
                L_PutBitmapRow(&src, ink.data(), y, 6);
            std::string name = std::string("ob") + std::to_string(r) + (fBlackFirst ? "b" : "w") + "." + row.szExt;
            ASSERT_EQ(SaveImagePage(("C:\\" + name).c_str(), &src, row.lFormat, 1, 20, 0), LSUCCESS);
            const bool fPage = row.lFormat == LFMT_MAC;
            IMGBITMAP back;
            ASSERT_EQ(L_LoadFile(("C:\\" + name).c_str(), &back, 0, ORDER_BGR, LOADFILE_ALLOCATE | LOADFILE_STORE,
                                 nullptr, nullptr), LSUCCESS);
            EXPECT_TRUE(Near(&src, &back, 0, fPage));
            L_FreeBitmap(&back);
            if (it->second && HaveTool(it->second)) {
                PnmPicture pic = ReadWithTool(it->second, scratch->File(name));
                ASSERT_EQ(pic.error, "") << it->second;
                ASSERT_EQ(pic.width, fPage ? 576 : 45);
                ASSERT_EQ(pic.height, fPage ? 720 : 19);
                int cBad = 0;
                // Limited to the source's 45 x 19 pixels, since the MacPaint page goes on to 576 x
                // 720. Differences are counted throughout, but just the first three are printed.
                for (int y = 0; y < 19; ++y)
                    for (int x = 0; x < 45; ++x)
                        if (pic.At(x, y) != PixelRGB(&src, x, y) && ++cBad <= 3)
                            ADD_FAILURE() << it->second << " at " << x << "," << y << std::hex << ": "
                                          << pic.At(x, y) << " for " << PixelRGB(&src, x, y);
                ++cRead;
            }
            L_FreeBitmap(&src);
        }
    }
    if (cRead == 0)
        GTEST_SKIP() << "neither netpbm nor ImageMagick is installed";
}

TEST_F(SaveFormatFiles, MultipageRowsAppendAndOverwriteReplaces)
{
    for (ULONG r = 0; r < CSAVEFORMATS; ++r) {
        const SAVEFORMAT &row = aSaveFormats[r];
        if (!row.fMultiPage || row.lFormat == SAVEFMT_PCL || Unavailable().count(row.lFormat))
            continue;
        SCOPED_TRACE(row.szName);
        std::string name = "C:\\multi" + std::to_string(r) + "." + row.szExt;
        IMGBITMAP pages[3];
        for (int i = 0; i < 3; ++i) {
            // The pages differ in size and pattern: 40 x 12, 41 x 13 and 42 x 14. A page lost,
            // doubled or out of order can't pass as another one.
            MakePage(&pages[i], 1, 40 + i, 12 + i, i);
            // A file that doesn't exist yet gives 1, and afterwards the number is one past the
            // pages there: 1, 2, 3 for the three saves. The result goes straight into
            // SaveImagePage as the place for the new page.
            ULONG ulPage = QueryAppendPage(name.c_str());
            EXPECT_EQ(ulPage, ULONG(i + 1));
            // A page option left from before changes nothing.
            SetPageOption(i == 0 ? 2 : 0);
            ASSERT_EQ(SaveImagePage(name.c_str(), &pages[i], row.lFormat, 1, 0, ulPage), LSUCCESS) << "page " << i;
        }
        SetPageOption(PAGE_QUERY_COUNT);
        IMGFILEINFO fi;
        ASSERT_EQ(L_FileInfo(name.c_str(), &fi), LSUCCESS);
        EXPECT_EQ(fi.lTotalPages, 3);
        for (int i = 0; i < 3; ++i) {
            SetPageOption(i + 1);
            IMGBITMAP back;
            ASSERT_EQ(L_LoadFile(name.c_str(), &back, 0, ORDER_BGR, LOADFILE_ALLOCATE | LOADFILE_STORE, nullptr,
                                 nullptr), LSUCCESS);
            EXPECT_TRUE(Near(&pages[i], &back, 0)) << "page " << i + 1;
            L_FreeBitmap(&back);
        }
        // "Overwrite it?": the next save replaces the file, even with an
        // append page left in the options.
        SetPageOption(2);
        // Append page 0 means a fresh file. The middle page is used, so a width of 41 proves that
        // the new page is in the file and not the old first one, which was 40 wide.
        ASSERT_EQ(SaveImagePage(name.c_str(), &pages[1], row.lFormat, 1, 0, 0), LSUCCESS);
        SetPageOption(PAGE_QUERY_COUNT);
        ASSERT_EQ(L_FileInfo(name.c_str(), &fi), LSUCCESS);
        EXPECT_EQ(fi.lTotalPages, 1);
        EXPECT_EQ(fi.lWidth, 41);
        for (IMGBITMAP &p : pages)
            L_FreeBitmap(&p);
    }
}

namespace {

// A file that can't be opened gives an empty string and no error of its own, so the caller's
// checks on the decoded document have to catch it.
std::string FileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The sheet's pixel as 0xRRGGBB, 1 = black.
unsigned SheetRGB(const PclSheet &s, int x, int y)
{
    // The high bit is the leftmost pixel: x = 10 lies in byte 1 and is shifted down by 7 - 2 = 5.
    return (s.rows[size_t(y)][size_t(x / 8)] >> (7 - x % 8)) & 1 ? 0x000000u : 0xFFFFFFu;
}

}  // namespace

// "PCL [HP PCL5]" through the save path the viewer's Save As takes: the
// copier's own PCL raster pages, one sheet a save, appended pages after the
// sheets there; a page of another depth as Color Resolution makes 1 bit.
TEST_F(SaveFormatFiles, PclRowWritesTheCopiersRasterPages)
{
    const L_RGBQUAD black = {0, 0, 0, 0}, white = {255, 255, 255, 0};
    IMGBITMAP one, colour;
    MakePage(&one, 1, 45, 19, 2);
    L_RGBQUAD pal[2] = {white, black};  // 1 = black; the other order below
    L_PutBitmapColors(&one, 0, 2, pal);
    IMGFILEOPTIONS o{};
    L_GetExtFileOption(&o);
    // The resolution option is raised around the creation of the colour page alone and then
    // cleared again. That bitmap carries 200 dpi into its sheet, while the first page, made
    // before, has none and is written at 300.
    o.lXResolution = o.lYResolution = 200;
    L_SetExtFileOption(&o);
    MakePage(&colour, 24, 45, 19, 5);
    o.lXResolution = o.lYResolution = 0;
    L_SetExtFileOption(&o);

    ASSERT_EQ(SaveImagePage("C:\\PAGE.PCL", &one, SAVEFMT_PCL, 1, 0, 0), LSUCCESS);
    PclDocument doc = DecodePcl(FileBytes(scratch->File("PAGE.PCL")));
    ASSERT_EQ(doc.error, "");
    ASSERT_EQ(doc.sheets.size(), 1u);
    EXPECT_EQ(doc.resets, 0);
    const PclSheet &s = doc.sheets[0];
    EXPECT_EQ(s.width, 45);
    EXPECT_EQ(s.height, 19);
    EXPECT_EQ(s.resolution, 300);  // the bitmap had no resolution
    for (int y = 0; y < 19; ++y)
        for (int x = 0; x < 45; ++x)
            ASSERT_EQ(SheetRGB(s, x, y), PixelRGB(&one, x, y)) << x << "," << y;

    // Appended: the colour page as the 1-bit page Color Resolution gives,
    // at its own 200 dpi.
    IMGBITMAP expect;
    memset(&expect, 0, sizeof expect);
    // The expected page must be reduced with the same dithering as the save uses, or the two 1-bit
    // pages would differ in single dots. The structure is zeroed first, so that no field is left
    // undefined.
    expect.lDitheringMethod = colour.lDitheringMethod;
    ASSERT_EQ(L_ColorResBitmap(&colour, &expect, 1, 1, nullptr, 0, nullptr, nullptr), LSUCCESS);
    // Append page 2 puts the sheet after the one already there. The bitmap is 24-bit, so the
    // reduction to 1 bit has to happen inside the save.
    ASSERT_EQ(SaveImagePage("C:\\PAGE.PCL", &colour, SAVEFMT_PCL, 24, 0, 2), LSUCCESS);
    doc = DecodePcl(FileBytes(scratch->File("PAGE.PCL")));
    ASSERT_EQ(doc.error, "");
    ASSERT_EQ(doc.sheets.size(), 2u);
    EXPECT_EQ(doc.sheets[1].resolution, 200);
    for (int y = 0; y < 19; ++y)
        for (int x = 0; x < 45; ++x)
            ASSERT_EQ(SheetRGB(doc.sheets[1], x, y), PixelRGB(&expect, x, y)) << x << "," << y;

    // Page 1 again overwrites; the other palette order gives the same sheet.
    L_RGBQUAD swapped[2] = {black, white};
    // Only the palette changes, not the bits, so the pixels swap colours. The sheet has to follow
    // the colours that PixelRGB reports, where 1 is printed black, and not copy the bits as they
    // lie.
    L_PutBitmapColors(&one, 0, 2, swapped);
    ASSERT_EQ(SaveImagePage("C:\\PAGE.PCL", &one, SAVEFMT_PCL, 1, 0, 1), LSUCCESS);
    doc = DecodePcl(FileBytes(scratch->File("PAGE.PCL")));
    ASSERT_EQ(doc.sheets.size(), 1u);
    for (int y = 0; y < 19; ++y)
        for (int x = 0; x < 45; ++x)
            ASSERT_EQ(SheetRGB(doc.sheets[0], x, y), PixelRGB(&one, x, y)) << x << "," << y;

    // A folder of that name is a failed save that leaves nothing behind.
    std::filesystem::create_directory(scratch->File("DIR.PCL"));
    EXPECT_LT(SaveImagePage("C:\\DIR.PCL", &one, SAVEFMT_PCL, 1, 0, 0), 0);
    EXPECT_TRUE(std::filesystem::is_directory(scratch->File("DIR.PCL")));
    // The name with .$$$ added must be gone too: a save that fails may not leave its working file
    // beside the target.
    EXPECT_FALSE(std::filesystem::exists(scratch->File("DIR.PCL.$$$")));
    L_FreeBitmap(&one);
    L_FreeBitmap(&colour);
    L_FreeBitmap(&expect);
}
