// What the main dialog does with each end-of-pass status of a scan.
#include "worker_fixture.h"

#include "copier/workermsg.h"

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

}  // namespace
