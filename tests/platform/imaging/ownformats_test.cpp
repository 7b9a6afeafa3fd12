// Our own coders: other programs read what we write, DCX pages, MacPaint's
// fixed page, and damaged files.
#include "helpers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace {

// Allocates a bitmap and fills it; the caller frees it. The 24-bit picture replaces the shared
// pattern with a plain gradient: from one pixel to the next each channel moves by 87 modulo 256. A
// failed assertion here ends only this helper, not the test that called it.
void Make(IMGBITMAP *bmp, int bpp, int w, int h)
{
    ASSERT_EQ(L_CreateBitmap(bmp, TYPE_CONV, w, h, bpp, ORDER_BGR, nullptr, 0), 1);
    FillPattern(bmp);
    if (bpp == 24) {
        std::vector<L_UCHAR> row(size_t(w) * 3);
        for (int y = 0; y < h; ++y) {
            for (int i = 0; i < w * 3; ++i) row[size_t(i)] = L_UCHAR(i * 29 + y * 5);
            L_PutBitmapRow(bmp, row.data(), y, w * 3);
        }
    }
}

// Chooses the page for the next load, save or information call. The tests set it again right
// before each call that names a page and do not count on it lasting.
void SetPage(L_INT page)
{
    IMGFILEOPTIONS o{};
    o.lPageNumber = page;
    L_SetExtFileOption(&o);
}

// Pixels of `got` equal `want` where `want` has them, white elsewhere.
void ExpectPixels(const IMGBITMAP *want, const IMGBITMAP *got)
{
    // The loaded picture may be larger than the source, as MacPaint's full page is, but never
    // smaller.
    ASSERT_GE(got->lWidth, want->lWidth);
    ASSERT_GE(got->lHeight, want->lHeight);
    // Both loops stop after three wrong pixels, so a badly decoded picture does not flood the log.
    int bad = 0;
    for (int y = 0; y < got->lHeight && bad < 3; ++y)
        for (int x = 0; x < got->lWidth && bad < 3; ++x) {
            unsigned expect = x < want->lWidth && y < want->lHeight ? PixelRGB(want, x, y) : 0xFFFFFF;
            unsigned p = PixelRGB(got, x, y);
            if (p != expect) {
                ++bad;
                ADD_FAILURE() << "pixel " << x << "," << y << std::hex << ": " << p << " vs " << expect;
            }
        }
}

std::vector<char> ReadAll(const std::string &path)
{
    // A file that cannot be opened gives an empty vector, not an error.
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), {});
}

void WriteAll(const std::string &path, const std::vector<char> &b)
{
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // the caller loads it.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(b.data(), std::streamsize(b.size()));
}

}  // namespace

