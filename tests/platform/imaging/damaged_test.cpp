// Damaged files kept in the tree: each is answered within bounded memory and
// CPU (the checker runs under those limits) and refused with the layer's code.
#include "helpers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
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
const Damaged kDamaged[] = {
    {"zero-planes.pcx", LERR_INVALID_BITS, LERR_INVALID_BITS},
    {"huge-chunk.png", LERR_FILE_READ, LERR_FILE_READ},
    {"huge-render.wpg", LERR_INVALID_SIZE, LERR_INVALID_SIZE},
    {"huge-samples.tif", LERR_INVALID_BITS, LERR_INVALID_BITS},
};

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
        std::snprintf(want, sizeof want, "info %d load %d 0 0 0\nstatus 0\n", int(d.info), int(d.load));
        EXPECT_EQ(RunChecker(path), want);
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
