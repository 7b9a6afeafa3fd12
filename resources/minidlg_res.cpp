// Compact mode's dialogs: the compact window, its progress strip and its
// Stop window.
#include "resources/minidlg_res.h"

namespace {

// Lays out compact mode as three small windows that together offer the main dialog's essentials.
// The controls reuse the main dialog's ids (10, 11, 15, 150, 125, 126, 580), so a change to one of
// those numbers has to be made in both places. The three templates reach the program through
// aDialogs in quillmar_res.cpp.
#define NOPP {PMRES_NOCOLOR, PMRES_NOCOLOR, PMRES_NOCOLOR, nullptr}
#define STATUS_PP {PMRES_NOCOLOR, PMRES_NOCOLOR, PMRES_NOCOLOR, "8.Helv"}
#define NOCTL {0, 0, 0}
#define PB (WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON)
#define ST (WS_VISIBLE | SS_TEXT | DT_LEFT | DT_VCENTER)

const PMRES_DLGITEM aMiniItems[] = {
    {WC_BUTTON, "~Copy", 10, 4, 4, 30, 22, PB | BS_DEFAULT | WS_GROUP, {PMRES_NOCOLOR, CLR_DARKGREEN, PMRES_NOCOLOR, nullptr}, NOCTL},
    {WC_BUTTON, "~Fax", 11, 36, 4, 30, 22, PB, {CLR_YELLOW, CLR_DARKBLUE, PMRES_NOCOLOR, nullptr}, NOCTL},
    {WC_STATIC, "Copies", 0xffff, 68, 4, 30, 24, WS_VISIBLE | SS_GROUPBOX, {PMRES_NOCOLOR, PMRES_NOCOLOR, CLR_DARKBLUE, nullptr}, NOCTL},
    {WC_SPINBUTTON, nullptr, 150, 71, 9, 24, 11, WS_VISIBLE | WS_TABSTOP | SPBS_NUMERICONLY | SPBS_MASTER | SPBS_JUSTRIGHT, NOPP, {0, 1, 99}},
};

// Two rows of height 6 fill the strip's height of 12. Controls 126 and 580 have the same
// rectangle, so only one of them can usefully hold text at a time.
const PMRES_DLGITEM aMiniProgressItems[] = {
    {WC_STATIC, "", 126, 0, 6, 145, 6, ST, STATUS_PP, NOCTL},
    {WC_STATIC, "", 580, 0, 6, 145, 6, ST, STATUS_PP, NOCTL},
    {WC_STATIC, "", 125, 0, 0, 145, 6, ST, STATUS_PP, NOCTL},
};

const PMRES_DLGITEM aMiniStopItems[] = {
    {WC_BUTTON, "~Stop", 15, 4, 4, 30, 22, PB | WS_GROUP, {CLR_WHITE, CLR_RED, PMRES_NOCOLOR, nullptr}, NOCTL},
};

}  // namespace

const PMRES_DIALOG dlgMini = {113, FCF_TITLEBAR | FCF_SYSMENU | FCF_HIDEBUTTON | FCF_MAXBUTTON | FCF_DLGBORDER,
                              "Quillmar/2", 0, 0, 102, 30, "8.Helv", TRUE, NOPP, aMiniItems, PMRES_COUNT(aMiniItems)};
const PMRES_DIALOG dlgMiniProgress = {114, FCF_DLGBORDER, nullptr, 0, 0, 145, 12, "8.Helv", TRUE, NOPP,
                                      aMiniProgressItems, PMRES_COUNT(aMiniProgressItems)};
// The frame has a title bar but no system menu, so the window offers no Close entry of its own.
const PMRES_DIALOG dlgMiniStop = {115, FCF_TITLEBAR | FCF_DLGBORDER, "Oops!", 0, 0, 38, 30, "8.Helv", TRUE, NOPP,
                                  aMiniStopItems, PMRES_COUNT(aMiniStopItems)};
