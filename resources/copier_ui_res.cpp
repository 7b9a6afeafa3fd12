// Dialogs 116 (settings panel), 10000 (About) and 102 (library version).
#include "resources/copier_ui_res.h"

namespace {

#define NOPP {PMRES_NOCOLOR, PMRES_NOCOLOR, PMRES_NOCOLOR, nullptr}
#define BLACKPP {CLR_BLACK, PMRES_NOCOLOR, PMRES_NOCOLOR, nullptr}
#define NOCTL {0, 0, 0}
// The last two numbers are the spin button's lower and upper limit, here 25 and 400 for both Width
// and Length.
#define SPINCTL {0, 25, 400}
#define PB (WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON)
#define ACB (WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX)
// Has no WS_TABSTOP: the arrow keys move within a group of radio buttons, so one button per group
// is enough as a stop for Tab, and that item adds the style itself.
#define ARB (WS_VISIBLE | BS_AUTORADIOBUTTON)
#define GB (WS_VISIBLE | SS_GROUPBOX)
#define ST (WS_VISIBLE | SS_TEXT | DT_LEFT | DT_VCENTER)
#define STC (WS_VISIBLE | SS_TEXT | DT_CENTER | DT_VCENTER)
#define SPIN (WS_VISIBLE | WS_TABSTOP | SPBS_NUMERICONLY | SPBS_MASTER | SPBS_JUSTRIGHT | SPBS_FASTSPIN)
#define DDL (WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST)
// Shared by the items that code has no need to look up; an item that is to be read, set or given
// help needs an id of its own.
#define NOID 0xffff

// Positions count from the lower left corner, so a larger y is higher up. The radio group runs
// from the WS_GROUP on "Custom" to the one on "Width = Length", and checking one button clears the
// others between them. A drop-down's height includes its opened list: item 139 at y -24 with
// height 70 has its top at 46, right below the "Scan area" label, so the negative y is needed.
const PMRES_DLGITEM aPanelItems[] = {
    {WC_STATIC, "Reduce/Enlarge", NOID, 1, 0, 90, 102, GB, NOPP, NOCTL},
    // Lies outside the panel: it holds the check when no preset applies.
    {WC_BUTTON, "Custom", NOID, 0, 400, 80, 10, ARB | WS_GROUP, NOPP, NOCTL},
    // The presets' stop for the keyboard: Tab lands on the checked preset.
    {WC_BUTTON, "No change", 184, 4, 84, 60, 10, ARB | WS_TABSTOP, NOPP, NOCTL},
    {WC_BUTTON, "    ", 180, 4, 74, 38, 10, ARB, NOPP, NOCTL},
    {WC_BUTTON, "    ", 181, 51, 74, 38, 10, ARB, NOPP, NOCTL},
    {WC_BUTTON, "    ", 182, 4, 64, 38, 10, ARB, NOPP, NOCTL},
    {WC_BUTTON, "    ", 183, 51, 64, 38, 10, ARB, NOPP, NOCTL},
    {WC_BUTTON, "Legal->Letter", 185, 4, 54, 70, 10, ARB, NOPP, NOCTL},
    {WC_BUTTON, "A4->Letter", 186, 4, 44, 60, 10, ARB, NOPP, NOCTL},
    {WC_BUTTON, "Width = Length", 158, 4, 26, 80, 10, ACB | WS_GROUP, NOPP, NOCTL},
    {WC_STATIC, "Width", NOID, 4, 14, 30, 8, ST, NOPP, NOCTL},
    {WC_STATIC, "Length", NOID, 51, 14, 30, 8, ST, NOPP, NOCTL},
    {WC_SPINBUTTON, nullptr, 118, 4, 2, 36, 10, SPIN, NOPP, SPINCTL},
    {WC_SPINBUTTON, nullptr, 119, 51, 2, 36, 10, SPIN, NOPP, SPINCTL},
    {WC_STATIC, "Image", NOID, 98, 0, 90, 102, GB, NOPP, NOCTL},
    {WC_COMBOBOX, nullptr, 116, 101, 44, 84, 50, DDL, NOPP, NOCTL},
    {WC_COMBOBOX, nullptr, 114, 101, 20, 30, 60, DDL, NOPP, NOCTL},
    {WC_STATIC, "x", NOID, 132, 66, 8, 10, ST, NOPP, NOCTL},
    {WC_COMBOBOX, nullptr, 115, 140, 20, 30, 60, DDL, NOPP, NOCTL},
    {WC_STATIC, "dpi", NOID, 171, 66, 14, 10, ST, NOPP, NOCTL},
    {WC_BUTTON, "Mirror", 153, 101, 56, 36, 10, ACB, NOPP, NOCTL},
    {WC_BUTTON, "Negative", 152, 138, 56, 48, 10, ACB, NOPP, NOCTL},
    {WC_STATIC, "Scan area", NOID, 101, 46, 80, 10, ST, NOPP, NOCTL},
    {WC_COMBOBOX, nullptr, 139, 101, -24, 84, 70, DDL, NOPP, NOCTL},
    {WC_STATIC, "Printer", NOID, 101, 20, 36, 10, ST, NOPP, NOCTL},
    {WC_BUTTON, "PCL5+", 156, 138, 20, 40, 10, ACB, NOPP, NOCTL},
    {WC_STATIC, "", 157, 101, 10, 84, 10, ST, NOPP, NOCTL},
    {WC_BUTTON, "Append to file", 159, 101, 2, 80, 10, ACB, NOPP, NOCTL},
};

// The two empty texts 10002 and 10003 enclose the lines around them: 10002 covers y 71 to 91 with
// the icon and two lines, 10003 covers 23 to 64 with three. Both are 202 wide from x 8, which
// leaves 8 units on either side of the 218 wide dialog.
const PMRES_DLGITEM aAboutItems[] = {
    {WC_STATIC, "", 10002, 8, 71, 202, 20, ST, NOPP, NOCTL},
    {WC_STATIC, "#1", 1, 12, 73, 20, 16, WS_VISIBLE | SS_ICON, NOPP, NOCTL},
    {WC_STATIC, "", 10001, 36, 81, 166, 8, STC, BLACKPP, NOCTL},
    {WC_STATIC, "Version 2.0 for Linux, 1995-2025", NOID, 36, 73, 166, 8, STC, BLACKPP, NOCTL},
    {WC_STATIC, "", 10003, 8, 23, 202, 41, ST, NOPP, NOCTL},
    {WC_STATIC, "Copier, fax and scan station", NOID, 12, 50, 194, 8, STC, NOPP, NOCTL},
    {WC_STATIC, "for HP ScanJet scanners and any printer", NOID, 12, 41, 194, 8, STC, NOPP, NOCTL},
    {WC_STATIC, "Written by the Quillmar/2 developers", NOID, 12, 29, 194, 8, STC, NOPP, NOCTL},
    {WC_BUTTON, "OK", 1, 90, 4, 40, 14, PB | BS_DEFAULT, NOPP, NOCTL},
};

// Five blank lines, 220 at the top and 224 at the bottom, each 10 units below the one before. The
// ids are the way to give them text.
const PMRES_DLGITEM aLeadVersionItems[] = {
    {WC_STATIC, "", 220, 15, 70, 130, 10, ST, NOPP, NOCTL},
    {WC_STATIC, "", 221, 15, 60, 130, 10, ST, NOPP, NOCTL},
    {WC_STATIC, "", 222, 15, 50, 130, 10, ST, NOPP, NOCTL},
    {WC_STATIC, "", 223, 15, 40, 130, 10, ST, NOPP, NOCTL},
    {WC_STATIC, "", 224, 15, 30, 130, 10, ST, NOPP, NOCTL},
    {WC_BUTTON, "OK", 1, 55, 10, 50, 14, PB | BS_DEFAULT, NOPP, NOCTL},
};

}  // namespace

// A namespace-scope const is private to its file in C++ unless it was declared extern before; the
// header included above does that, and without it other files could not link to these dialogs. The
// place 71, 32 and the distance of 97 between the two group boxes fit the two untitled boxes of
// the main dialog at x 71 and 168, so the three sets of numbers have to move together.
const PMRES_DIALOG dlgSettingsPanel = {116, 0, nullptr, 71, 32, 191, 102, "8.Helv", FALSE, NOPP,
                                       aPanelItems, PMRES_COUNT(aPanelItems)};
const PMRES_DIALOG dlgAbout = {10000, FCF_BORDER, nullptr, 0, 0, 218, 99, "8.Helv", TRUE, NOPP,
                               aAboutItems, PMRES_COUNT(aAboutItems)};
const PMRES_DIALOG dlgLeadVersion = {102, FCF_TITLEBAR | FCF_DLGBORDER, "LEAD DLL Version", 70, 80, 160, 100,
                                     "8.Helv", TRUE, NOPP, aLeadVersionItems, PMRES_COUNT(aLeadVersionItems)};
