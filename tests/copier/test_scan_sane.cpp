// Scan passes end to end through the SANE bridge: SANE's own `test`
// backend behind a device name, the copier's scan thread in front, page
// files on disk.  Skipped where the test backend is not installed.
#include "scan_fixture.h"
#include "../support/sane_config.h"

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
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The two device names the passes use, on the private test configuration.
bool InstallSaneDevices()
{
    static const bool fReady = [] {
        if (!sanetest::InstallTestConfig("sane-config-copier"))
            return false;
        const std::map<std::string, std::string> black = {{"device", "test:0"}, {"sane.test-picture", "Solid black"}};
        auto adf = black;
        adf["source"] = "ADF";
        dos::AddDeviceProvider(scanner::MakeScannerProvider(
            {{"SANEFLAT", scanner::DeviceKind::Sane, black}, {"SANEADF", scanner::DeviceKind::Sane, adf}}));
        return true;
    }();
    return fReady;
}

class SaneScanPass : public ScanFixture {
protected:
    void SetUp() override
    {
        if (!InstallSaneDevices())
            GTEST_SKIP() << "SANE test backend not installed";
        ScanFixture::SetUp();
    }

    void Run(const JOBATTR &ja, const char *pszDevice)
    {
        ScanFixture::Run(ja, pszDevice);
        if (HasFatalFailure())
            return;
        // A fallback name would have scanned the simulator instead.
        EXPECT_STREQ(settingsLive.szScanner, pszDevice);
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

    const Posted *Done() const
    {
        auto done = Of(UM_SCANDONE);
        return done.empty() ? nullptr : done.front();
    }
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
