/*
 * Saves small generated bitmaps through the L_ file calls and checks what comes back: size, page
 * count, format number and pixels. MakeBitmap fills a source, L_SaveBitmap writes it under
 * TestOut, and L_FileInfo or L_LoadFile reads it again for Near or a direct comparison. Further
 * tests cover refused input, byte order and compressed size. SetPage leaves a page number behind
 * for the next file call, so it has to come directly before the call it is meant for. The tests
 * free their bitmaps themselves with L_FreeBitmap.
 */
#include "helpers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace {

// One format with the depths it is saved at. The tolerance is the largest difference allowed in a
// single colour channel, so 0 demands exact pixels.
struct Case {
    L_INT format;
    const char *ext;
    std::vector<int> depths;
    int tolerance;  // per channel; lossy formats
};

// The round-trip test builds file names from format number, depth and extension, so formats that
// share "tif" still get separate files. Rows with a tolerance above 0 are all 24-bit JPEG kinds.
const Case kCases[] = {
    {LFMT_TIF, "tif", {1, 8, 16, 24}, 0},
    {LFMT_TIFLZW, "tif", {1, 8, 24}, 0},
    {LFMT_CCITT, "tif", {1}, 0},
    {LFMT_CCITT_G3_1D, "tif", {1}, 0},
    {LFMT_CCITT_G3_2D, "tif", {1}, 0},
    {LFMT_CCITT_G4, "tif", {1}, 0},
    {LFMT_JTIF, "jtf", {24}, 40},
    {LFMT_LEAD1JTIF, "jtf", {24}, 60},
    {LFMT_JFIF, "jff", {24}, 40},
    {LFMT_LEAD1JFIF, "jff", {24}, 60},
    {LFMT_LEAD2JFIF, "jff", {24}, 60},
    {LFMT_PNG, "png", {1, 4, 8, 24}, 0},
    {LFMT_PCX, "pcx", {1, 4, 8, 24}, 0},
    {LFMT_TGA, "tga", {8, 24}, 0},
    {LFMT_RAS, "ras", {1, 8, 24}, 0},
    {LFMT_PSD, "psd", {8, 24}, 0},
    {LFMT_PCT, "pct", {8, 24}, 0},
    {LFMT_CALS, "cal", {1}, 0},
    {LFMT_EPS, "eps", {8}, 0},
    {LFMT_MSP, "msp", {1}, 0},
    {LFMT_IMG, "img", {1}, 0},
    {LFMT_WPG, "wpg", {1, 4, 8}, 0},
    {LFMT_WMF, "wmf", {8, 24}, 0},
};

// Smooth colours so that JPEG stays within its tolerance.
void Smooth(IMGBITMAP *bmp)
{
    // Only 16 and 24 bits are filled here. At other depths the function leaves the bitmap
    // untouched, which is why MakeBitmap sends 8 bits and less to FillPattern.
    int bpp = bmp->lBitsPerPixel;
    std::vector<L_UCHAR> row(size_t(bmp->lWidth) * 4 + 4);
    for (int y = 0; y < bmp->lHeight; ++y) {
        for (int x = 0; x < bmp->lWidth; ++x) {
            if (bpp == 24) {
                // The first two channels rise by 4 per pixel across and per row down, and the
                // third stays at 128. In a 45 by 19 bitmap they end at 176 and 72. In a wider one
                // the ramp wraps to 0 at x = 64.
                row[3 * x] = L_UCHAR(x * 4);
                row[3 * x + 1] = L_UCHAR(y * 4);
                row[3 * x + 2] = L_UCHAR(128);
            } else if (bpp == 16) {
                // Packs three 5-bit fields, then stores the low byte first. For x = 1, y = 2 the
                // value is 1024 + 64 + 7 = 1095, or 0x447, stored as 0x47, 0x04.
                unsigned v = (unsigned(x & 31) << 10) | (unsigned(y & 31) << 5) | 7;
                row[2 * x] = L_UCHAR(v);
                row[2 * x + 1] = L_UCHAR(v >> 8);
            }
        }
        // The length is the row's bits rounded up to whole bytes: 45 pixels take 135 bytes at 24
        // bits and 90 at 16. The buffer holds four bytes per pixel and a little more, so both fit.
        if (bpp >= 16) L_PutBitmapRow(bmp, row.data(), y, (bmp->lWidth * bpp + 7) / 8);
    }
}

