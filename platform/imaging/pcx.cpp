// ZSoft PCX (version 5) and its multipage wrapper DCX, our own: rows are
// encoded and decoded one at a time straight from and into packed rows, so a
// page costs about one bitmap of memory.
//   1 bit: one 1-bit plane; 4 bits: four 1-bit planes (EGA); 8 bits: one
//   8-bit plane and the 256-colour palette at the end; 24 bits: R, G, B planes.
// A DCX is the id 0x3ADE68B1 and a table of up to 1023 page offsets ending in
// 0, then the pages as PCX files.  Appending to a PCX makes it a DCX; appending
// to a DCX adds a page in place (the offset is written after the page, so a
// failed append leaves the file as it was).  A full table refuses with
// LERR_INVALID_PARAMETER.
#include "imaging/byteio.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace imaging {

namespace {

constexpr uint32_t kDcxId = 0x3ADE68B1;
constexpr uint32_t kDcxSlots = 1024;  // offsets, the last one always 0
// 4 + 4 * 1024 = 4100 bytes, which is also where the first page of a newly made DCX starts.
constexpr uint32_t kDcxHeader = 4 + 4 * kDcxSlots;

// Header values as the decoder needs them. The size is already worked out from the corners, and
// bpp is the depth of the unpacked rows, which can differ from bits * planes.
struct PcxHeader {
    int bits = 0, planes = 0;
    L_INT width = 0, height = 0;
    // Bytes of one plane's line, padding included; a full line takes bpl * planes.
    uint32_t bpl = 0;
    L_INT xres = 0, yres = 0;
    int paletteInfo = 0;
    uint8_t ega[48] = {};
    L_INT bpp = 0;  // our depth
};

// Reads and checks the header at the reader's position; `end` bounds the page.
L_INT ReadPcxHeader(ByteReader &r, uint64_t end, PcxHeader &h)
{
    uint8_t b[128];
    if (!r.Read(b, sizeof b)) return LERR_FILE_READ;
    if (b[0] != 0x0A || b[1] > 5) return LERR_INVALID_FORMAT;
    if (b[2] != 1) return LERR_UNKNOWN_COMPRESSION;
    h.bits = b[3];
    h.planes = b[65];
    uint32_t x0 = Le16(b + 4), y0 = Le16(b + 6), x1 = Le16(b + 8), y1 = Le16(b + 10);
    // Checked before the unsigned subtractions below, which would wrap. The corners are inclusive,
    // so 0 to 639 is a width of 640.
    if (x1 < x0 || y1 < y0) return LERR_INVALID_SIZE;
    h.width = L_INT(x1 - x0 + 1);
    h.height = L_INT(y1 - y0 + 1);
    h.xres = L_INT(Le16(b + 12));
    h.yres = L_INT(Le16(b + 14));
    std::memcpy(h.ega, b + 16, 48);
    h.bpl = Le16(b + 66);
    h.paletteInfo = Le16(b + 68);
    int planeBits = h.bits * h.planes;
    if (h.planes < 1) return LERR_INVALID_BITS;
    // Other layouts of up to 4 bits in total, such as 2 bits in 2 planes or 1 bit in 3, are
    // widened to 4-bit indexes. Anything else is refused.
    if (h.bits == 8 && h.planes == 1) h.bpp = 8;
    else if (h.bits == 8 && h.planes == 3) h.bpp = 24;
    else if ((h.bits == 1 && h.planes == 1)) h.bpp = 1;
    else if ((h.bits == 1 || h.bits == 2 || h.bits == 4) && planeBits <= 4) h.bpp = 4;
    else return LERR_INVALID_BITS;
    if (h.width > kMaxDimension || h.height > kMaxDimension) return LERR_INVALID_SIZE;
    // LineToRow relies on this: a plane line must cover the full width. Ten 1-bit pels need 2
    // bytes.
    if (h.bpl < (uint32_t(h.width) * uint32_t(h.bits) + 7) / 8) return LERR_INVALID_FORMAT;
    // Two coded bytes give at most 63: a shorter file cannot hold the page.
    uint64_t decoded = uint64_t(h.bpl) * uint64_t(h.planes) * uint64_t(h.height);
    uint64_t coded = end > r.tell() ? end - r.tell() : 0;
    // 63 bytes from 2 is 31.5 for each byte, rounded up to 32. A page of 64000 decoded bytes
    // therefore needs at least 2000, and the check comes before any image is allocated.
    if (coded * 32 < decoded) return LERR_FILE_READ;
    return LSUCCESS;
}

// Offsets stay in table order, which is page order and need not be ascending.
struct DcxTable {
    std::vector<uint32_t> offsets;
    uint32_t capacity = 0;  // entries the table can hold before its first page
};

L_INT ReadDcxTable(ByteReader &r, DcxTable &t)
{
    uint8_t id[4];
    // Goes back to the start because LocatePage has already read the id.
    if (!r.Seek(0) || !r.Read(id, 4) || Le32(id) != kDcxId) return LERR_INVALID_FORMAT;
    uint64_t first = r.size();
    // `first` is the lowest page offset so far, and the table cannot run past it. If the first
    // entry says 12, only the entries at 4 and 8 are read.
    for (uint32_t i = 0; i < kDcxSlots && 4 + 4 * uint64_t(i) + 4 <= first; ++i) {
        uint8_t e[4];
        if (!r.Read(e, 4)) return LERR_FILE_READ;
        uint32_t off = Le32(e);
        if (off == 0) break;
        // Below 8 a page would overlap the id or the first entry.
        if (off < 8 || off >= r.size()) return LERR_INVALID_FORMAT;
        t.offsets.push_back(off);
        first = std::min<uint64_t>(first, off);
    }
    if (t.offsets.empty()) return LERR_INVALID_FORMAT;
    // With the first page at 4100 this is 1024 entries, counting the closing 0. AppendToDcx uses
    // it to see whether another page fits.
    t.capacity = uint32_t(std::min<uint64_t>(kDcxSlots, (first - 4) / 4));
    return LSUCCESS;
}

// Seeks the reader to page `page` (1-based) and says where its data end;
// a plain PCX is one page.
L_INT LocatePage(ByteReader &r, L_INT page, uint64_t *end, L_INT *pages)
{
    if (!r.ok()) return LERR_FILE_OPEN;
    uint8_t id[4];
    if (!r.Read(id, 4)) return LERR_FILE_READ;
    if (Le32(id) != kDcxId) {
        *pages = 1;
        if (page != 1) return LERR_INVALID_PARAMETER;
        *end = r.size();
        return r.Seek(0) ? LSUCCESS : LERR_FILE_SEEK;
    }
    DcxTable t;
    L_INT rc = ReadDcxTable(r, t);
    if (rc != LSUCCESS) return rc;
    *pages = L_INT(t.offsets.size());
    if (page < 1 || size_t(page) > t.offsets.size()) return LERR_INVALID_PARAMETER;
    uint64_t start = t.offsets[size_t(page - 1)];
    *end = r.size();
    // The page ends at the smallest offset above its own, or at the file's end. With offsets 4100,
    // 9000 and 6000, page 1 ends at 6000.
    for (uint32_t off : t.offsets)
        if (off > start) *end = std::min<uint64_t>(*end, off);
    return r.Seek(start) ? LSUCCESS : LERR_FILE_SEEK;
}

// One line of all planes, runs allowed to cross plane and line ends.
struct RleState {
    int left = 0;
    uint8_t value = 0;
};

bool DecodeLine(ByteReader &r, RleState &s, uint8_t *out, size_t n)
{
    size_t i = 0;
    while (i < n) {
        if (s.left == 0) {
            int c = r.Get();
            if (c < 0) return false;
            // Two top bits set mark a run with its length in the low six: 0xC5 0x07 is five bytes
            // of 0x07. A length of 0 yields nothing and the loop reads on.
            if ((c & 0xC0) == 0xC0) {
                int v = r.Get();
                if (v < 0) return false;
                s.left = c & 0x3F;
                s.value = uint8_t(v);
                continue;
            }
            out[i++] = uint8_t(c);
            continue;
        }
        // Only what fits in this line is written; the rest of the run waits in s for the next
        // call.
        size_t k = std::min(n - i, size_t(s.left));
        std::memset(out + i, s.value, k);
        i += k;
        s.left -= int(k);
    }
    return true;
}

// Turns one decoded line, its planes one after another at bpl intervals, into a packed row. The
// 4-bit branch ORs nibbles in, so the row must arrive zeroed.
void LineToRow(const PcxHeader &h, const uint8_t *line, uint8_t *row)
{
    L_INT w = h.width;
    if (h.bpp == 1 || (h.bpp == 8)) {
        // The layouts already match; copying by width leaves out the padding of the line.
        std::memcpy(row, line, size_t((int64_t(w) * h.bpp + 7) / 8));
    } else if (h.bpp == 24) {
        const uint8_t *r = line, *g = line + h.bpl, *b = line + 2 * h.bpl;
        for (L_INT x = 0; x < w; ++x) {
            // Planes come as R, G, B while the rows are B, G, R.
            row[3 * x] = b[x];
            row[3 * x + 1] = g[x];
            row[3 * x + 2] = r[x];
        }
    } else {
        // Indexes of up to 4 bits from 1-, 2- or 4-bit planes, plane 0 lowest.
        for (L_INT x = 0; x < w; ++x) {
            unsigned v = 0;
            for (int p = 0; p < h.planes; ++p) {
                const uint8_t *pl = line + size_t(p) * h.bpl;
                unsigned bitpos = unsigned(x) * unsigned(h.bits);
                // For 2-bit planes, pel 5 starts at bit 10: byte 1, shifted right by 8 - 2 - 2 =
                // 4, masked with 3.
                unsigned bits = (pl[bitpos >> 3] >> (8 - h.bits - (bitpos & 7))) & ((1u << h.bits) - 1);
                v |= bits << (p * h.bits);
            }
            // Even pels go to the high nibble, odd ones to the low.
            row[x >> 1] |= uint8_t((x & 1) ? v : v << 4);
        }
    }
}

L_INT DecodePage(ByteReader &r, uint64_t end, Image &out)
{
    PcxHeader h;
    L_INT rc = ReadPcxHeader(r, end, h);
    if (rc != LSUCCESS) return rc;
    rc = AllocImage(out, h.width, h.height, h.bpp, ORDER_BGR);
    if (rc != LSUCCESS) return rc;
    out.xres = h.xres;
    out.yres = h.yres;
    std::vector<uint8_t> line(size_t(h.bpl) * size_t(h.planes));
    // One state serves the whole page, since a run may continue into the next line; resetting it
    // for each row would lose those bytes.
    RleState s;
    for (L_INT y = 0; y < h.height; ++y) {
        // Data that end early fail the load, even when earlier rows were decoded.
        if (!DecodeLine(r, s, line.data(), line.size())) return LERR_FILE_READ;
        LineToRow(h, line.data(), out.Row(y));
    }
    if (h.bpp == 1 || h.bpp == 4) {
        int n = 1 << h.bpp;
        bool blank = true;
        for (int i = 0; i < n; ++i) {
            out.palette[i] = L_RGBQUAD{h.ega[3 * i + 2], h.ega[3 * i + 1], h.ega[3 * i], 0};
            // Blank means that all entries equal the first, whatever that colour is. Such a table
            // could not tell the indexes apart, so a grey one replaces it.
            if (i > 0 && std::memcmp(h.ega + 3 * i, h.ega, 3) != 0) blank = false;
        }
        // Older writers leave the header palette empty.
        if (blank) SetGreyPalette(out);
        out.colors = n;
    } else if (h.bpp == 8) {
        // One marker byte 0x0C and 256 triples of R, G, B: 1 + 768 = 769.
        uint8_t pal[769];
        uint64_t after = r.tell();
        // Tried first at the very end of the page, then right behind the pel data, for pages with
        // other bytes after the palette. `after` is saved because the first try moves the reader.
        bool found = end >= 769 && r.Seek(end - 769) && r.Read(pal, 769) && pal[0] == 0x0C;
        if (!found) found = r.Seek(after) && r.Read(pal, 769) && pal[0] == 0x0C;
        // Without a palette the load still succeeds, with the colours AllocImage set up.
        if (found) {
            for (int i = 0; i < 256; ++i) out.palette[i] = L_RGBQUAD{pal[1 + 3 * i + 2], pal[1 + 3 * i + 1], pal[1 + 3 * i], 0};
            out.colors = 256;
        }
    }
    return LSUCCESS;
}

// ---- writing ---------------------------------------------------------------

void EncodePlane(const uint8_t *p, size_t n, std::vector<uint8_t> &out)
{
    size_t i = 0;
    while (i < n) {
        uint8_t v = p[i];
        size_t run = 1;
        while (i + run < n && run < 63 && p[i + run] == v) ++run;
        // A single byte of 0xC0 or more needs a count as well, or it would read back as a run
        // mark: 0xC5 is written as C1 C5. Seventy zeros become FF 00 C7 00, since a count ends at
        // 63.
        if (run > 1 || v >= 0xC0) out.push_back(uint8_t(0xC0 | run));
        out.push_back(v);
        i += run;
    }
}

// Writes header, rows and palette at the file's current position, so the same code serves a plain
// PCX and a page within a DCX.
L_INT WritePcxPage(FILE *f, const Image &img)
{
    int bits = img.bpp == 24 || img.bpp == 8 ? 8 : 1;
    int planes = img.bpp == 24 ? 3 : img.bpp == 4 ? 4 : 1;
    // Rounded up to an even count: 17 one-bit pels need 3 bytes and get 4.
    uint32_t bpl = ((uint32_t(img.width) * uint32_t(bits) + 7) / 8 + 1) & ~1u;
    // The header field for bpl has only 16 bits.
    if (bpl > 0xFFFF) return LERR_INVALID_SIZE;
    uint8_t h[128] = {};
    h[0] = 0x0A;
    h[1] = 5;
    h[2] = 1;
    h[3] = uint8_t(bits);
    // The lower corner stays 0 and the upper one is inclusive, hence size minus 1.
    PutLe16(h + 8, uint32_t(img.width - 1));
    PutLe16(h + 10, uint32_t(img.height - 1));
    PutLe16(h + 12, uint32_t(std::clamp<L_INT>(img.xres, 0, 0xFFFF)));
    PutLe16(h + 14, uint32_t(std::clamp<L_INT>(img.yres, 0, 0xFFFF)));
    if (img.bpp <= 4)
        for (int i = 0; i < (1 << img.bpp); ++i) {
            h[16 + 3 * i] = img.palette[i].rgbRed;
            h[17 + 3 * i] = img.palette[i].rgbGreen;
            h[18 + 3 * i] = img.palette[i].rgbBlue;
        }
    h[65] = uint8_t(planes);
    PutLe16(h + 66, bpl);
    // 2 marks a grey palette, 1 a colour one.
    PutLe16(h + 68, img.bpp == 8 && IsGreyPalette(img) ? 2 : 1);
    ByteWriter w(f);
    w.Put(h, sizeof h);
    std::vector<uint8_t> plane(bpl), coded;
    // Room for the worst case, in which every byte is coded as two.
    coded.reserve(size_t(bpl) * 2 * size_t(planes));
    for (L_INT y = 0; y < img.height; ++y) {
        const uint8_t *row = img.Row(y);
        coded.clear();
        for (int p = 0; p < planes; ++p) {
            // Clears the padding and the bits of the previous plane; the 4-bit branch only sets
            // bits.
            std::fill(plane.begin(), plane.end(), 0);
            if (img.bpp == 1 || img.bpp == 8) {
                std::memcpy(plane.data(), row, size_t(img.RowBytes()));
            } else if (img.bpp == 24) {
                // Plane 0 takes offset 2, the red byte of a BGR pel, plane 1 green and plane 2
                // blue.
                for (L_INT x = 0; x < img.width; ++x) plane[size_t(x)] = row[3 * x + 2 - p];
            } else {
                for (L_INT x = 0; x < img.width; ++x) {
                    unsigned v = (x & 1) ? row[x >> 1] & 15 : row[x >> 1] >> 4;
                    // Bit p of the index goes to plane p, leftmost pel in the top bit: pel 10 is
                    // bit 0x20 of byte 1.
                    if ((v >> p) & 1) plane[size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7));
                }
            }
            EncodePlane(plane.data(), bpl, coded);
        }
        w.Put(coded.data(), coded.size());
    }
    // Must come last, as DecodePage looks for it in the final 769 bytes of the page.
    if (img.bpp == 8) {
        uint8_t pal[769];
        pal[0] = 0x0C;
        for (int i = 0; i < 256; ++i) {
            pal[1 + 3 * i] = img.palette[i].rgbRed;
            pal[2 + 3 * i] = img.palette[i].rgbGreen;
            pal[3 + 3 * i] = img.palette[i].rgbBlue;
        }
        w.Put(pal, sizeof pal);
    }
    return w.Flush() ? LSUCCESS : LERR_FILE_WRITE;
}

