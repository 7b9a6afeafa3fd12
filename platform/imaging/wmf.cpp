// Windows Metafile holding one bitmap (15), our own: a placeable header (one
// logical unit per pixel, the resolution as units per inch), the metafile
// header, window origin and extent, one META_STRETCHDIB record with a
// bottom-up DIB of 8 or 24 bits, and the end record.  Reading takes the
// first STRETCHDIB or DIBSTRETCHBLT bitmap of any metafile; one without a
// bitmap is left to the general decoder.
#include "imaging/byteio.h"

#include <algorithm>

namespace imaging {

namespace {

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr uint16_t kStretchDib = 0x0F43, kDibStretchBlt = 0x0B41, kSetWindowOrg = 0x020B, kSetWindowExt = 0x020C;

// Where the bitmap lies, as ReadDib works it out. paletteAt and bitsAt count from the start of the
// file, so LoadWmf can seek to them directly. colours is 0 above 8 bits; entrySize is 3 with the
// 12-byte header and 4 otherwise.
struct Dib {
    L_INT width = 0, height = 0, bpp = 0;
    bool topDown = false;
    uint32_t colours = 0, entrySize = 4;
    uint64_t paletteAt = 0, bitsAt = 0;
    L_INT xres = 0, yres = 0;
};

// The reader must stand on the first header byte. end is the file offset just past the record,
// which the palette and pixels must not cross.
L_INT ReadDib(ByteReader &r, uint64_t end, Dib &d)
{
    uint8_t h[40];
    uint64_t at = r.tell();
    if (!r.Read(h, 4)) return LERR_FILE_READ;
    uint32_t size = Le32(h);
    if (size != 12 && (size < 40 || size > 124)) return LERR_INVALID_FORMAT;
    // Of a longer header only the first 40 bytes are needed; paletteAt is taken from the stored
    // size, which skips the rest.
    if (!r.Read(h + 4, (size == 12 ? 12 : 40) - 4)) return LERR_FILE_READ;
    int64_t w, ht;
    uint32_t compression = 0, used = 0;
    if (size == 12) {
        w = Le16(h + 4);
        ht = Le16(h + 6);
        d.bpp = L_INT(Le16(h + 10));
        d.entrySize = 3;
    } else {
        // The 64-bit variables let the lowest 32-bit height be negated below without overflow.
        w = int32_t(Le32(h + 4));
        ht = int32_t(Le32(h + 8));
        d.bpp = L_INT(Le16(h + 14));
        compression = Le32(h + 16);
        d.xres = DpiFromPerMetre(Le32(h + 24));
        d.yres = DpiFromPerMetre(Le32(h + 28));
        used = Le32(h + 32);
    }
    if (ht < 0) { d.topDown = true; ht = -ht; }
    if (w < 1 || ht < 1 || w > kMaxDimension || ht > kMaxDimension) return LERR_INVALID_SIZE;
    if (d.bpp != 1 && d.bpp != 4 && d.bpp != 8 && d.bpp != 24 && d.bpp != 32) return LERR_INVALID_BITS;
    if (compression != 0) return LERR_UNKNOWN_COMPRESSION;
    d.width = L_INT(w);
    d.height = L_INT(ht);
    // A stored count of 0 stands for the full table, 256 entries at 8 bits. A count above what the
    // depth allows is refused on the next line, which bounds the palette loop in LoadWmf.
    d.colours = d.bpp <= 8 ? (used ? used : 1u << d.bpp) : 0;
    if (d.colours > (d.bpp <= 8 ? 1u << d.bpp : 0)) return LERR_INVALID_FORMAT;
    d.paletteAt = at + size;
    d.bitsAt = d.paletteAt + uint64_t(d.colours) * d.entrySize;
    if (d.bitsAt + uint64_t(StrideFor(d.width, d.bpp)) * uint64_t(d.height) > end) return LERR_FILE_READ;
    return LSUCCESS;
}

// Finds the first bitmap record and reads its DIB header.
L_INT FindDib(ByteReader &r, Dib &d)
{
    if (!r.ok()) return LERR_FILE_OPEN;
    uint8_t h[22];
    if (!r.Read(h, 4)) return LERR_FILE_READ;
    // A placeable header puts 22 bytes in front of the metafile header; without its key the
    // metafile header comes first.
    uint64_t at = Le32(h) == kPlaceableKey ? 22 : 0;
    uint8_t m[18];
    if (!r.Seek(at) || !r.Read(m, 18)) return LERR_FILE_READ;
    if ((Le16(m) != 1 && Le16(m) != 2) || Le16(m + 2) != 9) return LERR_INVALID_FORMAT;
    at += 18;
    for (;;) {
        uint8_t rec[6];
        if (!r.Seek(at) || !r.Read(rec, 6)) return LERR_FILE_READ;
        uint64_t bytes = uint64_t(Le32(rec)) * 2;
        uint32_t func = Le16(rec + 4);
        // Sizes are in 16-bit words and include the 6-byte record head, so the smallest record is
        // 3 words. Refusing less keeps the walk moving: a size of 0 would read the same record for
        // ever.
        if (bytes < 6 || at + bytes > r.size()) return LERR_FILE_READ;
        if (func == 0) return LERR_SUBTYPE_UNSUPPORTED;
        if (func == kStretchDib || func == kDibStretchBlt) {
            // STRETCHDIB has 11 parameter words, 22 bytes, before the DIB; DIBSTRETCHBLT has no
            // colour-usage word and so 10. The 12 in the next test is the smallest DIB header.
            uint64_t params = func == kStretchDib ? 22 : 20;
            if (bytes < 6 + params + 12 || !r.Seek(at + 6 + params)) return LERR_FILE_READ;
            return ReadDib(r, at + bytes, d);
        }
        at += bytes;
    }
}

void PutWords(ByteWriter &w, std::initializer_list<uint32_t> words)
{
    for (uint32_t v : words) {
        uint8_t b[2];
        PutLe16(b, v);
        w.Put(b, 2);
    }
}

}  // namespace

// A 1 or 2 in the first word proves little, so a file without the placeable key must also show a
// 9-word header and one of two versions.
bool SniffWmf(const uint8_t *head, size_t n)
{
    if (n >= 22 && Le32(head) == kPlaceableKey) return true;
    return n >= 18 && (Le16(head) == 1 || Le16(head) == 2) && Le16(head + 2) == 9 &&
           (Le16(head + 4) == 0x0100 || Le16(head + 4) == 0x0300);
}

L_INT InfoWmf(const std::string &path, L_INT page, FileInfoOut &out)
{
    if (page != 1) return LERR_INVALID_PARAMETER;
    ByteReader r(path);
    Dib d;
    L_INT rc = FindDib(r, d);
    if (rc != LSUCCESS) return rc;
    out.format = LFMT_WMF;
    out.width = d.width;
    out.height = d.height;
    out.bpp = d.bpp;
    out.xres = d.xres;
    out.yres = d.yres;
    out.headerSize = L_INT(d.bitsAt);
    out.compression = "DIB";
    return LSUCCESS;
}

L_INT LoadWmf(const std::string &path, L_INT page, Image &out)
{
    if (page != 1) return LERR_INVALID_PARAMETER;
    ByteReader r(path);
    Dib d;
    L_INT rc = FindDib(r, d);
    if (rc != LSUCCESS) return rc;
    rc = AllocImage(out, d.width, d.height, d.bpp, ORDER_BGR);
    if (rc != LSUCCESS) return rc;
    out.xres = d.xres;
    out.yres = d.yres;
    if (d.colours) {
        if (!r.Seek(d.paletteAt)) return LERR_FILE_READ;
        // Entries past the end of a short colour table stay zero.
        out.palette = {};
        for (uint32_t i = 0; i < d.colours; ++i) {
            uint8_t q[4];
            if (!r.Read(q, d.entrySize)) return LERR_FILE_READ;
            out.palette[i] = L_RGBQUAD{q[0], q[1], q[2], 0};
        }
    }
    if (!r.Seek(d.bitsAt)) return LERR_FILE_READ;
    // Bottom-up rows fill the image from its last row: at height 3, the first row read goes to row
    // 2.
    for (L_INT i = 0; i < d.height; ++i)
        if (!r.Read(out.Row(d.topDown ? i : d.height - 1 - i), size_t(out.stride))) return LERR_FILE_READ;
    ClearXBytes(out);
    return LSUCCESS;
}

L_INT SaveWmf(const SaveRequest &req)
{
    const Image &img = *req.image;
    // Coordinates are 16-bit signed.
    if (img.width > 0x7FFF || img.height > 0x7FFF) return LERR_INVALID_SIZE;
    uint32_t colours = img.bpp <= 8 ? 1u << img.bpp : 0;
    uint64_t dibBytes = 40 + 4 * uint64_t(colours) + uint64_t(img.stride) * uint64_t(img.height);
    uint64_t dibWords = dibBytes / 2;
    // Counted in words: 3 for the record head, 11 parameters, then the DIB. At 100 by 50 in 24
    // bits with 300-byte rows, the DIB is 15040 bytes or 7520 words, the record 7534 and the total
    // 7556. The placeable header is not part of the total.
    uint64_t stretchWords = 3 + 11 + dibWords;
    uint64_t totalWords = 9 + 5 + 5 + stretchWords + 3;
    if (totalWords > 0xFFFFFFFFull) return LERR_INVALID_SIZE;
    FilePtr f(std::fopen(req.path.c_str(), "wb"));
    if (!f) return LERR_FILE_OPEN;
    L_INT rc = LSUCCESS;
    {
        ByteWriter w(f.get());
        // The field is one 16-bit word, so a resolution that is missing or does not fit is written
        // as 96.
        uint32_t inch = uint32_t(img.xres > 0 && img.xres <= 0xFFFF ? img.xres : 96);
        uint32_t place[10] = {kPlaceableKey & 0xFFFF, kPlaceableKey >> 16, 0, 0, 0, uint32_t(img.width),
                              uint32_t(img.height), inch, 0, 0};
        uint32_t sum = 0;
        for (uint32_t v : place) sum ^= v;
        for (uint32_t v : place) PutWords(w, {v});
        PutWords(w, {sum});
        PutWords(w, {1, 9, 0x0300, uint32_t(totalWords & 0xFFFF), uint32_t(totalWords >> 16), 0,
                     uint32_t(stretchWords & 0xFFFF), uint32_t(stretchWords >> 16), 0});
        PutWords(w, {5, 0, kSetWindowOrg, 0, 0});
        // Metafile parameters are stored in the reverse of the call's order, so height comes
        // before width here and in the next record.
        PutWords(w, {5, 0, kSetWindowExt, uint32_t(img.height), uint32_t(img.width)});
        PutWords(w, {uint32_t(stretchWords & 0xFFFF), uint32_t(stretchWords >> 16), kStretchDib,
                     0x0020, 0x00CC,  // SRCCOPY
                     0,               // DIB_RGB_COLORS
                     uint32_t(img.height), uint32_t(img.width), 0, 0, uint32_t(img.height), uint32_t(img.width), 0, 0});
        uint8_t bi[40] = {};
        PutLe32(bi, 40);
        PutLe32(bi + 4, uint32_t(img.width));
        PutLe32(bi + 8, uint32_t(img.height));
        PutLe16(bi + 12, 1);
        PutLe16(bi + 14, uint32_t(img.bpp));
        PutLe32(bi + 20, uint32_t(uint64_t(img.stride) * uint64_t(img.height)));
        PutLe32(bi + 24, PelsPerMetre(img.xres));
        PutLe32(bi + 28, PelsPerMetre(img.yres));
        PutLe32(bi + 32, colours);
        w.Put(bi, 40);
        for (uint32_t i = 0; i < colours; ++i) {
            uint8_t q[4] = {img.palette[i].rgbBlue, img.palette[i].rgbGreen, img.palette[i].rgbRed, 0};
            w.Put(q, 4);
        }
        // The positive height in the header promises bottom-up rows, so the last row is written
        // first.
        for (L_INT y = img.height - 1; y >= 0; --y) w.Put(img.Row(y), size_t(img.stride));
        PutWords(w, {3, 0, 0});
        // Flushing while the writer still exists lets a failed write reach CloseWritten through
        // rc.
        if (!w.Flush()) rc = LERR_FILE_WRITE;
    }
    return CloseWritten(f, rc);
}

}  // namespace imaging
