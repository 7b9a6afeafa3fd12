// The scanner devices that DosOpen reaches by name ("HPDEMO", "HPSCAN", ...).
// Each device speaks HP's Scanner Control Language: the program writes SCL
// commands, reads inquiry replies and image data.  Behind a name sits either
// the built-in simulator or a SANE device.
#pragma once

#include "base/os2def.h"
#include "dos/device.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace scanner {

// OS/2 return codes the devices give (one place, so tests name them too).
constexpr APIRET kNoError = 0;
constexpr APIRET kErrorFileNotFound = 2;       // device missing / unknown SANE device
constexpr APIRET kErrorAccessDenied = 5;
constexpr APIRET kErrorNotEnoughMemory = 8;
constexpr APIRET kErrorNotReady = 21;          // cover open
constexpr APIRET kErrorOutOfPaper = 28;        // feeder empty at start of scan
constexpr APIRET kErrorWriteFault = 29;        // command refused
constexpr APIRET kErrorReadFault = 30;         // read failed
constexpr APIRET kErrorGenFailure = 31;        // jam, disconnect, close failure
constexpr APIRET kErrorSharingViolation = 32;  // device already open
constexpr APIRET kErrorNotSupported = 50;
constexpr APIRET kErrorInvalidParameter = 87;
constexpr APIRET kErrorInterrupt = 95;         // scan cancelled
constexpr APIRET kErrorDeviceInUse = 99;
constexpr APIRET kErrorOpenFailed = 110;

enum class DeviceKind { Simulator, Sane };

// One configured device name.  Options (all text):
//  simulator: "pages"  folder of page images (PNM/PGM/PPM/PBM, PNG; sorted by
//                      name; sheet i uses image i modulo their count); absent
//                      = the built-in test chart
//             "dpi"    resolution of those images (default 300)
//             "feeder" sheets in the document feeder (absent/0 = flatbed only)
//             "bed"    largest window "WxL" in 1/300 inch (default 2550x4200)
//             "fault.<name>" = value, see below
//  sane:      "device" SANE device name ("test:0", "hp:/dev/sg0", "escl:...")
//             "source" "Flatbed" or "ADF" (matched against the backend's list)
//             "sane.<option>" = value: any other SANE option, set by name
//
// Faults of the simulator (fault.<name>=value; counts start at 1 and are
// counted per open, except sheets, which count feeder sheets):
//  missing=1        DosOpen fails with kErrorFileNotFound
//  in-use=1         DosOpen fails with kErrorSharingViolation
//  write-refused=k  the k-th write fails with kErrorWriteFault
//  read-fails=k     the k-th read fails with kErrorReadFault
//  short-reply=n    inquiry replies are cut to n bytes
//  zero-lines=1     inquiry 1026 answers 0
//  zero-bytes=1     inquiry 1025 answers 0
//  early-end=n      each page ends after n lines (fewer than reported)
//  endless=1        a page never ends: lines past the reported count follow
//  slow-reset=ms    ESC E takes that long (through the Clock below)
//  reset-fails=k    the k-th ESC E of an open fails with kErrorWriteFault
//  jam=k            feeder sheet k jams: its start scan fails, kErrorGenFailure
//  disconnect=n     the device goes away after n lines of the first page:
//                   every later read/write fails with kErrorGenFailure
//  close-fails=1    DosClose fails with kErrorGenFailure
struct DeviceConfig {
    std::string name;
    DeviceKind kind = DeviceKind::Simulator;
    std::map<std::string, std::string> options;
};

// The embedded default: "HPDEMO", a simulated flatbed with the test chart.
std::vector<DeviceConfig> DefaultScannerConfig();

// Devices from the platform configuration's text entries:
//   scanners:  NAME=simulator[:k=v;k=v...]   NAME=sane:<sane device>[;k=v...]
//   simulator: options every simulated device starts from (pages, dpi,
//              feeder, bed, fault.<name>), and fault=<name>[:<value>],...
// Entries of another kind are skipped.
using ConfigEntry = std::pair<std::string, std::string>;
std::vector<DeviceConfig> ScannersFromConfig(const std::vector<ConfigEntry> &scanners,
                                             const std::vector<ConfigEntry> &simulator);

// The provider that dos asks for a bare device name.  Names match without
// regard to case.  Every device is exclusive: a second open while one is
// open fails with kErrorSharingViolation.
dos::DeviceProvider MakeScannerProvider(const std::vector<DeviceConfig> &devices);

// Puts n sheets into the document feeder of a simulated device created by a
// provider (the feeder keeps its sheets across opens).  False if unknown.
bool LoadFeeder(const std::string &name, int sheets);

// What a device saw, from its open to its close.  Reads that repeat the one
// before (same size asked, same size returned, same code) are one entry with
// a count, so that a long feeder job's transcript does not grow per line.
struct TranscriptEntry {
    enum Kind { Open, Write, Read, Close } kind;
    std::string bytes;     // write: all bytes; read: the first 64 bytes of the first read
    ULONG asked = 0;       // read: bytes asked for
    ULONG returned = 0;    // bytes written or read
    APIRET rc = 0;
    ULONG count = 1;       // read: how many reads in a row were alike
};
struct Transcript {
    std::string device;
    std::vector<TranscriptEntry> entries;
    std::vector<std::string> Writes() const;  // the written commands in order
};
// The transcript of the last device opened under that name (empty if none).
Transcript LastTranscript(const std::string &name);

// Delays of the devices (slow reset) go through this clock, so a test can
// advance time instead of sleeping.  The program's own time functions must
// read the same clock for a timing rule to be tested end to end.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::milliseconds Now() = 0;
    virtual void Sleep(std::chrono::milliseconds duration) = 0;
};
class ManualClock : public Clock {
public:
    std::chrono::milliseconds Now() override;
    void Sleep(std::chrono::milliseconds duration) override;  // advances Now
    void Advance(std::chrono::milliseconds duration);

private:
    std::atomic<long long> ms_{0};
};
void SetClock(std::shared_ptr<Clock> clock);  // nullptr = the real clock
std::shared_ptr<Clock> GetClock();

// The built-in chart, drawn at 300 dpi on white.  A solid black block lies
// at x, y, width, length (1/300 inch) so tests know where black must be.
struct ChartRect {
    int x, y, cx, cy;
};
constexpr ChartRect kChartBlackBlock{150, 150, 300, 300};
constexpr ChartRect kChartWhiteArea{1500, 150, 600, 300};

}  // namespace scanner
