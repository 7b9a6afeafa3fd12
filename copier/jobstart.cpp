// StartJob and the two thread starters.
#include "copier/job.h"
#include "copier/scan.h"
#include "copier/workermsg.h"

#include "copier/copier.h"
#include "copier/errors.h"
#include "copier/mainctl.h"
#include "copier/messages.h"
#include "copier/settings.h"
#include "copier/status.h"
#include "copier/tables.h"
#include "copier/print.h"
#include "copier/threads.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Turns a job command into a running worker thread. StartJob refuses while a job is active,
// disables the job controls, fills a JOBATTR record for the command and passes it to
// StartScanThread or StartPrintThread. The starter puts a copy of the record on the heap and
// CreateWorker launches the thread with that copy. cJobThreads and pjaPending are the shared state
// that tells whether a job is active, so a failed start must leave both as if nothing had begun.
BOOL fPreviewScan;
// CreateWorker starts the workers through these pointers and reports a null one as an error
// instead of calling it.
PFNTHREAD pfnScanThreadProc = ScanThread;
PFNTHREAD pfnPrintThreadProc = PrintThread;

// A record waiting in pjaPending counts as an active job even when no worker thread is running, so
// a new job cannot slip in between two phases.
BOOL JobIsActive(void)
{
    return cJobThreads != 0 || pjaPending != nullptr;
}

// Three collated copies become 3 passes of 1 copy each; uncollated they are 1 pass of 3 copies.
// The product is the same either way.
static void CopiesByCollation(JOBATTR *pja)
{
    if (pja->fCollate) {
        pja->cPasses = settingsLive.usCopies;
        pja->cCopies = 1;
    } else {
        pja->cPasses = 1;
        pja->cCopies = settingsLive.usCopies;
    }
}

// A name that is too long is cut to fit and still ends in a NUL; a null source gives an empty
// string.
static void CopyName(PSZ pszTo, size_t cbTo, PCSZ pszFrom)
{
    snprintf(pszTo, cbTo, "%s", pszFrom ? pszFrom : "");
}

// A job that cannot start: the report is posted first so that the box
// comes before the "aborted" status line.
static void AbandonStart(PCSZ pszText)
{
    PostJobErrorText(ERR_MEMORY, pszText);
    WinPostMsg(hwndMain, UM_JOBENDED, MPFROMLONG(settingsLive.fMiniWindow), MPVOID);
}

// The job between its phases is gone with a start that failed, unless the
// caller holds it as the record it just handed over.
static void DropPendingUnless(const JOBATTR *pjaKeep)
{
    if (pjaPending && pjaPending != pjaKeep) {
        free(pjaPending);
        pjaPending = nullptr;
    }
}

// On FALSE the failure has already been reported, but pjaCopy still belongs to the caller, who
// must free it. After TRUE the starters no longer touch the copy.
static BOOL CreateWorker(PFNTHREAD pfn, JOBATTR *pjaCopy)
{
    TID tid = 0;
    if (!pfn) {
        AbandonStart("The worker of this job is not part of the program.");
        return FALSE;
    }
    // Raised first: the worker may end before DosCreateThread returns.
    cJobThreads++;
    APIRET rc = DosCreateThread(&tid, pfn, (ULONG_PTR)pjaCopy, CREATE_READY, JOB_THREAD_STACK);
    if (rc == 0)
        return TRUE;
    // Takes back the count raised above; otherwise JobIsActive would stay TRUE and every later job
    // would be refused.
    cJobThreads--;
    CHAR szText[80];
    snprintf(szText, sizeof(szText), "DosCreateThread() error: return code = %lu", (unsigned long)rc);
    AbandonStart(szText);
    return FALSE;
}

