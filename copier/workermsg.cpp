// The main dialog's handling of the workers' reports and of the end of a
// scan pass.
#include "copier/job.h"
#include "copier/print.h"
#include "copier/scan.h"
#include "copier/workermsg.h"

#include "copier/copier.h"
#include "copier/errors.h"
#include "copier/mainctl.h"
#include "copier/messages.h"
#include "copier/settings.h"
#include "copier/status.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Turns the reports that the worker threads post into texts on the status area and into the next
// step of the job, all on the main dialog's side. HandleWorkerMessage is the entry: it unpacks the
// two message parameters, has a Format function build the text, and passes the end of a scan pass
// to HandleScanDone. Between phases the job is held in pjaPending; starting a print run, saving,
// or ending the job frees it. While AskStopJob has its question open, two of the reports are
// parked and posted again once it is answered, so they are then handled with the final value of
// fAbort.
JOBATTR *pjaPending;
// Built by UM_SCANSHEET and kept, because UM_SCANPROGRESS carries only a percentage and redraws
// the bar with this same text.
CHAR szProgressText[PROGRESSTEXT_SIZE];
// Filled by UM_SCANSIZE and UM_SCANRESOLUTION and read by FormatScanSheet, so a sheet's text shows
// the values of whichever of those reports came last before it.
USHORT usScanPageWidth, usScanPageHeight, usScanBits;
USHORT usScanXRes, usScanYRes;

#define INFO_MAX 320
#define STATUS_MAX 320

// snprintf that appends; the text stays cut at its room.
static void Append(PSZ pszText, ULONG cbText, PCSZ pszFormat, ...) __attribute__((format(printf, 3, 4)));
// Finds the end of the text itself, so calls can be chained without a running length. The buffer
// must already hold a terminated string, which Start provides. With a room of 200 and 199
// characters present, 199 + 1 >= 200 and nothing is added; a room of 0 returns the same way.
static void Append(PSZ pszText, ULONG cbText, PCSZ pszFormat, ...)
{
    size_t cch = strnlen(pszText, cbText);
    if (cch + 1 >= cbText)
        return;
    va_list args;
    va_start(args, pszFormat);
    vsnprintf(pszText + cch, cbText - cch, pszFormat, args);
    va_end(args);
}

static void Start(PSZ pszText, ULONG cbText)
{
    if (cbText)
        pszText[0] = '\0';
}

// The low word of mp1 is the sheet number and a nonzero high word marks the second sides. There
// the total is twice the high word of mp2: 3 gives "of 6".
void FormatScanSheet(PSZ pszText, ULONG cbText, MPARAM mp1, MPARAM mp2)
{
    USHORT usPage = SHORT1FROMMP(mp1);
    Start(pszText, cbText);
    if (SHORT2FROMMP(mp1))
        Append(pszText, cbText, "Second sides.  Scanning sheet #%hu of %u", usPage,
               2u * (unsigned)SHORT2FROMMP(mp2));
    else
        Append(pszText, cbText, "Scanning sheet %hu side %hu - %hux%hu dpi %hux%hu pixels @ %hu bpp.", usPage,
               (USHORT)1, usScanXRes, usScanYRes, usScanPageWidth, usScanPageHeight, usScanBits);
}

void FormatPageScanned(PSZ pszText, ULONG cbText, MPARAM mp1, MPARAM mp2, BOOL fStopped)
{
    Start(pszText, cbText);
    if (fStopped)
        Append(pszText, cbText, "Scan of page %hu cancelled", SHORT1FROMMP(mp2));
    else
        Append(pszText, cbText, "Scanned page %hu in %hu seconds", SHORT1FROMMP(mp2), SHORT1FROMMP(mp1));
}

// The plural is added only above 1, so 1 gives "1 second" and 0 gives "0 second".
void FormatPageProcessed(PSZ pszText, ULONG cbText, MPARAM mp1, MPARAM mp2)
{
    USHORT usSeconds = SHORT1FROMMP(mp1);
    Start(pszText, cbText);
    Append(pszText, cbText, "Processed page #%2hu in %hu second", SHORT1FROMMP(mp2), usSeconds);
    if (usSeconds > 1)
        Append(pszText, cbText, "s");
}

