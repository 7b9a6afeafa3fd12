#include "helpers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace {

struct BmpCase {
    L_INT format;
    const char *fileSays;      // `file` output
    const char *identifySays;  // ImageMagick's name of the variant
};

const BmpCase kBmpCases[] = {
    {LFMT_OS2_2, "OS/2", "BMP"},
    {LFMT_BMP, "Windows 3.x", "BMP3"},
    {LFMT_OS2, "OS/2 1.x", "BMP2"},
};

bool SamePixels(const IMGBITMAP *a, const IMGBITMAP *b, int tolerance)
{
    if (a->lWidth != b->lWidth || a->lHeight != b->lHeight) return false;
    for (int y = 0; y < a->lHeight; ++y)
        for (int x = 0; x < a->lWidth; ++x) {
            unsigned p = PixelRGB(a, x, y), q = PixelRGB(b, x, y);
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
    auto cb = [](IMGBITMAP *, L_UCHAR *, L_INT rows, void *user) -> L_INT {
        auto *c = static_cast<Count *>(user);
        c->rows += rows;
        ++c->calls;
        return 1;
    };
    ASSERT_EQ(L_LoadFile(path.c_str(), &back, 0, ORDER_RGB, 3, cb, &count), 1);
    EXPECT_EQ(count.rows, 40);
    EXPECT_GT(count.calls, 1);
    EXPECT_EQ(back.lOrder, ORDER_RGB);
    EXPECT_TRUE(SamePixels(&src, &back, 0));
    L_FreeBitmap(&back);
    ASSERT_EQ(L_LoadFile(path.c_str(), &back, 8, ORDER_RGB, 3, nullptr, nullptr), 1);
    EXPECT_EQ(back.lBitsPerPixel, 8);
    EXPECT_TRUE(SamePixels(&src, &back, 26));  // the 6x6x6 cube is 51 apart
    L_FreeBitmap(&back);
    auto stop = [](IMGBITMAP *, L_UCHAR *, L_INT, void *) -> L_INT { return 0; };
    EXPECT_EQ(L_LoadFile(path.c_str(), &back, 0, 0, 3, stop, nullptr), LERR_USER_ABORT);
    EXPECT_FALSE(back.bFlags & BMF_ALLOCATED);
    L_FreeBitmap(&src);
}

TEST(ImagingFiles, MissingAndUnavailable)
{
    IMGFILEINFO fi;
    EXPECT_EQ(L_FileInfo(TestOut("none.bmp").c_str(), &fi), LERR_FILE_NOT_FOUND);
    IMGBITMAP bmp;
    ASSERT_EQ(L_CreateBitmap(&bmp, TYPE_CONV, 8, 8, 1, 0, nullptr, 0), 1);
    for (L_INT f : {LFMT_CMP, LFMT_LEAD1BIT, LFMT_ICA_G4, LFMT_RAWICA_G4, LFMT_WFX_G3, LFMT_WFX_G4})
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
        size_t at;         // then overwrite 4 bytes here
        uint32_t value;
    };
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
        std::ofstream(path, std::ios::binary).write(b.data(), std::streamsize(b.size()));
        ExpectLoadRefused(path);
    }
    L_FreeBitmap(&src);
}
