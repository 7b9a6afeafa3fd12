// Printer roles and their records.
#pragma once

#include "base/os2def.h"

// The current block's pPrinter holds one of these roles.
#define PRN_NONE 0
#define PRN_COPY 1
#define PRN_FAX 2
#define PRN_USER 3
#define PRN_VIEW 4

struct PRINTERINFO {
    CHAR szQueue[64];          // spooler queue name
    CHAR szDescription[64];    // queue description shown in the panel
};

extern PRINTERINFO prnWork, prnCopy, prnFax, prnUser, prnView;

// The record behind a role, nullptr for PRN_NONE or an unknown value.
PRINTERINFO *PrinterFromRole(ULONG ulRole);

// Opens the printers named in the live settings.
void InitPrinters(HWND hwnd);
