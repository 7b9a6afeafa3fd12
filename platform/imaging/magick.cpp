// The save-table formats that ImageMagick writes (CALS, PICT, PSD, Sun
// raster), and every other raster format it reads (grey and 16-bit Targa
// files are read by tga.cpp).  Only the coders in kReadable are accepted on load.
#include "imaging/byteio.h"
#include "imaging/codec.h"

#include <Magick++.h>

#include <chrono>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <unordered_map>

namespace imaging {

namespace {

// Whatever a file claims, a read stops at these: a page of 45 million
// pixels (Legal at 600 dpi, the largest page the scanner gives) fits, the
// pixel cache never grows past kMagickMemory in memory, map or disk, and a
// read that runs longer than kReadSeconds is stopped.  ImageMagick's own time limit is not used: it counts from the
// first pixel cache of the process and then aborts the whole program.
constexpr uint64_t kMagickPixels = 45000000;
constexpr uint64_t kMagickMemory = 400ull << 20;
constexpr uint64_t kMagickFrames = 2048;
constexpr int kReadSeconds = 4;

void InitMagick()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Magick::InitializeMagick(nullptr);
        Magick::ResourceLimits::width(uint64_t(kMaxDimension));
        Magick::ResourceLimits::height(uint64_t(kMaxDimension));
        Magick::ResourceLimits::area(kMagickPixels);
        Magick::ResourceLimits::memory(kMagickMemory);
        // The system policy may hold the heap cache below a 600 dpi page
        // (Debian's: 256 MB); the rest of such a page goes to a mapped cache
        // file, which counts as disk too.  The page-size cap bounds all three.
        Magick::ResourceLimits::map(kMagickMemory);
        Magick::ResourceLimits::disk(kMagickMemory);
        Magick::ResourceLimits::listLength(kMagickFrames);
    });
}

using Clock = std::chrono::steady_clock;

MagickCore::MagickBooleanType StopLateRead(const char *, const MagickCore::MagickOffsetType,
                                           const MagickCore::MagickSizeType, void *deadline)
{
    return Clock::now() < *static_cast<Clock::time_point *>(deadline) ? MagickCore::MagickTrue
                                                                       : MagickCore::MagickFalse;
}

// Reads every frame of the file (only their sizes when `ping`), within the
// limits above.
void ReadFrames(const std::string &path, bool ping, std::list<Magick::Image> &frames)
{
    Clock::time_point deadline = Clock::now() + std::chrono::seconds(kReadSeconds);
    Magick::ReadOptions options;
    options.quiet(true);
    if (ping) options.imageInfo()->ping = MagickCore::MagickTrue;
    MagickCore::SetImageInfoProgressMonitor(options.imageInfo(), StopLateRead, &deadline);
    try {
        Magick::readImages(&frames, path, options);
    } catch (const Magick::Warning &) {
    }
    // The frames outlive the deadline they point at.
    for (Magick::Image &m : frames) {
        m.modifyImage();
        MagickCore::SetImageProgressMonitor(m.image(), nullptr, nullptr);
    }
    if (Clock::now() >= deadline) throw Magick::ErrorResourceLimit("read time limit");
}

const std::map<std::string, L_INT> kReadable = {
    {"PCX", LFMT_PCX},  {"DCX", LFMT_PCX},  {"GIF", LFMT_GIF},  {"GIF87", LFMT_GIF}, {"TGA", LFMT_TGA},
    {"SUN", LFMT_RAS},  {"PSD", LFMT_PSD},  {"PICT", LFMT_PCT}, {"CALS", LFMT_CALS}, {"MAC", LFMT_MAC},
    {"WPG", LFMT_WPG},  {"WMF", LFMT_WMF},  {"XBM", LFMT_OTHER}, {"XPM", LFMT_OTHER}, {"PNM", LFMT_OTHER},
    {"PBM", LFMT_OTHER}, {"PGM", LFMT_OTHER}, {"PPM", LFMT_OTHER}, {"ICO", LFMT_OTHER}, {"WEBP", LFMT_OTHER},
    {"SGI", LFMT_OTHER}, {"XWD", LFMT_OTHER}, {"PCD", LFMT_OTHER},
};

const char *CoderFor(L_INT format)
{
    switch (format) {
    case LFMT_CALS: return "CALS";
    case LFMT_PCT: return "PICT";
    case LFMT_PSD: return "PSD";
    case LFMT_RAS: return "SUN";
    default: return nullptr;
    }
}

