/*
 * Turns PNM files and library bitmaps into one layout, 8-bit grey or interleaved RGB with rows
 * packed from the top, so that two pages can be compared sample by sample. ReadPnm and FromBitmap
 * both fill a Picture in that form, and WritePnm writes one out unchanged. Compare first lines up
 * pictures of unequal size, then collects block differences and holds them against a Tolerance,
 * which Describe puts into words. Nothing is shared between calls.
 */
#include "picture.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace bench {

namespace {

// Lets every early return in the functions below close its file; unique_ptr skips the deleter for
// a null pointer, so a failed fopen is fine too.
struct FileCloser {
    void operator()(FILE *f) const { fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// The next header number, past white space and comments.
bool Number(FILE *f, int *v)
{
    int c;
    while ((c = fgetc(f)) != EOF) {
        if (c == '#') {
            while ((c = fgetc(f)) != EOF && c != '\n') {
            }
        } else if (!isspace(c)) {
            break;
        }
    }
    if (c == EOF || !isdigit(c)) return false;
    long n = 0;
    while (c != EOF && isdigit(c)) {
        n = n * 10 + (c - '0');
        // Checked after each digit, so n cannot overflow however long the digit run is, and sums
        // such as width + 7 still fit an int.
        if (n > 1 << 20) return false;
        c = fgetc(f);
    }
    *v = int(n);
    return true;  // the one white-space byte after the number is consumed
}

}  // namespace

// On false *why holds the reason, and p may already be partly filled.
bool ReadPnm(const std::string &path, Picture &p, std::string *why)
{
    File f(fopen(path.c_str(), "rb"));
    if (!f) {
        *why = "cannot open " + path;
        return false;
    }
    char magic[2];
    if (fread(magic, 1, 2, f.get()) != 2 || magic[0] != 'P' || (magic[1] != '4' && magic[1] != '5' && magic[1] != '6')) {
        *why = path + " is not a binary PNM";
        return false;
    }
    int maxval = 1;
    // P4 has no maximum in its header, so none is read: the next bytes are already pixels.
    if (!Number(f.get(), &p.width) || !Number(f.get(), &p.height) || (magic[1] != '4' && !Number(f.get(), &maxval))) {
        *why = path + ": bad header";
        return false;
    }
    // Above 255 a sample takes two bytes, and zero would be a divisor in the scaling below. With a
    // maximum of 15 a sample of 7 becomes 7 * 255 / 15 = 119; one above the maximum is held at
    // 255.
    if (maxval < 1 || maxval > 255) {
        *why = path + ": not 8 bits a sample";
        return false;
    }
    p.channels = magic[1] == '6' ? 3 : 1;
    p.px.assign(size_t(p.width) * p.height * p.channels, 0);
    if (magic[1] == '4') {
        // Rows are padded to whole bytes: a width of 10 takes 2 bytes, and the last 6 bits are
        // never looked at. Pixel 9 is bit 6 of byte 1, as the leftmost pixel is the highest bit.
        size_t rowBytes = size_t(p.width + 7) / 8;
        std::vector<uint8_t> row(rowBytes);
        for (int y = 0; y < p.height; ++y) {
            if (fread(row.data(), 1, rowBytes, f.get()) != rowBytes) {
                *why = path + ": short";
                return false;
            }
            for (int x = 0; x < p.width; ++x)
                p.px[size_t(y) * p.width + x] = (row[size_t(x) >> 3] >> (7 - (x & 7))) & 1 ? 0 : 255;
        }
        return true;
    }
    if (fread(p.px.data(), 1, p.px.size(), f.get()) != p.px.size()) {
        *why = path + ": short";
        return false;
    }
    // A bilevel PGM of convert's has the maximum 1.
    if (maxval != 255)
        for (uint8_t &v : p.px) v = uint8_t(std::min(255, v * 255 / maxval));
    return true;
}

bool WritePnm(const std::string &path, const Picture &p)
{
    File f(fopen(path.c_str(), "wb"));
    if (!f) return false;
    fprintf(f.get(), "P%d\n%d %d\n255\n", p.channels == 3 ? 6 : 5, p.width, p.height);
    return fwrite(p.px.data(), 1, p.px.size(), f.get()) == p.px.size();
}

Picture FromBitmap(const IMGBITMAP *bmp)
{
    Picture p;
    p.width = bmp->lWidth;
    p.height = bmp->lHeight;
    const int bpp = bmp->lBitsPerPixel;
    L_RGBQUAD pal[256] = {};
    if (bpp <= 8) L_GetBitmapColors(bmp, 0, 1 << bpp, pal);
    std::vector<L_UCHAR> row(size_t(bmp->lBytesPerLine));
    // Whether the result is grey is known only after the last pixel, so the colours wait here as
    // 0xRRGGBB.
    std::vector<uint32_t> rgb(size_t(p.width) * p.height);
    bool grey = true;
    for (int y = 0; y < p.height; ++y) {
        L_GetBitmapRow(bmp, row.data(), y, L_INT(row.size()));
        for (int x = 0; x < p.width; ++x) {
            uint32_t r, g, b;
            if (bpp <= 8) {
                // Packed pixels start at the high end of the byte: at 4 bits, pixel 5 is the low
                // half of byte 2. Any other depth below 8 is read as 1 bit.
                unsigned i = bpp == 8 ? row[size_t(x)]
                           : bpp == 4 ? (row[size_t(x) >> 1] >> ((x & 1) ? 0 : 4)) & 15
                                      : (row[size_t(x) >> 3] >> (7 - (x & 7))) & 1;
                r = pal[i].rgbRed, g = pal[i].rgbGreen, b = pal[i].rgbBlue;
            } else {
                const L_UCHAR *q = &row[size_t(x) * size_t(bpp / 8)];
                bool rgbOrder = bmp->lOrder == ORDER_RGB;
                r = rgbOrder ? q[0] : q[2], g = q[1], b = rgbOrder ? q[2] : q[0];
            }
            grey = grey && r == g && g == b;
            rgb[size_t(y) * p.width + x] = r << 16 | g << 8 | b;
        }
    }
    p.channels = grey ? 1 : 3;
    p.px.resize(rgb.size() * p.channels);
    for (size_t i = 0; i < rgb.size(); ++i) {
        if (grey) {
            // The low byte is blue, which equals red and green here.
            p.px[i] = uint8_t(rgb[i]);
        } else {
            p.px[3 * i] = uint8_t(rgb[i] >> 16);
            p.px[3 * i + 1] = uint8_t(rgb[i] >> 8);
            p.px[3 * i + 2] = uint8_t(rgb[i]);
        }
    }
    return p;
}

std::string Compare(const Picture &a, const Picture &b, const Tolerance &t, std::string *seen)
{
    char msg[256];
    if (std::abs(a.width - b.width) > t.sizeSlack || std::abs(a.height - b.height) > t.sizeSlack) {
        snprintf(msg, sizeof msg, "size %dx%d against %dx%d", a.width, a.height, b.width, b.height);
        return msg;
    }
    const int w = std::min(a.width, b.width), h = std::min(a.height, b.height);
    // A grey picture gives its one value for each channel asked for, so grey against RGB is
    // compared on all three. A block of 0 counts as 1, since it is also the loop step.
    const int channels = std::max(a.channels, b.channels), k = std::max(1, t.block);
    const int x0 = t.margin, y0 = t.margin, x1 = w - t.margin, y1 = h - t.margin;
    // The larger picture's part that lies best on the smaller one: canvases
    // that differ by a few pixels may place the picture anywhere on them.
    int ax = 0, ay = 0, bx = 0, by = 0;
    if (a.width != b.width || a.height != b.height) {
        double best = 1e30;
        for (int oy = 0; oy <= std::abs(a.height - b.height); ++oy)
            for (int ox = 0; ox <= std::abs(a.width - b.width); ++ox) {
                // Only the larger picture moves on each axis: widths of 103 and 100 try offsets 0
                // to 3 in the first picture. One may be wider and the other taller, so both can
                // get an offset.
                int pax = a.width > b.width ? ox : 0, pay = a.height > b.height ? oy : 0;
                int pbx = b.width > a.width ? ox : 0, pby = b.height > a.height ? oy : 0;
                double d = 0;
                // A sparse grid of the first channel is enough to rank the offsets; on a tie the
                // first one tried stays.
                for (int y = y0; y < y1; y += 7)
                    for (int x = x0; x < x1; x += 5) d += std::abs(a.At(pax + x, pay + y, 0) - b.At(pbx + x, pby + y, 0));
                if (d < best) { best = d; ax = pax; ay = pay; bx = pbx; by = pby; }
            }
    }
    double sum = 0;
    size_t samples = 0, bad = 0;
    int worst = 0, worstX = 0, worstY = 0;
    // Blocks that would cross the right or bottom limit are dropped, not averaged over fewer
    // pixels.
    for (int y = y0; y + k <= y1; y += k)
        for (int x = x0; x + k <= x1; x += k)
            for (int c = 0; c < channels; ++c) {
                long sa = 0, sb = 0;
                for (int j = 0; j < k; ++j)
                    for (int i = 0; i < k; ++i) {
                        sa += a.At(ax + x + i, ay + y + j, c);
                        sb += b.At(bx + x + i, by + y + j, c);
                    }
                // The limit is tested on the rounded mean, while sum keeps the fraction: with k =
                // 4, sums 24 apart differ by 1.5, which counts as 2 against maxAbs.
                int d = int(std::lround(std::fabs(double(sa - sb)) / (k * k)));
                sum += std::fabs(double(sa - sb)) / (k * k);
                ++samples;
                if (d > t.maxAbs) ++bad;
                if (d > worst) { worst = d; worstX = x; worstY = y; }
            }
    if (!samples) return "";
    double mean = sum / samples, badShare = double(bad) / samples;
    // Filled in before the verdict, so a passing pair reports its figures as well.
    if (seen) {
        snprintf(msg, sizeof msg, "worst %d, mean %.3f%s", worst, mean, a.width != b.width || a.height != b.height ? ", sizes differ" : "");
        if (bad) snprintf(msg + strlen(msg), sizeof msg - strlen(msg), ", %.3f%% past %d", 100 * badShare, t.maxAbs);
        *seen = msg;
    }
    if (badShare > t.badFraction || mean > t.meanAbs) {
        snprintf(msg, sizeof msg, "%.4f%% of the samples differ by more than %d (worst %d at %d,%d), mean difference %.3f",
                 100 * badShare, t.maxAbs, worst, worstX, worstY, mean);
        return msg;
    }
    return "";
}

std::string Describe(const Tolerance &t)
{
    char msg[200];
    // meanAbs needs no test: with single pixels and no bad share allowed, one differing sample
    // already fails.
    if (t.maxAbs == 0 && t.block <= 1 && t.badFraction == 0 && t.margin == 0 && t.sizeSlack == 0) return "exact";
    int n = snprintf(msg, sizeof msg, "%s%d", t.block > 1 ? "" : "+-", t.maxAbs);
    if (t.block > 1) n = snprintf(msg, sizeof msg, "%dx%d means +-%d", t.block, t.block, t.maxAbs);
    if (t.badFraction > 0) n += snprintf(msg + n, sizeof msg - size_t(n), " (%.2g%% more)", 100 * t.badFraction);
    n += snprintf(msg + n, sizeof msg - size_t(n), ", mean %.2g", t.meanAbs);
    if (t.margin) n += snprintf(msg + n, sizeof msg - size_t(n), ", %dpx edge out", t.margin);
    if (t.sizeSlack) snprintf(msg + n, sizeof msg - size_t(n), ", size +-%d", t.sizeSlack);
    return msg;
}

}  // namespace bench