// ImageMagick (or netpbm, where it has the reader) decodes our files to the
// same pixels; `file` names the PCX and DCX.
TEST(ImagingOwnFormats, OtherReadersSeeOurPixels)
{
    if (!HaveTool("convert")) GTEST_SKIP() << "no ImageMagick";
    struct Case {
        L_INT format;
        int bpp;
        const char *ext;
        const char *magick;  // identify's name, or nullptr
        const char *tool;    // a netpbm reader writing PNM; nullptr: convert
    };
    // ImageMagick 6.9.11 reads 1-bit PCX and MacPaint inverted or shifted
    // (its own files too); netpbm reads them as written.
    const Case cases[] = {
        {LFMT_PCX, 1, "pcx", "PCX", "pcxtoppm"}, {LFMT_PCX, 4, "pcx", "PCX", nullptr},
        {LFMT_PCX, 8, "pcx", "PCX", nullptr},    {LFMT_PCX, 24, "pcx", "PCX", nullptr},
        {LFMT_WPG, 1, "wpg", "WPG", nullptr},    {LFMT_WPG, 4, "wpg", "WPG", nullptr},
        {LFMT_WPG, 8, "wpg", "WPG", nullptr},    {LFMT_MAC, 1, "mac", "MAC", "macptopbm"},
        {LFMT_IMG, 1, "img", nullptr, "gemtopnm"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " bpp " << c.bpp);
        // Without its netpbm reader a case is passed over, and the rest still run.
        if (c.tool && !HaveTool(c.tool)) {
            continue;
        }
        IMGBITMAP src, back;
        // An odd width makes the last byte of a row partly used: 61 pixels take 8 bytes at 1 bit
        // with 5 bits used in the last, and 31 bytes at 4 bits with half of the last used.
        Make(&src, c.bpp, 61, 23);
        std::string path = TestOut("other_" + std::to_string(c.format) + "_" + std::to_string(c.bpp) + "." + c.ext);
        std::string png = path + ".png";
        ASSERT_EQ(L_SaveBitmap(path.c_str(), &src, c.format, c.bpp, 0), 1);
        // The prefix tells ImageMagick which reader to use instead of leaving it to detect the
        // format.
        std::string prefix = c.format == LFMT_MAC ? "MAC:" : "";
        if (c.magick) {
            // The format string prints a name and a space per image, so the match also proves
            // there is one image. Error output is merged in, and a warning from the tool fails the
            // comparison too.
            EXPECT_EQ(RunTool("identify -format '%m ' '" + prefix + path + "' 2>&1"), std::string(c.magick) + " ");
        }
        // PNG24 makes convert write plain RGB, whatever depth our file had, so the comparison does
        // not hang on a palette it picks.
        if (c.tool) RunTool(std::string(c.tool) + " '" + path + "' 2>/dev/null | convert - PNG24:'" + png + "' 2>&1");
        else RunTool("convert '" + prefix + path + "' PNG24:'" + png + "' 2>&1");
        if (c.format == LFMT_PCX) {
            EXPECT_NE(RunTool("file -b '" + path + "'").find("PCX"), std::string::npos);
        }
        ASSERT_EQ(L_LoadFile(png.c_str(), &back, 0, ORDER_BGR, 3, nullptr, nullptr), 1);
        ExpectPixels(&src, &back);
        L_FreeBitmap(&back);
        L_FreeBitmap(&src);
    }
}

// ImageMagick draws a metafile at its own density: only its name is checked.
TEST(ImagingOwnFormats, ImageMagickReadsOurMetafile)
{
    if (!HaveTool("identify")) GTEST_SKIP() << "no ImageMagick";
    for (int bpp : {8, 24}) {
        IMGBITMAP src;
        Make(&src, bpp, 64, 32);
        std::string path = TestOut("meta_" + std::to_string(bpp) + ".wmf");
        ASSERT_EQ(L_SaveBitmap(path.c_str(), &src, LFMT_WMF, bpp, 0), 1);
        // The format string has no space here, so a second image or a warning would lengthen the
        // text and fail the match.
        EXPECT_EQ(RunTool("identify -format '%m' '" + path + "' 2>&1"), "WMF") << bpp;
        L_FreeBitmap(&src);
    }
}

