// Page plans, page geometry, print-file modes and bitmap file checks.
#include "copier/print.h"

#include "copier_fixture.h"
#include "dos/dos_test.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using Docs = std::vector<std::vector<USHORT>>;

// One row of the planning table: the job settings going in, and the documents, queue copies and
// total expected back. Without PCL the total is the number of listed pages times cQueueCopies. For
// uncollated PCL pages the copies sit on the page itself, so cTotal can be larger than that
// product.
struct PlanCase {
    const char *what;
    USHORT usCommand;
    USHORT cItems;         // cPages, or cFiles for Print File
    USHORT cCopies;        // the copies setting
    BOOL fCollate, fTwoSided, fSecondSides, fOddPages, fPcl;
    Docs docs;             // page-file (or file) numbers, 0 = blank
    ULONG cQueueCopies;
    ULONG cTotal;
};

// The numbers show the order. Backs come out last sheet first, so 4 pages give 4, 2, and 3 pages
// give 0, 2 because the third front has nothing behind it. With fronts only, three pages live in
// files 1, 3 and 5: two-sided printing puts 1 and 5 on the fronts, then a blank and 3 on the
// backs. In the uncollated PCL backs a blank is listed once per copy, while file 2 is listed once
// and carries both copies.
const PlanCase aPlanCases[] = {
    {"collated 3 x 2", CMD_COPY, 3, 2, 1, 0, 0, 0, 0, {{1, 2, 3, 1, 2, 3}}, 1, 6},
    {"uncollated 3 x 2", CMD_COPY, 3, 2, 0, 0, 0, 0, 0, {{1}, {2}, {3}}, 2, 6},
    {"one copy", CMD_COPY, 2, 1, 0, 0, 0, 0, 0, {{1, 2}}, 1, 2},
    {"uncollated PCL pages carry their copies", CMD_COPY, 2, 3, 0, 0, 0, 0, 1, {{1}, {2}}, 1, 6},
    {"collated PCL", CMD_COPY, 2, 3, 1, 0, 0, 0, 1, {{1, 2, 1, 2, 1, 2}}, 1, 6},
    {"uncollated PCL files keep the queue copies", CMD_PRINTFILE, 2, 3, 0, 0, 0, 0, 1, {{1}, {2}}, 3, 6},
    {"two-sided fronts of 4", CMD_COPY, 4, 1, 0, 1, 0, 0, 0, {{1, 3}}, 1, 2},
    {"two-sided backs of 4", CMD_COPY, 4, 1, 0, 1, 1, 0, 0, {{4, 2}}, 1, 2},
    {"two-sided fronts of 3", CMD_COPY, 3, 1, 0, 1, 0, 0, 0, {{1, 3}}, 1, 2},
    {"two-sided backs of 3: blank behind the last", CMD_COPY, 3, 1, 0, 1, 1, 0, 0, {{0, 2}}, 1, 2},
    {"collated backs of 4 x 2", CMD_COPY, 4, 2, 1, 1, 1, 0, 0, {{4, 2, 4, 2}}, 1, 4},
    {"uncollated backs of 3 x 2", CMD_COPY, 3, 2, 0, 1, 1, 0, 0, {{0}, {2}}, 2, 4},
    {"uncollated PCL backs of 3 x 2", CMD_COPY, 3, 2, 0, 1, 1, 0, 1, {{0, 0}, {2}}, 1, 4},
    {"fronts only, one-sided", CMD_COPY, 3, 1, 0, 0, 0, 1, 0, {{1, 3, 5}}, 1, 3},
    {"fronts only, two-sided fronts", CMD_COPY, 3, 1, 0, 1, 0, 1, 0, {{1, 5}}, 1, 2},
    {"fronts only, two-sided backs", CMD_COPY, 3, 1, 0, 1, 1, 1, 0, {{0, 3}}, 1, 2},
    {"three files collated", CMD_PRINTFILE, 3, 2, 1, 0, 0, 0, 0, {{1, 2, 3, 1, 2, 3}}, 1, 6},
    {"viewer image", CMD_VIEWPRINT, 1, 1, 0, 0, 0, 0, 0, {{1}}, 1, 1},
    {"nothing", CMD_COPY, 0, 2, 1, 0, 0, 0, 0, {}, 1, 0},
};