// Takes over pja and frees it on every path, so the caller must not use it afterwards, whatever
// the result.
BOOL StartScanThread(JOBATTR *pja)
{
    if (fViewerOpen && pja->chOutput != JOBOUT_VIEWER)
        CloseViewer();

    // Cancelling the note dialog leaves fLogNote FALSE, which calls the job off. That is the
    // user's choice, so no error is posted and the controls are enabled again right here. Scans to
    // the viewer need no note.
    if (settingsLive.cur.fForceLogNote && !fLogNote && pja->chOutput != JOBOUT_VIEWER) {
        RunLogNoteDlg(hwndMain);
        if (!fLogNote) {
            free(pja);
            DropPendingUnless(nullptr);
            EnableJobControls(hwndMain, TRUE, TRUE);
            return FALSE;
        }
    }

    JOBATTR *pjaCopy = (JOBATTR *)malloc(sizeof(JOBATTR));
    if (!pjaCopy) {
        free(pja);
        DropPendingUnless(nullptr);
        AbandonStart("Function malloc() error");
        return FALSE;
    }
    memcpy(pjaCopy, pja, sizeof(JOBATTR));
    // Replaces whatever note memcpy brought along: the pending note goes in only while fLogNote is
    // set, otherwise the job gets an empty one.
    CopyName(pjaCopy->szNote, sizeof(pjaCopy->szNote), fLogNote ? szLogNote : "");
    free(pja);

    if (!CreateWorker(pfnScanThreadProc, pjaCopy)) {
        free(pjaCopy);
        DropPendingUnless(nullptr);
        return FALSE;
    }
    return TRUE;
}

static PCSZ SelectedFile(void)
{
    return szSelectedFile;
}

static BOOL IsFileJob(USHORT usCommand)
{
    return usCommand == CMD_PRINTFILE || usCommand == CMD_FAXFILE || usCommand == CMD_VIEWFAX ||
           usCommand == CMD_VIEWPRINT;
}

// Frees pja only for the file commands, whose record StartJob has just made. For other commands
// the caller keeps pja, which may be pjaPending itself, so a failed start must not free it here.
BOOL StartPrintThread(JOBATTR *pja)
{
    // Read now because pja may be freed before the failure path needs the answer.
    BOOL fOwned = IsFileJob(pja->usCommand);
    JOBATTR *pjaCopy = (JOBATTR *)malloc(sizeof(JOBATTR));
    if (!pjaCopy) {
        if (fOwned)
            free(pja);
        DropPendingUnless(fOwned ? nullptr : pja);
        AbandonStart("Function malloc() error");
        return FALSE;
    }
    memcpy(pjaCopy, pja, sizeof(JOBATTR));
    if (fOwned)
        free(pja);

    if (!CreateWorker(pfnPrintThreadProc, pjaCopy)) {
        free(pjaCopy);
        DropPendingUnless(fOwned ? nullptr : pja);
        return FALSE;
    }
    return TRUE;
}

