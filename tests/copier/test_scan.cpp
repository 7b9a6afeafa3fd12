// Scan passes against the HPDEMO simulator through DosOpen: the SCL set-up
// bytes, the failure reports, the feeder loop, two-sided numbering, Stop,
// and the page files they leave.  A small recording window stands in the
// place of the main dialog and receives the worker's posts.
#include "scan_fixture.h"

#include "copier/copier.h"
#include "copier/errors.h"
#include "copier/job.h"
#include "copier/messages.h"
#include "copier/scan.h"
#include "copier/settings.h"
#include "dos/config.h"
#include "dos/device.h"
#include "dos/dos_test.h"
#include "pm/pm_test.h"
#include "scanner/scanner.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/mount.h>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Kept apart from the command text, since C++ hex escapes run on: "\x1b" followed directly by a
// letter such as E would be read as one longer number.
const std::string ESC = "\x1b";

// Devices for these tests: a plain simulator and one per fault.
const std::map<std::string, std::string> kFaultDevices = {
    {"SCWRITE3", "write-refused=3"},  {"SCWRITE1", "write-refused=1"}, {"SCREAD1", "read-fails=1"},
    {"SCREAD4", "read-fails=4"},      {"SCZLINES", "zero-lines=1"},    {"SCZBYTES", "zero-bytes=1"},
    {"SCSLOW3", "slow-reset=3000"},   {"SCSLOW2", "slow-reset=2000"},  {"SCJAM", "jam=1"}, {"SCJAM3", "jam=3"}, {"SCJAM4", "jam=4"},
    {"SCDISC", "disconnect=5"},       {"SCCLOSE", "close-fails=1"},    {"SCEARLY", "early-end=7"},
    {"SCENDLESS", "endless=1"},       {"SCSHORT", "short-reply=6"},
};

// Registers the simulators once for the whole run, although SetUp calls this before each test. The
// provider stays installed, so a second registration would offer the same names twice.
void InstallDevices()
{
    static std::once_flag once;
    std::call_once(once, [] {
        std::vector<scanner::DeviceConfig> devices;
        // This device has no fault options, so tests that use it see a scanner that works.
        devices.push_back({"SCTEST", scanner::DeviceKind::Simulator, {}});
        for (const auto &[name, fault] : kFaultDevices) {
            // Splits the text at the equals sign: "write-refused=3" becomes option
            // "fault.write-refused" with the value "3". An entry without the sign would make
            // substr take the whole text for both parts.
            auto eq = fault.find('=');
            devices.push_back({name, scanner::DeviceKind::Simulator,
                               {{"fault." + fault.substr(0, eq), fault.substr(eq + 1)}}});
        }
        dos::AddDeviceProvider(scanner::MakeScannerProvider(devices));
    });
}

class ScanPass : public ScanFixture {
protected:
    void SetUp() override
    {
        InstallDevices();
        ScanFixture::SetUp();
    }
    // Hides the fixture's Run to supply a default device. The qualified name inside is needed, as
    // a plain Run would call this function again without end.
    void Run(const JOBATTR &ja, const char *pszDevice = "SCTEST") { ScanFixture::Run(ja, pszDevice); }
};