// Each row goes through the same two steps as a job: PrintRequestOfJob reduces the job record to a
// request, and PlanPrintJob turns the request into documents. No printer or file is involved, so a
// failing row points at the planning alone.
TEST(PrintPlan, DocumentsPagesAndCopies)
{
    for (const PlanCase &c : aPlanCases) {
        SCOPED_TRACE(c.what);
        JOBATTR ja;
        // Zeroing first matters because the row sets only some of the record's fields; the rest
        // must not hold stack leftovers.
        memset(&ja, 0, sizeof(ja));
        ja.usCommand = c.usCommand;
        // For Print File the item count belongs in cFiles and the page count is one; for the other
        // commands cItems is the page count.
        ja.cPages = c.usCommand == CMD_PRINTFILE ? 1 : c.cItems;
        ja.cFiles = c.usCommand == CMD_PRINTFILE ? c.cItems : 0;
        // As the job start sets copies by collation.
        ja.cPasses = c.fCollate ? c.cCopies : 1;
        // Exactly one of cPasses and cCopies carries the copy count and the other is 1. Two
        // collated copies mean two passes of one copy each, two uncollated copies one pass of two.
        ja.cCopies = c.fCollate ? 1 : c.cCopies;
        ja.fCollate = c.fCollate;
        ja.fTwoSidedPrint = c.fTwoSided;
        ja.fSecondSides = c.fSecondSides;
        ja.fOddPages = c.fOddPages;
        ja.fPcl = c.fPcl;
        PRINTREQUEST req;
        PrintRequestOfJob(&ja, c.cItems, &req);
        PRINTPLAN plan;
        PlanPrintJob(&req, &plan);
        Docs docs;
        // Only the page numbers are copied out, so the whole plan can be compared with the row as
        // nested vectors.
        for (const PRINTDOC &d : plan.aDocs)
            docs.push_back(d.aPages);
        EXPECT_EQ(docs, c.docs);
        EXPECT_EQ(plan.cQueueCopies, c.cQueueCopies);
        EXPECT_EQ(plan.cTotal, c.cTotal);
        // The highest page file is checked only for copy jobs that have pages. With fronts only,
        // three pages use files 1, 3 and 5, so the highest is 2 * 3 - 1 = 5.
        if (c.usCommand == CMD_COPY && c.cItems) {
            EXPECT_EQ(plan.usHighestFile, c.fOddPages ? 2 * c.cItems - 1 : c.cItems);
        }
    }
}

TEST(PrintPlan, Names)
{
    CHAR sz[64];
    FormatDocName(sz, sizeof(sz), "Quillmar/2", 6);
    EXPECT_STREQ(sz, "Quillmar/2 6 pages");
    FormatDocName(sz, sizeof(sz), "Quillmar/2", 1);
    EXPECT_STREQ(sz, "Quillmar/2 1 page");
    // A size of 8 leaves room for seven characters and the terminator, so the name is cut to
    // "Quillma" and still ends properly.
    FormatDocName(sz, 8, "Quillmar/2", 1);
    EXPECT_STREQ(sz, "Quillma");
    snprintf(sz, sizeof(sz), PAGEFILE_FORMAT, USHORT(5));
    EXPECT_STREQ(sz, "Quill005.TMP");
}

