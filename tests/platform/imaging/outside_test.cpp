// Files other programs write (ImageMagick, libvips, netpbm, hand-made by
// their layouts), read as those programs and netpbm see them; and the depths
// of the save table written as chosen, read back by other programs.
#include "helpers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace {

const char *kConvert = "/usr/bin/convert";

bool Have(std::initializer_list<const char *> tools)
{
    for (const char *t : tools)
        if (!HaveTool(t)) return false;
    return std::filesystem::exists(kConvert);
}

std::string Out(const std::string &name) { return TestOut("outside_" + name).string(); }

bool Shell(const std::string &cmd) { return std::system((cmd + " 2>/dev/null").c_str()) == 0; }

// The test picture: smooth colours with some edges, 40 x 30.
std::string Picture()
{
    std::string path = Out("picture.png");
    if (!std::filesystem::exists(path))
        Shell(std::string(kConvert) + " -size 40x30 gradient:'#ff2000-#0030ff' -swirl 70 -depth 8 -type TrueColor '" +
              path + "'");
    return path;
}

// ImageMagick's pixels, alpha flattened on white.
PnmPicture Magick(const std::string &path)
{
    return ParsePnm(RunTool(std::string(kConvert) + " '" + path +
                            "[0]' -background white -alpha remove -alpha off -depth 8 ppm:- 2>/dev/null"));
}

struct Loaded {
    IMGBITMAP bmp{};
    L_INT rc = 0;
    explicit Loaded(const std::string &path, L_INT bpp = 0)
    {
        rc = L_LoadFile(path.c_str(), &bmp, bpp, ORDER_BGR, LOADFILE_ALLOCATE | LOADFILE_STORE, nullptr, nullptr);
    }
    ~Loaded() { if (rc == 1) L_FreeBitmap(&bmp); }
};

// Every pixel within tol of the other reader's on each channel.
void ExpectPixels(const IMGBITMAP *bmp, const PnmPicture &pic, int tol)
{
    ASSERT_EQ(pic.error, "");
    ASSERT_EQ(pic.width, bmp->lWidth);
    ASSERT_EQ(pic.height, bmp->lHeight);
    int bad = 0;
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x) {
            unsigned p = PixelRGB(bmp, x, y), q = pic.At(x, y);
            for (int s = 0; s < 24; s += 8)
                if (std::abs(int((p >> s) & 255) - int((q >> s) & 255)) > tol) {
                    if (++bad <= 3) ADD_FAILURE() << "at " << x << "," << y << std::hex << ": ours " << p << ", theirs " << q;
                    break;
                }
        }
}

std::string Bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

void Write(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

std::string Le16(unsigned v) { return std::string{char(v), char(v >> 8)}; }
std::string Le32(unsigned v) { return Le16(v) + Le16(v >> 16); }

}  // namespace

// CMYK JPEGs as scanners and layout programs export them: ImageMagick's
// (inverted inks under Adobe's marker, as Photoshop writes) load as the RGB
// it shows; the file information names them 24-bit CMYK.  Without Adobe's
// marker the inks are taken as they stand.
TEST(ImagingOutside, CmykJpegsLoadAsRgb)
{
    if (!Have({})) GTEST_SKIP() << "ImageMagick's convert not installed";
    std::string cmyk = Out("cmyk.jpg");
    ASSERT_TRUE(Shell(std::string(kConvert) + " '" + Picture() + "' -colorspace CMYK -quality 95 '" + cmyk + "'"));
    IMGFILEINFO fi;
    ASSERT_EQ(L_FileInfo(cmyk.c_str(), &fi), 1);
    EXPECT_EQ(fi.lBitsPerPixel, 24);
    EXPECT_STREQ(fi.szCompression, "JPEG CMYK");
    Loaded ours(cmyk);
    ASSERT_EQ(ours.rc, 1);
    EXPECT_EQ(ours.bmp.lBitsPerPixel, 24);
    ExpectPixels(&ours.bmp, Magick(cmyk), 1);

    // White: no ink, stored inverted as 255s.  Cut out the APP14 marker and
    // the same bytes are full ink: black.
    std::string white = Out("white-cmyk.jpg");
    ASSERT_TRUE(Shell(std::string(kConvert) + " -size 16x8 xc:white -colorspace CMYK '" + white + "'"));
    std::string b = Bytes(white);
    size_t app14 = b.find("\xFF\xEE");
    ASSERT_NE(app14, std::string::npos);
    size_t len = (size_t(uint8_t(b[app14 + 2])) << 8) | uint8_t(b[app14 + 3]);
    std::string plain = Out("plain-cmyk.jpg");
    Write(plain, b.substr(0, app14) + b.substr(app14 + 2 + len));
    Loaded adobe(white), inks(plain);
    ASSERT_EQ(adobe.rc, 1);
    ASSERT_EQ(inks.rc, 1);
    EXPECT_EQ(PixelRGB(&adobe.bmp, 5, 5), 0xFFFFFFu);
    EXPECT_EQ(PixelRGB(&inks.bmp, 5, 5), 0x000000u);
}

