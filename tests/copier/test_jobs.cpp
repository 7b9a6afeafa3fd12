// The job record from the settings, the next save name and the starters.
#include "copier_fixture.h"

#include "copier/copier.h"
#include "copier/job.h"
#include "copier/settings.h"

#include "dos/dos_test.h"

#include <cstring>

namespace {

// Checks how a job record is filled from the settings, how the next save name is counted on from
// the last, and when the job starters refuse. The tests write straight into the globals that the
// copier code reads, so SetUp restores the built-in settings and clears the thread count, abort
// flag and save name first. TearDown puts the settings, count and flag back and drops injected
// failures, so that nothing leaks into the next test.
class JobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        settingsLive = settingsBuiltIn;
        cJobThreads = 0;
        fAbort = 0;
        szSaveFile[0] = '\0';
    }
    void TearDown() override
    {
        dos::test::ClearInjectedFailures();
        settingsLive = settingsBuiltIn;
        cJobThreads = 0;
        fAbort = 0;
    }
};

TEST_F(JobTest, AutomaticJobTakesTheCommandsBlock)
{
    // Each block gets its own resolution, so the one in the record tells which block was read. The
    // 150 in cur is expected in no row: seeing it would mean that an automatic job ignored its
    // command.
    settingsLive.usJobType = JT_AUTOMATIC;
    settingsLive.cur.scan.usXRes = 150;
    settingsLive.copy.scan.usXRes = 600;
    settingsLive.copy.fPcl5 = 1;
    settingsLive.file.scan.usXRes = 200;
    settingsLive.view.scan.usXRes = 75;
    settingsLive.cur.scan.usImageType = 0;
    settingsLive.copy.scan.usImageType = 0;
    settingsLive.fax.scan.usImageType = 0;
    settingsLive.cur.fNegative = 0;
    struct Case {
        USHORT cmd;
        USHORT res;
        PRINTERINFO *printer;
        ULONG fPcl;
    };
    // The print-file row draws on two blocks: its 200 comes from the file block, its PCL flag from
    // cur.
    const Case cases[] = {
        {CMD_COPY, 600, &prnCopy, 1},
        {CMD_FAX, settingsLive.fax.scan.usXRes, &prnFax, 0},
        {CMD_PRINTFILE, 200, &prnCopy, settingsLive.cur.fPcl5},
        {CMD_FAXFILE, 200, &prnFax, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cmd);
        JOBATTR ja;
        InitJobFromSettings(&ja, c.cmd);
        EXPECT_EQ(ja.usResX, c.res);
        EXPECT_EQ(ja.pPrinter, c.printer);
        EXPECT_EQ(ja.fPcl, c.fPcl);
        // With cur.fNegative at 0, inversion is the opposite of PCL: the copy row has fPcl 1 and
        // fInvert 0, the fax row 0 and 1.
        EXPECT_EQ(ja.fInvert, c.fPcl ? 0u : 1u);
        EXPECT_EQ(ja.usCommand, c.cmd);
        EXPECT_EQ(ja.cResult, 0);
        EXPECT_GT(ja.cxPrintable, 0);   // print commands get a page
    }
    // A grey image type turns PCL off.
    settingsLive.copy.scan.usImageType = 1;
    JOBATTR ja;
    InitJobFromSettings(&ja, CMD_COPY);
    EXPECT_EQ(ja.fPcl, 0u);
    // The viewer's image is drawn whatever PCL5+ says: it is no printer data.
    settingsLive.cur.fPcl5 = 1;
    InitJobFromSettings(&ja, CMD_PRINTFILE);
    EXPECT_EQ(ja.fPcl, 1u);
    InitJobFromSettings(&ja, CMD_VIEWPRINT);
    EXPECT_EQ(ja.fPcl, 0u);
}

TEST_F(JobTest, NextSaveNameCountsOnOrRefuses)
{
    struct Case {
        const char *chosen;
        LONG lRow;          // the format chosen with it
        ULONG fAppend;
        BOOL ok;
        const char *next;
    };
    const LONG lTiff = SaveFormatRowOf(LFMT_TIF), lBmp = 0;
    const Case cases[] = {
        {"C:\\SCANS\\Quill009.TIF", lTiff, 0, TRUE, "C:\\SCANS\\Quill010.TIF"},
        {"C:\\SCANS\\Quill099.TIF", lTiff, 0, TRUE, "C:\\SCANS\\Quill100.TIF"},
        {"C:\\SCANS\\Quill099.TIF", lTiff, 1, TRUE, "C:\\SCANS\\Quill099.TIF"},
        // A format of one page is not appended to: its name counts on.
        {"C:\\SCANS\\Quill099.BMP", lBmp, 1, TRUE, "C:\\SCANS\\Quill100.BMP"},
        {"C:\\SCANS\\Quill999.TIF", lTiff, 0, FALSE, ""},
        {"C:\\SCANS\\report.TIF", lTiff, 0, FALSE, ""},
        {"C:\\A.TIF", lTiff, 0, FALSE, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chosen);
        snprintf(szSaveFile, sizeof(szSaveFile), "%s", c.chosen);
        lSaveFormatRow = c.lRow;
        settingsLive.fAppend = c.fAppend;
        CHAR sz[SAVENAME_MAX];
        // The buffer starts uninitialised, so a refused name must still be written, as an empty
        // string.
        EXPECT_EQ(BuildNextSaveFileName(sz), c.ok);
        EXPECT_STREQ(sz, c.next);
    }
}

TEST_F(JobTest, StartJobRefusesWhileAJobRunsAndAFailedThreadLowersTheCount)
{
    BoxScript boxes;
    // A count of 1 stands for a running job. The refused start must leave it at 1, neither adding
    // its own nor taking one away.
    cJobThreads = 1;
    StartJob(CMD_COPY);
    EXPECT_EQ(cJobThreads, 1u);
    cJobThreads = 0;

    // The thread cannot be created, so no thread will ever lower the count. The starter must do
    // it, or JobIsActive would stay true and block later jobs.
    dos::test::InjectFailure("DosCreateThread", 8);
    JOBATTR *pja = (JOBATTR *)malloc(sizeof(JOBATTR));
    InitJobFromSettings(pja, CMD_COPY);
    pja->chOutput = JOBOUT_VIEWER;
    EXPECT_FALSE(StartScanThread(pja));
    EXPECT_EQ(cJobThreads, 0u);
    EXPECT_FALSE(JobIsActive());
}

}  // namespace
