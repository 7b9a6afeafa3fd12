// EPS: our own writer (an 8-bit grey `image` or an RGB `colorimage` in hex),
// since ImageMagick's PostScript coders are disabled by the system policy.
// The reader takes back the files this writer made.  The hex data follows
// the image operator's line at once: the interpreter reads it from there
// (and would read the letters of a comment between them as data).
// Files written before kData moved above the operator are read too.
#include "imaging/codec.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace imaging {

namespace {

const char kMarker[] = "%%QuillmarImage:";
const char kData[] = "%%QuillmarData\n";
const char kOperator[] = "{currentfile line readhexstring pop}";

struct EpsHeader {
    long width = 0, height = 0, grey = 0, xres = 0, yres = 0;
    long dataOffset = 0;
};

L_INT ReadHeader(FILE *f, EpsHeader &h, long *fileSize)
{
    if (std::fseek(f, 0, SEEK_END) != 0) return LERR_FILE_SEEK;
    *fileSize = std::ftell(f);
    std::rewind(f);
    char buf[1024] = {};
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    buf[n] = 0;
    const char *m = std::strstr(buf, kMarker);
    const char *d = std::strstr(buf, kData);
    if (!m || !d) return LERR_FORMAT_NOT_AVAILABLE;
    if (std::sscanf(m + sizeof kMarker - 1, "%ld %ld %ld %ld %ld", &h.width, &h.height, &h.grey, &h.xres, &h.yres) != 5)
        return LERR_INVALID_FORMAT;
    if (h.width < 1 || h.height < 1 || h.width > kMaxDimension || h.height > kMaxDimension) return LERR_INVALID_SIZE;
    h.xres = ClampDpi(double(h.xres));
    h.yres = ClampDpi(double(h.yres));
    h.dataOffset = long(d - buf) + long(sizeof kData - 1);
    // The data starts on the line after the image operator's.
    const char *op = std::strstr(d, kOperator);
    if (op) {
        const char *eol = std::strchr(op, '\n');
        if (!eol) return LERR_INVALID_FORMAT;
        h.dataOffset = std::max(h.dataOffset, long(eol + 1 - buf));
    }
    return LSUCCESS;
}

// The one page of a file this writer made, opened and its header read.
L_INT OpenEps(const std::string &path, L_INT page, FilePtr &f, EpsHeader &h, long *fileSize)
{
    if (page != 1) return LERR_INVALID_PARAMETER;
    f.reset(std::fopen(path.c_str(), "rb"));
    if (!f) return LERR_FILE_OPEN;
    return ReadHeader(f.get(), h, fileSize);
}

// Returns -1 for anything but a hex digit, which LoadEps treats as a read error.
int Hex(int c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool SniffEps(const uint8_t *head, size_t n)
{
    return n >= 4 && std::memcmp(head, "%!PS", 4) == 0;
}

L_INT InfoEps(const std::string &path, L_INT page, FileInfoOut &out)
{
    FilePtr f;
    EpsHeader h;
    long size;
    L_INT rc = OpenEps(path, page, f, h, &size);
    if (rc != LSUCCESS) return rc;
    out.format = LFMT_EPS;
    out.width = L_INT(h.width);
    out.height = L_INT(h.height);
    out.bpp = h.grey ? 8 : 24;
    out.xres = L_INT(h.xres);
    out.yres = L_INT(h.yres);
    out.headerSize = L_INT(h.dataOffset);
    out.compression = "ASCII hex";
    return LSUCCESS;
}

L_INT LoadEps(const std::string &path, L_INT page, Image &out)
{
    FilePtr f;
    EpsHeader h;
    long size;
    L_INT rc = OpenEps(path, page, f, h, &size);
    if (rc != LSUCCESS) return rc;
    int channels = h.grey ? 1 : 3;
    // Two hex digits a byte, at least: a shorter file is truncated.
    if (uint64_t(h.width) * uint64_t(h.height) * channels * 2 > uint64_t(size - h.dataOffset)) return LERR_FILE_READ;
    // Reached only after the size check. A 100 x 50 colour image needs at least 100 * 50 * 3 * 2 =
    // 30000 bytes after the header, so a short file fails before memory is taken.
    rc = AllocImage(out, L_INT(h.width), L_INT(h.height), h.grey ? 8 : 24, ORDER_BGR);
    if (rc != LSUCCESS) return rc;
    out.xres = L_INT(h.xres);
    out.yres = L_INT(h.yres);
    if (std::fseek(f.get(), h.dataOffset, SEEK_SET) != 0) return LERR_FILE_SEEK;
    std::vector<uint8_t> line(size_t(h.width) * channels);
    for (L_INT y = 0; y < out.height; ++y) {
        for (size_t i = 0; i < line.size(); ++i) {
            int hi, lo;
            // White space is skipped only ahead of a byte's first digit. The second must follow at
            // once, which holds for SaveEps output since it breaks lines after whole rows.
            do { hi = std::fgetc(f.get()); } while (hi == '\n' || hi == '\r' || hi == ' ');
            lo = std::fgetc(f.get());
            if (hi == EOF || lo == EOF || Hex(hi) < 0 || Hex(lo) < 0) return LERR_FILE_READ;
            line[i] = uint8_t(Hex(hi) * 16 + Hex(lo));
        }
        uint8_t *d = out.Row(y);
        // Grey samples are copied as they are. Colour samples are in the file as red, green, blue
        // and are turned for the BGR image.
        if (h.grey) std::memcpy(d, line.data(), line.size());
        else
            for (long x = 0; x < h.width; ++x) { d[3 * x] = line[3 * x + 2]; d[3 * x + 1] = line[3 * x + 1]; d[3 * x + 2] = line[3 * x]; }
    }
    return LSUCCESS;
}

L_INT SaveEps(const SaveRequest &req)
{
    const Image &img = *req.image;
    bool grey = IsGreyPalette(img);
    FilePtr f(std::fopen(req.path.c_str(), "wb"));
    if (!f) return LERR_FILE_OPEN;
    double sx = img.xres > 0 ? 72.0 / img.xres : 1.0, sy = img.yres > 0 ? 72.0 / img.yres : 1.0;
    long bw = long(img.width * sx + 0.999), bh = long(img.height * sy + 0.999);
    std::fprintf(f.get(),
                 "%%!PS-Adobe-3.0 EPSF-3.0\n%%%%Creator: Quillmar Imaging\n%%%%BoundingBox: 0 0 %ld %ld\n"
                 "%s %d %d %d %d %d\n%%%%EndComments\n"
                 "gsave\n%g %g scale\n/line %d string def\n%s%d %d 8 [%d 0 0 -%d 0 %d]\n"
                 "%s %s\n",
                 bw, bh, kMarker, img.width, img.height, grey ? 1 : 0, img.xres, img.yres, img.width * sx,
                 img.height * sy, img.width * (grey ? 1 : 3), kData, img.width, img.height, img.width, img.height,
                 img.height, kOperator, grey ? "image" : "false 3 colorimage");
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (L_INT y = 0; y < img.height; ++y) {
        out.clear();
        for (L_INT x = 0; x < img.width; ++x) {
            uint32_t c = GetRGB(img, x, y);
            uint8_t v[3] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
            for (int k = 0; k < (grey ? 1 : 3); ++k) {
                out += digits[v[k] >> 4];
                out += digits[v[k] & 15];
            }
        }
        out += '\n';
        if (std::fwrite(out.data(), 1, out.size(), f.get()) != out.size()) return LERR_FILE_WRITE;
    }
    std::fprintf(f.get(), "grestore\nshowpage\n%%%%EOF\n");
    FILE *raw = f.release();
    return std::fclose(raw) == 0 ? LSUCCESS : LERR_FILE_WRITE;
}

}  // namespace imaging
