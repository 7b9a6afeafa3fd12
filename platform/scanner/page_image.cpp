/*
 * Supplies the pages that a scan reads, either decoded from an image file or drawn as a test
 * chart, and hands both out row by row. LoadPageImage sends PNM data to LoadPnm and the rest to
 * QImage; both fill a grey plane, plus an RGB plane when the source has colour. The chart instead
 * collects rectangles in a Canvas, which cuts them into bands of identical rows, so its PageImage
 * holds no samples. Row and RowKey choose between the two forms by whether bands is empty.
 */
#include "scanner/page_image.h"

#include "scanner/scanner.h"

#include <QImage>
#include <QString>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

namespace scanner {

namespace {

// 600 million pixels. The loaders compare against this before they allocate the planes, so a
// nonsensical size in a header ends in a message instead of a huge allocation.
constexpr long kMaxPixels = 20000L * 30000L;

// The weights add up to 256, so the shift keeps greys unchanged and white at 255; pure red gives
// 255 * 77 >> 8 = 76.
BYTE LumaOf(BYTE r, BYTE g, BYTE b) { return BYTE((r * 77u + g * 150u + b * 29u) >> 8); }

// A cursor over a whole PNM file held in memory. Token and Bit skip blanks and comments first, and
// return false without touching the output at the end of the data or on a wrong character.
class PnmReader {
public:
    explicit PnmReader(std::string data) : data_(std::move(data)) {}

    bool Token(long *value) {
        SkipSpace();
        if (pos_ >= data_.size() || !std::isdigit(static_cast<unsigned char>(data_[pos_])))
            return false;
        long v = 0;
        while (pos_ < data_.size() && std::isdigit(static_cast<unsigned char>(data_[pos_]))) {
            v = v * 10 + (data_[pos_++] - '0');
            // Checked after each digit, so v stays small enough for the next multiplication in a
            // 64-bit long, and so does the product of width and height in LoadPnm.
            if (v > 1000000000L) return false;
        }
        *value = v;
        return true;
    }
    // Plain PBM digits may touch each other ("0101").
    bool Bit(int *bit) {
        SkipSpace();
        if (pos_ >= data_.size() || (data_[pos_] != '0' && data_[pos_] != '1')) return false;
        *bit = data_[pos_++] - '0';
        return true;
    }
    void SkipSpace() {
        while (pos_ < data_.size()) {
            char c = data_[pos_];
            // Stops at the newline, which the next turn of the loop skips as ordinary space.
            if (c == '#') {
                while (pos_ < data_.size() && data_[pos_] != '\n') ++pos_;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++pos_;
            } else {
                break;
            }
        }
    }
    // Exactly one whitespace byte ends a raw header.
    void EndHeader() { ++pos_; }
    // EndHeader can move pos_ beyond the end when a file stops right after its header; the
    // comparison keeps the unsigned subtraction from wrapping.
    size_t Left() const { return pos_ < data_.size() ? data_.size() - pos_ : 0; }
    const BYTE *Here() const { return reinterpret_cast<const BYTE *>(data_.data()) + pos_; }

private:
    std::string data_;
    size_t pos_ = 2;
};

}  // namespace

// The size is set and the planes are filled with white before the samples are read, so after an
// error the image can be half loaded; go by the returned message. dpi and bands are left as they
// were.
std::string LoadPnm(const std::string &path, PageImage *image) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot open " + path;
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.size() < 3 || data[0] != 'P' || data[1] < '1' || data[1] > '6')
        return "not a PNM file: " + path;
    const int kind = data[1] - '0';
    PnmReader r(std::move(data));
    long w = 0, h = 0, maxval = 1;
    if (!r.Token(&w) || !r.Token(&h) || w <= 0 || h <= 0 || w * h > kMaxPixels)
        return "bad PNM size: " + path;
    // The bitmap kinds 1 and 4 carry no maxval, so reading one there would swallow image data.
    if (kind != 1 && kind != 4 && (!r.Token(&maxval) || maxval < 1 || maxval > 65535))
        return "bad PNM maxval: " + path;
    const bool colour = kind == 3 || kind == 6;
    const size_t n = size_t(w) * size_t(h);
    image->width = int(w);
    image->height = int(h);
    image->grey.assign(n, 255);
    image->rgb.assign(colour ? n * 3 : 0, 255);
    // Clamps to maxval, then stretches to 0..255, rounding down: with maxval 15 a sample of 7
    // becomes 7 * 255 / 15 = 119.
    auto scale = [&](long v) { return BYTE(std::min(v, maxval) * 255 / maxval); };

    if (kind == 1 || kind == 2 || kind == 3) {
        const size_t samples = colour ? n * 3 : n;
        for (size_t i = 0; i < samples; ++i) {
            long v = 0;
            if (kind == 1) {
                int bit = 0;
                if (!r.Bit(&bit)) return "PNM data ends early: " + path;
                image->grey[i] = bit ? 0 : 255;
                continue;
            }
            if (!r.Token(&v)) return "PNM data ends early: " + path;
            (colour ? image->rgb : image->grey)[i] = scale(v);
        }
    } else {
        r.EndHeader();
        const BYTE *p = r.Here();
        if (kind == 4) {
            // Raw bitmap rows are padded to whole bytes: a width of 10 takes 2 bytes, and the last
            // 6 bits are ignored.
            const size_t rowBytes = (size_t(w) + 7) / 8;
            if (r.Left() < rowBytes * size_t(h)) return "PNM data ends early: " + path;
            for (long y = 0; y < h; ++y)
                for (long x = 0; x < w; ++x) {
                    bool black = p[y * rowBytes + x / 8] & (0x80 >> (x % 8));
                    image->grey[size_t(y) * w + x] = black ? 0 : 255;
                }
        } else {
            const size_t bytes = maxval > 255 ? 2 : 1;
            const size_t samples = colour ? n * 3 : n;
            if (r.Left() < samples * bytes) return "PNM data ends early: " + path;
            auto &dst = colour ? image->rgb : image->grey;
            for (size_t i = 0; i < samples; ++i) {
                // Two-byte samples come high byte first, so the bytes 1 and 2 make 258.
                long v = bytes == 2 ? (long(p[2 * i]) << 8) | p[2 * i + 1] : p[i];
                dst[i] = scale(v);
            }
        }
    }
    if (colour)
        for (size_t i = 0; i < n; ++i)
            image->grey[i] = LumaOf(image->rgb[3 * i], image->rgb[3 * i + 1], image->rgb[3 * i + 2]);
    return {};
}

