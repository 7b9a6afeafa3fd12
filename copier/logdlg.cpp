// The Log Notes and View Log dialogs, the display form of a log line, and
// the rewrite of the log from the View Log list.
#include "copier/logdlg.h"

#include "copier/copier.h"
#include "copier/errors.h"
#include "copier/job.h"
#include "copier/joblog.h"
#include "copier/logprint.h"
#include "copier/messages.h"

#include "dos/dos.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

HWND hwndLogList;
ULONG fLogChanged;

// ---- the display form -------------------------------------------------------

namespace {

// A plain decimal as "%d" writes it back: no sign, no leading zero.
bool IsPlainNumber(const std::string &s)
{
    if (s.empty() || s.size() > 4)
        return false;
    for (char ch : s)
        if (!isdigit((unsigned char)ch))
            return false;
    return s.size() == 1 || s[0] != '0';
}

// The list passes a text's length and buffer size as 16-bit values: a
// text of 65,535 bytes or more cannot be read back whole.
const size_t cbListTextMax = 0xFFFF;

std::string ListText(HWND hwndList, SHORT i)
{
    USHORT cch = SHORT1FROMMR(WinSendMsg(hwndList, LM_QUERYITEMTEXTLENGTH, MPFROMSHORT(i), 0));
    if (cch == 0 || cch == (USHORT)LIT_ERROR)
        return std::string();
    std::vector<char> ach(std::min<size_t>((size_t)cch + 1, cbListTextMax));
    WinSendMsg(hwndList, LM_QUERYITEMTEXT, MPFROM2SHORT(i, (USHORT)ach.size()), MPFROMP(ach.data()));
    return std::string(ach.data());
}

// Whether list line i still holds text, as far as the list can tell: in
// full below 65,535 bytes, else by its first 65,534 bytes and its length
// to 16 bits.
bool ListTextIs(HWND hwndList, SHORT i, const std::string &text)
{
    USHORT cch = SHORT1FROMMR(WinSendMsg(hwndList, LM_QUERYITEMTEXTLENGTH, MPFROMSHORT(i), 0));
    if (cch != (USHORT)text.size())
        return false;
    std::vector<char> ach(std::min(text.size() + 1, cbListTextMax));
    WinSendMsg(hwndList, LM_QUERYITEMTEXT, MPFROM2SHORT(i, (USHORT)ach.size()), MPFROMP(ach.data()));
    size_t cb = strnlen(ach.data(), ach.size());
    return cb == ach.size() - 1 && memcmp(ach.data(), text.data(), cb) == 0;
}

// The line up to and with its fifth comma; npos when it has fewer.
size_t FileNoteStart(const std::string &line)
{
    size_t pos = 0;
    for (int cComma = 0; cComma < 5; ++cComma) {
        pos = line.find(',', pos);
        if (pos == std::string::npos)
            return pos;
        ++pos;
    }
    return pos;
}

// Where the note of a list line starts; npos when the line has none.
size_t NoteStart(const std::string &text, ULONG ulHandle)
{
    if (ulHandle == LOGITEM_DISPLAY)
        return text.size() >= LOGNOTE_COLUMN ? LOGNOTE_COLUMN : std::string::npos;
    return FileNoteStart(text);
}

// A NUL cannot travel in a list text: such a line is shown with a blank
// in its place, and kept as it was.
std::string ShowableText(std::string text)
{
    std::replace(text.begin(), text.end(), '\0', ' ');
    return text;
}

}  // namespace

BOOL LogDisplayForm(const std::string &line, std::string *pDisplay)
{
    std::string body = line.substr(0, line.find_first_of("\r\n"));
    *pDisplay = ShowableText(body);
    if (fAbort || body.find('\0') != std::string::npos)
        return FALSE;
    std::string aField[5];
    size_t pos = 0;
    for (std::string &field : aField) {
        size_t comma = body.find(',', pos);
        if (comma == std::string::npos)
            return FALSE;
        field = body.substr(pos, comma - pos);
        pos = comma + 1;
    }
    const std::string &job = aField[0], &date = aField[1], &time = aField[2], &kind = aField[3],
                      &pages = aField[4];
    // Only a form that reads back into the same line: an unedited list
    // then writes the file back unchanged.
    if (!IsPlainNumber(job) || !IsPlainNumber(pages) || date.size() != 9 || time.size() != 5 ||
        kind.size() > 9 || kind.find(' ') != std::string::npos)
        return FALSE;
    char szHead[LOGNOTE_COLUMN + 1];
    snprintf(szHead, sizeof(szHead), "%4.4s %s %5.5s %-9.9s %4.4s ", job.c_str(), date.c_str(), time.c_str(),
             kind.c_str(), pages.c_str());
    *pDisplay = szHead + body.substr(pos);
    return TRUE;
}

