// Printer roles, their records, and printer set-up.
#pragma once

#include "base/os2def.h"
#include "gpi/devtypes.h"
#include "spooler/spooler.h"

// The current block's pPrinter holds one of these roles.
#define PRN_NONE 0
#define PRN_COPY 1
#define PRN_FAX 2
#define PRN_USER 3
#define PRN_VIEW 4

#define PORTNAME_SIZE 9          // 8 characters and the NUL

struct JOBPROPS {
    ULONG cb;                    // size of pdriv as the driver asked for it
    PDRIVDATA pdriv;             // from the shared pool; nullptr until queried
};

struct PRINTERINFO {
    HDC hdcInfo;                 // OD_INFO context on the printer, 0 = not open
    HPS hpsInfo;                 // PU_LOMETRIC presentation space on hdcInfo
    CHAR szDescription[64];      // the queue's comment, shown to the user
    CHAR szQueue[10];            // queue name without the ";"
    CHAR szDriver[128];          // DRIVER.DEVICE
    JOBPROPS jp;
    PHCINFO pForms;              // from the shared pool, driver order
    ULONG cForms;
    CHAR szPort[PORTNAME_SIZE];  // this printer's own logical address
};

extern PRINTERINFO prnWork, prnCopy, prnFax, prnUser, prnView;

// Ports for direct output: the log printout's port, the copy printer's and
// the fax printer's.
extern CHAR szPort[PORTNAME_SIZE];
extern CHAR szCopyPort[PORTNAME_SIZE];
extern CHAR szFaxPort[PORTNAME_SIZE];

// Port kinds of OpenPrinterInfoDC: the role's number in InitPrinters.
#define PORTKIND_COPY 0
#define PORTKIND_FAX 1
#define PORTKIND_USER 2
#define PORTKIND_VIEW 3

// Problem texts of the string table that ShowProblem shows.
#define IDS_SPLQUERYDEVICE 19
#define IDS_DOSSUBFREE 21
#define IDS_NOPRINTERS 22
#define IDS_SPLENUMQUEUE 23
#define IDS_SPLQUERYQUEUE 24
#define IDS_DOSSUBALLOC 25
#define IDS_CREATEINFODC 29

// The record behind a role, nullptr for PRN_NONE or an unknown value.
PRINTERINFO *PrinterFromRole(ULONG ulRole);

// Opens the printers named in the live settings (the default queue for a
// role whose queue is missing, written back into its settings block).
void InitPrinters(HWND hwnd);
// Closes the information contexts of every printer record and forgets the
// blocks they hold in the shared pool; shut-down calls it before the pool goes.
void ClosePrinters(void);

// Opens the record's information context on the queue's printer and reads
// its forms; returns its hpsInfo, 0 on failure (the record is then as it was).
HPS OpenPrinterInfoDC(PPRQINFO3 pq, PRINTERINFO *pprn, ULONG ulPortKind);
void QueryPrinterForm(PRINTERINFO *pprn);
// ulOption DPDM_QUERYJOBPROP (silent) or DPDM_POSTJOBPROP (driver dialog).
// Cuts the queue's printer list at its first ",".
void QueryJobProperties(PPRQINFO3 pq, JOBPROPS *pjp, ULONG ulOption);
ULONG ShowProblem(HWND hwndOwner, ULONG idString, LONG lCode, USHORT usPosition);

// TRUE when a list line's queue is the record's queue: lists preselect by
// the queue name, which is unique, never by the description.
BOOL PrinterIsQueue(const PRINTERINFO *pprn, PCSZ pszQueueName);

// Width and height in millimetres of the printer's first form (the job's
// page size); FALSE when the record holds no forms.
BOOL QueryFirstFormSize(const PRINTERINFO *pPrinter, LONG *plWidthMm, LONG *plHeightMm);