// A file that cannot be opened or is shorter than two bytes fails the probe and falls through to
// QImage, whose null result gives the message.
std::string LoadPageImage(const std::string &path, PageImage *image) {
    std::ifstream probe(path, std::ios::binary);
    char magic[2] = {};
    probe.read(magic, 2);
    if (probe && magic[0] == 'P' && magic[1] >= '1' && magic[1] <= '6') return LoadPnm(path, image);

    QImage q(QString::fromStdString(path));
    if (q.isNull()) return "cannot read image " + path;
    if (long(q.width()) * q.height() > kMaxPixels) return "image too large: " + path;
    const bool colour = !q.isGrayscale();
    QImage conv = q.convertToFormat(colour ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
    image->width = conv.width();
    image->height = conv.height();
    const size_t n = size_t(image->width) * size_t(image->height);
    image->grey.assign(n, 255);
    image->rgb.assign(colour ? n * 3 : 0, 255);
    for (int y = 0; y < image->height; ++y) {
        // QImage pads its scan lines to four-byte boundaries, so the rows are copied one at a time
        // into the unpadded planes.
        const BYTE *row = conv.constScanLine(y);
        if (colour) {
            std::copy(row, row + 3 * image->width, image->rgb.begin() + 3 * size_t(y) * image->width);
            for (int x = 0; x < image->width; ++x)
                image->grey[size_t(y) * image->width + x] = LumaOf(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
        } else {
            std::copy(row, row + image->width, image->grey.begin() + size_t(y) * image->width);
        }
    }
    return {};
}

// For bands, the key is the index of the last band that starts at or above y: with starts 0, 30
// and 34, row 33 gives 1. The first band must start at 0, as Bands() arranges, or the index could
// be -1.
long PageImage::RowKey(int y) const {
    if (bands.empty()) return y;
    auto it = std::upper_bound(bands.begin(), bands.end(), y, [](int v, const ChartBand &b) { return v < b.y0; });
    return long(it - bands.begin()) - 1;
}

// A grey page leaves rgbRow untouched, while the chart writes both buffers, so Colour() tells
// whether rgbRow is needed.
void PageImage::Row(int y, BYTE *rgbRow, BYTE *greyRow) const {
    const size_t w = size_t(width);
    if (bands.empty()) {
        std::memcpy(greyRow, &grey[size_t(y) * w], w);
        greyRow[w] = 255;
        if (!rgb.empty()) {
            std::memcpy(rgbRow, &rgb[3 * size_t(y) * w], 3 * w);
            rgbRow[3 * w] = rgbRow[3 * w + 1] = rgbRow[3 * w + 2] = 255;
        }
        return;
    }
    const ChartBand &band = bands[size_t(RowKey(y))];
    std::memset(greyRow, 255, w + 1);
    std::memset(rgbRow, 255, 3 * (w + 1));
    // Later spans overwrite earlier ones, so the order must stay the drawing order. The spans were
    // clipped to the page by Canvas::Fill, which keeps these writes inside the row.
    for (const ChartSpan &s : band.spans) {
        std::memset(greyRow + s.x0, s.luma, size_t(s.x1 - s.x0));
        for (int x = s.x0; x < s.x1; ++x) {
            BYTE *p = rgbRow + 3 * size_t(x);
            p[0] = s.r;
            p[1] = s.g;
            p[2] = s.b;
        }
    }
}

namespace {

// The chart's rectangles in drawing order, later ones over earlier ones.
struct ChartRectColour {
    int x, y, cx, cy;
    BYTE r, g, b;
};

class Canvas {
public:
    Canvas(int width, int length) : width_(width), length_(length) {}
    void Fill(int x, int y, int cx, int cy, BYTE r, BYTE g, BYTE b) {
        int x0 = std::max(x, 0), y0 = std::max(y, 0);
        int x1 = std::min(x + cx, width_), y1 = std::min(y + cy, length_);
        // Rectangles left empty by the clipping are dropped. White ones are kept, because they may
        // cover something darker drawn before.
        if (x1 > x0 && y1 > y0) rects_.push_back({x0, y0, x1 - x0, y1 - y0, r, g, b});
    }
    void Black(int x, int y, int cx, int cy) { Fill(x, y, cx, cy, 0, 0, 0); }

    // Cuts the page where any rectangle starts or ends; rows between two
    // cuts meet the same rectangles.
    std::vector<ChartBand> Bands() const {
        std::vector<int> cuts{0, length_};
        for (const auto &r : rects_) {
            cuts.push_back(r.y);
            cuts.push_back(r.y + r.cy);
        }
        std::sort(cuts.begin(), cuts.end());
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        std::vector<ChartBand> bands;
        for (size_t k = 0; k + 1 < cuts.size(); ++k) {
            ChartBand band{cuts[k], cuts[k + 1], {}};
            // No rectangle starts or ends inside a band, so testing the band's first row decides
            // for all its rows.
            for (const auto &r : rects_)
                if (r.y <= band.y0 && band.y0 < r.y + r.cy)
                    band.spans.push_back({r.x, r.x + r.cx, r.r, r.g, r.b, LumaOf(r.r, r.g, r.b)});
            bands.push_back(std::move(band));
        }
        return bands;
    }

private:
    int width_, length_;
    std::vector<ChartRectColour> rects_;
};

std::shared_ptr<PageImage> DrawChart(int width, int length) {
    auto img = std::make_shared<PageImage>();
    img->width = width;
    img->height = length;
    img->dpi = 300;
    Canvas c(width, length);

    const ChartRect b = kChartBlackBlock;
    c.Black(b.x, b.y, b.cx, b.cy);
    // Frame: a thin border tells a cropped window from a shifted one.
    c.Black(30, 30, width - 60, 4);
    c.Black(30, length - 34, width - 60, 4);
    c.Black(30, 30, 4, length - 60);
    c.Black(width - 34, 30, 4, length - 60);

    // Grey ramp, 16 steps from black to white.
    for (int k = 0; k < 16; ++k) {
        // 15 * 17 = 255, so the last step is exactly white.
        BYTE v = BYTE(k * 17);
        c.Fill(150 + k * 140, 600, 140, 200, v, v, v);
    }
    // Colour bars: red, green, blue, cyan, magenta, yellow, black, white.
    static const BYTE bars[8][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255}, {0, 255, 255},
                                    {255, 0, 255}, {255, 255, 0}, {0, 0, 0},   {255, 255, 255}};
    for (int k = 0; k < 8; ++k) c.Fill(150 + k * 280, 900, 280, 200, bars[k][0], bars[k][1], bars[k][2]);
    // Lines of 1, 2, 4 and 8 dots, across and down.
    for (int k = 0; k < 4; ++k) c.Black(150, 1200 + k * 70, 2250, 1 << k);
    for (int k = 0; k < 16; ++k) c.Black(150 + k * 140, 1500, 1 + k % 4, 150);

    // Text-like rows of word blocks; a fixed generator keeps every chart equal.
    uint32_t seed = 12345;
    auto next = [&seed] {
        // Unsigned arithmetic wraps at 32 bits by definition, so the sequence is the same on every
        // run. Changing the constants or the order of calls changes the chart.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int row = 0, y = 1750; y + 30 < length - 150; ++row, y += 50) {
        // Leaves every twelfth row blank, the first at y = 1750 + 11 * 50 = 2300, without drawing
        // numbers from the generator.
        if (row % 12 == 11) continue;
        for (int x = 150; x < width - 150;) {
            // Words are 20 to 159 dots long with gaps of 25; the last one in a row is cut at the
            // right margin.
            int len = 20 + int(next() % 140);
            c.Black(x, y, std::min(len, width - 150 - x), 30);
            x += len + 25;
        }
    }
    img->bands = c.Bands();
    return img;
}

}  // namespace

// The cache holds weak pointers, so a chart is freed with its last user and drawn again on the
// next request. The lock is held while drawing, so two threads asking for the same size get one
// chart.
std::shared_ptr<const PageImage> TestChart(int width, int length) {
    static std::mutex mutex;
    static std::map<std::pair<int, int>, std::weak_ptr<const PageImage>> cache;
    std::lock_guard<std::mutex> lock(mutex);
    auto &slot = cache[{width, length}];
    if (auto chart = slot.lock()) return chart;
    std::shared_ptr<const PageImage> chart = DrawChart(width, length);
    slot = chart;
    return chart;
}

}  // namespace scanner
