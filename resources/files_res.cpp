// Dialogs 442 (next page) and 95 (file name and save format).
#include "resources/files_res.h"

namespace {

// Holds the templates of two dialogs: a question with three buttons, and a form for file name,
// format, bits per pixel and quality. The item arrays are private to this source file, and only
// the two records at the end are visible outside, through the extern declarations in the header.
// The macros are local, so changing one leaves same-named macros in other sources alone.
#define NOPP {PMRES_NOCOLOR, PMRES_NOCOLOR, PMRES_NOCOLOR, nullptr}
#define NOCTL {0, 0, 0}
#define PB (WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON)
#define ST (WS_VISIBLE | SS_TEXT | DT_LEFT | DT_VCENTER)
#define NOID 0xffff

// The texts of 250 and 251 depend on the question and are set at run time.
const PMRES_DLGITEM aNextPageItems[] = {
    {WC_BUTTON, "", 250, 8, 8, 70, 14, PB | BS_DEFAULT | WS_GROUP, NOPP, NOCTL},
    {WC_BUTTON, "", 251, 84, 8, 70, 14, PB, NOPP, NOCTL},
    {WC_BUTTON, "~Abort Job", 252, 160, 8, 70, 14, PB, NOPP, NOCTL},
};

// Both list boxes end at y 106 (28 + 78 and 58 + 48), where their labels begin, so move list and
// label together. The quality spin button takes 2 to 255. BS_NOPOINTERFOCUS keeps the focus on the
// current field when Help is clicked.
const PMRES_DLGITEM aSaveFormatItems[] = {
    {WC_STATIC, "Filename:", NOID, 8, 132, 60, 8, ST, NOPP, NOCTL},
    {WC_ENTRYFIELD, nullptr, 310, 10, 120, 220, 9,
     WS_VISIBLE | WS_TABSTOP | ES_LEFT | ES_MARGIN | ES_AUTOSCROLL, NOPP, NOCTL},
    {WC_STATIC, "Format:", NOID, 8, 106, 60, 8, ST, NOPP, NOCTL},
    {WC_LISTBOX, nullptr, 311, 8, 28, 140, 78, WS_VISIBLE | WS_TABSTOP, NOPP, NOCTL},
    {WC_STATIC, "Bits Per Pixel:", NOID, 156, 106, 76, 8, ST, NOPP, NOCTL},
    {WC_LISTBOX, nullptr, 313, 156, 58, 76, 48, WS_VISIBLE | WS_TABSTOP, NOPP, NOCTL},
    {WC_STATIC, "Quality Factor:", NOID, 156, 44, 76, 8, ST, NOPP, NOCTL},
    {WC_SPINBUTTON, nullptr, 312, 156, 30, 40, 12,
     WS_VISIBLE | WS_TABSTOP | SPBS_NUMERICONLY | SPBS_MASTER | SPBS_JUSTRIGHT, NOPP, {0, 2, 255}},
    {WC_BUTTON, "OK", 1, 8, 6, 50, 14, PB | BS_DEFAULT | WS_GROUP, NOPP, NOCTL},
    {WC_BUTTON, "Cancel", 2, 64, 6, 50, 14, PB, NOPP, NOCTL},
    {WC_BUTTON, "~Help", 160, 120, 6, 50, 14, PB | BS_HELP | BS_NOPOINTERFOCUS, NOPP, NOCTL},
};

}  // namespace

// The three buttons fill the width: 160 + 70 = 230, leaving the same margin of 8 as on the left.
const PMRES_DIALOG dlgNextPage = {442, FCF_TITLEBAR | FCF_DLGBORDER, "", 60, 60, 238, 40, "8.Helv", TRUE, NOPP,
                                  aNextPageItems, PMRES_COUNT(aNextPageItems)};
const PMRES_DIALOG dlgSaveFormat = {95, FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER, "Select Filename & Format",
                                    40, 30, 240, 158, "8.Helv", TRUE, NOPP, aSaveFormatItems,
                                    PMRES_COUNT(aSaveFormatItems)};
