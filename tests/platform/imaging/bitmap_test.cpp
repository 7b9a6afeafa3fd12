/*
 * Exercises bitmaps held in memory: the layout of the records, row and colour access, handle
 * lifetime, conversion to a DIB and operations on the whole picture. The tests create a bitmap
 * with L_CreateBitmap, work through its record and release it with L_FreeBitmap, after which that
 * record is refused. Calls answer 1 or a count on success and an LERR_ code on failure.
 * L_SetTIFFOption keeps state outside any bitmap, and bitmaps created later take their resolution
 * from it, so the test that sets it also clears it.
 */
#include "helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// Callers hold these records in their own memory, so sizes and offsets are a binary contract: a
// field added, moved or resized would shift what existing callers read.
TEST(ImagingRecords, LayoutAndLibrary)
{
    EXPECT_EQ(sizeof(IMGBITMAP), 1280u);
    EXPECT_EQ(offsetof(IMGBITMAP, lDitheringMethod), 1192u);
    EXPECT_EQ(sizeof(IMGFILEINFO), 88u);
    EXPECT_EQ(offsetof(IMGFILEINFO, lTotalPages), 64u);
    EXPECT_EQ(sizeof(IMGLOADINFO), 32u);
    EXPECT_EQ(sizeof(IMGFILEOPTIONS), 504u);
    EXPECT_EQ(offsetof(IMGFILEOPTIONS, lPageNumber), 16u);
    EXPECT_EQ(sizeof(IMGVERSION), 104u);
    EXPECT_EQ(L_InitLib(0), 1);
    IMGVERSION v;
    ASSERT_EQ(L_VersionInfo(&v), 1);
    EXPECT_GT(std::strlen(v.szProduct), 0u);
    EXPECT_LT(std::strlen(v.szDate), 16u);
    EXPECT_EQ(LERR_FORMAT_NOT_AVAILABLE, -16);
    EXPECT_EQ(LERR_INVALID_BITS, -27);
}

TEST(ImagingBitmap, RowsRoundTripAtEveryDepth)
{
    for (int bpp : {1, 4, 8, 16, 24, 32}) {
        SCOPED_TRACE(bpp);
        IMGBITMAP bmp;
        ASSERT_EQ(L_CreateBitmap(&bmp, TYPE_CONV, 37, 5, bpp, ORDER_BGR, nullptr, 0), 1);
        EXPECT_TRUE(bmp.bFlags & BMF_ALLOCATED);
        EXPECT_EQ(bmp.lWidth, 37);
        EXPECT_EQ(bmp.lBitsPerPixel, bpp);
        EXPECT_EQ(bmp.lBytesPerLine % 4, 0);
        // Bytes that hold 37 pels, rounded up: 5 at 1 bit, 19 at 4 bits, 111 at 24 bits. At 1 and
        // 4 bits the last byte has unused bits, and the comparison below expects those back too.
        int rowBytes = (37 * bpp + 7) / 8;
        // The 8 extra bytes give the over-long put something to read, and in out they stay 0xEE to
        // show a write past the row.
        std::vector<L_UCHAR> in(size_t(rowBytes) + 8), out(size_t(rowBytes) + 8, 0xEE);
        for (size_t i = 0; i < in.size(); ++i) in[i] = L_UCHAR(i * 13 + 1);
        // A longer count is cut to the row and says so.
        EXPECT_EQ(L_PutBitmapRow(&bmp, in.data(), 4, rowBytes + 8), rowBytes);
        EXPECT_EQ(L_GetBitmapRow(&bmp, out.data(), 4, rowBytes), rowBytes);
        EXPECT_EQ(std::memcmp(in.data(), out.data(), size_t(rowBytes)), 0);
        EXPECT_EQ(out[size_t(rowBytes)], 0xEE);
        // The height is 5, so row 4 is the last and row 5 is out of range.
        EXPECT_EQ(L_PutBitmapRow(&bmp, in.data(), 5, rowBytes), LERR_INVALID_PARAMETER);
        L_RGBQUAD q{1, 2, 3, 0};
        // A colour table exists up to 8 bits; deeper bitmaps refuse the call.
        EXPECT_EQ(L_PutBitmapColors(&bmp, 0, 1, &q), bpp <= 8 ? 1 : LERR_INVALID_BITS);
        EXPECT_EQ(L_FreeBitmap(&bmp), 1);
        EXPECT_EQ(L_GetBitmapRow(&bmp, out.data(), 0, rowBytes), LERR_INVALID_BITMAP);
    }
}

TEST(ImagingBitmap, StaleAndCopiedHandlesFail)
{
    IMGBITMAP a, b;
    ASSERT_EQ(L_CreateBitmap(&a, TYPE_CONV, 8, 8, 8, 0, nullptr, 0), 1);
    IMGBITMAP shallow = a;  // a record copied byte for byte shares the handle
    ASSERT_EQ(L_CopyBitmap(&b, &a), 1);
    EXPECT_NE(a.hPixels, b.hPixels);
    EXPECT_EQ(L_FreeBitmap(&a), 1);
    // Freeing through the first record has already retired the shared handle, so the second free
    // is refused and does not release the pixels twice. The copy in b owns other pixels and stays
    // usable.
    EXPECT_EQ(L_FreeBitmap(&shallow), LERR_INVALID_BITMAP);
    EXPECT_EQ(L_AccessBitmap(&b), 1);
    EXPECT_EQ(L_FreeBitmap(&b), 1);
    IMGBITMAP bad;
    EXPECT_EQ(L_CreateBitmap(&bad, TYPE_CONV, 0, 8, 8, 0, nullptr, 0), LERR_INVALID_SIZE);
    EXPECT_EQ(L_CreateBitmap(&bad, TYPE_CONV, 8, 8, 7, 0, nullptr, 0), LERR_INVALID_BITS);
    // Each side is accepted by itself, but 65535 × 65535 × 4 bytes is about 17 GB, far beyond 32
    // bits.
    EXPECT_EQ(L_CreateBitmap(&bad, TYPE_CONV, 65535, 65535, 32, 0, nullptr, 0), LERR_NO_MEMORY);
}