// Windows BMPs other programs write: RLE8, 16-bit bit fields 5-6-5 and
// 5-5-5, 32-bit, as netpbm reads them (which truncates 5 and 6-bit levels
// where we round: within one level); and RLE4 with each of its escapes, by
// its definition and as ImageMagick reads it.
TEST(ImagingOutside, WindowsBmpCompressions)
{
    if (!Have({"bmptopnm"})) GTEST_SKIP() << "needs ImageMagick and netpbm";
    const struct { const char *name, *args; int tol; } cases[] = {
        {"rle8.bmp", "-colors 200 -compress RLE bmp3:", 0},
        {"bf565.bmp", "-define bmp:subtype=RGB565 ", 1},
        {"bf555.bmp", "-define bmp:subtype=RGB555 ", 1},
        {"x32.bmp", "-define bmp:subtype=XRGB8888 ", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = Out(c.name);
        ASSERT_TRUE(Shell(std::string(kConvert) + " '" + Picture() + "' -type TrueColor " + c.args + "'" + path + "'"));
        Loaded ours(path);
        ASSERT_EQ(ours.rc, 1);
        ExpectPixels(&ours.bmp, ReadWithTool("bmptopnm", path), c.tol);
    }

    // 8 x 4 pixels, bottom row first: a run of 3, an absolute run of 5 (odd,
    // padded), end of line; a delta of (2, 1) then a run of 4; end of line;
    // a run of 8 across the top row; end of bitmap.  Skipped pixels are 0.
    std::string data = std::string("\x03\x12", 2) + std::string("\x00\x05\x34\x56\x70\x00", 6) + std::string("\x00\x00", 2) +
                       std::string("\x00\x02\x02\x01", 4) + std::string("\x04\xAB", 2) + std::string("\x00\x00", 2) +
                       std::string("\x08\xCD", 2) + std::string("\x00\x01", 2);
    std::string palette;
    for (int i = 0; i < 16; ++i) palette += std::string{char(i * 16), char(255 - i * 16), char(i * 8), 0};
    unsigned off = 14 + 40 + 64;
    std::string bmp = "BM" + Le32(off + unsigned(data.size())) + Le32(0) + Le32(off) + Le32(40) + Le32(8) + Le32(4) +
                      Le16(1) + Le16(4) + Le32(2) + Le32(unsigned(data.size())) + Le32(0) + Le32(0) + Le32(16) + Le32(0) +
                      palette + data;
    std::string path = Out("rle4.bmp");
    Write(path, bmp);
    const char *want[4] = {"CDCDCDCD", "00ABAB00", "00000000", "12134567"};  // top row first
    Loaded ours(path);
    ASSERT_EQ(ours.rc, 1);
    ASSERT_EQ(ours.bmp.lBitsPerPixel, 4);
    L_RGBQUAD pal[16];
    L_GetBitmapColors(&ours.bmp, 0, 16, pal);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            int i = want[y][x] <= '9' ? want[y][x] - '0' : want[y][x] - 'A' + 10;
            unsigned rgb = (unsigned(pal[i].rgbRed) << 16) | (unsigned(pal[i].rgbGreen) << 8) | pal[i].rgbBlue;
            EXPECT_EQ(PixelRGB(&ours.bmp, x, y), rgb) << x << "," << y;
            EXPECT_EQ(rgb, (unsigned(i * 8) << 16) | (unsigned(255 - i * 16) << 8) | unsigned(i * 16));
        }
    // netpbm 11.1 does not take deltas; ImageMagick does.
    ExpectPixels(&ours.bmp, Magick(path), 0);
    // The same stream cut before its last row is refused.
    std::string cutPath = Out("rle4-cut.bmp");
    Write(cutPath, bmp.substr(0, bmp.size() - 4));
    Loaded cut(cutPath);
    EXPECT_EQ(cut.rc, LERR_FILE_READ);
}

