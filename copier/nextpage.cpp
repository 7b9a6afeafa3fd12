// The next-page dialog.
#include "copier/nextpage.h"

#include "copier/copier.h"
#include "copier/errors.h"
#include "copier/mainctl.h"
#include "copier/messages.h"
#include "copier/print.h"
#include "copier/settings.h"
#include "copier/status.h"

#include <cstdlib>
#include <cstring>

// Asks the user between scan passes whether to scan again, finish or abandon the job in
// pjaPending, and carries out the answer. RunNextPageDlg loads the modeless dialog;
// NextPageDlgProc fills it through QueryNextPageTexts and passes its buttons to ScanAgain,
// DoneScanning or AbortJob. Each of these closes the window before it touches the pending job. A
// new scan gets a copy and leaves the block in place, while finishing or aborting frees it.
HWND hwndNextPage;

namespace {

void EnableStop(BOOL fEnable)
{
    // The small stop window, when it is open, gets the change in place of the main window.
    if (hwndMiniStop)
        WinEnableControl(hwndMiniStop, CMD_STOP, fEnable);
    else if (hwndMain)
        WinEnableControl(hwndMain, CMD_STOP, fEnable);
}

void CloseNextPage(HWND hwnd)
{
    WinDestroyWindow(hwnd);
    // The handle of another dialog stays untouched.
    if (hwndNextPage == hwnd)
        hwndNextPage = NULLHANDLE;
}

void DropPending(void)
{
    free(pjaPending);
    pjaPending = nullptr;
}

void ScanAgain(HWND hwnd)
{
    EnableStop(TRUE);
    CloseNextPage(hwnd);
    if (!pjaPending)
        return;
    if (pjaPending->fSidesPrompted)
        pjaPending->fSecondSides = 1;
    // DoneScanning or AbortJob may still need pjaPending after this pass, so the scan thread gets
    // a separate copy.
    JOBATTR *pja = (JOBATTR *)malloc(sizeof(JOBATTR));
    if (!pja) {
        // The job cannot go on: report it and leave the dialog idle.
        WinPostMsg(hwndMain, UM_JOBERROR, MPFROMSHORT(ERR_MEMORY), MPFROMP("Function malloc() error"));
        DropPending();
        EnableJobControls(hwndMain, TRUE, TRUE);
        return;
    }
    memcpy(pja, pjaPending, sizeof(JOBATTR));
    StartScanThread(pja);
}

void DoneScanning(HWND hwnd)
{
    CloseNextPage(hwnd);
    if (!pjaPending)
        return;
    if (pjaPending->chOutput == JOBOUT_FILE) {
        EnableJobControls(hwndMain, TRUE, TRUE);
    } else {
        EnableStop(TRUE);
        if (pjaPending->fSidesPrompted) {
            pjaPending->fSecondSides = 0;
            SetStatusText(STATUSCOLOR_NORMAL, "Processing first sides...");
            // 3 pages with 2 copies give 6; the cast keeps the low 16 bits.
            pjaPending->cResult = (USHORT)(pjaPending->cPages * pjaPending->cCopies);
        }
        pjaPending->fScanFinished = 1;
        StartPrintThread(pjaPending);
    }
    DropPending();
}

void AbortJob(HWND hwnd)
{
    CloseNextPage(hwnd);
    SetStatusText(STATUSCOLOR_ALERT, "Job cancelled.  Start next job.");
    CloseMiniStopDlg();
    // The page count is read here, so this has to come before DropPending; 3 pages pass 6.
    if (pjaPending)
        DeleteTempFiles((USHORT)(2 * pjaPending->cPages));
    DropPending();
    EnableJobControls(hwndMain, TRUE, TRUE);
}

}  // namespace

NEXTPAGETEXTS QueryNextPageTexts(const JOBATTR *pja)
{
    NEXTPAGETEXTS t = {"Quillmar/2 - Done?", "~Scan second sides", "~Done", TRUE};
    if (pja->fAskMore && pja->chInput == JOBIN_SCANNER) {
        t.pszScan = "~Scan next page";
        t.pszDone = "~Done scanning";
    }
    // Saved pages cannot be abandoned.
    t.fAbort = pja->chOutput != JOBOUT_FILE;
    return t;
}

MRESULT EXPENTRY NextPageDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG: {
        if (hwndMiniStop)
            WinEnableControl(hwndMiniStop, CMD_STOP, FALSE);
        if (hwndMain)
            WinEnableControl(hwndMain, CMD_STOP, FALSE);
        if (pjaPending) {
            NEXTPAGETEXTS t = QueryNextPageTexts(pjaPending);
            WinSetWindowText(hwnd, t.pszTitle);
            WinSetDlgItemText(hwnd, DID_NEXTSCAN, t.pszScan);
            WinSetDlgItemText(hwnd, DID_NEXTDONE, t.pszDone);
            WinEnableControl(hwnd, DID_NEXTABORT, t.fAbort);
        }
        return 0;
    }
    // Not passing this message on matters: WinDefDlgProc would dismiss the dialog, for example on
    // Escape.
    case WM_COMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case DID_NEXTSCAN: ScanAgain(hwnd); break;
        case DID_NEXTDONE: DoneScanning(hwnd); break;
        case DID_NEXTABORT: AbortJob(hwnd); break;
        }
        // The dialog stays until one of its buttons is pressed.
        return 0;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

void RunNextPageDlg(HWND hwndOwner)
{
    // A dialog still open is destroyed first, so its handle is not lost when hwndNextPage is
    // overwritten.
    if (hwndNextPage)
        CloseNextPage(hwndNextPage);
    hwndNextPage = WinLoadDlg(HWND_DESKTOP, hwndOwner, NextPageDlgProc, NULLHANDLE, DLG_NEXTPAGE, nullptr);
}
