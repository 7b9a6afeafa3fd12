/*
 * Saves generated bitmaps as BMP files and checks what comes back, both through the library's own
 * loader and through independent readers. A test fills a bitmap with FillPattern, writes it under
 * TestOut with L_SaveBitmap, then compares colours obtained with PixelRGB, so a palette index and
 * a direct colour count as equal when they show the same RGB. The OS/2 and Windows variants come
 * from one table that the round-trip test and the outside-reader test both walk. Other tests cover
 * conversion and callbacks during a load, error codes, and files damaged on purpose. Missing
 * outside tools reduce the checks instead of failing them.
 */
#include "helpers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace {

struct BmpCase {
    L_INT format;
    // Searched for as a substring, so "OS/2" would also match "OS/2 1.x"; ImageMagick's name and
    // L_FileInfo's format tell those two variants apart.
    const char *fileSays;      // `file` output
    const char *identifySays;  // ImageMagick's name of the variant
};

const BmpCase kBmpCases[] = {
    {LFMT_OS2_2, "OS/2", "BMP"},
    {LFMT_BMP, "Windows 3.x", "BMP3"},
    {LFMT_OS2, "OS/2 1.x", "BMP2"},
};

// Sizes must match exactly, while each colour channel may differ by up to the tolerance,
// inclusive. The first pixel outside it is reported and ends the comparison, so one broken image
// does not flood the log.
bool SamePixels(const IMGBITMAP *a, const IMGBITMAP *b, int tolerance)
{
    if (a->lWidth != b->lWidth || a->lHeight != b->lHeight) return false;
    for (int y = 0; y < a->lHeight; ++y)
        for (int x = 0; x < a->lWidth; ++x) {
            unsigned p = PixelRGB(a, x, y), q = PixelRGB(b, x, y);
            // Shifts of 0, 8 and 16 compare blue, green and red separately; a difference of the
            // whole 24-bit numbers would weigh red far above blue.
            for (int s = 0; s < 24; s += 8)
                if (std::abs(int((p >> s) & 255) - int((q >> s) & 255)) > tolerance) {
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << p << " vs " << q;
                    return false;
                }
        }
    return true;
}

}  // namespace

TEST(ImagingBmp, SaveIdentifyLoadEveryDepth)
{
    bool haveFile = HaveTool("file"), haveIdentify = HaveTool("identify");
    for (const BmpCase &c : kBmpCases) {
        for (int bpp : {1, 4, 8, 24}) {
            SCOPED_TRACE(testing::Message() << "format " << c.format << " bpp " << bpp);
            IMGBITMAP src, back;
            // A width of 33 makes rows end off a byte or 4-byte boundary: 1 bit needs 33 bits in 8
            // bytes, 4 bits 17 bytes in 20, 8 bits 33 in 36, and 24 bits 99 in 100. Wrong padding
            // would shift the rows after the first.
            ASSERT_EQ(L_CreateBitmap(&src, TYPE_CONV, 33, 7, bpp, ORDER_BGR, nullptr, 0), 1);
            FillPattern(&src);
            std::string path = TestOut("bmp_" + std::to_string(c.format) + "_" + std::to_string(bpp) + ".bmp");
            ASSERT_EQ(L_SaveBitmap(path.c_str(), &src, c.format, bpp, 0), 1);
            if (haveFile) {
                EXPECT_NE(RunTool("file -b '" + path + "'").find(c.fileSays), std::string::npos);
            }
            if (haveIdentify) {
                std::string id = RunTool("identify -format '%m %w %h' '" + path + "' 2>&1");
                EXPECT_EQ(id, std::string(c.identifySays == std::string("BMP") ? "BMP" : c.identifySays) + " 33 7");
            }
            IMGFILEINFO fi;
            ASSERT_EQ(L_FileInfo(path.c_str(), &fi), 1);
            EXPECT_EQ(fi.bFormat, c.format);
            EXPECT_EQ(fi.lBitsPerPixel, bpp);
            EXPECT_EQ(fi.lTotalPages, 1);
            ASSERT_EQ(L_LoadFile(path.c_str(), &back, 0, ORDER_BGR, LOADFILE_ALLOCATE | LOADFILE_STORE, nullptr, nullptr), 1);
            EXPECT_EQ(back.lBitsPerPixel, bpp);
            EXPECT_TRUE(SamePixels(&src, &back, 0));
            L_FreeBitmap(&src);
            L_FreeBitmap(&back);
        }
    }
}

