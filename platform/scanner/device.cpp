// The dos::Device behind a scanner name: the SCL engine over a backend, the
// transport faults, and the transcript of everything that crossed it.
#include "scanner/backends.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <thread>

namespace scanner {

namespace {

// Device names and option keywords match without regard to case by being upper-cased first. The
// cast matters because toupper is undefined for a negative char.
std::string Upper(std::string s) {
    for (char &c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Process-wide lookup by upper-cased name. Units are weak so that the registry doesn't keep them
// alive once their provider and open devices are gone; transcripts are owned here, so they can
// still be read after the device is closed.
struct Registry {
    std::mutex mutex;
    std::map<std::string, std::weak_ptr<Unit>> units;
    std::map<std::string, std::shared_ptr<Transcript>> transcripts;
};

Registry &Reg() {
    static Registry registry;
    return registry;
}

// Transcripts are appended on the scan thread and read by tests; one lock.
std::mutex &TranscriptMutex() {
    static std::mutex m;
    return m;
}

// Uses the steady clock, so a change of the system time can't make a wait run short or long.
class RealClock : public Clock {
public:
    std::chrono::milliseconds Now() override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
    void Sleep(std::chrono::milliseconds d) override { std::this_thread::sleep_for(d); }
};

std::mutex &ClockMutex() {
    static std::mutex m;
    return m;
}
// Read or written only with ClockMutex held. Stays empty until a clock is set or first asked for.
std::shared_ptr<Clock> &ClockSlot() {
    static std::shared_ptr<Clock> clock;
    return clock;
}

// One open of a unit. Calls pass to the engine unless a configured fault takes their place, and
// the outcome goes into the transcript either way.
class ScannerDevice : public dos::Device {
public:
    ScannerDevice(std::shared_ptr<Unit> unit, std::unique_ptr<ScanBackend> backend,
                  std::shared_ptr<Transcript> transcript)
        : unit_(std::move(unit)), faults_(unit_->faults), backend_(std::move(backend)),
          engine_(*backend_, EngineQuirks{ULONG(std::max(0, faults_.shortReply)), faults_.zeroLines,
                                          faults_.zeroBytes, faults_.endless}),
          transcript_(std::move(transcript)) {}

    // A device dropped without Close still frees its unit, but leaves no Close entry in the
    // transcript.
    ~ScannerDevice() override { Release(); }

    APIRET Write(const void *buffer, ULONG cb, ULONG *pcbActual) override {
        ULONG done = 0;
        // The counter goes up before the comparison, so faults count from 1: with writeRefused at
        // 3 the third write fails and never reaches the engine, and 0 matches no write.
        APIRET rc = ++writes_ == faults_.writeRefused ? kErrorWriteFault
                                                      : engine_.Write(buffer, cb, &done);
        if (rc != kNoError) done = 0;
        if (pcbActual) *pcbActual = done;
        // All cb bytes are kept even for a failed write, so the transcript shows what the caller
        // tried to send.
        Record({TranscriptEntry::Write, std::string(static_cast<const char *>(buffer), cb), 0, done, rc});
        return rc;
    }

    APIRET Read(void *buffer, ULONG cb, ULONG *pcbActual) override {
        ULONG done = 0;
        APIRET rc = ++reads_ == faults_.readFails ? kErrorReadFault : engine_.Read(buffer, cb, &done);
        // Only the injected fault forces the count to zero; when the engine itself fails, the
        // count it gave is passed on.
        if (rc != kNoError && faults_.readFails == reads_) done = 0;
        if (pcbActual) *pcbActual = done;
        RecordRead(buffer, cb, done, rc);
        return rc;
    }

    APIRET Close() override {
        // A failing close still releases the unit, so the name can be opened again.
        APIRET rc = faults_.closeFails ? kErrorGenFailure : kNoError;
        Record({TranscriptEntry::Close, {}, 0, 0, rc});
        Release();
        return rc;
    }

private:
    void Record(TranscriptEntry e) {
        std::lock_guard<std::mutex> lock(TranscriptMutex());
        transcript_->entries.push_back(std::move(e));
    }
    // Folds a run of reads with the same size asked, size returned and result into one entry,
    // which keeps a polling loop from flooding the transcript. The bytes aren't compared: the
    // entry holds those of the first read, at most 64 of them.
    void RecordRead(const void *buffer, ULONG asked, ULONG done, APIRET rc) {
        std::lock_guard<std::mutex> lock(TranscriptMutex());
        auto &entries = transcript_->entries;
        if (!entries.empty()) {
            TranscriptEntry &last = entries.back();
            if (last.kind == TranscriptEntry::Read && last.asked == asked && last.returned == done &&
                last.rc == rc) {
                ++last.count;
                return;
            }
        }
        entries.push_back({TranscriptEntry::Read,
                           std::string(static_cast<const char *>(buffer), std::min<ULONG>(done, 64)), asked,
                           done, rc});
    }
    // Runs from both Close and the destructor. Without the flag, destroying a closed device would
    // clear the open mark that a later open of the same unit had set.
    void Release() {
        if (released_) return;
        released_ = true;
        std::lock_guard<std::mutex> lock(unit_->mutex);
        unit_->open = false;
    }

    std::shared_ptr<Unit> unit_;
    // faults_ and backend_ must stay declared before engine_: members are built in declaration
    // order and engine_ is made from both. It is also destroyed before the backend it refers to.
    Faults faults_;
    std::unique_ptr<ScanBackend> backend_;
    SclEngine engine_;
    std::shared_ptr<Transcript> transcript_;
    int writes_ = 0, reads_ = 0;
    bool released_ = false;
};

// Claims the unit, builds its backend and wraps both in a device. On failure it returns null with
// the reason in *rc.
std::unique_ptr<dos::Device> OpenUnit(const std::shared_ptr<Unit> &unit, APIRET *rc) {
    auto transcript = std::make_shared<Transcript>();
    transcript->device = unit->config.name;
    {
        // The new transcript replaces the last one before any check, so a refused open can be
        // looked up too.
        std::lock_guard<std::mutex> lock(Reg().mutex);
        Reg().transcripts[Upper(unit->config.name)] = transcript;
    }
    // May run with the unit's mutex held, as in the check below, so the transcript lock nests
    // inside the unit lock. Taking them the other way round elsewhere could deadlock.
    auto fail = [&](APIRET code) -> std::unique_ptr<dos::Device> {
        std::lock_guard<std::mutex> lock(TranscriptMutex());
        transcript->entries.push_back({TranscriptEntry::Open, {}, 0, 0, code});
        *rc = code;
        return nullptr;
    };
    if (unit->faults.missing) return fail(kErrorFileNotFound);
    if (unit->faults.inUse) return fail(kErrorSharingViolation);
    {
        // Test and set happen under one lock, so of two simultaneous opens only one gets the unit.
        std::lock_guard<std::mutex> lock(unit->mutex);
        if (unit->open) return fail(kErrorSharingViolation);
        unit->open = true;
    }
    APIRET brc = kNoError;
    std::unique_ptr<ScanBackend> backend = unit->config.kind == DeviceKind::Sane
                                               ? MakeSaneBackend(*unit, &brc)
                                               : MakeSimulatorBackend(*unit, &brc);
    if (!backend) {
        // The unit was claimed before the backend was built; give it back, or each later open
        // would be a sharing violation.
        std::lock_guard<std::mutex> lock(unit->mutex);
        unit->open = false;
        return fail(brc ? brc : kErrorOpenFailed);
    }
    {
        std::lock_guard<std::mutex> lock(TranscriptMutex());
        transcript->entries.push_back({TranscriptEntry::Open, {}, 0, 0, kNoError});
    }
    *rc = kNoError;
    return std::make_unique<ScannerDevice>(unit, std::move(backend), transcript);
}

}  // namespace

// Gives the fallback when the key is absent, empty or doesn't start with a number. Text after the
// digits is ignored, so "12abc" gives 12.
int OptionInt(const std::map<std::string, std::string> &options, const std::string &key, int fallback) {
    auto it = options.find(key);
    if (it == options.end() || it->second.empty()) return fallback;
    char *end = nullptr;
    long v = std::strtol(it->second.c_str(), &end, 10);
    if (end == it->second.c_str()) return fallback;
    // long may be wider than int, so the value is clamped before it is narrowed.
    return int(std::clamp<long>(v, -1000000000L, 1000000000L));
}

// Reads the "fault." keys that ScannersFromConfig writes. A flag is on for any nonzero number;
// counts below zero become 0, which means off.
Faults ParseFaults(const std::map<std::string, std::string> &o) {
    Faults f;
    auto flag = [&](const char *name) { return OptionInt(o, std::string("fault.") + name, 0) != 0; };
    auto num = [&](const char *name) { return std::max(0, OptionInt(o, std::string("fault.") + name, 0)); };
    f.missing = flag("missing");
    f.inUse = flag("in-use");
    f.writeRefused = num("write-refused");
    f.readFails = num("read-fails");
    f.shortReply = num("short-reply");
    f.zeroLines = flag("zero-lines");
    f.zeroBytes = flag("zero-bytes");
    f.earlyEnd = num("early-end");
    f.endless = flag("endless");
    f.slowResetMs = num("slow-reset");
    f.resetFails = num("reset-fails");
    f.jam = num("jam");
    f.disconnect = num("disconnect");
    f.closeFails = flag("close-fails");
    return f;
}

std::vector<DeviceConfig> DefaultScannerConfig() {
    return {DeviceConfig{"HPDEMO", DeviceKind::Simulator, {}}};
}

namespace {

std::string Trim(const std::string &s) {
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// "k=v;k=v" into options; a word without '=' counts as "word=1".
void AddOptions(const std::string &text, std::map<std::string, std::string> *options) {
    size_t start = 0;
    // The <= admits an empty last item after a trailing ';', which is then skipped.
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        std::string item = Trim(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (!item.empty()) {
            // Splits at the first '=', so a value may hold more of them: "a=b=c" sets a to "b=c".
            // A repeated key keeps its last value.
            size_t eq = item.find('=');
            if (eq == std::string::npos)
                (*options)[item] = "1";
            else
                (*options)[Trim(item.substr(0, eq))] = Trim(item.substr(eq + 1));
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
}

}  // namespace

// Collects the simulator settings first, since they are the base for each simulator among the
// scanners; SANE devices don't get them.
std::vector<DeviceConfig> ScannersFromConfig(const std::vector<ConfigEntry> &scanners,
                                             const std::vector<ConfigEntry> &simulator) {
    std::map<std::string, std::string> simBase;
    for (const auto &[key, value] : simulator) {
        if (Upper(key) != "FAULT") {
            simBase[Trim(key)] = Trim(value);
            continue;
        }
        // Faults may be separated by commas or semicolons, with a value after a colon: "jam:2,
        // in-use" becomes fault.jam=2 and fault.in-use=1.
        std::string list = value;
        for (char &c : list)
            if (c == ',') c = ';';
        std::map<std::string, std::string> faults;
        AddOptions(list, &faults);
        for (const auto &[name, v] : faults) {
            size_t colon = name.find(':');
            if (colon == std::string::npos)
                simBase["fault." + name] = v;
            else
                simBase["fault." + Trim(name.substr(0, colon))] = Trim(name.substr(colon + 1));
        }
    }
    std::vector<DeviceConfig> out;
    for (const auto &[key, raw] : scanners) {
        std::string value = Trim(raw);
        // The kind ends at the first colon: "simulator:feeder=3" gives kind "simulator" and rest
        // "feeder=3".
        std::string kind = value.substr(0, value.find(':'));
        // Without a colon the kind is the whole value, and substr past its end would throw, hence
        // the size test.
        std::string rest = value.size() > kind.size() ? value.substr(kind.size() + 1) : std::string();
        DeviceConfig cfg;
        cfg.name = Upper(Trim(key));
        if (Upper(kind) == "SIMULATOR") {
            cfg.kind = DeviceKind::Simulator;
            // The base is copied first so that the scanner's own options override it.
            cfg.options = simBase;
            AddOptions(rest, &cfg.options);
        } else if (Upper(kind) == "SANE") {
            cfg.kind = DeviceKind::Sane;
            // The device name runs to the first ';', so it may contain colons itself.
            size_t semi = rest.find(';');
            cfg.options["device"] = Trim(rest.substr(0, semi));
            if (semi != std::string::npos) AddOptions(rest.substr(semi + 1), &cfg.options);
        } else {
            // An entry of an unknown kind is dropped and the rest are still used.
            continue;
        }
        out.push_back(std::move(cfg));
    }
    return out;
}

// The returned function shares ownership of the units, so feeder and open state last from one open
// to the next. Of two configurations whose names differ only in case, the later one wins.
dos::DeviceProvider MakeScannerProvider(const std::vector<DeviceConfig> &devices) {
    auto units = std::make_shared<std::map<std::string, std::shared_ptr<Unit>>>();
    for (const DeviceConfig &cfg : devices) {
        auto unit = std::make_shared<Unit>();
        unit->config = cfg;
        unit->faults = ParseFaults(cfg.options);
        unit->feederSheets = std::max(0, OptionInt(cfg.options, "feeder", 0));
        auto bed = cfg.options.find("bed");
        if (bed != cfg.options.end()) {
            int w = 0, l = 0;
            // Both sizes must parse and lie in 1..30000, otherwise the unit keeps its default bed.
            if (std::sscanf(bed->second.c_str(), "%dx%d", &w, &l) == 2 && w > 0 && l > 0 && w <= 30000 &&
                l <= 30000) {
                unit->bedWidth = w;
                unit->bedLength = l;
            }
        }
        std::string key = Upper(cfg.name);
        (*units)[key] = unit;
        std::lock_guard<std::mutex> lock(Reg().mutex);
        Reg().units[key] = unit;
    }
    return [units](const std::string &name, APIRET *rc) -> std::unique_ptr<dos::Device> {
        APIRET dummy = 0;
        if (!rc) rc = &dummy;
        *rc = kNoError;
        auto it = units->find(Upper(name));
        // An unknown name gives null with *rc still at no error, which sets it apart from a known
        // device that failed to open.
        if (it == units->end()) return nullptr;
        return OpenUnit(it->second, rc);
    };
}

// Sets the sheet count rather than adding to it. Returns false if no living unit has the name.
bool LoadFeeder(const std::string &name, int sheets) {
    std::shared_ptr<Unit> unit;
    {
        std::lock_guard<std::mutex> lock(Reg().mutex);
        auto it = Reg().units.find(Upper(name));
        // The strong pointer keeps the unit alive after the registry lock is dropped, so the two
        // locks are never held together here.
        if (it != Reg().units.end()) unit = it->second.lock();
    }
    if (!unit) return false;
    std::lock_guard<std::mutex> lock(unit->mutex);
    unit->feederSheets = std::max(0, sheets);
    return true;
}

// Includes refused writes. Takes no lock, so call it on a copy such as LastTranscript returns.
std::vector<std::string> Transcript::Writes() const {
    std::vector<std::string> out;
    for (const auto &e : entries)
        if (e.kind == TranscriptEntry::Write) out.push_back(e.bytes);
    return out;
}

Transcript LastTranscript(const std::string &name) {
    std::shared_ptr<Transcript> t;
    {
        std::lock_guard<std::mutex> lock(Reg().mutex);
        auto it = Reg().transcripts.find(Upper(name));
        if (it != Reg().transcripts.end()) t = it->second;
    }
    if (!t) return {};
    // Copied under the lock because an open device may still be appending.
    std::lock_guard<std::mutex> lock(TranscriptMutex());
    return *t;
}

std::chrono::milliseconds ManualClock::Now() { return std::chrono::milliseconds(ms_.load()); }
// Returns at once and only moves the time on, so code that waits on this clock doesn't really
// wait.
void ManualClock::Sleep(std::chrono::milliseconds d) { ms_ += d.count(); }
void ManualClock::Advance(std::chrono::milliseconds d) { ms_ += d.count(); }

void SetClock(std::shared_ptr<Clock> clock) {
    std::lock_guard<std::mutex> lock(ClockMutex());
    ClockSlot() = std::move(clock);
}

std::shared_ptr<Clock> GetClock() {
    std::lock_guard<std::mutex> lock(ClockMutex());
    // Also brings the real clock back after SetClock was given null. Callers that already hold a
    // clock keep the one they have.
    if (!ClockSlot()) ClockSlot() = std::make_shared<RealClock>();
    return ClockSlot();
}

}  // namespace scanner