// Compares two bitmaps pixel by pixel and stops at the first one out of tolerance, so a bad file
// gives one failure message rather than hundreds.
bool Near(const IMGBITMAP *a, const IMGBITMAP *b, int tol)
{
    EXPECT_EQ(a->lWidth, b->lWidth);
    EXPECT_EQ(a->lHeight, b->lHeight);
    // The size expectations above do not end the function. This return does, and it keeps the
    // loops from reading pixels of b that lie outside it.
    if (a->lWidth != b->lWidth || a->lHeight != b->lHeight) return false;
    for (int y = 0; y < a->lHeight; ++y)
        for (int x = 0; x < a->lWidth; ++x) {
            unsigned p = PixelRGB(a, x, y), q = PixelRGB(b, x, y);
            // The shifts 0, 8 and 16 pick out one channel each. With a tolerance of 40, channel
            // values 100 and 140 still pass, while 100 and 141 fail.
            for (int s = 0; s < 24; s += 8)
                if (std::abs(int((p >> s) & 255) - int((q >> s) & 255)) > tol) {
                    // The coordinates go out before std::hex is set, so they print in decimal and
                    // only the two pixel values in hexadecimal.
                    ADD_FAILURE() << "at " << x << "," << y << std::hex << " " << p << " vs " << q;
                    return false;
                }
        }
    return true;
}

// Creates a BGR bitmap and fills it with a pattern that suits its depth. It returns void because
// the ASSERT macros need that. The caller owns the bitmap and releases it with L_FreeBitmap.
void MakeBitmap(IMGBITMAP *bmp, int bpp, int w, int h)
{
    ASSERT_EQ(L_CreateBitmap(bmp, TYPE_CONV, w, h, bpp, ORDER_BGR, nullptr, 0), 1);
    if (bpp <= 8) FillPattern(bmp);
    else Smooth(bmp);
}

// Sets the page number that the next save, load or info call takes up. The other option fields are
// zeroed by the empty initialiser.
void SetPage(L_INT page)
{
    IMGFILEOPTIONS o{};
    o.lPageNumber = page;
    ASSERT_EQ(L_SetExtFileOption(&o), 1);
}

}  // namespace

TEST(ImagingFormats, RoundTripEveryBuildableFormat)
{
    for (const Case &c : kCases) {
        for (int bpp : c.depths) {
            SCOPED_TRACE(testing::Message() << "format " << c.format << " bpp " << bpp);
            IMGBITMAP src, back;
            // 45 pixels is no multiple of 8, so at 1 and 4 bits the last byte of a row is only
            // partly used, and mistakes in row padding show up in the comparison.
            MakeBitmap(&src, bpp, 45, 19);
            std::string path = TestOut("rt_" + std::to_string(c.format) + "_" + std::to_string(bpp) + "." + c.ext);
            ASSERT_EQ(L_SaveBitmap(path.c_str(), &src, c.format, bpp, 10), 1);
            IMGFILEINFO fi;
            ASSERT_EQ(L_FileInfo(path.c_str(), &fi), 1);
            EXPECT_EQ(fi.lWidth, 45);
            EXPECT_EQ(fi.lHeight, 19);
            EXPECT_EQ(fi.lTotalPages, 1);
            // Loaded in BGR, the order MakeBitmap gave the source, so both bitmaps reach Near laid
            // out alike.
            ASSERT_EQ(L_LoadFile(path.c_str(), &back, 0, ORDER_BGR, 3, nullptr, nullptr), 1);
            EXPECT_TRUE(Near(&src, &back, c.tolerance));
            L_FreeBitmap(&src);
            L_FreeBitmap(&back);
        }
    }
}

