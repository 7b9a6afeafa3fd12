/*
 * Turns a stream of Scanner Control Language bytes into settings, queued errors, inquiry replies
 * and image data. Write runs a state machine over the bytes and passes finished commands to
 * Command, which resets, inquires, starts a page or hands the value to Set. A refused setting or
 * window is queued as an SCL error while the write succeeds; backend failures come back as return
 * codes. Read delivers a waiting reply first, otherwise lines pulled from the backend's
 * LineSource. Settings must precede the start of a page, which keeps the geometry computed at that
 * moment.
 */
#include "scanner/scl_engine.h"

#include "scanner/scanner.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace scanner {

namespace {

// One setting with its inclusive range. The member pointer lets Set and Inquire reach the value
// without a case per setting, so a new row can be set and inquired at once.
struct Param {
    char group;
    char letter;
    int min;
    int max;
    int SclState::*field;
};

constexpr Param kParams[] = {
    {'a', 'T', 0, 5, &SclState::dataType},
    {'a', 'G', 1, 24, &SclState::bitsPerPixel},
    {'a', 'R', 12, 2400, &SclState::xRes},
    {'a', 'S', 12, 2400, &SclState::yRes},
    {'a', 'E', 1, 800, &SclState::xScale},
    {'a', 'F', 1, 800, &SclState::yScale},
    {'a', 'L', -127, 127, &SclState::brightness},
    {'a', 'K', -127, 127, &SclState::contrast},
    {'a', 'M', 0, 1, &SclState::mirror},
    {'a', 'I', 0, 1, &SclState::invert},
    {'a', 'B', 0, 1, &SclState::optionB},
    {'f', 'X', 0, 32767, &SclState::x},
    {'f', 'Y', 0, 32767, &SclState::y},
    {'f', 'P', 0, 32767, &SclState::width},
    {'f', 'Q', 0, 32767, &SclState::length},
    {'u', 'E', 0, 1, &SclState::matrix},
};

// Letters are upper case and span less than 32 codes, which keeps the ids of different groups
// apart. For 'f', 'X' this gives 10241 + 160 + 88 = 10489.
int ParamId(const Param &p) { return 10241 + 32 * (p.group - 'a') + p.letter; }

const Param *FindParam(char group, char letter) {
    for (const Param &p : kParams)
        if (p.group == group && p.letter == letter) return &p;
    return nullptr;
}

const Param *FindParamById(int id) {
    for (const Param &p : kParams)
        if (ParamId(p) == id) return &p;
    return nullptr;
}

bool WidthFitsType(int type, int bits) {
    switch (type) {
    case 0:
    case 3: return bits == 1;
    case 4: return bits == 1 || bits == 4 || bits == 8;
    case 5: return bits == 24;
    default: return false;
    }
}

int DefaultWidth(int type) {
    switch (type) {
    case 4: return 8;
    case 5: return 24;
    default: return 1;
    }
}

}  // namespace

Window ClampWindow(const SclState &s, int bedWidth, int bedLength) {
    Window w;
    // The position is clamped before the size, so the upper bounds for cx and cy cannot be
    // negative, as std::clamp requires. On a bed 2550 wide, x = 2400 and width = 2550 leave cx =
    // 150.
    w.x = std::clamp(s.x, 0, bedWidth);
    w.y = std::clamp(s.y, 0, bedLength);
    w.cx = std::clamp(s.width, 0, bedWidth - w.x);
    w.cy = std::clamp(s.length, 0, bedLength - w.y);
    return w;
}

Geometry ComputeGeometry(const SclState &s, int bedWidth, int bedLength) {
    Window w = ClampWindow(s, bedWidth, bedLength);
    Geometry g;
    // The divisor is 300 units per inch times 100 percent. The product needs 64 bits: 2550 x 2400
    // x 800 is above 4.8 billion. The default state gives 2550 pixels, which the 1-bit mask cuts
    // to 2544, or 318 bytes.
    uint64_t pixels = uint64_t(w.cx) * uint64_t(s.xRes) * uint64_t(s.xScale) / 30000u;
    if (s.bitsPerPixel == 1) pixels &= ~uint64_t(7);
    if (s.bitsPerPixel == 4) pixels &= ~uint64_t(1);
    g.pixelsPerLine = ULONG(pixels);
    g.lines = ULONG(uint64_t(w.cy) * uint64_t(s.yRes) * uint64_t(s.yScale) / 30000u);
    g.bytesPerLine = ULONG(pixels * uint64_t(s.bitsPerPixel) / 8u);
    return g;
}

SclEngine::SclEngine(ScanBackend &backend, EngineQuirks quirks)
    : backend_(backend), quirks_(quirks) {}

SclEngine::~SclEngine() { EndScan(); }