void FormatSendingPage(PSZ pszText, ULONG cbText, MPARAM mp1, MPARAM mp2)
{
    Start(pszText, cbText);
    Append(pszText, cbText, "Sending ");
    if (SHORT2FROMMP(mp2))
        Append(pszText, cbText, "collated ");
    Append(pszText, cbText, "page %hd of %hd to ", (SHORT)SHORT1FROMMP(mp1), (SHORT)SHORT2FROMMP(mp1));
    // The same words as the end-of-job text: "Copy Printer", "Fax Printer".
    Append(pszText, cbText, "%s", SHORT1FROMMP(mp2) ? "Fax" : "Copy");
    Append(pszText, cbText, " Printer");
}

// A seconds value of 0 means the save is still going on and gives the "..." wording; any other
// value reports it finished. A page above 1 means the file is being added to. With 3 seconds and
// page 2 the text reads "Appended as page 2 to NAME in 3 seconds".
void FormatSavingFile(PSZ pszText, ULONG cbText, PCSZ pszName, MPARAM mp2)
{
    USHORT usSeconds = SHORT1FROMMP(mp2);
    USHORT usPage = SHORT2FROMMP(mp2);
    PCSZ pszFile = pszName ? pszName : "";
    Start(pszText, cbText);
    if (usSeconds == 0) {
        if (usPage > 1)
            Append(pszText, cbText, "Appending as page %d to %s...", (int)usPage, pszFile);
        else
            Append(pszText, cbText, "Saving as %s...", pszFile);
        return;
    }
    if (usPage > 1)
        Append(pszText, cbText, "Appended as page %d to %s in %hu second", (int)usPage, pszFile, usSeconds);
    else
        Append(pszText, cbText, "Saved as %s in %hu second", pszFile, usSeconds);
    if (usSeconds > 1)
        Append(pszText, cbText, "s");
}

// The low word of mp1 counts pages and the high word seconds, both read as signed. 3 pages in 0
// seconds give "3 pages sent to Copy Printer in under 1 second". On FALSE the text is empty, so
// callers leave the status line as it stands.
BOOL FormatPrintDone(PSZ pszText, ULONG cbText, MPARAM mp1, MPARAM mp2)
{
    SHORT sPages = (SHORT)SHORT1FROMMP(mp1);
    SHORT sSeconds = (SHORT)SHORT2FROMMP(mp1);
    Start(pszText, cbText);
    if (sPages == 0)
        return FALSE;
    Append(pszText, cbText, "%hd page", sPages);
    if (sPages > 1)
        Append(pszText, cbText, "s");
    Append(pszText, cbText, " sent to ");
    Append(pszText, cbText, "%s", LONGFROMMP(mp2) ? "Fax" : "Copy");
    Append(pszText, cbText, " Printer in ");
    if (sSeconds < 1) {
        Append(pszText, cbText, "under 1 second");
    } else {
        Append(pszText, cbText, "%hd second", sSeconds);
        if (sSeconds != 1)
            Append(pszText, cbText, "s");
    }
    return TRUE;
}

void FormatSavedCount(PSZ pszText, ULONG cbText, USHORT usCount)
{
    Start(pszText, cbText);
    if (usCount == 1)
        Append(pszText, cbText, "1 page");
    else
        Append(pszText, cbText, "%hu pages", usCount);
    Append(pszText, cbText, " saved to file.  Start next job.");
}

static void ReturnToIdle(HWND hwnd)
{
    EnableJobControls(hwnd, TRUE, TRUE);
}

// Clearing the pointer matters as much as freeing: a null pjaPending is how the rest of the code
// knows that no job is held. Calling it with nothing held does no harm.
static void DropPending(void)
{
    free(pjaPending);
    pjaPending = nullptr;
}

static BOOL CompactMode(void)
{
    return hwndMiniStop != NULLHANDLE;
}

static void StartPrintPhase(void)
{
    if (CompactMode())
        CloseMiniStopDlg();
    if (!pjaPending)
        return;
    // Set before the thread is started, because the print run works on its own copy of the job and
    // would not see a later change. That copy is also why the held job can be freed right after.
    pjaPending->fScanFinished = 1;
    StartPrintThread(pjaPending);
    DropPending();
}

static void AskNextPage(HWND hwnd)
{
    RunNextPageDlg(hwnd);
}

