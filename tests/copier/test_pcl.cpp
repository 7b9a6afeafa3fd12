// PCL raster page files: exact bytes, method choice, both encoders, a
// round trip through an independent reader, stops and write failures.
#include "copier_fixture.h"
#include "pcl_decoder.h"

#include "copier/copier.h"
#include "copier/errors.h"
#include "copier/messages.h"
#include "copier/job.h"
#include "copier/pclwrite.h"
#include "copier/scan.h"
#include "dos/dos.h"
#include "dos/dos_test.h"
#include "imaging/l_lib.h"
#include "pm/pm.h"
#include "pm/pm_test.h"

#include <cstring>
#include <random>
#include <utility>

namespace {

using Bytes = std::vector<uint8_t>;

// What the page writer posted to the main dialog, texts as they arrived.
struct Posted {
    ULONG msg;
    // The two message parameters as numbers. The one that carried a text is set to 0, because its
    // address differs from run to run and would spoil the comparison with the expected reports.
    ULONG ul1, ul2;
    std::string text;
    bool operator==(const Posted &) const = default;
};
// Where SinkProc stores its reports, as a window procedure cannot see the fixture. It is null
// outside a test; reports are then dropped, but their texts are still freed.
std::vector<Posted> *pPosted;

// Stands in for the main dialog's procedure. It records the three messages the page writer reports
// with and leaves the others to WinDefWindowProc.
MRESULT EXPENTRY SinkProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == UM_JOBERROR || msg == UM_SAVINGFILE || msg == UM_PAGEPROCESSED) {
        Posted p{msg, (ULONG)(uintptr_t)mp1, (ULONG)(uintptr_t)mp2, ""};
        // The text is in mp1 for UM_SAVINGFILE and in mp2 for UM_JOBERROR, where just some error
        // numbers carry one. Reading mp2 as a pointer for the other errors would follow a plain
        // number.
        MPARAM mpText = msg == UM_SAVINGFILE ? mp1 : msg == UM_JOBERROR && ErrorCarriesText(SHORT1FROMMP(mp1)) ? mp2 : 0;
        if (mpText) {
            p.text = (const char *)mpText;
            (msg == UM_SAVINGFILE ? p.ul1 : p.ul2) = 0;
            // The receiver owns a posted text. It is copied into p.text before this call, as the
            // pointer is dead afterwards.
            FreePostedText(mpText);
        }
        if (pPosted)
            pPosted->push_back(p);
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Joining the escape character at run time keeps it apart from what follows: in a literal such as
// "\x1BE" the E would be read as a further hex digit.
std::string Esc(const std::string &s) { return "\x1B" + s; }
// Copies by range, not as a C string, so zero bytes within a row survive.
std::string Str(const Bytes &b) { return std::string(b.begin(), b.end()); }

// Gives each test a scratch drive C, an object window in place of the main dialog, and an empty
// scan bitmap. Job fills the bitmap, WritePclPage reads the page through pScanBitmap, and its
// messages end up in posted.
class PclTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Drive X leads to /dev, so X:\full is /dev/full, a device that can be opened but fails
        // its writes with a full disk.
        dos::test::SetDriveMap({{'C', dir.Path()}, {'X', "/dev"}}, 'C');
        if (!hab)
            hab = WinInitialize(0);
        // This thread's queue; made again when a test before this one ended it.
        WinCreateMsgQueue(hab, 0);
        WinRegisterClass(hab, "PclTestSink", SinkProc, 0, 0);
        hwndSaved = hwndMain;
        hwndMain = WinCreateWindow(HWND_OBJECT, "PclTestSink", "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 1,
                                   nullptr, nullptr);
        pPosted = &posted;
        fAbort = 0;
        // The flags must be zero before the first Job call, which frees the bitmap if
        // BMF_ALLOCATED is set.
        memset(&bm, 0, sizeof bm);
        pScanBitmap = &bm;
    }
    void TearDown() override
    {
        if (bm.bFlags & BMF_ALLOCATED)
            L_FreeBitmap(&bm);
        pScanBitmap = nullptr;
        // Pumped while the window and pPosted still exist, so that SinkProc frees the texts of
        // reports a test did not collect.
        PmPumpMessages();
        pPosted = nullptr;
        WinDestroyWindow(hwndMain);
        hwndMain = hwndSaved;
        fAbort = 0;
        dos::test::ClearInjectedFailures();
        dos::test::ResetDriveState();
    }

    // A job with a scanned page of these rows (cbLine bytes each).
    JOBATTR Job(const std::vector<Bytes> &rows, USHORT usRes, USHORT usResY = 0)
    {
        JOBATTR ja{};
        // The first row sets the width for the whole page, so rows must not be empty and all its
        // rows must have the same length.
        ja.cbLine = ja.cbPixelLine = (USHORT)rows[0].size();
        ja.cLines = (USHORT)rows.size();
        ja.usResX = usRes;
        // Zero for usResY means the same resolution both ways.
        ja.usResY = usResY ? usResY : usRes;
        ja.usScaleX = 50;   // below full size: no left edge dropped
        ja.cCopies = 1;
        ja.cPages = 1;
        ja.chOutput = JOBOUT_PRINT;
        // A test may call Job several times; the page before is freed here and the last one in
        // TearDown.
        if (bm.bFlags & BMF_ALLOCATED)
            L_FreeBitmap(&bm);
        // One bit per pixel, so the width in pixels is eight times the row's bytes.
        EXPECT_EQ(L_CreateBitmap(&bm, TYPE_CONV, ja.cbLine * 8, ja.cLines, 1, ORDER_RGB, nullptr, 0), LSUCCESS);
        for (size_t i = 0; i < rows.size(); i++)
            EXPECT_EQ(L_PutBitmapRow(&bm, rows[i].data(), (L_INT)i, ja.cbLine), ja.cbLine);
        return ja;
    }

    // Encodes rows straight through the row encoder into a file.
    std::string EncodeRows(const std::vector<Bytes> &rows, LONG lRes, size_t cEnd = SIZE_MAX)
    {
        HFILE hf = Open("ROWS.PCL");
        for (size_t i = 0; i < rows.size() && i < cEnd; i++) {
            // The row count and the pixel width go along with each row. The encoder ends the page
            // itself once that many rows have come, so a complete page needs no end call.
            PCLRASTER d = {rows[i].data(), hf, (LONG)rows.size(), (LONG)rows[i].size() * 8, 0, 0, lRes, 0};
            EXPECT_NE(WritePclRasterRow(&d), PCL_ROWFAILED);
        }
        // With cEnd below the row count the page is cut short, and a call with no row and
        // PCL_ENDPAGE as its width has to close it.
        if (cEnd < rows.size()) {
            PCLRASTER d = {nullptr, hf, 0, PCL_ENDPAGE, 0, 0, 0, 0};
            EXPECT_EQ(WritePclRasterRow(&d), 0);
        }
        DosClose(hf);
        return dir.Read("ROWS.PCL");
    }

    HFILE Open(PCSZ psz)
    {
        HFILE hf = 0;
        ULONG ulAction;
        // An existing file is replaced, so ROWS.PCL can be written several times in one test and
        // holds just the last page.
        EXPECT_EQ(DosOpen(psz, &hf, &ulAction, 0, FILE_NORMAL, OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS,
                          OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYWRITE, nullptr),
                  NO_ERROR);
        return hf;
    }

    // Delivers the messages still queued, then hands over the reports and leaves the list empty,
    // so the next call returns just what came after.
    std::vector<Posted> Reports()
    {
        PmPumpMessages();
        return std::exchange(posted, {});
    }

    ScratchDir dir;
    IMGBITMAP bm;
    HWND hwndSaved = 0;
    std::vector<Posted> posted;
};