TEST(ImagingFormats, FormatNumbersComeBack)
{
    const L_INT formats[] = {LFMT_TIF, LFMT_TIFLZW, LFMT_CCITT, LFMT_CCITT_G3_1D, LFMT_CCITT_G3_2D, LFMT_CCITT_G4,
                             LFMT_JTIF, LFMT_LEAD1JTIF, LFMT_LEAD2JTIF, LFMT_JFIF, LFMT_LEAD1JFIF, LFMT_LEAD2JFIF,
                             LFMT_PNG, LFMT_PCX, LFMT_TGA, LFMT_RAS, LFMT_PSD, LFMT_PCT, LFMT_CALS, LFMT_EPS,
                             LFMT_MAC, LFMT_MSP, LFMT_IMG, LFMT_WPG, LFMT_WMF};
    for (L_INT f : formats) {
        SCOPED_TRACE(f);
        IMGBITMAP src;
        // The JPEG kinds are saved at 24 bits, EPS and TGA at 8, and the rest at 1. The
        // conditionals chain from left to right, so a format that matches none of the comparisons
        // gets 1.
        int bpp = (f == LFMT_JTIF || f == LFMT_LEAD1JTIF || f == LFMT_LEAD2JTIF || f == LFMT_JFIF ||
                   f == LFMT_LEAD1JFIF || f == LFMT_LEAD2JFIF) ? 24 : f == LFMT_EPS || f == LFMT_TGA ? 8 : 1;
        MakeBitmap(&src, bpp, 32, 32);
        // Nearly every format is written with the same extension, so the name gives L_FileInfo no
        // hint and the number has to come from the contents. TGA has no signature at its start and
        // gets its own extension on the next line.
        std::string path = TestOut("num_" + std::to_string(f) + ".img");
        if (f == LFMT_TGA) path = TestOut("num.tga");
        ASSERT_EQ(L_SaveBitmap(path.c_str(), &src, f, bpp, 20), 1);
        IMGFILEINFO fi;
        ASSERT_EQ(L_FileInfo(path.c_str(), &fi), 1);
        EXPECT_EQ(fi.bFormat, f);
        L_FreeBitmap(&src);
    }
}

TEST(ImagingFormats, MultipageAppendAndPageCount)
{
    for (L_INT f : {LFMT_TIF, LFMT_CCITT_G4, LFMT_PCX}) {
        SCOPED_TRACE(f);
        std::string path = TestOut("multi_" + std::to_string(f));
        // A file left by an earlier run is removed, so the page count depends only on the saves
        // below.
        std::remove(path.c_str());
        IMGBITMAP pages[3];
        for (int i = 0; i < 3; ++i) {
            // Each page has its own size, 40 by 10, 41 by 11 and 42 by 12, so a page loaded from
            // the wrong place already fails the size check in Near.
            MakeBitmap(&pages[i], 1, 40 + i, 10 + i);
            // The first save goes without a page number and starts the file. The third page is
            // saved with number 2 as well, and the count of 3 below shows that it is added behind
            // page 2 instead of replacing it.
            if (i > 0) SetPage(2);
            ASSERT_EQ(L_SaveBitmap(path.c_str(), &pages[i], f, 1, 0), 1);
        }
        // L_FileInfo reports the full count after this request, which has to be set again for each
        // query.
        SetPage(PAGE_QUERY_COUNT);
        IMGFILEINFO fi;
        ASSERT_EQ(L_FileInfo(path.c_str(), &fi), 1);
        EXPECT_EQ(fi.lTotalPages, 3);
        for (int i = 0; i < 3; ++i) {
            IMGBITMAP back;
            SetPage(i + 1);
            ASSERT_EQ(L_LoadFile(path.c_str(), &back, 0, 0, 3, nullptr, nullptr), 1);
            EXPECT_TRUE(Near(&pages[i], &back, 0));
            L_FreeBitmap(&back);
        }
        // The page number is used up: a plain save overwrites.
        ASSERT_EQ(L_SaveBitmap(path.c_str(), &pages[0], f, 1, 0), 1);
        ASSERT_EQ(L_FileInfo(path.c_str(), &fi), 1);
        EXPECT_EQ(fi.lTotalPages, 1);
        for (IMGBITMAP &p : pages) L_FreeBitmap(&p);
    }
}