// A job stopped while it waited between its phases: its page files go and
// it ends cancelled.
static void EndPendingJobStopped(HWND hwnd)
{
    // Reads the held job, so it has to come before DropPending. The argument grows by two for each
    // page: with cPages 3 it is 8.
    if (pjaPending && pjaPending->chInput == JOBIN_SCANNER &&
        (pjaPending->chOutput == JOBOUT_PRINT || pjaPending->chOutput == JOBOUT_FAX))
        DeleteTempFiles((USHORT)(2 * (pjaPending->cPages + 1)));
    DropPending();
    // Posted, not called: the message comes back through HandleWorkerMessage to EndFailedJob,
    // which needs fAbort still set to word the end as cancelled and then clears it.
    WinPostMsg(hwnd, UM_JOBENDED, MPFROMLONG(settingsLive.fMiniWindow), MPVOID);
}

// A set fAbort outweighs sStatus, so a pass that ended well is still treated as cancelled when
// Stop was confirmed before its report is handled.
void HandleScanDone(HWND hwnd, USHORT usCount, SHORT sStatus)
{
    if (sStatus == SD_CANCELLED || fAbort) {
        // A stopped pass may have left the job of its earlier passes, and a
        // pass that ended just as Stop came its page files.
        EndPendingJobStopped(hwnd);
        return;
    }
    if (CompactMode())
        WinEnableControl(hwndMiniStop, CMD_STOP, FALSE);

    CHAR szText[STATUS_MAX];
    switch (sStatus) {
    case SD_FAX:
    case SD_PRINT:
        StartPrintPhase();
        break;
    case SD_TWOSIDED:
        if (!pjaPending)
            break;
        // The first pass asks for the backs. A pass that ends with fSecondSides set starts
        // printing, and the flag is cleared first because AskSecondSides uses the same flag to
        // start a print run of the backs alone.
        if (!pjaPending->fSecondSides) {
            pjaPending->fSidesPrompted = 1;
            AskNextPage(hwnd);
        } else {
            pjaPending->fSecondSides = 0;
            StartPrintPhase();
        }
        break;
    case SD_SAVED:
        FormatSavedCount(szText, sizeof(szText), usCount);
        SetStatusText(STATUSCOLOR_NORMAL, szText);
        // The saved job needs nothing more; holding it would keep the
        // program busy.
        DropPending();
        ReturnToIdle(hwnd);
        break;
    case SD_VIEW:
        ReturnToIdle(hwnd);
        OpenViewer();
        if (!fScanInFile)
            OpenScanInViewer(&bmScan);
        else if (fViewerOpen) {
            // The scan's file is a new file for the viewer, not a page of
            // the one it shows.
            usViewerPage = 0;
            // WinSendMsg returns only after the viewer has handled the command, so usViewerPage
            // must be reset before it.
            WinSendMsg(hwndView, WM_COMMAND, MPFROMSHORT(CMD_LOADFILE), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        }
        break;
    case SD_ASKMORE:
        if (pjaPending)
            AskNextPage(hwnd);
        break;
    default:
        break;
    }
}

// Runs after the fronts have printed. mp1 and mp2 are laid out as for UM_PRINTDONE, so that a No
// can show the usual end-of-job text.
static void AskSecondSides(HWND hwnd, MPARAM mp1, MPARAM mp2)
{
    if (fAbort) {
        EndPendingJobStopped(hwnd);
        return;
    }
    ULONG ulAnswer = WinMessageBox(HWND_DESKTOP, hwnd,
                                   "To print second sides, turn paper over, place "
                                   "in printer and click YES.  Click NO for no second sides.",
                                   "PRINT SECOND SIDES?", 0, MB_YESNO | MB_QUERY);
    // The message box dispatches messages while it is open, so the held job may be gone by the
    // time it returns.
    if (!pjaPending) {
        ReturnToIdle(hwnd);
        return;
    }
    if (ulAnswer == MBID_YES) {
        // The backs' run has its own copy and asks nothing more: a job held
        // here past it would refuse every later job.
        pjaPending->fSecondSides = 1;
        StartPrintThread(pjaPending);
        DropPending();
        return;
    }
    // No: the job ends with the fronts that printed.  They are logged, the
    // pass's page files go, and the status says what was sent.
    pjaPending->cResult = SHORT1FROMMP(mp1);
    AppendLogEntry(pjaPending);
    if (pjaPending->chInput == JOBIN_SCANNER)
        DeleteTempFiles((USHORT)(2 * (pjaPending->cPages + 1)));
    DropPending();
    CHAR szText[STATUS_MAX];
    if (FormatPrintDone(szText, sizeof(szText), mp1, mp2))
        SetStatusText(STATUSCOLOR_NORMAL, szText);
    SetInfoText(STATUSCOLOR_INFO, "");
    ReturnToIdle(hwnd);
}

// The reports that wait while the Stop question is open.
struct WAITINGREPORT {
    BOOL fWaits;
    MPARAM mp1, mp2;
};
static WAITINGREPORT wrScanDone, wrSecondSides;
// A count and not a flag: the message box keeps dispatching messages, so a second question can
// open over the first. Only the last one to close releases the parked reports.
static ULONG cStopQuestions;

// TRUE means the report is parked and the caller must not act on it now.
static BOOL KeepUntilStopAnswered(WAITINGREPORT *pwr, MPARAM mp1, MPARAM mp2)
{
    if (!cStopQuestions)
        return FALSE;
    *pwr = {TRUE, mp1, mp2};
    return TRUE;
}

static void PostWaitingReport(WAITINGREPORT *pwr, ULONG msg)
{
    if (!pwr->fWaits)
        return;
    // Cleared before posting, so one parked report is delivered once. It then passes through
    // HandleWorkerMessage again like a new one.
    pwr->fWaits = FALSE;
    WinPostMsg(hwndMain, msg, pwr->mp1, pwr->mp2);
}

BOOL AskStopJob(HWND hwndOwner)
{
    ++cStopQuestions;
    fStopAsked = 1;
    ULONG ulAnswer = WinMessageBox(HWND_DESKTOP, hwndOwner, "Stop the current job?", "Quillmar", 0, MB_YESNO | MB_QUERY);
    // A job that ended while the question was open has nothing left to
    // stop: a stop flag set now would stop the next job instead.  A pass
    // that ended but is not yet reported has left its job in pjaPending.
    BOOL fStop = ulAnswer == MBID_YES && (cJobThreads != 0 || pjaPending != nullptr || wrScanDone.fWaits);
    // fAbort is set before fStopAsked falls and before the parked reports are posted, so both the
    // woken print run and HandleScanDone find the decision already made.
    if (fStop)
        fAbort = 1;
    if (--cStopQuestions == 0) {
        // Set before the held print run wakes, so that it sees the stop.
        fStopAsked = 0;
        fStopAsked.notify_all();
        PostWaitingReport(&wrScanDone, UM_SCANDONE);
        PostWaitingReport(&wrSecondSides, UM_ASKSECONDSIDES);
    }
    return fStop;
}

static void EndFailedJob(HWND hwnd)
{
    // A pass that failed within a page leaves its sheet text on the bar.
    DrawProgressBar(hwnd, 0, FALSE, "");
    if (fAbort) {
        SetStatusText(STATUSCOLOR_ALERT, "Last job cancelled");
        // Cleared only after the wording was chosen from it; left set, it would make the next
        // job's scan pass end as cancelled.
        fAbort = 0;
    } else {
        SetStatusText(STATUSCOLOR_ALERT, "Last job aborted on error");
    }
    SetInfoText(STATUSCOLOR_INFO, "Start next job");
    ReturnToIdle(hwnd);
    WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE));
    if (!WinQuerySysValue(HWND_DESKTOP, SV_MOUSEPRESENT))
        WinShowPointer(HWND_DESKTOP, FALSE);
}

