// TIFF through libtiff: uncompressed, PackBits, LZW, CCITT RLE/G3/G4 and
// JPEG-in-TIFF, with true multipage append; headerless raw fax data is read
// by wrapping it in a TIFF directory in memory.
#include "imaging/byteio.h"
#include "imaging/codec.h"
#include "imaging/tiffread.h"

#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <vector>

namespace imaging {

namespace {

// TIFFClose also writes out what a handle opened for writing still holds, so a file made through a
// TiffPtr is complete once the pointer has gone.
struct TiffCloser {
    void operator()(TIFF *t) const { if (t) TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// Each handle gets its own silent handlers: ImageMagick's TIFF coder puts
// global ones in place that must not run outside its own calls.
int Silent(TIFF *, void *, const char *, const char *, va_list) { return 1; }

// Owns the option block for the length of an open call. libtiff copies the settings into the
// handle, so Open may free them on return while the TIFF it gives back lives on.
struct OpenOptions {
    TIFFOpenOptions *opts = TIFFOpenOptionsAlloc();
    OpenOptions()
    {
        TIFFOpenOptionsSetErrorHandlerExtR(opts, Silent, nullptr);
        TIFFOpenOptionsSetWarningHandlerExtR(opts, Silent, nullptr);
        // No one buffer of a page we hold comes near this; a damaged
        // directory's counts could ask for gigabytes.
        TIFFOpenOptionsSetMaxSingleMemAlloc(opts, tmsize_t(256) << 20);
    }
    ~OpenOptions() { TIFFOpenOptionsFree(opts); }
};

// Returns null when the file can't be opened or its header is not TIFF; the caller owns the
// handle. The readers pass "rm", where m turns memory mapping off, so a file cut short while in
// use gives a read error and not a bus fault.
TIFF *Open(const std::string &path, const char *mode)
{
    OpenOptions o;
    return TIFFOpenExt(path.c_str(), mode, o.opts);
}

void QuietLibtiff() {}

// Compares plain sums of the channels, without luminance weights. Equal sums are not darker, so
// repeated levels do not break a ramp in WriteDirectory.
bool Darker(const L_RGBQUAD &a, const L_RGBQUAD &b)
{
    return int(a.rgbRed) + a.rgbGreen + a.rgbBlue < int(b.rgbRed) + b.rgbGreen + b.rgbBlue;
}

// An exact test that depends on argument order: WriteDirectory calls it both ways round to tell
// the two polarities apart. A near-black such as 1,1,1 fails both and gets a colour map.
bool IsBlackWhite(const L_RGBQUAD &black, const L_RGBQUAD &white)
{
    return black.rgbRed == 0 && black.rgbGreen == 0 && black.rgbBlue == 0 && white.rgbRed == 255 &&
           white.rgbGreen == 255 && white.rgbBlue == 255;
}

// Writes one page and its directory to a handle already open for writing. All tags go in before
// the first scanline, since libtiff fixes the layout then. Takes 1 to 8, 16 and 24 bits; 32-bit
// images end in LERR_INVALID_BITS, so SaveTiff converts them first. With oneStrip the whole page
// becomes a single strip, which EncodeG4 relies on.
L_INT WriteDirectory(TIFF *t, const SaveRequest &req, bool oneStrip = false)
{
    const Image &img = *req.image;
    uint16_t compression = COMPRESSION_NONE;
    // Picks the JPEG chroma subsampling below: 1 gives 1x1, 2 gives 2x2 and 3 gives 2x1
    // (horizontal by vertical).
    int sub = 0;
    switch (req.format) {
    case LFMT_TIF:
        compression = req.options && req.options->lTiffCompression == LTIFF_PACKBITS ? COMPRESSION_PACKBITS : COMPRESSION_NONE;
        break;
    case LFMT_TIFLZW: compression = COMPRESSION_LZW; break;
    case LFMT_CCITT: compression = COMPRESSION_CCITTRLE; break;
    case LFMT_CCITT_G3_1D:
    case LFMT_CCITT_G3_2D: compression = COMPRESSION_CCITTFAX3; break;
    case LFMT_CCITT_G4: compression = COMPRESSION_CCITTFAX4; break;
    case LFMT_JTIF: compression = COMPRESSION_JPEG; sub = 1; break;
    case LFMT_LEAD1JTIF: compression = COMPRESSION_JPEG; sub = 2; break;
    case LFMT_LEAD2JTIF: compression = COMPRESSION_JPEG; sub = 3; break;
    default: return LERR_INVALID_FORMAT;
    }
    // Which codecs exist depends on how libtiff was built, so this is asked before any tag is set.
    if (!TIFFIsCODECConfigured(compression)) return LERR_FORMAT_NOT_AVAILABLE;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(img.width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(img.height));
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    // Must come before the predictor, JPEG and Group 3 tags: libtiff knows those only once the
    // codec that defines them has been chosen.
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    bool ccitt = compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTFAX3 ||
                 compression == COMPRESSION_CCITTFAX4;
    bool ink = false;  // rows written as 1 = black
    // Filled only for pages written with a colour map; the predictor test below reads an empty map
    // as "samples are levels".
    std::vector<uint16_t> map[3];
    if (img.bpp == 16) {
        // Our 16-bit pixels hold five bits of each colour: three 5-bit
        // samples keep them exactly.
        if (compression == COMPRESSION_JPEG || ccitt) return LERR_INVALID_BITS;
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 5);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    } else if (img.bpp == 24) {
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
        if (compression == COMPRESSION_JPEG) {
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
            TIFFSetField(t, TIFFTAG_YCBCRSUBSAMPLING, uint16_t(sub == 1 ? 1 : 2), uint16_t(sub == 2 ? 2 : 1));
            TIFFSetField(t, TIFFTAG_JPEGQUALITY, JpegQuality(req.quality));
            // The codec turns RGB into YCbCr and subsamples it itself, so the row loop hands over
            // plain RGB for JPEG too.
            TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        } else {
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        }
    } else if (img.bpp <= 8) {
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(img.bpp));
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        int n = 1 << img.bpp;
        bool ramp = IsGreyPalette(img);
        // MinIsBlack needs levels that never fall as the index rises. A grey palette running from
        // 255 down to 0 fails here and is written with a colour map, which keeps its look.
        for (int i = 1; i < n && ramp; ++i) ramp = !Darker(img.palette[i], img.palette[i - 1]);
        if (img.bpp == 1 && ccitt) {
            // Fax data is MinIsWhite: 1 is ink, whichever entry the bitmap
            // gives to black.
            ink = true;
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        } else if (img.bpp == 1 && IsBlackWhite(img.palette[0], img.palette[1])) {
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        } else if (img.bpp == 1 && IsBlackWhite(img.palette[1], img.palette[0])) {
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        } else if (ramp && img.bpp > 1) {
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        } else {
            // TIFFSetField is given no lengths and reads 1 << BitsPerSample entries from each
            // array, so all three must hold n.
            for (auto &m : map) m.assign(size_t(n), 0);
            for (int i = 0; i < n; ++i) {
                // Colour map entries are 16 bits wide. Times 257 repeats the byte in both halves:
                // 255 becomes 65535 and 128 becomes 32896 (0x8080), so the high byte gives back
                // the original.
                map[0][i] = uint16_t(img.palette[i].rgbRed * 257);
                map[1][i] = uint16_t(img.palette[i].rgbGreen * 257);
                map[2][i] = uint16_t(img.palette[i].rgbBlue * 257);
            }
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
            TIFFSetField(t, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
        }
    } else {
        return LERR_INVALID_BITS;
    }
    // Horizontal differencing, as ImageMagick and libvips write it: without
    // it LZW makes a scanned photo larger than its raw pixels.  A palette's
    // indexes are not levels, so they are left as they are.
    if (compression == COMPRESSION_LZW && (img.bpp == 24 || (img.bpp == 8 && map[0].empty())))
        TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    if (req.format == LFMT_CCITT_G3_2D) TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, uint32_t(GROUP3OPT_2DENCODING));
    // 0 means unknown, so unless both values are known the tags are left out and no false
    // resolution is stored.
    if (img.xres > 0 && img.yres > 0) {
        TIFFSetField(t, TIFFTAG_XRESOLUTION, float(img.xres));
        TIFFSetField(t, TIFFTAG_YRESOLUTION, float(img.yres));
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    // Strips of about 256 KB: fewer, larger codec calls than libtiff's 8 KB.
    uint32_t rps = compression == COMPRESSION_JPEG ? 16 : std::max<uint32_t>(1, uint32_t((256 * 1024) / std::max<L_INT>(1, img.stride)));
    // A 1-bit page 1728 pixels wide has a stride of 216 bytes and gets 262144 / 216 = 1213 rows a
    // strip; a stride above 256 KB still gets one row. JPEG strips must be a multiple of 8 rows
    // times the vertical subsampling, which 16 meets for 1 and 2.
    rps = oneStrip ? uint32_t(img.height) : std::min<uint32_t>(rps, uint32_t(img.height));
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rps);
    TIFFSetField(t, TIFFTAG_SUBFILETYPE, uint32_t(FILETYPE_PAGE));
    // A stride is enough for every depth: libtiff takes only the scanline's own bytes, and 16-bit
    // pixels shrink to 15 bits.
    std::vector<uint8_t> row(size_t(img.stride));
    int fill = -1;
    uint8_t mask = ink ? InkMask(img, &fill) : 0;
    for (L_INT y = 0; y < img.height; ++y) {
        const uint8_t *src = img.Row(y);
        if (img.bpp == 16) {
            // The bits are ORed in below, so what the previous row left must be cleared first.
            std::memset(row.data(), 0, row.size());
            for (L_INT x = 0; x < img.width; ++x) {
                uint32_t v = (src[2 * x] | (uint32_t(src[2 * x + 1]) << 8)) & 0x7FFF;  // x-R5-G5-B5
                // Pixels are packed with no gap, 15 bits each, high bit first, which puts red,
                // green and blue in sample order. Pixel 1 starts at bit 15, the lowest bit of byte
                // 1, and goes on into byte 2.
                size_t bit = size_t(x) * 15;
                for (int k = 14; k >= 0; --k, ++bit)
                    if ((v >> k) & 1) row[bit >> 3] |= uint8_t(0x80 >> (bit & 7));
            }
        } else if (img.bpp == 24 && img.order == ORDER_BGR) {
            for (L_INT x = 0; x < img.width; ++x) {
                // libtiff wants R,G,B. Rows already in ORDER_RGB take the plain copy below.
                row[3 * x] = src[3 * x + 2];
                row[3 * x + 1] = src[3 * x + 1];
                row[3 * x + 2] = src[3 * x];
            }
        } else if (ink) {
            InkRow(img, y, mask, fill, row.data());
        } else {
            // Copied even though nothing changes: the horizontal predictor takes differences in
            // the caller's buffer, which would spoil the source image.
            std::memcpy(row.data(), src, row.size());
        }
        if (TIFFWriteScanline(t, row.data(), uint32_t(y), 0) < 0) return LERR_FILE_WRITE;
    }
    // Finishes the last strip, writes the directory and links it to the ones before it.
    return TIFFWriteDirectory(t) ? LSUCCESS : LERR_FILE_WRITE;
}

// Maps the stored compression back to a save format, the reverse of the switch in WriteDirectory.
// Sets only format and compression; a scheme without a format of its own is reported as LFMT_TIF
// with its name in the text.
L_INT CompressionInfo(TIFF *t, FileInfoOut &out)
{
    uint16_t c = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &c);
    switch (c) {
    case COMPRESSION_NONE: out.format = LFMT_TIF; out.compression = "None"; break;
    case COMPRESSION_PACKBITS: out.format = LFMT_TIF; out.compression = "PackBits"; break;
    case COMPRESSION_LZW: out.format = LFMT_TIFLZW; out.compression = "LZW"; break;
    case COMPRESSION_CCITTRLE: out.format = LFMT_CCITT; out.compression = "CCITT"; break;
    case COMPRESSION_CCITTFAX3: {
        // Stays 0 when the file has no such tag, which reads as one-dimensional coding.
        uint32_t opt = 0;
        TIFFGetField(t, TIFFTAG_GROUP3OPTIONS, &opt);
        out.format = (opt & GROUP3OPT_2DENCODING) ? LFMT_CCITT_G3_2D : LFMT_CCITT_G3_1D;
        out.compression = (opt & GROUP3OPT_2DENCODING) ? "CCITT G3 2D" : "CCITT G3 1D";
        break;
    }
    case COMPRESSION_CCITTFAX4: out.format = LFMT_CCITT_G4; out.compression = "CCITT G4"; break;
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG: {
        uint16_t h = 1, v = 1;
        TIFFGetFieldDefaulted(t, TIFFTAG_YCBCRSUBSAMPLING, &h, &v);
        // The same pairs that WriteDirectory sets: 2x2 is LFMT_LEAD1JTIF, 2x1 is LFMT_LEAD2JTIF,
        // and every other pair counts as LFMT_JTIF.
        out.format = (h == 2 && v == 2) ? LFMT_LEAD1JTIF : (h == 2 && v == 1) ? LFMT_LEAD2JTIF : LFMT_JTIF;
        out.compression = "JPEG";
        break;
    }
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: out.format = LFMT_TIF; out.compression = "Deflate"; break;
    default: out.format = LFMT_TIF; out.compression = "Other"; break;
    }
    return LSUCCESS;
}

L_INT OpenPage(const std::string &path, L_INT page, TiffPtr &t)
{
    QuietLibtiff();
    t.reset(Open(path, "rm"));
    if (!t) return LERR_INVALID_FORMAT;
    // Pages count from 1 here and from 0 in libtiff. The lower bound is tested first, as page 0
    // would turn into a huge unsigned directory number.
    if (page < 1 || !TIFFSetDirectory(t.get(), tdir_t(page - 1))) return LERR_INVALID_PARAMETER;
    return LSUCCESS;
}

// Both tags are required. Zero is refused along with anything above kMaxDimension, so callers can
// cast the results to L_INT.
L_INT Dims(TIFF *t, uint32_t *w, uint32_t *h)
{
    if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, w) || !TIFFGetField(t, TIFFTAG_IMAGELENGTH, h)) return LERR_INVALID_FORMAT;
    if (*w < 1 || *h < 1 || *w > uint32_t(kMaxDimension) || *h > uint32_t(kMaxDimension)) return LERR_INVALID_SIZE;
    return LSUCCESS;
}