// TIFFs as other programs write them: BigTIFF, tiles, separate planes,
// 16-bit and floating-point samples (scaled to 8 bits), CMYK, JPEG's YCbCr,
// deflate: as ImageMagick and netpbm show them.  We round 16 and 32-bit
// levels to 8 bits; ImageMagick's -depth 8 and libtiff's RGBA reader, which
// netpbm uses for some layouts, round down: within one level.
TEST(ImagingOutside, TiffLayouts)
{
    if (!Have({"tifftopnm", "pamdepth"})) GTEST_SKIP() << "needs ImageMagick and netpbm";
    const struct { const char *name, *args; int loadedBpp; bool netpbm; } cases[] = {
        {"big.tif", "-compress lzw TIFF64:", 24, true},
        {"tiled.tif", "-define tiff:tile-geometry=16x16 -compress lzw ", 24, true},
        {"planes.tif", "-interlace plane ", 24, true},
        {"grey16.tif", "-colorspace gray -depth 16 ", 8, true},
        {"rgb16.tif", "-depth 16 ", 24, true},
        {"tiled16.tif", "-depth 16 -define tiff:tile-geometry=16x16 ", 24, false},
        {"float.tif", "-define quantum:format=floating-point -depth 32 ", 24, false},
        {"greyfloat.tif", "-colorspace gray -define quantum:format=floating-point -depth 32 ", 8, false},
        {"cmyk.tif", "-colorspace cmyk ", 24, false},
        {"ycbcr.tif", "-compress jpeg -quality 95 ", 24, false},
        {"zip.tif", "-compress zip -define tiff:predictor=2 ", 24, true},
    };
    std::string src = Out("picture16.png");
    ASSERT_TRUE(Shell(std::string(kConvert) + " '" + Picture() + "' -depth 16 -evaluate multiply 0.93 '" + src + "'"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = Out(c.name);
        ASSERT_TRUE(Shell(std::string(kConvert) + " '" + src + "' " + c.args + "'" + path + "'"));
        IMGFILEINFO fi;
        ASSERT_EQ(L_FileInfo(path.c_str(), &fi), 1);
        EXPECT_EQ(fi.lBitsPerPixel, c.loadedBpp);
        Loaded ours(path);
        ASSERT_EQ(ours.rc, 1);
        EXPECT_EQ(ours.bmp.lBitsPerPixel, c.loadedBpp);
        ExpectPixels(&ours.bmp, Magick(path), 1);
        if (c.netpbm) ExpectPixels(&ours.bmp, ParsePnm(RunTool("tifftopnm '" + path + "' 2>/dev/null | pamdepth 255")), 1);
    }
}

// Alpha, in TIFF and PNG alike, is composited on white, the viewer's
// background: the same picture gives the same pixels from either file,
// PNG's as netpbm mixes them on white, TIFF's within a level of
// ImageMagick's.  PNG's transparent palette entries and grey level too.
TEST(ImagingOutside, AlphaOnWhiteInTiffAndPngAlike)
{
    if (!Have({"pngtopnm"})) GTEST_SKIP() << "needs ImageMagick and netpbm";
    std::string rgba = Out("rgba.png"), ga = Out("ga.png");
    ASSERT_TRUE(Shell(std::string(kConvert) + " '" + Picture() + "' -alpha set -channel A -fx 'i/w' +channel -depth 8 '" +
                      rgba + "'"));
    ASSERT_TRUE(Shell(std::string(kConvert) + " '" + rgba + "' -colorspace gray -depth 8 '" + ga + "'"));
    const struct { const char *png, *tiffArgs, *tiff; } pairs[] = {
        {"rgba.png", "", "rgba.tif"},
        {"rgba.png", "-define tiff:alpha=associated ", "rgba-assoc.tif"},
        {"rgba.png", "-define tiff:tile-geometry=16x16 ", "rgba-tiled.tif"},
        {"ga.png", "", "ga.tif"},
    };
    for (const auto &p : pairs) {
        SCOPED_TRACE(p.tiff);
        std::string png = Out(p.png), tif = Out(p.tiff);
        ASSERT_TRUE(Shell(std::string(kConvert) + " '" + png + "' " + p.tiffArgs + "'" + tif + "'"));
        Loaded fromPng(png), fromTiff(tif);
        ASSERT_EQ(fromPng.rc, 1);
        ASSERT_EQ(fromTiff.rc, 1);
        EXPECT_EQ(fromPng.bmp.lBitsPerPixel, fromTiff.bmp.lBitsPerPixel);
        PnmPicture mixed = ParsePnm(RunTool("pngtopnm -mix -background=white '" + png + "' 2>/dev/null"));
        ExpectPixels(&fromPng.bmp, mixed, 0);
        ExpectPixels(&fromTiff.bmp, mixed, 0);
        ExpectPixels(&fromTiff.bmp, Magick(tif), 1);
    }
    for (const char *args : {"-colors 16 ", "-colorspace gray -depth 8 -transparent white ", "-transparent white "}) {
        SCOPED_TRACE(args);
        std::string png = Out("trns.png");
        ASSERT_TRUE(Shell(std::string(kConvert) + " '" + rgba + "' " + args + "'" + png + "'"));
        Loaded ours(png);
        ASSERT_EQ(ours.rc, 1);
        ExpectPixels(&ours.bmp, ParsePnm(RunTool("pngtopnm -mix -background=white '" + png + "' 2>/dev/null")), 0);
    }
}

// Targa files by their definition: grey (type 3) of 16 bits, grey and alpha,
// which are grey; RLE grey (type 11) whose packets run across rows; a colour
// file stored from the bottom row up (the usual origin) loads the right way
// up, as netpbm shows it.
TEST(ImagingOutside, TargaGreyAndOrigin)
{
    auto header = [](int type, int w, int h, int bpp, int descriptor) {
        return std::string{0, 0, char(type), 0, 0, 0, 0, 0, 0, 0, 0, 0} + Le16(unsigned(w)) + Le16(unsigned(h)) +
               std::string{char(bpp), char(descriptor)};
    };
    std::string ga;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) ga += std::string{char(x * 50 + y), char(y == 1 ? 0 : 200)};
    std::string path = Out("grey-alpha.tga");
    Write(path, header(3, 5, 3, 16, 0x28) + ga);  // top-left origin, 8 alpha bits
    {
        Loaded ours(path);
        ASSERT_EQ(ours.rc, 1);
        EXPECT_EQ(ours.bmp.lBitsPerPixel, 8);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) EXPECT_EQ(PixelRGB(&ours.bmp, x, y), unsigned(x * 50 + y) * 0x010101u);
    }
    // 6 x 2 RLE, bottom row first: a run of 4 of 10, raw 20 30 40 41 (into
    // the top row), a run of 4 of 99.
    std::string rle = std::string{char(0x83), 10, 0x03, 20, 30, 40, 41, char(0x83), 99};
    path = Out("grey-rle.tga");
    Write(path, header(11, 6, 2, 8, 0) + rle);
    {
        Loaded ours(path);
        ASSERT_EQ(ours.rc, 1);
        const int want[2][6] = {{40, 41, 99, 99, 99, 99}, {10, 10, 10, 10, 20, 30}};
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 6; ++x) EXPECT_EQ(PixelRGB(&ours.bmp, x, y), unsigned(want[y][x]) * 0x010101u);
    }
    if (!Have({"tgatoppm"})) GTEST_SKIP() << "needs ImageMagick and netpbm";
    // 24-bit, bottom-left origin: the first stored row is the bottom one.
    std::string px;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 3; ++x) px += std::string{char(x * 80), char(y * 60), char(200)};
    path = Out("bottom-up.tga");
    Write(path, header(2, 3, 4, 24, 0) + px);
    Loaded ours(path);
    ASSERT_EQ(ours.rc, 1);
    EXPECT_EQ(PixelRGB(&ours.bmp, 0, 3), 0xC80000u);  // stored first: B 0, G 0, R 200
    ExpectPixels(&ours.bmp, ReadWithTool("tgatoppm", path), 0);
}

