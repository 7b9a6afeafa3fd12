// HPDEMO: a simulated flatbed with an optional document feeder.
#include "scanner/backends.h"
#include "scanner/line_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace scanner {

namespace {

// Loads once per unit, with unit.mutex held by the caller. The flag is set first, so a folder that
// gave no images is not read again. Afterwards unit.pages is not empty, which StartScan needs for
// its modulo.
void LoadPages(Unit &unit) {
    if (unit.pagesLoaded) return;
    unit.pagesLoaded = true;
    auto it = unit.config.options.find("pages");
    if (it != unit.config.options.end() && !it->second.empty()) {
        std::vector<std::filesystem::path> files;
        std::error_code ec;
        for (const auto &entry : std::filesystem::directory_iterator(it->second, ec))
            if (entry.is_regular_file()) files.push_back(entry.path());
        // Directory order is unspecified; sorting fixes which image each sheet shows.
        std::sort(files.begin(), files.end());
        const int dpi = std::max(1, OptionInt(unit.config.options, "dpi", 300));
        for (const auto &f : files) {
            auto img = std::make_shared<PageImage>();
            std::string err = LoadPageImage(f.string(), img.get());
            if (!err.empty()) {
                std::fprintf(stderr, "scanner %s: %s\n", unit.config.name.c_str(), err.c_str());
                continue;
            }
            img->dpi = dpi;
            unit.pages.push_back(std::move(img));
        }
    }
    if (unit.pages.empty()) unit.pages.push_back(TestChart(unit.bedWidth, unit.bedLength));
}

class SimBackend;

// Renders a page by point sampling. The constructor works out the page column for each output
// pixel, ReadLine finds the row, Sample collects the pixels and the encoder turns them into SCL
// data.
class SimLineSource : public LineSource {
public:
    SimLineSource(SimBackend &backend, std::shared_ptr<const PageImage> page, const SclState &s,
                  const Geometry &g, int bedWidth, int bedLength, int earlyEnd, int disconnect)
        : backend_(backend), page_(std::move(page)), enc_(s, g), pixels_(g.pixelsPerLine),
          earlyEnd_(earlyEnd), disconnect_(disconnect) {
        Window w = ClampWindow(s, bedWidth, bedLength);
        winY_ = w.y;
        stepY_ = 30000.0 / (double(s.yRes) * s.yScale);
        const double stepX = 30000.0 / (double(s.xRes) * s.xScale);
        // Window positions are in 1/300 inch; this factor turns them into page pixels. At 150 dpi
        // and 100 percent on a 300 dpi page, stepX is 2 and the first unmirrored pixel of a window
        // at x = 150 samples column 151.
        const double toSource = page_->dpi / 300.0;
        xs_.resize(pixels_);
        for (ULONG i = 0; i < pixels_; ++i) {
            ULONG k = s.mirror ? pixels_ - 1 - i : i;
            long sx = long(std::floor((w.x + (k + 0.5) * stepX) * toSource));
            // Past the page's right edge: the white pixel after the row.
            xs_[i] = sx >= 0 && sx < page_->width ? int(sx) : page_->width;
        }
        colour_ = enc_.WantsColour();
        greenOnly_ = s.matrix == 1 && page_->Colour();
        samples_.assign(size_t(pixels_) * (colour_ ? 3 : 1), 255);
        const size_t row = size_t(page_->width) + 1;
        greyRow_.resize(row);
        if (page_->Colour()) rgbRow_.resize(3 * row);
    }

    APIRET ReadLine(BYTE *line, bool *ended) override;

private:
    SimBackend &backend_;
    std::shared_ptr<const PageImage> page_;
    LineEncoder enc_;
    ULONG pixels_;
    int earlyEnd_, disconnect_;
    int winY_;
    double stepY_;
    std::vector<int> xs_;
    bool colour_, greenOnly_;
    std::vector<BYTE> samples_;
    std::vector<BYTE> greyRow_, rgbRow_;  // one page row, white pixel at the end
    long sampledKey_ = -2;                // the page row samples_ holds (-1: white)
    ULONG next_ = 0;

    void Sample(long key, long sy);
};

// Holds the reset count, the faults and the connection state itself, while sheets and pages live
// in the unit and outlast this object.
class SimBackend : public ScanBackend {
public:
    explicit SimBackend(Unit &unit) : unit_(unit), faults_(unit.faults) {}

    APIRET Reset() override {
        ++resets_;
        if (faults_.slowResetMs > 0) GetClock()->Sleep(std::chrono::milliseconds(faults_.slowResetMs));
        // The count is at least 1 by now, so a fault value of 0 never matches.
        if (faults_.resetFails == resets_) return kErrorWriteFault;
        return kNoError;
    }

