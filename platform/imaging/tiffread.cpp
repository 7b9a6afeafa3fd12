// One TIFF page into an Image.  The common pages (1, 4 or 8-bit grey or
// palette, 8-bit RGB, in strips) are read a scanline at a time into their
// own depth; every other layout that libtiff decodes (tiles, separate
// planes, 2, 16 and 32-bit or floating-point samples, alpha, CMYK, JPEG's
// YCbCr) goes through the sample reader below, and what that does not know
// through libtiff's RGBA reader.
#include "imaging/tiffread.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace imaging {

void TiffResolution(TIFF *t, L_INT *xres, L_INT *yres)
{
    float xr = 0, yr = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetField(t, TIFFTAG_XRESOLUTION, &xr);
    TIFFGetField(t, TIFFTAG_YRESOLUTION, &yr);
    TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (unit == RESUNIT_CENTIMETER) {
        *xres = DpiFromPerCm(xr);
        *yres = DpiFromPerCm(yr);
    } else if (unit == RESUNIT_INCH) {
        *xres = ClampDpi(xr);
        *yres = ClampDpi(yr);
    } else {
        *xres = *yres = 0;
    }
}

namespace {

// Decoded bytes one stored byte can give at most, 0 when the coding has no
// useful bound.  LZW: a 9-bit code stands for at most 4096 bytes; deflate:
// 1032; PackBits: 128 from 2; CCITT: a row in one bit; JPEG: each 8x8 block
// of a component takes a DC code and an end of block, two bits at least,
// which an MCU subsampled 4x4 turns into 3072 bytes of RGB.
double BestRatio(uint16_t compression, uint64_t rowBytes)
{
    // For CCITT the bound grows with the row: a 216-byte row from one bit is 1728 decoded bytes
    // per stored byte. The JPEG worst case is 18 blocks, 36 bits or 4.5 bytes, for 3072 bytes,
    // about 683 to one and inside the 1024 used. A coding not listed gives 0, and CheckTiffData
    // then accepts the page without comparing sizes.
    switch (compression) {
    case COMPRESSION_NONE: return 1;
    case COMPRESSION_PACKBITS: return 64;
    case COMPRESSION_LZW: return 4096.0 * 8 / 9;
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE: return 1032;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4: return 8.0 * double(rowBytes);
    case COMPRESSION_JPEG: return 1024;
    default: return 0;
    }
}

}  // namespace

// Compares the bytes the directory claims with the bytes its strips or tiles can draw from the
// file, without decoding anything. ReadTiffPage calls it after Describe, because the JPEG colour
// mode set there changes the sizes libtiff reports, and before any image is allocated, so that an
// impossible claim is turned down before memory is spent on it.
L_INT CheckTiffData(TIFF *t, uint64_t fileSize)
{
    uint16_t compression = COMPRESSION_NONE, planar = PLANARCONFIG_CONTIG, spp = 1;
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
    uint32_t h = 0;
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    bool tiled = TIFFIsTiled(t);
    uint64_t rowBytes = tiled ? TIFFTileRowSize64(t) : TIFFScanlineSize64(t);
    uint32_t units = tiled ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
    if (rowBytes == 0 || units == 0) return LERR_INVALID_FORMAT;
    double ratio = BestRatio(compression, rowBytes);
    if (ratio == 0 || fileSize == 0) return LSUCCESS;
    // A scanline of separate planes holds one sample per pixel, so it is counted once for each
    // plane; the number of tiles already includes the planes.
    double decoded = tiled ? double(units) * double(TIFFTileSize64(t))
                           : double(rowBytes) * double(h) * (planar == PLANARCONFIG_SEPARATE ? spp : 1);
    double stored = 0;
    for (uint32_t i = 0; i < units; ++i) {
        uint64_t at = TIFFGetStrileOffset(t, i), n = TIFFGetStrileByteCount(t, i);
        // Only the part of a unit inside the file counts: 5000 bytes at offset 9000 of a
        // 10000-byte file add 1000, and a unit that starts past the end adds nothing.
        if (at < fileSize) stored += double(std::min<uint64_t>(n, fileSize - at));
    }
    // The 4096 bytes of slack keep small pages from failing on rounding. Uncompressed, 1000 rows
    // of 1000 bytes need 1000000: strips holding 996000 pass, strips holding 900000 do not.
    return decoded <= ratio * stored + 4096 ? LSUCCESS : LERR_FILE_READ;
}

