// The 1-bit formats no library writes, our own: MacPaint (51), Microsoft
// Paint 2.0 (53) and GEM IMG (52).  Each is written and read a row at a time.
// - MacPaint: a 512-byte header (version 2, patterns left empty), then 720
//   rows of 72 bytes, each PackBits-coded on its own; 1 = black, 72 dpi.
//   A smaller image is placed at the top left on white; a larger one is
//   refused with LERR_INVALID_SIZE rather than cut.
// - MSP 2.0: a 32-byte header ("LinS", XOR checksum), a map of each coded
//   row's length, rows coded as runs (0, count, value) and literal strings
//   (count, bytes); 1 = white as in Windows' monochrome bitmaps.  Version 1
//   files ("DanM", rows uncoded) are read too.
// - GEM IMG: a header of 8 big-endian words (version 1, one plane, pattern
//   length 2, pixel size in microns), rows coded as solid runs, 2-byte
//   pattern runs, bit strings and line repeats; 1 = black.
#include "imaging/byteio.h"

#include <algorithm>

namespace imaging {

namespace {

// Reads and writes three 1-bit raster formats, each through a sniff of the first bytes, an info
// call, a load and a save. Info and load share one Start function per format, which must run
// before any row is decoded: it checks the header and leaves the reader where the rows, or the row
// map of a coded MSP file, begin. Loads decode straight into the rows of the allocated image.
// Saves render each row with InkRow, code it into a reused vector and pass it to a ByteWriter,
// which is flushed before CloseWritten ends the file.
constexpr L_INT kMacWidth = 576, kMacHeight = 720, kMacRowBytes = 72;
// The keys are the first four bytes taken as two little-endian words: "Li" is 4C 69, so Le16 gives
// 0x694C.
constexpr uint16_t kMspKey1 = 0x694C, kMspKey2 = 0x536E;    // "LinS"
constexpr uint16_t kMspOldKey1 = 0x6144, kMspOldKey2 = 0x4D6E;  // "DanM"

// ---- PackBits (MacPaint) ---------------------------------------------------

void PackBits(const uint8_t *p, size_t n, std::vector<uint8_t> &out)
{
    // A run of k bytes is coded as 257 - k and the value, a literal as its length minus 1 and the
    // bytes: 5 6 6 6 becomes 0 5 254 6. Both stop at 128 bytes, which keeps run codes at 129 or
    // above and literal codes at 127 or below.
    size_t i = 0;
    while (i < n) {
        size_t run = 1;
        while (i + run < n && run < 128 && p[i + run] == p[i]) ++run;
        if (run >= 2) {
            out.push_back(uint8_t(257 - run));
            out.push_back(p[i]);
            i += run;
            continue;
        }
        size_t start = i, lit = 0;
        // The literal ends just before two equal bytes, so that the next round can code them as a
        // run.
        while (i < n && lit < 128 && !(i + 1 < n && p[i + 1] == p[i])) { ++i; ++lit; }
        if (lit == 0) { ++i; lit = 1; }
        out.push_back(uint8_t(lit - 1));
        out.insert(out.end(), p + start, p + start + lit);
    }
}

// One row; a run past the row's end is a damaged file.
bool UnpackBits(ByteReader &r, uint8_t *out, size_t n)
{
    size_t i = 0;
    while (i < n) {
        int c = r.Get();
        if (c < 0) return false;
        // Code 128 matches neither branch: it is passed over and writes nothing. Both branches
        // check the room left in the row before they write.
        if (c < 128) {
            size_t k = size_t(c) + 1;
            if (i + k > n || !r.Read(out + i, k)) return false;
            i += k;
        } else if (c > 128) {
            size_t k = 257 - size_t(c);
            int v = r.Get();
            if (v < 0 || i + k > n) return false;
            std::memset(out + i, v, k);
            i += k;
        }
    }
    return true;
}

// On success the reader stands at byte 512, the first coded row, which LoadMac relies on.
L_INT MacStart(ByteReader &r)
{
    if (!r.ok()) return LERR_FILE_OPEN;
    uint8_t h[4];
    if (!r.Read(h, 4)) return LERR_FILE_READ;
    // Version 0 passes here as well as 2, though SniffMac recognises only 2.
    if (h[0] || h[1] || h[2] || (h[3] != 0 && h[3] != 2)) return LERR_INVALID_FORMAT;
    // A 72-byte row takes at least one two-byte run, so a file under 512 + 720 * 2 = 1952 bytes
    // cannot hold the page and is refused before an image is allocated.
    if (r.size() < 512 + kMacHeight * 2) return LERR_FILE_READ;
    return r.Seek(512) ? LSUCCESS : LERR_FILE_SEEK;
}

// ---- MSP ---------------------------------------------------------------------

struct MspHeader {
    // False for version 1 files, whose plain rows follow the header with no row map between.
    bool coded = true;
    L_INT width = 0, height = 0;
};

// On success the reader stands at byte 32: at the row map when h.coded is set, otherwise at the
// first row.
L_INT MspStart(ByteReader &r, MspHeader &h)
{
    if (!r.ok()) return LERR_FILE_OPEN;
    uint8_t b[32];
    if (!r.Read(b, 32)) return LERR_FILE_READ;
    uint32_t k1 = Le16(b), k2 = Le16(b + 2);
    if (k1 == kMspKey1 && k2 == kMspKey2) h.coded = true;
    else if (k1 == kMspOldKey1 && k2 == kMspOldKey2) h.coded = false;
    else return LERR_INVALID_FORMAT;
    uint32_t sum = 0;
    // The thirteenth word, at byte 24, is the stored checksum. It equals the XOR of the twelve
    // before it, so including it must bring the sum to 0.
    for (int i = 0; i < 13; ++i) sum ^= Le16(b + 2 * i);
    if (sum != 0) return LERR_CRC;
    h.width = L_INT(Le16(b + 4));
    h.height = L_INT(Le16(b + 6));
    if (h.width < 1 || h.height < 1) return LERR_INVALID_SIZE;
    uint64_t rowBytes = (uint64_t(h.width) + 7) / 8;
    // For coded rows only the map, two bytes a row, can be demanded yet. LoadMsp checks the coded
    // bytes themselves once it has read the map.
    uint64_t need = h.coded ? 2 * uint64_t(h.height) : rowBytes * uint64_t(h.height);
    if (r.left() < need) return LERR_FILE_READ;
    return LSUCCESS;
}

// Decodes one row from exactly `coded` bytes into exactly n. The loop looks at the position only
// between codes, so a code that reads beyond the row's share is caught by the last test, as is a
// row that comes out short.
bool MspDecodeRow(ByteReader &r, uint32_t coded, uint8_t *out, size_t n)
{
    size_t i = 0;
    uint64_t end = r.tell() + coded;
    while (r.tell() < end) {
        int t = r.Get();
        if (t < 0) return false;
        if (t == 0) {
            int count = r.Get(), v = r.Get();
            if (count < 0 || v < 0 || i + size_t(count) > n) return false;
            std::memset(out + i, v, size_t(count));
            i += size_t(count);
        } else {
            // Here the first byte is itself the literal's length, 1 to 255.
            if (i + size_t(t) > n || !r.Read(out + i, size_t(t))) return false;
            i += size_t(t);
        }
    }
    return i == n && r.tell() == end;
}

// The inverse of MspDecodeRow. A run costs three bytes whatever its length, so only three or more
// equal bytes are coded as one: 7 7 9 9 9 becomes 2 7 7 0 3 9.
void MspEncodeRow(const uint8_t *p, size_t n, std::vector<uint8_t> &out)
{
    size_t i = 0;
    while (i < n) {
        size_t run = 1;
        while (i + run < n && run < 255 && p[i + run] == p[i]) ++run;
        if (run >= 3) {
            out.push_back(0);
            out.push_back(uint8_t(run));
            out.push_back(p[i]);
            i += run;
            continue;
        }
        size_t start = i, lit = 0;
        // The first byte here never starts a triple, as the run test above has just failed, so the
        // literal holds at least one byte. That matters because a count of 0 would be read as the
        // mark of a run.
        while (i < n && lit < 255 && !(i + 2 < n && p[i] == p[i + 1] && p[i] == p[i + 2])) { ++i; ++lit; }
        out.push_back(uint8_t(lit));
        out.insert(out.end(), p + start, p + start + lit);
    }
}

// ---- GEM IMG -------------------------------------------------------------

struct GemHeader {
    L_INT width = 0, height = 0, xres = 0, yres = 0;
    // headerBytes is also the file offset of the first row; patLen is the number of bytes in one
    // pattern, 1 to 8 once GemStart has passed it.
    uint32_t headerBytes = 0, patLen = 0;
};

// On success the reader stands at the first coded row, past any header words beyond the eight that
// are read here.
L_INT GemStart(ByteReader &r, GemHeader &h)
{
    if (!r.ok()) return LERR_FILE_OPEN;
    uint8_t b[16];
    if (!r.Read(b, 16)) return LERR_FILE_READ;
    uint32_t words = Be16(b + 2), planes = Be16(b + 4);
    h.patLen = Be16(b + 6);
    if (Be16(b) > 2 || words < 8 || words > 1024) return LERR_INVALID_FORMAT;
    if (planes != 1) return LERR_INVALID_BITS;
    if (h.patLen < 1 || h.patLen > 8) return LERR_INVALID_FORMAT;
    uint32_t pw = Be16(b + 8), ph = Be16(b + 10);
    // Pixel size in microns to dots per inch, rounded: 25400 microns make an inch, so 85 gives
    // (25400 + 42) / 85 = 299. A size of 0 leaves the resolution at 0.
    h.xres = pw ? L_INT((25400 + pw / 2) / pw) : 0;
    h.yres = ph ? L_INT((25400 + ph / 2) / ph) : 0;
    h.width = L_INT(Be16(b + 12));
    h.height = L_INT(Be16(b + 14));
    if (h.width < 1 || h.height < 1) return LERR_INVALID_SIZE;
    h.headerBytes = words * 2;
    if (!r.Seek(h.headerBytes)) return LERR_FILE_READ;
    // At best a line repeat covers 255 rows and a solid run 127 bytes.
    uint64_t rowBytes = (uint64_t(h.width) + 7) / 8;
    if (r.left() < ((uint64_t(h.height) + 254) / 255) * (4 + (rowBytes + 126) / 127)) return LERR_FILE_READ;
    return LSUCCESS;
}

// One row and the count of times it stands (line repeats), or false.
bool GemDecodeRow(ByteReader &r, uint32_t patLen, uint8_t *out, size_t n, uint32_t *times)
{
    *times = 1;
    // Codes that would overrun the row are cut at n, not refused as in UnpackBits and
    // MspDecodeRow. Their input is still consumed in full, so the next row starts at the right
    // byte.
    size_t i = 0;
    uint8_t pat[8];
    while (i < n) {
        int c = r.Get();
        if (c < 0) return false;
        if (c == 0) {
            int k = r.Get();
            if (k < 0) return false;
            if (k == 0) {
                // A line repeat: only at the start of a row.
                if (r.Get() != 0xFF || i != 0) return false;
                int t = r.Get();
                if (t < 0) return false;
                *times = uint32_t(t ? t : 1);
                // The repeat count writes no pixels; the loop goes on to decode the row it applies
                // to.
                continue;
            }
            // The pattern is stored once and laid down k times. It fits `pat` because GemStart
            // refuses lengths above 8.
            if (!r.Read(pat, patLen)) return false;
            for (int j = 0; j < k; ++j)
                for (uint32_t q = 0; q < patLen && i < n; ++q) out[i++] = pat[q];
        } else if (c == 0x80) {
            int k = r.Get();
            if (k < 0) return false;
            size_t take = std::min(size_t(k), n - i);
            if (!r.Read(out + i, take) || !r.Skip(size_t(k) - take)) return false;
            i += take;
        } else {
            // The high bit gives the colour and the low seven the length: 0x85 is five bytes of
            // 0xFF, 0x05 five of 0x00.
            size_t k = std::min(size_t(c & 0x7F), n - i);
            std::memset(out + i, (c & 0x80) ? 0xFF : 0x00, k);
            i += k;
        }
    }
    return true;
}

// Tries a solid run first, then a pattern run, and gathers what is left into bit strings. The
// patterns are two bytes long, which must agree with the pattern length SaveGem puts in the
// header.
void GemEncodeRow(const uint8_t *p, size_t n, std::vector<uint8_t> &out)
{
    size_t i = 0;
    auto solidAt = [&](size_t j) { return j + 1 < n && (p[j] == 0 || p[j] == 0xFF) && p[j + 1] == p[j]; };
    auto patternAt = [&](size_t j) { return j + 3 < n && p[j] == p[j + 2] && p[j + 1] == p[j + 3]; };
    while (i < n) {
        // A lone 0x00 or 0xFF counts as a solid run only at the end of the row; elsewhere it goes
        // into a pattern or bit string.
        if (solidAt(i) || ((p[i] == 0 || p[i] == 0xFF) && i + 1 == n)) {
            size_t run = 1;
            while (i + run < n && run < 127 && p[i + run] == p[i]) ++run;
            out.push_back(uint8_t((p[i] ? 0x80 : 0) | run));
            i += run;
        } else if (patternAt(i)) {
            size_t reps = 1;
            while (i + 2 * reps + 1 < n && reps < 255 && p[i + 2 * reps] == p[i] && p[i + 2 * reps + 1] == p[i + 1]) ++reps;
            // reps is at least 1, so the code cannot be mistaken for a line repeat, which has 0 in
            // this place. 55 AA 55 AA becomes 0 2 55 AA.
            out.insert(out.end(), {0, uint8_t(reps), p[i], p[i + 1]});
            i += 2 * reps;
        } else {
            // Neither test holds at the first byte, so the string is never empty and i moves on.
            size_t start = i;
            while (i < n && i - start < 255 && !solidAt(i) && !patternAt(i)) ++i;
            out.push_back(0x80);
            out.push_back(uint8_t(i - start));
            out.insert(out.end(), p + start, p + i);
        }
    }
}

// Opening with "wb" empties an existing file, so the save functions test the image size before
// they call this.
FilePtr OpenForWrite(const SaveRequest &req) { return FilePtr(std::fopen(req.path.c_str(), "wb")); }

}  // namespace

// ---- MacPaint --------------------------------------------------------------

bool SniffMac(const uint8_t *head, size_t n)
{
    return n >= 8 && head[0] == 0 && head[1] == 0 && head[2] == 0 && head[3] == 2;
}

L_INT InfoMac(const std::string &path, L_INT page, FileInfoOut &out)
{
    if (page != 1) return LERR_INVALID_PARAMETER;
    ByteReader r(path);
    L_INT rc = MacStart(r);
    if (rc != LSUCCESS) return rc;
    out.format = LFMT_MAC;
    out.width = kMacWidth;
    out.height = kMacHeight;
    out.bpp = 1;
    out.xres = out.yres = 72;
    out.headerSize = 512;
    out.compression = "PackBits";
    return LSUCCESS;
}

L_INT LoadMac(const std::string &path, L_INT page, Image &out)
{
    if (page != 1) return LERR_INVALID_PARAMETER;
    ByteReader r(path);
    L_INT rc = MacStart(r);
    if (rc != LSUCCESS) return rc;
    rc = AllocImage(out, kMacWidth, kMacHeight, 1, ORDER_BGR);
    if (rc != LSUCCESS) return rc;
    SetInkPalette(out);
    out.xres = out.yres = 72;
    for (L_INT y = 0; y < kMacHeight; ++y)
        if (!UnpackBits(r, out.Row(y), kMacRowBytes)) return LERR_FILE_READ;
    return LSUCCESS;
}

L_INT SaveMac(const SaveRequest &req)
{
    const Image &img = *req.image;
    // The limit also keeps a rendered row within the 72 bytes of `row`.
    if (img.width > kMacWidth || img.height > kMacHeight) return LERR_INVALID_SIZE;
    FilePtr f = OpenForWrite(req);
    if (!f) return LERR_FILE_OPEN;
    L_INT rc = LSUCCESS;
    {
        ByteWriter w(f.get());
        uint8_t head[512] = {};
        head[3] = 2;
        w.Put(head, sizeof head);
        int fill;
        uint8_t mask = InkMask(img, &fill);
        uint8_t row[kMacRowBytes];
        std::vector<uint8_t> coded;
        for (L_INT y = 0; y < kMacHeight; ++y) {
            // Bytes right of a narrower image, and whole rows below a shorter one, stay 0, which
            // is white in this format.
            std::memset(row, 0, sizeof row);
            if (y < img.height) InkRow(img, y, mask, fill, row);
            coded.clear();
            PackBits(row, sizeof row, coded);
            w.Put(coded.data(), coded.size());
        }
        if (!w.Flush()) rc = LERR_FILE_WRITE;
    }
    return CloseWritten(f, rc);
}

// ---- MSP ---------------------------------------------------------------------

bool SniffMsp(const uint8_t *head, size_t n)
{
    if (n < 32) return false;
    uint32_t k1 = Le16(head), k2 = Le16(head + 2);
    return (k1 == kMspKey1 && k2 == kMspKey2) || (k1 == kMspOldKey1 && k2 == kMspOldKey2);
}

L_INT InfoMsp(const std::string &path, L_INT page, FileInfoOut &out)
{
    if (page != 1) return LERR_INVALID_PARAMETER;
    ByteReader r(path);
    MspHeader h;
    L_INT rc = MspStart(r, h);
    if (rc != LSUCCESS) return rc;
    out.format = LFMT_MSP;
    out.width = h.width;
    out.height = h.height;
    out.bpp = 1;
    out.headerSize = 32;
    out.compression = h.coded ? "RLE" : "None";
    return LSUCCESS;
}

L_INT LoadMsp(const std::string &path, L_INT page, Image &out)
{
    if (page != 1) return LERR_INVALID_PARAMETER;
    ByteReader r(path);
    MspHeader h;
    L_INT rc = MspStart(r, h);
    if (rc != LSUCCESS) return rc;
    std::vector<uint16_t> map;
    if (h.coded) {
        std::vector<uint8_t> raw(size_t(h.height) * 2);
        if (!r.Read(raw.data(), raw.size())) return LERR_FILE_READ;
        uint64_t total = 0;
        map.resize(size_t(h.height));
        // The map must be read whole before the first row, since it stands ahead of all of them.
        // Its sum is tested before AllocImage, so a tiny file cannot ask for a huge image: 640 by
        // 350 is 28000 bytes and needs at least 330 coded ones.
        for (L_INT y = 0; y < h.height; ++y) total += map[size_t(y)] = uint16_t(Le16(&raw[size_t(y) * 2]));
        // Three coded bytes give at most 255: the map must cover the rows.
        if (total > r.left() || total * 85 < ((uint64_t(h.width) + 7) / 8) * uint64_t(h.height)) return LERR_FILE_READ;
    }
    rc = AllocImage(out, h.width, h.height, 1, ORDER_BGR);
    if (rc != LSUCCESS) return rc;
    // Set by hand because a 1 bit is white here, the reverse of the other two formats.
    out.palette[0] = L_RGBQUAD{0, 0, 0, 0};
    out.palette[1] = L_RGBQUAD{255, 255, 255, 0};
    size_t n = size_t(out.RowBytes());
    for (L_INT y = 0; y < h.height; ++y) {
        bool ok = h.coded ? MspDecodeRow(r, map[size_t(y)], out.Row(y), n) : r.Read(out.Row(y), n);
        if (!ok) return LERR_FILE_READ;
    }
    return LSUCCESS;
}

L_INT SaveMsp(const SaveRequest &req)
{
    const Image &img = *req.image;
    if (img.width > 0xFFFF || img.height > 0xFFFF) return LERR_INVALID_SIZE;
    FilePtr f = OpenForWrite(req);
    if (!f) return LERR_FILE_OPEN;
    uint8_t h[32] = {};
    // Twelve words, width and height appearing twice; the checksum over them goes into the
    // thirteenth, where MspStart expects it.
    const uint32_t words[12] = {kMspKey1, kMspKey2, uint32_t(img.width), uint32_t(img.height), 1, 1, 1, 1,
                                uint32_t(img.width), uint32_t(img.height), 0, 0};
    uint32_t sum = 0;
    for (int i = 0; i < 12; ++i) {
        PutLe16(h + 2 * i, words[i]);
        sum ^= words[i];
    }
    PutLe16(h + 24, sum);
    // The row map comes first in the file: leave room, code the rows, then
    // go back and fill it in.
    std::vector<uint8_t> map(size_t(img.height) * 2);
    L_INT rc = LSUCCESS;
    {
        ByteWriter w(f.get());
        w.Put(h, sizeof h);
        w.Put(map.data(), map.size());
        int fill;
        uint8_t mask = InkMask(img, &fill);
        mask ^= 0xFF;  // 1 = white here
        // A negative fill is a marker and not a byte value, so it must not be inverted.
        if (fill >= 0) fill ^= 0xFF;
        std::vector<uint8_t> row(size_t(img.RowBytes())), coded;
        for (L_INT y = 0; y < img.height; ++y) {
            InkRow(img, y, mask, fill, row.data());
            // Sets the unused bits of the last byte to 1, white like the rest of the margin: for a
            // width of 13 these are the low three, 0xFF >> 5 = 0x07.
            if (img.width & 7) row.back() |= uint8_t(0xFF >> (img.width & 7));
            coded.clear();
            MspEncodeRow(row.data(), row.size(), coded);
            if (coded.size() > 0xFFFF) rc = LERR_INVALID_SIZE;
            PutLe16(&map[size_t(y) * 2], uint32_t(coded.size()));
            w.Put(coded.data(), coded.size());
        }
        if (!w.Flush()) rc = LERR_FILE_WRITE;
    }
    // The writer was flushed and is gone by now, so seeking back to byte 32 overwrites just the
    // placeholder map. It is skipped after an earlier error, which keeps that error code.
    if (rc == LSUCCESS && (std::fseek(f.get(), 32, SEEK_SET) != 0 ||
                           std::fwrite(map.data(), 1, map.size(), f.get()) != map.size()))
        rc = LERR_FILE_WRITE;
    return CloseWritten(f, rc);
}

// ---- GEM IMG -------------------------------------------------------------

bool SniffGem(const uint8_t *head, size_t n)
{
    if (n < 16) return false;
    uint32_t version = Be16(head), words = Be16(head + 2), planes = Be16(head + 4), pat = Be16(head + 6);
    // The format has no signature, so every field must be plausible. This is narrower than
    // GemStart in header length (64 words against 1024), but lets through up to 8 planes, which
    // GemStart then refuses with LERR_INVALID_BITS.
    return version >= 1 && version <= 2 && words >= 8 && words <= 64 && planes >= 1 && planes <= 8 && pat >= 1 &&
           pat <= 8 && Be16(head + 8) && Be16(head + 10) && Be16(head + 12) && Be16(head + 14);
}

L_INT InfoGem(const std::string &path, L_INT page, FileInfoOut &out)
{
    if (page != 1) return LERR_INVALID_PARAMETER;
    ByteReader r(path);
    GemHeader h;
    L_INT rc = GemStart(r, h);
    if (rc != LSUCCESS) return rc;
    out.format = LFMT_IMG;
    out.width = h.width;
    out.height = h.height;
    out.bpp = 1;
    out.xres = h.xres;
    out.yres = h.yres;
    out.headerSize = L_INT(h.headerBytes);
    out.compression = "RLE";
    return LSUCCESS;
}

L_INT LoadGem(const std::string &path, L_INT page, Image &out)
{
    if (page != 1) return LERR_INVALID_PARAMETER;
    ByteReader r(path);
    GemHeader h;
    L_INT rc = GemStart(r, h);
    if (rc != LSUCCESS) return rc;
    rc = AllocImage(out, h.width, h.height, 1, ORDER_BGR);
    if (rc != LSUCCESS) return rc;
    SetInkPalette(out);
    out.xres = h.xres;
    out.yres = h.yres;
    size_t n = size_t(out.RowBytes());
    for (L_INT y = 0; y < h.height;) {
        uint32_t times = 1;
        if (!GemDecodeRow(r, h.patLen, out.Row(y), n, &times)) return LERR_FILE_READ;
        // Copies the decoded row downwards, dropping repeats that would fall below the image. y
        // may then step past the height, which ends the loop.
        for (uint32_t t = 1; t < times && y + L_INT(t) < h.height; ++t) std::memcpy(out.Row(y + L_INT(t)), out.Row(y), n);
        y += L_INT(times);
    }
    return LSUCCESS;
}

L_INT SaveGem(const SaveRequest &req)
{
    const Image &img = *req.image;
    if (img.width > 0xFFFF || img.height > 0xFFFF) return LERR_INVALID_SIZE;
    FilePtr f = OpenForWrite(req);
    if (!f) return LERR_FILE_OPEN;
    // The inverse of the conversion in GemStart: 300 dpi gives (25400 + 150) / 300 = 85 microns.
    // An image without a resolution is also written as 85.
    auto microns = [](L_INT dpi) { return uint32_t(dpi > 0 ? (25400 + dpi / 2) / dpi : 85); };
    uint8_t h[16];
    const uint32_t words[8] = {1, 8, 1, 2, microns(img.xres), microns(img.yres), uint32_t(img.width), uint32_t(img.height)};
    for (int i = 0; i < 8; ++i) PutBe16(h + 2 * i, words[i]);
    L_INT rc = LSUCCESS;
    {
        ByteWriter w(f.get());
        w.Put(h, sizeof h);
        int fill;
        uint8_t mask = InkMask(img, &fill);
        size_t n = size_t(img.RowBytes());
        std::vector<uint8_t> row(n), next(n), coded;
        // `row` always holds the rendered row y when the loop below starts a round.
        InkRow(img, 0, mask, fill, row.data());
        for (L_INT y = 0; y < img.height;) {
            L_INT times = 1;
            // Counts the equal rows that follow, up to 255, the most one repeat byte can hold.
            while (y + times < img.height && times < 255) {
                InkRow(img, y + times, mask, fill, next.data());
                if (next != row) break;
                ++times;
            }
            coded.clear();
            // The repeat code has to come before the row it repeats, as GemDecodeRow accepts it
            // only while the row is still empty.
            if (times > 1) coded.insert(coded.end(), {0, 0, 0xFF, uint8_t(times)});
            GemEncodeRow(row.data(), n, coded);
            w.Put(coded.data(), coded.size());
            y += times;
            if (y < img.height) {
                // If a differing row ended the count, `next` already holds row y and can be
                // swapped in. After a full 255 it still equals `row`, because row y was not
                // rendered yet, so it has to be drawn afresh.
                if (times == 1 || next == row) InkRow(img, y, mask, fill, row.data());
                else row.swap(next);
            }
        }
        if (!w.Flush()) rc = LERR_FILE_WRITE;
    }
    return CloseWritten(f, rc);
}

}  // namespace imaging
