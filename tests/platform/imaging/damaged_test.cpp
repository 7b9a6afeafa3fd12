// Damaged files kept in the tree: each is answered within bounded memory and
// CPU (the checker runs under those limits) and refused with the layer's code.
#include "helpers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace {

struct Damaged {
    const char *file;
    L_INT info;  // what L_FileInfo and L_LoadFile answer
    L_INT load;
};

// zero-planes.pcx: 139 bytes claiming 40449 x 45313 in 0 planes.
// huge-chunk.png: 201 bytes claiming 16000 x 20000 RGB, then a 2 GB chunk.
// huge-render.wpg: 58 bytes of WPG 2 whose bitmap ImageMagick renders 7000 x 7000.
// huge-samples.tif: 65025 bits per sample, 35580 samples per pixel.
// Tiny files whose pages would take gigabytes, and whose data runs out:
// prog-grey-cut.jpg: 143 bytes, progressive grey 32000 x 32000, cut 8 bytes
//   into its first scan; prog-rgb-cut.jpg: 244 bytes, progressive RGB
//   18000 x 18000; baseline-cut.jpg: 631 bytes, baseline RGB 18000 x 18000.
// lzw-tiles-empty.tif: 174 bytes, 16000 x 16000 RGB in four LZW tiles of a
//   byte each; strip-empty.tif: 132 bytes, the same uncompressed in one strip
//   of 4 bytes; jpeg-strip-empty.tif: the same in a JPEG strip of 4 bytes.
// rle8-cut.bmp: 30000 x 30000 RLE8 whose runs stop without an end of bitmap.
const Damaged kDamaged[] = {
    {"zero-planes.pcx", LERR_INVALID_BITS, LERR_INVALID_BITS},
    {"huge-chunk.png", LERR_FILE_READ, LERR_FILE_READ},
    {"huge-render.wpg", LERR_INVALID_SIZE, LERR_INVALID_SIZE},
    {"huge-samples.tif", LERR_INVALID_BITS, LERR_INVALID_BITS},
    {"prog-grey-cut.jpg", LERR_FILE_READ, LERR_FILE_READ},
    {"prog-rgb-cut.jpg", LERR_FILE_READ, LERR_FILE_READ},
    {"baseline-cut.jpg", LERR_FILE_READ, LERR_FILE_READ},
    {"lzw-tiles-empty.tif", LERR_FILE_READ, LERR_FILE_READ},
    {"strip-empty.tif", LERR_FILE_READ, LERR_FILE_READ},
    {"jpeg-strip-empty.tif", LERR_FILE_READ, LERR_FILE_READ},
    {"rle8-cut.bmp", LERR_FILE_READ, LERR_FILE_READ},
};

// A damaged file is answered in this much memory, whatever it claims.
constexpr long kDamagedPeakMB = 64;

std::string RunChecker(const std::string &path)
{
    // Few malloc arenas and threads: their reserved address space is no
    // memory the load uses.
    std::string cmd = "MALLOC_ARENA_MAX=2 OMP_NUM_THREADS=2 '" QM_LOAD_CHECK "' '" + path + "' 2>&1; echo status $?";
    std::unique_ptr<FILE, int (*)(FILE *)> p(popen(cmd.c_str(), "r"), pclose);
    std::string out;
    std::array<char, 256> buf;
    while (p && std::fgets(buf.data(), int(buf.size()), p.get())) out += buf.data();
    return out;
}

TEST(ImagingDamaged, RefusedWithinBounds)
{
    for (const Damaged &d : kDamaged) {
        SCOPED_TRACE(d.file);
        std::string path = std::string(QM_TEST_DATA) + "/imaging/damaged/" + d.file;
        char want[128];
        std::snprintf(want, sizeof want, "info %d load %d 0 0 0\npeak ", int(d.info), int(d.load));
        std::string got = RunChecker(path);
        ASSERT_EQ(got.substr(0, std::strlen(want)), want) << got;
        long peak = std::atol(got.c_str() + std::strlen(want));
        EXPECT_LE(peak, kDamagedPeakMB) << "MB held answering it";
        EXPECT_NE(got.find("\nstatus 0\n"), std::string::npos) << got;
        IMGFILEINFO fi;
        EXPECT_EQ(L_FileInfo(path.c_str(), &fi), d.info);
        ExpectLoadRefused(path);
    }
}

// The caps that refuse those files still take the largest page the scanner
// gives: Legal at 600 dpi, 24 bits, through ImageMagick (a Targa here).
TEST(ImagingDamaged, TheLargestScannedPageStillLoadsThroughMagick)
{
    std::string path = std::string(getenv("QM_TEST_OUT")) + "/legal600.tga";
    std::string cmd = "/usr/bin/convert -size 5100x8400 xc:'#336699' -type TrueColor -compress RLE '" + path + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    IMGBITMAP bmp{};
    ASSERT_EQ(L_LoadFile(path.c_str(), &bmp, 0, ORDER_BGR, LOADFILE_ALLOCATE | LOADFILE_STORE, nullptr, nullptr), 1);
    EXPECT_EQ(bmp.lWidth, 5100);
    EXPECT_EQ(bmp.lHeight, 8400);
    EXPECT_EQ(bmp.lBitsPerPixel, 24);
    L_FreeBitmap(&bmp);
    std::remove(path.c_str());
}

}  // namespace