TEST(ImagingBmp, LoadConvertsDepthOrderAndCallsBack)
{
    IMGBITMAP src, back;
    ASSERT_EQ(L_CreateBitmap(&src, TYPE_CONV, 40, 40, 24, ORDER_RGB, nullptr, 0), 1);
    FillPattern(&src);
    std::string path = TestOut("rgb24.bmp");
    ASSERT_EQ(L_SaveBitmap(path.c_str(), &src, LFMT_OS2_2, 0, 0), 1);
    struct Count { int rows = 0, calls = 0; } count;
    // The lambda captures nothing, so it can serve as a plain function pointer; its counters
    // travel through the user pointer instead. Returning 1 lets the load go on.
    auto cb = [](IMGBITMAP *, L_UCHAR *, L_INT rows, void *user) -> L_INT {
        auto *c = static_cast<Count *>(user);
        c->rows += rows;
        ++c->calls;
        return 1;
    };
    ASSERT_EQ(L_LoadFile(path.c_str(), &back, 0, ORDER_RGB, 3, cb, &count), 1);
    EXPECT_EQ(count.rows, 40);
    // The rows must arrive in several pieces that add up to 40, not in one call for the whole
    // image.
    EXPECT_GT(count.calls, 1);
    EXPECT_EQ(back.lOrder, ORDER_RGB);
    EXPECT_TRUE(SamePixels(&src, &back, 0));
    L_FreeBitmap(&back);
    ASSERT_EQ(L_LoadFile(path.c_str(), &back, 8, ORDER_RGB, 3, nullptr, nullptr), 1);
    EXPECT_EQ(back.lBitsPerPixel, 8);
    // With levels 51 apart, no channel value is more than 25 from its nearest level, so 26 accepts
    // nearest-colour rounding with one to spare.
    EXPECT_TRUE(SamePixels(&src, &back, 26));  // the 6x6x6 cube is 51 apart
    L_FreeBitmap(&back);
    auto stop = [](IMGBITMAP *, L_UCHAR *, L_INT, void *) -> L_INT { return 0; };
    EXPECT_EQ(L_LoadFile(path.c_str(), &back, 0, 0, 3, stop, nullptr), LERR_USER_ABORT);
    // An aborted load must leave no allocation behind, which is why this bitmap is not freed here.
    EXPECT_FALSE(back.bFlags & BMF_ALLOCATED);
    L_FreeBitmap(&src);
}

TEST(ImagingFiles, MissingAndUnavailable)
{
    IMGFILEINFO fi;
    EXPECT_EQ(L_FileInfo(TestOut("none.bmp").c_str(), &fi), LERR_FILE_NOT_FOUND);
    IMGBITMAP bmp;
    ASSERT_EQ(L_CreateBitmap(&bmp, TYPE_CONV, 8, 8, 1, 0, nullptr, 0), 1);
    // Known formats that cannot be written answer differently from a number that names no format,
    // tested next.
    for (L_INT f : {LFMT_CMP, LFMT_LEAD1BIT, LFMT_WFX_G3, LFMT_WFX_G4})
        EXPECT_EQ(L_SaveBitmap(TestOut("x.bin").c_str(), &bmp, f, 0, 2), LERR_FORMAT_NOT_AVAILABLE) << f;
    EXPECT_EQ(L_SaveBitmap(TestOut("x.bin").c_str(), &bmp, 12345, 0, 2), LERR_INVALID_FORMAT);
    L_FreeBitmap(&bmp);
}

TEST(ImagingFiles, DamagedFilesFailCleanly)
{
    IMGBITMAP src;
    ASSERT_EQ(L_CreateBitmap(&src, TYPE_CONV, 50, 20, 8, ORDER_BGR, nullptr, 0), 1);
    FillPattern(&src);
    std::string good = TestOut("good.bmp");
    ASSERT_EQ(L_SaveBitmap(good.c_str(), &src, LFMT_BMP, 8, 0), 1);
    std::ifstream in(good, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    struct Damage {
        const char *name;
        size_t cut;        // keep this many bytes (0 = all)
        // 0 means no overwrite, so the first bytes of the file cannot be patched through this
        // table.
        size_t at;         // then overwrite 4 bytes here
        uint32_t value;
    };
    // Offsets count from the file's start, with the info header at 14. With a full 256-colour
    // table pixels begin at 54 + 1024 = 1078, so keeping 1500 bytes ends inside the ninth 52-byte
    // row. The "bits" value spans two fields: 1 goes into the bit count at 28 and 7 into the low
    // half of the compression at 30.
    const Damage damages[] = {
        {"cut header", 20, 0, 0},       {"cut palette", 200, 0, 0},
        {"cut pixels", 1500, 0, 0},     {"huge width", 0, 18, 0x7FFFFFFF},
        {"huge height", 0, 22, 0xFFFF0000}, {"offset past end", 0, 10, 0x00FFFFFF},
        {"header size", 0, 14, 9999},   {"bits", 0, 28, 0x00070001},
        {"colours used", 0, 46, 100000},
    };
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.name);
        std::vector<char> b = bytes;
        if (d.cut) b.resize(d.cut);
        if (d.at) for (int i = 0; i < 4; ++i) b[d.at + size_t(i)] = char(d.value >> (8 * i));
        std::string path = TestOut("damaged.bmp");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the loader opens it.
        std::ofstream(path, std::ios::binary).write(b.data(), std::streamsize(b.size()));
        ExpectLoadRefused(path);
    }
    L_FreeBitmap(&src);
}

namespace {

// Reads a little-endian number of up to 4 bytes, starting from its highest byte. There is no
// bounds check: callers must have compared the size first.
uint32_t Le(const std::vector<uint8_t> &b, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + size_t(i)];
    return v;
}

