// The next-page dialog: its texts, and the job each of its buttons makes
// of the job waiting in pjaPending.
#include "dlg_fixture.h"
#include "worker_fixture.h"
#include "../support/keyboard.h"

#include "copier/status.h"

#include <cstdlib>

namespace {

// Puts a hand-made job in front of the next-page dialog, presses its buttons and checks what is
// left of the job, the main window's controls and the page files. PendingJob makes a zeroed heap
// job. Open hands it to the shared pjaPending and Press acts on it from there, so Open must come
// first. Done and Abort both leave pjaPending null, while Scan keeps a job there for the next
// question. Jobs that go on to a worker need WaitForWorkers before the results in seen are read.
JOBATTR *PendingJob(CHAR chOutput, ULONG fAskMore, ULONG fSidesPrompted, USHORT cPages, USHORT cCopies)
{
    JOBATTR *pja = static_cast<JOBATTR *>(calloc(1, sizeof(JOBATTR)));
    pja->chInput = JOBIN_SCANNER;
    pja->chOutput = chOutput;
    pja->fAskMore = fAskMore;
    pja->fSidesPrompted = fSidesPrompted;
    pja->fTwoSidedScan = fSidesPrompted;
    pja->cPages = cPages;
    pja->cCopies = cCopies;
    pja->cPasses = 1;
    pja->usCommand = chOutput == JOBOUT_FILE ? CMD_SCANTOFILE : chOutput == JOBOUT_FAX ? CMD_FAX : CMD_COPY;
    snprintf(pja->szCurFile, sizeof(pja->szCurFile), "Quill001.TMP");
    return pja;
}

}  // namespace

TEST(NextPage, ButtonTexts)
{
    // fAskMore brings the next-page wording and fSides the second-sides wording. Abort is off only
    // in the scan-to-file row.
    struct {
        CHAR chOut;
        ULONG fAskMore, fSides;
        const char *scan, *done;
        BOOL fAbort;
    } cases[] = {
        {JOBOUT_FAX, 1, 0, "~Scan next page", "~Done scanning", TRUE},
        {JOBOUT_FILE, 1, 0, "~Scan next page", "~Done scanning", FALSE},
        {JOBOUT_PRINT, 0, 1, "~Scan second sides", "~Done", TRUE},
        {JOBOUT_FAX, 0, 1, "~Scan second sides", "~Done", TRUE},
    };
    for (const auto &c : cases) {
        JOBATTR *pja = PendingJob(c.chOut, c.fAskMore, c.fSides, 1, 1);
        NEXTPAGETEXTS t = QueryNextPageTexts(pja);
        EXPECT_STREQ(t.pszTitle, "Quillmar/2 - Done?");
        EXPECT_STREQ(t.pszScan, c.scan);
        EXPECT_STREQ(t.pszDone, c.done);
        EXPECT_EQ(t.fAbort, c.fAbort);
        // This job never went into pjaPending, so the test still owns it.
        free(pja);
    }
}

class NextPageTest : public WorkerDlgTest {
protected:
    void Open(JOBATTR *pja)
    {
        pjaPending = pja;
        // Starts from the state of a running job, so that a later check for an enabled button
        // shows that the dialog's answer changed it.
        EnableJobControls(hwndMain, FALSE, 0);
        RunNextPageDlg(hwndMain);
        // The dialog call has returned with the window still open. A failed ASSERT leaves only
        // Open, not the test that called it.
        ASSERT_TRUE(hwndNextPage);
        PmPumpMessages();
    }
    void Press(ULONG id)
    {
        PmClickButton(WinWindowFromID(hwndNextPage, id));
        PmPumpMessages();
    }
};

// Tab goes round the next-page dialog's buttons by PM's rules; the disabled
// Abort Job is no stop.
TEST_F(NextPageTest, TabGoesRoundByPmRules)
{
    // A scan-to-file job, because that is the kind whose Abort Job is disabled.
    Open(PendingJob(JOBOUT_FILE, 1, 0, 1, 1));
    ExpectPmTabRounds({{hwndNextPage, &ProgramDialog(DLG_NEXTPAGE)}});
    Press(DID_NEXTDONE);
}

