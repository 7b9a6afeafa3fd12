// What the main dialog does with each end-of-pass status of a scan, and
// with the answer to the second-sides question.
#include "worker_fixture.h"

#include "copier/messages.h"
#include "copier/status.h"
#include "copier/workermsg.h"

#include <atomic>
#include <cstdlib>

namespace {

class ScanDoneTest : public WorkerDlgTest {
protected:
    static JOBATTR *Pending(ULONG fSecondSides)
    {
        JOBATTR *pja = static_cast<JOBATTR *>(calloc(1, sizeof(JOBATTR)));
        pja->chInput = JOBIN_SCANNER;
        pja->chOutput = JOBOUT_PRINT;
        pja->usCommand = CMD_COPY;
        pja->cPages = 2;
        pja->cCopies = 1;
        pja->cPasses = 1;
        pja->fTwoSidedScan = 1;
        pja->fSecondSides = fSecondSides;
        snprintf(pja->szCurFile, sizeof(pja->szCurFile), "Quill001.TMP");
        return pja;
    }
};

TEST_F(ScanDoneTest, EachStatusLeadsToItsNextStep)
{
    struct Case {
        const char *what;
        SHORT sStatus;
        ULONG fSecondSides;   // of the pending job
        int cPrints;          // print threads started
        bool fNextPageDlg;    // the next-page dialog opened
        bool fIdle;           // the dialog back to idle (File Open enabled again)
        bool fPendingKept;
    };
    const Case cases[] = {
        {"cancelled", SD_CANCELLED, 0, 0, false, true, false},
        {"copy pages scanned", SD_PRINT, 0, 1, false, false, false},
        {"fax pages scanned", SD_FAX, 0, 1, false, false, false},
        {"saved to files", SD_SAVED, 0, 0, false, true, false},
        {"fronts of a two-sided copy", SD_TWOSIDED, 0, 0, true, false, true},
        {"backs of a two-sided copy", SD_TWOSIDED, 1, 1, false, false, false},
        {"another page asked for", SD_ASKMORE, 0, 0, true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BoxScript boxes;
        seen.cPrintStarts = 0;
        pjaPending = Pending(c.fSecondSides);
        EnableJobControls(hwndMain, FALSE, 0);

        HandleScanDone(hwndMain, 2, c.sStatus);
        WaitForWorkers();

        EXPECT_EQ(seen.cPrintStarts, c.cPrints);
        EXPECT_EQ(hwndNextPage != NULLHANDLE, c.fNextPageDlg);
        EXPECT_EQ(!MenuItemDisabled(CMD_OPENFILE), c.fIdle);
        EXPECT_EQ(pjaPending != nullptr, c.fPendingKept);
        if (c.cPrints) {
            EXPECT_EQ(seen.iPrintSecondSides, 0) << "the backs' pass is printed as a pass of its own";
        }
        EXPECT_EQ(cJobThreads, 0u);

        if (hwndNextPage)
            WinDestroyWindow(hwndNextPage);
        hwndNextPage = NULLHANDLE;
        free(pjaPending);
        pjaPending = nullptr;
        fAbort = 0;
        EnableJobControls(hwndMain, TRUE, 0);
    }
}

// The backs' run ends as the print engine ends a run: with its report,
// or, stopped, with the end of a failed job.  Held until released when the
// test is to press Stop while it runs.
class SecondSidesTest : public ScanDoneTest {
protected:
    static inline std::atomic<bool> fHold{false};

    static void BacksRun(ULONG_PTR ul)
    {
        JOBATTR *pja = reinterpret_cast<JOBATTR *>(ul);
        seen.iPrintSecondSides = (int)pja->fSecondSides;
        ++seen.cPrintStarts;
        fHold.wait(true);
        if (fAbort)
            WinPostMsg(hwndMain, UM_JOBENDED, MPFROMLONG(0), MPVOID);
        else
            WinPostMsg(hwndMain, UM_PRINTDONE, MPFROM2SHORT(pja->cPages / 2, 0), MPFROMLONG(pja->fFax));
        free(pja);
        --cJobThreads;
    }
    static void Release()
    {
        fHold = false;
        fHold.notify_all();
    }

    void SetUp() override
    {
        ScanDoneTest::SetUp();
        strcpy(prnCopy.szQueue, "COPIER");
        pfnPrintThreadProc = BacksRun;
    }
    void TearDown() override
    {
        Release();
        ScanDoneTest::TearDown();
    }
};

TEST_F(SecondSidesTest, EveryAnswerLeavesTheDialogFreeForTheNextJob)
{
    struct Case {
        const char *what;
        ULONG ulAnswer;
        bool fStop;              // Stop pressed while the backs print
        int cBackRuns;
        const char *pszStatus;   // status line once the job is over
    };
    const Case cases[] = {
        {"yes", MBID_YES, false, 1, "1 page sent to Copy Printer in under 1 second"},
        {"yes, then stop", MBID_YES, true, 1, "Last job cancelled"},
        {"no", MBID_NO, false, 0, "1 page sent to Copy Printer in 3 seconds"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        seen.Reset();
        boxes.rules.clear();
        boxes.shown.clear();
        boxes.Answer("PRINT SECOND SIDES?", c.ulAnswer);
        boxes.Answer("Quillmar", MBID_YES);
        SetStatusText(STATUSCOLOR_NORMAL, "Processing first sides...");
        // The first sides are printed; the engine kept the job and asks.
        EnableJobControls(hwndMain, FALSE, 0);
        pjaPending = Pending(0);
        pjaPending->fTwoSidedPrint = 1;
        pjaPending->fScanFinished = 1;
        fHold = c.fStop;
        // One front printed in three seconds.
        WinPostMsg(hwndMain, UM_ASKSECONDSIDES, MPFROM2SHORT(1, 3), MPFROMLONG(0));
        PmPumpMessages();
        ASSERT_TRUE(boxes.Saw("PRINT SECOND SIDES?"));
        if (c.fStop) {
            ASSERT_TRUE(WinIsWindowEnabled(Ctl(CMD_STOP)));
            PmClickButton(Ctl(CMD_STOP));
            PmPumpMessages();
            EXPECT_EQ(fAbort, 1u);
            Release();
        }
        WaitForWorkers();
        PmPumpMessages();
        EXPECT_EQ(seen.cPrintStarts, c.cBackRuns);
        if (c.cBackRuns) {
            EXPECT_EQ(seen.iPrintSecondSides, 1);
        }
        EXPECT_EQ(Text(Ctl(DID_STATUSLINE)), c.pszStatus);
        EXPECT_EQ(fAbort, 0u);
        EXPECT_EQ(pjaPending, nullptr);

        // Copy, pressed as the user presses it, starts a scan.
        ASSERT_TRUE(WinIsWindowEnabled(Ctl(CMD_COPY)));
        PmClickButton(Ctl(CMD_COPY));
        PmPumpMessages();
        WaitForWorkers();
        EXPECT_EQ(seen.iScanSecondSides, 0) << "the next job did not start";
        EXPECT_EQ(cJobThreads, 0u);
        EnableJobControls(hwndMain, TRUE, 0);
    }
}

}  // namespace
