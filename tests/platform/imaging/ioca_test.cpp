// The IOCA formats read by their published layouts (IBM's Image Object
// Content Architecture and Mixed Object Document Content Architecture
// references), not by the layer's own reader: structured fields of a MO:DCA
// document (X'5A', a length counting itself and the 8-byte introducer, a
// 3-byte identifier, flags, 2 reserved bytes), and the self-defining fields
// of an IOCA image segment (a 1-byte code and 1-byte length, or X'FE' and a
// code with a 2-byte length).  The G4 data is decoded by libtiff's
// tifftopnm from a TIFF of one strip built here.
#include "helpers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace {

unsigned Be(const std::string &b, size_t at, int n)
{
    unsigned v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | uint8_t(b[at + size_t(i)]);
    return v;
}

struct Field {
    unsigned id;
    std::string params;
};

std::vector<Field> StructuredFields(const std::string &b, std::string *error)
{
    std::vector<Field> fields;
    size_t at = 0;
    while (at < b.size()) {
        if (uint8_t(b[at]) != 0x5A || at + 9 > b.size()) {
            *error = "no structured field at " + std::to_string(at);
            return fields;
        }
        unsigned len = Be(b, at + 1, 2);
        if (len < 8 || at + 1 + len > b.size() || b[at + 6] != 0 || Be(b, at + 7, 2) != 0) {
            *error = "bad introducer at " + std::to_string(at);
            return fields;
        }
        fields.push_back({Be(b, at + 3, 3), b.substr(at + 9, len - 8)});
        at += 1 + len;
    }
    return fields;
}

struct Sdf {
    unsigned id;
    std::string value;
};

std::vector<Sdf> SelfDefining(const std::string &s, std::string *error)
{
    std::vector<Sdf> out;
    size_t at = 0;
    while (at + 2 <= s.size()) {
        bool extended = uint8_t(s[at]) == 0xFE;
        unsigned id = extended ? Be(s, at, 2) : uint8_t(s[at]);
        size_t head = extended ? 4 : 2;
        size_t len = extended ? Be(s, at + 2, 2) : uint8_t(s[at + 1]);
        if (at + head + len > s.size()) {
            *error = "field past the end";
            return out;
        }
        out.push_back({id, s.substr(at + head, len)});
        at += head + len;
    }
    if (at != s.size()) *error = "bytes after the last field";
    return out;
}

// Baseline TIFF 6.0: one G4 strip, 1 = black (MinIsWhite).
std::string G4Tiff(unsigned w, unsigned h, const std::string &g4)
{
    auto le16 = [](unsigned v) { return std::string{char(v), char(v >> 8)}; };
    auto le32 = [&](unsigned v) { return le16(v) + le16(v >> 16); };
    auto entry = [&](unsigned tag, unsigned type, unsigned value) {
        return le16(tag) + le16(type) + le32(1) + (type == 3 ? le16(value) + le16(0) : le32(value));
    };
    const unsigned n = 9, data = 8 + 2 + 12 * n + 4;
    return "II*" + std::string(1, '\0') + le32(8) + le16(n) + entry(256, 4, w) + entry(257, 4, h) + entry(258, 3, 1) +
           entry(259, 3, 4) + entry(262, 3, 0) + entry(273, 4, data) + entry(277, 3, 1) + entry(278, 4, h) +
           entry(279, 4, unsigned(g4.size())) + le32(0) + g4;
}

std::string FileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The segment's fields in their order; the picture's size, resolution and
// G4 data out of them.
void CheckSegment(const std::string &segment, unsigned w, unsigned h, unsigned dpi, std::string *g4)
{
    std::string error;
    std::vector<Sdf> f = SelfDefining(segment, &error);
    ASSERT_EQ(error, "");
    ASSERT_GE(f.size(), 7u);
    EXPECT_EQ(f[0].id, 0x70u);  // Begin Segment
    EXPECT_EQ(f[1].id, 0x91u);  // Begin Image Content, IOCA object
    EXPECT_EQ(f[1].value, std::string(1, '\xFF'));
    ASSERT_EQ(f[2].id, 0x94u);  // Image Size: ten inches, points, extents
    ASSERT_EQ(f[2].value.size(), 9u);
    EXPECT_EQ(uint8_t(f[2].value[0]), 0x00);
    EXPECT_EQ(Be(f[2].value, 1, 2), dpi * 10);
    EXPECT_EQ(Be(f[2].value, 3, 2), dpi * 10);
    EXPECT_EQ(Be(f[2].value, 5, 2), w);
    EXPECT_EQ(Be(f[2].value, 7, 2), h);
    ASSERT_EQ(f[3].id, 0x95u);  // Image Encoding: G4 MMR, RIDIC
    EXPECT_EQ(f[3].value, std::string("\x82\x01", 2));
    ASSERT_EQ(f[4].id, 0x96u);  // IDE Size: 1 bit
    EXPECT_EQ(f[4].value, std::string(1, '\x01'));
    size_t i = 5;
    for (; i < f.size() && f[i].id == 0xFE92; ++i) *g4 += f[i].value;
    EXPECT_GT(i, 5u) << "no Image Data";
    ASSERT_EQ(f.size(), i + 2);
    EXPECT_EQ(f[i].id, 0x93u);      // End Image Content
    EXPECT_EQ(f[i + 1].id, 0x71u);  // End Segment
}

}  // namespace