// The depths the save table offers are the depths written: Targa 16 and 32,
// Sun raster 32, TIFF and TIFF LZW 16 (three 5-bit samples, the bits of a
// 16-bit pixel), each read back by other programs to the same pixels
// (ImageMagick and netpbm scale 5 bits to 8 by rounding or truncating:
// within one level), and by us to the bitmap saved.
TEST(ImagingOutside, ChosenDepthsAreWritten)
{
    if (!Have({"tgatoppm", "rasttopnm", "tiffinfo"})) GTEST_SKIP() << "needs ImageMagick, netpbm and libtiff's tools";
    const struct { L_INT format; int bpp; const char *ext; const char *reader; int tol; } cases[] = {
        {LFMT_TGA, 16, "tga", "tgatoppm", 1}, {LFMT_TGA, 32, "tga", "tgatoppm", 0},
        {LFMT_RAS, 32, "ras", "rasttopnm", 0}, {LFMT_TIF, 16, "tif", nullptr, 1},
        {LFMT_TIFLZW, 16, "tif", nullptr, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " bpp " << c.bpp);
        IMGBITMAP src;
        Loaded picture(Picture(), c.bpp);
        ASSERT_EQ(picture.rc, 1);
        ASSERT_EQ(L_CopyBitmap(&src, &picture.bmp), 1);
        std::string path = Out("depth" + std::to_string(c.format) + "_" + std::to_string(c.bpp) + "." + c.ext);
        ASSERT_EQ(L_SaveBitmap(path.c_str(), &src, c.format, c.bpp, 0), 1);
        std::string b = Bytes(path);
        if (c.format == LFMT_TGA) {
            EXPECT_EQ(uint8_t(b[16]), c.bpp);
        } else if (c.format == LFMT_RAS) {
            EXPECT_EQ(uint8_t(b[15]), c.bpp);
        } else {
            std::string info = RunTool("tiffinfo '" + path + "' 2>/dev/null");
            EXPECT_NE(info.find("Bits/Sample: 5"), std::string::npos) << info;
            EXPECT_NE(info.find("Samples/Pixel: 3"), std::string::npos) << info;
        }
        if (c.reader) ExpectPixels(&src, ReadWithTool(c.reader, path), c.tol);
        ExpectPixels(&src, Magick(path), c.tol);
        Loaded back(path);
        ASSERT_EQ(back.rc, 1);
        for (int y = 0; y < src.lHeight; ++y)
            for (int x = 0; x < src.lWidth; ++x) ASSERT_EQ(PixelRGB(&back.bmp, x, y), PixelRGB(&src, x, y));
        L_FreeBitmap(&src);
    }
}

