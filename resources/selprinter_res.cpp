// Dialog 104, "Select Printer": the print queues and the job-properties button.
#include "resources/selprinter_res.h"

namespace {

// Lays out the printer chooser: a list box, id 8, over a row of three buttons. The list comes
// first in the array and so first in the tab order, and quillmar_res.cpp copies the finished
// template into aDialogs.
#define NOPP {PMRES_NOCOLOR, PMRES_NOCOLOR, PMRES_NOCOLOR, nullptr}
#define NOCTL {0, 0, 0}
#define PB (WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON)

const PMRES_DLGITEM aSelectPrinterItems[] = {
    {WC_LISTBOX, nullptr, 8, 8, 28, 200, 72, WS_VISIBLE | WS_TABSTOP | WS_GROUP, NOPP, NOCTL},
    {WC_BUTTON, "~Ok", 1, 8, 6, 50, 14, PB | BS_DEFAULT | WS_GROUP, NOPP, NOCTL},
    {WC_BUTTON, "Cancel", 2, 64, 6, 50, 14, PB, NOPP, NOCTL},
    {WC_BUTTON, "Job Properties...", 9, 128, 6, 80, 14, PB, NOPP, NOCTL},
};

}  // namespace

const PMRES_DIALOG dlgSelectPrinter = {104, FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER, "Select Printer", 40, 40,
                                       216, 122, "8.Helv", TRUE, NOPP, aSelectPrinterItems,
                                       PMRES_COUNT(aSelectPrinterItems)};