// Saves four pages of different depth to one path, then reads them back one by one. Each page also
// has its own size, 30 by 12 up to 33 by 15, so pages in the wrong order cannot pass.
TEST(ImagingOwnFormats, DcxPagesForEveryDepthAndOthersCountThem)
{
    std::string path = TestOut("pages.dcx");
    // Starts with no file, so the four pages counted below all come from this run.
    std::remove(path.c_str());
    const int depths[] = {1, 4, 8, 24};
    IMGBITMAP pages[4];
    for (int i = 0; i < 4; ++i) {
        Make(&pages[i], depths[i], 30 + i, 12 + i);
        // The first save names no page and makes the file; the later ones append as pages 2 to 4.
        if (i) SetPage(i + 1);
        // The depth argument is 0, and the checks below expect each page to keep the depth of its
        // bitmap.
        ASSERT_EQ(L_SaveBitmap(path.c_str(), &pages[i], LFMT_PCX, 0, 0), 1);
    }
    SetPage(PAGE_QUERY_COUNT);
    IMGFILEINFO fi;
    ASSERT_EQ(L_FileInfo(path.c_str(), &fi), 1);
    EXPECT_EQ(fi.lTotalPages, 4);
    // The format reported is still PCX, although the file now holds several pages.
    EXPECT_EQ(fi.bFormat, LFMT_PCX);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        IMGBITMAP back;
        SetPage(i + 1);
        ASSERT_EQ(L_FileInfo(path.c_str(), &fi), 1);
        EXPECT_EQ(fi.lBitsPerPixel, depths[i]);
        SetPage(i + 1);
        ASSERT_EQ(L_LoadFile(path.c_str(), &back, 0, ORDER_BGR, 3, nullptr, nullptr), 1);
        EXPECT_EQ(back.lBitsPerPixel, depths[i]);
        ExpectPixels(&pages[i], &back);
        L_FreeBitmap(&back);
    }
    // One past the last page must be refused, not answered with the nearest page.
    SetPage(5);
    IMGBITMAP none{};
    EXPECT_EQ(L_LoadFile(path.c_str(), &none, 0, 0, 3, nullptr, nullptr), LERR_INVALID_PARAMETER);
    if (HaveTool("identify")) {
        // The widths 30 to 33 in this order show that another program walks the page table as we
        // do.
        EXPECT_EQ(RunTool("identify -format '%m %w,' '" + path + "' 2>&1"), "DCX 30,DCX 31,DCX 32,DCX 33,");
    }
    for (IMGBITMAP &p : pages) L_FreeBitmap(&p);
}

TEST(ImagingOwnFormats, DcxWithAFullTableRefusesAnotherPage)
{
    IMGBITMAP one;
    Make(&one, 1, 16, 4);
    std::string pcx = TestOut("one.pcx");
    ASSERT_EQ(L_SaveBitmap(pcx.c_str(), &one, LFMT_PCX, 1, 0), 1);
    // A table of two slots: one page and the terminating 0.
    std::vector<char> page = ReadAll(pcx), dcx = {char(0xB1), 0x68, char(0xDE), 0x3A, 12, 0, 0, 0, 0, 0, 0, 0};
    // The page begins at byte 12, right behind the 4-byte signature and two 4-byte slots, which is
    // the offset stored in the first slot. A second page would need the slot of the terminating 0,
    // and a longer table would run into the page data.
    dcx.insert(dcx.end(), page.begin(), page.end());
    std::string path = TestOut("full.dcx");
    WriteAll(path, dcx);
    SetPage(2);
    EXPECT_EQ(L_SaveBitmap(path.c_str(), &one, LFMT_PCX, 1, 0), LERR_INVALID_PARAMETER);
    // The refused save must leave the file the same byte for byte; the load after it shows that
    // the page can still be read.
    EXPECT_EQ(ReadAll(path), dcx);
    IMGBITMAP back;
    ASSERT_EQ(L_LoadFile(path.c_str(), &back, 0, 0, 3, nullptr, nullptr), 1);
    ExpectPixels(&one, &back);
    L_FreeBitmap(&back);
    L_FreeBitmap(&one);
}