// A PCX becomes a DCX: table, the old page, the new page; then it replaces
// the file, so a failure leaves the old file whole.
L_INT PcxToDcx(const SaveRequest &req, ByteReader &old)
{
    uint64_t oldSize = old.size();
    // Table offsets have 32 bits, and this sum is where the new page will start.
    if (kDcxHeader + oldSize > 0xFFFFFFFFull) return LERR_INVALID_SIZE;
    // Placed beside the target so that the rename stays within one directory.
    std::string tmp = req.path + ".qmdcx";
    FilePtr f(std::fopen(tmp.c_str(), "wb"));
    if (!f) return LERR_FILE_OPEN;
    L_INT rc = LSUCCESS;
    {
        std::vector<uint8_t> table(kDcxHeader, 0);
        PutLe32(table.data(), kDcxId);
        // The old page starts at 4100 and the new one right behind it. The remaining zeros of the
        // table mark its end.
        PutLe32(table.data() + 4, kDcxHeader);
        PutLe32(table.data() + 8, uint32_t(kDcxHeader + oldSize));
        ByteWriter w(f.get());
        w.Put(table.data(), table.size());
        std::vector<uint8_t> chunk(1 << 16);
        if (!old.Seek(0)) rc = LERR_FILE_SEEK;
        for (uint64_t left = oldSize; rc == LSUCCESS && left;) {
            size_t k = size_t(std::min<uint64_t>(left, chunk.size()));
            if (!old.Read(chunk.data(), k)) rc = LERR_FILE_READ;
            else w.Put(chunk.data(), k);
            left -= k;
        }
        // WritePcxPage uses a ByteWriter of its own on the same file, so the bytes held here must
        // go out first to keep the pages in order.
        if (rc == LSUCCESS && !w.Flush()) rc = LERR_FILE_WRITE;
    }
    if (rc == LSUCCESS) rc = WritePcxPage(f.get(), *req.image);
    rc = CloseWritten(f, rc);
    std::error_code ec;
    if (rc == LSUCCESS) {
        // Reached only after CloseWritten reports success, so an incomplete file never takes the
        // old one's place.
        std::filesystem::rename(tmp, req.path, ec);
        if (ec) rc = LERR_FILE_WRITE;
    }
    if (rc != LSUCCESS) std::filesystem::remove(tmp, ec);
    return rc;
}

