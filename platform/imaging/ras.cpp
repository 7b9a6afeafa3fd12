// Sun raster: 32-bit files are ours (ImageMagick writes 32 bits only for an
// image with alpha); the other depths are written by ImageMagick.  The
// layout: eight big-endian words (magic, width, height, depth, data length,
// type 1 = standard, no colour map), then rows padded to 16 bits, a 32-bit
// pixel as X, B, G, R with X = 255 (readers that take it for alpha see an
// opaque page).
#include "imaging/byteio.h"

namespace imaging {

namespace {

void PutBe32(uint8_t *p, uint32_t v)
{
    PutBe16(p, v >> 16);
    PutBe16(p + 2, v);
}

}  // namespace

L_INT SaveRas(const SaveRequest &req)
{
    const Image &img = *req.image;
    if (img.bpp != 32) return SaveMagick(req);
    uint64_t rowBytes = uint64_t(img.width) * 4;
    uint64_t length = rowBytes * uint64_t(img.height);
    if (length > 0xFFFFFFFFull) return LERR_INVALID_SIZE;
    uint8_t h[32];
    const uint32_t words[8] = {0x59A66A95u, uint32_t(img.width), uint32_t(img.height), 32, uint32_t(length), 1, 0, 0};
    for (int i = 0; i < 8; ++i) PutBe32(h + 4 * i, words[i]);
    FilePtr f(std::fopen(req.path.c_str(), "wb"));
    if (!f) return LERR_FILE_OPEN;
    bool written;
    {
        ByteWriter w(f.get());
        w.Put(h, sizeof h);
        std::vector<uint8_t> row = std::vector<uint8_t>(size_t(rowBytes));
        bool rgb = img.order == ORDER_RGB;
        for (L_INT y = 0; y < img.height; ++y) {
            const uint8_t *s = img.Row(y);
            for (L_INT x = 0; x < img.width; ++x, s += 4) {
                uint8_t *d = &row[4 * size_t(x)];
                d[0] = 255;
                d[1] = rgb ? s[2] : s[0];
                d[2] = s[1];
                d[3] = rgb ? s[0] : s[2];
            }
            w.Put(row.data(), row.size());
        }
        written = w.Flush();
    }
    return CloseWritten(f, written ? LSUCCESS : LERR_FILE_WRITE);
}

}  // namespace imaging