namespace {

// Colour maps are 16 bits an entry; some writers put 8-bit values in them.
L_INT ReadColourMap(TIFF *t, uint16_t bps, Image &out)
{
    uint16_t *r, *g, *b;
    if (!TIFFGetField(t, TIFFTAG_COLORMAP, &r, &g, &b)) return LERR_INVALID_FORMAT;
    // Describe refuses palettes deeper than 8 bits, so n is 256 at most.
    int n = 1 << bps;
    bool eight = true;
    // One value of 256 or more proves a 16-bit map and ends the scan. The shift then turns 0xFFFF
    // into 255; in a map taken as 8-bit, 255 stays 255 instead of falling to 0.
    for (int i = 0; i < n && eight; ++i) eight = r[i] < 256 && g[i] < 256 && b[i] < 256;
    int shift = eight ? 0 : 8;
    for (int i = 0; i < n; ++i)
        out.palette[i] = L_RGBQUAD{uint8_t(b[i] >> shift), uint8_t(g[i] >> shift), uint8_t(r[i] >> shift), 0};
    out.colors = n;
    return LSUCCESS;
}

// 1, 4 or 8-bit grey or palette, or 8-bit RGB, one plane in strips: a
// scanline at a time into a bitmap of the file's own depth.
L_INT ReadScanlines(TIFF *t, uint32_t w, uint32_t h, uint16_t bps, uint16_t photo, bool rgb, Image &out)
{
    L_INT rc = AllocImage(out, L_INT(w), L_INT(h), rgb ? 24 : bps, ORDER_BGR);
    if (rc != LSUCCESS) return rc;
    if (photo == PHOTOMETRIC_PALETTE) {
        rc = ReadColourMap(t, bps, out);
        if (rc != LSUCCESS) return rc;
    } else if (photo == PHOTOMETRIC_MINISWHITE && !rgb) {
        // The pixels stay as stored and the palette is reversed instead: at 4 bits, index 0
        // becomes 255, index 5 becomes 170 and index 15 becomes 0.
        int n = 1 << bps;
        for (int i = 0; i < n; ++i) {
            uint8_t v = uint8_t(255 - i * 255 / (n - 1));
            out.palette[i] = L_RGBQUAD{v, v, v, 0};
        }
    }
    tmsize_t need = TIFFScanlineSize(t);
    // The copy below writes need bytes into each bitmap row, so a scanline longer than the stride
    // would run past it.
    if (need <= 0 || need > out.stride) return LERR_INVALID_FORMAT;
    std::vector<uint8_t> line(size_t(out.stride) + 16);
    for (uint32_t y = 0; y < h; ++y) {
        // Rows are asked for in ascending order, which lets libtiff decode a compressed strip
        // straight through.
        if (TIFFReadScanline(t, line.data(), y, 0) < 0) return LERR_FILE_READ;
        uint8_t *d = out.Row(L_INT(y));
        if (rgb) {
            for (uint32_t x = 0; x < w; ++x) {
                d[3 * x] = line[3 * x + 2];
                d[3 * x + 1] = line[3 * x + 1];
                d[3 * x + 2] = line[3 * x];
            }
        } else {
            std::memcpy(d, line.data(), size_t(need));
        }
    }
    return LSUCCESS;
}

// ---- the sample reader -----------------------------------------------------

struct Layout {
    uint32_t w = 0, h = 0;
    uint16_t bps = 1, spp = 1, photo = PHOTOMETRIC_MINISWHITE, format = SAMPLEFORMAT_UINT;
    bool separate = false, tiled = false;
    int colours = 1;      // 1 grey or palette index, 3 RGB, 4 CMYK
    int alpha = -1;       // the alpha's sample, -1 none
    bool premultiplied = false;
    double smin = 0, smax = 1;  // the range of floating-point samples
};

// The bits are a sign, a 5-bit exponent and a 10-bit fraction. 0x3C00 has exponent 15 and fraction
// 0, giving 1024 * 2^-10 = 1. Exponent 0 has no implied leading bit, so 0x0001 is 2^-24; exponent
// 31 is infinity, or NaN when the fraction is not zero.
float HalfToFloat(uint16_t h)
{
    int e = (h >> 10) & 31, m = h & 1023;
    float v = e == 0 ? std::ldexp(float(m), -24) : e == 31 ? (m ? NAN : INFINITY) : std::ldexp(float(m | 1024), e - 25);
    return (h & 0x8000) ? -v : v;
}

// Sample i of a row, as stored (integers) or scaled to 0..255 (the rest).
struct SampleReader {
    const Layout &l;
    // i counts samples from the start of the row, not pixels: in contiguous data, sample c of
    // pixel x is x * spp + c. The length of row is not checked here; ReadSamples does that once
    // before its loop.
    uint32_t Raw(const uint8_t *row, size_t i) const
    {
        switch (l.bps) {
        case 1: return (row[i >> 3] >> (7 - (i & 7))) & 1;
        case 2: return (row[i >> 2] >> (6 - 2 * (i & 3))) & 3;
        case 4: return (row[i >> 1] >> ((i & 1) ? 0 : 4)) & 15;
        case 8: return row[i];
        // libtiff has already put 16 and 32-bit samples into the machine's byte order, and memcpy
        // reads them at any alignment.
        case 16: { uint16_t v; std::memcpy(&v, row + 2 * i, 2); return v; }
        case 32: { uint32_t v; std::memcpy(&v, row + 4 * i, 4); return v; }
        default: {  // other widths below 16 bits, packed from the high bit
            size_t bit = i * l.bps;
            uint32_t v = 0;
            // At 5 bits, sample 1 starts at bit 5: the last three bits of byte 0, then the top two
            // of byte 1.
            for (int k = 0; k < l.bps; ++k, ++bit) v = (v << 1) | ((row[bit >> 3] >> (7 - (bit & 7))) & 1);
            return v;
        }
        }
    }
    // 0..65535, so that alpha and inks round once, at the end.
    uint16_t Level(const uint8_t *row, size_t i) const
    {
        if (l.format == SAMPLEFORMAT_IEEEFP) {
            double v;
            if (l.bps == 16) v = HalfToFloat(uint16_t(Raw(row, i)));
            else { float f; std::memcpy(&f, row + 4 * i, 4); v = f; }
            // Describe lets in only a range with smax above smin, so the divisor is positive. With
            // a range of 0 to 2, a sample of 0.5 gives n = 0.25 and level 16384.
            double n = (v - l.smin) / (l.smax - l.smin);
            if (!(n > 0)) return 0;  // NaN too
            return n >= 1 ? 65535 : uint16_t(std::lround(n * 65535));
        }
        uint32_t v = Raw(row, i);
        switch (l.bps) {
        case 8: return uint16_t(v * 257);
        case 16: return uint16_t(v);
        case 32: return uint16_t((uint64_t(v) * 65535u + 0x7FFFFFFFu) / 0xFFFFFFFFu);
        // A 2-bit sample of 2 gives 2 * 65535 / 3 = 43690. The widest case, 15 bits, still fits in
        // 32 bits before the division.
        default: return uint16_t(v * 65535u / ((1u << l.bps) - 1));
        }
    }
};

// Fills the Layout and picks the route: LSUCCESS means the scanline or sample reader can take the
// page, LERR_SUBTYPE_UNSUPPORTED sends it to ReadRgba, and another code fails it. The basic fields
// are read before the first return because ReadTiffPage still checks bps and spp when the answer
// is unsupported.
L_INT Describe(TIFF *t, Layout &l)
{
    uint16_t planar = PLANARCONFIG_CONTIG, compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &l.bps);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &l.spp);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &l.format);
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
    if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &l.photo)) l.photo = PHOTOMETRIC_MINISWHITE;
    l.separate = planar == PLANARCONFIG_SEPARATE;
    l.tiled = TIFFIsTiled(t);
    if (compression == COMPRESSION_OJPEG) return LERR_SUBTYPE_UNSUPPORTED;
    if (l.format == SAMPLEFORMAT_IEEEFP) {
        if (l.bps != 16 && l.bps != 32) return LERR_SUBTYPE_UNSUPPORTED;
        double lo = 0, hi = 1;
        // Both bounds must be present and in order; otherwise 0 to 1 stays in force, which keeps
        // Level's divisor above zero.
        if (TIFFGetField(t, TIFFTAG_SMINSAMPLEVALUE, &lo) && TIFFGetField(t, TIFFTAG_SMAXSAMPLEVALUE, &hi) && hi > lo) {
            l.smin = lo;
            l.smax = hi;
        }
    } else if (l.format != SAMPLEFORMAT_UINT) {
        return LERR_SUBTYPE_UNSUPPORTED;
    } else if (l.bps > 16 && l.bps != 32) {
        return LERR_SUBTYPE_UNSUPPORTED;
    }
    switch (l.photo) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK: l.colours = 1; break;
    case PHOTOMETRIC_PALETTE:
        if (l.bps > 8 || l.format != SAMPLEFORMAT_UINT) return LERR_SUBTYPE_UNSUPPORTED;
        l.colours = 1;
        break;
    case PHOTOMETRIC_RGB: l.colours = 3; break;
    case PHOTOMETRIC_SEPARATED: {
        uint16_t inks = INKSET_CMYK;
        TIFFGetFieldDefaulted(t, TIFFTAG_INKSET, &inks);
        if (inks != INKSET_CMYK) return LERR_SUBTYPE_UNSUPPORTED;
        l.colours = 4;
        break;
    }
    case PHOTOMETRIC_YCBCR:
        // JPEG's own colour conversion gives RGB; stored YCbCr otherwise
        // goes to the RGBA reader, which upsamples it.
        if (compression != COMPRESSION_JPEG || l.bps != 8 || l.separate) return LERR_SUBTYPE_UNSUPPORTED;
        // This must come before data is read or sizes are asked for: from here on libtiff's row
        // and tile sizes are those of upsampled RGB, three full samples per pixel.
        if (!TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB)) return LERR_SUBTYPE_UNSUPPORTED;
        l.colours = 3;
        break;
    default: return LERR_SUBTYPE_UNSUPPORTED;
    }
    if (l.spp < l.colours) return LERR_INVALID_FORMAT;
    uint16_t extras = 0, *types = nullptr;
    TIFFGetFieldDefaulted(t, TIFFTAG_EXTRASAMPLES, &extras, &types);
    for (uint16_t i = 0; i < extras && l.alpha < 0; ++i) {
        // Extra samples come last in the pixel: with spp 5 and one extra, CMYK is samples 0 to 3
        // and the extra is 4. The first one marked as alpha wins. Extras of another type are
        // ignored, and their presence also rules out the guess below.
        int sample = l.spp - extras + i;
        if (sample < l.colours || !types) continue;
        if (types[i] == EXTRASAMPLE_ASSOCALPHA || types[i] == EXTRASAMPLE_UNASSALPHA) {
            l.alpha = sample;
            l.premultiplied = types[i] == EXTRASAMPLE_ASSOCALPHA;
        }
    }
    // Grey and RGB with one sample more and no word on it: read it as
    // alpha, as other readers do.
    if (l.alpha < 0 && extras == 0 && l.colours != 4 && l.spp == l.colours + 1) l.alpha = l.colours;
    if (l.photo == PHOTOMETRIC_PALETTE && l.alpha >= 0) return LERR_SUBTYPE_UNSUPPORTED;
    return LSUCCESS;
}