BOOL FormatLogLine(PSZ pszLine, ULONG cbLine)
{
    if (!pszLine || cbLine == 0)
        return FALSE;
    std::string line(pszLine, strnlen(pszLine, cbLine));
    std::string display;
    BOOL fTurned = LogDisplayForm(line, &display);
    if (display.size() >= cbLine) {
        fTurned = FALSE;
        display = line.substr(0, line.find_first_of("\r\n"));
    }
    memcpy(pszLine, display.c_str(), display.size() + 1);
    return fTurned;
}

void LogFileLineOf(const std::string &display, std::string *pLine)
{
    auto column = [&](size_t off, size_t cch) {
        return off < display.size() ? display.substr(off, cch) : std::string();
    };
    std::string kind = column(21, 9);
    kind = kind.substr(0, kind.find(' '));
    int iJob = atoi(column(0, 4).c_str());
    int iPages = atoi(column(30, 5).c_str());
    char szHead[80];
    snprintf(szHead, sizeof(szHead), "%d,%9.9s,%5.5s,%s,%d,", iJob, column(5, 9).c_str(), column(15, 5).c_str(),
             kind.c_str(), iPages);
    *pLine = szHead + column(LOGNOTE_COLUMN, std::string::npos);
}

USHORT LogLineNumber(PCSZ pszLine)
{
    USHORT us = 0;
    if (!pszLine)
        return 0;
    while (*pszLine == ' ' || *pszLine == '\t')
        ++pszLine;
    for (; isdigit((unsigned char)*pszLine); ++pszLine)
        us = (USHORT)(us * 10 + (*pszLine - '0'));
    return us;
}

BOOL ReadLogLine(FILE *pf, std::string *pLine, std::string *pEnd)
{
    pLine->clear();
    if (pEnd)
        pEnd->clear();
    int ch = getc(pf);
    if (ch == EOF)
        return FALSE;
    for (; ch != EOF && ch != '\r' && ch != '\n'; ch = getc(pf))
        pLine->push_back((char)ch);
    if (ch != EOF && pEnd)
        pEnd->push_back((char)ch);
    if (ch == '\r') {
        int chNext = getc(pf);
        if (chNext == '\n' && pEnd)
            pEnd->push_back('\n');
        else if (chNext != '\n' && chNext != EOF)
            ungetc(chNext, pf);
    }
    return TRUE;
}

// ---- Log Notes --------------------------------------------------------------

MRESULT EXPENTRY LogNoteDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG:
        // Room for the whole note the log keeps; the field's own default
        // would cut a longer one while typing.
        WinSendDlgItemMsg(hwnd, DID_LOGNOTE, EM_SETTEXTLIMIT, MPFROMSHORT(LOGNOTE_CHARS), 0);
        if (szLogNote[0])
            WinSetDlgItemText(hwnd, DID_LOGNOTE, szLogNote);
        return 0;
    case WM_COMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case DID_OK:
            WinQueryDlgItemText(hwnd, DID_LOGNOTE, LOGNOTE_CHARS + 1, szLogNote);
            szLogNote[LOGNOTE_CHARS] = '\0';
            WinDismissDlg(hwnd, DID_OK);
            fLogNote = TRUE;
            return 0;
        case DID_CANCEL:
            WinDismissDlg(hwnd, DID_CANCEL);
            fLogNote = FALSE;
            szLogNote[0] = '\0';
            return 0;
        }
        return 0;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

void RunLogNoteDlg(HWND hwndOwner)
{
    WinDlgBox(HWND_DESKTOP, hwndOwner, LogNoteDlgProc, NULLHANDLE, DLG_LOGNOTE, nullptr);
}

// ---- View Log ---------------------------------------------------------------

