// WordPerfect Graphics 1.0 (54), our own: a 16-byte header, then records
// (type byte, length in 1, 3 or 5 bytes): Start, a colour map, one bitmap
// (type 1, or type 2 when read) and End.  Bitmap rows (top-down, depth 1, 4
// or 8) are one run-coded stream: 0x80|n v = n copies of v, 0x80 0 n = n
// bytes of 0xFF, n (1..127) = n literal bytes, 0 n = the previous row n more
// times.  A file with no bitmap is left to the general decoder.
#include "imaging/byteio.h"

#include <algorithm>

namespace imaging {

namespace {

// Reads and writes one palette bitmap in a file of WPG 1 records. InfoWpg and LoadWpg both start
// with FindBitmap, which walks the records, gathers colour map entries on the way and stops at the
// bitmap, leaving the bounds of its coded data in a WpgBitmap. LoadWpg then passes that to Decode.
// SaveWpg writes the records in order through PutRecordHead and EncodeRow, then goes back to fill
// in the bitmap's length. A colour map must come before the bitmap to count, since the walk ends
// there.
constexpr uint8_t kStart = 0x0F, kColormap = 0x0E, kBitmap1 = 0x0B, kBitmap2 = 0x14, kEnd = 0x10;

// A first byte below 0xFF is the length itself. After 0xFF comes a word that is the length if its
// top bit is clear; otherwise its low 15 bits are the upper half and a second word is the lower
// half. So FF 01 80 34 12 reads as 0x11234.
bool ReadLength(ByteReader &r, uint64_t *len)
{
    int b = r.Get();
    if (b < 0) return false;
    if (b < 0xFF) { *len = uint64_t(b); return true; }
    uint8_t w[2];
    if (!r.Read(w, 2)) return false;
    uint32_t v = Le16(w);
    if (!(v & 0x8000)) { *len = v; return true; }
    uint8_t lo[2];
    if (!r.Read(lo, 2)) return false;
    *len = (uint64_t(v & 0x7FFF) << 16) | Le16(lo);
    return true;
}

struct WpgBitmap {
    L_INT width = 0, height = 0, depth = 0, xres = 0, yres = 0;
    uint64_t dataStart = 0, dataEnd = 0;
    std::array<L_RGBQUAD, 256> palette{};
    bool havePalette = false;
};

// Walks the records to the first bitmap; LERR_SUBTYPE_UNSUPPORTED when none.
L_INT FindBitmap(ByteReader &r, WpgBitmap &b)
{
    if (!r.ok()) return LERR_FILE_OPEN;
    uint8_t h[16];
    if (!r.Read(h, 16)) return LERR_FILE_READ;
    if (Le32(h) != 0x435057FF || h[9] != 0x16) return LERR_INVALID_FORMAT;
    if (h[10] != 1) return LERR_SUBTYPE_UNSUPPORTED;  // WPG 2 goes elsewhere
    if (Le16(h + 12) != 0) return LERR_SUBTYPE_UNSUPPORTED;  // encrypted
    if (!r.Seek(Le32(h + 4))) return LERR_FILE_READ;
    for (;;) {
        int type = r.Get();
        uint64_t len = 0;
        if (type < 0 || !ReadLength(r, &len)) return LERR_FILE_READ;
        uint64_t start = r.tell();
        // Tested before the record is used, so start + len below stays within the file.
        if (len > r.left()) return LERR_FILE_READ;
        if (type == kEnd) return LERR_SUBTYPE_UNSUPPORTED;
        if (type == kColormap && len >= 4) {
            uint8_t c[4];
            if (!r.Read(c, 4)) return LERR_FILE_READ;
            uint32_t first = Le16(c), count = Le16(c + 2);
            // A map may fill part of the palette: first 16 and count 16 set entries 16 to 31 and
            // need a record of at least 52 bytes. The first test keeps first + i below 256.
            if (first + count > 256 || 4 + 3 * uint64_t(count) > len) return LERR_INVALID_FORMAT;
            for (uint32_t i = 0; i < count; ++i) {
                uint8_t rgb[3];
                if (!r.Read(rgb, 3)) return LERR_FILE_READ;
                b.palette[first + i] = L_RGBQUAD{rgb[2], rgb[1], rgb[0], 0};
            }
            b.havePalette = true;
        } else if (type == kBitmap1 || type == kBitmap2) {
            // A type 2 record has 10 more bytes ahead of the same five fields, hence the 20 bytes
            // of f.
            size_t skip = type == kBitmap2 ? 10 : 0;
            uint8_t f[20];
            if (len < 10 + skip || !r.Read(f, 10 + skip)) return LERR_FILE_READ;
            const uint8_t *p = f + skip;
            b.width = L_INT(Le16(p));
            b.height = L_INT(Le16(p + 2));
            b.depth = L_INT(Le16(p + 4));
            b.xres = L_INT(Le16(p + 6));
            b.yres = L_INT(Le16(p + 8));
            if (b.width < 1 || b.height < 1) return LERR_INVALID_SIZE;
            if (b.depth != 1 && b.depth != 2 && b.depth != 4 && b.depth != 8) return LERR_INVALID_BITS;
            b.dataStart = r.tell();
            b.dataEnd = start + len;
            // Three coded bytes give at most 255, two repeat a row 255 times.
            uint64_t rowBytes = (uint64_t(b.width) * uint64_t(b.depth) + 7) / 8;
            if ((b.dataEnd - b.dataStart) * 255 * 128 < rowBytes * uint64_t(b.height)) return LERR_FILE_READ;
            return LSUCCESS;
        }
        if (!r.Seek(start + len)) return LERR_FILE_READ;
    }
}

L_INT Decode(ByteReader &r, const WpgBitmap &b, Image &out)
{
    L_INT bpp = b.depth == 2 ? 4 : b.depth;
    L_INT rc = AllocImage(out, b.width, b.height, bpp, ORDER_BGR);
    if (rc != LSUCCESS) return rc;
    out.xres = b.xres;
    out.yres = b.yres;
    if (b.havePalette) {
        out.palette = b.palette;
        out.colors = 1 << bpp;
    }
    size_t n = size_t((int64_t(b.width) * b.depth + 7) / 8);
    std::vector<uint8_t> line(n);
    L_INT y = 0;
    size_t x = 0;
    // Collects bytes in line and stores a row once n have arrived, so one run can finish a row and
    // begin the next. Bytes after the last row are dropped.
    auto put = [&](uint8_t v) {
        if (y >= b.height) return;
        line[x++] = v;
        if (x < n) return;
        uint8_t *row = out.Row(y);
        if (b.depth == 2) {
            for (L_INT i = 0; i < b.width; ++i) {
                unsigned v2 = (line[size_t(i) >> 2] >> (6 - 2 * (i & 3))) & 3;
                // The left pixel of each pair takes the high nibble: source byte 0x1B holds 0, 1,
                // 2, 3 and becomes 0x01 0x23. ORing needs the row to be zero beforehand.
                row[i >> 1] |= uint8_t((i & 1) ? v2 : v2 << 4);
            }
        } else {
            std::memcpy(row, line.data(), n);
        }
        x = 0;
        ++y;
    };
    if (!r.Seek(b.dataStart)) return LERR_FILE_READ;
    while (y < b.height) {
        if (r.tell() >= b.dataEnd) return LERR_FILE_READ;
        int c = r.Get();
        if (c < 0) return LERR_FILE_READ;
        int count = c & 0x7F;
        if (c & 0x80) {
            // With a count of zero the next byte is the count, not a value: 85 00 gives five zero
            // bytes, 80 20 gives 32 bytes of 0xFF.
            int v = count ? r.Get() : 0xFF;
            if (!count) count = r.Get();
            if (v < 0 || count < 0) return LERR_FILE_READ;
            for (int i = 0; i < count; ++i) put(uint8_t(v));
        } else if (count) {
            for (int i = 0; i < count; ++i) {
                int v = r.Get();
                if (v < 0) return LERR_FILE_READ;
                put(uint8_t(v));
            }
        } else {
            int times = r.Get();
            // A repeat copies a finished row, so it is refused in the middle of a row and before
            // the first one.
            if (times < 0 || x != 0 || y == 0) return LERR_FILE_READ;
            // With y at 5 and times 3, rows 5, 6 and 7 become copies of row 4. Copies past the
            // last row are dropped.
            for (int i = 0; i < times && y < b.height; ++i, ++y)
                std::memcpy(out.Row(y), out.Row(y - 1), size_t(out.stride));
        }
    }
    return LSUCCESS;
}

// Writes the 1-byte or 5-byte length form, not the 3-byte one that ReadLength also takes: 772 goes
// out as FF 00 80 04 03. len must be below 0x80000000, because the upper word has 15 bits for it.
void PutRecordHead(ByteWriter &w, uint8_t type, uint32_t len)
{
    w.Put(type);
    if (len < 0xFF) { w.Put(uint8_t(len)); return; }
    uint8_t b[5] = {0xFF};
    PutLe16(b + 1, 0x8000 | (len >> 16));
    PutLe16(b + 3, len & 0xFFFF);
    w.Put(b, 5);
}

// Appends one row to out. Two or more equal bytes become a run, the bytes between runs become
// literals, and both stop at 127 to fit seven bits: 5 5 5 7 8 becomes 83 05 02 07 08.
void EncodeRow(const uint8_t *p, size_t n, std::vector<uint8_t> &out)
{
    size_t i = 0;
    while (i < n) {
        size_t run = 1;
        while (i + run < n && run < 127 && p[i + run] == p[i]) ++run;
        if (run >= 2) {
            out.push_back(uint8_t(0x80 | run));
            out.push_back(p[i]);
            i += run;
            continue;
        }
        // Here the next byte differs or the row ends, so the literal takes at least one byte. A
        // count of 0 would be read back as a row repeat.
        size_t start = i;
        while (i < n && i - start < 127 && !(i + 1 < n && p[i + 1] == p[i])) ++i;
        out.push_back(uint8_t(i - start));
        out.insert(out.end(), p + start, p + i);
    }
}

}  // namespace

bool SniffWpg(const uint8_t *head, size_t n)
{
    return n >= 16 && Le32(head) == 0x435057FF && head[9] == 0x16 && head[10] == 1;
}

L_INT InfoWpg(const std::string &path, L_INT page, FileInfoOut &out)
{
    if (page != 1) return LERR_INVALID_PARAMETER;
    ByteReader r(path);
    WpgBitmap b;
    L_INT rc = FindBitmap(r, b);
    if (rc != LSUCCESS) return rc;
    out.format = LFMT_WPG;
    out.width = b.width;
    out.height = b.height;
    out.bpp = b.depth == 2 ? 4 : b.depth;
    out.xres = b.xres;
    out.yres = b.yres;
    out.headerSize = 16;
    out.compression = "RLE";
    return LSUCCESS;
}

L_INT LoadWpg(const std::string &path, L_INT page, Image &out)
{
    if (page != 1) return LERR_INVALID_PARAMETER;
    ByteReader r(path);
    WpgBitmap b;
    L_INT rc = FindBitmap(r, b);
    if (rc != LSUCCESS) return rc;
    return Decode(r, b, out);
}

L_INT SaveWpg(const SaveRequest &req)
{
    const Image &img = *req.image;
    if (img.width > 0xFFFF || img.height > 0xFFFF) return LERR_INVALID_SIZE;
    FilePtr f(std::fopen(req.path.c_str(), "wb"));
    if (!f) return LERR_FILE_OPEN;
    L_INT rc = LSUCCESS;
    uint64_t bitmapLenAt = 0, bitmapStart = 0, bitmapEnd = 0;
    {
        ByteWriter w(f.get());
        uint8_t h[16] = {0xFF, 'W', 'P', 'C', 16, 0, 0, 0, 1, 0x16, 1, 0};
        w.Put(h, 16);
        // Start: version 1, the size in 1200ths of an inch.
        auto wpu = [](L_INT px, L_INT dpi) { return uint32_t(std::min<int64_t>(0xFFFF, int64_t(px) * 1200 / (dpi > 0 ? dpi : 300))); };
        uint8_t s[6] = {1, 0};
        PutLe16(s + 2, wpu(img.width, img.xres));
        PutLe16(s + 4, wpu(img.height, img.yres));
        PutRecordHead(w, kStart, 6);
        w.Put(s, 6);
        // Needs a bpp of 8 or less, as the loop below reads this many of the 256 palette entries.
        uint32_t colours = 1u << img.bpp;
        PutRecordHead(w, kColormap, 4 + 3 * colours);
        uint8_t c[4] = {0, 0};
        PutLe16(c + 2, colours);
        w.Put(c, 4);
        for (uint32_t i = 0; i < colours; ++i) {
            uint8_t rgb[3] = {img.palette[i].rgbRed, img.palette[i].rgbGreen, img.palette[i].rgbBlue};
            w.Put(rgb, 3);
        }
        // The bitmap's length is known only at the end: long form, patched.
        PutRecordHead(w, kBitmap1, 0xFFFF);
        // The head is the type, 0xFF and four length bytes, and those four are overwritten below.
        // In an 8-bit file they sit at offset 804.
        bitmapLenAt = w.count() - 4;
        bitmapStart = w.count();
        uint8_t b[10];
        PutLe16(b, uint32_t(img.width));
        PutLe16(b + 2, uint32_t(img.height));
        PutLe16(b + 4, uint32_t(img.bpp));
        PutLe16(b + 6, uint32_t(std::clamp<L_INT>(img.xres, 0, 0xFFFF)));
        PutLe16(b + 8, uint32_t(std::clamp<L_INT>(img.yres, 0, 0xFFFF)));
        w.Put(b, 10);
        size_t n = size_t(img.RowBytes());
        std::vector<uint8_t> coded;
        for (L_INT y = 0; y < img.height;) {
            coded.clear();
            EncodeRow(img.Row(y), n, coded);
            // Of 300 equal rows, the first is coded with 255 repeats, then row 256 is coded again
            // with 43.
            L_INT same = 0;
            while (y + 1 + same < img.height && same < 255 && std::memcmp(img.Row(y + 1 + same), img.Row(y), n) == 0) ++same;
            if (same) coded.insert(coded.end(), {0, uint8_t(same)});
            w.Put(coded.data(), coded.size());
            y += 1 + same;
        }
        bitmapEnd = w.count();
        PutRecordHead(w, kEnd, 0);
        // The patch below writes to the file directly, so the writer's buffered bytes must go out
        // first.
        if (!w.Flush()) rc = LERR_FILE_WRITE;
    }
    uint64_t len = bitmapEnd - bitmapStart;
    if (rc == LSUCCESS && len > 0x7FFFFFFF) rc = LERR_INVALID_SIZE;
    if (rc == LSUCCESS) {
        uint8_t l[4];
        PutLe16(l, 0x8000 | uint32_t(len >> 16));
        PutLe16(l + 2, uint32_t(len & 0xFFFF));
        if (std::fseek(f.get(), long(bitmapLenAt), SEEK_SET) != 0 || std::fwrite(l, 1, 4, f.get()) != 4)
            rc = LERR_FILE_WRITE;
    }
    return CloseWritten(f, rc);
}

}  // namespace imaging