// Rounds to nearest and undoes a widening by 257: 128 * 257 = 32896 comes back as 128. The largest
// sum, 65535 * 255 + 32767, fits in 32 bits.
inline uint8_t To8(uint32_t v16)
{
    return uint8_t((v16 * 255u + 32767u) / 65535u);
}

// A colour level on white behind it, both 0..65535.
inline uint32_t OnWhite16(uint32_t c, uint32_t a, bool premultiplied)
{
    // A premultiplied colour already carries its alpha, so only the white that shows through,
    // 65535 - a, is added. The cap catches a colour stored above its own alpha.
    if (premultiplied) return std::min<uint32_t>(65535, c + 65535 - a);
    return uint32_t((uint64_t(c) * a + uint64_t(65535) * (65535 - a) + 32767) / 65535);
}

inline uint8_t OnWhite(uint8_t c, uint8_t a, bool premultiplied)
{
    return To8(OnWhite16(c * 257u, a * 257u, premultiplied));
}

// The decoded data of one band of rows: one unit (strip or tile) for each
// plane and each tile across.
struct Band {
    std::vector<std::vector<uint8_t>> units;  // [plane * across + tile]
    uint64_t rowBytes = 0;
    uint32_t across = 1, unitWidth = 0;
};

// y0 must be the first row of a strip or of a row of tiles, as ReadSamples steps it. The whole
// band is decoded before a pixel is built, since one row may need several planes and tiles.
L_INT ReadBand(TIFF *t, const Layout &l, uint32_t y0, Band &band)
{
    uint32_t planes = l.separate ? l.spp : 1;
    for (uint32_t p = 0; p < planes; ++p)
        for (uint32_t k = 0; k < band.across; ++k) {
            std::vector<uint8_t> &buf = band.units[p * band.across + k];
            tmsize_t got;
            if (l.tiled) {
                uint32_t tile = TIFFComputeTile(t, k * band.unitWidth, y0, 0, uint16_t(p));
                got = TIFFReadEncodedTile(t, tile, buf.data(), tmsize_t(buf.size()));
            } else {
                uint32_t strip = TIFFComputeStrip(t, y0, uint16_t(p));
                got = TIFFReadEncodedStrip(t, strip, buf.data(), tmsize_t(buf.size()));
            }
            // A count below the buffer's size is no failure: the last strip holds only the rows
            // that are left.
            if (got < 0) return LERR_FILE_READ;
        }
    return LSUCCESS;
}