TEST(ImagingFormats, QualityFactorChecked)
{
    IMGBITMAP src;
    MakeBitmap(&src, 24, 16, 16);
    // 0 and 1 lie below the accepted factors and 256 above them, while 10, used by the round
    // trips, is accepted.
    for (L_INT q : {0, 1, 256})
        EXPECT_EQ(L_SaveBitmap(TestOut("q.jff").c_str(), &src, LFMT_JFIF, 24, q), LERR_INVALID_QFACTOR) << q;
    L_FreeBitmap(&src);
}

TEST(ImagingFormats, TruncatedFilesFail)
{
    for (L_INT f : {LFMT_TIF, LFMT_TIFLZW, LFMT_CCITT_G4, LFMT_JTIF, LFMT_JFIF, LFMT_PNG, LFMT_PCX, LFMT_EPS, LFMT_BMP,
                    LFMT_ICA_G4, LFMT_RAWICA_G4}) {
        SCOPED_TRACE(f);
        IMGBITMAP src;
        int bpp = f == LFMT_JFIF || f == LFMT_JTIF ? 24 : f == LFMT_EPS ? 8 : 1;
        MakeBitmap(&src, bpp, 300, 200);
        std::string path = TestOut("trunc_" + std::to_string(f));
        ASSERT_EQ(L_SaveBitmap(path.c_str(), &src, f, bpp, 10), 1);
        std::ifstream in(path, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        // The file is closed before the loop below rewrites it under the same name.
        in.close();
        for (size_t keep : {size_t(8), bytes.size() / 3}) {
            // The stream is a temporary, so it is flushed and closed at the end of this statement
            // and the load sees the shortened file. Each pass writes from the bytes kept in
            // memory, so the second cut does not depend on the first.
            std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(keep));
            // Zeroed first, so that the flag test after a failed load reads a defined value even
            // if the loader never touched the bitmap.
            IMGBITMAP back{};
            L_INT rc = L_LoadFile(path.c_str(), &back, 0, 0, 3, nullptr, nullptr);
            // A page that breaks off is refused, never a page of blank rows.
            EXPECT_LT(rc, 0) << "kept " << keep << " of " << bytes.size() << " bytes";
            if (rc == 1) L_FreeBitmap(&back);
            else EXPECT_FALSE(back.bFlags & BMF_ALLOCATED);
        }
        L_FreeBitmap(&src);
    }
}