namespace {

// A progressive JPEG whose one scan codes each block's DC difference as a
// single 0 bit (category 0 has the one code, one bit long): a flat grey
// page of w x h from (blocks + 7) / 8 bytes of zeros, of which `keep` are
// written.
std::string DcOnlyProgressiveJpeg(int w, int h, size_t keep)
{
    std::string j = "\xFF\xD8";
    j += std::string("\xFF\xDB\x00\x43\x00", 5) + std::string(64, '\x01');
    j += std::string("\xFF\xC2\x00\x0B\x08", 5);
    j += char(h >> 8); j += char(h); j += char(w >> 8); j += char(w);
    j += std::string("\x01\x01\x11\x00", 4);
    j += std::string("\xFF\xC4\x00\x14\x00\x01", 6) + std::string(15, '\x00') + std::string(1, '\x00');
    j += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x00\x00", 10);
    size_t blocks = size_t((w + 7) / 8) * size_t((h + 7) / 8);
    j += std::string(std::min(keep, (blocks + 7) / 8), '\x00');
    j += "\xFF\xD9";
    return j;
}

std::string WriteFile(const std::string &name, const std::string &bytes)
{
    std::string path = TestOut(name).string();
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return path;
}

}  // namespace

// The bounds above take every real progressive file: one that holds its
// data loads; the same cut short is refused; one whose coefficients alone
// would take gigabytes is refused by libjpeg's memory bound before it
// allocates them (in this process, with no limit of the kernel's).
TEST(ImagingDamaged, ProgressiveJpegsWithinTheirDataAndMemory)
{
    const size_t all = ~size_t(0);
    std::string whole = WriteFile("dc-only.jpg", DcOnlyProgressiveJpeg(2000, 1600, all));
    IMGFILEINFO fi;
    ASSERT_EQ(L_FileInfo(whole.c_str(), &fi), 1);
    EXPECT_STREQ(fi.szCompression, "JPEG progressive");
    IMGBITMAP bmp{};
    ASSERT_EQ(L_LoadFile(whole.c_str(), &bmp, 0, ORDER_BGR, LOADFILE_ALLOCATE | LOADFILE_STORE, nullptr, nullptr), 1);
    EXPECT_EQ(bmp.lWidth, 2000);
    EXPECT_EQ(bmp.lBitsPerPixel, 8);
    EXPECT_EQ(PixelRGB(&bmp, 1999, 1599), 0x808080u);
    L_FreeBitmap(&bmp);

    std::string cut = WriteFile("dc-only-cut.jpg", DcOnlyProgressiveJpeg(2000, 1600, 3000));
    EXPECT_EQ(L_LoadFile(cut.c_str(), &bmp, 0, ORDER_BGR, LOADFILE_ALLOCATE | LOADFILE_STORE, nullptr, nullptr),
              LERR_FILE_READ);
    EXPECT_FALSE(bmp.bFlags & BMF_ALLOCATED);

    // 32000 x 32000: 2 MB of data, 2 GB of coefficients.
    std::string huge = WriteFile("dc-only-huge.jpg", DcOnlyProgressiveJpeg(32000, 32000, all));
    EXPECT_EQ(L_LoadFile(huge.c_str(), &bmp, 0, ORDER_BGR, LOADFILE_ALLOCATE | LOADFILE_STORE, nullptr, nullptr),
              LERR_NO_MEMORY);
    EXPECT_FALSE(bmp.bFlags & BMF_ALLOCATED);
    std::remove(huge.c_str());
}

// Resolutions that no int holds, or given per centimetre, come out as dots
// per inch in range: in the file information, the bitmap and the DIB built
// from it (whose pels per metre are computed from them).
TEST(ImagingDamaged, ResolutionsInRangeAndPerInch)
{
    const struct { const char *file; L_INT dpi; } cases[] = {
        {"res-huge.tif", 65535},   // XResolution 4294967295 per inch
        {"res-cm.tif", 300},       // 118 per centimetre (and 236/2)
        {"phys-huge.png", 65535},  // pHYs 100,000,000 per metre
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = std::string(QM_TEST_DATA) + "/imaging/odd/" + c.file;
        IMGFILEINFO fi;
        ASSERT_EQ(L_FileInfo(path.c_str(), &fi), 1);
        EXPECT_EQ(fi.lXResolution, c.dpi);
        EXPECT_EQ(fi.lYResolution, c.dpi);
        IMGBITMAP bmp{};
        ASSERT_EQ(L_LoadFile(path.c_str(), &bmp, 0, ORDER_BGR, LOADFILE_ALLOCATE | LOADFILE_STORE, nullptr, nullptr), 1);
        EXPECT_EQ(bmp.lXResolution, c.dpi);
        auto *dib = static_cast<L_UCHAR *>(L_ConvertToDIB(&bmp));
        ASSERT_NE(dib, nullptr);
        uint32_t ppm = dib[24] | (dib[25] << 8) | (dib[26] << 16) | (uint32_t(dib[27]) << 24);
        EXPECT_EQ(ppm, uint32_t((int64_t(c.dpi) * 10000 + 127) / 254));
        L_FreeMem(dib);
        L_FreeBitmap(&bmp);
    }
    // A caller's resolution of new bitmaps is held to the same range.
    IMGFILEOPTIONS o{};
    o.lXResolution = 100000000;
    o.lYResolution = -5;
    ASSERT_EQ(L_SetExtFileOption(&o), 1);
    IMGBITMAP bmp;
    ASSERT_EQ(L_CreateBitmap(&bmp, TYPE_CONV, 4, 4, 24, ORDER_BGR, nullptr, 0), 1);
    EXPECT_EQ(bmp.lXResolution, 65535);
    EXPECT_EQ(bmp.lYResolution, 0);
    L_FreeMem(L_ConvertToDIB(&bmp));
    L_FreeBitmap(&bmp);
    IMGFILEOPTIONS zero{};
    L_SetExtFileOption(&zero);
}