    int FeederState(const SclState &, const Geometry &, int *) override {
        std::lock_guard<std::mutex> lock(unit_.mutex);
        return unit_.feederSheets > 0 ? 1 : 0;
    }

    APIRET StartScan(const SclState &s, const Geometry &g, std::unique_ptr<LineSource> *source,
                     int *sclError) override {
        std::shared_ptr<const PageImage> page;
        {
            std::lock_guard<std::mutex> lock(unit_.mutex);
            LoadPages(unit_);
            size_t index = 0;
            // A loaded feeder takes precedence over the flatbed, which shows the first page. The
            // sheet is removed and counted before the jam test, so the next start goes on with the
            // following sheet. With two images, sheet 3 shows index (3 - 1) % 2 = 0.
            if (unit_.feederSheets > 0) {
                --unit_.feederSheets;
                int sheet = ++unit_.sheetsFed;
                if (faults_.jam == sheet) {
                    *sclError = kSclPaperJam;
                    return kErrorGenFailure;
                }
                index = size_t(sheet - 1) % unit_.pages.size();
            }
            page = unit_.pages[index];
        }
        *source = std::make_unique<SimLineSource>(*this, std::move(page), s, g, BedWidth(), BedLength(),
                                                  faults_.earlyEnd, faults_.disconnect);
        return kNoError;
    }

    // Nothing sets the flag back, so once the device is gone the engine refuses further reads and
    // writes through this backend.
    bool Connected() const override { return !disconnected_; }
    int BedWidth() const override { return unit_.bedWidth; }
    int BedLength() const override { return unit_.bedLength; }
    void Disconnect() { disconnected_ = true; }

private:
    Unit &unit_;
    Faults faults_;
    int resets_ = 0;
    bool disconnected_ = false;
};

APIRET SimLineSource::ReadLine(BYTE *line, bool *ended) {
    if (earlyEnd_ > 0 && next_ >= ULONG(earlyEnd_)) {
        *ended = true;
        return kNoError;
    }
    if (disconnect_ > 0 && next_ >= ULONG(disconnect_)) {
        backend_.Disconnect();
        return kErrorGenFailure;
    }
    const ULONG j = next_++;
    const long sy = long(std::floor((winY_ + (j + 0.5) * stepY_) * page_->dpi / 300.0));
    const bool inside = sy >= 0 && sy < page_->height;
    // Successive lines often sample alike rows (the chart's bands, or a
    // resolution above the page's): sample only when the row changes.
    const long key = inside ? page_->RowKey(int(sy)) : -1;
    if (key != sampledKey_) Sample(key, sy);
    if (colour_)
        enc_.EncodeRgb(samples_.data(), j, line);
    else
        enc_.EncodeGrey(samples_.data(), j, line);
    return kNoError;
}

// Rows that share a key must hold the same pixels, because ReadLine reuses samples_ for them
// without calling this again.
void SimLineSource::Sample(long key, long sy) {
    sampledKey_ = key;
    if (key < 0) {
        std::fill(samples_.begin(), samples_.end(), BYTE(255));
        return;
    }
    page_->Row(int(sy), rgbRow_.data(), greyRow_.data());
    const int *xs = xs_.data();
    BYTE *d = samples_.data();
    // Colour output is tested before greenOnly_, so the green matrix has an effect only where the
    // encoder wants a single channel.
    if (colour_ && page_->Colour()) {
        const BYTE *rgb = rgbRow_.data();
        for (ULONG i = 0; i < pixels_; ++i, d += 3) {
            const BYTE *p = rgb + 3 * size_t(xs[i]);
            d[0] = p[0];
            d[1] = p[1];
            d[2] = p[2];
        }
    } else if (colour_) {
        const BYTE *grey = greyRow_.data();
        for (ULONG i = 0; i < pixels_; ++i, d += 3) d[0] = d[1] = d[2] = grey[xs[i]];
    } else if (greenOnly_) {
        // Starting one byte in makes each step of three land on green.
        const BYTE *rgb = rgbRow_.data() + 1;
        for (ULONG i = 0; i < pixels_; ++i) d[i] = rgb[3 * size_t(xs[i])];
    } else {
        const BYTE *grey = greyRow_.data();
        for (ULONG i = 0; i < pixels_; ++i) d[i] = grey[xs[i]];
    }
}

}  // namespace

// The backend keeps a reference to the unit, so the unit has to outlive it.
std::unique_ptr<ScanBackend> MakeSimulatorBackend(Unit &unit, APIRET *rc) {
    *rc = kNoError;
    return std::make_unique<SimBackend>(unit);
}

}  // namespace scanner
