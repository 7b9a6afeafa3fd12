// Saves on a file system that fills up: the save fails with a write error
// and leaves the old file as it was, or no file, and nothing else.
#include "helpers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A 32 KB tmpfs of its own (root only; the test is skipped elsewhere).
class FullDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One per test: ctest runs them side by side.
        dir = TestOut(std::string("full-") + testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that died on the way leaves its file system mounted.
        ::umount2(dir.c_str(), MNT_DETACH);
        fs::create_directories(dir);
        if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=32k") != 0)
            GTEST_SKIP() << "cannot mount a small tmpfs here";
        mounted = true;
    }
    void TearDown() override
    {
        if (mounted) ::umount(dir.c_str());
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        return names;
    }
    static std::string Read(const fs::path &p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    fs::path dir;
    bool mounted = false;
};

// Noise does not compress: every format writes more than the disk holds.
void MakeNoise(IMGBITMAP *bmp, int bpp, int w, int h, unsigned seed)
{
    ASSERT_EQ(L_CreateBitmap(bmp, TYPE_CONV, w, h, bpp, ORDER_BGR, nullptr, 0), 1);
    std::mt19937 rng(seed);
    std::vector<L_UCHAR> row(size_t(w) * 4);
    int cb = (w * bpp + 7) / 8;
    for (int y = 0; y < h; ++y) {
        for (int i = 0; i < cb; ++i) row[size_t(i)] = L_UCHAR(rng());
        L_PutBitmapRow(bmp, row.data(), y, cb);
    }
}

void SetPage(L_INT page)
{
    IMGFILEOPTIONS o{};
    o.lPageNumber = page;
    ASSERT_EQ(L_SetExtFileOption(&o), 1);
}

}  // namespace

TEST_F(FullDisk, NewFileAndOverwriteLeaveNoPartOfAFile)
{
    struct Case {
        L_INT format;
        int bpp;
    };
    const Case cases[] = {
        {LFMT_OS2_2, 24}, {LFMT_BMP, 8},    {LFMT_OS2, 24},   {LFMT_CALS, 1},  {LFMT_CCITT, 1},
        {LFMT_CCITT_G3_1D, 1}, {LFMT_CCITT_G3_2D, 1}, {LFMT_CCITT_G4, 1}, {LFMT_EPS, 8}, {LFMT_IMG, 1},
        {LFMT_JFIF, 24},  {LFMT_JTIF, 24},  {LFMT_MAC, 1},    {LFMT_MSP, 1},   {LFMT_PCT, 24},
        {LFMT_PCX, 24},   {LFMT_PNG, 24},   {LFMT_PSD, 24},   {LFMT_RAS, 24},  {LFMT_TGA, 24},
        {LFMT_TIF, 24},   {LFMT_TIFLZW, 24}, {LFMT_WMF, 24},  {LFMT_WPG, 8},
        {LFMT_TGA, 16},   {LFMT_TGA, 32},   {LFMT_RAS, 32},   {LFMT_TIF, 16},  {LFMT_ICA_G4, 1},
        {LFMT_RAWICA_G4, 1},
    };
    const std::string old = "the file that was there";
    for (const Case &c : cases) {
        for (bool fExisting : {false, true}) {
            SCOPED_TRACE(testing::Message() << "format " << c.format << (fExisting ? " over a file" : " new"));
            fs::path target = dir / ("page" + std::to_string(c.format));
            if (fExisting) std::ofstream(target, std::ios::binary) << old;
            IMGBITMAP src;
            // 1-bit pages at MacPaint's full page, the largest it takes.
            MakeNoise(&src, c.bpp, c.bpp == 1 ? 576 : 200, c.bpp == 1 ? 720 : 200, unsigned(c.format));
            EXPECT_EQ(L_SaveBitmap(target.c_str(), &src, c.format, c.bpp, 2), LERR_FILE_WRITE);
            L_FreeBitmap(&src);
            if (fExisting) {
                EXPECT_TRUE(Read(target) == old) << "the old file changed";
                EXPECT_EQ(Names(), std::vector<std::string>{target.filename().string()});
            } else {
                EXPECT_TRUE(Names().empty()) << Names().front();
            }
            std::error_code ec;
            fs::remove(target, ec);
        }
    }
}

// An appended page needs the old pages written again beside them: when that
// or the new page does not fit, the multipage file stays as it was.
TEST_F(FullDisk, FailedAppendKeepsTheMultipageFile)
{
    struct Case {
        L_INT format;
        int firstSide, secondSide;  // 1-bit noise pages, pixels square
    };
    const Case cases[] = {
        {LFMT_TIF, 64, 720},       // the new page does not fit
        {LFMT_TIF, 400, 64},       // the copy of the old page does not fit
        {LFMT_CCITT_G4, 64, 720},
        {LFMT_PCX, 64, 720},       // a PCX that would become a DCX
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " pages " << c.firstSide << ", " << c.secondSide);
        fs::path target = dir / "multi";
        IMGBITMAP first, second;
        MakeNoise(&first, 1, c.firstSide, c.firstSide, 1);
        MakeNoise(&second, 1, c.secondSide, c.secondSide, 2);
        ASSERT_EQ(L_SaveBitmap(target.c_str(), &first, c.format, 1, 0), 1);
        std::string before = Read(target);
        SetPage(2);
        EXPECT_EQ(L_SaveBitmap(target.c_str(), &second, c.format, 1, 0), LERR_FILE_WRITE);
        EXPECT_TRUE(Read(target) == before) << "the multipage file changed";
        EXPECT_EQ(Names(), std::vector<std::string>{"multi"});
        SetPage(PAGE_QUERY_COUNT);
        IMGFILEINFO fi;
        ASSERT_EQ(L_FileInfo(target.c_str(), &fi), 1);
        EXPECT_EQ(fi.lTotalPages, 1);
        L_FreeBitmap(&first);
        L_FreeBitmap(&second);
        fs::remove(target);
    }
}
