// Printer records of the printer roles.
#include "copier/printers.h"

PRINTERINFO prnWork, prnCopy, prnFax, prnUser, prnView;

PRINTERINFO *PrinterFromRole(ULONG ulRole)
{
    switch (ulRole) {
    case PRN_COPY: return &prnCopy;
    case PRN_FAX: return &prnFax;
    case PRN_USER: return &prnUser;
    case PRN_VIEW: return &prnView;
    default: return nullptr;
    }
}

void InitPrinters(HWND hwnd)
{
    (void)hwnd;
}
