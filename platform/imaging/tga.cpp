// Targa: our own writer at every depth of the save table (8 bits as grey or
// a colour map, 16 bits as A1-R5-G5-B5, 24 as B-G-R, 32 as B-G-R-A with an
// opaque alpha), and our own reader of grey files (types 3 and 11, 8 bits,
// or 16 bits of grey and alpha, which ImageMagick 6.9.11 takes for
// 5-5-5 colour) and of 16-bit colour files (types 2 and 10), which load as
// 16-bit bitmaps, so that they come back as they were written.  Other
// Targa files are read by ImageMagick.
#include "imaging/byteio.h"

#include <algorithm>

namespace imaging {

namespace {

constexpr uint8_t kColourMapped = 1, kTrueColour = 2, kGrey = 3, kRle = 8;
constexpr uint8_t kTopOrigin = 0x20;

struct TgaHeader {
    uint8_t idLength = 0, mapType = 0, type = 0, bpp = 0, descriptor = 0;
    uint32_t mapLength = 0, mapEntryBits = 0;
    L_INT width = 0, height = 0;
    uint64_t dataOffset = 0;
};

L_INT ReadOwnHeader(ByteReader &r, TgaHeader &h)
{
    uint8_t b[18];
    if (!r.Read(b, sizeof b)) return LERR_FILE_READ;
    h.idLength = b[0];
    h.mapType = b[1];
    h.type = b[2];
    h.mapLength = Le16(b + 5);
    h.mapEntryBits = b[7];
    h.width = L_INT(Le16(b + 12));
    h.height = L_INT(Le16(b + 14));
    h.bpp = b[16];
    h.descriptor = b[17];
    bool grey = (h.type & ~kRle) == kGrey && (h.bpp == 8 || h.bpp == 16);
    bool colour16 = (h.type & ~kRle) == kTrueColour && h.bpp == 16;
    if ((!grey && !colour16) || h.mapType > 1) return LERR_SUBTYPE_UNSUPPORTED;
    if (h.width < 1 || h.height < 1) return LERR_INVALID_SIZE;
    h.dataOffset = 18 + uint64_t(h.idLength) + (h.mapType ? uint64_t(h.mapLength) * ((h.mapEntryBits + 7) / 8) : 0);
    // A run packet gives at most 128 pixels for a byte and a pixel.
    uint64_t pixels = uint64_t(h.width) * uint64_t(h.height);
    uint64_t data = r.size() > h.dataOffset ? r.size() - h.dataOffset : 0;
    uint64_t bytesPerPixel = h.bpp / 8;
    if ((h.type & kRle) ? pixels > data * 128 / (1 + bytesPerPixel) : pixels * bytesPerPixel > data)
        return LERR_FILE_READ;
    return LSUCCESS;
}

}  // namespace

L_INT InfoTgaOwn(const std::string &path, FileInfoOut &out)
{
    ByteReader r(path);
    if (!r.ok()) return LERR_FILE_OPEN;
    TgaHeader h;
    L_INT rc = ReadOwnHeader(r, h);
    if (rc != LSUCCESS) return rc;
    out.format = LFMT_TGA;
    out.width = h.width;
    out.height = h.height;
    out.bpp = (h.type & ~kRle) == kGrey ? 8 : 16;
    out.pages = 1;
    out.compression = (h.type & kRle) ? "RLE" : "None";
    return LSUCCESS;
}

// The grey level of each pixel, or its 5-5-5 colour; alpha (a 16-bit grey
// pixel's second byte, a colour pixel's top bit) is not used, as Targa
// colour files are read without theirs.
L_INT LoadTgaOwn(const std::string &path, Image &out)
{
    ByteReader r(path);
    if (!r.ok()) return LERR_FILE_OPEN;
    TgaHeader h;
    L_INT rc = ReadOwnHeader(r, h);
    if (rc != LSUCCESS) return rc;
    const bool grey = (h.type & ~kRle) == kGrey;
    rc = AllocImage(out, h.width, h.height, grey ? 8 : 16, ORDER_BGR);
    if (rc != LSUCCESS) return rc;
    if (!r.Seek(h.dataOffset)) return LERR_FILE_READ;
    const size_t n = h.bpp / 8;
    uint8_t px[2] = {};
    int left = 0;       // pixels left in the current packet
    bool run = false;
    for (L_INT i = 0; i < h.height; ++i) {
        uint8_t *row = out.Row((h.descriptor & kTopOrigin) ? i : h.height - 1 - i);
        for (L_INT x = 0; x < h.width; ++x) {
            if (h.type & kRle) {
                // Packets may run on into the next row.
                if (left == 0) {
                    int c = r.Get();
                    if (c < 0) return LERR_FILE_READ;
                    run = c & 0x80;
                    left = (c & 0x7F) + 1;
                    if (run && !r.Read(px, n)) return LERR_FILE_READ;
                }
                if (!run && !r.Read(px, n)) return LERR_FILE_READ;
                --left;
            } else if (!r.Read(px, n)) {
                return LERR_FILE_READ;
            }
            if (grey) {
                row[x] = px[0];
            } else {
                row[2 * x] = px[0];
                row[2 * x + 1] = px[1] & 0x7F;
            }
        }
    }
    OrientRows(out, false, h.descriptor & 0x10);
    return LSUCCESS;
}

void OrientRows(Image &img, bool bottomUp, bool rightToLeft)
{
    if (bottomUp)
        for (L_INT y = 0; y < img.height / 2; ++y)
            std::swap_ranges(img.Row(y), img.Row(y) + img.stride, img.Row(img.height - 1 - y));
    if (!rightToLeft) return;
    Image turned = img;
    for (L_INT y = 0; y < img.height; ++y)
        for (L_INT x = 0; x < img.width; ++x) {
            L_INT from = img.width - 1 - x;
            const uint8_t *s = img.Row(y);
            uint8_t *d = turned.Row(y);
            switch (img.bpp) {
            case 1: {
                uint8_t m = uint8_t(0x80 >> (x & 7));
                d[x >> 3] = (s[from >> 3] >> (7 - (from & 7))) & 1 ? d[x >> 3] | m : d[x >> 3] & uint8_t(~m);
                break;
            }
            case 4: {
                uint8_t v = (s[from >> 1] >> ((from & 1) ? 0 : 4)) & 15;
                d[x >> 1] = (x & 1) ? uint8_t((d[x >> 1] & 0xF0) | v) : uint8_t((d[x >> 1] & 0x0F) | (v << 4));
                break;
            }
            default: std::memcpy(d + size_t(x) * (img.bpp / 8), s + size_t(from) * (img.bpp / 8), size_t(img.bpp / 8));
            }
        }
    img = std::move(turned);
}

L_INT SaveTga(const SaveRequest &req)
{
    const Image &img = *req.image;
    if (img.width > 0xFFFF || img.height > 0xFFFF) return LERR_INVALID_SIZE;
    if (img.bpp != 8 && img.bpp != 16 && img.bpp != 24 && img.bpp != 32) return LERR_INVALID_BITS;
    bool grey = img.bpp == 8;
    for (int i = 0; i < 256 && grey; ++i)
        grey = img.palette[i].rgbRed == i && img.palette[i].rgbGreen == i && img.palette[i].rgbBlue == i;
    bool mapped = img.bpp == 8 && !grey;
    uint8_t h[18] = {};
    h[1] = mapped ? 1 : 0;
    h[2] = mapped ? kColourMapped : grey ? kGrey : kTrueColour;
    if (mapped) {
        PutLe16(h + 5, 256);
        h[7] = 24;
    }
    PutLe16(h + 12, uint32_t(img.width));
    PutLe16(h + 14, uint32_t(img.height));
    h[16] = uint8_t(img.bpp);
    // Rows top-down, origin bit set: ImageMagick 6.9.11 keeps a Targa's
    // rows as stored whatever their origin, netpbm and the others honour the
    // bit, and so both see the same page.  A 32-bit file says that its
    // fourth byte is alpha, and it is opaque throughout.
    h[17] = uint8_t(kTopOrigin | (img.bpp == 32 ? 8 : 0));
    FilePtr f(std::fopen(req.path.c_str(), "wb"));
    if (!f) return LERR_FILE_OPEN;
    bool written;
    {
        ByteWriter w(f.get());
        w.Put(h, sizeof h);
        if (mapped)
            for (int i = 0; i < 256; ++i) {
                const L_RGBQUAD &q = img.palette[i];
                uint8_t e[3] = {q.rgbBlue, q.rgbGreen, q.rgbRed};
                w.Put(e, 3);
            }
        std::vector<uint8_t> row(size_t(img.width) * size_t(img.bpp / 8));
        for (L_INT y = 0; y < img.height; ++y) {
            const uint8_t *s = img.Row(y);
            if (img.bpp == 8 || img.bpp == 24) {
                std::memcpy(row.data(), s, row.size());
                if (img.bpp == 24 && img.order == ORDER_RGB)
                    for (L_INT x = 0; x < img.width; ++x) std::swap(row[3 * size_t(x)], row[3 * size_t(x) + 2]);
            } else if (img.bpp == 16) {
                // Our 16-bit pixels are x-R5-G5-B5 already; the top bit set
                // keeps a reader that takes it for alpha from a clear page.
                for (L_INT x = 0; x < img.width; ++x) {
                    row[2 * size_t(x)] = s[2 * x];
                    row[2 * size_t(x) + 1] = uint8_t(s[2 * x + 1] | 0x80);
                }
            } else {
                for (L_INT x = 0; x < img.width; ++x) {
                    const uint8_t *p = s + 4 * size_t(x);
                    uint8_t *d = &row[4 * size_t(x)];
                    bool rgb = img.order == ORDER_RGB;
                    d[0] = rgb ? p[2] : p[0];
                    d[1] = p[1];
                    d[2] = rgb ? p[0] : p[2];
                    d[3] = 255;
                }
            }
            w.Put(row.data(), row.size());
        }
        written = w.Flush();
    }
    return CloseWritten(f, written ? LSUCCESS : LERR_FILE_WRITE);
}

}  // namespace imaging
