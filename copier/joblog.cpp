// The job log "Quillmar.LOG".
#include "copier/joblog.h"

#include "copier/copier.h"
#include "copier/messages.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "copier/errors.h"

// Builds comma-separated log lines and appends them to the job log, taking each new number from
// the last numbered line, so the file itself is the counter. AppendLogEntry turns a job record
// into the kind and note texts and passes them to AppendLogLine, which holds mtxLog from reading
// the number to closing the file. Failures come back as codes and are posted to hwndMain.
// CheckLogFile asks before it creates a missing log; a refusal or a failed creation sets fAbort,
// and AppendLogEntry then writes nothing.
const PCSZ apszMonthNames[13] = {"", "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

namespace {
// Reading the last number and appending belong together: two jobs ending at
// once must not get the same number.
std::mutex mtxLog;
}  // namespace

// The caller holds the log until the returned lock is destroyed. It must not call AppendLogLine
// meanwhile on the same thread: std::mutex is not recursive.
std::unique_lock<std::mutex> LockLogFile(void)
{
    return std::unique_lock<std::mutex>(mtxLog);
}

int LogYearValue(int iYear)
{
    int iValue = iYear - 1900;
    // 2024 gives 124 and then 24; 1999 stays at 99.
    if (iValue >= 100)
        iValue -= 100;
    return iValue;
}

void BuildLogKind(ULONG fTwoSidedScan, CHAR chInput, ULONG fFax, CHAR chOutput, PSZ pszKind)
{
    PCSZ pszFirst = "";
    // A two-sided scan counts as a scan whatever chInput holds, and below a fax outranks chOutput.
    // No match leaves that half empty.
    if (fTwoSidedScan || chInput == 'S')
        pszFirst = "Scan";
    else if (chInput == 'F')
        pszFirst = "File";
    PCSZ pszSecond = "";
    if (fFax)
        pszSecond = "Fax";
    else if (chOutput == 'C')
        pszSecond = "Print";
    else if (chOutput == 'F')
        pszSecond = "File";
    snprintf(pszKind, LOGKIND_MAX, "%s%s", pszFirst, pszSecond);
}

void FormatLogLine(PSZ pszLine, ULONG cbLine, USHORT usJob, const DATETIME *pdt, PCSZ pszKind,
                   USHORT usPages, PCSZ pszNote)
{
    // A month above 12 takes entry 0, the empty name, so the index stays inside the table.
    UCHAR uchMonth = pdt->month <= 12 ? pdt->month : 0;
    // Job 7 on 5 March 2024 at 9:04 with three pages and no note gives
    // 7,05-Mar-24,09:04,ScanPrint,3, with the last comma kept.
    snprintf(pszLine, cbLine, "%hu,%.2d-%s-%2d,%.2d:%.2d,%s,%hu,%.41s", usJob, (int)pdt->day,
             apszMonthNames[uchMonth], LogYearValue(pdt->year), (int)pdt->hours, (int)pdt->minutes, pszKind,
             usPages, pszNote ? pszNote : "");
}

namespace {

bool IsLineEnd(int ch)
{
    return ch == '\r' || ch == '\n';
}

bool IsBlank(int ch)
{
    return ch == ' ' || ch == '\t';
}

// The digits from here on, to 16 bits.
USHORT NumberAt(FILE *pf)
{
    USHORT usValue = 0;
    int ch;
    // The cast keeps the low 16 bits at each digit: 65537 comes out as 1.
    while ((ch = getc(pf)) != EOF && isdigit(ch))
        usValue = (USHORT)(usValue * 10 + (ch - '0'));
    return usValue;
}

// The whole file from its start, for a stream that cannot seek.
USHORT ReadLastJobNumberForward(FILE *pf)
{
    USHORT usLast = 0;
    enum { LINESTART, DIGITS, REST } state = LINESTART;
    USHORT usValue = 0;
    int ch;
    while ((ch = getc(pf)) != EOF) {
        if (IsLineEnd(ch)) {
            if (state == DIGITS)
                usLast = usValue;
            state = LINESTART;
            continue;
        }
        if (state == LINESTART) {
            if (IsBlank(ch))
                continue;
            if (isdigit(ch)) {
                state = DIGITS;
                usValue = (USHORT)(ch - '0');
            } else {
                state = REST;
            }
        } else if (state == DIGITS) {
            if (isdigit(ch)) {
                usValue = (USHORT)(usValue * 10 + (ch - '0'));
            } else {
                usLast = usValue;
                state = REST;
            }
        }
    }
    // A last line without a line end has its number still pending here.
    if (state == DIGITS)
        usLast = usValue;
    return usLast;
}

}  // namespace

// Walks back from the end a block at a time, so an append costs the same
// whatever the size of the log.  Going backwards, the first character of a
// line that is not a blank is the last one seen before its line start.
USHORT ReadLastJobNumber(FILE *pf)
{
    if (fseek(pf, 0, SEEK_END) != 0)
        return ReadLastJobNumberForward(pf);
    long lEnd = ftell(pf);
    if (lEnd < 0)
        return ReadLastJobNumberForward(pf);
    CHAR achBlock[8192];
    long lPos = lEnd;
    long lFirst = -1;  // the line's first non-blank character so far
    int chFirst = 0;
    while (lPos > 0) {
        long cb = lPos < (long)sizeof(achBlock) ? lPos : (long)sizeof(achBlock);
        lPos -= cb;
        if (fseek(pf, lPos, SEEK_SET) != 0 || fread(achBlock, 1, (size_t)cb, pf) != (size_t)cb)
            break;
        // Index -1 stands for the start of the file, a line start with no line-end character
        // before it; it counts only in the block at offset 0. lFirst and chFirst outlive the
        // block, so a line may span several.
        for (long i = cb - 1; i >= -1; --i) {
            bool fLineStart = i < 0 ? lPos == 0 : IsLineEnd((unsigned char)achBlock[i]);
            if (fLineStart) {
                if (lFirst >= 0 && isdigit(chFirst)) {
                    fseek(pf, lFirst, SEEK_SET);
                    USHORT usValue = NumberAt(pf);
                    fseek(pf, 0, SEEK_END);
                    return usValue;
                }
                lFirst = -1;
                if (i < 0)
                    break;
            } else if (i >= 0 && !IsBlank((unsigned char)achBlock[i])) {
                lFirst = lPos + i;
                chFirst = (unsigned char)achBlock[i];
            }
        }
    }
    fseek(pf, 0, SEEK_END);
    return 0;
}

ULONG AppendLogLine(PCSZ pszLogFile, const DATETIME *pdt, PCSZ pszKind, USHORT usPages, PCSZ pszNote,
                    USHORT *pusJob)
{
    std::lock_guard<std::mutex> lock(mtxLog);
    // "r+": a missing log stays missing; only the start-up check creates it.
    FILE *pf = fopen(pszLogFile, "r+b");
    if (!pf)
        return LOGAPPEND_OPEN;
    USHORT usJob = (USHORT)(ReadLastJobNumber(pf) + 1);
    if (ferror(pf)) {
        fclose(pf);
        return LOGAPPEND_OPEN;
    }
    CHAR szLine[LOGLINE_MAX];
    FormatLogLine(szLine, sizeof(szLine) - 2, usJob, pdt, pszKind, usPages, pszNote);
    // A last line without its line end (edited by hand, or cut short) is
    // ended first, so that the new line stands on a line of its own.
    BOOL fEndLast = FALSE;
    if (fseek(pf, -1, SEEK_END) == 0) {
        int ch = getc(pf);
        fEndLast = ch != EOF && !IsLineEnd(ch);
    }
    // The file keeps the text-mode line end of the system it came from.
    fseek(pf, 0, SEEK_END);
    BOOL fFailed = fprintf(pf, "%s%s\r\n", fEndLast ? "\r\n" : "", szLine) < 0 || fflush(pf) != 0;
    if (fclose(pf) != 0)
        fFailed = TRUE;
    if (pusJob)
        *pusJob = usJob;
    return fFailed ? LOGAPPEND_WRITE : LOGAPPEND_OK;
}

void AppendLogEntry(const JOBATTR *pja)
{
    if (fAbort)
        return;
    DATETIME dt;
    // A zeroed date still gives a line, with an empty month name.
    if (DosGetDateTime(&dt) != NO_ERROR)
        memset(&dt, 0, sizeof(dt));
    CHAR szKind[LOGKIND_MAX];
    BuildLogKind(pja->fTwoSidedScan, pja->chInput, pja->fFax, pja->chOutput, szKind);
    CHAR szNote[LOGNOTE_MAX];
    // The precision bounds the read, so szNote in the record needs no terminating zero.
    snprintf(szNote, sizeof(szNote), "%.*s", (int)sizeof(pja->szNote), pja->szNote);
    switch (AppendLogLine(LOG_FILE, &dt, szKind, pja->cResult, szNote, nullptr)) {
    case LOGAPPEND_OPEN:
        WinPostMsg(hwndMain, UM_JOBERROR, MPFROMSHORT(ERR_LOGOPEN), 0);
        break;
    case LOGAPPEND_WRITE:
        WinPostMsg(hwndMain, UM_JOBERROR, MPFROMSHORT(ERR_FILECLOSE), MPFROMP(LOGWRITE_TEXT));
        break;
    }
}

void AppendLogEntry(JOBATTR *pja)
{
    // Without the cast the call would pick this overload again and recurse without end.
    AppendLogEntry(static_cast<const JOBATTR *>(pja));
}

void CheckLogFile(HWND hwndOwner)
{
    CHAR szText[120];
    FILE *pf = fopen(LOG_FILE, "r");
    if (pf) {
        fclose(pf);
        return;
    }
    snprintf(szText, sizeof(szText), "Couldn't open %s file.  Create new one?", LOG_FILE);
    if (WinMessageBox(HWND_DESKTOP, hwndOwner, szText, "LOGFILE PROBLEM", 0,
                      MB_OKCANCEL | MB_WARNING) == MBID_CANCEL) {
        fAbort = 1;
        return;
    }
    pf = fopen(LOG_FILE, "w");
    if (pf) {
        snprintf(szText, sizeof(szText), "New %s file created.", LOG_FILE);
        WinMessageBox(HWND_DESKTOP, hwndOwner, szText, "NEW FILE", 0, MB_OK | MB_INFORMATION);
        fclose(pf);
        return;
    }
    snprintf(szText, sizeof(szText), "Error creating %s file.", LOG_FILE);
    WinMessageBox(HWND_DESKTOP, hwndOwner, szText, "FATAL ERROR", 0, MB_CANCEL | MB_ERROR);
    fAbort = 1;
}