namespace {

// What a list line shows of a file line: its display form taken from the
// line's first characters.  A line longer than that is listed cut; its
// bytes stay in the file, and the rewrite copies them from there.
const size_t cchShownMax = 256;
// The lines a list box holds: a longer log lists its newest lines.
const size_t cListMax = 32767;

// A file line behind a list line: its length, a checksum of its bytes and
// where its note starts, so that the rewrite finds it again in the file
// without the View Log dialog holding it; its line end; the list text it
// was filled with; and the note an edit gave it.
struct LOGLISTLINE {
    uint64_t cbLine;    // without its end
    uint64_t ulSum;     // FNV-1a of those bytes
    uint64_t offNote;   // after its fifth comma; NO_NOTE when it has none
    std::string end;    // CR LF, LF, CR, or nothing at the end of the file
    std::string shown;  // the list text it was filled with
    BOOL fDisplay;      // shown in the display form
    BOOL fEdited;
    std::string note;   // the edited note, in place of everything after offNote
};
const uint64_t NO_NOTE = ~uint64_t(0);

// The lines of the log before the first one listed, and those listed.
struct LOGLIST {
    uint64_t cHead = 0;
    std::vector<LOGLISTLINE> lines;
};

LOGLIST *ListLinesOf(HWND hwndDlg)
{
    return static_cast<LOGLIST *>(WinQueryWindowPtr(hwndDlg, QWL_USER));
}

// The rewrite's output, written in large pieces.
struct LOGWRITER {
    HFILE hf;
    std::string buffer;
    bool fOk = true;
    void Put(const char *pch, size_t cch)
    {
        buffer.append(pch, cch);
        if (buffer.size() >= 65536)
            Flush();
    }
    void Put(const std::string &text) { Put(text.data(), text.size()); }
    void Flush()
    {
        ULONG cbDone = 0;
        if (fOk && !buffer.empty())
            fOk = DosWrite(hf, buffer.data(), (ULONG)buffer.size(), &cbDone) == NO_ERROR && cbDone == buffer.size();
        buffer.clear();
    }
};

// One line as ReadLogLine reads it, a character at a time: its first
// cchKeep characters, its length, checksum and note start, and its end.
// With a writer, its first cbCopy bytes go there as they are read.  FALSE
// at the end of the file.
struct LOGSCAN {
    std::string head;
    uint64_t cbLine, ulSum, offNote;
    std::string end;
};

BOOL ScanLogLine(FILE *pf, size_t cchKeep, LOGSCAN *p, LOGWRITER *pw = nullptr, uint64_t cbCopy = 0)
{
    p->head.clear();
    p->end.clear();
    p->cbLine = 0;
    p->ulSum = 1469598103934665603ULL;
    p->offNote = NO_NOTE;
    int ch = getc(pf);
    if (ch == EOF)
        return FALSE;
    char achCopy[4096];
    size_t cchCopy = 0;
    int cComma = 0;
    for (; ch != EOF && ch != '\r' && ch != '\n'; ch = getc(pf)) {
        if (p->cbLine < cchKeep)
            p->head.push_back((char)ch);
        if (pw && p->cbLine < cbCopy) {
            achCopy[cchCopy++] = (char)ch;
            if (cchCopy == sizeof(achCopy)) {
                pw->Put(achCopy, cchCopy);
                cchCopy = 0;
            }
        }
        p->ulSum = (p->ulSum ^ (unsigned char)ch) * 1099511628211ULL;
        p->cbLine++;
        if (ch == ',' && ++cComma == 5)
            p->offNote = p->cbLine;
    }
    if (pw && cchCopy)
        pw->Put(achCopy, cchCopy);
    if (ch != EOF)
        p->end.push_back((char)ch);
    if (ch == '\r') {
        int chNext = getc(pf);
        if (chNext == '\n')
            p->end.push_back('\n');
        else if (chNext != EOF)
            ungetc(chNext, pf);
    }
    return TRUE;
}

}  // namespace

void FillLogList(HWND hwndDlg)
{
    HWND hwndList = WinWindowFromID(hwndDlg, DID_LOGLIST);
    hwndLogList = hwndList;
    if (fAbort)
        return;
    FILE *pf = fopen(LOG_FILE, "rb");
    if (!pf) {
        WinPostMsg(hwndMain, UM_JOBERROR, MPFROMSHORT(ERR_LOGOPEN), 0);
        return;
    }
    WinSendMsg(hwndList, LM_DELETEALL, 0, 0);
    LOGLIST *plist = ListLinesOf(hwndDlg);
    if (!plist) {
        plist = new LOGLIST;
        WinSetWindowPtr(hwndDlg, QWL_USER, plist);
    }
    // The newest lines that the list can hold, each at a bounded cost.
    std::deque<LOGLISTLINE> kept;
    uint64_t cHead = 0;
    LOGSCAN scan;
    while (ScanLogLine(pf, cchShownMax, &scan)) {
        LOGLISTLINE l{scan.cbLine, scan.ulSum, scan.offNote, scan.end, std::string(), FALSE, FALSE, std::string()};
        l.fDisplay = LogDisplayForm(scan.head, &l.shown);
        kept.push_back(std::move(l));
        if (kept.size() > cListMax) {
            kept.pop_front();
            cHead++;
        }
    }
    fclose(pf);
    plist->cHead = cHead;
    plist->lines.assign(std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()));
    SHORT iLast = LIT_NONE;
    size_t cListed = 0;
    for (LOGLISTLINE &l : plist->lines) {
        SHORT i = SHORT1FROMMR(WinSendMsg(hwndList, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(l.shown.c_str())));
        if (i < 0)
            break;
        WinSendMsg(hwndList, LM_SETITEMHANDLE, MPFROMSHORT(i), MPFROMLONG(l.fDisplay ? LOGITEM_DISPLAY : LOGITEM_RAW));
        iLast = i;
        cListed++;
    }
    plist->lines.resize(cListed);
    if (iLast >= 0) {
        WinSendMsg(hwndList, LM_SETTOPINDEX, MPFROMSHORT(iLast), 0);
        WinSendMsg(hwndList, LM_SELECTITEM, MPFROMSHORT(iLast), MPFROMSHORT(TRUE));
    }
}

