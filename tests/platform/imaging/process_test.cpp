// The image operations on tiny bitmaps: properties that show a fault
// without golden images.
#include "imaging/l_lib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Owner of one IMGBITMAP for the length of a scope: the constructors fill it and the destructor
// frees it. A copy goes through L_CopyBitmap, so a test can change one bitmap in place and keep
// the other as its reference. The copy constructor is explicit, so passing a Bmp by value does not
// compile; helpers take a reference.
struct Bmp {
    IMGBITMAP b;
    Bmp(L_INT w, L_INT h, L_INT bpp, L_INT order = ORDER_BGR)
    {
        // The record is zeroed first because a failed EXPECT only records the failure: the
        // constructor still finishes, and the destructor will hand the record to L_FreeBitmap.
        // ASSERT cannot be used here, as it needs a function returning void.
        memset(&b, 0, sizeof b);
        EXPECT_EQ(L_CreateBitmap(&b, TYPE_CONV, w, h, bpp, order, nullptr, 0), LSUCCESS);
    }
    explicit Bmp(const Bmp &src)
    {
        memset(&b, 0, sizeof b);
        EXPECT_EQ(L_CopyBitmap(&b, &src.b), LSUCCESS);
    }
    ~Bmp() { L_FreeBitmap(&b); }
    std::vector<L_UCHAR> Row(L_INT y) const
    {
        // The buffer spans the whole stored line, lBytesPerLine, so any padding after the last
        // pixel is part of what Row returns and of what comparisons of two rows see.
        std::vector<L_UCHAR> r(size_t(b.lBytesPerLine));
        L_GetBitmapRow(&b, r.data(), y, L_INT(r.size()));
        return r;
    }
    // The raw pixel value (palette index, or the bytes little-endian).
    uint32_t At(L_INT x, L_INT y) const
    {
        // Fetches the full row for a single pixel. That is fine on tiny pictures but slow on wide
        // ones, which is why the tests with big bitmaps compare whole rows instead.
        auto r = Row(y);
        switch (b.lBitsPerPixel) {
        // The leftmost pixel is the highest bit: x = 10 reads byte 1 and shifts by 5.
        case 1: return (r[size_t(x) >> 3] >> (7 - (x & 7))) & 1;
        // Two pixels to a byte, the even x in the high half.
        case 4: return (r[size_t(x) >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
        case 8: return r[size_t(x)];
        // Taken as three bytes a pixel, the first in memory becoming the lowest: bytes 11 22 33
        // (hex) give 0x332211.
        default: return r[size_t(x) * 3] | (r[size_t(x) * 3 + 1] << 8) | (uint32_t(r[size_t(x) * 3 + 2]) << 16);
        }
    }
    // 0x00RRGGBB of a pixel.
    uint32_t Rgb(L_INT x, L_INT y) const
    {
        uint32_t v = At(x, y);
        // Up to 8 bits the raw value is only an index, so the colour comes from the bitmap's own
        // palette. Two bitmaps can therefore agree in Rgb while their indices differ.
        if (b.lBitsPerPixel <= 8) {
            L_RGBQUAD q;
            L_GetBitmapColors(&b, L_INT(v), 1, &q);
            return (uint32_t(q.rgbRed) << 16) | (q.rgbGreen << 8) | q.rgbBlue;
        }
        // With BGR order the little-endian value already reads 0x00RRGGBB. Otherwise the outer
        // bytes change places: red stored first gives v = 0x0000FF, which comes out as 0xFF0000.
        return b.lOrder == ORDER_BGR ? v : ((v & 0xFF) << 16) | (v & 0xFF00) | (v >> 16);
    }
    // Takes a raw value as At returns it, not an Rgb colour, so on a 24-bit bitmap the meaning of
    // v depends on the byte order. The row is read, changed and put back whole, which keeps the
    // neighbours that share a byte at 1 bit.
    void Set(L_INT x, L_INT y, uint32_t v)
    {
        auto r = Row(y);
        if (b.lBitsPerPixel == 1) {
            uint8_t m = uint8_t(0x80 >> (x & 7));
            r[size_t(x) >> 3] = v ? uint8_t(r[size_t(x) >> 3] | m) : uint8_t(r[size_t(x) >> 3] & ~m);
        } else if (b.lBitsPerPixel == 8) {
            // Larger values wrap to their low byte, which some of the test patterns below make use
            // of.
            r[size_t(x)] = uint8_t(v);
        } else {
            for (int i = 0; i < 3; ++i) r[size_t(x) * 3 + i] = uint8_t(v >> (8 * i));
        }
        L_PutBitmapRow(&b, r.data(), y, L_INT(r.size()));
    }
    // Counts colours, not palette indices: two indices with the same palette entry give one
    // element.
    std::set<uint32_t> Colours() const
    {
        std::set<uint32_t> s;
        for (L_INT y = 0; y < b.lHeight; ++y)
            for (L_INT x = 0; x < b.lWidth; ++x) s.insert(Rgb(x, y));
        return s;
    }
    // Pixels in reading order, so (x, y) is element y * width + x. Comparing two results also
    // catches a changed pixel count.
    std::vector<uint32_t> All() const
    {
        std::vector<uint32_t> v;
        for (L_INT y = 0; y < b.lHeight; ++y)
            for (L_INT x = 0; x < b.lWidth; ++x) v.push_back(Rgb(x, y));
        return v;
    }
};

// A 24-bit picture with many colours.
void Colourful(Bmp &m)
{
    // The low byte climbs along x, the middle byte along y, and the high byte jumps by 97 modulo
    // 256 from one diagonal to the next, so neighbouring pixels differ clearly. On a bitmap 16
    // wide the low byte runs from 0 to 15 * 255 / 16 = 239.
    for (L_INT y = 0; y < m.b.lHeight; ++y)
        for (L_INT x = 0; x < m.b.lWidth; ++x)
            m.Set(x, y, uint32_t((x * 255 / m.b.lWidth) | ((y * 255 / m.b.lHeight) << 8) | (((x + y) * 97 % 256) << 16)));
}

}  // namespace

TEST(ImagingProcess, FlipReverseRotateKeepEveryDepth)
{
    for (L_INT bpp : {1, 8, 24}) {
        SCOPED_TRACE("bits " + std::to_string(bpp));
        // Width and height differ, so an operation that mixes them up cannot pass unnoticed.
        Bmp m(3, 2, bpp);
        // Values 1..6 (1 bit: only pixel (0,0) set) in reading order.
        auto val = [bpp](L_INT x, L_INT y) { return bpp == 1 ? uint32_t(x == 0 && y == 0) : uint32_t(1 + y * 3 + x); };
        for (L_INT y = 0; y < 2; ++y)
            for (L_INT x = 0; x < 3; ++x) m.Set(x, y, val(x, y));
        // Follows the pixel at (0,0): the flip takes it to (0,1), and the reverse then takes it to
        // (2,1).
        ASSERT_EQ(L_FlipBitmap(&m.b), 1);
        EXPECT_EQ(m.At(0, 1), val(0, 0));
        ASSERT_EQ(L_ReverseBitmap(&m.b), 1);
        EXPECT_EQ(m.At(2, 1), val(0, 0));
        // Flip and reverse each undo themselves, so this second pair brings back the starting
        // picture that the rotation checks compare against.
        ASSERT_EQ(L_FlipBitmap(&m.b), 1);
        ASSERT_EQ(L_ReverseBitmap(&m.b), 1);
        ASSERT_EQ(L_RotateBitmap(&m.b, 90, 1), 1);
        ASSERT_EQ(m.b.lWidth, 2);
        ASSERT_EQ(m.b.lHeight, 3);
        EXPECT_EQ(m.b.lBitsPerPixel, bpp);
        // A positive angle turns clockwise: (x, y) lands on (1 - y, x), so the top left pixel
        // (0,0) ends at the top right, (1,0).
        for (L_INT y = 0; y < 2; ++y)
            for (L_INT x = 0; x < 3; ++x) EXPECT_EQ(m.At(1 - y, x), val(x, y)) << x << "," << y;
        ASSERT_EQ(L_RotateBitmap(&m.b, -90, 1), 1);
        for (L_INT y = 0; y < 2; ++y)
            for (L_INT x = 0; x < 3; ++x) EXPECT_EQ(m.At(x, y), val(x, y));
    }
}

// Unchecked "Change dimensions", a quarter turn keeps the size like any
// other angle: the turned picture centred, cut where it sticks out, the
// uncovered area white.
TEST(ImagingProcess, QuarterTurnKeepingTheSizeIsCentred)
{
    for (L_INT bpp : {1, 8, 24}) {
        for (L_INT angle : {90, -90, 270, 180}) {
            SCOPED_TRACE("bits " + std::to_string(bpp) + ", angle " + std::to_string(angle));
            Bmp m(40, 30, bpp);
            // At 8 bits the sum can pass 255 and Set keeps the low byte; all that matters is a
            // pattern without symmetry, so that a wrong turn or offset shows.
            for (L_INT y = 0; y < 30; ++y)
                for (L_INT x = 0; x < 40; ++x) m.Set(x, y, bpp == 1 ? uint32_t((x * 7 + y * 3) % 5 == 0) : uint32_t(x * 6 + y * 251 % 97));
            // The growing rotation serves as the reference: the result that keeps its size must be
            // a window onto it. The copy has to be made before either call, since both work in
            // place.
            Bmp grown(m);
            ASSERT_EQ(L_RotateBitmap(&grown.b, angle, 1), 1);
            ASSERT_EQ(L_RotateBitmap(&m.b, angle, 0), 1);
            ASSERT_EQ(m.b.lWidth, 40);
            ASSERT_EQ(m.b.lHeight, 30);
            EXPECT_EQ(m.b.lBitsPerPixel, bpp);
            // The turned 30 x 40 picture sits 5 pixels in from the left and
            // 5 above the top.
            L_INT ox = angle == 180 ? 0 : 5, oy = angle == 180 ? 0 : -5;
            for (L_INT y = 0; y < 30; ++y)
                for (L_INT x = 0; x < 40; ++x) {
                    // Maps a pixel of the result back into the grown picture. After a quarter turn
                    // x = 4 gives gx = -1 and x = 35 gives gx = 30, both outside and so white,
                    // while y = 0 gives gy = 5, so the turned picture's rows 0 to 4 and 35 to 39
                    // are cut off.
                    L_INT gx = x - ox, gy = y - oy;
                    bool in = gx >= 0 && gy >= 0 && gx < grown.b.lWidth && gy < grown.b.lHeight;
                    // Compares colours rather than raw values, since white is a palette index at 1
                    // and 8 bits. ASSERT stops at the first wrong pixel instead of reporting up to
                    // 1200 of them.
                    ASSERT_EQ(m.Rgb(x, y), in ? grown.Rgb(gx, gy) : 0xFFFFFFu) << x << "," << y;
                }
        }
    }
}

TEST(ImagingProcess, RotateAndShearFillWhite)
{
    Bmp r(20, 10, 24);  // black
    ASSERT_EQ(L_RotateBitmap(&r.b, 30, 1), 1);
    // 17.32 + 5 = 22.32 and, for the height, 10 + 8.66 = 18.66: the new size is rounded to the
    // nearest pixel, not up. The corner checked below lies outside the turned picture, and (11, 9)
    // lies near its centre.
    EXPECT_EQ(r.b.lWidth, 22);   // 20 cos 30 + 10 sin 30
    EXPECT_EQ(r.b.lHeight, 19);  // 20 sin 30 + 10 cos 30
    EXPECT_EQ(r.Rgb(0, 0), 0xFFFFFFu);
    EXPECT_EQ(r.Rgb(11, 9), 0u);
    Bmp same(20, 10, 8);
    ASSERT_EQ(L_RotateBitmap(&same.b, 30, 0), 1);
    EXPECT_EQ(same.b.lWidth, 20);
    EXPECT_EQ(same.b.lHeight, 10);
    EXPECT_EQ(same.Rgb(0, 0), 0xFFFFFFu);

    // Shear angles are in hundredths of a degree, so 4500 is 45 degrees. There each line moves one
    // pixel further than the one before, and 10 pixels grow to 10 + 9 = 19. At +4500 the top row
    // is the one moved by 9: (0,0) is uncovered and (9,0) is its first black pixel. At -4500 it
    // stays, and (18,0) is uncovered.
    struct Case { L_INT angle, horizontal, w, h; L_INT whiteX, whiteY, blackX, blackY; };
    for (const Case &c : {Case{4500, 1, 19, 10, 0, 0, 9, 0}, Case{-4500, 1, 19, 10, 18, 0, 0, 0},
                          Case{4500, 0, 10, 19, 0, 0, 0, 9}}) {
        SCOPED_TRACE(std::to_string(c.angle) + (c.horizontal ? " horizontal" : " vertical"));
        Bmp s(10, 10, 24);
        ASSERT_EQ(L_ShearBitmap(&s.b, c.angle, c.horizontal, 0xFFFFFF), 1);
        EXPECT_EQ(s.b.lWidth, c.w);
        EXPECT_EQ(s.b.lHeight, c.h);
        EXPECT_EQ(s.Rgb(c.whiteX, c.whiteY), 0xFFFFFFu);
        EXPECT_EQ(s.Rgb(c.blackX, c.blackY), 0u);
        size_t black = 0;
        for (uint32_t v : s.All()) black += v == 0;
        EXPECT_EQ(black, 100u);  // every pixel moved, none lost
    }
}

TEST(ImagingProcess, NeutralParametersLeaveTheImage)
{
    // Each entry is a label for the trace and a call whose parameters ask for no change. Zero is
    // not neutral everywhere: gamma wants 100, mosaic 1 and posterize 256. The 16 by 12 in the
    // size and resample entries must match the bitmap made in the loop.
    const std::vector<std::pair<const char *, std::function<L_INT(IMGBITMAP *)>>> ops = {
        {"rotate 0", [](IMGBITMAP *b) { return L_RotateBitmap(b, 0, 1); }},
        {"rotate 360", [](IMGBITMAP *b) { return L_RotateBitmap(b, 360, 1); }},
        {"shear 0", [](IMGBITMAP *b) { return L_ShearBitmap(b, 0, 1, 0xFFFFFF); }},
        {"size", [](IMGBITMAP *b) { return L_SizeBitmap(b, 16, 12); }},
        {"resample", [](IMGBITMAP *b) { return L_ResampleBitmap(b, 16, 12); }},
        {"intensity", [](IMGBITMAP *b) { return L_ChangeBitmapIntensity(b, 0); }},
        {"contrast", [](IMGBITMAP *b) { return L_ChangeBitmapContrast(b, 0); }},
        {"hue", [](IMGBITMAP *b) { return L_ChangeBitmapHue(b, 0); }},
        {"hue 360", [](IMGBITMAP *b) { return L_ChangeBitmapHue(b, 360); }},
        {"saturation", [](IMGBITMAP *b) { return L_ChangeBitmapSaturation(b, 0); }},
        {"gamma", [](IMGBITMAP *b) { return L_GammaCorrectBitmap(b, 100); }},
        {"histo-contrast", [](IMGBITMAP *b) { return L_HistoContrastBitmap(b, 0); }},
        {"sharpen", [](IMGBITMAP *b) { return L_SharpenBitmap(b, 0); }},
        {"noise", [](IMGBITMAP *b) { return L_AddBitmapNoise(b, 0, 0); }},
        {"mosaic 1", [](IMGBITMAP *b) { return L_MosaicBitmap(b, 1); }},
        {"posterize 256", [](IMGBITMAP *b) { return L_PosterizeBitmap(b, 256); }},
        {"colour res 24", [](IMGBITMAP *b) { return L_ColorResBitmap(b, b, 24, 4, nullptr, 0, nullptr, nullptr); }},
    };
    for (const auto &op : ops) {
        SCOPED_TRACE(op.first);
        Bmp m(16, 12, 24);
        Colourful(m);
        auto before = m.All();
        ASSERT_EQ(op.second(&m.b), 1);
        // The loop below indexes both vectors by the length of the first, so a changed size has to
        // end the test here.
        ASSERT_EQ(m.b.lWidth, 16);
        ASSERT_EQ(m.b.lHeight, 12);
        auto after = m.All();
        size_t off = 0;
        for (size_t i = 0; i < before.size(); ++i) {
            uint32_t a = before[i], b = after[i];
            // Counts channel values that moved by more than 1. A difference of 1 is allowed
            // because an operation may convert the colour and back, and rounding can then shift a
            // channel by one step.
            for (int s = 0; s < 24; s += 8) off += std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > 1;
        }
        EXPECT_EQ(off, 0u);
    }
}

TEST(ImagingProcess, AFailedCallLeavesTheImage)
{
    // Arguments just outside what the other tests use with success: the filters run from 0 to 32,
    // shear stops at 4500, and 0x301 is one past the combine code 0x300.
    const std::vector<std::pair<const char *, std::function<L_INT(IMGBITMAP *)>>> ops = {
        {"filter 33", [](IMGBITMAP *b) { return L_SpatialFilterBitmap(b, 33); }},
        {"size 0", [](IMGBITMAP *b) { return L_SizeBitmap(b, 0, 5); }},
        {"shear past 45", [](IMGBITMAP *b) { return L_ShearBitmap(b, 4501, 1, 0); }},
        {"colour res 7 bits", [](IMGBITMAP *b) { return L_ColorResBitmap(b, b, 7, 1, nullptr, 0, nullptr, nullptr); }},
        {"combine code", [](IMGBITMAP *b) { return L_CombineBitmap(b, 0, 0, 4, 4, b, 0, 0, 0x301); }},
    };
    for (const auto &op : ops) {
        SCOPED_TRACE(op.first);
        Bmp m(8, 6, 24);
        Colourful(m);
        auto before = m.All();
        // Success is 1 and errors are negative. Which error comes back is left open here; the next
        // test pins down its code.
        EXPECT_LT(op.second(&m.b), 0);
        EXPECT_EQ(m.b.lWidth, 8);
        EXPECT_EQ(m.All(), before);
    }
}

// A size-changing operation gets its result bitmap before it reads a
// pixel: a result past the library's limit fails at once, the image kept.
TEST(ImagingProcess, AResultTooLargeLeavesTheImage)
{
    struct Case {
        const char *name;
        L_INT w, h, bpp;
        std::function<L_INT(IMGBITMAP *)> op;
    };
    // The results would be huge: 65535 by 65535 needs about 12.9 GB at 24 bits and 4.3 GB at 8.
    // The 65535 by 4 strip turned by 45 degrees becomes a square of about 46343 pixels a side, and
    // the vertical shear makes 20000 columns of 4 + 19999 rows, about 1.2 GB.
    const Case cases[] = {
        {"resize", 40, 30, 24, [](IMGBITMAP *b) { return L_SizeBitmap(b, 65535, 65535); }},
        {"resample", 40, 30, 8, [](IMGBITMAP *b) { return L_ResampleBitmap(b, 65535, 65535); }},
        {"rotate 45, grown", 65535, 4, 24, [](IMGBITMAP *b) { return L_RotateBitmap(b, 45, 1); }},
        {"shear 45 vertical", 20000, 4, 24, [](IMGBITMAP *b) { return L_ShearBitmap(b, 4500, 0, 0xFFFFFF); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bmp m(c.w, c.h, c.bpp);
        // At most the first 64 pixels of a row are set, because each Set reads and writes the
        // entire row, about 196 KB for the widest case.
        for (L_INT y = 0; y < c.h; ++y)
            for (L_INT x = 0; x < std::min<L_INT>(c.w, 64); ++x) m.Set(x, y, uint32_t(x * 7 + y * 40));
        std::vector<std::vector<L_UCHAR>> before;
        for (L_INT y = 0; y < c.h; ++y) before.push_back(m.Row(y));
        EXPECT_EQ(c.op(&m.b), LERR_NO_MEMORY);
        ASSERT_EQ(m.b.lWidth, c.w);
        ASSERT_EQ(m.b.lHeight, c.h);
        EXPECT_EQ(m.b.lBitsPerPixel, c.bpp);
        for (L_INT y = 0; y < c.h; ++y) EXPECT_EQ(m.Row(y), before[size_t(y)]) << "row " << y;
    }
}

TEST(ImagingProcess, AnOperationShortOfMemoryChangesNothing)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit leaves";
#else
    // Operations that make a new image of another depth ask for it before
    // they touch a pixel: with no memory to spare they fail and leave the
    // image as it was.  A child process with its address space capped a
    // little above what it holds.
    const std::vector<std::pair<const char *, std::function<L_INT(IMGBITMAP *)>>> ops = {
        {"grey scale", [](IMGBITMAP *b) { return L_GrayScaleBitmap(b); }},
        {"median", [](IMGBITMAP *b) { return L_MedianFilterBitmap(b, 3); }},
        {"emboss", [](IMGBITMAP *b) { return L_SpatialFilterBitmap(b, 0); }},
        {"average", [](IMGBITMAP *b) { return L_AverageFilterBitmap(b, 3); }},
        {"noise", [](IMGBITMAP *b) { return L_AddBitmapNoise(b, 500, 0); }},
        {"underlay", [](IMGBITMAP *b) { return L_UnderlayBitmap(b, b, 0); }},
    };
    for (const auto &op : ops) {
        SCOPED_TRACE(op.first);
        // A row is 6000 / 8 = 750 bytes, and 4000 of them make the 3 MB. The 24 MB of an 8-bit
        // result must stay well above the headroom granted in the child, or the operations would
        // succeed.
        Bmp m(6000, 4000, 1);  // 3 MB of 1-bit pels; 24 MB as 8-bit grey
        for (L_INT y = 0; y < 4000; y += 7) m.Set(y % 6000, y, 1);
        // The sample rows are taken before the fork, so the child inherits them and need not build
        // its reference under the memory limit.
        std::vector<std::vector<L_UCHAR>> before;
        for (L_INT y = 0; y < 4000; y += 97) before.push_back(m.Row(y));
        // Empties the stdio buffers, so the child does not inherit pending output that could be
        // written twice.
        fflush(nullptr);
        pid_t pid = fork();
        // A gtest failure recorded in the child would never reach the parent, so the child answers
        // by exit code: 10 and 11 mean the setup failed, 12 a wrong return value, 13 a changed
        // depth, 14 changed pixels. _exit leaves without running destructors or exit handlers that
        // belong to the parent's run.
        if (pid == 0) {
            FILE *f = fopen("/proc/self/statm", "r");
            unsigned long pages = 0;
            if (!f || fscanf(f, "%lu", &pages) != 1) _exit(10);
            fclose(f);
            rlimit lim;
            // The first field of statm is the total size of the process in pages, the quantity
            // RLIMIT_AS limits. 8 MB on top leaves room for the row buffers below but not for a 24
            // MB image.
            lim.rlim_cur = lim.rlim_max = pages * uint64_t(sysconf(_SC_PAGESIZE)) + (uint64_t(8) << 20);
            if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(11);
            if (op.second(&m.b) != LERR_NO_MEMORY) _exit(12);
            if (m.b.lBitsPerPixel != 1) _exit(13);
            size_t k = 0;
            // Must step by 97 as the loop before the fork does, since k pairs the rows by position
            // alone.
            for (L_INT y = 0; y < 4000; y += 97)
                if (m.Row(y) != before[k++]) _exit(14);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // A child ended by a signal, for instance after a crash on a null pointer, has no exit
        // code and fails here.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
#endif
}

TEST(ImagingProcess, SpatialFiltersOnAFlatField)
{
    // Every kernel sums to zero: a flat field gives black, or mid-grey for
    // the emboss filters, which lift the result by half.
    for (L_INT f = 0; f < 33; ++f) {
        SCOPED_TRACE(f);
        // Small enough that border pixels are a large share. A filter that took the outside as
        // black would see an edge there and leave more than one colour.
        Bmp m(5, 5, 24);
        ASSERT_EQ(L_FillBitmap(&m.b, 0x505050), 1);
        ASSERT_EQ(L_SpatialFilterBitmap(&m.b, f), 1);
        // Filters 0 to 7 are the emboss ones and give 0x80 in each channel; the others give 0.
        EXPECT_EQ(m.Colours(), (std::set<uint32_t>{f < 8 ? 0x808080u : 0u}));
    }
    // A vertical edge, bright on the left: Sobel horizontal (rows) sees
    // nothing, vertical sees it.
    Bmp e(6, 4, 8);
    for (L_INT y = 0; y < 4; ++y)
        for (L_INT x = 0; x < 3; ++x) e.Set(x, y, 200);
    // The filter works in place, so the second copy is taken before the first call.
    Bmp e2(e);
    ASSERT_EQ(L_SpatialFilterBitmap(&e.b, 22), 1);
    EXPECT_EQ(e.Colours(), (std::set<uint32_t>{0u}));
    ASSERT_EQ(L_SpatialFilterBitmap(&e2.b, 23), 1);
    EXPECT_GT(e2.Colours().size(), 1u);
}

TEST(ImagingProcess, HorizontalFiltersFindHorizontalLines)
{
    // Across the menu, "Horizontal" finds a horizontal line and nothing of a
    // vertical one, "Vertical" the other way round.
    struct Case { const char *name; L_INT horizontal, vertical; };
    // Each pair holds the filter numbers for one kind, horizontal first.
    for (const Case &c : {Case{"Laplacian", 20, 21}, Case{"Sobel", 22, 23}, Case{"Prewitt", 24, 25},
                          Case{"Shift and Difference", 27, 28}, Case{"Line Segment", 29, 30}})
        for (bool lineAcross : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (lineAcross ? ", a horizontal line" : ", a vertical line"));
            Bmp line(9, 9, 8);
            // The line runs through the middle from border to border, so its ends must not count
            // as an edge either: a response there would break the "nothing" expected of the other
            // filter.
            for (L_INT i = 0; i < 9; ++i) line.Set(lineAcross ? i : 4, lineAcross ? 4 : i, 200);
            Bmp h(line), v(line);
            ASSERT_EQ(L_SpatialFilterBitmap(&h.b, c.horizontal), 1);
            ASSERT_EQ(L_SpatialFilterBitmap(&v.b, c.vertical), 1);
            const std::set<uint32_t> nothing{0u};
            // Comparing two truth values checks both outcomes at once: the horizontal filter must
            // give plain black for the vertical line and must not for the horizontal one.
            EXPECT_EQ(h.Colours() == nothing, !lineAcross);
            EXPECT_EQ(v.Colours() == nothing, lineAcross);
        }
}

TEST(ImagingProcess, MedianRemovesAnImpulseAverageSpreadsIt)
{
    for (L_INT size : {3, 5}) {
        Bmp m(7, 7, 8);
        for (L_INT y = 0; y < 7; ++y)
            for (L_INT x = 0; x < 7; ++x) m.Set(x, y, 100);
        m.Set(3, 3, 255);
        Bmp a(m);
        // The impulse is one value among 9 or 25 equal ones, so it can never be the middle one,
        // and 100 (0x64) is left everywhere.
        ASSERT_EQ(L_MedianFilterBitmap(&m.b, size), 1);
        EXPECT_EQ(m.Colours(), (std::set<uint32_t>{0x646464u})) << size;
        ASSERT_EQ(L_AverageFilterBitmap(&a.b, size), 1);
        // The rounded mean of the window. Size 3: (800 + 255 + 4) / 9 = 117; size 5: (2400 + 255 +
        // 12) / 25 = 106. The corner (0,0) stays at 100 because even the 5 by 5 window reaches
        // only two pixels, short of (3,3).
        uint32_t spread = (100 * (size * size - 1) + 255 + size * size / 2) / (size * size);
        EXPECT_EQ(a.Rgb(3, 3) & 0xFF, spread) << size;
        EXPECT_EQ(a.Rgb(0, 0) & 0xFF, 100u);
    }
}

TEST(ImagingProcess, PosterizeGivesItsLevelCount)
{
    for (L_INT levels : {2, 4, 64}) {
        SCOPED_TRACE(levels);
        // The ramp holds all 256 values, so each level is hit and the count must be exact. The
        // colour picture below may miss some levels, so there the count is only an upper bound.
        Bmp ramp(256, 1, 8);
        for (L_INT x = 0; x < 256; ++x) ramp.Set(x, 0, uint32_t(x));
        ASSERT_EQ(L_PosterizeBitmap(&ramp.b, levels), 1);
        EXPECT_EQ(ramp.Colours().size(), size_t(levels));
        Bmp c(32, 32, 24);
        Colourful(c);
        ASSERT_EQ(L_PosterizeBitmap(&c.b, levels), 1);
        std::set<uint32_t> reds;
        for (uint32_t v : c.All()) reds.insert(v >> 16);
        EXPECT_LE(reds.size(), size_t(levels));
    }
}

TEST(ImagingProcess, ColourResolutionKeepsToTheDepth)
{
    struct Flags { L_UINT flags; const char *name; };
    for (L_INT bits : {1, 4, 8})
        for (Flags f : {Flags{1, "fixed"}, Flags{2, "optimised"}, Flags{10, "optimised with system colours"}})
            for (L_INT method = 0; method <= 6; ++method) {
                SCOPED_TRACE(std::to_string(bits) + " bits, " + f.name + ", dither " + std::to_string(method));
                Bmp m(40, 30, 24);
                Colourful(m);
                // The dithering method travels in the bitmap itself, not as an argument, so it has
                // to be set before the call.
                m.b.lDitheringMethod = method;
                ASSERT_EQ(L_ColorResBitmap(&m.b, &m.b, bits, f.flags, nullptr, 0, nullptr, nullptr), 1);
                EXPECT_EQ(m.b.lBitsPerPixel, bits);
                EXPECT_LE(m.Colours().size(), size_t(1) << bits);
                // Counts raw indices as well as colours, because duplicate palette entries would
                // hide extra indices from Colours. More than one index must be in use, or the
                // picture has collapsed to a flat area.
                std::set<uint32_t> used;
                for (L_INT y = 0; y < 30; ++y)
                    for (L_INT x = 0; x < 40; ++x) used.insert(m.At(x, y));
                EXPECT_LE(used.size(), size_t(1) << bits);
                EXPECT_GT(used.size(), 1u);
            }
    // Mid-grey to black and white: without dithering one colour; each
    // diffusion method keeps the mean, about half the pixels white.
    for (L_INT method = 0; method <= 6; ++method) {
        SCOPED_TRACE(method);
        Bmp g(64, 64, 24);
        ASSERT_EQ(L_FillBitmap(&g.b, 0x808080), 1);
        g.b.lDitheringMethod = method;
        ASSERT_EQ(L_ColorResBitmap(&g.b, &g.b, 1, 1, nullptr, 0, nullptr, nullptr), 1);
        size_t white = 0;
        for (uint32_t v : g.All()) white += v == 0xFFFFFF;
        // Without dithering equal pixels get equal results, so all 4096 go the same way. With
        // diffusion the white share should be near 128 / 255 = 0.502, give or take about 123
        // pixels.
        if (method == 0)
            EXPECT_TRUE(white == 0 || white == 4096);
        else
            EXPECT_NEAR(double(white) / 4096, 128.0 / 255, 0.03);
    }
}

// A colour picture diffused to black and white shows dots from its first
// rows, as many as its grey level asks for: a red that fades into blue (a
// saturated colour that no one channel can carry to white) stayed solid
// black for its first two dozen rows.
TEST(ImagingProcess, ColourToBlackAndWhiteDiffusesTheGreyLevelFromTheFirstRow)
{
    constexpr L_INT kW = 96, kH = 48;
    for (L_INT method = 1; method <= 6; ++method) {
        SCOPED_TRACE("dither " + std::to_string(method));
        Bmp m(kW, kH, 24);
        std::vector<double> grey(kH);
        for (L_INT y = 0; y < kH; ++y) {
            // Red falls from 255 in the top row to 0 in the bottom row while blue rises to match,
            // so the grey level goes from 0.299 down to 0.114.
            uint32_t red = uint32_t(255 * (kH - 1 - y) / (kH - 1)), blue = 255 - red;
            grey[size_t(y)] = (red * 0.299 + blue * 0.114) / 255;
            for (L_INT x = 0; x < kW; ++x) m.Set(x, y, blue | red << 16);  // bytes B, G, R
        }
        m.b.lDitheringMethod = method;
        ASSERT_EQ(L_ColorResBitmap(&m.b, &m.b, 1, 1, nullptr, 0, nullptr, nullptr), 1);
        ASSERT_EQ(m.b.lBitsPerPixel, 1);
        // Every band of four rows, the first too, is about as light as the
        // picture there.
        for (L_INT y0 = 0; y0 < kH; y0 += 4) {
            size_t white = 0;
            double want = 0;
            for (L_INT y = y0; y < y0 + 4; ++y) {
                want += grey[size_t(y)] / 4;
                for (L_INT x = 0; x < kW; ++x) white += m.Rgb(x, y) == 0xFFFFFF;
            }
            // The wide kernels carry less of the error along the row, so
            // start more slowly than Floyd-Steinberg.
            EXPECT_NEAR(double(white) / (4 * kW), want, method == 1 ? 0.04 : 0.1) << "rows " << y0 << " to " << y0 + 3;
        }
    }
}

TEST(ImagingProcess, ColourOperations)
{
    // The steps on m build on each other, each starting from the colour the last one left, so
    // their order matters.
    Bmp m(4, 1, 24, ORDER_RGB);
    ASSERT_EQ(L_FillBitmap(&m.b, 0x0000FF), 1);  // red in the low byte
    EXPECT_EQ(m.Row(0)[0], 0xFF);                 // RGB order: red first
    EXPECT_EQ(m.Rgb(3, 0), 0xFF0000u);
    ASSERT_EQ(L_ChangeBitmapHue(&m.b, 120), 1);
    EXPECT_EQ(m.Rgb(0, 0), 0x00FF00u);  // red turned a third of the way is green
    ASSERT_EQ(L_ChangeBitmapSaturation(&m.b, -1000), 1);
    // The grey that remains depends on how the channels are weighed, so it is only required to
    // have equal channels and is kept to check the inversion.
    uint32_t v = m.Rgb(0, 0);
    EXPECT_TRUE(((v >> 16) & 0xFF) == (v & 0xFF) && ((v >> 8) & 0xFF) == (v & 0xFF));
    ASSERT_EQ(L_InvertBitmap(&m.b), 1);
    EXPECT_EQ(m.Rgb(0, 0), 0xFFFFFFu - v);

    Bmp d(4, 1, 8);
    for (L_INT x = 0; x < 4; ++x) d.Set(x, 0, uint32_t(x * 80));
    // The pixels are 0, 80, 160 and 240; the two inside 70 to 170 turn white, the others black.
    ASSERT_EQ(L_IntensityDetectBitmap(&d.b, 70, 170), 1);
    EXPECT_EQ(d.All(), (std::vector<uint32_t>{0, 0xFFFFFF, 0xFFFFFF, 0}));
    Bmp s(3, 1, 8);
    for (L_INT x = 0; x < 3; ++x) s.Set(x, 0, uint32_t(100 + x * 20));
    // The range 100 to 140 is spread over 0 to 255: the middle value becomes 20 * 255 / 40 =
    // 127.5, cut to 127, which is 0x7F.
    ASSERT_EQ(L_StretchBitmapIntensity(&s.b), 1);
    EXPECT_EQ(s.All(), (std::vector<uint32_t>{0, 0x7F7F7F, 0xFFFFFF}));
    ASSERT_EQ(L_ChangeBitmapIntensity(&s.b, -1000), 1);
    EXPECT_EQ(s.Colours(), (std::set<uint32_t>{0u}));
    ASSERT_EQ(L_HalfToneBitmap(&s.b, 1), 1);
    EXPECT_EQ(s.b.lBitsPerPixel, 1);
}

TEST(ImagingProcess, EdgeEnhanceCombinesACopy)
{
    Bmp m(6, 6, 8);
    for (L_INT y = 0; y < 6; ++y)
        for (L_INT x = 0; x < 6; ++x) m.Set(x, y, x < 3 ? 50 : 150);
    IMGBITMAP copy;
    ASSERT_EQ(L_CopyBitmap(&copy, &m.b), 1);
    // The copy is filtered and then combined back into the untouched original. In flat areas the
    // filter leaves 0 and 50 stays 50; at column 3 the step of 100 is added to 150, giving 250
    // without reaching the limit of 255.
    ASSERT_EQ(L_SpatialFilterBitmap(&copy, 16), 1);
    ASSERT_EQ(L_CombineBitmap(&m.b, 0, 0, 6, 6, &copy, 0, 0, 0x300), 1);
    L_FreeBitmap(&copy);
    EXPECT_EQ(m.Rgb(0, 0) & 0xFF, 50u);  // flat areas stay
    EXPECT_EQ(m.Rgb(3, 0) & 0xFF, 250u);  // the bright side of the edge is lifted
    EXPECT_EQ(m.b.lBitsPerPixel, 8);       // grey on grey stays grey
}

TEST(ImagingProcess, CombineKeepsTheColoursWhateverTheOrder)
{
    // A colour source on a grey image makes it 24 bits; red stays red
    // whichever byte order either image keeps.
    for (L_INT dstOrder : {ORDER_RGB, ORDER_BGR})
        for (L_INT srcOrder : {ORDER_RGB, ORDER_BGR}) {
            SCOPED_TRACE(std::to_string(dstOrder) + " " + std::to_string(srcOrder));
            // The grey target starts black, and the fill below gives red as 0x0000FF in either
            // byte order.
            Bmp d(4, 3, 8, dstOrder), s(4, 3, 24, srcOrder);
            ASSERT_EQ(L_FillBitmap(&s.b, 0x0000FF), 1);
            // Covers two columns from x = 1 over all three rows, so columns 0 and 3 must stay
            // black after the change to 24 bits.
            ASSERT_EQ(L_CombineBitmap(&d.b, 1, 0, 2, 3, &s.b, 0, 0, 0x000), 1);
            EXPECT_EQ(d.b.lBitsPerPixel, 24);
            EXPECT_EQ(d.All(), (std::vector<uint32_t>{0, 0xFF0000, 0xFF0000, 0, 0, 0xFF0000, 0xFF0000, 0,
                                                      0, 0xFF0000, 0xFF0000, 0}));
        }
}
