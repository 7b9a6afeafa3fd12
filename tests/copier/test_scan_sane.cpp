// Scan passes end to end through the SANE bridge: SANE's own `test`
// backend behind a device name, the copier's scan thread in front, page
// files on disk.  Skipped where the test backend is not installed.
#include "copier_fixture.h"

#include "copier/copier.h"
#include "copier/errors.h"
#include "copier/job.h"
#include "copier/messages.h"
#include "copier/scan.h"
#include "copier/settings.h"
#include "dos/device.h"
#include "dos/dos_test.h"
#include "pm/pm_test.h"
#include "scanner/scanner.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct SanePost {
    ULONG msg;
    ULONG mp1;
    ULONG mp2;
};
std::vector<SanePost> *pSaneRecord;

MRESULT EXPENTRY SaneRecorderWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg >= WM_USER && msg <= WM_USER + 28 && pSaneRecord) {
        if (msg == UM_JOBERROR && ErrorCarriesText(SHORT1FROMMP(mp1)))
            FreePostedText(mp2);
        else if (msg == UM_SAVINGFILE)
            FreePostedText(mp1);
        pSaneRecord->push_back({msg, (ULONG)(uintptr_t)mp1, (ULONG)(uintptr_t)mp2});
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

bool SaneTestBackendPresent()
{
    for (const char *dir : {"/usr/lib/x86_64-linux-gnu/sane", "/usr/lib/aarch64-linux-gnu/sane", "/usr/lib/sane",
                            "/usr/local/lib/sane"})
        if (fs::exists(fs::path(dir) / "libsane-test.so.1"))
            return fs::exists("/etc/sane.d/test.conf");
    return false;
}

// A private SANE configuration that knows only the test backend, with a
// bed long enough for Letter; the two device names the passes use.
bool InstallSaneDevices()
{
    static const bool fReady = [] {
        if (!SaneTestBackendPresent())
            return false;
        const char *out = std::getenv("QM_TEST_OUT");
        fs::path dir = fs::path(out ? out : "/tmp") / "sane-config-copier";
        fs::create_directories(dir);
        std::ofstream(dir / "dll.conf") << "test\n";
        std::ifstream in("/etc/sane.d/test.conf");
        std::stringstream conf;
        conf << in.rdbuf();
        std::ofstream(dir / "test.conf")
            << std::regex_replace(conf.str(), std::regex("geometry_max[^\n]*"), "geometry_max 400.0");
        setenv("SANE_CONFIG_DIR", dir.c_str(), 1);
        const std::map<std::string, std::string> black = {{"device", "test:0"}, {"sane.test-picture", "Solid black"}};
        auto adf = black;
        adf["source"] = "ADF";
        dos::AddDeviceProvider(scanner::MakeScannerProvider(
            {{"SANEFLAT", scanner::DeviceKind::Sane, black}, {"SANEADF", scanner::DeviceKind::Sane, adf}}));
        return true;
    }();
    return fReady;
}

class SaneScanPass : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!InstallSaneDevices())
            GTEST_SKIP() << "SANE test backend not installed";
        dos::test::ResetDriveState();
        clock = std::make_shared<scanner::ManualClock>();
        scanner::SetClock(clock);
        // The second after each sheet passes at once.
        dos::test::SetClock([c = clock] { return (unsigned long long)c->Now().count(); },
                            [c = clock](ULONG ms) { c->Sleep(std::chrono::milliseconds(ms)); });
        if (!hab)
            hab = WinInitialize(0);
        static HMQ hmq = WinCreateMsgQueue(hab, 0);
        (void)hmq;
        WinRegisterClass(hab, "SaneScanRecorder", SaneRecorderWndProc, 0, 0);
        hwndSaved = hwndMain;
        fStarted = true;
        hwndMain = WinCreateWindow(HWND_OBJECT, "SaneScanRecorder", "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 1,
                                   nullptr, nullptr);
        ASSERT_NE(hwndMain, 0u);
        pSaneRecord = &posted;
        settingsSaved = settingsLive;
        fAbort = 0;
        usAppendPage = 0;
    }
    void TearDown() override
    {
        if (!fStarted)
            return;
        PmPumpMessages();
        pSaneRecord = nullptr;
        WinDestroyWindow(hwndMain);
        hwndMain = hwndSaved;
        settingsLive = settingsSaved;
        dos::test::SetClock({}, {});
        scanner::SetClock(nullptr);
        if (pjaPending) {
            free(pjaPending);
            pjaPending = nullptr;
        }
    }

    // A B&W Letter copy job at 100 %.
    static JOBATTR CopyJob(USHORT usRes, USHORT cCopies)
    {
        JOBATTR ja;
        memset(&ja, 0, sizeof ja);
        ja.usDataType = 0;
        ja.usBitsPerPixel = 1;
        ja.usScaleX = ja.usScaleY = 100;
        ja.usResX = ja.usResY = usRes;
        ja.usQuality = 1;
        ja.cCopies = cCopies;
        ja.chInput = JOBIN_SCANNER;
        ja.chOutput = JOBOUT_PRINT;
        strcpy(ja.szCurFile, TEMPFILE_FIRST);
        return ja;
    }

    // One pass on a worker thread, the way StartScanThread runs it.
    void Run(const JOBATTR &ja, const char *pszDevice)
    {
        memset(settingsLive.szScanner, 0, sizeof settingsLive.szScanner);
        strncpy(settingsLive.szScanner, pszDevice, sizeof settingsLive.szScanner - 1);
        JOBATTR *pCopy = (JOBATTR *)malloc(sizeof(JOBATTR));
        *pCopy = ja;
        ++cJobThreads;
        TID tid = 0;
        ASSERT_EQ(DosCreateThread(&tid, ScanThread, (ULONG_PTR)pCopy, 0, JOB_THREAD_STACK), 0u);
        while (cJobThreads != 0)
            PmPumpMessages();
        DosWaitThread(&tid, DCWW_WAIT);
        PmPumpMessages();
        // A fallback name would have scanned the simulator instead.
        EXPECT_STREQ(settingsLive.szScanner, pszDevice);
    }

    size_t Count(ULONG msg) const
    {
        size_t n = 0;
        for (const SanePost &p : posted)
            n += p.msg == msg;
        return n;
    }

    // Each page file is an OS/2 2.x bitmap of the job's geometry holding
    // the backend's black, with the last lines (SANE rounds the bed to
    // whole millimetres) padded white: 1-bit scans are density, 1 = black.
    void ExpectBlackLetterPages(USHORT cPages, USHORT usRes)
    {
        const L_INT cxExpected = 2550 * usRes / 300 / 8 * 8;
        const L_INT cyExpected = 3300 * usRes / 300;
        for (USHORT i = 1; i <= cPages + 1; ++i) {
            CHAR szName[16];
            snprintf(szName, sizeof szName, PAGEFILE_FORMAT, i);
            SCOPED_TRACE(szName);
            if (i > cPages) {
                EXPECT_FALSE(dir.Exists(szName));
                break;
            }
            IMGFILEINFO fi{};
            ASSERT_EQ(L_FileInfo(szName, &fi), LSUCCESS);
            EXPECT_EQ(fi.lFormat, LFMT_OS2_2);
            EXPECT_EQ(fi.lWidth, cxExpected);
            EXPECT_EQ(fi.lHeight, cyExpected);
            EXPECT_EQ(fi.lBitsPerPixel, 1);
            IMGBITMAP bm{};
            ASSERT_EQ(L_LoadFile(szName, &bm, 0, ORDER_RGB, LOADFILE_ALLOCATE | LOADFILE_STORE, nullptr, nullptr),
                      LSUCCESS);
            ASSERT_EQ(bm.lWidth, cxExpected);
            ASSERT_EQ(bm.lHeight, cyExpected);
            std::vector<L_UCHAR> row(cxExpected / 8);
            for (L_INT y : {0, cyExpected / 2, cyExpected - cyExpected / 300 * 3 - 1}) {
                L_GetBitmapRow(&bm, row.data(), y, (L_INT)row.size());
                EXPECT_EQ(std::count(row.begin(), row.end(), 0xFF), (long)row.size()) << "row " << y;
            }
            L_GetBitmapRow(&bm, row.data(), cyExpected - 1, (L_INT)row.size());
            EXPECT_EQ(std::count(row.begin(), row.end(), 0x00), (long)row.size()) << "last row";
            L_FreeBitmap(&bm);
        }
    }

    const SanePost *Done() const
    {
        for (const SanePost &p : posted)
            if (p.msg == UM_SCANDONE)
                return &p;
        return nullptr;
    }

    ScratchDir dir;
    std::shared_ptr<scanner::ManualClock> clock;
    std::vector<SanePost> posted;
    HWND hwndSaved = 0;
    bool fStarted = false;
    SETTINGS settingsSaved;
};