// The expected opening of a raster: save the cursor, go to the origin, set the resolution, then
// one combined command with height and width. 4 rows of 16 pixels give "*r0f4t16s1A"; the small
// letters chain the parts and the capital A ends them.
std::string PageStart(int res, int rows, int width)
{
    return Esc("&f0S") + Esc("*p0x0Y") + Esc("*t" + std::to_string(res) + "R") +
           Esc("*r0f" + std::to_string(rows) + "t" + std::to_string(width) + "s1A");
}
// Ends the raster, restores the cursor saved by PageStart and ejects the sheet.
const std::string kPageEnd = Esc("*rB") + Esc("&f1S") + "\f";

TEST_F(PclTest, GoldenPages)
{
    // Uncollated copies: reset, copies, a blank gap, then the same method again.
    JOBATTR a = Job({{0x80, 0x00}, {0, 0}, {0, 0}, {0x80, 0x00}}, 300);
    a.cCopies = 3;
    ASSERT_EQ(WritePclPage(&a, "PAGEA.PCL"), 0u);
    // Row 0 is 80 00; its trailing zero is dropped, leaving one byte in method 0. The two blank
    // rows become a single offset of 2. The last row uses method 0 again, so the method is not
    // named a second time.
    EXPECT_EQ(dir.Read("PAGEA.PCL"),
              Esc("E") + Esc("&l0E") + Esc("&a0L") + Esc("&l3X") + PageStart(300, 4, 16) +
                  Esc("*b0m1W") + "\x80" + Esc("*b2Y") + Esc("*b1W") + "\x80" + kPageEnd);
    EXPECT_EQ(a.fCancel, 0u);

    // Collated at 600 dpi and full size: no reset or copies, ten bytes of
    // left edge dropped, and 0 against 2 tied goes to 2.
    std::vector<Bytes> rows(2, Bytes(14, 0));
    rows[0][10] = rows[0][11] = 0xAA;
    // After the edge is dropped this row is 55 55 55 55. Plain it costs 4 bytes; packed it costs 2
    // bytes plus 2 for the characters "2m", also 4. The header keeps the full width of 14 x 8 =
    // 112 pixels.
    for (int i = 10; i < 14; i++)
        rows[1][i] = 0x55;
    rows[1][0] = 0xFF;   // dropped with the edge
    JOBATTR b = Job(rows, 600);
    b.usScaleX = 100;
    b.fCollate = 1;
    b.cCopies = 2;
    ASSERT_EQ(WritePclPage(&b, "PAGEB.PCL"), 0u);
    EXPECT_EQ(dir.Read("PAGEB.PCL"), Esc("&l0E") + Esc("&a0L") + PageStart(600, 2, 112) +
                                         Esc("*b0m2W") + "\xAA\xAA" + Esc("*b2m2W") + "\xFD\x55" + kPageEnd);
}

