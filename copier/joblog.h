// The job log "Quillmar.LOG": one line per finished job.
#pragma once

#include "base/os2def.h"
#include "dos/dos.h"
#include "pm/pm.h"
#include "copier/job.h"

#include <cstdio>
#include <mutex>

#define LOGKIND_MAX 10      // "ScanPrint" and its zero
#define LOGNOTE_MAX 42
#define LOGLINE_MAX 96      // the longest line is 79 characters + CR LF

extern const PCSZ apszMonthNames[13];

// The posted text of a failed write or close.
#define LOGWRITE_TEXT "Error writing Quillmar.LOG file."

// Year as the line shows it: year - 1900, less 100 once when 100 or more.
int LogYearValue(int iYear);
void BuildLogKind(ULONG fTwoSidedScan, CHAR chInput, ULONG fFax, CHAR chOutput, PSZ pszKind);
// The line without its line end.
void FormatLogLine(PSZ pszLine, ULONG cbLine, USHORT usJob, const DATETIME *pdt, PCSZ pszKind,
                   USHORT usPages, PCSZ pszNote);
// The number of the last line that starts with a number (blanks before it
// skipped), taken to 16 bits; 0 when no line does.  Lines end with CR, LF
// or both and may be of any length.  Read backwards from the end of a
// stream that can seek.  The file position ends at its end.
USHORT ReadLastJobNumber(FILE *pf);

#define LOGAPPEND_OK 0
#define LOGAPPEND_OPEN 1     // missing or not readable and writable
#define LOGAPPEND_WRITE 2    // write or close failed
// Reads the number and appends the line of the next job as one step under
// a lock shared by all threads of the program.  Never creates the file.
// *pusJob (may be nullptr) receives the number given.
ULONG AppendLogLine(PCSZ pszLogFile, const DATETIME *pdt, PCSZ pszKind, USHORT usPages, PCSZ pszNote,
                    USHORT *pusJob);

// The lock of the appends, for a rewrite of the whole file.
std::unique_lock<std::mutex> LockLogFile(void);

// The line of a finished job; failures are posted to hwndMain.  Both
// forms are declared by the job and print headers; they are one routine.
void AppendLogEntry(const JOBATTR *pja);
void AppendLogEntry(JOBATTR *pja);

void CheckLogFile(HWND hwndOwner);