TEST(ImagingIoca, BothFormatsReadByThePublishedLayout)
{
    const bool haveTifftopnm = HaveTool("tifftopnm");
    const unsigned w = 123, h = 45, dpi = 200;
    for (L_INT format : {LFMT_ICA_G4, LFMT_RAWICA_G4}) {
        for (bool blackFirst : {false, true}) {
            SCOPED_TRACE(testing::Message() << "format " << format << (blackFirst ? ", black first" : ", white first"));
            IMGFILEOPTIONS o{};
            o.lXResolution = o.lYResolution = L_INT(dpi);
            L_SetExtFileOption(&o);
            IMGBITMAP src;
            ASSERT_EQ(L_CreateBitmap(&src, TYPE_CONV, L_INT(w), L_INT(h), 1, ORDER_BGR, nullptr, 0), 1);
            IMGFILEOPTIONS zero{};
            L_SetExtFileOption(&zero);
            FillPattern(&src);
            L_RGBQUAD pal[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
            if (blackFirst) std::swap(pal[0], pal[1]);
            L_PutBitmapColors(&src, 0, 2, pal);
            std::string path = TestOut("page" + std::to_string(format) + ".ica").string();
            ASSERT_EQ(L_SaveBitmap(path.c_str(), &src, format, 1, 0), 1);
            std::string bytes = FileBytes(path), segment;
            if (format == LFMT_ICA_G4) {
                std::string error;
                std::vector<Field> sf = StructuredFields(bytes, &error);
                ASSERT_EQ(error, "");
                // BDT BPG BAG PGD EAG BIM BOG OBD OBP MIO IDD EOG IPD.. EIM EPG EDT
                const unsigned head[] = {0xD3A8A8, 0xD3A8AF, 0xD3A8C9, 0xD3A6AF, 0xD3A9C9, 0xD3A8FB,
                                         0xD3A8C7, 0xD3A66B, 0xD3AC6B, 0xD3ABFB, 0xD3A6FB, 0xD3A9C7};
                const unsigned tail[] = {0xD3A9FB, 0xD3A9AF, 0xD3A9A8};
                ASSERT_GE(sf.size(), 16u);
                for (size_t i = 0; i < 12; ++i) EXPECT_EQ(sf[i].id, head[i]) << "field " << i;
                size_t k = 12;
                for (; k < sf.size() && sf[k].id == 0xD3EEFB; ++k) segment += sf[k].params;
                ASSERT_EQ(sf.size(), k + 3);
                for (size_t i = 0; i < 3; ++i) EXPECT_EQ(sf[k + i].id, tail[i]);
                // Page Descriptor: ten-inch bases, points per ten inches, size.
                const std::string &pgd = sf[3].params;
                ASSERT_EQ(pgd.size(), 15u);
                EXPECT_EQ(Be(pgd, 0, 2), 0u);
                EXPECT_EQ(Be(pgd, 2, 2), dpi * 10);
                EXPECT_EQ(Be(pgd, 6, 3), w);
                EXPECT_EQ(Be(pgd, 9, 3), h);
                // Image Data Descriptor: the same, then IOCA function set 10.
                const std::string &idd = sf[10].params;
                ASSERT_GE(idd.size(), 9u);
                EXPECT_EQ(uint8_t(idd[0]), 0x00);
                EXPECT_EQ(Be(idd, 1, 2), dpi * 10);
                EXPECT_EQ(Be(idd, 5, 2), w);
                EXPECT_EQ(Be(idd, 7, 2), h);
                EXPECT_EQ(idd.substr(9), std::string("\xF7\x02\x01\x0A", 4));
            } else {
                segment = bytes;
            }
            std::string g4;
            CheckSegment(segment, w, h, dpi, &g4);
            if (haveTifftopnm) {
                std::string tif = TestOut("g4strip.tif").string();
                std::ofstream(tif, std::ios::binary) << G4Tiff(w, h, g4);
                PnmPicture pic = ReadWithTool("tifftopnm", tif);
                ASSERT_EQ(pic.error, "");
                ASSERT_EQ(pic.width, int(w));
                ASSERT_EQ(pic.height, int(h));
                for (unsigned y = 0; y < h; ++y)
                    for (unsigned x = 0; x < w; ++x)
                        ASSERT_EQ(pic.At(int(x), int(y)), PixelRGB(&src, int(x), int(y))) << x << "," << y;
            }
            // And our own reader.
            IMGFILEINFO fi;
            ASSERT_EQ(L_FileInfo(path.c_str(), &fi), 1);
            EXPECT_EQ(fi.lFormat, format);
            EXPECT_EQ(fi.lBitsPerPixel, 1);
            EXPECT_EQ(fi.lXResolution, L_INT(dpi));
            IMGBITMAP back{};
            ASSERT_EQ(L_LoadFile(path.c_str(), &back, 0, ORDER_BGR, LOADFILE_ALLOCATE | LOADFILE_STORE, nullptr, nullptr), 1);
            for (unsigned y = 0; y < h; ++y)
                for (unsigned x = 0; x < w; ++x)
                    ASSERT_EQ(PixelRGB(&back, int(x), int(y)), PixelRGB(&src, int(x), int(y))) << x << "," << y;
            L_FreeBitmap(&back);
            L_FreeBitmap(&src);
        }
    }
    if (!haveTifftopnm) GTEST_SKIP() << "tifftopnm (netpbm) not installed: the G4 data was not decoded outside";
}

// IOCA's sizes are 15-bit: a page wider than 32767 points is refused, not cut.
TEST(ImagingIoca, PagesPastTheLayoutsSizesAreRefused)
{
    IMGBITMAP wide;
    ASSERT_EQ(L_CreateBitmap(&wide, TYPE_CONV, 40000, 2, 1, ORDER_BGR, nullptr, 0), 1);
    std::string path = TestOut("wide.ica").string();
    std::remove(path.c_str());
    for (L_INT format : {LFMT_ICA_G4, LFMT_RAWICA_G4}) {
        EXPECT_EQ(L_SaveBitmap(path.c_str(), &wide, format, 1, 0), LERR_INVALID_SIZE);
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    L_FreeBitmap(&wide);
}
