// The Print Log dialog and the log printout on the printer port.
#include "copier/logprint.h"

#include "copier/copier.h"
#include "copier/errors.h"
#include "copier/logdlg.h"
#include "copier/messages.h"
#include "copier/print.h"
#include "copier/printers.h"

#include <cstdio>
#include <string>

// Prints lines of the job log on the printer port, positioned with PCL escape sequences, and runs
// the dialog that chooses them. The dialog takes its job range from the View Log list behind
// hwndLogList, and PrintChosenJobs turns the checked button into the three arguments of
// PrintLogFile. The text itself is read from the log file, so edits not yet saved from the list do
// not appear on paper.
#define ESC "\x1b"

namespace {

// The column titles stand on row 2, so log lines have to start below it.
void WritePageHeading(FILE *pfPort, USHORT usPage)
{
    fprintf(pfPort, ESC "E");
    fprintf(pfPort, ESC "&a%hur32C%s", (USHORT)0, LOG_FILE);
    fprintf(pfPort, ESC "&a65CPage %hu", usPage);
    fprintf(pfPort, ESC "&a%hur%huCJob#    Date    Time    Job  #Copies            Notes", (USHORT)2, (USHORT)2);
}

}  // namespace

// Prints from usFirstJob up to the first line numbered above usLastJob, where it stops for good.
// Lines below usFirstJob are skipped only until usFromLine of them have passed: with 9999, 9999
// and 3, the first three such lines are dropped and the fourth is printed. A line without a
// leading number counts as job 0.
BOOL PrintLogFile(USHORT usFirstJob, USHORT usLastJob, USHORT usFromLine)
{
    FILE *pfPort = OpenBinaryOutput(szPort);
    if (!pfPort) {
        WinPostMsg(hwndMain, UM_JOBERROR, MPFROMSHORT(ERR_PRINTEROPEN), 0);
        return FALSE;
    }
    FILE *pfLog = fopen(LOG_FILE, "rb");
    if (!pfLog) {
        WinPostMsg(hwndMain, UM_JOBERROR, MPFROMSHORT(ERR_LOGOPEN), 0);
        fclose(pfPort);
        return FALSE;
    }
    USHORT usPage = 0;
    // Starts past the last row, so the first line printed opens page 1. If no line qualifies, no
    // heading is written.
    USHORT usRow = 99;
    ULONG cBelowStart = 0;
    std::string line, display;
    while (ReadLogLine(pfLog, &line)) {
        USHORT usJob = LogLineNumber(line.c_str());
        if (usJob > usLastJob)
            break;
        if (usJob < usFirstJob && cBelowStart++ < usFromLine)
            continue;
        // The reset also ejects the page before it.
        if (usRow >= LOGPRINT_LASTROW) {
            WritePageHeading(pfPort, ++usPage);
            usRow = LOGPRINT_FIRSTROW;
        } else {
            ++usRow;
        }
        // The result can be ignored: display is filled either way, with the line as it stands when
        // it cannot be put into columns.
        LogDisplayForm(line, &display);
        fprintf(pfPort, ESC "&a%hur%huC%s", usRow, (USHORT)2, display.c_str());
    }
    fprintf(pfPort, ESC "E");
    fclose(pfLog);
    // Asked before fclose, which ends the stream. fclose is checked as well, since it writes out
    // what is still buffered and may be the first to fail.
    BOOL fWritten = !ferror(pfPort);
    if (fclose(pfPort) != 0)
        fWritten = FALSE;
    if (!fWritten) {
        CHAR szText[ERRORTEXT_SIZE];
        snprintf(szText, sizeof(szText), "Error writing the log to printer port %.8s.", szPort);
        PostJobErrorText(ERR_FILECLOSE, szText);
    }
    return fWritten;
}

// ---- the Print Log dialog ---------------------------------------------------