TEST(ImagingBitmap, ResolutionFromOptionsAndDib)
{
    IMGFILEOPTIONS o{};
    o.lXResolution = 300;
    o.lYResolution = 600;
    ASSERT_EQ(L_SetTIFFOption(&o), 1);
    IMGBITMAP bmp;
    ASSERT_EQ(L_CreateBitmap(&bmp, TYPE_CONV, 10, 3, 1, 0, nullptr, 0), 1);
    EXPECT_EQ(bmp.lXResolution, 300);
    L_UCHAR row[2] = {0x80, 0x40};
    L_PutBitmapRow(&bmp, row, 0, 2);
    auto *dib = static_cast<L_UCHAR *>(L_ConvertToDIB(&bmp));
    ASSERT_NE(dib, nullptr);
    // The DIB starts with the 64-byte header of OS/2 2.x: width at offset 4, bit count at 14. Ten
    // 1-bit pels are padded to 4 bytes a row, so the top row, stored last, starts at 64 + 8 + 2 ×
    // 4 = 80.
    EXPECT_EQ(dib[0], 64);
    EXPECT_EQ(dib[4], 10);
    EXPECT_EQ(dib[14], 1);
    // Two colour entries, then the bottom row first: row 0 is the last.
    EXPECT_EQ(dib[64 + 8 + 2 * 4], 0x80);
    EXPECT_EQ(L_FreeMem(dib), 1);
    EXPECT_EQ(L_FreeMem(dib), LERR_INVALID_PARAMETER);
    L_FreeBitmap(&bmp);
    // Clears the options so that the 300 × 600 resolution does not reach bitmaps created by later
    // tests.
    IMGFILEOPTIONS zero{};
    L_SetTIFFOption(&zero);
}

TEST(ImagingOps, RotateFlipReverseFill)
{
    IMGBITMAP bmp;
    ASSERT_EQ(L_CreateBitmap(&bmp, TYPE_CONV, 3, 2, 24, ORDER_BGR, nullptr, 0), 1);
    // Only the blue byte is set, so PixelRGB gives the plain numbers: 1 2 3 over 4 5 6. Rotated
    // they are 4 1, 5 2, 6 3; flipped 6 3, 5 2, 4 1; reversed 3 6, 2 5, 1 4.
    L_UCHAR rows[2][9] = {{1, 0, 0, 2, 0, 0, 3, 0, 0}, {4, 0, 0, 5, 0, 0, 6, 0, 0}};
    L_PutBitmapRow(&bmp, rows[0], 0, 9);
    L_PutBitmapRow(&bmp, rows[1], 1, 9);
    ASSERT_EQ(L_RotateBitmap(&bmp, 90, 1), 1);
    EXPECT_EQ(bmp.lWidth, 2);
    EXPECT_EQ(bmp.lHeight, 3);
    EXPECT_EQ(PixelRGB(&bmp, 0, 0), 4u);  // clockwise: bottom-left comes to the top-left
    EXPECT_EQ(PixelRGB(&bmp, 1, 0), 1u);
    ASSERT_EQ(L_FlipBitmap(&bmp), 1);
    EXPECT_EQ(PixelRGB(&bmp, 1, 0), 3u);
    ASSERT_EQ(L_ReverseBitmap(&bmp), 1);
    EXPECT_EQ(PixelRGB(&bmp, 0, 0), 3u);
    IMGBITMAP turned;
    ASSERT_EQ(L_CopyBitmap(&turned, &bmp), 1);
    EXPECT_EQ(L_RotateBitmap(&turned, 45, 1), 1);  // any whole degree; the bitmap grows to hold it
    // At 45 degrees each side becomes (2 + 3) × 0.707 = 3.54, rounded up to 4.
    EXPECT_EQ(turned.lWidth, 4);
    EXPECT_EQ(turned.lHeight, 4);
    L_FreeBitmap(&turned);
    ASSERT_EQ(L_FillBitmap(&bmp, 0x0000FF), 1);  // red, 0x00BBGGRR
    EXPECT_EQ(PixelRGB(&bmp, 1, 2), 0xFF0000u);
    ASSERT_EQ(L_GrayScaleBitmap(&bmp), 1);
    EXPECT_EQ(bmp.lBitsPerPixel, 8);
    EXPECT_TRUE(bmp.bFlags2 & BMF2_GRAY);
    L_FreeBitmap(&bmp);
}

TEST(ImagingExports, TableNamesEveryCall)
{
    const auto &t = imaging::ExportTable();
    bool found = false;
    for (const auto &e : t) {
        // rfind with position 0 can match only at the start, so this tests the prefix.
        EXPECT_EQ(e.first.rfind("L_", 0), 0u);
        EXPECT_NE(e.second, nullptr);
        found |= e.first == "L_SaveBitmap";
    }
    EXPECT_TRUE(found);
}