// Inches are 16.16 fixed point and a twip is 1/1440 inch: 0x00088000 is 8.5 inches, and 8.5 * 1440
// = 12240. Results are cut, not rounded: 216 mm comes to about 12245.67 twips and gives 12245, and
// 210 mm to about 11905.51 and gives 11905.
TEST(PrintGeometry, UnitConversions)
{
    EXPECT_EQ(FixedInchesToTwips(0x00088000), 12240);
    EXPECT_EQ(MillimetresToFixedInches(216), FIXED(0x00088102));
    EXPECT_EQ(FixedInchesToTwips(MillimetresToFixedInches(216)), 12245);
    EXPECT_EQ(MillimetresToFixedInches(210), FIXED(0x00084489));
    EXPECT_EQ(FixedInchesToTwips(MillimetresToFixedInches(210)), 11905);
    EXPECT_EQ(MillimetresToFixedInches(0), 0);
    EXPECT_EQ(FixedInchesToTwips(0), 0);
}

TEST(PrintGeometry, ImagePlacement)
{
    struct Case {
        const char *what;
        // The initialisers below run in this order: image size in pels, pels per metre, scan
        // resolution in dots per inch, then the printable size in twips. A zero resolution means
        // that source is not known.
        IMAGEPLACE ip;
        POINTL ll, ur;
    } cases[] = {
        {"300 dpi page by pels per metre", {2550, 3300, 11811, 11811, 0, 0, 12240, 15840}, {0, 0}, {12240, 15840}},
        {"300 dpi page by scan resolution", {2550, 3300, 0, 0, 300, 300, 12240, 15840}, {0, 0}, {12240, 15840}},
        {"small image below the top offset", {300, 300, 0, 0, 300, 300, 12240, 15840}, {0, 13800}, {1440, 15240}},
        {"fitted image stays on the page", {1000, 2000, 0, 0, 0, 0, 12240, 15840}, {0, 0}, {7920, 15840}},
        {"no image", {0, 0, 0, 0, 0, 0, 12240, 15840}, {0, 15240}, {0, 15240}},
    };
    for (const Case &c : cases) {
        // The origin is the lower left corner, with y growing upwards. A 300 pel image at 300 dpi
        // is 1440 twips high; its top sits 600 below 15840, at 15240, and its bottom at 13800. A
        // full page of 15840 would reach -600 that way, so it is moved up to 0. With no resolution
        // at all, 1000 x 2000 pels are scaled to the page height, giving 7920 x 15840.
        SCOPED_TRACE(c.what);
        POINTL aptl[4];
        PlaceImage(&c.ip, POINTL{0, 0}, POINTL{c.ip.cxPrintable, c.ip.cyPrintable}, aptl);
        EXPECT_EQ(aptl[0].x, c.ll.x);
        EXPECT_EQ(aptl[0].y, c.ll.y);
        EXPECT_EQ(aptl[1].x, c.ur.x);
        EXPECT_EQ(aptl[1].y, c.ur.y);
        // The first two points are the target rectangle on the page, the last two the source
        // rectangle in image pels, which covers the whole image.
        EXPECT_EQ(aptl[2].x, 0);
        EXPECT_EQ(aptl[3].x, c.ip.cxImage);
        EXPECT_EQ(aptl[3].y, c.ip.cyImage);
    }
    // A bottom margin is the lowest a tall image goes.
    IMAGEPLACE tall = {1000, 2000, 0, 0, 0, 0, 12240, 15840};
    POINTL aptl[4];
    // The same image with the printable area shifted by the margins: the lower left corner has to
    // follow the area's own origin rather than stay at 0, 0.
    PlaceImage(&tall, POINTL{360, 720}, POINTL{360 + 12240, 720 + 15840}, aptl);
    EXPECT_EQ(aptl[0].x, 360);
    EXPECT_EQ(aptl[0].y, 720);
}

// ---- bitmap files ----------------------------------------------------------

void Put16(std::string &s, size_t at, USHORT v)
{
    // Low byte first, written by shifts so the result does not depend on the host's byte order.
    // The string must already reach past the position, since indexing does not grow it.
    s[at] = char(v & 0xFF);
    s[at + 1] = char(v >> 8);
}
void Put32(std::string &s, size_t at, ULONG v)
{
    for (int i = 0; i < 4; ++i)
        s[at + i] = char((v >> (8 * i)) & 0xFF);
}