// Turns a layout that Describe accepts into an 8, 16 or 24-bit image, one band at a time: decode
// the units that cover the rows, fetch a pixel's samples into level, then convert, composite and
// round.
L_INT ReadSamples(TIFF *t, Layout &l, Image &out)
{
    bool palette = l.photo == PHOTOMETRIC_PALETTE;
    // Three 5-bit samples are a 16-bit bitmap's pixel, as we write it.
    bool five = l.photo == PHOTOMETRIC_RGB && l.bps == 5 && l.alpha < 0 && l.format == SAMPLEFORMAT_UINT;
    L_INT rc = AllocImage(out, L_INT(l.w), L_INT(l.h), l.colours == 1 ? 8 : five ? 16 : 24, ORDER_BGR);
    if (rc != LSUCCESS) return rc;
    if (palette) {
        rc = ReadColourMap(t, l.bps, out);
        if (rc != LSUCCESS) return rc;
        // Pixels take a whole byte here whatever the file's depth, so the count set by
        // ReadColourMap, 1 << bps, is replaced.
        out.colors = 256;
    }
    Band band;
    uint32_t bandHeight;
    uint64_t unitBytes;
    if (l.tiled) {
        uint32_t tw = 0, th = 0;
        TIFFGetField(t, TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(t, TIFFTAG_TILELENGTH, &th);
        if (tw == 0 || th == 0) return LERR_INVALID_FORMAT;
        band.unitWidth = tw;
        band.across = (l.w + tw - 1) / tw;
        bandHeight = th;
        band.rowBytes = TIFFTileRowSize64(t);
        unitBytes = TIFFTileSize64(t);
    } else {
        uint32_t rps = l.h;
        TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rps);
        band.unitWidth = l.w;
        // Without the tag libtiff reports the largest 32-bit number, meaning one strip for the
        // whole page; the clamp brings that down to the height.
        bandHeight = std::clamp<uint32_t>(rps, 1, l.h);
        band.rowBytes = TIFFScanlineSize64(t);
        unitBytes = TIFFVStripSize64(t, bandHeight);
    }
    uint32_t planes = l.separate ? l.spp : 1;
    uint64_t perPixel = l.separate ? 1 : l.spp;
    // These checks keep the pixel loop inside the buffers: a unit must hold bandHeight rows, and a
    // row every sample of its width. Seven RGB pixels at 8 bits are 168 bits, so rowBytes must be
    // at least 21.
    if (band.rowBytes == 0 || unitBytes < band.rowBytes * bandHeight ||
        band.rowBytes * 8 < uint64_t(band.unitWidth) * perPixel * l.bps)
        return LERR_INVALID_FORMAT;
    if (double(unitBytes) * planes * band.across > double(kMaxBytes)) return LERR_INVALID_SIZE;
    try {
        band.units.assign(size_t(planes) * band.across, std::vector<uint8_t>(size_t(unitBytes)));
    } catch (const std::bad_alloc &) {
        return LERR_NO_MEMORY;
    }
    SampleReader s{l};
    // ReadTiffPage limits spp to 16, the length of this array.
    uint32_t level[16];
    for (uint32_t y0 = 0; y0 < l.h; y0 += bandHeight) {
        rc = ReadBand(t, l, y0, band);
        if (rc != LSUCCESS) return rc;
        for (uint32_t y = y0; y < std::min(l.h, y0 + bandHeight); ++y) {
            uint8_t *d = out.Row(L_INT(y));
            uint64_t rowAt = uint64_t(y - y0) * band.rowBytes;
            for (uint32_t x = 0; x < l.w; ++x) {
                // With 256-pixel tiles, x = 300 is pixel 44 of tile 1. A strip is as wide as the
                // page, so there k stays 0.
                uint32_t k = x / band.unitWidth, xi = x % band.unitWidth;
                for (int c = 0; c < l.spp; ++c) {
                    const uint8_t *row = band.units[(l.separate ? c : 0) * band.across + k].data() + rowAt;
                    size_t i = l.separate ? xi : size_t(xi) * l.spp + size_t(c);
                    level[c] = palette || five ? s.Raw(row, i) : s.Level(row, i);
                }
                if (five) {
                    // Red goes to bits 10 to 14: (31, 0, 0) is 0x7C00, written low byte first as
                    // 00 7C.
                    uint32_t v = (level[0] << 10) | (level[1] << 5) | level[2];
                    d[2 * x] = uint8_t(v);
                    d[2 * x + 1] = uint8_t(v >> 8);
                    continue;
                }
                if (palette) {
                    d[x] = uint8_t(level[0]);
                    continue;
                }
                uint32_t a = l.alpha >= 0 ? level[l.alpha] : 65535;
                if (l.colours == 1) {
                    uint32_t g = l.photo == PHOTOMETRIC_MINISWHITE ? 65535 - level[0] : level[0];
                    d[x] = To8(a == 65535 ? g : OnWhite16(g, a, l.premultiplied));
                    continue;
                }
                uint32_t rgb[3] = {level[0], level[1], level[2]};
                // Each ink takes light away and black scales what is left: C = 0 with K = 65535
                // gives 0, C = 0 with K = 0 gives 65535.
                if (l.colours == 4)
                    for (int c = 0; c < 3; ++c)
                        rgb[c] = uint32_t((uint64_t(65535 - level[c]) * (65535 - level[3]) + 32767) / 65535);
                uint8_t *p = d + 3 * size_t(x);  // B, G, R
                for (int c = 0; c < 3; ++c) p[2 - c] = To8(a == 65535 ? rgb[c] : OnWhite16(rgb[c], a, l.premultiplied));
            }
        }
    }
    return LSUCCESS;
}