TEST(ImagingOwnFormats, MacPaintIsOneFixedPage)
{
    IMGBITMAP small, big, back;
    Make(&small, 1, 100, 50);
    std::string path = TestOut("page.mac");
    ASSERT_EQ(L_SaveBitmap(path.c_str(), &small, LFMT_MAC, 1, 0), 1);
    IMGFILEINFO fi;
    ASSERT_EQ(L_FileInfo(path.c_str(), &fi), 1);
    EXPECT_EQ(fi.bFormat, LFMT_MAC);
    EXPECT_EQ(fi.lWidth, 576);
    EXPECT_EQ(fi.lHeight, 720);
    ASSERT_EQ(L_LoadFile(path.c_str(), &back, 0, 0, 3, nullptr, nullptr), 1);
    // The source covers 100 by 50 of the 576 by 720 page; the comparison expects white everywhere
    // else.
    ExpectPixels(&small, &back);
    L_FreeBitmap(&back);
    // One pixel wider than the page, with a height that fits, so the width alone causes the
    // refusal.
    Make(&big, 1, 577, 10);
    EXPECT_EQ(L_SaveBitmap(TestOut("big.mac").c_str(), &big, LFMT_MAC, 1, 0), LERR_INVALID_SIZE);
    L_FreeBitmap(&big);
    L_FreeBitmap(&small);
}

// Damaged copies of a good file: each must fail to load, never crash or
// hand back a bitmap.
TEST(ImagingOwnFormats, DamagedFilesFail)
{
    // One change to a good file. The cut is made before the bytes are written, so an entry uses
    // one or the other: after a cut there is no room left at `at`.
    struct Damage {
        size_t at;      // overwrite from here
        std::vector<uint8_t> bytes;
        bool cut;       // keep only up to `at`
    };
    struct Case {
        const char *name;
        L_INT format;
        int bpp;
        std::vector<Damage> damages;
    };
    // The offsets belong to the files our coders write for the 120 by 40 picture below. If a coder
    // or the fill pattern changes, check that each entry still hits what it was meant to damage.
    const Case cases[] = {
        {"pcx", LFMT_PCX, 8, {{400, {}, true}, {8, {0xFF, 0xFF, 0xFF, 0xFF}, false}, {66, {1, 0}, false}, {65, {2}, false}}},
        {"pcx 24", LFMT_PCX, 24, {{128, {}, true}, {65, {9}, false}}},
        {"mac", LFMT_MAC, 1, {{1000, {}, true}, {512, {0x7F}, false}}},
        {"msp", LFMT_MSP, 1, {{300, {}, true}, {32, {0xFF, 0xFF}, false}, {4, {0xFF, 0xFF, 0xFF, 0xFF}, false}}},
        {"img", LFMT_IMG, 1, {{60, {}, true}, {16, {0, 0, 7}, false}, {12, {0xFF, 0xFF, 0xFF, 0xFF}, false}}},
        {"wpg", LFMT_WPG, 8, {{700, {}, true}, {818, {0, 5}, false}, {808, {0xFF, 0xFF, 0xFF, 0xFF}, false}}},
        {"wmf", LFMT_WMF, 8, {{900, {}, true}, {92, {0xFF, 0xFF, 0xFF, 0x7F}, false}, {104, {0xFF, 0xFF, 0, 0}, false}}},
    };
    for (const Case &c : cases) {
        IMGBITMAP src;
        Make(&src, c.bpp, 120, 40);
        std::string good = TestOut(std::string("good_") + c.name + ".bin");
        ASSERT_EQ(L_SaveBitmap(good.c_str(), &src, c.format, c.bpp, 0), 1);
        std::vector<char> bytes = ReadAll(good);
        for (size_t i = 0; i < c.damages.size(); ++i) {
            const Damage &d = c.damages[i];
            SCOPED_TRACE(testing::Message() << c.name << " damage " << i);
            // Each damage starts from a fresh copy, so a refusal is due to this entry alone.
            std::vector<char> b = bytes;
            // With an offset past the end, a cut would lengthen the file with zeros instead of
            // shortening it.
            ASSERT_LT(d.at, b.size());
            if (d.cut) b.resize(d.at);
            for (size_t k = 0; k < d.bytes.size(); ++k) b[d.at + k] = char(d.bytes[k]);
            std::string path = TestOut(std::string("bad_") + c.name + ".bin");
            WriteAll(path, b);
            ExpectLoadRefused(path);
        }
        L_FreeBitmap(&src);
    }
}
