// A SANE device behind an SCL name: the SCL settings become SANE options,
// SANE's frames are cropped or padded to exactly the SCL geometry.
#include "scanner/backends.h"
#include "scanner/line_encoder.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace scanner {

namespace {

// What one SANE status means to the caller, by the phase in which it occurs. A busy device, for
// example, is a sharing violation at open but a device in use once scanning. sclError is the code
// reported through SCL, with -1 in the rows that are no error.
struct StatusCodes {
    SANE_Status status;
    APIRET open, write, read;
    int sclError;
};

// One table for every direction: open, commands (start scan), data reads.
constexpr StatusCodes kStatusTable[] = {
    {SANE_STATUS_GOOD, kNoError, kNoError, kNoError, -1},
    {SANE_STATUS_EOF, kNoError, kNoError, kNoError, -1},
    {SANE_STATUS_UNSUPPORTED, kErrorNotSupported, kErrorNotSupported, kErrorNotSupported, kSclDeviceError},
    {SANE_STATUS_CANCELLED, kErrorInterrupt, kErrorInterrupt, kErrorInterrupt, kSclDeviceError},
    {SANE_STATUS_DEVICE_BUSY, kErrorSharingViolation, kErrorDeviceInUse, kErrorDeviceInUse, kSclDeviceError},
    {SANE_STATUS_INVAL, kErrorFileNotFound, kErrorInvalidParameter, kErrorInvalidParameter, kSclDeviceError},
    {SANE_STATUS_JAMMED, kErrorGenFailure, kErrorGenFailure, kErrorGenFailure, kSclPaperJam},
    {SANE_STATUS_NO_DOCS, kErrorOutOfPaper, kErrorOutOfPaper, kErrorOutOfPaper, kSclFeederEmpty},
    {SANE_STATUS_COVER_OPEN, kErrorNotReady, kErrorNotReady, kErrorNotReady, kSclDeviceError},
    {SANE_STATUS_IO_ERROR, kErrorOpenFailed, kErrorWriteFault, kErrorReadFault, kSclDeviceError},
    {SANE_STATUS_NO_MEM, kErrorNotEnoughMemory, kErrorNotEnoughMemory, kErrorNotEnoughMemory, kSclDeviceError},
    {SANE_STATUS_ACCESS_DENIED, kErrorAccessDenied, kErrorAccessDenied, kErrorAccessDenied, kSclDeviceError},
};

const StatusCodes &Codes(SANE_Status s) {
    for (const auto &row : kStatusTable)
        if (row.status == s) return row;
    // Index 9 is the SANE_STATUS_IO_ERROR row, so rows inserted or moved above it must be matched
    // here.
    return kStatusTable[9];  // anything unknown is an I/O error
}

// sane_init once for as long as any SANE device is open.
class SaneLibrary {
public:
    // The static pointer is weak, so the backends own the library and the last one to go runs
    // sane_exit. A failed sane_init returns null and stores nothing, so the next call tries again.
    static std::shared_ptr<SaneLibrary> Acquire() {
        static std::mutex mutex;
        static std::weak_ptr<SaneLibrary> current;
        std::lock_guard<std::mutex> lock(mutex);
        if (auto lib = current.lock()) return lib;
        SANE_Int version = 0;
        if (sane_init(&version, nullptr) != SANE_STATUS_GOOD) return nullptr;
        auto lib = std::shared_ptr<SaneLibrary>(new SaneLibrary);
        current = lib;
        return lib;
    }
    ~SaneLibrary() { sane_exit(); }

private:
    SaneLibrary() = default;
};

// A SANE handle is a plain void pointer; this deleter lets a unique_ptr own it and close it.
struct HandleCloser {
    void operator()(void *h) const {
        if (h) sane_close(h);
    }
};
using SaneHandlePtr = std::unique_ptr<void, HandleCloser>;

bool ContainsNoCase(const std::string &hay, const std::string &needle) {
    auto lower = [](std::string s) {
        for (char &c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    return lower(hay).find(lower(needle)) != std::string::npos;
}

// Access to a device's options by name. Indexes and descriptors are looked up anew on each call
// rather than kept, because setting one option can make SANE change the others.
class Options {
public:
    explicit Options(SANE_Handle h) : h_(h) {}

    int Find(const char *name) const {
        SANE_Int count = 0;
        // Option 0 holds the number of options, itself included, so the search starts at 1 and
        // stops before count.
        if (sane_control_option(h_, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD) return -1;
        for (SANE_Int i = 1; i < count; ++i) {
            const SANE_Option_Descriptor *d = sane_get_option_descriptor(h_, i);
            if (d && d->name && std::strcmp(d->name, name) == 0) return i;
        }
        return -1;
    }
    const SANE_Option_Descriptor *Desc(int i) const { return sane_get_option_descriptor(h_, i); }

    // An inactive option exists but has no effect under the current settings, so the setters treat
    // it like a missing one.
    bool Settable(int i) const {
        const SANE_Option_Descriptor *d = Desc(i);
        return d && SANE_OPTION_IS_ACTIVE(d->cap) && SANE_OPTION_IS_SETTABLE(d->cap);
    }

    // A string option: the list entry that matches exactly, else one that
    // contains any of the wanted words.
    bool SetString(const char *name, const std::vector<std::string> &wanted, std::string *chosen = nullptr) {
        // Returns false when the option is missing, not settable, not a string, or when no list
        // entry fits.
        int i = Find(name);
        if (i < 0 || !Settable(i)) return false;
        const SANE_Option_Descriptor *d = Desc(i);
        if (d->type != SANE_TYPE_STRING) return false;
        std::string value;
        if (d->constraint_type == SANE_CONSTRAINT_STRING_LIST) {
            // Pass 0 wants equal length as well as containment, which is equality without regard
            // to case; pass 1 accepts a substring. Within a pass the order of the device's list
            // decides, not that of the wanted words. The device's own spelling is what gets sent.
            for (int pass = 0; pass < 2 && value.empty(); ++pass)
                for (const SANE_String_Const *s = d->constraint.string_list; *s && value.empty(); ++s)
                    for (const auto &w : wanted)
                        if (pass == 0 ? ContainsNoCase(*s, w) && std::strlen(*s) == w.size()
                                      : ContainsNoCase(*s, w)) {
                            value = *s;
                            break;
                        }
            if (value.empty()) return false;
        } else {
            value = wanted.empty() ? "" : wanted.front();
        }
        // SANE expects a buffer of the option's declared size, which can exceed the text; the zero
        // fill supplies the terminator.
        std::vector<char> buf(std::max<size_t>(d->size, value.size() + 1), 0);
        std::memcpy(buf.data(), value.data(), value.size());
        if (sane_control_option(h_, i, SANE_ACTION_SET_VALUE, buf.data(), nullptr) != SANE_STATUS_GOOD)
            return false;
        if (chosen) *chosen = value;
        return true;
    }

    // Numbers go in as INT or FIXED, whichever the option is.
    bool SetNumber(const char *name, double v) {
        // The device may round the value and still report success, which is why StartScan reads
        // the resolution back.
        int i = Find(name);
        if (i < 0 || !Settable(i)) return false;
        const SANE_Option_Descriptor *d = Desc(i);
        SANE_Word w;
        if (d->type == SANE_TYPE_INT || d->type == SANE_TYPE_BOOL)
            w = SANE_Word(std::lround(v));
        else if (d->type == SANE_TYPE_FIXED)
            w = SANE_FIX(v);
        else
            return false;
        // An option with several words, such as a table, gets the same value in each of them.
        if (d->size > SANE_Int(sizeof(SANE_Word))) {
            std::vector<SANE_Word> all(size_t(d->size) / sizeof(SANE_Word), w);
            return sane_control_option(h_, i, SANE_ACTION_SET_VALUE, all.data(), nullptr) == SANE_STATUS_GOOD;
        }
        return sane_control_option(h_, i, SANE_ACTION_SET_VALUE, &w, nullptr) == SANE_STATUS_GOOD;
    }

    // Delivers the first word of the option. On failure *v stays as it was, so callers set it to 0
    // beforehand and test for that too.
    bool GetNumber(const char *name, double *v) const {
        int i = Find(name);
        if (i < 0) return false;
        const SANE_Option_Descriptor *d = Desc(i);
        if (!SANE_OPTION_IS_ACTIVE(d->cap) || d->size < SANE_Int(sizeof(SANE_Word))) return false;
        // The extra word covers a size that is not a multiple of the word size.
        std::vector<SANE_Word> buf(size_t(d->size) / sizeof(SANE_Word) + 1);
        if (sane_control_option(h_, i, SANE_ACTION_GET_VALUE, buf.data(), nullptr) != SANE_STATUS_GOOD)
            return false;
        *v = d->type == SANE_TYPE_FIXED ? SANE_UNFIX(buf[0]) : double(buf[0]);
        return true;
    }

    // "sane.<name>" options from the configuration, by the option's type.
    bool SetText(const std::string &name, const std::string &text) {
        int i = Find(name.c_str());
        if (i < 0) return false;
        const SANE_Option_Descriptor *d = Desc(i);
        if (d->type == SANE_TYPE_STRING) return SetString(name.c_str(), {text});
        if (d->type == SANE_TYPE_BOOL) {
            // Any other text switches the option off.
            bool on = text == "1" || ContainsNoCase(text, "yes") || ContainsNoCase(text, "true");
            return SetNumber(name.c_str(), on ? 1 : 0);
        }
        // Text that does not start with a number becomes 0.
        return SetNumber(name.c_str(), std::atof(text.c_str()));
    }

private:
    SANE_Handle h_;
};

// SANE's threaded backends (sanei_thread, the test backend among them) end a
// frame's reader thread with an asynchronous pthread_cancel, from
// sane_cancel or from the sane_read that returns the frame's last bytes.  A
// reader cancelled inside malloc or free leaves the allocator's lock held and
// the whole process hangs at its next allocation.  So the bridge marks the
// threads each sane_start creates (they inherit the caller's name) and lets
// them reach a safe point before it cancels or reads a frame's end: ended,
// or asleep in a call other than a lock wait (writing to a full pipe).
class ReaderThreads {
public:
    // Runs sane_start with this thread's name set to a mark its readers inherit.
    SANE_Status Start(SANE_Handle h) {
        // Linux limits a thread name to 15 characters plus the terminator. Six letters and at most
        // eight digits fit, so the mark is not cut and the comparison below works; thread 4242
        // gets "qmsane4242".
        char name[16] = {};
        prctl(PR_GET_NAME, name);
        const long self = syscall(SYS_gettid);
        char mark[16];
        std::snprintf(mark, sizeof mark, "qmsane%ld", self % 100000000L);
        prctl(PR_SET_NAME, mark);
        SANE_Status st = sane_start(h);
        // Restored before the search, so threads this caller creates later do not carry the mark.
        prctl(PR_SET_NAME, name);
        tids_.clear();
        // The kernel ends comm with a newline, hence the one added to the mark. A backend that
        // starts no threads in this process leaves the list empty, and WaitUntilSafe then returns
        // at once.
        for (long tid : Tasks())
            if (tid != self && Read(tid, "comm") == std::string(mark) + "\n") tids_.push_back(tid);
        return st;
    }

    void WaitUntilSafe() {
        // A bound only for a thread that is not the reader after all.
        for (int i = 0; i < 20000 && !tids_.empty(); ++i) {
            // Threads that pass the test leave the list and the others are asked again after 500
            // microseconds, which bounds the wait at 20000 rounds or about ten seconds. The list
            // is emptied at the end, so further calls for the same frame cost nothing.
            std::erase_if(tids_, [](long tid) { return Safe(tid); });
            if (!tids_.empty()) std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        tids_.clear();
    }

private:
    static std::vector<long> Tasks() {
        std::vector<long> v;
        if (DIR *d = opendir("/proc/self/task")) {
            while (dirent *e = readdir(d))
                if (e->d_name[0] != '.') v.push_back(std::atol(e->d_name));
            closedir(d);
        }
        return v;
    }
    static std::string Read(long tid, const char *what) {
        std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/" + what);
        std::string text;
        // Text from /proc holds no zero byte here, so this reads the whole file, newlines
        // included.
        std::getline(f, text, '\0');
        return f.is_open() ? text : std::string();
    }
    static bool Safe(long tid) {
        const std::string stat = Read(tid, "stat");
        // The thread name stands in parentheses and may itself contain one, so the last one is
        // searched. In "4242 (qmsane4242) S 1" the state letter is two characters after it.
        const size_t close = stat.rfind(')');
        if (stat.empty() || close == std::string::npos || close + 2 >= stat.size()) return true;  // ended
        const char state = stat[close + 2];
        if (state == 'Z' || state == 'X') return true;
        // S and D are the sleeping states; a thread in any other state here may be in the middle
        // of malloc, so it has to be asked again.
        if (state != 'S' && state != 'D') return false;
        const std::string call = Read(tid, "syscall");
        if (call.empty()) return true;
        if (!std::isdigit(static_cast<unsigned char>(call[0]))) return false;  // "running"
        // The file starts with the number of the system call the thread sleeps in. A futex call
        // may be a wait for the allocator's lock, so it does not count as a safe point.
        return std::atol(call.c_str()) != SYS_futex;
    }

    std::vector<long> tids_;
};

class SaneBackend;

// Delivers one frame as SCL lines. ReadLine picks the frame line for each output line,
// NextFrameLine fetches it, and the encoder gets it either directly or through Convert. The
// backend must outlive this object, since waiting and cancelling go through it.
class SaneLineSource : public LineSource {
public:
    SaneLineSource(SaneBackend &backend, SANE_Handle h, const SANE_Parameters &p, const SclState &s,
                   const Geometry &g, double dpiX, double dpiY, bool adf)
        : backend_(backend), h_(h), p_(p), enc_(s, g), geometry_(g), adf_(adf) {
        // The resolution SCL asked for after scaling: 300 dpi at 50 percent is 150. The frame may
        // have come at another one, and the two ratios below make up for the difference.
        const double effX = s.xRes * s.xScale / 100.0;
        const double effY = s.yRes * s.yScale / 100.0;
        ratioY_ = dpiY / effY;
        cols_.resize(g.pixelsPerLine);
        bool straight = true;
        for (ULONG i = 0; i < g.pixelsPerLine; ++i) {
            ULONG k = s.mirror ? g.pixelsPerLine - 1 - i : i;
            // Takes the frame column under the centre of the output pixel. A 300 dpi frame for 150
            // dpi output uses columns 1, 3, 5 and so on; at equal resolutions pixel i uses column
            // i. Columns beyond the frame become -1, which Convert turns into white.
            long c = long(std::floor((k + 0.5) * dpiX / effX));
            cols_[i] = c < p.pixels_per_line ? int(c) : -1;
            // Mirroring, scaling or a frame narrower than the output each clear this, since the
            // encoder would then read wrong or missing pixels.
            straight = straight && cols_[i] == int(i);
        }
        // A line length of 0 would make NextFrameLine count lines as complete without reading
        // anything.
        bpl_ = size_t(std::max(p.bytes_per_line, 1));
        // One frame line per sane_read, never more: the read that takes the
        // frame's last bytes ends the backend's reader (see ReaderThreads).
        buffer_.resize(bpl_);
        // SANE reports -1 lines when the length is not known in advance; the end then shows only
        // as SANE_STATUS_EOF.
        frameLeft_ = p.lines > 0 ? (long long)p.lines * p.bytes_per_line : -1;
        colour_ = enc_.WantsColour();
        samples_.assign(size_t(g.pixelsPerLine) * (colour_ ? 3 : 1), 255);
        // Frames already in the output's layout go to the encoder as they are,
        // cut to the SCL width.
        const bool rgb = p.format == SANE_FRAME_RGB;
        // A grey frame for colour output is left out, because each sample must first be repeated
        // three times in Convert.
        if (straight && p.depth == 8 && (rgb || !colour_))
            direct_ = rgb ? Direct::Rgb : Direct::Grey;
        else if (straight && p.depth == 1 && !rgb && enc_.TakesBlackBits())
            direct_ = Direct::Bits;
    }

    APIRET ReadLine(BYTE *line, bool *ended) override {
        const ULONG j = sclLine_++;
        const long want = long(std::floor((j + 0.5) * ratioY_));
        while (!eof_ && have_ < want + 1) {
            APIRET rc = NextFrameLine();
            if (rc != kNoError) return rc;
        }
        // Once the frame has ended, have_ stays short of want + 1. Such lines come out white and
        // still return kNoError, which pads a short frame to the SCL length.
        const bool valid = have_ == want + 1;
        if (valid && direct_ == Direct::Grey)
            enc_.EncodeGrey(Frame(), j, line);
        else if (valid && direct_ == Direct::Rgb)
            enc_.EncodeRgb(Frame(), j, line);
        else if (valid && direct_ == Direct::Bits)
            enc_.EncodeBlackBits(Frame(), line);
        else {
            Convert(valid);
            if (colour_)
                enc_.EncodeRgb(samples_.data(), j, line);
            else
                enc_.EncodeGrey(samples_.data(), j, line);
        }
        (void)ended;
        return kNoError;
    }

    void Finish() override;

private:
    void WaitForReaders();
    const BYTE *Frame() const { return buffer_.data() + lineAt_; }

    // Makes the next frame line current; reads only while that line is
    // incomplete, so a failure shows at the same line as it would line by line.
    APIRET NextFrameLine() {
        // The line before is given up here, not after its use, because ReadLine may need the same
        // line again when the output has more lines than the frame.
        if (have_ > 0) lineAt_ += bpl_;
        if (filled_ - lineAt_ < bpl_) {
            std::memmove(buffer_.data(), buffer_.data() + lineAt_, filled_ - lineAt_);
            filled_ -= lineAt_;
            lineAt_ = 0;
        }
        int idle = 0;
        while (filled_ - lineAt_ < bpl_) {
            SANE_Int len = 0;
            // This read may take the frame's last bytes, so the reader threads must have come to
            // rest first. With an unknown length there is no telling which read that is.
            if (frameLeft_ >= 0 && frameLeft_ <= (long long)(buffer_.size() - filled_)) WaitForReaders();
            SANE_Status st =
                sane_read(h_, buffer_.data() + filled_, SANE_Int(buffer_.size() - filled_), &len);
            // An incomplete last line is dropped, since have_ is not raised for it.
            if (st == SANE_STATUS_EOF) {
                eof_ = true;
                return kNoError;
            }
            if (st != SANE_STATUS_GOOD) {
                failed_ = true;
                return Codes(st).read;
            }
            // A read may succeed with no data. This counts such reads while one line is being
            // filled and gives up after 100000, so a stalled device cannot hold the caller
            // forever.
            if (len == 0 && ++idle > 100000) {
                failed_ = true;
                return kErrorReadFault;
            }
            filled_ += size_t(len);
            if (frameLeft_ >= 0) frameLeft_ -= len;
        }
        ++have_;
        return kNoError;
    }

    // Any other layout: sample by sample through the column table.
    void Convert(bool valid) {
        const ULONG n = ULONG(cols_.size());
        if (!valid) {
            std::fill(samples_.begin(), samples_.end(), BYTE(255));
            return;
        }
        const BYTE *f = Frame();
        const bool rgb = p_.format == SANE_FRAME_RGB;
        const int ch = rgb ? 3 : 1;
        const int depth = p_.depth;
        auto sample = [&](int c, int k) -> BYTE {
            if (depth == 8) return f[size_t(c) * ch + k];
            if (depth == 1) {
                int bit = c * ch + k;
                // In a grey frame of depth 1 a set bit is black, the reverse of the intensity
                // scale used for samples_.
                return (f[size_t(bit / 8)] & (0x80 >> (bit % 8))) ? (rgb ? 255 : 0) : (rgb ? 0 : 255);
            }
            uint16_t v;
            // SANE delivers 16-bit samples in the machine's own byte order; memcpy avoids an
            // unaligned access, and the high byte is kept.
            std::memcpy(&v, &f[2 * (size_t(c) * ch + k)], 2);
            return BYTE(v >> 8);
        };
        const int *cols = cols_.data();
        BYTE *d = samples_.data();
        if (colour_ && rgb) {
            for (ULONG i = 0; i < n; ++i, d += 3) {
                const int c = cols[i];
                if (c < 0)
                    d[0] = d[1] = d[2] = 255;
                else
                    d[0] = sample(c, 0), d[1] = sample(c, 1), d[2] = sample(c, 2);
            }
        } else if (colour_) {
            for (ULONG i = 0; i < n; ++i, d += 3) d[0] = d[1] = d[2] = cols[i] < 0 ? 255 : sample(cols[i], 0);
        } else if (rgb) {
            for (ULONG i = 0; i < n; ++i) {
                const int c = cols[i];
                // Reduces colour to grey with the matrix from the SCL state, so the choice of
                // matrix also holds for devices that deliver colour.
                d[i] = c < 0 ? 255 : enc_.Luma(sample(c, 0), sample(c, 1), sample(c, 2));
            }
        } else if (depth == 8) {
            for (ULONG i = 0; i < n; ++i) d[i] = cols[i] < 0 ? 255 : f[cols[i]];
        } else {
            for (ULONG i = 0; i < n; ++i) d[i] = cols[i] < 0 ? 255 : sample(cols[i], 0);
        }
    }

    enum class Direct { None, Grey, Rgb, Bits };

    SaneBackend &backend_;
    SANE_Handle h_;
    SANE_Parameters p_;
    LineEncoder enc_;
    Geometry geometry_;
    bool adf_;
    double ratioY_ = 1;
    // For each output pixel the frame column it comes from, or -1 for white.
    std::vector<int> cols_;
    size_t bpl_ = 1;
    std::vector<BYTE> buffer_;  // frame bytes read ahead; the current line at lineAt_
    size_t lineAt_ = 0;
    size_t filled_ = 0;
    std::vector<BYTE> samples_;
    bool colour_ = false;
    Direct direct_ = Direct::None;
    long have_ = 0;  // frame lines read so far; the last one is current
    long long frameLeft_ = -1;  // bytes of the frame still to come, -1 unknown
    ULONG sclLine_ = 0;
    bool eof_ = false;
    bool failed_ = false;
};

// Keeps one SANE device open and maps SCL scans onto it. Each scan applies the settings, starts a
// frame and hands out a SaneLineSource; Finish on that source either leaves a feeder batch running
// or comes back to Cancel. With a feeder, FeederState may already have started the next frame,
// which StartScan then takes over.
class SaneBackend : public ScanBackend {
public:
    SaneBackend(Unit &unit, std::shared_ptr<SaneLibrary> lib, SaneHandlePtr handle)
        : unit_(unit), lib_(std::move(lib)), handle_(std::move(handle)), opts_(handle_.get()) {
        // The source is chosen before the scan area is read, because the limits of a device can
        // differ between flatbed and feeder.
        auto src = unit.config.options.find("source");
        if (src != unit.config.options.end()) {
            std::vector<std::string> words{src->second};
            if (ContainsNoCase(src->second, "adf") || ContainsNoCase(src->second, "feeder"))
                words = {"ADF", "Automatic Document Feeder", "Feeder", "Automatic"};
            std::string chosen;
            // Judged by the entry that was set, not by the configured text, so a request for a
            // feeder the device does not offer leaves adf_ false.
            if (opts_.SetString(SANE_NAME_SCAN_SOURCE, words, &chosen))
                adf_ = ContainsNoCase(chosen, "adf") || ContainsNoCase(chosen, "feeder") ||
                       ContainsNoCase(chosen, "automatic");
        }
        double maxX = 0, maxY = 0;
        int ix = opts_.Find(SANE_NAME_SCAN_BR_X), iy = opts_.Find(SANE_NAME_SCAN_BR_Y);
        if (ix >= 0 && iy >= 0) {
            auto range = [&](int i, double *out) {
                const SANE_Option_Descriptor *d = opts_.Desc(i);
                // Limits in another unit, or without a range, leave the default bed size in place.
                if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->unit == SANE_UNIT_MM)
                    *out = d->type == SANE_TYPE_FIXED ? SANE_UNFIX(d->constraint.range->max)
                                                      : double(d->constraint.range->max);
            };
            range(ix, &maxX);
            range(iy, &maxY);
        }
        // Converts millimetres to 1/300 inch: 254 mm gives 3000. The small addition keeps a result
        // just under a whole number from being cut to the one below.
        if (maxX > 0) bedWidth_ = int(maxX / 25.4 * 300.0 + 1e-6);
        if (maxY > 0) bedLength_ = int(maxY / 25.4 * 300.0 + 1e-6);
    }

    // Runs before the members are destroyed, while the handle is still open.
    ~SaneBackend() override { Cancel(); }

    APIRET Reset() override {
        Cancel();
        feederEmpty_ = false;
        return kNoError;
    }

    int FeederState(const SclState &s, const Geometry &g, int *sclError) override {
        // Returns 1 when a page is ready and 0 when not; a flatbed gives 0.
        if (!adf_ || feederEmpty_) return 0;
        // Before the first scan a page is assumed without asking the device, and an empty feeder
        // then shows up in StartScan.
        if (prestarted_ || !scannedOnce_) return 1;
        // After that, the question is answered by starting the next frame. It is kept together
        // with its settings, so StartScan does not start it twice.
        Apply(s);
        SANE_Status st = readers_.Start(handle_.get());
        if (st == SANE_STATUS_GOOD) {
            prestarted_ = true;
            prestartState_ = s;
            return 1;
        }
        // An empty feeder leaves the batch alone: cancelling it would make
        // some backends start a new one.
        if (st != SANE_STATUS_NO_DOCS) {
            *sclError = Codes(st).sclError;
            Cancel();
        }
        // Set after any failure, so the feeder counts as empty until Reset even when the cause was
        // a jam.
        feederEmpty_ = true;
        return 0;
    }

    APIRET StartScan(const SclState &s, const Geometry &g, std::unique_ptr<LineSource> *source,
                     int *sclError) override {
        // Once the feeder said it is empty, it stays so until a reset.
        if (adf_ && feederEmpty_) {
            *sclError = kSclFeederEmpty;
            return kErrorOutOfPaper;
        }
        // The waiting frame was started with other settings and would have the wrong layout or
        // size.
        if (prestarted_ && !(prestartState_ == s)) Cancel();
        if (!prestarted_) {
            // A flatbed scan begins afresh, whereas cancelling a feeder here would end the batch.
            if (!adf_) Cancel();
            Apply(s);
            SANE_Status st = readers_.Start(handle_.get());
            if (st != SANE_STATUS_GOOD) {
                *sclError = Codes(st).sclError;
                Cancel();
                return Codes(st).write;
            }
        }
        prestarted_ = false;
        scannedOnce_ = true;
        // Must be set before the error exits below, because prestarted_ is already cleared and
        // Cancel would otherwise skip sane_cancel.
        scanning_ = true;
        SANE_Parameters p{};
        // Asked after the start, since SANE guarantees exact values only from then on.
        SANE_Status st = sane_get_parameters(handle_.get(), &p);
        if (st != SANE_STATUS_GOOD) {
            Cancel();
            return Codes(st).write;
        }
        // Devices that send red, green and blue as three separate frames are refused, as
        // SaneLineSource reads a single frame.
        if ((p.format != SANE_FRAME_GRAY && p.format != SANE_FRAME_RGB) ||
            (p.depth != 1 && p.depth != 8 && p.depth != 16)) {
            *sclError = kSclDeviceError;
            Cancel();
            return kErrorNotSupported;
        }
        double dpiX = 0, dpiY = 0;
        // Uses the resolution the device really took. If it was asked for 200 dpi and chose 300,
        // the source steps 1.5 frame pixels per output pixel. Without a readable value the
        // requested one is assumed, and a missing vertical resolution follows the horizontal one.
        if (!opts_.GetNumber(SANE_NAME_SCAN_RESOLUTION, &dpiX) || dpiX <= 0) dpiX = s.xRes * s.xScale / 100.0;
        if (!opts_.GetNumber(SANE_NAME_SCAN_Y_RESOLUTION, &dpiY) || dpiY <= 0) dpiY = dpiX;
        *source = std::make_unique<SaneLineSource>(*this, handle_.get(), p, s, g, dpiX, dpiY, adf_);
        return kNoError;
    }

    int BedWidth() const override { return bedWidth_; }
    int BedLength() const override { return bedLength_; }

    void WaitForReaders() { readers_.WaitUntilSafe(); }

    void Cancel() {
        if (scanning_ || prestarted_) {
            // Has to come before sane_cancel, which may stop the reader threads wherever they are.
            // Calling Cancel with nothing running does nothing.
            readers_.WaitUntilSafe();
            sane_cancel(handle_.get());
        }
        scanning_ = false;
        prestarted_ = false;
    }

private:
    void Apply(const SclState &s) {
        // The configured options go in first, so the SCL settings below win where both touch the
        // same option. One that cannot be set is reported and the scan goes on.
        for (const auto &[key, value] : unit_.config.options)
            if (key.rfind("sane.", 0) == 0 && !opts_.SetText(key.substr(5), value))
                std::fprintf(stderr, "scanner %s: SANE option %s not set\n", unit_.config.name.c_str(),
                             key.c_str() + 5);
        // The device may reduce to black and white itself only under these conditions; otherwise
        // 8-bit grey is fetched and the encoder does the work.
        const bool plain = s.brightness == 0 && s.contrast == 0 && s.dataType != 3 && !s.optionB;
        if (s.bitsPerPixel == 24) {
            opts_.SetString(SANE_NAME_SCAN_MODE, {SANE_VALUE_SCAN_MODE_COLOR});
            opts_.SetNumber(SANE_NAME_BIT_DEPTH, 8);
        } else if (s.bitsPerPixel == 1 && plain &&
                   opts_.SetString(SANE_NAME_SCAN_MODE, {SANE_VALUE_SCAN_MODE_LINEART})) {
        } else {
            opts_.SetString(SANE_NAME_SCAN_MODE, {SANE_VALUE_SCAN_MODE_GRAY});
            opts_.SetNumber(SANE_NAME_BIT_DEPTH, s.bitsPerPixel == 1 && plain ? 1 : 8);
        }
        const double effX = s.xRes * s.xScale / 100.0, effY = s.yRes * s.yScale / 100.0;
        opts_.SetNumber(SANE_NAME_SCAN_RESOLUTION, effX);
        opts_.SetNumber(SANE_NAME_SCAN_Y_RESOLUTION, effY);
        Window w = ClampWindow(s, bedWidth_, bedLength_);
        auto mm = [](int v) { return v * 25.4 / 300.0; };
        // The top left corner goes to 0 first so that the new bottom right is not below an old
        // corner. Moving from 100..200 mm to 10..50 mm would otherwise set the end to 50 while the
        // start was still 100.
        opts_.SetNumber(SANE_NAME_SCAN_TL_X, 0);
        opts_.SetNumber(SANE_NAME_SCAN_TL_Y, 0);
        opts_.SetNumber(SANE_NAME_SCAN_BR_X, mm(w.x + w.cx));
        opts_.SetNumber(SANE_NAME_SCAN_BR_Y, mm(w.y + w.cy));
        opts_.SetNumber(SANE_NAME_SCAN_TL_X, mm(w.x));
        opts_.SetNumber(SANE_NAME_SCAN_TL_Y, mm(w.y));
    }

    Unit &unit_;
    // Declared before handle_, and members are destroyed in reverse order, so the device is closed
    // before sane_exit can run.
    std::shared_ptr<SaneLibrary> lib_;
    SaneHandlePtr handle_;
    // Built from handle_, so it must stay declared after it.
    Options opts_;
    bool adf_ = false;
    bool prestarted_ = false;
    bool scannedOnce_ = false;
    bool scanning_ = false;
    bool feederEmpty_ = false;
    SclState prestartState_;
    ReaderThreads readers_;
    int bedWidth_ = 2550, bedLength_ = 4200;

    friend class SaneLineSource;
};

// Defined here because SaneBackend has to be complete for the call.
void SaneLineSource::WaitForReaders() { backend_.WaitForReaders(); }

void SaneLineSource::Finish() {
    // A feeder batch goes on only if this frame is read to its end; a
    // flatbed frame, or one that failed, is simply cancelled.
    if (adf_ && !failed_) {
        // Reads and discards the rest of the page. An error on the way sets failed_ and leads to
        // the Cancel below.
        while (!eof_)
            if (NextFrameLine() != kNoError) break;
        // The batch stays open, and the next sane_start continues with the following sheet.
        if (eof_ && !failed_) return;
    }
    backend_.Cancel();
}

}  // namespace

// Returns null with the reason in *rc, or a backend that owns the handle and a share of the
// library. When the open fails, lib is released on return, which shuts SANE down again if no other
// device is open.
std::unique_ptr<ScanBackend> MakeSaneBackend(Unit &unit, APIRET *rc) {
    auto lib = SaneLibrary::Acquire();
    if (!lib) {
        *rc = kErrorOpenFailed;
        return nullptr;
    }
    auto it = unit.config.options.find("device");
    std::string name = it != unit.config.options.end() ? it->second : std::string();
    SANE_Handle h = nullptr;
    SANE_Status st = sane_open(name.c_str(), &h);
    if (st != SANE_STATUS_GOOD || !h) {
        *rc = st == SANE_STATUS_GOOD ? kErrorOpenFailed : Codes(st).open;
        return nullptr;
    }
    *rc = kNoError;
    return std::make_unique<SaneBackend>(unit, std::move(lib), SaneHandlePtr(h));
}

}  // namespace scanner