void StartJob(USHORT usCommand)
{
    // The compact window and the viewer can ask while a job runs.
    if (JobIsActive()) {
        WinAlarm(HWND_DESKTOP, WA_WARNING);
        return;
    }

    fPreviewScan = FALSE;
    EnableJobControls(hwndMain, FALSE, 0);

    JOBATTR *pja = (JOBATTR *)malloc(sizeof(JOBATTR));
    if (!pja) {
        AbandonStart("Function malloc() error");
        return;
    }
    InitJobFromSettings(pja, usCommand);
    CopyName(pja->szCurFile, sizeof(pja->szCurFile), TEMPFILE_FIRST);

    CHAR szStatus[CURFILE_MAX + 40] = "";
    BOOL fScanJob = TRUE;
    switch (usCommand) {
    case CMD_COPY:
        pja->chInput = JOBIN_SCANNER;
        pja->chOutput = JOBOUT_PRINT;
        pja->fFax = 0;
        pja->fTwoSidedScan = settingsLive.fTwoSidedScan;
        pja->fTwoSidedPrint = settingsLive.fTwoSidedPrint;
        CopiesByCollation(pja);
        break;
    case CMD_FAX:
        snprintf(szStatus, sizeof(szStatus), "Selected FaxPrinter: %s", prnFax.szDescription);
        pja->chInput = JOBIN_SCANNER;
        SetFaxJobDefaults(pja);
        break;
    case CMD_SCANTOFILE:
        snprintf(szStatus, sizeof(szStatus), "Save to file as %s", szSaveFile);
        pja->chInput = JOBIN_SCANNER;
        pja->chOutput = JOBOUT_FILE;
        CopyName(pja->szCurFile, sizeof(pja->szCurFile), szSaveFile);
        pja->fTwoSidedScan = settingsLive.fTwoSidedScan;
        pja->fTwoSidedPrint = settingsLive.fTwoSidedPrint;
        pja->cCopies = 1;
        pja->usFormat = (USHORT)lSaveFormat;
        pja->usBitsPerPixel = (USHORT)lSaveBits;
        pja->usQuality = (USHORT)lSaveQuality;
        // A format that holds one page is never appended to: each page gets
        // a file of its own, as without Append.
        pja->fAppend = settingsLive.fAppend && SaveFormatHoldsPages(lSaveFormatRow);
        if (pja->fAppend) {
            pja->fMultiPageFile = 1;
            usAppendPage = 0;
        }
        // The pages are PCL only in the PCL format: a picture is a positive
        // whatever PCL5+ says, so the scanner inverts its data for it.
        pja->fPcl = pja->usFormat == SAVEFORMAT_PCL ? 1 : 0;
        pja->fInvert = pja->fPcl ? (settingsLive.cur.fNegative ? 1 : 0) : (settingsLive.cur.fNegative ? 0 : 1);
        break;
    case CMD_PRINTFILE:
    case CMD_VIEWPRINT:
        if (usCommand == CMD_VIEWPRINT)
            TakeViewerImageForPrint();
        fScanJob = FALSE;
        pja->chInput = JOBIN_FILE;
        pja->chOutput = JOBOUT_PRINT;
        pja->cPages = 1;
        pja->fCancel = pja->fTwoSidedScan = pja->fTwoSidedPrint = 0;
        CopiesByCollation(pja);
        pja->fFax = 0;
        CopyName(pja->szCurFile, sizeof(pja->szCurFile), SelectedFile());
        break;
    case CMD_FAXFILE:
    case CMD_VIEWFAX:
        if (usCommand == CMD_VIEWFAX)
            TakeViewerImageForPrint();
        fScanJob = FALSE;
        pja->chInput = JOBIN_FILE;
        pja->cPages = 1;
        pja->fCancel = pja->fTwoSidedScan = pja->fTwoSidedPrint = 0;
        SetFaxJobDefaults(pja);
        pja->fAppend = 1;
        CopyName(pja->szCurFile, sizeof(pja->szCurFile), SelectedFile());
        break;
    case CMD_PREVIEW:
    case CMD_PREVIEWSCAN:
        snprintf(szStatus, sizeof(szStatus), "%s", "Quillmar/2 Viewer");
        pja->chInput = JOBIN_SCANNER;
        pja->chOutput = JOBOUT_VIEWER;
        fPreviewScan = TRUE;
        pja->usResX = pja->usResY = 75;
        pja->fInvert = settingsLive.cur.fNegative ? 0 : 1;
        break;
    case CMD_SCANVIEW:
    case CMD_FINALSCAN:
        snprintf(szStatus, sizeof(szStatus), "%s", "Quillmar/2 Viewer");
        pja->chInput = JOBIN_SCANNER;
        pja->chOutput = JOBOUT_VIEWER;
        pja->usWinX = ausScanArea[0];
        pja->usWinY = ausScanArea[1];
        pja->usWinCx = ausScanArea[2];
        pja->usWinCy = ausScanArea[3];
        pja->fInvert = settingsLive.cur.fNegative ? 0 : 1;
        break;
    default:
        // Not a job command: nothing starts.
        free(pja);
        EnableJobControls(hwndMain, TRUE, TRUE);
        return;
    }

    if (fScanJob) {
        SetStatusText(STATUSCOLOR_NORMAL, szStatus);
        StartScanThread(pja);
    } else {
        StartPrintThread(pja);
    }
}