// What the sample reader does not know (stored YCbCr, CIE L*a*b*, old-style
// JPEG, ...): libtiff's RGBA reader, which stops at the first bad strip.
L_INT ReadRgba(TIFF *t, uint32_t w, uint32_t h, uint16_t spp, Image &out)
{
    char emsg[1024];
    if (!TIFFRGBAImageOK(t, emsg)) return LERR_SUBTYPE_UNSUPPORTED;
    if (uint64_t(w) * h * 4 > kMaxBytes) return LERR_INVALID_SIZE;
    std::vector<uint32_t> raster;
    try {
        raster.resize(size_t(w) * h);
    } catch (const std::bad_alloc &) {
        return LERR_NO_MEMORY;
    }
    if (!TIFFReadRGBAImageOriented(t, w, h, raster.data(), ORIENTATION_TOPLEFT, 1)) return LERR_FILE_READ;
    bool grey = spp == 1;
    // The image is allocated only once the raster has been decoded, so a failed read leaves out as
    // it was.
    L_INT rc = AllocImage(out, L_INT(w), L_INT(h), grey ? 8 : 24, ORDER_BGR);
    if (rc != LSUCCESS) return rc;
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t *d = out.Row(L_INT(y));
        const uint32_t *p = raster.data() + size_t(y) * w;
        for (uint32_t x = 0; x < w; ++x) {
            // The raster is premultiplied.
            uint8_t a = uint8_t(TIFFGetA(p[x]));
            uint8_t r = OnWhite(uint8_t(TIFFGetR(p[x])), a, true);
            if (grey) { d[x] = r; continue; }
            d[3 * x] = OnWhite(uint8_t(TIFFGetB(p[x])), a, true);
            d[3 * x + 1] = OnWhite(uint8_t(TIFFGetG(p[x])), a, true);
            d[3 * x + 2] = r;
        }
    }
    return LSUCCESS;
}

}  // namespace