void EditLogNote(HWND hwndDlg)
{
    HWND hwndList = WinWindowFromID(hwndDlg, DID_LOGLIST);
    SHORT i = SHORT1FROMMR(WinSendMsg(hwndList, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), 0));
    if (i < 0)
        return;
    LOGLIST *plist = ListLinesOf(hwndDlg);
    LOGLISTLINE *pFiled = plist && (size_t)i < plist->lines.size() ? &plist->lines[(size_t)i] : nullptr;
    if (pFiled && !ListTextIs(hwndList, i, pFiled->shown))
        pFiled = nullptr;  // changed by someone else: the list text is all there is
    std::string text = pFiled ? pFiled->shown : ListText(hwndList, i);
    ULONG ulHandle = LONGFROMMR(WinSendMsg(hwndList, LM_QUERYITEMHANDLE, MPFROMSHORT(i), 0));
    size_t offNote = NoteStart(text, ulHandle);
    if (offNote == std::string::npos || (pFiled && pFiled->offNote == NO_NOTE))
        return;  // a line without a note field, or one whose note starts past what is shown

    CHAR szPending[NOTE_MAX];
    memcpy(szPending, szLogNote, sizeof(szPending));
    ULONG fPending = fLogNote;
    snprintf(szLogNote, NOTE_MAX, "%.*s", LOGNOTE_CHARS, text.c_str() + offNote);
    fLogNote = FALSE;
    RunLogNoteDlg(hwndMain);
    if (fLogNote) {
        fLogChanged = TRUE;
        text = text.substr(0, offNote) + szLogNote;
        WinSendMsg(hwndList, LM_SETITEMTEXT, MPFROMSHORT(i), MPFROMP(text.c_str()));
        // The file line keeps its own bytes before the note, however long
        // the line and whatever it holds.
        if (pFiled) {
            pFiled->fEdited = TRUE;
            pFiled->note = szLogNote;
            pFiled->shown = text;
        }
    }
    // The pending note of the next job is the user's, untouched by an edit.
    memcpy(szLogNote, szPending, sizeof(szPending));
    fLogNote = fPending;
}

namespace {

// The file line of a list line that shows something else than it was
// filled with.
std::string LineOfListText(HWND hwndList, SHORT i)
{
    std::string line;
    ULONG ulHandle = LONGFROMMR(WinSendMsg(hwndList, LM_QUERYITEMHANDLE, MPFROMSHORT(i), 0));
    if (ulHandle == LOGITEM_DISPLAY)
        LogFileLineOf(ListText(hwndList, i), &line);
    else
        line = ListText(hwndList, i);
    return line;
}

// Writes the log anew from the old one and the list: the lines before the
// list and after it, and every list line that still shows what it was
// filled with, come from the file as they stand; an edited line keeps its
// bytes before the note.  A line the list changed must still be the line it
// was filled from, or nothing is written (FALSE).
bool RewriteLog(FILE *pfOld, HWND hwndList, const LOGLIST *plist, LOGWRITER *pw)
{
    LOGSCAN scan;
    const uint64_t cHead = plist ? plist->cHead : 0;
    for (uint64_t n = 0; n < cHead && pw->fOk; ++n) {
        if (!ScanLogLine(pfOld, 0, &scan, pw, NO_NOTE))
            break;
        pw->Put(scan.end);
    }
    SHORT cItems = SHORT1FROMMR(WinSendMsg(hwndList, LM_QUERYITEMCOUNT, 0, 0));
    for (SHORT i = 0; i < cItems && pw->fOk; ++i) {
        const LOGLISTLINE *pFiled = plist && (size_t)i < plist->lines.size() ? &plist->lines[(size_t)i] : nullptr;
        if (!pFiled) {
            // A line of unknown origin gets the log's own CR LF; without a
            // record of the fill it stands for the file line in its place.
            if (!plist)
                ScanLogLine(pfOld, 0, &scan);
            pw->Put(LineOfListText(hwndList, i) + "\r\n");
            continue;
        }
        BOOL fSame = ListTextIs(hwndList, i, pFiled->shown);
        if (fSame && !pFiled->fEdited) {
            if (ScanLogLine(pfOld, 0, &scan, pw, NO_NOTE))
                pw->Put(scan.end);
            continue;
        }
        BOOL fNote = fSame && pFiled->offNote != NO_NOTE;
        if (!ScanLogLine(pfOld, 0, &scan, pw, fNote ? pFiled->offNote : 0) || scan.cbLine != pFiled->cbLine ||
            scan.ulSum != pFiled->ulSum)
            return false;  // the file no longer holds the line that was edited
        pw->Put(fNote ? pFiled->note : LineOfListText(hwndList, i));
        pw->Put(pFiled->end);
    }
    // Lines appended by jobs since the list was filled follow it.
    char ach[65536];
    size_t cb;
    while (pw->fOk && (cb = fread(ach, 1, sizeof(ach), pfOld)) > 0)
        pw->Put(ach, cb);
    return !ferror(pfOld);
}

}  // namespace

