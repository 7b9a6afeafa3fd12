// Dialogs 91 (Log Notes), 92 (View Log) and 93 (Print Log).
#include "resources/logdlg_res.h"

namespace {

// Describes the three job-log windows as constant data: an item array lists each window's
// controls, and the PMRES_DIALOG built on it adds id, frame, title, size, font and item count. The
// arrays stay private, while quillmar_res.cpp copies the three exported dialogs into aDialogs. As
// usual in PM, y grows upwards from the bottom left corner, so the buttons at y 6 form the bottom
// row.
#define NOPP {PMRES_NOCOLOR, PMRES_NOCOLOR, PMRES_NOCOLOR, nullptr}
#define NOCTL {0, 0, 0}
#define NOID 0xffff
#define PB (WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON)
// BS_HELP makes the button send WM_HELP instead of WM_COMMAND; BS_NOPOINTERFOCUS leaves the focus
// on the control in use when Help is clicked.
#define HELPB (PB | BS_HELP | BS_NOPOINTERFOCUS)
#define ARB (WS_VISIBLE | BS_AUTORADIOBUTTON)
#define ST (WS_VISIBLE | SS_TEXT | DT_LEFT | DT_VCENTER)
#define SPIN (WS_VISIBLE | WS_TABSTOP | SPBS_NUMERICONLY | SPBS_MASTER | SPBS_JUSTRIGHT | SPBS_FASTSPIN)
#define EF (WS_VISIBLE | WS_TABSTOP | ES_LEFT | ES_MARGIN | ES_AUTOSCROLL)
#define FRAME (FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER)

const PMRES_DLGITEM aLogNoteItems[] = {
    {WC_STATIC, "Note for the job's log line:", NOID, 8, 42, 204, 8, ST, NOPP, NOCTL},
    {WC_ENTRYFIELD, nullptr, 166, 8, 30, 204, 9, EF | WS_GROUP, NOPP, NOCTL},
    {WC_BUTTON, "~OK", 1, 8, 6, 50, 14, PB | BS_DEFAULT | WS_GROUP, NOPP, NOCTL},
    {WC_BUTTON, "~Cancel", 2, 64, 6, 50, 14, PB, NOPP, NOCTL},
    {WC_BUTTON, "~Help", 160, 162, 6, 50, 14, HELPB, NOPP, NOCTL},
};

// The monospaced dialog font lines the heading up with the list's columns.
const PMRES_DLGITEM aViewLogItems[] = {
    {WC_STATIC, "Job#   Date     Time   Job    #Pages             Notes", NOID, 10, 150, 316, 8, ST, NOPP, NOCTL},
    {WC_LISTBOX, nullptr, 167, 8, 26, 320, 122, WS_VISIBLE | WS_TABSTOP | WS_GROUP, NOPP, NOCTL},
    {WC_BUTTON, "~OK", 1, 8, 6, 50, 14, PB | BS_DEFAULT | WS_GROUP, NOPP, NOCTL},
    {WC_BUTTON, "~Edit", 168, 64, 6, 50, 14, PB, NOPP, NOCTL},
    {WC_BUTTON, "~Print", 169, 120, 6, 50, 14, PB, NOPP, NOCTL},
    {WC_BUTTON, "~Help", 160, 278, 6, 50, 14, HELPB, NOPP, NOCTL},
};

// The radio buttons form one group, from WS_GROUP on the first up to spin button 173, which starts
// the next. Their ids run 170, 172, 171 down the screen, so id minus 170 is not the row.
const PMRES_DLGITEM aPrintLogItems[] = {
    {WC_BUTTON, "Print all jobs", 170, 10, 98, 150, 10, ARB | WS_TABSTOP | WS_GROUP, NOPP, NOCTL},
    {WC_BUTTON, "Start printing at selected job", 172, 10, 86, 150, 10, ARB, NOPP, NOCTL},
    {WC_BUTTON, "Job number to job number", 171, 10, 74, 150, 10, ARB, NOPP, NOCTL},
    {WC_STATIC, "Start job number", NOID, 22, 56, 70, 8, ST, NOPP, NOCTL},
    {WC_SPINBUTTON, nullptr, 173, 96, 54, 50, 12, SPIN | WS_GROUP, NOPP, NOCTL},
    {WC_STATIC, "End job number", NOID, 22, 40, 70, 8, ST, NOPP, NOCTL},
    {WC_SPINBUTTON, nullptr, 174, 96, 38, 50, 12, SPIN, NOPP, NOCTL},
    {WC_BUTTON, "~OK", 1, 8, 6, 50, 14, PB | BS_DEFAULT | WS_GROUP, NOPP, NOCTL},
    {WC_BUTTON, "~Cancel", 2, 64, 6, 50, 14, PB, NOPP, NOCTL},
    {WC_BUTTON, "~Help", 160, 120, 6, 50, 14, HELPB, NOPP, NOCTL},
};

}  // namespace

// A namespace-scope const is private to its file unless declared extern first, so the include of
// logdlg_res.h is what exports this object.
const PMRES_DIALOG dlgLogNote = {91, FRAME, "Log Notes", 60, 60, 220, 70, "8.Helv", TRUE, NOPP, aLogNoteItems,
                                 PMRES_COUNT(aLogNoteItems)};
const PMRES_DIALOG dlgViewLog = {92, FRAME, "View Quillmar.Log", 20, 20, 336, 172, "10.System Monospaced", TRUE,
                                 NOPP, aViewLogItems, PMRES_COUNT(aViewLogItems)};
const PMRES_DIALOG dlgPrintLog = {93, FRAME, "Print Quillmar.Log", 40, 40, 178, 120, "8.Helv", TRUE, NOPP,
                                  aPrintLogItems, PMRES_COUNT(aPrintLogItems)};