// Our EPS files render in Ghostscript to the picture, pixel for pixel, at
// the resolution they were saved with; one written with the data comment
// after the image operator (as before) still loads.
TEST(ImagingOutside, EpsRendersInGhostscript)
{
    if (!HaveTool("gs")) GTEST_SKIP() << "Ghostscript not installed";
    for (L_INT dpi : {72, 144}) {
        for (bool grey : {true, false}) {
            SCOPED_TRACE(testing::Message() << dpi << " dpi, " << (grey ? "grey" : "colour"));
            IMGFILEOPTIONS o{};
            o.lXResolution = o.lYResolution = dpi;
            L_SetExtFileOption(&o);
            IMGBITMAP src;
            ASSERT_EQ(L_CreateBitmap(&src, TYPE_CONV, 48, 26, 8, ORDER_BGR, nullptr, 0), 1);
            IMGFILEOPTIONS zero{};
            L_SetExtFileOption(&zero);
            FillPattern(&src);
            if (grey) {
                L_RGBQUAD pal[256];
                for (int i = 0; i < 256; ++i) pal[i] = L_RGBQUAD{L_UCHAR(i), L_UCHAR(i), L_UCHAR(i), 0};
                L_PutBitmapColors(&src, 0, 256, pal);
            }
            std::string path = Out("page.eps");
            ASSERT_EQ(L_SaveBitmap(path.c_str(), &src, LFMT_EPS, 8, 0), 1);
            std::string ppm = RunTool("gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -sDEVICE=ppmraw -r" + std::to_string(dpi) +
                                      " -sOutputFile=- '" + path + "' 2>&1");
            ExpectPixels(&src, ParsePnm(ppm), 0);
            L_FreeBitmap(&src);
        }
    }
    std::string old = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 3 2\n%%QuillmarImage: 3 2 1 72 72\n%%EndComments\n"
                      "gsave\n3 2 scale\n/line 3 string def\n3 2 8 [3 0 0 -2 0 2]\n"
                      "{currentfile line readhexstring pop} image\n%%QuillmarData\n00407f\nbfff10\ngrestore\nshowpage\n";
    std::string path = Out("old.eps");
    Write(path, old);
    Loaded ours(path);
    ASSERT_EQ(ours.rc, 1);
    EXPECT_EQ(PixelRGB(&ours.bmp, 1, 0), 0x404040u);
    EXPECT_EQ(PixelRGB(&ours.bmp, 2, 1), 0x101010u);
}

