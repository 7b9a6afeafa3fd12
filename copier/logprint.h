// The job log printout: the Print Log dialog (93) and the log printed as
// PCL text straight to the printer port.
#pragma once

#include "base/os2def.h"
#include "pm/pm.h"

#define DLG_PRINTLOG 93
#define DID_PRINTALL 170
#define DID_PRINTRANGE 171
#define DID_PRINTFROMSEL 172
#define DID_PRINTSTART 173
#define DID_PRINTEND 174

// Log lines of a page: rows 4 to 61.
#define LOGPRINT_FIRSTROW 4
#define LOGPRINT_LASTROW 61

// Runs dialog 93 modally; it reads the list of the View Log dialog filled
// last (hwndLogList).
void RunPrintLogDlg(HWND hwndOwner);
MRESULT EXPENTRY PrintLogDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Prints the log on the port szPort.  Reading stops at the first line
// numbered above usLastJob; of the lines numbered below usFirstJob the
// first usFromLine are skipped.  All jobs: 0, 9999, 9999; from the k-th
// line: 9999, 9999, k; a range: start, end, 9999.  FALSE (and a report
// posted to hwndMain) when the port or the log cannot be opened or the
// port not written.
BOOL PrintLogFile(USHORT usFirstJob, USHORT usLastJob, USHORT usFromLine);