BOOL SaveLogFromList(HWND hwndDlg)
{
    HWND hwndList = WinWindowFromID(hwndDlg, DID_LOGLIST);
    auto lock = LockLogFile();
    // The backup is a courtesy: the log itself is replaced only by a
    // complete new file, so a failed copy does not stop the rewrite.
    DosCopy(LOG_FILE, LOGBACKUP_FILE, DCPY_EXISTING | DCPY_FAILEAS);

    FILE *pfOld = fopen(LOG_FILE, "rb");
    HFILE hf = 0;
    ULONG ulAction = 0;
    if (!pfOld || DosOpen(LOGNEW_FILE, &hf, &ulAction, 0, FILE_NORMAL,
                          OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS,
                          OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYWRITE, nullptr) != NO_ERROR) {
        if (pfOld)
            fclose(pfOld);
        WinPostMsg(hwndMain, UM_JOBERROR, MPFROMSHORT(ERR_LOGOPEN), 0);
        return FALSE;
    }
    LOGWRITER w{hf};
    bool fOk = RewriteLog(pfOld, hwndList, ListLinesOf(hwndDlg), &w);
    fclose(pfOld);
    w.Flush();
    fOk = fOk && w.fOk;
    if (DosClose(hf) != NO_ERROR)
        fOk = false;
    // DosCopy puts a whole file in place of the log or leaves it alone.
    if (!fOk || DosCopy(LOGNEW_FILE, LOG_FILE, DCPY_EXISTING) != NO_ERROR) {
        DosDelete(LOGNEW_FILE);
        PostJobErrorText(ERR_FILECLOSE, LOGWRITE_TEXT);
        return FALSE;
    }
    DosDelete(LOGNEW_FILE);
    return TRUE;
}

MRESULT EXPENTRY ViewLogDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG:
        FillLogList(hwnd);
        return 0;
    case WM_COMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case DID_OK:
            if (fLogChanged &&
                WinMessageBox(HWND_DESKTOP, hwnd, "Save the changes made?", LOG_FILE, 0,
                              MB_YESNO | MB_QUERY) == MBID_YES) {
                fLogChanged = FALSE;
                // A rewrite that failed keeps the dialog and its edits.
                if (!SaveLogFromList(hwnd)) {
                    fLogChanged = TRUE;
                    return 0;
                }
            }
            WinDestroyWindow(hwnd);
            return 0;
        case DID_LOGEDIT:
            EditLogNote(hwnd);
            WinSetFocus(HWND_DESKTOP, hwnd);
            return 0;
        case DID_LOGPRINT:
            RunPrintLogDlg(hwnd);
            return 0;
        }
        return 0;
    case WM_DESTROY:
        if (hwndLogList == WinWindowFromID(hwnd, DID_LOGLIST))
            hwndLogList = NULLHANDLE;
        delete ListLinesOf(hwnd);
        WinSetWindowPtr(hwnd, QWL_USER, nullptr);
        break;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

HWND OpenViewLogDlg(HWND hwndOwner)
{
    return WinLoadDlg(HWND_DESKTOP, hwndOwner, ViewLogDlgProc, NULLHANDLE, DLG_VIEWLOG, nullptr);
}
