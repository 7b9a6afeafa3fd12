// The BMP family: OS/2 2.x (the page files), Windows and OS/2 1.x.  Rows are
// written and read one at a time, bottom-up as the layouts have them.  The
// reader also takes Windows' RLE8, RLE4 and 16 and 32-bit bit fields.
#include "imaging/codec.h"

#include <cstring>
#include <vector>

namespace imaging {

namespace {

// Bytes are stored singly, so the host's byte order and alignment do not matter. Bits above the
// low 16 are dropped, which Put32 relies on when it passes the whole value for its first half.
void Put16(uint8_t *p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void Put32(uint8_t *p, uint32_t v) { Put16(p, v); Put16(p + 2, v >> 16); }
uint32_t Get16(const uint8_t *p) { return p[0] | (uint32_t(p[1]) << 8); }
uint32_t Get32(const uint8_t *p) { return Get16(p) | (Get16(p + 2) << 16); }

L_INT Dpi(uint32_t ppm) { return DpiFromPerMetre(ppm); }

// The numbers as they stand in the header's compression field. A number not listed here is refused
// by ReadHeader.
enum : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3, kAlphaBitfields = 6 };

// What ReadHeader leaves for the loaders. Once it succeeds the height is positive, with its sign
// moved to topDown, and the masks are set only for the two bit-field compressions.
struct BmpHeader {
    uint32_t offBits = 0;
    uint32_t headerSize = 0;
    // Wider than the 32-bit fields in the file so that the most negative height can be negated
    // without overflow; the limit check then sees the true size.
    int64_t width = 0, height = 0;
    uint32_t bpp = 0, compression = 0, colorsUsed = 0;
    uint32_t xppm = 0, yppm = 0;
    uint32_t masks[3] = {};  // red, green, blue of a bit-field file
    bool topDown = false;
    uint64_t fileSize = 0;
    // The depth a load gives: bit fields become 24-bit BGR.
    L_INT LoadedBpp() const { return compression == kBitfields || compression == kAlphaBitfields ? 24 : L_INT(bpp); }
};

// Tells the families apart by header length alone: 12 is OS/2 1.x; 64, 48 and lengths below 40 are
// OS/2 2.x; the rest, such as 40, 108 and 124, are Windows.
L_INT FormatOf(const BmpHeader &h)
{
    if (h.headerSize == 12) return LFMT_OS2;
    if (h.headerSize == 64 || (h.headerSize < 40) || h.headerSize == 24 || h.headerSize == 48) return LFMT_OS2_2;
    return LFMT_BMP;
}

// Accepts one unbroken run of ones. 0x07E0 shifts down to 0x3F, and 0x3F & 0x40 is 0, so it
// passes; 5 & 6 is 4, so 5 fails. Zero is turned away first because the shifting loop would not
// end on it.
bool IsMask(uint32_t m)
{
    if (m == 0) return false;
    while (!(m & 1)) m >>= 1;
    return (m & (m + 1)) == 0;  // one run of ones
}

// Reads from the start of the file and checks what the loaders later rely on: size limits, depth,
// compression, masks, and that the pixels lie inside the file. The file position afterwards
// depends on the header, so callers seek before reading on.
L_INT ReadHeader(FILE *f, uint64_t fileSize, BmpHeader &h)
{
    uint8_t fh[14 + 64 + 16] = {};
    if (std::fread(fh, 1, 18, f) != 18) return LERR_FILE_READ;
    if (fh[0] != 'B' || fh[1] != 'M') return LERR_INVALID_FORMAT;
    h.fileSize = fileSize;
    h.offBits = Get32(fh + 10);
    h.headerSize = Get32(fh + 14);
    if (h.headerSize < 12 || h.headerSize > 124) return LERR_INVALID_FORMAT;
    // The first read already took 4 bytes of this header. Longer headers are read only to byte 64,
    // enough for the fields used here: the masks end at byte 52. A 12-byte header leaves 8 to
    // read.
    size_t more = std::min<uint32_t>(h.headerSize, 64) - 4;
    if (std::fread(fh + 18, 1, more, f) != more) return LERR_FILE_READ;
    const uint8_t *ih = fh + 14;
    if (h.headerSize == 12) {
        h.width = Get16(ih + 4);
        h.height = Get16(ih + 6);
        if (Get16(ih + 8) != 1) return LERR_INVALID_FORMAT;
        h.bpp = Get16(ih + 10);
    } else {
        if (h.headerSize < 16) return LERR_INVALID_FORMAT;
        h.width = int32_t(Get32(ih + 4));
        h.height = int32_t(Get32(ih + 8));
        if (Get16(ih + 12) != 1) return LERR_INVALID_FORMAT;
        h.bpp = Get16(ih + 14);
        // A field is taken only when the header is long enough to hold it. A 16-byte header thus
        // means no compression, no resolution and a full palette.
        if (h.headerSize >= 20) h.compression = Get32(ih + 16);
        if (h.headerSize >= 32) { h.xppm = Get32(ih + 24); h.yppm = Get32(ih + 28); }
        if (h.headerSize >= 36) h.colorsUsed = Get32(ih + 32);
    }
    if (h.height < 0) {
        // Only Windows headers may be top-down.
        if (h.headerSize < 40 || h.headerSize == 64) return LERR_INVALID_FORMAT;
        h.topDown = true;
        h.height = -h.height;
    }
    if (h.width < 1 || h.height < 1 || h.width > kMaxDimension || h.height > kMaxDimension) return LERR_INVALID_SIZE;
    if (!ValidDepth(L_INT(h.bpp)) || (h.headerSize == 12 && h.bpp > 24)) return LERR_INVALID_BITS;
    // OS/2 2.x numbers 3 and 4 are Huffman 1-D and RLE24.
    bool windows = FormatOf(h) == LFMT_BMP;
    switch (h.compression) {
    case kRgb: break;
    case kRle8:
    case kRle4:
        // Each run-length form fixes its depth, 8 or 4 bits. Top-down files are refused because
        // DecodeRle counts its rows from the bottom.
        if (h.bpp != (h.compression == kRle8 ? 8u : 4u) || h.topDown) return LERR_INVALID_FORMAT;
        break;
    case kBitfields:
    case kAlphaBitfields: {
        if (!windows) return LERR_UNKNOWN_COMPRESSION;
        if (h.bpp != 16 && h.bpp != 32) return LERR_INVALID_FORMAT;
        // BITMAPINFOHEADER puts the masks after itself, the later headers
        // hold them.
        if (h.headerSize == 40) {
            uint32_t n = h.compression == kAlphaBitfields ? 16 : 12;
            if (h.offBits < 14 + 40 + n) return LERR_INVALID_FORMAT;
            // After a 40-byte header the file stands at byte 54, so the masks land at ih + 40,
            // just where longer headers keep their own, and one loop reads both. A fourth mask is
            // read but not used.
            if (std::fread(fh + 14 + 40, 1, n, f) != n) return LERR_FILE_READ;
        } else if (h.headerSize < 52) {
            return LERR_INVALID_FORMAT;
        }
        for (int i = 0; i < 3; ++i) {
            h.masks[i] = Get32(ih + 40 + 4 * i);
            if (!IsMask(h.masks[i])) return LERR_INVALID_FORMAT;
        }
        break;
    }
    default: return LERR_UNKNOWN_COMPRESSION;
    }
    // The memory limit goes by the loaded depth, the file check below by the stored one. A row of
    // 100 pixels with 16-bit fields takes 200 bytes in the file but 300 once loaded.
    uint64_t stride = uint64_t(StrideFor(L_INT(h.width), h.LoadedBpp()));
    if (stride * uint64_t(h.height) > kMaxBytes) return LERR_INVALID_SIZE;
    uint64_t fileStride = uint64_t(StrideFor(L_INT(h.width), L_INT(h.bpp)));
    bool rle = h.compression == kRle8 || h.compression == kRle4;
    // A file too short for its rows is refused before anything is allocated. Compressed data has
    // no length known in advance, so it need only hold one 2-byte code here; DecodeRle checks the
    // rest.
    if (h.offBits < 14 + h.headerSize || uint64_t(h.offBits) + (rle ? 2 : fileStride * uint64_t(h.height)) > fileSize)
        return LERR_FILE_READ;
    // Keeps the palette loop in LoadBmp inside the image's table: a 4-bit file may name at most 16
    // colours.
    if (h.bpp <= 8 && (h.colorsUsed > (1u << h.bpp))) return LERR_INVALID_FORMAT;
    return LSUCCESS;
}

// Measures the file before parsing, since ReadHeader checks offsets against the real size. The
// file stays open in f for the caller to read on.
L_INT OpenAndRead(const std::string &path, FilePtr &f, BmpHeader &h)
{
    f.reset(std::fopen(path.c_str(), "rb"));
    if (!f) return LERR_FILE_OPEN;
    if (std::fseek(f.get(), 0, SEEK_END) != 0) return LERR_FILE_SEEK;
    long size = std::ftell(f.get());
    if (size < 0) return LERR_FILE_SEEK;
    std::rewind(f.get());
    return ReadHeader(f.get(), uint64_t(size), h);
}

// RLE8 and RLE4, bottom-up: runs, and the escapes end of line, end of
// bitmap, delta and absolute runs (padded to a word).  Pixels that the
// data skips keep index 0.  With no image the data is only checked, so
// that a stream that breaks off is refused before the page is allocated.
L_INT DecodeRle(const std::vector<uint8_t> &data, const BmpHeader &h, Image *out)
{
    const bool four = h.compression == kRle4;
    const int64_t w = h.width, rows = h.height;
    int64_t x = 0, y = 0;  // y counts rows from the bottom
    size_t i = 0;
    // Pixels past the width or the top row are counted but not stored. A 4-bit pixel is ORed into
    // its half byte, the even column in the high half: column 5 goes to the low half of byte 2.
    // This works because the position only moves forward, so no pixel is written twice over an
    // earlier value.
    auto put = [&](uint8_t v) {
        if (out && x < w && y < rows) {
            uint8_t *row = out->Row(L_INT(rows - 1 - y));
            if (four) row[x >> 1] |= uint8_t((x & 1) ? v & 15 : v << 4);
            else row[x] = v;
        }
        ++x;
    };
    while (y < rows) {
        if (i + 2 > data.size()) break;
        uint8_t n = data[i], v = data[i + 1];
        i += 2;
        if (n > 0) {
            // A 4-bit run alternates the two halves of its byte: 05 1C gives 1, C, 1, C, 1.
            for (int k = 0; k < n; ++k) put(four ? ((k & 1) ? v & 15 : v >> 4) : v);
            continue;
        }
        if (v == 0) { x = 0; ++y; continue; }
        // An end of bitmap is accepted at any point, even with rows still to come.
        if (v == 1) return LSUCCESS;
        if (v == 2) {
            if (i + 2 > data.size()) return LERR_FILE_READ;
            // A delta moves right and up from the current place; it does not go back to the start
            // of a row.
            x += data[i];
            y += data[i + 1];
            i += 2;
            continue;
        }
        // Absolute runs have 3 or more pixels, since 0 to 2 are the escapes above. Five 4-bit
        // pixels take 3 bytes, and the position then moves on by 4. Only the 3 are checked, so the
        // last run may lack its padding byte; the loop then ends on the size test.
        size_t bytes = four ? (v + 1u) / 2 : v;
        if (i + bytes > data.size()) return LERR_FILE_READ;
        for (int k = 0; k < v; ++k) put(four ? ((k & 1) ? data[i + k / 2] & 15 : data[i + k / 2] >> 4) : data[i + k]);
        i += (bytes + 1) & ~size_t(1);
    }
    // Data that ends without an end of bitmap must at least have reached
    // the top row's end.
    return y >= rows || (y == rows - 1 && x >= w) ? LSUCCESS : LERR_FILE_READ;
}

// The RLE data after the colour table; checked whole.
L_INT ReadRle(FILE *f, const BmpHeader &h, std::vector<uint8_t> &data)
{
    // Takes everything from the pixel offset to the end of the file. ReadHeader has made sure that
    // the offset lies at least 2 bytes before the end, so the difference cannot wrap.
    data.resize(size_t(h.fileSize - h.offBits));
    if (std::fseek(f, long(h.offBits), SEEK_SET) != 0) return LERR_FILE_SEEK;
    if (std::fread(data.data(), 1, data.size(), f) != data.size()) return LERR_FILE_READ;
    // This dry run serves InfoBmp and LoadBmp alike, so both refuse the same broken streams.
    return DecodeRle(data, h, nullptr);
}

// Scales a field of any width to 0..255, rounded to nearest: in a 5-bit field 16 gives (16 x 255 +
// 15) / 31 = 132, and 31 gives 255. The mask must have passed IsMask, as zero would never end the
// loop. 64 bits hold the product even for wide masks.
uint8_t MaskedLevel(uint32_t px, uint32_t mask)
{
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    uint64_t max = uint64_t(mask) >> shift;
    return uint8_t(((uint64_t(px & mask) >> shift) * 255 + max / 2) / max);
}

}  // namespace

// 18 bytes are what ReadHeader reads first: the file header and the length of the next one. A
// match only picks the codec; the fields are judged later.
bool SniffBmp(const uint8_t *head, size_t n)
{
    return n >= 18 && head[0] == 'B' && head[1] == 'M';
}

// Reports what LoadBmp would give, so bit fields show as 24 bits. Run-length data is read and
// checked in full even though no pixels are kept.
L_INT InfoBmp(const std::string &path, L_INT, FileInfoOut &out)
{
    FilePtr f;
    BmpHeader h;
    L_INT rc = OpenAndRead(path, f, h);
    if (rc != LSUCCESS) return rc;
    if (h.compression == kRle8 || h.compression == kRle4) {
        std::vector<uint8_t> data;
        rc = ReadRle(f.get(), h, data);
        if (rc != LSUCCESS) return rc;
    }
    out.format = FormatOf(h);
    out.width = L_INT(h.width);
    out.height = L_INT(h.height);
    out.bpp = h.LoadedBpp();
    out.xres = Dpi(h.xppm);
    out.yres = Dpi(h.yppm);
    // This is the offset of the pixels, palette included, not the length field of the header.
    out.headerSize = L_INT(h.offBits);
    out.pages = 1;
    out.compression = h.compression == kRle8 ? "RLE8" : h.compression == kRle4 ? "RLE4" : h.compression == kRgb ? "None" : "Bit fields";
    return LSUCCESS;
}

L_INT LoadBmp(const std::string &path, L_INT page, Image &out)
{
    // A BMP holds one page, numbered from 1; page 0 is refused as well.
    if (page != 1) return LERR_INVALID_PARAMETER;
    FilePtr f;
    BmpHeader h;
    L_INT rc = OpenAndRead(path, f, h);
    if (rc != LSUCCESS) return rc;
    std::vector<uint8_t> table;
    // The 12-byte header is followed by 3-byte colours, the others by 4-byte ones.
    uint32_t entries = 0, size = h.headerSize == 12 ? 3 : 4;
    if (h.bpp <= 8) {
        entries = h.colorsUsed ? h.colorsUsed : (1u << h.bpp);
        uint32_t start = 14 + h.headerSize;
        // The colour table must end before the pixels begin. A full 8-bit table after a 40-byte
        // header ends at 54 + 1024 = 1078, the lowest offset accepted then.
        if (uint64_t(start) + uint64_t(entries) * size > h.offBits) return LERR_INVALID_FORMAT;
        table.resize(size_t(entries) * size);
        if (std::fseek(f.get(), long(start), SEEK_SET) != 0) return LERR_FILE_SEEK;
        if (std::fread(table.data(), 1, table.size(), f.get()) != table.size()) return LERR_FILE_READ;
    }
    bool rle = h.compression == kRle8 || h.compression == kRle4;
    std::vector<uint8_t> data;
    if (rle) {
        rc = ReadRle(f.get(), h, data);
        if (rc != LSUCCESS) return rc;
    }
    rc = AllocImage(out, L_INT(h.width), L_INT(h.height), h.LoadedBpp(), ORDER_BGR);
    if (rc != LSUCCESS) return rc;
    out.xres = Dpi(h.xppm);
    out.yres = Dpi(h.yppm);
    if (h.bpp <= 8) {
        // A short table leaves the other entries black, while the count is still set to the full
        // size for the depth, so a pixel may use an index the file did not list.
        out.palette = {};
        for (uint32_t i = 0; i < entries; ++i)
            out.palette[i] = L_RGBQUAD{table[i * size], table[i * size + 1], table[i * size + 2], 0};
        out.colors = L_INT(1u << h.bpp);
    }
    if (rle) return DecodeRle(data, h, &out);
    if (std::fseek(f.get(), long(h.offBits), SEEK_SET) != 0) return LERR_FILE_SEEK;
    // Only bit-field files differ between stored and loaded depth. Plain 16 and 32-bit files keep
    // their depth and are read straight into the image.
    bool fields = h.LoadedBpp() != L_INT(h.bpp);
    std::vector<uint8_t> packed(fields ? size_t(StrideFor(L_INT(h.width), L_INT(h.bpp))) : 0);
    for (L_INT i = 0; i < out.height; ++i) {
        L_INT y = h.topDown ? i : out.height - 1 - i;
        // Without bit fields a file row and an image row have the same length and layout, so no
        // buffer is needed. Bit-field rows go through packed, one at a time.
        uint8_t *row = fields ? packed.data() : out.Row(y);
        size_t n = fields ? packed.size() : size_t(out.stride);
        if (std::fread(row, 1, n, f.get()) != n) return LERR_FILE_READ;
        if (!fields) continue;
        uint8_t *d = out.Row(y);
        for (L_INT x = 0; x < out.width; ++x, d += 3) {
            uint32_t px = h.bpp == 16 ? Get16(&packed[2 * size_t(x)]) : Get32(&packed[4 * size_t(x)]);
            // The masks are held red first but the image is BGR, hence the reversed indexes.
            d[0] = MaskedLevel(px, h.masks[2]);
            d[1] = MaskedLevel(px, h.masks[1]);
            d[2] = MaskedLevel(px, h.masks[0]);
        }
    }
    ClearXBytes(out);
    return LSUCCESS;
}

// Writes header and palette as one block, then the rows bottom-up. The size checks come before the
// file is opened, so an image refused for its size does not wipe an existing file.
L_INT SaveBmp(const SaveRequest &req)
{
    const Image &img = *req.image;
    uint32_t headerSize = req.format == LFMT_OS2 ? 12 : req.format == LFMT_OS2_2 ? 64 : 40;
    uint32_t entries = img.bpp <= 8 ? (1u << img.bpp) : 0;
    uint32_t entrySize = req.format == LFMT_OS2 ? 3 : 4;
    // Where the pixels start. A 4-bit image gives 14 + 12 + 16 x 3 = 74 for OS/2 1.x and 14 + 64 +
    // 16 x 4 = 142 for OS/2 2.x; a 24-bit Windows file gives 54.
    uint32_t offBits = 14 + headerSize + entries * entrySize;
    uint64_t imageBytes = uint64_t(img.stride) * uint64_t(img.height);
    // The 12-byte header has only 16 bits for each side, and Put16 would silently drop the rest.
    if (req.format == LFMT_OS2 && (img.width > 0xFFFF || img.height > 0xFFFF)) return LERR_INVALID_SIZE;
    // The file size is stored in 32 bits, so the sum is made in 64 and checked first.
    if (offBits + imageBytes > 0xFFFFFFFFull) return LERR_INVALID_SIZE;

    std::vector<uint8_t> head(offBits, 0);
    head[0] = 'B';
    head[1] = 'M';
    Put32(&head[2], uint32_t(offBits + imageBytes));
    Put32(&head[10], offBits);
    uint8_t *ih = &head[14];
    Put32(ih, headerSize);
    if (headerSize == 12) {
        Put16(ih + 4, uint32_t(img.width));
        Put16(ih + 6, uint32_t(img.height));
        Put16(ih + 8, 1);
        Put16(ih + 10, uint32_t(img.bpp));
    } else {
        // BITMAPINFOHEADER and the first 40 bytes of BITMAPINFOHEADER2 agree;
        // the OS/2 tail (units, recording bottom-up, RGB encoding) stays 0.
        Put32(ih + 4, uint32_t(img.width));
        Put32(ih + 8, uint32_t(img.height));
        Put16(ih + 12, 1);
        Put16(ih + 14, uint32_t(img.bpp));
        Put32(ih + 16, 0);
        Put32(ih + 20, uint32_t(imageBytes));
        Put32(ih + 24, PelsPerMetre(img.xres));
        Put32(ih + 28, PelsPerMetre(img.yres));
        Put32(ih + 32, entries);
        Put32(ih + 36, entries);
    }
    uint8_t *table = ih + headerSize;
    for (uint32_t i = 0; i < entries; ++i) {
        table[i * entrySize] = img.palette[i].rgbBlue;
        table[i * entrySize + 1] = img.palette[i].rgbGreen;
        table[i * entrySize + 2] = img.palette[i].rgbRed;
    }
    FilePtr f(std::fopen(req.path.c_str(), "wb"));
    if (!f) return LERR_FILE_OPEN;
    if (std::fwrite(head.data(), 1, head.size(), f.get()) != head.size()) return LERR_FILE_WRITE;
    // A DIB's pixels are BGR: an RGB bitmap's rows are turned one at a time.
    bool swap = img.bpp == 24 && img.order == ORDER_RGB;
    // The swap is done in a copy because the image belongs to the caller and must keep its own
    // order.
    std::vector<uint8_t> turned(swap ? size_t(img.stride) : 0);
    for (L_INT y = img.height - 1; y >= 0; --y) {
        const uint8_t *row = img.Row(y);
        if (swap) {
            std::memcpy(turned.data(), row, turned.size());
            for (L_INT x = 0; x < img.width; ++x) std::swap(turned[size_t(3 * x)], turned[size_t(3 * x + 2)]);
            row = turned.data();
        }
        if (std::fwrite(row, 1, size_t(img.stride), f.get()) != size_t(img.stride)) return LERR_FILE_WRITE;
    }
    // The handle is released first so that FilePtr does not close it a second time. The close is
    // checked because buffered bytes may reach the disk only then, and a full disk would show up
    // here.
    FILE *raw = f.release();
    if (std::fclose(raw) != 0) return LERR_FILE_WRITE;
    return LSUCCESS;
}

}  // namespace imaging