// libvips writes a TIFF's resolution per centimetre: it reads as dots per
// inch, as does one ImageMagick writes so.
TEST(ImagingOutside, TiffResolutionPerCentimetre)
{
    if (!Have({"vips"})) GTEST_SKIP() << "needs libvips' tools and ImageMagick";
    std::string png = Out("res300.png"), vipsTif = Out("vips.tif"), imTif = Out("imcm.tif");
    ASSERT_TRUE(Shell(std::string(kConvert) + " '" + Picture() + "' -units PixelsPerInch -density 300 '" + png + "'"));
    ASSERT_TRUE(Shell("vips copy '" + png + "' '" + vipsTif + "'"));
    ASSERT_TRUE(Shell(std::string(kConvert) + " '" + png + "' -units PixelsPerCentimeter -density 118.11 '" + imTif + "'"));
    for (const std::string &path : {vipsTif, imTif}) {
        SCOPED_TRACE(path);
        IMGFILEINFO fi;
        ASSERT_EQ(L_FileInfo(path.c_str(), &fi), 1);
        EXPECT_EQ(fi.lXResolution, 300);
        EXPECT_EQ(fi.lYResolution, 300);
        Loaded ours(path);
        ASSERT_EQ(ours.rc, 1);
        EXPECT_EQ(ours.bmp.lXResolution, 300);
    }
    if (HaveTool("tiffinfo")) {
        EXPECT_NE(RunTool("tiffinfo '" + vipsTif + "'").find("pixels/cm"), std::string::npos);
    }
}
