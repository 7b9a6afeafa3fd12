// HPDEMO: a simulated flatbed with an optional document feeder.
#include "scanner/backends.h"
#include "scanner/line_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace scanner {

namespace {

void LoadPages(Unit &unit) {
    if (unit.pagesLoaded) return;
    unit.pagesLoaded = true;
    auto it = unit.config.options.find("pages");
    if (it != unit.config.options.end() && !it->second.empty()) {
        std::vector<std::filesystem::path> files;
        std::error_code ec;
        for (const auto &entry : std::filesystem::directory_iterator(it->second, ec))
            if (entry.is_regular_file()) files.push_back(entry.path());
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
        const double toSource = page_->dpi / 300.0;
        xs_.resize(pixels_);
        for (ULONG i = 0; i < pixels_; ++i) {
            ULONG k = s.mirror ? pixels_ - 1 - i : i;
            long sx = long(std::floor((w.x + (k + 0.5) * stepX) * toSource));
            xs_[i] = sx < page_->width ? int(sx) : -1;
        }
        colour_ = enc_.WantsColour();
        greenOnly_ = s.matrix == 1 && page_->Colour();
        samples_.assign(size_t(pixels_) * (colour_ ? 3 : 1), 255);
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
    ULONG next_ = 0;
};

class SimBackend : public ScanBackend {
public:
    explicit SimBackend(Unit &unit) : unit_(unit), faults_(unit.faults) {}

    APIRET Reset() override {
        ++resets_;
        if (faults_.slowResetMs > 0) GetClock()->Sleep(std::chrono::milliseconds(faults_.slowResetMs));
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
    const size_t rowBase = inside ? size_t(sy) * page_->width : 0;
    if (colour_) {
        for (ULONG i = 0; i < pixels_; ++i) {
            BYTE *d = &samples_[3 * i];
            int sx = xs_[i];
            if (!inside || sx < 0) {
                d[0] = d[1] = d[2] = 255;
            } else if (page_->Colour()) {
                const BYTE *p = &page_->rgb[3 * (rowBase + sx)];
                d[0] = p[0];
                d[1] = p[1];
                d[2] = p[2];
            } else {
                d[0] = d[1] = d[2] = page_->grey[rowBase + sx];
            }
        }
        enc_.EncodeRgb(samples_.data(), j, line);
    } else {
        const BYTE *grey = inside ? page_->grey.data() + rowBase : nullptr;
        const BYTE *rgb = inside && greenOnly_ ? page_->rgb.data() + 3 * rowBase : nullptr;
        for (ULONG i = 0; i < pixels_; ++i) {
            int sx = xs_[i];
            samples_[i] = (!inside || sx < 0) ? 255 : rgb ? rgb[3 * sx + 1] : grey[sx];
        }
        enc_.EncodeGrey(samples_.data(), j, line);
    }
    return kNoError;
}

}  // namespace

std::unique_ptr<ScanBackend> MakeSimulatorBackend(Unit &unit, APIRET *rc) {
    *rc = kNoError;
    return std::make_unique<SimBackend>(unit);
}

}  // namespace scanner
