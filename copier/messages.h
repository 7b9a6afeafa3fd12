// Private messages to the main dialog (WM_USER is 0x1000).
#pragma once

#include "pm/pm.h"

// Each number must stay distinct: MainDlgProc tells these apart by value alone, handing all but
// UM_SHOWSTARTWINDOW to HandleWorkerMessage.
#define UM_SCANSHEET (WM_USER + 1)
#define UM_SCANPROGRESS (WM_USER + 2)
#define UM_PAGESCANNED (WM_USER + 4)
#define UM_JOBERROR (WM_USER + 5)
#define UM_PAGEPROCESSED (WM_USER + 6)
#define UM_SENDINGPAGE (WM_USER + 7)
#define UM_SCANDONE (WM_USER + 8)
#define UM_SCANSIZE (WM_USER + 9)
#define UM_ENABLETWOSIDED (WM_USER + 10)
#define UM_SHOWFILECOUNT (WM_USER + 18)
#define UM_SAVINGFILE (WM_USER + 19)
#define UM_PRINTDONE (WM_USER + 20)
#define UM_ASKSECONDSIDES (WM_USER + 21)
// Posted at the end of WM_INITDLG, so showing waits until initialisation has returned; nonzero mp1
// asks for the compact window, with the main dialog as fallback.
#define UM_SHOWSTARTWINDOW (WM_USER + 24)
#define UM_SETINFOTEXT (WM_USER + 25)
#define UM_SCANRESOLUTION (WM_USER + 26)
#define UM_JOBENDED (WM_USER + 27)
#define UM_READINGFILE (WM_USER + 28)
