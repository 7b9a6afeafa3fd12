// The devices behind the SCL engine, as the provider builds them.
#pragma once

#include "scanner/page_image.h"
#include "scanner/scanner.h"
#include "scanner/scl_engine.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace scanner {

struct Faults {
    bool missing = false;
    bool inUse = false;
    int writeRefused = 0;
    int readFails = 0;
    int shortReply = 0;
    bool zeroLines = false;
    bool zeroBytes = false;
    int earlyEnd = 0;
    bool endless = false;
    int slowResetMs = 0;
    int resetFails = 0;
    int jam = 0;
    int disconnect = 0;
    bool closeFails = false;
};
Faults ParseFaults(const std::map<std::string, std::string> &options);
int OptionInt(const std::map<std::string, std::string> &options, const std::string &key, int fallback);

// What lasts between the opens of one configured name: the feeder's sheets,
// the pages, whether the device is open.
struct Unit {
    DeviceConfig config;
    Faults faults;
    std::mutex mutex;
    bool open = false;
    int feederSheets = 0;
    int sheetsFed = 0;
    int bedWidth = 2550, bedLength = 4200;
    bool pagesLoaded = false;
    std::vector<std::shared_ptr<const PageImage>> pages;
};

std::unique_ptr<ScanBackend> MakeSimulatorBackend(Unit &unit, APIRET *rc);
std::unique_ptr<ScanBackend> MakeSaneBackend(Unit &unit, APIRET *rc);

}  // namespace scanner