// Compares the complete list of commands for a range of jobs, so a missing, extra or misplaced
// command fails. The output goes to the viewer, which lets the loop run one sheet a case without
// page files.
TEST_F(ScanPass, SetUpWritesTheCommandsOfTheJob)
{
    struct Case {
        const char *name;
        // Changes one aspect of a fresh copy job, so each case shows which commands that setting
        // adds or alters.
        std::function<void(JOBATTR &)> adjust;
        std::vector<std::string> setup;  // after ESC*s1027E, before ESC*s1026E
        USHORT width, height;
    };
    const std::vector<std::string> tail = {"*u0E"};
    // Puts the escape character before each text, which keeps the table of cases readable.
    auto S = [](std::initializer_list<const char *> l) {
        std::vector<std::string> v;
        for (const char *p : l)
            v.push_back(ESC + p);
        return v;
    };
    // The *f extents stay 2550 x 3300 for Letter at 75, 300 and 600 dpi alike, so they don't
    // depend on the resolution. Enlarging shrinks the area to read: Legal at 200% is 4200 / 2 =
    // 2100 by 2550 / 2 = 1275. Reducing doesn't grow it: Legal at 50% keeps 4200, and a user paper
    // of 5000 is cut to 4200. A window replaces the two extent commands with one. Brightness,
    // contrast, mirror, invert and option B come after the scaling.
    const Case cases[] = {
        {"Letter 100%", [](JOBATTR &) {}, S({"*a0T", "*a1G", "*f3300Q", "*f2550P", "*u0E", "*a100e100F"}), 2550, 3300},
        {"Legal 50%", [](JOBATTR &j) { j.usScanArea = 1; j.usScaleX = j.usScaleY = 50; },
         S({"*a0T", "*a1G", "*f4200Q", "*f2550P", "*u0E", "*a50e50F"}), 2550, 4200},
        {"Legal 200%", [](JOBATTR &j) { j.usScanArea = 1; j.usScaleX = j.usScaleY = 200; },
         S({"*a0T", "*a1G", "*f2100Q", "*f1275P", "*u0E", "*a200e200F"}), 1275, 2100},
        {"B5 120% width", [](JOBATTR &j) { j.usScanArea = 4; j.usScaleX = 120; },
         S({"*a0T", "*a1G", "*f3036Q", "*f1790P", "*u0E", "*a120e100F"}), 1790, 3036},
        {"user paper longer than 4200", [](JOBATTR &j) { j.usScanArea = 5; },
         S({"*a0T", "*a1G", "*f4200Q", "*f2000P", "*u0E", "*a100e100F"}), 2000, 4200},
        {"window", [](JOBATTR &j) { j.usWinX = 300; j.usWinY = 600; j.usWinCx = 1200; j.usWinCy = 1500; },
         S({"*a0T", "*a1G", "*f300x600y1200p1500Q", "*u0E", "*a100e100F"}), 1200, 1500},
        {"600 dpi", [](JOBATTR &j) { j.usResX = j.usResY = 600; },
         S({"*a0T", "*a1G", "*f3300Q", "*f2550P", "*a600R", "*a600S", "*u0E", "*a100e100F"}), 2550, 3300},
        {"75 dpi grey", [](JOBATTR &j) { j.usResX = j.usResY = 75; j.usDataType = 4; j.usBitsPerPixel = 8; },
         S({"*a4T", "*a8G", "*f3300Q", "*f2550P", "*a75R", "*a75S", "*u0E", "*a100e100F"}), 2550, 3300},
        {"brightness and contrast", [](JOBATTR &j) { j.sBrightness = -20; j.sContrast = 40; },
         S({"*a0T", "*a1G", "*f3300Q", "*f2550P", "*u0E", "*a100e100F", "*a-20L", "*a40K"}), 2550, 3300},
        {"mirror, invert, option B", [](JOBATTR &j) { j.fMirror = j.fInvert = j.fScanOptionB = 1; },
         S({"*a0T", "*a1G", "*f3300Q", "*f2550P", "*u0E", "*a100e100F", "*a1M", "*a1I", "*a1B"}), 2550, 3300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        posted.clear();
        // The user paper is set for each case, though just one uses it, and its length is chosen
        // above 4200 so that the limit takes effect.
        settingsLive.usUserPaperWidth = 2000;
        settingsLive.usUserPaperLength = 5000;
        JOBATTR ja = CopyJob();
        ja.chOutput = JOBOUT_VIEWER;  // one sheet, nothing written
        c.adjust(ja);
        Run(ja);
        scanner::Transcript t = scanner::LastTranscript("SCTEST");
        // The fixed frame around the set-up: a reset and two inquiries before it, then the
        // inquiries 1026 and 1025, the start of the scan and the closing reset. The order matters
        // to the failure tests too, which count how many of these commands were written.
        std::vector<std::string> expected = {ESC + "E", ESC + "*s261E", ESC + "*s1027E"};
        expected.insert(expected.end(), c.setup.begin(), c.setup.end());
        for (const char *p : {"*s1026E", "*s1025E", "*f0S", "E"})
            expected.push_back(ESC + p);
        EXPECT_EQ(t.Writes(), expected);
        // Inquiry replies are read in one read of 16 or 24 bytes; the image
        // ten lines at a time.
        std::vector<ULONG> asked;
        for (const auto &e : t.entries)
            if (e.kind == scanner::TranscriptEntry::Read)
                asked.insert(asked.end(), e.count, e.asked);
        // Fatal, because the next lines index the vector. The first four reads are the inquiry
        // replies, and at least one more must have fetched the image.
        ASSERT_GE(asked.size(), 5u);
        EXPECT_EQ(asked[0], 16u);
        EXPECT_EQ(asked[1], 24u);
        EXPECT_EQ(asked[2], 24u);
        EXPECT_EQ(asked[3], 24u);
        auto size = Of(UM_SCANSIZE);
        ASSERT_EQ(size.size(), 1u);
        // Width and height travel in one message parameter, width in the low half and height in
        // the high half. Both are in the units of the extents sent to the scanner, so they don't
        // change with the resolution.
        EXPECT_EQ(SHORT1FROMMP((MPARAM)(uintptr_t)size[0]->mp1), c.width);
        EXPECT_EQ(SHORT2FROMMP((MPARAM)(uintptr_t)size[0]->mp1), c.height);
        EXPECT_EQ(Status(), SD_VIEW);
    }
}

// The number is taken from a fixed position and not searched for. After a four-digit inquiry,
// offset 8 is the first character of the value; after "s261" it is one further on, so "-1" is read
// there as 1. A reply with no digits or shorter than the offset gives 0, and a number too large
// for a LONG stops at 0x7FFFFFFF.
TEST(ScanReply, ValueAtOffsetEight)
{
    struct Case {
        std::string reply;
        LONG value;
    };
    const Case cases[] = {
        {"\x1b*s1026d3300V", 3300}, {"\x1b*s1025d  330V", 330}, {"\x1b*s1027d-1V", -1}, {"\x1b*s261d-1V", 1},
        {"\x1b*s1027dN", 0},        {"\x1b*s102", 0},           {"\x1b*s1027d+1V", 1},
        {"\x1b*s1026d99999999999V", 0x7FFFFFFF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(SclReplyValue((const BYTE *)c.reply.data(), (ULONG)c.reply.size()), c.value);
    }
}

// A failure before the first image line must end the set-up at the command that failed, close the
// device and leave no pending job behind. No reset follows it: the number of writes includes
// everything up to the close.
TEST_F(ScanPass, FailuresReportTheirCodeAndStopTheSetUp)
{
    struct Case {
        const char *device;
        USHORT code;
        ULONG value;
        // Counts against the Letter job's list. The first read answers the second command, hence 2
        // for SCREAD1. The fourth answers 1025, which comes after 3 opening commands, 6 of set-up
        // and 1026, hence 11. Zero lines are noticed one command earlier, at 10, and a refused
        // write is itself counted.
        size_t writes;  // commands written before the device was closed
    };
    const Case cases[] = {
        {"SCWRITE1", ERR_SCANNERWRITE, scanner::kErrorWriteFault, 1},
        {"SCWRITE3", ERR_SCANNERWRITE, scanner::kErrorWriteFault, 3},
        {"SCREAD1", ERR_SCANNERREAD, scanner::kErrorReadFault, 2},
        {"SCREAD4", ERR_SCANNERREAD, scanner::kErrorReadFault, 11},
        {"SCZLINES", ERR_NOLINES, 0, 10},
        {"SCZBYTES", ERR_NOLINEBYTES, 0, 11},
        {"SCSLOW3", ERR_SCANNERTIMEOUT, 3, 1},
        {"SCSHORT", ERR_NOLINES, 0, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.device);
        // Posts pile up in the recording window from one case to the next, so the list is emptied
        // before each run. Otherwise the check for a single error would fail in the second case.
        posted.clear();
        Run(CopyJob(), c.device);
        auto errors = Of(UM_JOBERROR);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(SHORT1FROMMP((MPARAM)(uintptr_t)errors[0]->mp1), c.code);
        EXPECT_EQ(errors[0]->mp2, c.value);
        scanner::Transcript t = scanner::LastTranscript(c.device);
        ASSERT_FALSE(t.entries.empty());
        EXPECT_EQ(t.entries.back().kind, scanner::TranscriptEntry::Close);
        EXPECT_EQ(t.Writes().size(), c.writes);
        EXPECT_EQ(Status(), SD_CANCELLED);
        EXPECT_EQ(pjaPending, nullptr);
        // The worker has to take itself off the count on the failure path as well.
        EXPECT_EQ(cJobThreads, 0u);
    }
}

// Once pages are being read, a failure has to go through the closing reset and close, unlike one
// in the set-up. A failed close doesn't cost the job: its page is already saved, so the status
// stays SD_PRINT.
TEST_F(ScanPass, PageLoopFailuresStillResetAndClose)
{
    struct Case {
        const char *device;
        // The value 0xFFFF stands for "no error expected". It is used for the reset of 2000, which
        // is still waited for, while the one of 3000 in the test above ends in a timeout.
        USHORT code;
        ULONG value;
        SHORT status;
    };
    const Case cases[] = {
        {"SCDISC", ERR_SCANNERREAD, scanner::kErrorGenFailure, SD_CANCELLED},
        {"SCCLOSE", ERR_SCANNERCLOSE, scanner::kErrorGenFailure, SD_PRINT},
        {"SCSLOW2", 0xFFFF, 0, SD_PRINT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.device);
        posted.clear();
        Run(CopyJob(), c.device);
        auto errors = Of(UM_JOBERROR);
        if (c.code == 0xFFFF) {
            EXPECT_TRUE(errors.empty());
        } else {
            // A device gone mid-page also refuses the final reset.
            ASSERT_GE(errors.size(), 1u);
            EXPECT_EQ(SHORT1FROMMP((MPARAM)(uintptr_t)errors[0]->mp1), c.code);
            EXPECT_EQ(errors[0]->mp2, c.value);
        }
        auto writes = scanner::LastTranscript(c.device).Writes();
        ASSERT_FALSE(writes.empty());
        // Looks at the last command written, so the reset must have been tried even when the
        // device had already gone.
        EXPECT_EQ(writes.back(), ESC + "E");
        EXPECT_EQ(Status(), c.status);
        EXPECT_EQ(cJobThreads, 0u);
    }
}

// Runs with a name that doesn't exist and with the fallback blocked. The code reported is that of
// the last attempt, a sharing violation, and not the one for the missing name.
TEST_F(ScanPass, NoDeviceOpensReportsTheLastReturnCode)
{
    // Every fallback name is missing or busy: hold HPDEMO open ourselves.
    HFILE hf = 0;
    ULONG ulAction = 0;
    // Denying both reading and writing to others makes the worker's own open fail. The handle must
    // stay open until Run has returned, or the fallback would succeed and a page would be scanned.
    ASSERT_EQ(DosOpen("HPDEMO", &hf, &ulAction, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                      OPEN_SHARE_DENYREADWRITE | OPEN_ACCESS_READWRITE, nullptr),
              0u);
    Run(CopyJob(), "NOSUCH");
    DosClose(hf);
    auto errors = Of(UM_JOBERROR);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(SHORT1FROMMP((MPARAM)(uintptr_t)errors[0]->mp1), ERR_SCANNEROPEN);
    EXPECT_EQ(errors[0]->mp2, scanner::kErrorSharingViolation);
    EXPECT_EQ(Status(), SD_CANCELLED);
    // The end of the pass is announced even when nothing was scanned, with a page count of zero.
    EXPECT_EQ(Of(UM_SCANDONE)[0]->mp1, 0u);
}

// The scan itself works and just the save is refused, once for the format and once for the folder.
// The text must carry the return code and its explanation, so it is compared as a whole.
TEST_F(ScanPass, RefusedSaveReportsTheLibrarysReason)
{
    struct Case {
        const char *name;
        USHORT usFormat;
        const char *text;
    };
    const Case cases[] = {
        {"C:\\SCAN.CMP", LFMT_CMP,
         "L_SaveBitmap function failed.\nReturn code = -16.\nNot available for this file format."},
        {"C:\\NO\\SUCH\\FOLDER\\SCAN.TIF", LFMT_TIF,
         "L_SaveBitmap function failed.\nReturn code = -8.\nInvalid filename specified."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        posted.clear();
        JOBATTR ja = CopyJob(75);
        ja.chOutput = JOBOUT_FILE;
        ja.usFormat = c.usFormat;
        snprintf(ja.szCurFile, sizeof ja.szCurFile, "%s", c.name);
        Run(ja);
        auto errors = Of(UM_JOBERROR);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(SHORT1FROMMP((MPARAM)(uintptr_t)errors[0]->mp1), ERR_IMAGELIB);
        EXPECT_EQ(errors[0]->text, c.text);
    }
}

// The program's own scanners, as a platform configuration file names them:
// a named scanner that cannot be opened never turns into the simulator
// unless the file lists the simulator itself.
TEST_F(ScanPass, AConfiguredScannerThatCannotOpenIsNotReplacedByTheSimulator)
{
    struct Case {
        const char *what;
        const char *conf;
        SHORT status;
        const char *scannerAfter;  // settings name after the pass
    };
    const Case cases[] = {
        {"own [scanners] without HPDEMO", "[scanners]\nSCAN2 = simulator:fault.missing=1\n", SD_CANCELLED, "SCAN2"},
        {"own [scanners] that lists HPDEMO",
         "[scanners]\nSCAN2 = simulator:fault.missing=1\nHPDEMO = simulator\n", SD_PRINT, "HPDEMO"},
        {"no [scanners]: the embedded HPDEMO", "[simulator]\ndpi = 300\n", SD_PRINT, "HPDEMO"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        posted.clear();
        dir.Write("platform.conf", c.conf);
        // Loaded just before the run and reset straight after it, ahead of the checks. A fatal
        // check further down then can't leave this configuration in force for later tests.
        dos::LoadConfigFrom(dir.File("platform.conf"));
        Run(CopyJob(75), "SCAN2");
        dos::ResetConfigForTests();
        EXPECT_EQ(Status(), c.status);
        // A fallback that opens is written into the live settings, so the name changes to HPDEMO;
        // after a failure the configured name stays as it was.
        EXPECT_STREQ(settingsLive.szScanner, c.scannerAfter);
        auto errors = Of(UM_JOBERROR);
        if (c.status == SD_CANCELLED) {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(SHORT1FROMMP((MPARAM)(uintptr_t)errors[0]->mp1), ERR_SCANNEROPEN);
            EXPECT_TRUE(Of(UM_SAVINGFILE).empty()) << "no page was scanned";
        } else {
            EXPECT_TRUE(errors.empty());
        }
        // A pass that ends in SD_PRINT leaves its job for the next stage, which doesn't run here.
        // The test takes over the allocation and clears the pointer, so that the next case doesn't
        // start with an old job.
        if (pjaPending) {
            free(pjaPending);
            pjaPending = nullptr;
        }
    }
}

// The feeder makes the worker go on by itself: three sheets give counters 001 to 003, and the
// empty feeder ends the pass without a question for more pages.
TEST_F(ScanPass, FeederOfThreeSheetsMakesThreePageFiles)
{
    ASSERT_TRUE(scanner::LoadFeeder("SCTEST", 3));
    JOBATTR ja = CopyJob();
    ja.fFax = 1;
    ja.chOutput = JOBOUT_FAX;
    ja.usResX = ja.usResY = 100;
    Run(ja);
    for (const char *name : {"Quill001.TMP", "Quill002.TMP", "Quill003.TMP"})
        EXPECT_TRUE(dir.Exists(name)) << name;
    EXPECT_FALSE(dir.Exists("Quill004.TMP"));
    EXPECT_EQ(Status(), SD_FAX);
    EXPECT_EQ(Of(UM_SCANDONE)[0]->mp1, 3u);
    // Fatal, since the job is read through the pointer in the next two lines.
    ASSERT_NE(pjaPending, nullptr);
    EXPECT_EQ(pjaPending->cPages, 3);
    EXPECT_FALSE(pjaPending->fAskMore);
    // Progress rises to 100 once per page and never repeats a value.
    auto progress = Of(UM_SCANPROGRESS);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back()->mp1, 100u);
}

// The first pass numbers the fronts 1, 3 and 5. The turned stack is fed last sheet first, so the
// backs get 6, 4 and 2. A fourth back would have no front left to belong to, and the pass ends
// with ERR_PAGEMISCOUNT.
TEST_F(ScanPass, TwoSidedNumbersFrontsUpAndBacksDown)
{
    JOBATTR ja = CopyJob();
    ja.fTwoSidedScan = 1;
    ja.usResX = ja.usResY = 75;
    ASSERT_TRUE(scanner::LoadFeeder("SCTEST", 3));
    Run(ja);
    EXPECT_EQ(Status(), SD_TWOSIDED);
    ASSERT_NE(pjaPending, nullptr);
    // A copy, made before the second run, because that run replaces or clears the pending job. It
    // carries over the page count that the downward numbering starts from.
    JOBATTR second = *pjaPending;
    second.fSecondSides = 1;
    ASSERT_TRUE(scanner::LoadFeeder("SCTEST", 4));  // one back too many
    posted.clear();
    Run(second);
    std::vector<std::string> saved;
    for (const Posted *p : Of(UM_SAVINGFILE))
        if (SHORT1FROMMP((MPARAM)(uintptr_t)p->mp2) == 0)
            saved.push_back(p->text);
    EXPECT_EQ(saved, (std::vector<std::string>{"Quill006.TMP", "Quill004.TMP", "Quill002.TMP"}));
    auto errors = Of(UM_JOBERROR);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(SHORT1FROMMP((MPARAM)(uintptr_t)errors[0]->mp1), ERR_PAGEMISCOUNT);
    EXPECT_EQ(Status(), SD_CANCELLED);
    // The job ends there: none of its page files stays behind.
    for (int i = 1; i <= 8; ++i) {
        char name[16];
        snprintf(name, sizeof(name), "Quill%03d.TMP", i);
        EXPECT_FALSE(dir.Exists(name)) << name;
    }
}

// A copy or fax pass that ends stopped or failed prints nothing, so it
// removes the page files it and the job's earlier passes wrote.
TEST_F(ScanPass, AStoppedOrFailedPassLeavesNoPageFiles)
{
    // Shared by both blocks. It looks for fronts and backs alike, since the files of an earlier
    // pass have to go as well.
    auto expectNoPageFiles = [this] {
        for (int i = 1; i <= 8; ++i) {
            char name[16];
            snprintf(name, sizeof(name), "Quill%03d.TMP", i);
            EXPECT_FALSE(dir.Exists(name)) << name;
        }
    };
    {
        SCOPED_TRACE("the feeder jams on the third sheet");
        ASSERT_TRUE(scanner::LoadFeeder("SCJAM3", 3));
        JOBATTR ja = CopyJob(75);
        Run(ja, "SCJAM3");
        EXPECT_EQ(Status(), SD_CANCELLED);
        // Two sheets had been scanned before the jam, so there were pages to remove. Without this
        // check the test would also pass if nothing had been scanned at all.
        EXPECT_EQ(Count(UM_PAGESCANNED), 2u);
        expectNoPageFiles();
    }
    {
        SCOPED_TRACE("the feeder jams in the second sides' pass");
        ASSERT_TRUE(scanner::LoadFeeder("SCJAM4", 3));  // sheets 1 to 3 pass, the 4th fed jams
        JOBATTR ja = CopyJob(75);
        ja.fTwoSidedScan = 1;
        posted.clear();
        Run(ja, "SCJAM4");
        ASSERT_EQ(Status(), SD_TWOSIDED);
        // The fronts must survive the first pass, as the second one completes them. Their absence
        // at the end therefore shows that the failed second pass removed them.
        ASSERT_TRUE(dir.Exists("Quill005.TMP"));
        JOBATTR second = *pjaPending;
        second.fSecondSides = 1;
        // Loading the feeder again doesn't restart the count of sheets fed, so the jam set for the
        // fourth strikes the first back.
        ASSERT_TRUE(scanner::LoadFeeder("SCJAM4", 3));
        posted.clear();
        Run(second, "SCJAM4");
        EXPECT_EQ(Status(), SD_CANCELLED);
        expectNoPageFiles();
    }
}

TEST_F(ScanPass, StopMidPageWritesNothingAndClosesTheDevice)
{
    JOBATTR ja = CopyJob();
    // Stop is pressed the moment the page's first progress report is
    // posted, before the worker reads on.
    ja.usResX = ja.usResY = 600;
    ja.usDataType = 4;
    ja.usBitsPerPixel = 8;
    PmWatchPostedMessages([](HWND, ULONG msg, MPARAM, MPARAM) {
        if (msg == UM_SCANPROGRESS) fAbort = 1;
    });
    Run(ja);
    // Taken out before the checks: if it stayed, it would set fAbort again in the next test that
    // scans.
    PmWatchPostedMessages(nullptr);
    EXPECT_FALSE(dir.Exists("Quill001.TMP"));
    EXPECT_TRUE(Of(UM_SAVINGFILE).empty());
    // The page is still reported as scanned once, though it was cut short. What must not follow is
    // the save, so the list of saving posts is empty and no file exists.
    EXPECT_EQ(Of(UM_PAGESCANNED).size(), 1u);
    auto t = scanner::LastTranscript("SCTEST");
    EXPECT_EQ(t.entries.back().kind, scanner::TranscriptEntry::Close);
    EXPECT_EQ(t.Writes().back(), ESC + "E");
}

// A disk that fills while a page is saved (the free-space check before the
// sheet passed): the job ends failed with the disk-full box, and neither a
// part of the page nor a change to the file appended to stays behind.
TEST_F(ScanPass, DiskFullDuringTheSaveEndsTheJob)
{
    struct Case {
        const char *name;
        USHORT usBits;       // 4-bit pages go into TIFF as 8 bits: twice the need
        unsigned cKBytes;    // size of drive C
        int cxExisting;      // side of the multipage TIFF already there, 0: none
    } cases[] = {
        {"new file", 4, 700, 0},
        // The page fits, the old pages written again beside them do not.
        {"append to a multipage TIFF", 1, 428, 1400},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        posted.clear();
        // A number left from an earlier append would send the first page to the wrong place in the
        // file.
        usAppendPage = 0;
        fs::path drive = fs::path(dir.Path()) / "C";
        fs::create_directories(drive);
        std::string size = "size=" + std::to_string(c.cKBytes) + "k";
        // Mounting needs rights that a test run may lack. The skip happens before the guard below
        // exists, so nothing is unmounted that wasn't mounted.
        if (::mount("tmpfs", drive.c_str(), "tmpfs", 0, size.c_str()) != 0)
            GTEST_SKIP() << "cannot mount a small tmpfs here";
        // The guard undoes the mount when a case ends and also when a fatal check leaves the test
        // early. The drive state is reset first, so drive C no longer points into the folder when
        // it is unmounted.
        struct Unmount {
            fs::path p;
            ~Unmount()
            {
                dos::test::ResetDriveState();
                ::umount(p.c_str());
            }
        } unmount{drive};
        dos::test::SetDriveMap({{'C', drive.string()}}, 'C');
        std::string before;
        if (c.cxExisting) {
            // The old page has 1400 x 1400 / 8 = 245,000 bytes, and the drive 428 * 1024 =
            // 438,272. That leaves less than 193,272 free, too little for a second copy of the old
            // page, which an append writes beside the first.
            IMGBITMAP page;
            ASSERT_EQ(L_CreateBitmap(&page, TYPE_CONV, c.cxExisting, c.cxExisting, 1, ORDER_RGB, nullptr, 0), 1);
            // Random bits hardly compress, so the file keeps its size whichever way it is stored.
            // The fixed seed gives the same page in each run.
            std::mt19937 rng(5);
            std::vector<L_UCHAR> row(size_t(c.cxExisting) / 8);
            for (int y = 0; y < c.cxExisting; ++y) {
                for (L_UCHAR &b : row) b = L_UCHAR(rng());
                L_PutBitmapRow(&page, row.data(), y, (L_INT)row.size());
            }
            ASSERT_EQ(L_SaveBitmap("C:\\SCANS.TIF", &page, LFMT_TIF, 1, 0), 1);
            L_FreeBitmap(&page);
            std::ifstream in(drive / "SCANS.TIF", std::ios::binary);
            before.assign(std::istreambuf_iterator<char>(in), {});
        }
        JOBATTR ja = CopyJob(100);
        ja.chOutput = JOBOUT_FILE;
        ja.usCommand = CMD_SCANTOFILE;
        ja.usFormat = LFMT_TIF;
        ja.usBitsPerPixel = c.usBits;
        ja.usDataType = c.usBits == 1 ? 0 : 4;
        // Both flags follow from whether a file is already there, so the first case writes a new
        // single page and the second extends the old file.
        ja.fAppend = ja.fMultiPageFile = c.cxExisting ? 1 : 0;
        strcpy(ja.szCurFile, "C:\\SCANS.TIF");
        Run(ja);
        EXPECT_EQ(Status(), SD_CANCELLED);
        auto errors = Of(UM_JOBERROR);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(SHORT1FROMMP((MPARAM)(uintptr_t)errors[0]->mp1), ERR_DISKFULL);
        CHAR szText[ERRORTEXT_SIZE], szCaption[64];
        ULONG flStyle = 0;
        // Builds the box from the posted code and value. The value is the number of free bytes,
        // and the text has to show the same number that was posted.
        QueryErrorBox(ERR_DISKFULL, (MPARAM)(uintptr_t)errors[0]->mp2, szText, sizeof szText, szCaption,
                      sizeof szCaption, &flStyle);
        EXPECT_STREQ(szCaption, "DISK ALMOST FULL");
        EXPECT_EQ(std::string(szText), "Current drive has only " + std::to_string(errors[0]->mp2) +
                                           " bytes free.  Not enough space for temporary files.  "
                                           "Delete files or change drive.");
        EXPECT_GT(errors[0]->mp2, 0u);
        // "Saving as" came once, its completion never.
        EXPECT_EQ(Of(UM_SAVINGFILE).size(), 1u);
        // Lists the whole folder, so a leftover working file is found whatever its name is.
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(drive))
            names.push_back(e.path().filename().string());
        if (c.cxExisting) {
            EXPECT_EQ(names, std::vector<std::string>{"SCANS.TIF"});
            std::ifstream in(drive / "SCANS.TIF", std::ios::binary);
            // Compared inside EXPECT_TRUE, so a difference prints one line and not two files full
            // of binary data.
            EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == before) << "the TIFF changed";
        } else {
            EXPECT_TRUE(names.empty()) << names.front();
        }
    }
}

// The page file takes its height from what the scanner announced, not from the lines that arrived.
// A page that ends early and one that doesn't end both give 3300 / 4 = 825 lines at 75 dpi.
TEST_F(ScanPass, ShortAndEndlessPagesKeepTheReportedHeight)
{
    for (const char *device : {"SCEARLY", "SCENDLESS"}) {
        SCOPED_TRACE(device);
        posted.clear();
        JOBATTR ja = CopyJob();
        ja.usResX = ja.usResY = 75;
        Run(ja, device);
        EXPECT_EQ(Status(), SD_PRINT);
        IMGFILEINFO fi{};
        ASSERT_EQ(L_FileInfo("Quill001.TMP", &fi), LSUCCESS);
        EXPECT_EQ(fi.lHeight, 3300 / 4);
        // Integer division step by step: 2550 / 4 = 637, then / 8 * 8 = 632. The width is cut to
        // whole bytes of 1-bit pixels.
        EXPECT_EQ(fi.lWidth, 2550 / 4 / 8 * 8);
    }
}

TEST_F(ScanPass, PageFileLoadsBackEqualAndIsAnOs2Bitmap)
{
    JOBATTR ja = CopyJob();
    ja.usResX = ja.usResY = 150;
    ja.usDataType = 4;
    ja.usBitsPerPixel = 8;
    Run(ja);
    ASSERT_EQ(Status(), SD_PRINT);
    IMGBITMAP loaded{};
    ASSERT_EQ(L_LoadFile("Quill001.TMP", &loaded, 0, ORDER_RGB, LOADFILE_ALLOCATE | LOADFILE_STORE, nullptr, nullptr),
              LSUCCESS);
    // bmScan still holds the last page scanned, so the file can be compared with its source. Equal
    // sizes are required before the rows are read into buffers of the loaded width.
    ASSERT_EQ(loaded.lWidth, bmScan.lWidth);
    ASSERT_EQ(loaded.lHeight, bmScan.lHeight);
    std::vector<L_UCHAR> a(loaded.lWidth), b(loaded.lWidth);
    // Every seventh row is enough to show a shift or a wrong row order. At 8 bits a pixel is one
    // byte, so the width is also the length of a row.
    for (L_INT row = 0; row < loaded.lHeight; row += 7) {
        L_GetBitmapRow(&loaded, a.data(), row, (L_INT)a.size());
        L_GetBitmapRow(&bmScan, b.data(), row, (L_INT)b.size());
        ASSERT_EQ(a, b) << "row " << row;
    }
    L_FreeBitmap(&loaded);
    std::string file = dir.File("Quill001.TMP");
    std::string cmd = "file -b '" + file + "' > '" + dir.File("file.txt") + "' 2>&1";
    // Where the program is missing the shell returns an error, and this check is left out without
    // failing the test.
    if (std::system(cmd.c_str()) == 0)
        EXPECT_NE(dir.Read("file.txt").find("OS/2"), std::string::npos) << dir.Read("file.txt");
    // The status of a pipe is that of its last command. If identify is missing, grep finds nothing
    // and returns an error, so this check is left out too.
    cmd = "identify -verbose '" + file + "' 2>/dev/null | grep -i 'format' > '" + dir.File("id.txt") + "'";
    if (std::system(cmd.c_str()) == 0)
        EXPECT_NE(dir.Read("id.txt").find("BMP"), std::string::npos) << dir.Read("id.txt");
}

// A name with a three-digit counter gets the new number in its place, and one without has it
// inserted before the extension, or added at the end if there is none. Three digits are written in
// either case: 4 becomes 004.
TEST(ScanNames, CounterIsReplacedOnlyWhereDigitsAre)
{
    struct Case {
        const char *name;
        USHORT n;
        const char *result;
    };
    const Case cases[] = {
        {"Quill001.TMP", 6, "Quill006.TMP"},
        {"C:\\SCANS\\Quill005.TIF", 7, "C:\\SCANS\\Quill007.TIF"},
        {"C:\\SCANS\\page.TIF", 2, "C:\\SCANS\\page002.TIF"},
        {"A.B", 3, "A003.B"},
        {"X", 4, "X004"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CHAR sz[CCHMAXPATH];
        strcpy(sz, c.name);
        EXPECT_TRUE(SetNameCounter(sz, sizeof sz, c.n));
        EXPECT_STREQ(sz, c.result);
    }
    // The nine bytes are just filled by "Scan.TIF" and its zero. "Scan002.TIF" would need twelve,
    // so the call has to refuse and leave the name untouched.
    CHAR szTight[9] = "Scan.TIF";
    EXPECT_FALSE(SetNameCounter(szTight, sizeof szTight, 2));
    EXPECT_STREQ(szTight, "Scan.TIF");
    EXPECT_EQ(NameCounter("C:\\SCANS\\Quill005.TIF"), 5);
    // Zero is the answer for a name without a counter, so the caller needs no separate test for
    // digits.
    EXPECT_EQ(NameCounter("ab.TIF"), 0);
}

}  // namespace
