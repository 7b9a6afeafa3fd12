// The main dialog's handling of the workers' reports (UM_* of
// copier/messages.h) and of the end of a scan pass.
#pragma once

#include "base/os2def.h"
#include "pm/pm.h"

#include "copier/errors.h"

#define PROGRESSTEXT_SIZE 200

extern CHAR szProgressText[PROGRESSTEXT_SIZE];
extern USHORT usScanPageWidth, usScanPageHeight, usScanBits;
extern USHORT usScanXRes, usScanYRes;

// The main dialog's handler of every worker message (UM_SCANSHEET ..
// UM_READINGFILE but UM_SHOWSTARTWINDOW); FALSE for any other message.
BOOL HandleWorkerMessage(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
void HandleScanDone(HWND hwnd, USHORT usCount, SHORT sStatus);

// Asks "Stop the current job?" for the Stop button of hwndOwner.  While the
// question is open the end of a scan pass and the second-sides question
// wait for the answer, and the print engine hands nothing to the spooler.
// TRUE when Yes stopped the job (fAbort set), whatever part of it runs or
// waits then: a scan pass, a pass that ended but is not yet reported, a
// job held between its phases, a print run.  FALSE for No, or when the job
// ended while the question was open; what waited then goes on.
BOOL AskStopJob(HWND hwndOwner);

// The texts of the reports, each cut to cbText.  FormatPrintDone gives
// FALSE and no text for a report of 0 pages.
void FormatScanSheet(PSZ pszText, ULONG cbText, MPARAM mp1, MPARAM mp2);
void FormatPageScanned(PSZ pszText, ULONG cbText, MPARAM mp1, MPARAM mp2, BOOL fStopped);
void FormatPageProcessed(PSZ pszText, ULONG cbText, MPARAM mp1, MPARAM mp2);
void FormatSendingPage(PSZ pszText, ULONG cbText, MPARAM mp1, MPARAM mp2);
void FormatSavingFile(PSZ pszText, ULONG cbText, PCSZ pszName, MPARAM mp2);
BOOL FormatPrintDone(PSZ pszText, ULONG cbText, MPARAM mp1, MPARAM mp2);
void FormatSavedCount(PSZ pszText, ULONG cbText, USHORT usCount);