// Each case shows one rule of the choice. A method costs its data bytes, plus 2 when it has to be
// named because it differs from the last one. For rows 1 2 3 4 and 1 2 3 5, method 3 needs 03 05
// and "3m", 4 in all, the same as plain, and method 0 wins. In the next case 3 ties with 2 in the
// same way, and 2 wins.
TEST_F(PclTest, MethodChoice)
{
    Bytes ten = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    struct Case {
        const char *name;
        std::vector<Bytes> rows;
        LONG lRes;
        std::string rowBytes;   // everything between the page start and end
    } cases[] = {
        {"repeat after method 0, then after method 3", {ten, ten, ten}, 300,
         Esc("*b0m10W") + Str(ten) + Esc("*b3m0W") + Esc("*b0W")},
        {"no method 3 at 600 dpi", {ten, ten}, 600, Esc("*b0m10W") + Str(ten) + Esc("*b10W") + Str(ten)},
        {"3 tied with 0 goes to 0", {{1, 2, 3, 4}, {1, 2, 3, 5}}, 300,
         Esc("*b0m4W") + "\x01\x02\x03\x04" + Esc("*b4W") + "\x01\x02\x03\x05"},
        {"3 tied with 2 goes to 2", {{7, 7, 7, 7, 7}, {7, 7, 7, 7, 8}}, 300,
         Esc("*b2m2W") + "\xFC\x07" + Esc("*b4W") + std::string("\xFD\x07\x00\x08", 4)},
        {"3 strictly cheapest", {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8}}, 300,
         Esc("*b3m2W") + "\x0B\x09" + Esc("*b2W") + "\x0B\x08"},
        {"three blank rows, one offset", {{0x80}, {0}, {0}, {0}, {0x80}, {0}}, 300,
         Esc("*b0m1W") + "\x80" + Esc("*b3Y") + Esc("*b1W") + "\x80"},
        {"trailing zero bytes dropped in method 0", {{0x12, 0x34, 0, 0, 0, 0}}, 300,
         Esc("*b0m2W") + "\x12\x34"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The same rows are turned into the frame around rowBytes, so the cases list nothing but
        // the row commands.
        std::string got = EncodeRows(c.rows, c.lRes);
        std::string start = PageStart((int)c.lRes, (int)c.rows.size(), (int)c.rows[0].size() * 8);
        EXPECT_EQ(got, start + c.rowBytes + kPageEnd);
    }
}