namespace {

// Fifteen characters are enough, as only the digits at the start of the line are read.
USHORT ListLineNumber(HWND hwndList, SHORT i)
{
    CHAR szLine[16] = "";
    WinSendMsg(hwndList, LM_QUERYITEMTEXT, MPFROM2SHORT(i, sizeof(szLine)), MPFROMP(szLine));
    return LogLineNumber(szLine);
}

void InitPrintLog(HWND hwnd)
{
    // An empty list (or none) offers job 0 to job 0.
    USHORT usFirst = 0, usLast = 0;
    if (hwndLogList && WinIsWindow(hab, hwndLogList)) {
        SHORT cItems = SHORT1FROMMR(WinSendMsg(hwndLogList, LM_QUERYITEMCOUNT, 0, 0));
        if (cItems > 0) {
            usFirst = ListLineNumber(hwndLogList, 0);
            usLast = ListLineNumber(hwndLogList, (SHORT)(cItems - 1));
        }
    }
    // The list need not ascend. With job 120 first and job 7 last, the limits become 7 to 120,
    // while the start field still shows 120 and the end field 7.
    LONG lLower = usFirst < usLast ? usFirst : usLast;
    LONG lUpper = usFirst < usLast ? usLast : usFirst;
    for (USHORT id : {DID_PRINTSTART, DID_PRINTEND}) {
        WinSendDlgItemMsg(hwnd, id, SPBM_SETLIMITS, MPFROMLONG(lUpper), MPFROMLONG(lLower));
        WinSendDlgItemMsg(hwnd, id, SPBM_SETCURRENTVALUE, MPFROMLONG(id == DID_PRINTSTART ? usFirst : usLast), 0);
        WinEnableControl(hwnd, id, FALSE);
    }
}

// A buffer size of 0 asks the spin button for a number rather than text; l stays 0 if the query
// stores nothing.
LONG SpinValue(HWND hwnd, USHORT id)
{
    LONG l = 0;
    WinSendDlgItemMsg(hwnd, id, SPBM_QUERYVALUE, MPFROMP(&l), MPFROM2SHORT(0, SPBQ_ALWAYSUPDATE));
    return l;
}

BOOL Checked(HWND hwnd, USHORT id)
{
    return SHORT1FROMMR(WinSendDlgItemMsg(hwnd, id, BM_QUERYCHECK, 0, 0)) != 0;
}

// FALSE when the dialog stays open.
BOOL PrintChosenJobs(HWND hwnd)
{
    // TRUE means only that the choice was valid. A printout that fails is reported by
    // PrintLogFile, and the dialog closes all the same.
    if (Checked(hwnd, DID_PRINTALL)) {
        PrintLogFile(0, 9999, 9999);
        return TRUE;
    }
    if (Checked(hwnd, DID_PRINTFROMSEL)) {
        SHORT i = LIT_NONE;
        if (hwndLogList && WinIsWindow(hab, hwndLogList))
            i = SHORT1FROMMR(WinSendMsg(hwndLogList, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), 0));
        // Nothing selected: no line of the file is reached.
        PrintLogFile(9999, 9999, i < 0 ? (USHORT)0xFFFF : (USHORT)i);
        return TRUE;
    }
    // Reached when neither button above is checked, so the range is the fallback.
    USHORT usStart = (USHORT)SpinValue(hwnd, DID_PRINTSTART);
    USHORT usEnd = (USHORT)SpinValue(hwnd, DID_PRINTEND);
    if (usEnd < usStart) {
        CHAR szText[80];
        snprintf(szText, sizeof(szText), "Ending job #%hu is lower than starting job #%hu", usEnd, usStart);
        WinMessageBox(HWND_DESKTOP, hwnd, szText, "INPUT ERROR", 0, MB_OK | MB_WARNING);
        return FALSE;
    }
    PrintLogFile(usStart, usEnd, 9999);
    return TRUE;
}

}  // namespace

MRESULT EXPENTRY PrintLogDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG:
        InitPrintLog(hwnd);
        return 0;
    case WM_CONTROL:
        switch (SHORT1FROMMP(mp1)) {
        case DID_PRINTALL:
        case DID_PRINTFROMSEL:
        case DID_PRINTRANGE: {
            // By the check state: unchecking a radio button notifies too.
            BOOL fRange = Checked(hwnd, DID_PRINTRANGE);
            WinEnableControl(hwnd, DID_PRINTSTART, fRange);
            WinEnableControl(hwnd, DID_PRINTEND, fRange);
            return 0;
        }
        }
        return 0;
    case WM_COMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case DID_OK:
            if (PrintChosenJobs(hwnd))
                WinDismissDlg(hwnd, DID_OK);
            return 0;
        case DID_CANCEL:
            WinDismissDlg(hwnd, DID_CANCEL);
            return 0;
        }
        return 0;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

void RunPrintLogDlg(HWND hwndOwner)
{
    WinDlgBox(HWND_DESKTOP, hwndOwner, PrintLogDlgProc, NULLHANDLE, DLG_PRINTLOG, nullptr);
}
