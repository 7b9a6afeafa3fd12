// The SCL engine shared by every scanner device: it parses the command
// bytes, keeps the scanner's settings, answers inquiries and hands out the
// page's lines.  The device behind it (simulator, SANE) is a ScanBackend.
//
// Our dialect:
//  ESC E                   reset: settings to their defaults, scan abandoned
//  ESC * <group> (<value><letter>)...   lower-case letters chain, the
//                          upper-case one ends the sequence
//  group a: T data type (0 line art, 3 halftone, 4 grey, 5 colour), G bits
//           per pixel (1; 4 or 8 for grey; 24), R/S x/y resolution (dpi),
//           E/F x/y scale (percent), L brightness, K contrast (-127..127),
//           M mirror, I inverse image, B option B (dither line art)
//  group f: X/Y window position, P/Q window width/length (1/300 inch),
//           S scan (0 = start the page)
//  group u: E grey matrix (0 luminance, 1 green channel only)
//  group s: E inquire present value, L minimum, H maximum of an id
//  Inquiry ids: a setting's id is 10241 + 32 x (group - 'a') + letter
//  (x resolution 'aR' = 10323); device values 256 errors queued, 261
//  oldest error (reading pops it, -1 when none), 1024 pixels per line, 1025
//  bytes per line, 1026 lines, 1027 document feeder holds a sheet (1/0).
//  Replies: ESC*s<id>d<value>V (present), k (minimum), g (maximum);
//  ESC*s<id>dN when the id is unknown.  One reply per read: the read after
//  an inquiry returns it (cut to the size asked for).
//  Errors queued: 0 command format, 1 unrecognised command, 2 parameter,
//  3 illegal window, 1024 paper jam, 1025 feeder empty, 1026 device I/O.
//
// Polarity: with no inverse image the data is density (1-bit: 1 = black;
// grey and colour: 0 = white); ESC*a1I gives intensity (0 = black).
//
// Geometry (window clamped to the device's bed first):
//   pixels = W x xres x xscale / 30000, rounded down to whole bytes
//            (a multiple of 8 at 1 bit, of 2 at 4 bits)
//   lines  = L x yres x yscale / 30000
//   bytes per line = pixels x bits / 8
// so that the program's width, bytes per line x 8 / bits, is exactly the
// number of pixels delivered.  Output pixel i of line j samples the window
// at x + (i + 1/2) x 30000 / (xres x xscale), same for y.
#pragma once

#include "base/os2def.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace scanner {

struct SclState {
    int dataType = 0;
    int bitsPerPixel = 1;
    int x = 0, y = 0;
    int width = 2550, length = 3300;  // 1/300 inch
    int xRes = 300, yRes = 300;
    int xScale = 100, yScale = 100;
    int brightness = 0, contrast = 0;
    int mirror = 0;
    int invert = 0;
    int optionB = 0;
    int matrix = 0;
    bool operator==(const SclState &) const = default;
};

struct Geometry {
    ULONG pixelsPerLine = 0;
    ULONG lines = 0;
    ULONG bytesPerLine = 0;
};

// The window in 1/300 inch after clamping to a bed of bedWidth x bedLength.
struct Window {
    int x, y, cx, cy;
};
Window ClampWindow(const SclState &s, int bedWidth, int bedLength);
Geometry ComputeGeometry(const SclState &s, int bedWidth, int bedLength);

// SCL error numbers.
enum SclError {
    kSclFormatError = 0,
    kSclUnknownCommand = 1,
    kSclParameterError = 2,
    kSclIllegalWindow = 3,
    kSclPaperJam = 1024,
    kSclFeederEmpty = 1025,
    kSclDeviceError = 1026,
};

// Gives one line of the page at a time, already in the SCL format.
class LineSource {
public:
    virtual ~LineSource() = default;
    // Fills bytesPerLine bytes.  *ended = true (and nothing filled) when the
    // page has no more lines.
    virtual APIRET ReadLine(BYTE *line, bool *ended) = 0;
    // Called once the engine needs no more lines of this page.
    virtual void Finish() {}
};

class ScanBackend {
public:
    virtual ~ScanBackend() = default;
    virtual APIRET Reset() = 0;
    // 1 when the document feeder holds a sheet, 0 otherwise; may queue an
    // SCL error through *sclError (-1 = none).
    virtual int FeederState(const SclState &s, const Geometry &g, int *sclError) = 0;
    virtual APIRET StartScan(const SclState &s, const Geometry &g,
                             std::unique_ptr<LineSource> *source, int *sclError) = 0;
    virtual bool Connected() const { return true; }
    virtual int BedWidth() const { return 2550; }
    virtual int BedLength() const { return 4200; }
};

// Deviations a test device may ask the engine for.
struct EngineQuirks {
    ULONG replyLimit = 0;          // cut inquiry replies to this many bytes
    bool zeroLines = false;
    bool zeroBytesPerLine = false;
    bool endless = false;          // keep delivering lines past the page
};

class SclEngine {
public:
    explicit SclEngine(ScanBackend &backend, EngineQuirks quirks = {});
    ~SclEngine();

    APIRET Write(const void *buffer, ULONG cb, ULONG *pcbActual);
    APIRET Read(void *buffer, ULONG cb, ULONG *pcbActual);

    const SclState &State() const { return state_; }
    Geometry CurrentGeometry() const;
    const std::deque<int> &Errors() const { return errors_; }
    bool Scanning() const { return source_ != nullptr; }

private:
    APIRET Command(char group, char letter, int value, bool hasValue);
    APIRET Set(char group, char letter, int value);
    void Inquire(char kind, int id);
    void EndScan();
    void PushError(int e);

    ScanBackend &backend_;
    EngineQuirks quirks_;
    SclState state_;
    std::deque<int> errors_;

    // Parser state survives between writes.
    enum class Parse { Text, Escape, Group, Value } parse_ = Parse::Text;
    char group_ = 0;
    std::string value_;

    std::string reply_;
    bool replyPending_ = false;

    std::unique_ptr<LineSource> source_;
    Geometry scanGeometry_;
    ULONG linesDone_ = 0;
    std::vector<BYTE> line_;
    ULONG lineOffset_ = 0;   // bytes of line_ already handed out
    bool pageDone_ = false;  // the next read returns no bytes
};

}  // namespace scanner