// Samples of more than 32 bits, or a row larger than a bitmap may be, are
// no image this library holds.
L_INT CheckSamples(uint32_t w, uint16_t bps, uint16_t spp)
{
    if (bps < 1 || bps > 32 || spp < 1 || spp > 16) return LERR_INVALID_BITS;
    uint64_t rowBits = uint64_t(w) * bps * spp;
    if (rowBits / 8 > kMaxBytes / 16) return LERR_INVALID_SIZE;
    return LSUCCESS;
}

// Gives 0 when the file can't be examined as well as when it is empty; the result goes to the page
// checks as the number of bytes there are.
uint64_t SizeOfPath(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && st.st_size > 0 ? uint64_t(st.st_size) : 0;
}

}  // namespace

// Classic TIFF (42) and BigTIFF (43).
bool SniffTiff(const uint8_t *head, size_t n)
{
    // The magic number follows the byte order: 42 is stored as 42,0 after II and as 0,42 after MM.
    // Eight bytes is the length of a classic header, so anything shorter can't be a TIFF.
    return n >= 8 && ((head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0) ||
                      (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43)));
}

// Writes a new file, or with append adds a page behind those already there; appending to a missing
// file creates it. The first error is the one returned, and the handle and descriptor are released
// on every path after the open.
L_INT SaveTiff(const SaveRequest &req)
{
    QuietLibtiff();
    // 32-bit pixels are kept as 8-bit RGB samples.
    Image wide;
    // A copy, so that its image can be pointed at the converted pixels without touching the
    // caller's request. The converted image is declared outside the if because this pointer is
    // used until the page is written.
    SaveRequest r = req;
    if (req.image->bpp == 32) {
        L_INT rc = ConvertImage(*req.image, 24, ORDER_BGR, wide);
        if (rc != LSUCCESS) return rc;
        r.image = &wide;
    }
    // The descriptor stays ours, so that its close is checked too.
    int fd = ::open(r.path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | (r.append ? 0 : O_TRUNC), 0666);
    if (fd < 0) return LERR_FILE_OPEN;
    OpenOptions o;
    TIFF *t = TIFFFdOpenExt(fd, r.path.c_str(), r.append ? "a" : "w", o.opts);
    if (!t) {
        ::close(fd);
        // With append the file did open, so the likely reason is that what it holds is not a TIFF.
        return req.append ? LERR_INVALID_FORMAT : LERR_FILE_OPEN;
    }
    L_INT rc = WriteDirectory(t, r);
    // Asked for here because TIFFCleanup returns nothing, and a failed last write would go unseen.
    if (rc == LSUCCESS && !TIFFFlush(t)) rc = LERR_FILE_WRITE;
    // Frees the handle but leaves the descriptor open, where TIFFClose would close it and drop the
    // result.
    TIFFCleanup(t);
    // Some file systems report a full disk only at close. An earlier error is kept.
    if (::close(fd) != 0 && rc == LSUCCESS) rc = LERR_FILE_WRITE;
    return rc;
}