// The low word of mp2 holds the job's output kind. Kinds other than fax and viewer leave the
// status line alone.
static void ShowFirstSheetStatus(MPARAM mp2)
{
    CHAR szText[STATUS_MAX];
    switch ((CHAR)SHORT1FROMMP(mp2)) {
    case JOBOUT_FAX:
        snprintf(szText, sizeof(szText), "Selected FaxPrinter: %s", prnFax.szDescription);
        SetStatusText(STATUSCOLOR_NORMAL, szText);
        break;
    case JOBOUT_VIEWER:
        SetStatusText(STATUSCOLOR_NORMAL, "Viewer");
        break;
    default:
        break;
    }
}

// Reports with a text in mp1 hand over its ownership: the text is used first and then released
// with FreePostedText, once per message.
BOOL HandleWorkerMessage(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    CHAR szText[STATUS_MAX];
    switch (msg) {
    case UM_SCANSHEET:
        FormatScanSheet(szProgressText, sizeof(szProgressText), mp1, mp2);
        DrawProgressBar(hwnd, 0, TRUE, szProgressText);
        if (SHORT1FROMMP(mp1) == 1)
            ShowFirstSheetStatus(mp2);
        return TRUE;
    case UM_SCANPROGRESS: {
        ULONG ulPercent = LONGFROMMP(mp1);
        // Limited before the cast to USHORT, since a value such as 65546 would otherwise wrap to
        // 10.
        DrawProgressBar(hwnd, (USHORT)(ulPercent > 100 ? 100 : ulPercent), FALSE, szProgressText);
        return TRUE;
    }
    case UM_PAGESCANNED:
        DrawProgressBar(hwnd, 100, FALSE, szProgressText);
        DrawProgressBar(hwnd, 0, FALSE, "");
        FormatPageScanned(szText, sizeof(szText), mp1, mp2, fAbort != 0);
        SetInfoText(STATUSCOLOR_INFO, szText);
        return TRUE;
    case UM_JOBERROR:
        HandleJobErrorMsg(hwnd, mp1, mp2);
        return TRUE;
    case UM_PAGEPROCESSED:
        FormatPageProcessed(szText, sizeof(szText), mp1, mp2);
        SetStatusText(STATUSCOLOR_NORMAL, szText);
        return TRUE;
    case UM_SENDINGPAGE:
        FormatSendingPage(szText, sizeof(szText), mp1, mp2);
        SetStatusText(STATUSCOLOR_NORMAL, szText);
        return TRUE;
    case UM_SCANDONE:
        // Must come before any handling: acting on the end of a pass now could start the print run
        // while the user is still deciding whether to stop.
        if (KeepUntilStopAnswered(&wrScanDone, mp1, mp2))
            return TRUE;
        HandleScanDone(hwnd, (USHORT)LONGFROMMP(mp1), (SHORT)LONGFROMMP(mp2));
        return TRUE;
    case UM_SCANSIZE:
        usScanPageWidth = SHORT1FROMMP(mp1);
        usScanPageHeight = SHORT2FROMMP(mp1);
        usScanBits = (USHORT)LONGFROMMP(mp2);
        return TRUE;
    case UM_SAVINGFILE:
        FormatSavingFile(szText, sizeof(szText), (PCSZ)PVOIDFROMMP(mp1), mp2);
        FreePostedText(mp1);
        SetStatusText(STATUSCOLOR_NORMAL, szText);
        return TRUE;
    case UM_PRINTDONE:
        if (FormatPrintDone(szText, sizeof(szText), mp1, mp2))
            SetStatusText(STATUSCOLOR_NORMAL, szText);
        // Done even for a report of 0 pages, which changes no text but still has to give the
        // controls back.
        ReturnToIdle(hwnd);
        return TRUE;
    case UM_ASKSECONDSIDES:
        if (KeepUntilStopAnswered(&wrSecondSides, mp1, mp2))
            return TRUE;
        AskSecondSides(hwnd, mp1, mp2);
        return TRUE;
    case UM_SETINFOTEXT:
        SetInfoText(STATUSCOLOR_INFO, (PCSZ)PVOIDFROMMP(mp1));
        FreePostedText(mp1);
        return TRUE;
    case UM_SCANRESOLUTION:
        usScanXRes = SHORT1FROMMP(mp1);
        usScanYRes = SHORT2FROMMP(mp1);
        return TRUE;
    case UM_JOBENDED:
        EndFailedJob(hwnd);
        return TRUE;
    case UM_READINGFILE: {
        PCSZ pszName = (PCSZ)PVOIDFROMMP(mp1);
        snprintf(szText, sizeof(szText), "Reading %s", pszName ? pszName : "");
        FreePostedText(mp1);
        SetInfoText(STATUSCOLOR_INFO, szText);
        return TRUE;
    }
    default:
        return FALSE;
    }
}