// Scan bitmaps are RGB: a saver that takes them without a converted copy
// must write exactly the file that the same picture in BGR gives, and a load
// in RGB order must give the RGB rows back.
TEST(ImagingFormats, RgbAndBgrBitmapsWriteTheSameFile)
{
    const struct { L_INT format; const char *ext; bool lossless; } cases[] = {
        {LFMT_TIF, "tif", true}, {LFMT_TIFLZW, "tif", true}, {LFMT_JTIF, "jtf", false},
        {LFMT_JFIF, "jff", false}, {LFMT_PNG, "png", true}, {LFMT_BMP, "bmp", true}, {LFMT_PCX, "pcx", true},
    };
    const int w = 45, h = 19;
    IMGBITMAP rgb, bgr;
    ASSERT_EQ(L_CreateBitmap(&rgb, TYPE_CONV, w, h, 24, ORDER_RGB, nullptr, 0), 1);
    ASSERT_EQ(L_CreateBitmap(&bgr, TYPE_CONV, w, h, 24, ORDER_BGR, nullptr, 0), 1);
    std::vector<L_UCHAR> row(size_t(w) * 3), swapped(row.size());
    for (int y = 0; y < h; ++y) {
        // The values wrap at 256, which gives busy rows with three different channels: at y = 0
        // bytes 0, 1 and 2 are 0, 37 and 74. A swapped red and blue therefore cannot go unnoticed.
        for (int i = 0; i < 3 * w; ++i) row[size_t(i)] = L_UCHAR(i * 37 + y * 11 + (i * y) % 7);
        // Reverses the three bytes of each pixel, so both bitmaps show the same picture: 0, 37, 74
        // in the RGB row becomes 74, 37, 0 in the BGR row.
        for (int x = 0; x < w; ++x)
            for (int s = 0; s < 3; ++s) swapped[size_t(3 * x + s)] = row[size_t(3 * x + 2 - s)];
        L_PutBitmapRow(&rgb, row.data(), y, 3 * w);
        L_PutBitmapRow(&bgr, swapped.data(), y, 3 * w);
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format);
        std::string a = TestOut("order_rgb." + std::string(c.ext)), b = TestOut("order_bgr." + std::string(c.ext));
        ASSERT_EQ(L_SaveBitmap(a.c_str(), &rgb, c.format, 24, 10), 1);
        ASSERT_EQ(L_SaveBitmap(b.c_str(), &bgr, c.format, 24, 10), 1);
        std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
        std::string da((std::istreambuf_iterator<char>(fa)), {}), db((std::istreambuf_iterator<char>(fb)), {});
        EXPECT_FALSE(da.empty());
        EXPECT_TRUE(da == db) << "the RGB bitmap's file differs";
        IMGBITMAP back;
        ASSERT_EQ(L_LoadFile(a.c_str(), &back, 0, ORDER_RGB, 3, nullptr, nullptr), 1);
        EXPECT_EQ(back.lOrder, ORDER_RGB);
        EXPECT_TRUE(Near(&rgb, &back, c.lossless ? 0 : 40));
        if (c.lossless) {
            // Near compares colours. This compares the raw row bytes too, and so catches a load
            // that reports RGB but leaves its rows in another order.
            std::vector<L_UCHAR> got(row.size()), want(row.size());
            for (int y = 0; y < h; ++y) {
                L_GetBitmapRow(&back, got.data(), y, 3 * w);
                L_GetBitmapRow(&rgb, want.data(), y, 3 * w);
                ASSERT_EQ(got, want) << "row " << y;
            }
        }
        L_FreeBitmap(&back);
    }
    L_FreeBitmap(&rgb);
    L_FreeBitmap(&bgr);
}

// LZW with horizontal differencing: a smooth scan (a photo, a grey page)
// packs to well under its raw pixels, and an outside reader undoes the
// differencing to the same pixels.
TEST(ImagingFormats, LzwTiffOfSmoothPagesIsSmallAndReadsBackEqual)
{
    if (!HaveTool("tifftopnm")) GTEST_SKIP() << "tifftopnm (netpbm) not installed";
    for (int bpp : {8, 24}) {
        SCOPED_TRACE(testing::Message() << "bpp " << bpp);
        const int w = 300, h = 200;
        IMGBITMAP src;
        ASSERT_EQ(L_CreateBitmap(&src, TYPE_CONV, w, h, bpp, ORDER_RGB, nullptr, 0), 1);
        std::vector<L_UCHAR> row(size_t(w) * 3);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // A slow ramp plus a ripple of 0 to 4, so neighbours differ a little, as in a
                // scan. At y = 0 the first four values are 0, 2, 5 and 3. Near the far corner the
                // sum passes 255 and wraps.
                L_UCHAR v = L_UCHAR((x * 3 + y * 2) / 4 + ((x * 7 + y * 13) % 5));
                if (bpp == 8) row[size_t(x)] = v;
                else for (int s = 0; s < 3; ++s) row[size_t(3 * x + s)] = L_UCHAR(v + s * 40 + (y >> 3));
            }
            L_PutBitmapRow(&src, row.data(), y, w * bpp / 8);
        }
        std::string path = TestOut("lzw_smooth_" + std::to_string(bpp) + ".tif");
        ASSERT_EQ(L_SaveBitmap(path.c_str(), &src, LFMT_TIFLZW, bpp, 10), 1);
        // The limit is half the raw pixels: 30000 bytes at 8 bits and 90000 at 24.
        EXPECT_LT(std::filesystem::file_size(path), size_t(w) * h * bpp / 8 / 2);
        PnmPicture pic = ReadWithTool("tifftopnm", path);
        ASSERT_EQ(pic.error, "");
        ASSERT_EQ(pic.width, w);
        ASSERT_EQ(pic.height, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(pic.At(x, y), PixelRGB(&src, x, y)) << "at " << x << "," << y;
        L_FreeBitmap(&src);
    }
}