// Describes a page without decoding it. On an error out may be partly filled: format, compression
// and size are set before the samples and the data are checked.
L_INT InfoTiff(const std::string &path, L_INT page, FileInfoOut &out)
{
    TiffPtr t;
    QuietLibtiff();
    t.reset(Open(path, "rm"));
    if (!t) return LERR_INVALID_FORMAT;
    L_INT pages = L_INT(TIFFNumberOfDirectories(t.get()));
    if (page < 1 || page > pages || !TIFFSetDirectory(t.get(), tdir_t(page - 1))) return LERR_INVALID_PARAMETER;
    uint32_t w, h;
    L_INT rc = Dims(t.get(), &w, &h);
    if (rc != LSUCCESS) return rc;
    // Photometric has no default in libtiff, so a page without the tag keeps MinIsWhite and counts
    // as grey.
    uint16_t bps = 1, spp = 1, photo = PHOTOMETRIC_MINISWHITE;
    TIFFGetFieldDefaulted(t.get(), TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(t.get(), TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetField(t.get(), TIFFTAG_PHOTOMETRIC, &photo);
    CompressionInfo(t.get(), out);
    out.width = L_INT(w);
    out.height = L_INT(h);
    rc = CheckSamples(w, bps, spp);
    if (rc != LSUCCESS) return rc;
    rc = CheckTiffData(t.get(), SizeOfPath(path));
    if (rc != LSUCCESS) return rc;
    // What the page loads as: grey and palette pages keep 1, 4 and 8 bits,
    // the rest is 8-bit grey or 24-bit colour.
    bool colour = photo == PHOTOMETRIC_RGB || photo == PHOTOMETRIC_SEPARATED || photo == PHOTOMETRIC_YCBCR ||
                  photo == PHOTOMETRIC_CIELAB || photo == PHOTOMETRIC_ICCLAB || photo == PHOTOMETRIC_ITULAB ||
                  photo == PHOTOMETRIC_LOGLUV;
    bool packed = spp == 1 && (bps == 1 || bps == 4 || bps == 8);
    // RGB of three 5-bit samples is what WriteDirectory makes of a 16-bit bitmap, so it is
    // reported as 16 again. Other colour is 24; 16-bit grey or a 2-bit palette page is reported as
    // 8.
    out.bpp = colour ? (photo == PHOTOMETRIC_RGB && bps == 5 && spp == 3 ? 16 : 24) : packed ? L_INT(bps) : 8;
    out.pages = pages;
    TiffResolution(t.get(), &out.xres, &out.yres);
    out.headerSize = TIFFIsBigTIFF(t.get()) ? 16 : 8;
    return LSUCCESS;
}

L_INT LoadTiff(const std::string &path, L_INT page, Image &out)
{
    TiffPtr t;
    L_INT rc = OpenPage(path, page, t);
    if (rc != LSUCCESS) return rc;
    return ReadTiffPage(t.get(), SizeOfPath(path), out);
}

// ---- raw fax data in a TIFF wrapper ----------------------------------------

namespace {

// A growable file for libtiff's client callbacks. The handle keeps a plain pointer to it, so it
// must stay in place and outlive every TIFF opened on it.
struct MemFile {
    std::vector<uint8_t> bytes;
    toff_t pos = 0;
};

// Reads short at the end of the data and gives 0 beyond it, as read() does.
tsize_t MemRead(thandle_t h, tdata_t buf, tsize_t n)
{
    auto *m = static_cast<MemFile *>(h);
    if (m->pos >= m->bytes.size()) return 0;
    size_t k = std::min<size_t>(size_t(n), m->bytes.size() - size_t(m->pos));
    std::memcpy(buf, m->bytes.data() + m->pos, k);
    m->pos += k;
    return tsize_t(k);
}
// Writing past the end grows the file, with zeros in any gap a seek left. Growth stops at
// kMaxBytes, reported as -1.
tsize_t MemWrite(thandle_t h, tdata_t buf, tsize_t n)
{
    auto *m = static_cast<MemFile *>(h);
    if (n < 0 || m->pos + uint64_t(n) > kMaxBytes) return -1;
    if (m->bytes.size() < m->pos + size_t(n)) m->bytes.resize(size_t(m->pos) + size_t(n));
    std::memcpy(m->bytes.data() + m->pos, buf, size_t(n));
    m->pos += toff_t(n);
    return n;
}
toff_t MemSeek(thandle_t h, toff_t off, int whence)
{
    auto *m = static_cast<MemFile *>(h);
    toff_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->pos : m->bytes.size();
    // toff_t is unsigned, so a negative offset arrives wrapped and the addition wraps it back: 100
    // plus 2^64 - 4 is 96. Going past the end is allowed; MemRead and MemWrite deal with it.
    m->pos = base + off;
    return m->pos;
}
// Nothing to close: the bytes belong to the caller, and EncodeG4 reads them after the writer has
// gone.
int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return static_cast<MemFile *>(h)->bytes.size(); }
// 0 tells libtiff that the data can't be mapped, so it uses MemRead.
int MemMap(thandle_t, tdata_t *, toff_t *) { return 0; }
void MemUnmap(thandle_t, tdata_t, toff_t) {}

// Appends the low 16 bits, low byte first: 0x1234 goes in as 34 12.
void Le16(std::vector<uint8_t> &v, uint32_t x) { v.push_back(uint8_t(x)); v.push_back(uint8_t(x >> 8)); }
void Le32(std::vector<uint8_t> &v, uint32_t x) { Le16(v, x); Le16(v, x >> 16); }

}  // namespace

// Builds a little-endian TIFF in memory, header, one directory and then the fax bytes, and reads
// it like any page. Raw fax data doesn't state its size, so width, height, bit order and polarity
// come from li.
L_INT DecodeFax(const uint8_t *data, size_t n, const IMGLOADINFO &li, Image &out)
{
    uint16_t comp;
    uint32_t t4 = 0;
    switch (li.lFormat) {
    case LFMT_FAX_G3_1D: comp = COMPRESSION_CCITTFAX3; break;
    case LFMT_FAX_G3_2D: comp = COMPRESSION_CCITTFAX3; t4 = GROUP3OPT_2DENCODING; break;
    case LFMT_FAX_G4: comp = COMPRESSION_CCITTFAX4; break;
    default: return LERR_FORMAT_NOT_AVAILABLE;
    }
    if (li.lWidth < 1 || li.lWidth > kMaxDimension || li.lHeight < 1 || li.lHeight > kMaxDimension)
        return LERR_INVALID_SIZE;
    // The upper bound also lets the length and the offsets fit TIFF's 32-bit fields.
    if (n == 0 || n > kMaxBytes) return LERR_FILE_READ;
    uint32_t dataLen = uint32_t(n);
    MemFile mem;
    // Must equal the number of entry() calls below, because the data offset is worked out from it
    // before they run.
    const int entries = 10;
    // A 2-byte count, 12 bytes an entry and a 4-byte link: 2 + 120 + 4 = 126, which puts the data
    // at 8 + 126 = 134.
    uint32_t ifdSize = 2 + entries * 12 + 4;
    uint32_t dataOff = 8 + ifdSize;
    mem.bytes = {'I', 'I', 42, 0};
    Le32(mem.bytes, 8);
    Le16(mem.bytes, entries);
    // One value per entry. Type 3 (SHORT) fills the first two bytes of the 4-byte value field and
    // is padded with zeros; type 4 (LONG) fills it all.
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
        Le16(mem.bytes, tag); Le16(mem.bytes, type); Le32(mem.bytes, 1);
        if (type == 3) { Le16(mem.bytes, value); Le16(mem.bytes, 0); } else Le32(mem.bytes, value);
    };
    bool whiteOnBlack = li.lFlags & LOADINFO_WHITEONBLACK;
    // TIFF wants entries in ascending tag order, so a new one has to go in at its place by number.
    entry(TIFFTAG_IMAGEWIDTH, 4, uint32_t(li.lWidth));
    entry(TIFFTAG_IMAGELENGTH, 4, uint32_t(li.lHeight));
    entry(TIFFTAG_BITSPERSAMPLE, 3, 1);
    entry(TIFFTAG_COMPRESSION, 3, comp);
    entry(TIFFTAG_PHOTOMETRIC, 3, whiteOnBlack ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE);
    entry(TIFFTAG_FILLORDER, 3, (li.lFlags & LOADINFO_LSB) ? FILLORDER_LSB2MSB : FILLORDER_MSB2LSB);
    entry(TIFFTAG_STRIPOFFSETS, 4, dataOff);
    // One strip for the whole page, since the fax stream has no breaks that strips could follow.
    entry(TIFFTAG_ROWSPERSTRIP, 4, uint32_t(li.lHeight));
    entry(TIFFTAG_STRIPBYTECOUNTS, 4, dataLen);
    entry(comp == COMPRESSION_CCITTFAX3 ? TIFFTAG_GROUP3OPTIONS : TIFFTAG_GROUP4OPTIONS, 4, t4);
    // A zero link marks this as the last directory.
    Le32(mem.bytes, 0);
    mem.bytes.insert(mem.bytes.end(), data, data + n);
    QuietLibtiff();
    OpenOptions o;
    TiffPtr t(TIFFClientOpenExt("raw", "rm", &mem, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap, MemUnmap, o.opts));
    if (!t) return LERR_INVALID_FORMAT;
    L_INT rc = ReadTiffPage(t.get(), mem.bytes.size(), out);
    // The wrapper carries no resolution tags, so the caller's values are used, with 0 for unknown.
    if (rc == LSUCCESS) { out.xres = ClampDpi(li.lXResolution); out.yres = ClampDpi(li.lYResolution); }
    return rc;
}

