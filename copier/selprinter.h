// The Select Printer dialog (104): chooses the spooler queue a printer
// record stands for and edits the queue's job properties.
#pragma once

#include "base/os2def.h"
#include "copier/printers.h"
#include "pm/pm.h"
#include "spooler/spooler.h"

#define DLG_SELECTPRINTER 104
#define DID_PRINTERLIST 8
#define DID_JOBPROPS 9

// The dialog parameter is the printer record to edit; the dialog works on
// prnWork and on OK copies it back.  Result 1 after OK (and when no queue
// can be listed), 2 after Cancel; callers read the record, not the result.
MRESULT EXPENTRY SelectPrinterDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Lists every queue, sorted by comment, in hwndList and returns the level-3
// queue buffer (from the shared pool, *pcbBuf bytes, *pcQueues records in
// list order), nullptr when there is no queue or no memory.  *pulPreselect
// is the line of the record's own queue, else 1.
PPRQINFO3 FillPrinterList(HWND hwndDlg, HWND hwndList, PULONG pcbBuf, PULONG pcQueues, PULONG pulPreselect,
                          const PRINTERINFO *pprn);

// qsort order of PRQINFO3 records: comments byte by byte, empty first.
int CompareQueueComments(const void *pvQueueA, const void *pvQueueB);

// Runs the dialog modally on a record; returns its result.
ULONG RunSelectPrinterDlg(HWND hwndOwner, PRINTERINFO *pprn);

// The main dialog's Printer button: the dialog on the current block's
// printer, then the block's queue and description and the panel's printer
// text follow the record.
void SelectCurrentPrinter(HWND hwndMainDlg);
