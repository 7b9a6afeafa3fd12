// The main dialog with stand-in job workers and drive C: on the scratch
// folder.  The workers note the copy of the job they were given and end;
// the next-page dialog and the pending job are cleared after each test.
#pragma once

#include "main_fixture.h"

#include "copier/job.h"
#include "copier/nextpage.h"
#include "copier/threads.h"
#include "dos/dos.h"
#include "dos/dos_test.h"

#include <atomic>
#include <cstdlib>

// What the stand-in workers last saw; -1 until one of them ran.
struct WorkerSeen {
    std::atomic<int> cPrintStarts{0};
    std::atomic<int> iScanSecondSides{-1};
    std::atomic<int> iPrintSecondSides{-1};
    std::atomic<int> iPrintResult{-1};
    std::atomic<int> iPrintScanFinished{-1};

    void Reset()
    {
        cPrintStarts = 0;
        iScanSecondSides = iPrintSecondSides = iPrintResult = iPrintScanFinished = -1;
    }
};

class WorkerDlgTest : public MainDlgTest {
protected:
    static inline WorkerSeen seen;

    static void FakeScanThread(ULONG_PTR ul)
    {
        JOBATTR *pja = reinterpret_cast<JOBATTR *>(ul);
        seen.iScanSecondSides = (int)pja->fSecondSides;
        free(pja);
        --cJobThreads;
    }
    static void FakePrintThread(ULONG_PTR ul)
    {
        JOBATTR *pja = reinterpret_cast<JOBATTR *>(ul);
        seen.iPrintSecondSides = (int)pja->fSecondSides;
        seen.iPrintResult = pja->cResult;
        seen.iPrintScanFinished = (int)pja->fScanFinished;
        ++seen.cPrintStarts;
        free(pja);
        --cJobThreads;
    }

    void SetUp() override
    {
        MainDlgTest::SetUp();
        dos::test::SetDriveMap({{'C', dir.Path()}}, 'C');
        pfnScanThreadProc = FakeScanThread;
        pfnPrintThreadProc = FakePrintThread;
        seen.Reset();
    }
    void TearDown() override
    {
        if (hwndNextPage)
            WinDestroyWindow(hwndNextPage);
        hwndNextPage = NULLHANDLE;
        free(pjaPending);
        pjaPending = nullptr;
        pfnScanThreadProc = ScanThread;
        pfnPrintThreadProc = PrintThread;
        dos::test::ResetDriveState();
        MainDlgTest::TearDown();
    }

    static void WaitForWorkers()
    {
        TID tid = 0;
        DosWaitThread(&tid, DCWW_WAIT);
        PmPumpMessages();
    }
};
