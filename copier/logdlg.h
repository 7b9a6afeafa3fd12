// The job log dialogs: Log Notes (91), which takes the note of the next job
// or a new note for a logged one, and View Log (92), which lists the log in
// fixed columns, edits notes and writes the list back into the file.
#pragma once

#include "base/os2def.h"
#include "pm/pm.h"

#include <cstdio>
#include <string>

#define DLG_LOGNOTE 91
#define DLG_VIEWLOG 92
#define DID_LOGNOTE 166
#define DID_LOGLIST 167
#define DID_LOGEDIT 168
#define DID_LOGPRINT 169
#define DID_LOGHELP 160

#define LOGNOTE_CHARS 41         // a note without its NUL
#define LOGNOTE_COLUMN 36        // where the note starts in the display form
#define LOGBACKUP_FILE "QM_SAVED.LOG"
#define LOGNEW_FILE "QM_NEW.LOG"  // the rewrite, before it replaces the log

// Item handle of a list line shown as it stands in the file (not in the
// display form); such a line is written back unchanged.
#define LOGITEM_DISPLAY 0
#define LOGITEM_RAW 1

// The list of the View Log dialog filled last (0 when none), and whether a
// note was edited and not saved.
extern HWND hwndLogList;
extern ULONG fLogChanged;

// The pending note: szLogNote and fLogNote (job.h).
void RunLogNoteDlg(HWND hwndOwner);
MRESULT EXPENTRY LogNoteDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Loads the modeless View Log dialog and returns at once with its window.
HWND OpenViewLogDlg(HWND hwndOwner);
MRESULT EXPENTRY ViewLogDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
void FillLogList(HWND hwndDlg);
void EditLogNote(HWND hwndDlg);
// Writes list 167 into the log, the previous file kept as QM_SAVED.LOG.
// The log is replaced only by a complete new file; lines appended since
// the list was filled are kept after it.  FALSE (and a report posted to
// hwndMain) when the log stays as it was.
BOOL SaveLogFromList(HWND hwndDlg);

// ---- the display form, shared with the printout ----------------------------
// Turns one file line (its line end may follow) in place into the display
// form "%4.4s %s %5.5s %-9.9s %4.4s %s".  Only lines whose display form
// reads back into the same line are turned: six fields, job number and
// pages plain decimals of up to four digits, a nine-character date, a
// five-character time and a kind of up to nine characters without blanks;
// the note is everything after the fifth comma.  Any other line, a line
// whose display form does not fit cbLine, and every line while fAbort is
// set, stay as they are (without their line end).  TRUE when turned.
BOOL FormatLogLine(PSZ pszLine, ULONG cbLine);
// The same on a line of any length.
BOOL LogDisplayForm(const std::string &line, std::string *pDisplay);
// The file line that a display-form line stands for.
void LogFileLineOf(const std::string &display, std::string *pLine);
// The number at the start of a line, blanks before it skipped, to 16 bits.
USHORT LogLineNumber(PCSZ pszLine);
// Reads one line of any length; CR, LF or CR LF end it, and that end goes
// to *pEnd when asked for (empty for a last line without one).  FALSE at
// the end of the file.
BOOL ReadLogLine(FILE *pf, std::string *pLine, std::string *pEnd = nullptr);