Magick::Image ToMagick(const Image &img, L_INT format)
{
    std::vector<uint8_t> packed(size_t(img.width) * img.height * 3);
    for (L_INT y = 0; y < img.height; ++y)
        for (L_INT x = 0; x < img.width; ++x) {
            uint32_t c = GetRGB(img, x, y);
            uint8_t *p = &packed[(size_t(y) * img.width + x) * 3];
            p[0] = uint8_t(c >> 16); p[1] = uint8_t(c >> 8); p[2] = uint8_t(c);
        }
    Magick::Image m(size_t(img.width), size_t(img.height), "RGB", Magick::CharPixel, packed.data());
    if (img.bpp == 1 && IsGreyPalette(img)) m.type(Magick::BilevelType);
    else if (img.bpp <= 8 && IsGreyPalette(img)) m.type(Magick::GrayscaleType);
    // ImageMagick cannot read back the indexed PSD it writes.
    else if (img.bpp <= 8 && format != LFMT_PSD) m.type(Magick::PaletteType);
    else m.type(Magick::TrueColorType);
    if (img.xres > 0 && img.yres > 0) {
        m.resolutionUnits(Magick::PixelsPerInchResolution);
        m.density(Magick::Geometry(size_t(img.xres), size_t(img.yres)));
    }
    return m;
}

// A frame's resolution in dots per inch, whatever unit the file gave.
L_INT DotsPerInch(const Magick::Image &m, double value)
{
    return m.resolutionUnits() == Magick::PixelsPerCentimeterResolution ? DpiFromPerCm(value) : ClampDpi(value);
}

// Back to our depths: images of few colours keep an exact palette.
L_INT FromMagick(Magick::Image &m, Image &out)
{
    size_t w = m.columns(), h = m.rows();
    if (w < 1 || h < 1 || w > size_t(kMaxDimension) || h > size_t(kMaxDimension)) return LERR_INVALID_SIZE;
    Image rgb;
    L_INT rc = AllocImage(rgb, L_INT(w), L_INT(h), 24, ORDER_BGR);
    if (rc != LSUCCESS) return rc;
    std::vector<uint8_t> packed(w * h * 3);
    m.write(0, 0, w, h, "BGR", Magick::CharPixel, packed.data());
    for (size_t y = 0; y < h; ++y) std::memcpy(rgb.Row(L_INT(y)), &packed[y * w * 3], w * 3);
    L_INT xres = DotsPerInch(m, m.xResolution()), yres = DotsPerInch(m, m.yResolution());
    rgb.xres = xres;
    rgb.yres = yres;
    bool few = m.classType() == Magick::PseudoClass || m.type() == Magick::BilevelType || m.type() == Magick::GrayscaleType;
    if (!few) {
        out = std::move(rgb);
        return LSUCCESS;
    }
    std::unordered_map<uint32_t, uint32_t> index;
    for (size_t y = 0; y < h && index.size() <= 256; ++y)
        for (size_t x = 0; x < w && index.size() <= 256; ++x) index.emplace(GetRGB(rgb, L_INT(x), L_INT(y)), 0);
    if (index.size() > 256) {
        out = std::move(rgb);
        return LSUCCESS;
    }
    L_INT bpp = index.size() <= 2 ? 1 : index.size() <= 16 ? 4 : 8;
    rc = AllocImage(out, L_INT(w), L_INT(h), bpp, ORDER_BGR);
    if (rc != LSUCCESS) return rc;
    std::vector<uint32_t> colours;
    for (auto &e : index) colours.push_back(e.first);
    std::sort(colours.begin(), colours.end());  // darkest first for black/white
    out.palette = {};
    for (size_t i = 0; i < colours.size(); ++i) {
        index[colours[i]] = uint32_t(i);
        out.palette[i] = L_RGBQUAD{uint8_t(colours[i]), uint8_t(colours[i] >> 8), uint8_t(colours[i] >> 16), 0};
    }
    if (colours.size() == 1 && bpp == 1) out.palette[1] = L_RGBQUAD{255, 255, 255, 0};
    for (size_t y = 0; y < h; ++y) {
        uint8_t *row = out.Row(L_INT(y));
        for (size_t x = 0; x < w; ++x) {
            uint32_t v = index[GetRGB(rgb, L_INT(x), L_INT(y))];
            if (bpp == 1) { if (v) row[x >> 3] |= uint8_t(0x80 >> (x & 7)); }
            else if (bpp == 4) row[x >> 1] |= uint8_t((x & 1) ? v : v << 4);
            else row[x] = uint8_t(v);
        }
    }
    out.xres = xres;
    out.yres = yres;
    return LSUCCESS;
}