L_INT LoadRawFax(const std::string &path, const IMGLOADINFO &li, Image &out)
{
    if (li.lOffset < 0) return LERR_INVALID_PARAMETER;
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f) return LERR_FILE_OPEN;
    if (std::fseek(f.get(), 0, SEEK_END) != 0) return LERR_FILE_SEEK;
    long size = std::ftell(f.get());
    // The offset must leave at least one byte, so DecodeFax gets no empty buffer from here.
    if (size < 0 || size > long(kMaxBytes) || li.lOffset >= size) return LERR_FILE_READ;
    std::vector<uint8_t> data(size_t(size - li.lOffset));
    if (std::fseek(f.get(), li.lOffset, SEEK_SET) != 0) return LERR_FILE_SEEK;
    if (std::fread(data.data(), 1, data.size(), f.get()) != data.size()) return LERR_FILE_READ;
    return DecodeFax(data.data(), data.size(), li, out);
}

// The G4 coding of a 1-bit page, 1 = black, as one stream: the page written
// as a Group 4 TIFF of one strip in memory, whose strip is then taken out.
L_INT EncodeG4(const Image &img, std::vector<uint8_t> &out)
{
    if (img.bpp != 1) return LERR_INVALID_BITS;
    MemFile mem;
    QuietLibtiff();
    OpenOptions o;
    {
        // The inner scope closes the writer before the bytes are read back.
        TiffPtr t(TIFFClientOpenExt("g4", "w", &mem, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap, MemUnmap, o.opts));
        if (!t) return LERR_NO_MEMORY;
        SaveRequest req{"", &img, LFMT_CCITT_G4, 0, false, nullptr};
        L_INT rc = WriteDirectory(t.get(), req, true);
        if (rc != LSUCCESS) return rc;
    }
    // The writer left the position where it last worked, and the reader expects the header at byte
    // 0.
    mem.pos = 0;
    TiffPtr t(TIFFClientOpenExt("g4", "rm", &mem, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap, MemUnmap, o.opts));
    if (!t || TIFFNumberOfStrips(t.get()) != 1) return LERR_FILE_WRITE;
    uint64_t at = TIFFGetStrileOffset(t.get(), 0), n = TIFFGetStrileByteCount(t.get(), 0);
    // Compared by subtraction, so that a large offset plus count can't wrap round: with 150 bytes
    // and an offset of 100, a count of 60 exceeds the 50 left and fails.
    if (at > mem.bytes.size() || n > mem.bytes.size() - at) return LERR_FILE_WRITE;
    out.assign(mem.bytes.begin() + long(at), mem.bytes.begin() + long(at + n));
    return LSUCCESS;
}

}  // namespace imaging