Geometry SclEngine::CurrentGeometry() const {
    Geometry g = ComputeGeometry(state_, backend_.BedWidth(), backend_.BedLength());
    return g;
}

void SclEngine::PushError(int e) {
    // A real device keeps a short stack; the oldest are dropped.
    if (errors_.size() >= 32) errors_.pop_front();
    errors_.push_back(e);
}

// Finish must run before the source is destroyed. With no page open this only clears the flag, so
// callers need not check first.
void SclEngine::EndScan() {
    if (source_) {
        source_->Finish();
        source_.reset();
    }
    pageDone_ = false;
}

// A failing command does not stop the parsing: the remaining bytes still run, the last failure is
// returned and the count stays 0. A command may be split across writes.
APIRET SclEngine::Write(const void *buffer, ULONG cb, ULONG *pcbActual) {
    if (pcbActual) *pcbActual = 0;
    if (!backend_.Connected()) return kErrorGenFailure;
    const char *p = static_cast<const char *>(buffer);
    APIRET rc = kNoError;
    bool strayText = false;
    for (ULONG i = 0; i < cb; ++i) {
        char c = p[i];
        switch (parse_) {
        case Parse::Text:
            if (c == 0x1B)
                parse_ = Parse::Escape;
            else
                strayText = true;
            break;
        case Parse::Escape:
            if (c == 'E') {
                parse_ = Parse::Text;
                APIRET r = Command(0, 'E', 0, false);
                if (r) rc = r;
            } else if (c == '*') {
                parse_ = Parse::Group;
            } else {
                PushError(kSclUnknownCommand);
                parse_ = Parse::Text;
            }
            break;
        case Parse::Group:
            if (c >= 'a' && c <= 'z') {
                group_ = c;
                value_.clear();
                parse_ = Parse::Value;
            } else {
                PushError(kSclFormatError);
                parse_ = c == 0x1B ? Parse::Escape : Parse::Text;
            }
            break;
        case Parse::Value:
            if ((c >= '0' && c <= '9') || ((c == '-' || c == '+') && value_.empty())) {
                if (value_.size() >= 10) {
                    PushError(kSclFormatError);
                    parse_ = Parse::Text;
                } else {
                    value_ += c;
                }
            } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
                bool hasValue = !value_.empty() && value_ != "-" && value_ != "+";
                int v = hasValue ? std::atoi(value_.c_str()) : 0;
                char letter = char(c & ~0x20);
                APIRET r = Command(group_, letter, v, hasValue);
                if (r) rc = r;
                value_.clear();
                // A lower-case letter stays in Value within the same group: ESC*a150r300S sets R
                // to 150 and then S to 300.
                if (c >= 'A' && c <= 'Z') parse_ = Parse::Text;
            } else {
                PushError(kSclFormatError);
                parse_ = c == 0x1B ? Parse::Escape : Parse::Text;
            }
            break;
        }
    }
    if (strayText) PushError(kSclFormatError);
    if (rc == kNoError && pcbActual) *pcbActual = cb;
    return rc;
}

APIRET SclEngine::Command(char group, char letter, int value, bool hasValue) {
    if (group == 0) {  // ESC E
        EndScan();
        state_ = SclState{};
        errors_.clear();
        replyPending_ = false;
        // The engine's own state is already cleared here, so a failing reset still leaves default
        // settings and an empty error queue.
        return backend_.Reset();
    }
    if (group == 's') {
        if (letter == 'E' || letter == 'L' || letter == 'H')
            Inquire(letter, value);
        else
            PushError(kSclUnknownCommand);
        return kNoError;
    }
    if (group == 'f' && letter == 'S') {
        if (value != 0) {
            PushError(kSclParameterError);
            return kNoError;
        }
        // The old page is finished before the backend is asked for another. Dropping an unread
        // reply makes the next read return image data.
        EndScan();
        replyPending_ = false;
        Geometry g = CurrentGeometry();
        if (g.lines == 0 || g.bytesPerLine == 0) {
            PushError(kSclIllegalWindow);
            return kNoError;
        }
        int sclError = -1;
        std::unique_ptr<LineSource> source;
        APIRET rc = backend_.StartScan(state_, g, &source, &sclError);
        // Queued before the return code is checked, so a paper jam both fails the write and leaves
        // 1024 for inquiry 261.
        if (sclError >= 0) PushError(sclError);
        if (rc != kNoError) return rc;
        if (!source) {
            PushError(kSclDeviceError);
            return kErrorGenFailure;
        }
        source_ = std::move(source);
        scanGeometry_ = g;
        line_.assign(g.bytesPerLine, 0);
        // An offset equal to the line length marks the buffer as used up, so the first Read
        // fetches a line.
        lineOffset_ = g.bytesPerLine;
        linesDone_ = 0;
        pageDone_ = false;
        return kNoError;
    }
    return Set(group, letter, value);
}

