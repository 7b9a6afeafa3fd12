// The scan pass: the scanner protocol and scan thread (scanthread.cpp) and
// the page loop with its page files (scanpages.cpp).
#pragma once

#include "base/os2def.h"
#include "imaging/l_lib.h"
#include "pm/pm.h"

#include "copier/errors.h"
#include "copier/filesel.h"
#include "copier/job.h"

// Reply sizes of the inquiries: the oldest-error reply, every other one.
#define SCL_ERRORREPLY 16
#define SCL_REPLY 24
#define SCL_LINESPERCHUNK 10
#define SCL_RESETSECONDS 2   // a reset may take this long; longer fails

#define PAGEFILE_FORMAT "Quill%3.3hu.TMP"
#define PAGEFILE_TYPE LFMT_OS2_2

// The page being scanned; the viewer takes it from here after a scan that
// stays in memory.  Each sheet re-creates it.
extern IMGBITMAP bmScan;
extern IMGBITMAP *pScanBitmap;
// The number the current page gets in a multipage file (0 = not yet known).
extern USHORT usAppendPage;
// 1 when a viewer scan was saved to szSelectedFile, 0 when it stayed in bmScan.
extern ULONG fScanInFile;


// Reports a failed imaging-library call of the scan path (ERR_IMAGELIB).
void ReportLeadError(PCSZ pszFunction, L_INT nCode);

// Free bytes on the drive of pszFile ("X:..."), or on the current drive for
// a name without a drive or none; 0 when the query fails.  Counts above
// 4 GB are cut to 0xFFFFFFFF.
ULONG QueryFreeDiskSpace(PCSZ pszFile = nullptr);

// Sets the page number of the imaging library's file options: 32000 asks
// L_FileInfo for the page count, 2 appends with L_SaveBitmap, n loads page
// n.  Returns the library's result.  A failure is shown in the "VIEWER
// PROBLEM" box for a window; for HWND_DESKTOP (the scan thread, which shows
// no boxes) it is posted with ReportLeadError.
L_INT SetFilePageNumber(HWND hwnd, LONG lPage);

// The decimal number at byte 8 of an inquiry reply: blanks skipped, an
// optional sign, digits up to the first non-digit.  0 for a reply shorter
// than nine bytes or without digits.
LONG SclReplyValue(const BYTE *pbReply, ULONG cbReply);

// The window the set-up asks for when no scan window is set, in 1/300 inch.
void PaperWindow(USHORT usScanArea, USHORT usScaleX, USHORT usScaleY, USHORT usUserWidth,
                 USHORT usUserLength, USHORT *pusWidth, USHORT *pusHeight);

// Puts n ("%3.3hu") into the three characters that start seven characters
// before the end of pszName (the counter in front of ".EXT").  When those
// are not digits the counter is put in front of the extension's point
// instead.  FALSE, name unchanged, when neither fits in cbName bytes.
BOOL SetNameCounter(PSZ pszName, ULONG cbName, USHORT usCounter);
// The counter that SetNameCounter would replace; 0 when there is none.
USHORT NameCounter(PCSZ pszName);

// Thread procedure; its parameter is the thread's own heap copy of the job,
// which it frees.  Lowers cJobThreads as its very last step.
void ScanThread(ULONG_PTR ulJob);

// The page loop of one pass; returns with the device reset and closed.
void ScanPages(JOBATTR *pja);

// The page file name of the current page (cPages) by the job's naming
// rule; scan to file also stores its later names back into szCurFile.
void ChoosePageFileName(JOBATTR *pja, PSZ pszName, ULONG cbName);