// An OS/2 2.x bitmap read by the layout of BITMAPFILEHEADER2 and
// BITMAPINFOHEADER2: 32-bit cx and cy, RGB2 colour entries of four bytes,
// uncompressed rows bottom-up.
PnmPicture ReadOs2v2ByItsDefinition(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
    PnmPicture pic;
    // 78 is the 14-byte file header plus the 64-byte info header. The size test comes first so
    // that the reads after it stay inside the buffer.
    if (b.size() < 78 || b[0] != 'B' || b[1] != 'M' || Le(b, 14, 4) != 64) {
        pic.error = "not a BITMAPINFOHEADER2 of 64 bytes";
        return pic;
    }
    uint32_t offBits = Le(b, 10, 4), cx = Le(b, 18, 4), cy = Le(b, 22, 4);
    uint32_t planes = Le(b, 26, 2), bits = Le(b, 28, 2), compression = Le(b, 30, 4), used = Le(b, 46, 4);
    if (planes != 1 || compression != 0 || Le(b, 70, 4) != 0 /* ulColorEncoding RGB */ ||
        Le(b, 58, 2) != 0 /* usRecording bottom-up */) {
        pic.error = "fields outside what this reader knows";
        return pic;
    }
    // A count of 0 stands for the full table, such as 16 entries at 4 bits; 24-bit files have
    // none.
    uint32_t entries = bits <= 8 ? (used ? used : 1u << bits) : 0;
    // Rounds a row up to whole 32-bit words: 37 pels of 24 bits are 888 bits, hence 28 words or
    // 112 bytes.
    size_t stride = (size_t(cx) * bits + 31) / 32 * 4;
    if (offBits < 78 + 4 * entries || b.size() < offBits + stride * cy) {
        pic.error = "table or rows cut short";
        return pic;
    }
    pic.width = int(cx);
    pic.height = int(cy);
    pic.rgb.resize(size_t(cx) * cy);
    auto entry = [&](uint32_t i) { return Le(b, 78 + 4 * size_t(i), 3); };  // B, G, R -> 0xRRGGBB
    for (uint32_t y = 0; y < cy; ++y) {
        // The picture runs top-down and the file bottom-up: for 9 rows, y = 0 takes file row 8.
        size_t row = offBits + stride * (cy - 1 - y);
        for (uint32_t x = 0; x < cx; ++x) {
            uint32_t c;
            // Packed pels start at the high end of a byte. At 4 bits an even x takes the upper
            // half; at 1 bit x = 10 is bit 5 of byte 1.
            if (bits == 24) c = Le(b, row + 3 * size_t(x), 3);
            else if (bits == 8) c = entry(b[row + x]);
            else if (bits == 4) c = entry((b[row + x / 2] >> (x % 2 ? 0 : 4)) & 15);
            else c = entry((b[row + x / 8] >> (7 - x % 8)) & 1);
            pic.rgb[size_t(y) * cx + x] = c;
        }
    }
    return pic;
}

}  // namespace

// Other readers see our pixels at every depth.  netpbm 11.1's bmptopnm
// takes the 64-byte OS/2 2.x header for one with 16-bit fields ("says height
// is zero") and ImageMagick 6.9.11 reads its colour table as 3-byte entries:
// the OS/2 2.x file is read here by the layout that defines it.
TEST(ImagingBmp, OtherReadersSeeEveryDepth)
{
    const bool haveNetpbm = HaveTool("bmptopnm");
    for (const BmpCase &c : kBmpCases) {
        // Only the OS/2 2.x file can be checked without netpbm, since its reader is in this file.
        if (c.format != LFMT_OS2_2 && !haveNetpbm) continue;
        for (int bpp : {1, 4, 8, 24}) {
            SCOPED_TRACE(testing::Message() << "format " << c.format << " bpp " << bpp);
            IMGBITMAP src;
            ASSERT_EQ(L_CreateBitmap(&src, TYPE_CONV, 37, 9, bpp, ORDER_BGR, nullptr, 0), 1);
            FillPattern(&src);
            // White at index 0 exposes a reader or writer that ignores the colour table and takes
            // 0 for black.
            if (bpp == 1) {
                L_RGBQUAD pal[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
                L_PutBitmapColors(&src, 0, 2, pal);
            }
            std::string path = TestOut("bmpout_" + std::to_string(c.format) + "_" + std::to_string(bpp) + ".bmp");
            ASSERT_EQ(L_SaveBitmap(path.c_str(), &src, c.format, bpp, 0), 1);
            PnmPicture pic = c.format == LFMT_OS2_2 ? ReadOs2v2ByItsDefinition(path) : ReadWithTool("bmptopnm", path);
            ASSERT_EQ(pic.error, "");
            ASSERT_EQ(pic.width, 37);
            ASSERT_EQ(pic.height, 9);
            // Counts every mismatch but reports only the first three.
            int bad = 0;
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < 37; ++x)
                    if (pic.At(x, y) != PixelRGB(&src, x, y) && ++bad <= 3)
                        ADD_FAILURE() << "pixel " << x << "," << y << std::hex << ": " << pic.At(x, y) << " for "
                                      << PixelRGB(&src, x, y);
            L_FreeBitmap(&src);
        }
    }
}
