// The question between the passes of a scan job (dialog 442): scan again,
// done, or abandon the job kept in pjaPending.
#pragma once

#include "base/os2def.h"
#include "pm/pm.h"
#include "copier/job.h"

#define DLG_NEXTPAGE 442
#define DID_NEXTSCAN 250
#define DID_NEXTDONE 251
#define DID_NEXTABORT 252

// The open dialog, 0 when none.
extern HWND hwndNextPage;

// Opens the modeless dialog on pjaPending, owned by hwndOwner; nothing waits
// for it.
void RunNextPageDlg(HWND hwndOwner);
MRESULT EXPENTRY NextPageDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// The texts the dialog shows for a job, and whether Abort Job is offered.
struct NEXTPAGETEXTS {
    PCSZ pszTitle;
    PCSZ pszScan;   // button 250
    PCSZ pszDone;   // button 251
    BOOL fAbort;    // button 252 enabled
};
NEXTPAGETEXTS QueryNextPageTexts(const JOBATTR *pja);