// An 8 x 2 one-bit bitmap file; fArray puts it into a bitmap array.
std::string BitmapFile(bool f12Byte, bool fArray = false)
{
    // The offsets follow from the layout: file header 14, info header 12 or 40, two colour entries
    // of 3 or 4 bytes, then the pels. The long form has its pels at 14 + 40 + 8 = 62 and is 70
    // bytes in all; inside an array both numbers grow by 14.
    size_t offFile = fArray ? 14 : 0;
    size_t cbFix = f12Byte ? 12 : 40;
    size_t cbTable = 2 * (f12Byte ? 3 : 4);
    size_t offBits = offFile + 14 + cbFix + cbTable;
    // A row of 8 one-bit pels needs one byte but is padded to four, so two rows take 8 bytes.
    std::string s(offBits + 2 * 4, '\0');
    if (fArray) {
        s[0] = 'B', s[1] = 'A';
        Put32(s, 2, 14 + 14 + ULONG(cbFix));
    }
    s[offFile] = 'B', s[offFile + 1] = 'M';
    Put32(s, offFile + 2, ULONG(s.size()));
    // The pel offset counts from the start of the whole file, not from the "BM" header, so in an
    // array it includes the 14 bytes in front.
    Put32(s, offFile + 10, ULONG(offBits));
    size_t h = offFile + 14;
    Put32(s, h, ULONG(cbFix));
    if (f12Byte) {
        // The short header holds its sizes in 16-bit fields and has no place for a resolution,
        // which is why the 1.x case expects a resolution of 0.
        Put16(s, h + 4, 8), Put16(s, h + 6, 2), Put16(s, h + 8, 1), Put16(s, h + 10, 1);
    } else {
        Put32(s, h + 4, 8), Put32(s, h + 8, 2), Put16(s, h + 12, 1), Put16(s, h + 14, 1);
        // Horizontal and vertical pels per metre; 11811 is 300 dots per inch. Fields not written
        // here, such as compression, stay zero from the fill above.
        Put32(s, h + 24, 11811), Put32(s, h + 28, 11811);
    }
    s[offBits] = char(0xF0);
    return s;
}

