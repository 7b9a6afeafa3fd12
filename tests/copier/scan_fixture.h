// Harness of the scan-pass tests: a recording object window stands in the
// place of the main dialog and keeps the worker's posts, a manual clock
// drives the scanner and DosSleep, and Run() starts ScanThread on a worker
// the way StartScanThread does.
#pragma once

#include "copier_fixture.h"

#include "copier/job.h"
#include "copier/settings.h"
#include "scanner/scanner.h"

#include <memory>
#include <string>
#include <vector>

// One post the worker made to the recording window; the text of an error
// or of a file being saved is copied and the shared copy freed.
struct Posted {
    ULONG msg;
    ULONG mp1;
    ULONG mp2;
    std::string text;
};

class ScanFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A B&W Letter copy job at 100 %.
    static JOBATTR CopyJob(USHORT usRes = 300, USHORT cCopies = 1);

    // Runs one pass on pszDevice on a worker thread and collects what it
    // posts until it has ended.
    void Run(const JOBATTR &ja, const char *pszDevice);

    std::vector<const Posted *> Of(ULONG msg) const;
    size_t Count(ULONG msg) const { return Of(msg).size(); }
    // The end-of-pass status, -99 unless exactly one UM_SCANDONE came.
    SHORT Status() const;

    ScratchDir dir;
    std::shared_ptr<scanner::ManualClock> clock;
    std::vector<Posted> posted;
    HWND hwndSaved = 0;
    bool fStarted = false;
    SETTINGS settingsSaved;
};