L_INT PingAll(const std::string &path, std::list<Magick::Image> &frames)
{
    InitMagick();
    try {
        ReadFrames(path, true, frames);
    } catch (const std::exception &) {
        return LERR_INVALID_FORMAT;
    }
    if (frames.empty()) return LERR_INVALID_FORMAT;
    if (kReadable.find(frames.front().magick()) == kReadable.end()) return LERR_INVALID_FORMAT;
    for (Magick::Image &m : frames)
        if (uint64_t(m.columns()) * m.rows() > kMagickPixels) return LERR_INVALID_SIZE;
    return LSUCCESS;
}

}  // namespace

L_INT InfoMagick(const std::string &path, L_INT page, FileInfoOut &out)
{
    std::list<Magick::Image> frames;
    L_INT rc = PingAll(path, frames);
    if (rc != LSUCCESS) return rc;
    if (page < 1 || size_t(page) > frames.size()) return LERR_INVALID_PARAMETER;
    if (frames.front().magick() == "TGA") {
        rc = InfoTgaOwn(path, out);
        if (rc != LERR_SUBTYPE_UNSUPPORTED) return rc;
    }
    auto it = frames.begin();
    std::advance(it, page - 1);
    Magick::Image &m = *it;
    out.format = kReadable.at(frames.front().magick());
    out.width = L_INT(m.columns());
    out.height = L_INT(m.rows());
    if (out.width < 1 || out.height < 1 || out.width > kMaxDimension || out.height > kMaxDimension) return LERR_INVALID_SIZE;
    Magick::ImageType t = m.type();
    out.bpp = t == Magick::BilevelType ? 1 : (t == Magick::GrayscaleType || m.classType() == Magick::PseudoClass) ? 8 : 24;
    // A PSD's further images are its layers, not pages.
    out.pages = frames.front().magick() == "PSD" ? 1 : L_INT(frames.size());
    out.xres = DotsPerInch(m, m.xResolution());
    out.yres = DotsPerInch(m, m.yResolution());
    out.compression = m.magick();
    return LSUCCESS;
}

L_INT LoadMagick(const std::string &path, L_INT page, Image &out)
{
    std::list<Magick::Image> frames;
    L_INT rc = PingAll(path, frames);
    if (rc != LSUCCESS) return rc;
    if (page < 1 || size_t(page) > frames.size()) return LERR_INVALID_PARAMETER;
    if (frames.front().magick() == "TGA") {
        rc = LoadTgaOwn(path, out);
        if (rc != LERR_SUBTYPE_UNSUPPORTED) return rc;
    }
    try {
        std::list<Magick::Image> all;
        ReadFrames(path, false, all);
        if (size_t(page) > all.size()) return LERR_FILE_READ;
        auto it = all.begin();
        std::advance(it, page - 1);
        rc = FromMagick(*it, out);
        // ImageMagick keeps a Targa's rows in the order stored and only
        // names the corner they start from.
        Magick::OrientationType o = it->orientation();
        if (rc == LSUCCESS && it->magick() == "TGA")
            OrientRows(out, o == Magick::BottomLeftOrientation || o == Magick::BottomRightOrientation,
                       o == Magick::BottomRightOrientation || o == Magick::TopRightOrientation);
        return rc;
    } catch (const std::bad_alloc &) {
        return LERR_NO_MEMORY;
    } catch (const std::exception &) {
        return LERR_FILE_READ;
    }
}

L_INT SaveMagick(const SaveRequest &req)
{
    InitMagick();
    const char *coder = CoderFor(req.format);
    if (!coder) return LERR_FORMAT_NOT_AVAILABLE;
    // Encoded in memory and written here: the coders do not all check
    // their writes.
    Magick::Blob blob;
    try {
        Magick::Image m = ToMagick(*req.image, req.format);
        try {
            m.write(&blob, coder);
        } catch (const Magick::Warning &) {
        }
    } catch (const std::bad_alloc &) {
        return LERR_NO_MEMORY;
    } catch (const std::exception &) {
        return LERR_FILE_WRITE;
    }
    if (blob.length() == 0) return LERR_FILE_WRITE;
    FilePtr f(std::fopen(req.path.c_str(), "wb"));
    if (!f) return LERR_FILE_OPEN;
    L_INT rc = std::fwrite(blob.data(), 1, blob.length(), f.get()) == blob.length() ? LSUCCESS : LERR_FILE_WRITE;
    return CloseWritten(f, rc);
}

}  // namespace imaging