// The order matters: Describe first, then the limits on depth, samples and row size, then
// CheckTiffData, and only then a reader that allocates. The limits hold for pages bound for
// ReadRgba too.
L_INT ReadTiffPage(TIFF *t, uint64_t fileSize, Image &out)
{
    Layout l;
    if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &l.w) || !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &l.h))
        return LERR_INVALID_FORMAT;
    if (l.w < 1 || l.h < 1 || l.w > uint32_t(kMaxDimension) || l.h > uint32_t(kMaxDimension)) return LERR_INVALID_SIZE;
    L_INT rc = Describe(t, l);
    if (rc != LSUCCESS && rc != LERR_SUBTYPE_UNSUPPORTED) return rc;
    if (l.bps > 32 || l.spp < 1 || l.spp > 16) return LERR_INVALID_BITS;
    if (uint64_t(l.w) * l.bps * l.spp / 8 > kMaxBytes / 16) return LERR_INVALID_SIZE;
    L_INT data = CheckTiffData(t, fileSize);
    if (data != LSUCCESS) return data;
    L_INT xres, yres;
    TiffResolution(t, &xres, &yres);
    bool packed = l.bps == 1 || l.bps == 4 || l.bps == 8;
    // Grey or palette pages in strips at 1, 4 or 8 bits keep their depth through ReadScanlines; a
    // 2-bit page, or the same page in tiles, goes to ReadSamples and comes out at 8 bits.
    bool grey = l.spp == 1 && packed && l.format == SAMPLEFORMAT_UINT &&
                (l.photo == PHOTOMETRIC_MINISBLACK || l.photo == PHOTOMETRIC_MINISWHITE || l.photo == PHOTOMETRIC_PALETTE);
    bool rgb = l.spp == 3 && l.bps == 8 && l.format == SAMPLEFORMAT_UINT && l.photo == PHOTOMETRIC_RGB;
    if (rc == LSUCCESS && !l.tiled && !l.separate && (grey || rgb)) rc = ReadScanlines(t, l.w, l.h, l.bps, l.photo, rgb, out);
    else if (rc == LSUCCESS) rc = ReadSamples(t, l, out);
    else rc = ReadRgba(t, l.w, l.h, l.spp, out);
    if (rc != LSUCCESS) return rc;
    out.xres = xres;
    out.yres = yres;
    return LSUCCESS;
}

}  // namespace imaging