TEST(PrintBitmapFile, EveryFieldAndOffsetIsChecked)
{
    std::string v2 = BitmapFile(false), v1 = BitmapFile(true), ba = BitmapFile(false, true);
    struct Case {
        const char *what;
        std::string bytes;
        ULONG ulProblem;
        ULONG ulXRes;
    } cases[] = {
        {"2.x bitmap", v2, 0, 11811},
        {"1.x bitmap", v1, 0, 0},
        {"bitmap array", ba, 0, 11811},
        {"icon", "IC" + v2.substr(2), ERR_BMPTYPE, 0},
        {"pels cut short", v2.substr(0, v2.size() - 1), ERR_BMPTYPE, 0},
        {"file header only", v2.substr(0, 14), ERR_BMPTYPE, 0},
        {"info header cut", v2.substr(0, 30), ERR_BMPTYPE, 0},
        {"two bytes", "BM", ERR_BMPTYPE, 0},
        {"array of nothing", "BA" + std::string(20, '\0'), ERR_BMPTYPE, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BMPFILEPARTS parts;
        // The length is passed separately, so a shortened string stands for a shortened file and
        // the parser has to stop at that length.
        EXPECT_EQ(ParseOs2Bitmap(reinterpret_cast<const BYTE *>(c.bytes.data()), ULONG(c.bytes.size()), &parts),
                  c.ulProblem);
        if (c.ulProblem == 0) {
            EXPECT_EQ(parts.cx, 8u);
            EXPECT_EQ(parts.cy, 2u);
            EXPECT_EQ(parts.cBitCount, 1);
            EXPECT_EQ(parts.ulXRes, c.ulXRes);
            EXPECT_EQ(parts.cbBits, 8u);
            // The pels must end exactly at the end of the file. This also holds for the array
            // case, which shows that the reported offset is counted from the file start.
            EXPECT_EQ(parts.offBits + parts.cbBits, c.bytes.size());
        }
    }
    // Fields that point outside the file, one at a time.
    struct Damage {
        // Positions are those of the 40-byte form: 10 is the pel offset, 14 the header size, 18
        // and 22 width and height, 26 planes, 28 bit count and 30 compression. Planes and bit
        // count are 16-bit fields, so f32 is false for them; a 32-bit write at 26 would overwrite
        // the bit count as well.
        const char *what;
        size_t at;
        ULONG value;
        bool f32;
    } damages[] = {
        {"pel offset past the end", 10, 0x7FFFFFFF, true},
        {"pel offset inside the header", 10, 20, true},
        {"header size too big", 14, 0x10000, true},
        {"header size of no form", 14, 13, true},
        {"huge width", 18, 0x40000000, true},
        {"huge height", 22, 0xFFFFFFFF, true},
        {"zero width", 18, 0, true},
        {"bit count 2", 28, 2, false},
        {"two planes", 26, 2, false},
        {"compressed", 30, 1, true},
        {"pel offset inside the colour table", 10, 14 + 40 + 4, true},
    };
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.what);
        // Starting from a fresh copy each time leaves one wrong field per case, so a rejection can
        // only come from that field.
        std::string s = v2;
        if (d.f32)
            Put32(s, d.at, d.value);
        else
            Put16(s, d.at, USHORT(d.value));
        BMPFILEPARTS parts;
        EXPECT_EQ(ParseOs2Bitmap(reinterpret_cast<const BYTE *>(s.data()), ULONG(s.size()), &parts), ULONG(ERR_BMPTYPE));
    }
}

// ---- file modes -------------------------------------------------------------

APIRET SetTypeEa(const char *pszPath, USHORT usType, const std::string &text)
{
    std::string value;
    auto word = [&value](USHORT w) {
        value += char(w & 0xFF);
        value += char(w >> 8);
    };
    // A multi-valued, multi-typed attribute: the type word, code page 0, a count of one, then the
    // single entry with its own type, length and text. "Plain Text" makes 10 bytes of words and 10
    // of text.
    word(EAT_MVMT), word(0), word(1), word(usType), word(USHORT(text.size()));
    value += text;
    // The sizes are the list length (4), the fixed part of one entry (8), the name with its
    // terminator (6) and the value. The length at the front counts itself, so it is the size of
    // the whole buffer.
    std::vector<BYTE> list(4 + 8 + 6 + value.size());
    ULONG cbList = ULONG(list.size());
    memcpy(list.data(), &cbList, 4);
    // The name length leaves out the terminator, though the copy of ".TYPE" below brings all six
    // bytes.
    list[4 + 5] = 5;
    USHORT cbValue = USHORT(value.size());
    memcpy(list.data() + 4 + 6, &cbValue, 2);
    memcpy(list.data() + 4 + 8, ".TYPE", 6);
    memcpy(list.data() + 4 + 8 + 6, value.data(), value.size());
    EAOP2 eaop{nullptr, reinterpret_cast<PFEA2LIST>(list.data()), 0};
    return DosSetPathInfo(pszPath, FIL_QUERYEASIZE, &eaop, sizeof eaop, 0);
}