APIRET SclEngine::Set(char group, char letter, int value) {
    const Param *p = FindParam(group, letter);
    if (!p) {
        PushError(kSclUnknownCommand);
        return kNoError;
    }
    if (value < p->min || value > p->max) {
        PushError(kSclParameterError);
        return kNoError;
    }
    if (p->field == &SclState::dataType) {
        if (value != 0 && value != 3 && value != 4 && value != 5) {
            PushError(kSclParameterError);
            return kNoError;
        }
        state_.dataType = value;
        // Resetting the depth keeps the pair valid, so T has to come before G: a depth of 8 is
        // refused under type 0 and accepted after type 4.
        state_.bitsPerPixel = DefaultWidth(value);
        return kNoError;
    }
    if (p->field == &SclState::bitsPerPixel && !WidthFitsType(state_.dataType, value)) {
        PushError(kSclParameterError);
        return kNoError;
    }
    state_.*(p->field) = value;
    return kNoError;
}

void SclEngine::Inquire(char kind, int id) {
    char suffix = kind == 'E' ? 'd' : kind == 'L' ? 'k' : 'g';
    bool known = true;
    long value = 0;
    // Setting ids answer all three kinds. Device values have only a present value, so L and H on
    // them get the unknown reply.
    if (const Param *p = FindParamById(id)) {
        value = kind == 'E' ? state_.*(p->field) : kind == 'L' ? p->min : p->max;
    } else if (kind != 'E') {
        known = false;
    } else {
        Geometry g = CurrentGeometry();
        switch (id) {
        case 256: value = long(errors_.size()); break;
        case 261:
            value = -1;
            if (!errors_.empty()) {
                value = errors_.front();
                errors_.pop_front();
            }
            break;
        case 1024: value = quirks_.zeroBytesPerLine ? 0 : g.pixelsPerLine; break;
        case 1025: value = quirks_.zeroBytesPerLine ? 0 : g.bytesPerLine; break;
        case 1026: value = quirks_.zeroLines ? 0 : g.lines; break;
        case 1027: {
            int err = -1;
            value = backend_.FeederState(state_, g, &err);
            if (err >= 0) PushError(err);
            break;
        }
        default: known = false;
        }
    }
    char text[48];
    if (known)
        std::snprintf(text, sizeof text, "\x1b*s%d%c%ldV", id, suffix, value);
    else
        std::snprintf(text, sizeof text, "\x1b*s%d%cN", id, suffix);
    // There is one reply slot: a second inquiry before a read replaces the first answer.
    reply_ = text;
    if (quirks_.replyLimit && reply_.size() > quirks_.replyLimit) reply_.resize(quirks_.replyLimit);
    replyPending_ = true;
}

APIRET SclEngine::Read(void *buffer, ULONG cb, ULONG *pcbActual) {
    if (pcbActual) *pcbActual = 0;
    if (!backend_.Connected()) return kErrorGenFailure;
    BYTE *out = static_cast<BYTE *>(buffer);
    // A reply goes out ahead of image data without moving the position in the page. Whatever does
    // not fit in cb is dropped.
    if (replyPending_) {
        replyPending_ = false;
        ULONG n = std::min<ULONG>(cb, ULONG(reply_.size()));
        std::memcpy(out, reply_.data(), n);
        if (pcbActual) *pcbActual = n;
        return kNoError;
    }
    if (!source_) return kNoError;
    ULONG filled = 0;
    const ULONG bpl = scanGeometry_.bytesPerLine;
    while (filled < cb) {
        if (lineOffset_ == bpl) {
            if (linesDone_ >= scanGeometry_.lines && !quirks_.endless) {
                pageDone_ = true;
                break;
            }
            bool ended = false;
            APIRET rc = source_->ReadLine(line_.data(), &ended);
            if (rc != kNoError) {
                PushError(kSclDeviceError);
                EndScan();
                if (pcbActual) *pcbActual = filled;
                return rc;
            }
            // A short last read leaves the source open, so it may be asked again after its end and
            // has to report ended once more.
            if (ended) {
                pageDone_ = true;
                break;
            }
            ++linesDone_;
            lineOffset_ = 0;
        }
        // Reads need not match lines: with 318 bytes per line a read of 1000 takes three lines and
        // 46 bytes, and the next begins with the other 272.
        ULONG n = std::min(cb - filled, bpl - lineOffset_);
        std::memcpy(out + filled, line_.data() + lineOffset_, n);
        filled += n;
        lineOffset_ += n;
    }
    if (pcbActual) *pcbActual = filled;
    // Only the read that returns nothing releases the source.
    if (filled == 0 && pageDone_) EndScan();
    return kNoError;
}

}  // namespace scanner