TEST_F(SaneScanPass, FlatbedCopyGivesOneLetterPageFile)
{
    Run(CopyJob(300, 1), "SANEFLAT");
    EXPECT_EQ(Count(UM_JOBERROR), 0u);
    ASSERT_EQ(Count(UM_SCANDONE), 1u);
    EXPECT_EQ((SHORT)Done()->mp2, SD_PRINT);
    EXPECT_EQ(Done()->mp1, 1u);
    EXPECT_EQ(Count(UM_SCANSHEET), 1u);
    ASSERT_NE(pjaPending, nullptr);
    EXPECT_EQ(pjaPending->cPages, 1);
    EXPECT_EQ(pjaPending->cLines, 3300);
    EXPECT_EQ(pjaPending->lFeederReply, 0);
    ExpectBlackLetterPages(1, 300);
}

TEST_F(SaneScanPass, FeederPassEndsWhenTheBackendHasNoMoreDocuments)
{
    // SANE's test feeder holds ten sheets; two copies of each.
    Run(CopyJob(150, 2), "SANEADF");
    EXPECT_EQ(Count(UM_JOBERROR), 0u);
    ASSERT_EQ(Count(UM_SCANDONE), 1u);
    EXPECT_EQ((SHORT)Done()->mp2, SD_PRINT);
    EXPECT_EQ(Done()->mp1, 20u);
    EXPECT_EQ(Count(UM_SCANSHEET), 10u);
    EXPECT_EQ(Count(UM_PAGESCANNED), 10u);
    ASSERT_NE(pjaPending, nullptr);
    EXPECT_EQ(pjaPending->cPages, 10);
    EXPECT_EQ(pjaPending->lFeederReply, 0);
    EXPECT_FALSE(pjaPending->fAskMore);
    ExpectBlackLetterPages(10, 150);
}

}  // namespace