TEST(PrintFileMode, ByExtensionLibraryAttributeAndFirstBytes)
{
    ScratchDir dir;
    // Bare file names in this test resolve on drive C, so the scratch directory has to be mapped
    // before the first bitmap is saved.
    dos::test::SetDriveMap({{'C', dir.Path()}}, 'C');
    IMGBITMAP bmp;
    ASSERT_EQ(L_CreateBitmap(&bmp, TYPE_CONV, 16, 8, 1, ORDER_RGB, nullptr, 0), LSUCCESS);
    ASSERT_EQ(L_SaveBitmap("PAGE.TMP", &bmp, LFMT_OS2_2, 1, 0), LSUCCESS);
    // A real bitmap under a PCL extension: the table expects FM_PCL, so the extension wins over
    // the contents.
    ASSERT_EQ(L_SaveBitmap("PAGE.pcl", &bmp, LFMT_OS2_2, 1, 0), LSUCCESS);
    L_FreeBitmap(&bmp);
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // escape.
    dir.Write("RAW.PCL", "\x1b" "E");
    dir.Write("macro.Mcr", "x");
    dir.Write("array.dat", "BA" + std::string(30, 'x'));
    dir.Write("bm.dat", "BMxx");
    dir.Write("bad.BMP", "not a bitmap");
    // The explicit length of 5 is needed because the first byte is zero, which would end an
    // ordinary C string at once.
    dir.Write("meta.dat", std::string("\x00\x20\xD3\xA8\xA8", 5) + "rest");
    dir.Write("notes.TXT", "text");
    dir.Write("typed.dat", "some words");
    dir.Write("typedbm.dat", "zz");
    dir.Write("longtype.dat", "zz");
    dir.Write("short.dat", "B");
    dir.Write("empty.dat", "");
    // A name that merely equals the extension has no dot and must not count as a PCL file.
    dir.Write("PCL", "x");
    ASSERT_EQ(SetTypeEa("typed.dat", EAT_ASCII, "Plain Text"), NO_ERROR);
    ASSERT_EQ(SetTypeEa("typedbm.dat", EAT_BITMAP, "Bitmap"), NO_ERROR);
    ASSERT_EQ(SetTypeEa("longtype.dat", EAT_ASCII, std::string(80, 'L')), NO_ERROR);

    struct Case {
        const char *file;
        ULONG ulMode;
    } cases[] = {
        {"RAW.PCL", FM_PCL},      {"macro.Mcr", FM_PCL},       {"PAGE.pcl", FM_PCL},
        {"PAGE.TMP", FM_IMAGE},   {"array.dat", FM_BITMAP},    {"bm.dat", FM_BITMAP},
        {"bad.BMP", FM_BITMAP},   {"meta.dat", FM_METAFILE},   {"notes.TXT", FM_TEXT},
        {"typed.dat", FM_TEXT},   {"typedbm.dat", FM_BITMAP},  {"longtype.dat", 0},
        {"short.dat", 0},         {"empty.dat", 0},            {"missing.dat", 0},
        {"PCL", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        IMGFILEINFO fi;
        EXPECT_EQ(PrintFileModeOf(c.file, &fi), c.ulMode);
    }
    dos::test::ResetDriveState();
}

TEST(PrintProblem, TextsNameTheCallCodeAndPosition)
{
    BoxScript boxes;
    ShowProblem(HWND_DESKTOP, IDS_SPLQUERYQUEUE, 2150, 110);
    ShowProblem(HWND_DESKTOP, IDS_NOPRINTERS, 0, 0);
    ShowProblem(HWND_DESKTOP, IDS_DOSSUBALLOC, 8, 108);
    ASSERT_EQ(boxes.Shown().size(), 3u);
    EXPECT_EQ(boxes.Shown()[0].title, "PROBLEM");
    EXPECT_EQ(boxes.Shown()[0].text, "SplQueryQueue error: return code = 2150.  Position = 110.");
    EXPECT_EQ(boxes.Shown()[1].text, "No printers installed.");
    // Only the start is compared, because the amount of available memory at the end differs from
    // run to run.
    EXPECT_EQ(boxes.Shown()[2].text.rfind("DosSubAllocMem error: return code = 8.  Position = 108.  Available = ", 0),
              0u);
}

}  // namespace