TEST_F(NextPageTest, ScanToFileDoneReturnsToIdle)
{
    Open(PendingJob(JOBOUT_FILE, 1, 0, 1, 1));
    char sz[64] = "";
    WinQueryWindowText(hwndNextPage, sizeof(sz), sz);
    EXPECT_STREQ(sz, "Quillmar/2 - Done?");
    EXPECT_EQ(Text(WinWindowFromID(hwndNextPage, DID_NEXTSCAN)), "~Scan next page");
    EXPECT_FALSE(WinIsWindowEnabled(WinWindowFromID(hwndNextPage, DID_NEXTABORT)));
    EXPECT_FALSE(WinIsWindowEnabled(Ctl(CMD_STOP)));
    const char *pszOut = getenv("QM_TEST_OUT");
    EXPECT_TRUE(PmGrabWindow(hwndNextPage, (std::string(pszOut ? pszOut : "/tmp") + "/dlg442.png").c_str()));
    // Commands other than the three buttons leave the dialog open.
    WinSendMsg(hwndNextPage, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
    EXPECT_TRUE(WinIsWindow(hab, hwndNextPage));

    Press(DID_NEXTDONE);
    EXPECT_EQ(hwndNextPage, NULLHANDLE);
    EXPECT_EQ(pjaPending, nullptr);
    EXPECT_TRUE(WinIsWindowEnabled(Ctl(CMD_SCANTOFILE)));
    // Still -1, so no print result was recorded for a job that only writes files.
    EXPECT_EQ(seen.iPrintScanFinished, -1);   // no print thread
}

TEST_F(NextPageTest, AbortDeletesTheJobsPageFiles)
{
    // Number 4 is left out on purpose: deleting must go on past a gap and still reach 5 and 6.
    for (int i : {1, 2, 3, 5, 6, 7})
        dir.Write("Quill00" + std::to_string(i) + ".TMP", "page");
    // Three pages with second sides prompted make 2 * 3 = 6 possible page files, so Quill007.TMP
    // lies outside the job and must stay.
    Open(PendingJob(JOBOUT_PRINT, 0, 1, 3, 1));
    Press(DID_NEXTABORT);
    for (int i = 1; i <= 6; ++i)
        EXPECT_FALSE(dir.Exists("Quill00" + std::to_string(i) + ".TMP")) << i;
    EXPECT_TRUE(dir.Exists("Quill007.TMP"));
    EXPECT_EQ(pjaPending, nullptr);
    EXPECT_EQ(Text(Ctl(DID_STATUSLINE)), "Job cancelled.  Start next job.");
    EXPECT_TRUE(WinIsWindowEnabled(Ctl(CMD_SCANTOFILE)));
}

TEST_F(NextPageTest, SecondSidesScanAgainOrDone)
{
    Open(PendingJob(JOBOUT_PRINT, 0, 1, 2, 3));
    Press(DID_NEXTSCAN);
    WaitForWorkers();
    EXPECT_EQ(seen.iScanSecondSides, 1);
    ASSERT_NE(pjaPending, nullptr);
    // Scan keeps the job waiting and marks it for second sides.
    EXPECT_EQ(pjaPending->fSecondSides, 1u);
    EXPECT_TRUE(WinIsWindowEnabled(Ctl(CMD_STOP)));

    // The next question on the same job, declined: the first sides print.
    RunNextPageDlg(hwndMain);
    PmPumpMessages();
    Press(DID_NEXTDONE);
    WaitForWorkers();
    EXPECT_EQ(seen.iPrintScanFinished, 1);
    // 2 pages times 3 copies.
    EXPECT_EQ(seen.iPrintResult, 6);
    EXPECT_EQ(pjaPending, nullptr);
    EXPECT_EQ(Text(Ctl(DID_STATUSLINE)), "Processing first sides...");
}