L_INT AppendToDcx(const SaveRequest &req, ByteReader &old)
{
    DcxTable t;
    L_INT rc = ReadDcxTable(old, t);
    if (rc != LSUCCESS) return rc;
    uint32_t n = uint32_t(t.offsets.size());
    // Room is needed for the new entry and the closing 0. With 1024 slots, 1022 pages still accept
    // one more and 1023 do not.
    if (n + 2 > t.capacity) return LERR_INVALID_PARAMETER;
    uint64_t at = old.size();
    if (at > 0xFFFFFFFFull) return LERR_INVALID_SIZE;
    // "r+b" updates in place; "wb" would empty the file.
    FilePtr f(std::fopen(req.path.c_str(), "r+b"));
    if (!f) return LERR_FILE_OPEN;
    if (std::fseek(f.get(), 0, SEEK_END) != 0) return LERR_FILE_SEEK;
    rc = WritePcxPage(f.get(), *req.image);
    if (rc == LSUCCESS) {
        uint8_t e[8] = {};  // the new offset and the table's end
        PutLe32(e, uint32_t(at));
        size_t k = 8;
        // Entry n is at 4 + 4 * n, so a third page goes to offset 12, over the old closing 0, and
        // the second half of e closes the table again.
        if (std::fflush(f.get()) != 0 || std::fseek(f.get(), long(4 + 4 * n), SEEK_SET) != 0 ||
            std::fwrite(e, 1, k, f.get()) != k)
            rc = LERR_FILE_WRITE;
    }
    return CloseWritten(f, rc);
}

}  // namespace