TEST_F(PclTest, WhitePageWritesOnlyTheFrame)
{
    // Blank rows are held back as an offset until a row with marks follows. Here none does, so not
    // even the offset is written. 320 bytes make the 2560 pixels of the header.
    JOBATTR ja = Job(std::vector<Bytes>(3300, Bytes(320, 0)), 300);
    ASSERT_EQ(WritePclPage(&ja, "WHITE.PCL"), 0u);
    EXPECT_EQ(dir.Read("WHITE.PCL"), Esc("E") + Esc("&l0E") + Esc("&a0L") + PageStart(300, 3300, 2560) + kPageEnd);
}

// A control byte below 128 announces that many bytes plus one, copied as they are; a higher one
// means 257 minus its value repeats. So FC is 5 repeats and 81 is 128, the longest run.
TEST(PclEncoders, PackBits)
{
    struct Case {
        const char *name;
        Bytes in, out;
    };
    Bytes lit200(200), out200;
    // Even positions two apart differ, as their remainders by 7 do, so no three neighbours are
    // equal and the whole row must stay literal.
    for (int i = 0; i < 200; i++)
        lit200[i] = (uint8_t)(i % 2 ? i : 0x40 + i % 7);
    // A literal block holds at most 128 bytes: 127 stands for 128 of them and 71 for the other 72,
    // together 200.
    out200.push_back(127);
    out200.insert(out200.end(), lit200.begin(), lit200.begin() + 128);
    out200.push_back(71);
    out200.insert(out200.end(), lit200.begin() + 128, lit200.end());
    // One more than the longest run. The repeat left over does not get a run of its own but joins
    // the 1 after it in a literal: 01 07 01.
    Bytes run129(129, 7);
    run129.push_back(1);
    Bytes run256(256, 0);
    Case cases[] = {
        {"empty", {}, {}},
        {"one byte", {9}, {0x00, 9}},
        {"run then literal", {0, 0, 0, 0, 0, 1, 2, 3}, {0xFC, 0x00, 0x02, 0x01, 0x02, 0x03}},
        {"130 repeats", Bytes(130, 7), {0x81, 0x07, 0xFF, 0x07}},
        {"129 repeats and one byte", run129, {0x81, 0x07, 0x01, 0x07, 0x01}},
        {"129 repeats at the end", Bytes(129, 7), {0x81, 0x07, 0x00, 0x07}},
        {"256 repeats", run256, {0x81, 0, 0x81, 0}},
        {"pairs stay literal", {5, 5, 6, 6, 7}, {0x04, 5, 5, 6, 6, 7}},
        {"three repeat", {1, 4, 4, 4}, {0x00, 1, 0xFE, 4}},
        {"literal tail of 200", lit200, out200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The encoder writes without being told the buffer's size, so the room must cover its
        // worst case. The returned length then cuts the buffer to what was written.
        Bytes out(PCL_ENCODEROOM(c.in.size()));
        ULONG n = EncodePackBits(out.data(), c.in.data(), (ULONG)c.in.size());
        out.resize(n);
        EXPECT_EQ(out, c.out);
    }
}

// In a command byte the upper three bits are the number of replaced bytes less one, the lower five
// the offset from the end of the last replacement. In "two runs" 20 replaces 2 bytes at offset 0,
// and 02 skips 2 bytes and replaces one.
TEST(PclEncoders, DeltaRow)
{
    struct Case {
        const char *name;
        Bytes seed, row, out;
    };
    // Offsets of 31 and more go on in further bytes, which are added up until one is below 255. So
    // 300 is 31 + 255 + 14, and the exact limits 31 and 286 still need a closing 0. Nine bytes
    // exceed the 8 of one command.
    Bytes gap300(301, 0), gap31(32, 0), gap286(287, 0), nine(9, 0);
    gap300[300] = 0x42;
    gap31[31] = 1;
    gap286[286] = 2;
    Bytes nineRow(9);
    for (int i = 0; i < 9; i++)
        nineRow[i] = (uint8_t)(i + 1);
    Bytes ex1 = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    Bytes ex2(40, 0);
    ex2[35] = 9;
    Case cases[] = {
        {"one byte", Bytes(10, 0), ex1, {0x01, 0x01}},
        {"offset 35", Bytes(40, 0), ex2, {0x1F, 0x04, 0x09}},
        {"offset 300", Bytes(301, 0), gap300, {0x1F, 255, 14, 0x42}},
        {"offset 31", Bytes(32, 0), gap31, {0x1F, 0, 1}},
        {"offset 286", Bytes(287, 0), gap286, {0x1F, 255, 0, 2}},
        {"nine bytes: two commands", nine, nineRow, {0xE0, 1, 2, 3, 4, 5, 6, 7, 8, 0x00, 9}},
        {"equal to the seed", {1, 2, 3}, {1, 2, 3}, {}},
        {"two runs", {1, 1, 1, 1, 1, 1}, {2, 2, 1, 1, 3, 1}, {0x20, 2, 2, 0x02, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out(PCL_ENCODEROOM(c.row.size()));
        ULONG n = EncodeDeltaRow(out.data(), c.seed.data(), c.row.data(), (ULONG)c.row.size());
        out.resize(n);
        EXPECT_EQ(out, c.out);
    }
}

// Both encoders against the reader on random rows of every length up to
// 200 bytes: runs, noise and rows a few bytes off their seed.
TEST(PclEncoders, ReaderDecodesWhatTheyWrite)
{
    // A fixed seed gives the same rows in each run, so a failure can be repeated.
    std::mt19937 rng(42);
    for (ULONG w = 1; w <= 200; w++) {
        SCOPED_TRACE(w);
        Bytes seed(w), row(w);
        for (ULONG i = 0; i < w; i++) {
            // About three quarters of the seed are zero. Two thirds of the row repeat the seed,
            // and the rest is noise or a neighbour's value, which gives both encoders matches and
            // short runs.
            seed[i] = (uint8_t)(rng() % 4 ? 0 : rng());
            row[i] = rng() % 3 ? seed[i] : (uint8_t)(rng() % 2 ? rng() : seed[(i + 1) % w]);
        }
        Bytes packed(PCL_ENCODEROOM(w)), delta(PCL_ENCODEROOM(w));
        packed.resize(EncodePackBits(packed.data(), row.data(), w));
        delta.resize(EncodeDeltaRow(delta.data(), seed.data(), row.data(), w));
        std::string n = std::to_string(w);
        // The plain seed row must come directly before the method 3 row, because the reader
        // applies the changes to the row above. The packed row does not depend on the one before
        // it, so the result is seed, row, row.
        std::string pcl = Esc("*r0f3t" + std::to_string(w * 8) + "s1A") + Esc("*b0m" + n + "W") + Str(seed) +
                          Esc("*b3m" + std::to_string(delta.size()) + "W") + Str(delta) +
                          Esc("*b2m" + std::to_string(packed.size()) + "W") + Str(packed) + Esc("*rB") + "\f";
        PclDocument doc = DecodePcl(pcl);
        ASSERT_EQ(doc.error, "");
        ASSERT_EQ(doc.sheets.size(), 1u);
        EXPECT_EQ(doc.sheets[0].rows, (std::vector<Bytes>{seed, row, row}));
    }
}

// Pages with text-like runs, repeated rows, blank bands and noise.
std::vector<Bytes> RandomPage(std::mt19937 &rng, size_t cbLine, size_t cRows)
{
    std::vector<Bytes> rows;
    Bytes prev(cbLine, 0);
    for (size_t r = 0; r < cRows; r++) {
        Bytes row(cbLine, 0);
        switch (rng() % 6) {
        case 0: break;                                  // blank
        case 1: row = prev; break;                      // repeated
        case 2:                                         // a few changes to the last row
            row = prev;
            // Counts down to 0 inclusive, so one to six bits are flipped.
            for (int k = rng() % 6; k >= 0; k--)
                row[rng() % cbLine] ^= (uint8_t)(1u << (rng() % 8));
            break;
        case 3:                                         // runs
            for (size_t i = 0; i < cbLine;) {
                // Runs of up to 300 bytes pass the 128 a single repeat can hold.
                size_t len = 1 + rng() % 300;
                uint8_t v = (uint8_t)(rng() % 3 ? 0 : rng());
                for (; len && i < cbLine; len--, i++)
                    row[i] = v;
            }
            break;
        default:                                        // noise
            for (auto &b : row)
                b = (uint8_t)rng();
        }
        rows.push_back(row);
        prev = row;
    }
    return rows;
}

TEST_F(PclTest, RoundTripThroughTheReader)
{
    std::mt19937 rng(1234);
    for (USHORT usRes : {300, 600}) {
        for (size_t cbLine : {1, 7, 13, 320, 638}) {
            SCOPED_TRACE(std::to_string(usRes) + " dpi, " + std::to_string(cbLine) + " bytes");
            // The generator runs on between the sizes, so each combination gets a different page.
            std::vector<Bytes> rows = RandomPage(rng, cbLine, 300);
            JOBATTR ja = Job(rows, usRes);
            ASSERT_EQ(WritePclPage(&ja, "TRIP.PCL"), 0u);
            PclDocument doc = DecodePcl(dir.Read("TRIP.PCL"));
            ASSERT_EQ(doc.error, "");
            ASSERT_EQ(doc.sheets.size(), 1u);
            EXPECT_FALSE(doc.pendingMarks);
            EXPECT_EQ(doc.sheets[0].resolution, usRes);
            EXPECT_EQ(doc.sheets[0].rows, rows);
            // Method 3 must appear at 300 dpi and must not at 600. In a row one byte wide it
            // cannot win: even an unchanged row costs 2 for naming the method, against 1 plain
            // byte.
            EXPECT_EQ(doc.methodsUsed[3] > 0, usRes == 300 && cbLine > 1);
        }
    }
}

TEST_F(PclTest, UnequalResolutionsKeepTheAspect)
{
    std::mt19937 rng(99);
    std::vector<Bytes> rows = RandomPage(rng, 16, 101);
    struct Case {
        USHORT usResX, usResY;
        size_t cOut;
    } cases[] = {{300, 600, 51}, {600, 300, 202}, {200, 300, 67}};
    // The row count is scaled by usResX / usResY and rounded to the nearest: 101 rows give 50.5,
    // so 51, then 202, and 67.3, so 67.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.usResX) + "x" + std::to_string(c.usResY));
        JOBATTR ja = Job(rows, c.usResX, c.usResY);
        ASSERT_EQ(WritePclPage(&ja, "ASPECT.PCL"), 0u);
        std::string err;
        auto got = DecodeSingleRaster(dir.Read("ASPECT.PCL"), &err);
        ASSERT_EQ(err, "");
        ASSERT_EQ(got.size(), c.cOut);
        for (size_t j = 0; j < c.cOut; j++) {
            size_t first = j * c.usResY / c.usResX;
            // With more rows out than in, both divisions can give the same row; first + 1 then
            // makes sure one is taken. At 600x300 outputs 0 and 1 both come from row 0. At 300x600
            // the last output would reach row 101, so the end is held to the rows there are.
            size_t end = std::max(first + 1, std::min(rows.size(), (j + 1) * c.usResY / c.usResX));
            Bytes want(16, 0);
            for (size_t i = first; i < end; i++)
                for (size_t k = 0; k < 16; k++)
                    want[k] |= rows[i][k];
            ASSERT_EQ(got[j], want) << "row " << j;
        }
    }
}

TEST_F(PclTest, EndingAPage)
{
    std::vector<Bytes> rows = {{0x80}, {0x40}, {0x20}, {0x10}};
    // Stopped after two rows: the raster is closed right there.
    std::string stopped = EncodeRows(rows, 300, 2);
    // The header still announces four rows, since it was written before the stop.
    EXPECT_EQ(stopped, PageStart(300, 4, 8) + Esc("*b0m1W") + "\x80" + Esc("*b1W") + "\x40" + kPageEnd);
    // The next page starts afresh: it names its method, and its seed is zero.
    std::string next = EncodeRows({{0x40}, {0x40}}, 300);
    // The encoder keeps its state between calls, so this would show anything left from the stopped
    // page. The equal second row is sent plain because naming method 3 costs more than its one
    // byte.
    EXPECT_EQ(next, PageStart(300, 2, 8) + Esc("*b0m1W") + "\x40" + Esc("*b1W") + "\x40" + kPageEnd);
    // A stop after the last row has ended the page writes nothing more.
    HFILE hf = Open("LAST.PCL");
    for (const Bytes &r : rows) {
        PCLRASTER d = {r.data(), hf, 4, 8, 0, 0, 300, 0};
        WritePclRasterRow(&d);
    }
    PCLRASTER end = {nullptr, hf, 0, PCL_ENDPAGE, 0, 0, 0, 0};
    EXPECT_EQ(WritePclRasterRow(&end), 0);
    DosClose(hf);
    PclDocument doc = DecodePcl(dir.Read("LAST.PCL"));
    EXPECT_EQ(doc.error, "");
    // A second page end would have produced another sheet.
    EXPECT_EQ(doc.sheets.size(), 1u);

    // A page whose job is already stopped gets an empty file, and no error.
    JOBATTR ja = Job(rows, 300);
    fAbort = 1;
    EXPECT_EQ(WritePclPage(&ja, "STOP.PCL"), 0u);
    EXPECT_EQ(dir.Read("STOP.PCL"), "");
    EXPECT_EQ(ja.fCancel, 0u);
}

TEST_F(PclTest, AppendedPagesAreSeparateSheets)
{
    std::vector<Bytes> rows = {{0xF0, 0}, {0, 0x0F}};
    JOBATTR ja = Job(rows, 300);
    ja.chOutput = JOBOUT_FILE;
    ja.fAppend = 1;
    ASSERT_EQ(WritePclPage(&ja, "C:\\SCANS.PCL"), 0u);
    ASSERT_EQ(WritePclPage(&ja, "C:\\SCANS.PCL"), 0u);
    PclDocument doc = DecodePcl(dir.Read("SCANS.PCL"));
    ASSERT_EQ(doc.error, "");
    ASSERT_EQ(doc.sheets.size(), 2u);
    EXPECT_EQ(doc.sheets[1].rows, rows);
    // Scans to a file carry no printer reset, unlike the uncollated print page in GoldenPages.
    EXPECT_EQ(doc.resets, 0);

    // A page that fails while appending is taken out again.
    std::string before = dir.Read("SCANS.PCL");
    dos::test::InjectFailure("DosWrite", ERROR_DISK_FULL, 1);
    EXPECT_EQ(WritePclPage(&ja, "C:\\SCANS.PCL"), 1u);
    EXPECT_EQ(ja.fCancel, 1u);
    EXPECT_EQ(dir.Read("SCANS.PCL"), before);

    // Two-sided scans write a new file per page.
    ja.fCancel = 0;
    // Takes precedence over fAppend, which is still set: the two sheets in the file are replaced
    // by one.
    ja.fTwoSidedScan = 1;
    ASSERT_EQ(WritePclPage(&ja, "C:\\SCANS.PCL"), 0u);
    EXPECT_EQ(DecodePcl(dir.Read("SCANS.PCL")).sheets.size(), 1u);
}

TEST_F(PclTest, ReportsReachTheMainDialog)
{
    std::mt19937 rng(7);
    JOBATTR ja = Job(RandomPage(rng, 638, 400), 300);
    ja.cPages = 4;
    DosClose(Open("X:\\full"));   // opens; only its writes fail
    const Posted start = {UM_SAVINGFILE, 0, 0, ""};
    struct Case {
        // The disk fails at position 12, right after the 2 + 5 + 5 bytes of the three opening
        // commands. With a missing folder the open fails before the saving message, so the error
        // is the sole report. A scan to file ends with a second UM_SAVINGFILE, with 1 in its other
        // parameter.
        const char *name;
        char chOutput;
        PCSZ pszFile;
        ULONG ulResult;
        std::vector<Posted> reports;
    } cases[] = {
        {"page file", JOBOUT_PRINT, "PAGE.PCL", 0, {start, {UM_PAGEPROCESSED, 1, 4, ""}}},
        {"scan to file", JOBOUT_FILE, "C:\\SAVED.PCL", 0, {start, {UM_SAVINGFILE, 0, 1, ""}}},
        {"disk full", JOBOUT_PRINT, "X:\\full", 1,
         {start, {UM_JOBERROR, ERR_FILECLOSE, 0,
                  "Write error: X:\\full file, return code = 112 (Disk full).  Position = 12."}}},
        {"no such folder", JOBOUT_FILE, "C:\\NOWHERE\\PAGE.PCL", 1,
         {{UM_JOBERROR, ERR_FILEOPEN, 0,
           "Couldn't open C:\\NOWHERE\\PAGE.PCL file with wb parameter; position 10; reason: Path not found"}}},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each saving report carries the name of its own case's file, filled in here because the
        // rows share one start entry.
        for (Posted &p : c.reports)
            if (p.msg == UM_SAVINGFILE)
                p.text = c.pszFile;
        ja.fCancel = 0;
        ja.chOutput = c.chOutput;
        EXPECT_EQ(WritePclPage(&ja, c.pszFile), c.ulResult);
        EXPECT_EQ(ja.fCancel, c.ulResult);
        // Taking the reports empties the list, so each case sees just its own messages, in the
        // order they were posted.
        EXPECT_EQ(Reports(), c.reports);
    }
    // The encoder holds no half page after a failure: the next page is whole.
    ASSERT_EQ(WritePclPage(&ja, "AFTER.PCL"), 0u);
    EXPECT_EQ(DecodePcl(dir.Read("AFTER.PCL")).error, "");
}

}  // namespace