// A DCX is recognised only when 8 bytes are given, a PCX from 4.
bool SniffPcx(const uint8_t *head, size_t n)
{
    if (n >= 8 && Le32(head) == kDcxId) return true;
    return n >= 4 && head[0] == 0x0A && head[1] <= 5 && head[2] == 1 &&
           (head[3] == 1 || head[3] == 2 || head[3] == 4 || head[3] == 8);
}

// Reads no pel data, only the page table and header. A DCX is reported as LFMT_PCX too, with its
// page count.
L_INT InfoPcx(const std::string &path, L_INT page, FileInfoOut &out)
{
    ByteReader r(path);
    uint64_t end = 0;
    L_INT pages = 0;
    L_INT rc = LocatePage(r, page, &end, &pages);
    if (rc != LSUCCESS) return rc;
    PcxHeader h;
    rc = ReadPcxHeader(r, end, h);
    if (rc != LSUCCESS) return rc;
    out.format = LFMT_PCX;
    out.width = h.width;
    out.height = h.height;
    out.bpp = h.bpp;
    out.pages = pages;
    out.xres = h.xres;
    out.yres = h.yres;
    out.headerSize = 128;
    out.compression = "RLE";
    return LSUCCESS;
}

L_INT LoadPcx(const std::string &path, L_INT page, Image &out)
{
    ByteReader r(path);
    uint64_t end = 0;
    L_INT pages = 0;
    L_INT rc = LocatePage(r, page, &end, &pages);
    if (rc != LSUCCESS) return rc;
    return DecodePage(r, end, out);
}

L_INT SavePcx(const SaveRequest &req)
{
    if (req.append) {
        ByteReader old(req.path);
        if (!old.ok()) return LERR_FILE_OPEN;
        uint8_t head[8] = {};
        // A file shorter than 8 bytes leaves n at 0, fails the sniff and is refused with
        // LERR_INVALID_FORMAT.
        size_t n = old.Read(head, 8) ? 8 : 0;
        if (n && Le32(head) == kDcxId) return AppendToDcx(req, old);
        if (!SniffPcx(head, n)) return LERR_INVALID_FORMAT;
        return PcxToDcx(req, old);
    }
    // Without append, an existing file is emptied before the page is written.
    FilePtr f(std::fopen(req.path.c_str(), "wb"));
    if (!f) return LERR_FILE_OPEN;
    return CloseWritten(f, WritePcxPage(f.get(), *req.image));
}

}  // namespace imaging
