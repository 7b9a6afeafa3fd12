// The main program's dialogs, menu, strings, help table and icon.
#include "resources/quillmar_res.h"
#include "resources/copier_ui_res.h"
#include "resources/files_res.h"
#include "resources/logdlg_res.h"
#include "resources/minidlg_res.h"
#include "resources/selprinter_res.h"
#include "resources/setdlg_res.h"
#include "resources/icon_res.h"
#include "resources/imagedlg_res.h"
#include "resources/viewer_res.h"

namespace {

#define NOPP {PMRES_NOCOLOR, PMRES_NOCOLOR, PMRES_NOCOLOR, nullptr}
// The three colours are text, background and border, in that order; PMRES_NOCOLOR leaves one at
// its default.
#define BORDER_BLUE {PMRES_NOCOLOR, PMRES_NOCOLOR, CLR_DARKBLUE, nullptr}
#define STATUS_PP {PMRES_NOCOLOR, PMRES_NOCOLOR, PMRES_NOCOLOR, "8.Helv"}
#define NOCTL {0, 0, 0}
#define V (WS_VISIBLE)
#define PB (WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON)
#define ACB (WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX)
#define ARB (WS_VISIBLE | BS_AUTORADIOBUTTON)
#define GB (WS_VISIBLE | SS_GROUPBOX)
#define ST (WS_VISIBLE | SS_TEXT | DT_LEFT | DT_VCENTER)
// Leaves out right alignment and fast spinning, which the Copies field adds for itself; the
// Dark/Light and Contrast fields go without.
#define SPIN (WS_VISIBLE | WS_TABSTOP | SPBS_NUMERICONLY | SPBS_MASTER)

// Radio buttons 461 to 466 are one group, closed by the WS_GROUP on item 215. The untitled boxes
// at x 71 and 168 are left empty here as room for the settings panel. Status texts 126 and 580
// start at the same point, 6, 17, and 580 takes the left half of the same strip, so the two cover
// each other if both have text at once. Text 125 has the lower strip to itself.
const PMRES_DLGITEM aMainItems[] = {
    {WC_BUTTON, "~Copy", 10, 4, 138, 40, 32, PB | BS_DEFAULT | WS_GROUP, {PMRES_NOCOLOR, CLR_DARKGREEN, CLR_DARKBLUE, nullptr}, NOCTL},
    {WC_BUTTON, "Fa~x", 11, 51, 138, 40, 32, PB, {CLR_YELLOW, CLR_DARKBLUE, CLR_DARKBLUE, nullptr}, NOCTL},
    {WC_STATIC, "Copies", 0xffff, 98, 138, 48, 35, GB, BORDER_BLUE, NOCTL},
    {WC_SPINBUTTON, nullptr, 150, 104, 152, 36, 8, SPIN | SPBS_FASTSPIN | SPBS_JUSTRIGHT, NOPP, NOCTL},
    {WC_BUTTON, "Collate", 151, 101, 140, 40, 10, ACB, NOPP, NOCTL},
    {WC_STATIC, "Dark/Light", 0xffff, 153, 138, 58, 35, GB, BORDER_BLUE, NOCTL},
    {WC_SPINBUTTON, nullptr, 120, 164, 152, 36, 10, SPIN, NOPP, NOCTL},
    {WC_SLIDER, nullptr, 123, 155, 139, 54, 10, V | WS_TABSTOP | SLS_HORIZONTAL, NOPP, {11, 0, 0}},
    {WC_STATIC, "Contrast", 0xffff, 219, 138, 58, 35, GB, BORDER_BLUE, NOCTL},
    {WC_SPINBUTTON, nullptr, 121, 230, 152, 36, 10, SPIN, NOPP, NOCTL},
    {WC_SLIDER, nullptr, 124, 221, 139, 54, 10, V | WS_TABSTOP | SLS_HORIZONTAL, NOPP, {11, 0, 0}},
    {WC_BUTTON, "Stop", 15, 284, 138, 40, 32, PB, {CLR_WHITE, CLR_RED, CLR_DARKBLUE, nullptr}, NOCTL},
    {WC_STATIC, "Settings", 0xffff, 5, 62, 60, 70, GB, BORDER_BLUE, NOCTL},
    {WC_BUTTON, "Automatic", 461, 8, 114, 54, 10, ARB | WS_GROUP | WS_TABSTOP, NOPP, NOCTL},
    {WC_BUTTON, "Copy", 462, 8, 104, 54, 10, ARB, NOPP, NOCTL},
    {WC_BUTTON, "Fax", 463, 8, 94, 54, 10, ARB, NOPP, NOCTL},
    {WC_BUTTON, "File", 464, 8, 84, 54, 10, ARB, NOPP, NOCTL},
    {WC_BUTTON, "User", 465, 8, 74, 54, 10, ARB, NOPP, NOCTL},
    {WC_BUTTON, "View", 466, 8, 64, 54, 10, ARB, NOPP, NOCTL},
    {WC_STATIC, "Two Sides", 0xffff, 5, 30, 60, 28, GB, BORDER_BLUE, NOCTL},
    {WC_BUTTON, "Scan", 215, 8, 42, 30, 8, ACB | WS_GROUP, NOPP, NOCTL},
    {WC_BUTTON, "Print", 216, 8, 32, 34, 8, ACB, NOPP, NOCTL},
    {WC_STATIC, "", 0xffff, 71, 30, 90, 102, GB, BORDER_BLUE, NOCTL},
    {WC_STATIC, "", 0xffff, 168, 30, 90, 102, GB, BORDER_BLUE, NOCTL},
    {WC_BUTTON, "~Preview", 17, 264, 114, 60, 14, PB | WS_GROUP, {PMRES_NOCOLOR, PMRES_NOCOLOR, CLR_DARKBLUE, nullptr}, NOCTL},
    {WC_BUTTON, "Scan & View", 18, 264, 100, 60, 14, PB, {PMRES_NOCOLOR, PMRES_NOCOLOR, CLR_DARKBLUE, nullptr}, NOCTL},
    {WC_BUTTON, "Scan to File", 12, 264, 86, 60, 14, PB, {PMRES_NOCOLOR, PMRES_NOCOLOR, CLR_DARKBLUE, nullptr}, NOCTL},
    {WC_BUTTON, "Print File", 13, 264, 72, 60, 14, PB, {PMRES_NOCOLOR, PMRES_NOCOLOR, CLR_DARKBLUE, nullptr}, NOCTL},
    {WC_BUTTON, "Fax File", 16, 264, 58, 60, 14, PB, {PMRES_NOCOLOR, PMRES_NOCOLOR, CLR_DARKBLUE, nullptr}, NOCTL},
    {WC_BUTTON, "Printer", 14, 264, 44, 60, 14, PB, {PMRES_NOCOLOR, PMRES_NOCOLOR, CLR_DARKBLUE, nullptr}, NOCTL},
    {WC_BUTTON, "Reset", 902, 264, 30, 60, 14, PB, {PMRES_NOCOLOR, PMRES_NOCOLOR, CLR_DARKBLUE, nullptr}, NOCTL},
    {WC_STATIC, "", 0xffff, 5, 16, 318, 12, GB, BORDER_BLUE, NOCTL},
    {WC_STATIC, "", 0xffff, 5, 4, 318, 12, GB, BORDER_BLUE, NOCTL},
    {WC_STATIC, "", 126, 6, 17, 316, 6, ST, STATUS_PP, NOCTL},
    {WC_STATIC, "", 580, 6, 17, 158, 6, ST, STATUS_PP, NOCTL},
    {WC_STATIC, "", 125, 6, 5, 316, 6, ST, STATUS_PP, NOCTL},
};

// Only the main dialog is written out here; the others are copied from objects defined in other
// files. The order in which files run their start-up code is not fixed, so those objects must be
// built from constants alone: a field computed at start-up could still be zero when it is copied.
const PMRES_DIALOG aDialogs[] = {
    {DLG_MAIN, FCF_TITLEBAR | FCF_SYSMENU | FCF_MINBUTTON | FCF_HIDEBUTTON | FCF_TASKLIST | FCF_ICON | FCF_DLGBORDER,
     "Quillmar/2", 0, 0, 330, 188, "8.Helv", FALSE, NOPP, aMainItems, PMRES_COUNT(aMainItems)},
    dlgMini, dlgMiniProgress, dlgMiniStop,
    dlgSettingsPanel, dlgAbout, dlgLeadVersion, dlgNextPage, dlgSaveFormat, dlgSelectPrinter,
    dlgAllJobsSettings, dlgCopySettings, dlgFaxSettings, dlgFileSettings, dlgUserSettings, dlgViewSettings,
    dlgGeneralSettings, dlgViewerSettings,
    dlgLogNote, dlgViewLog, dlgPrintLog,
    dlgFileInfo, dlgUnknownFile,
    dlgRotateShear, dlgResize, dlgValue, dlgColorRes,
};

const PMRES_MENUITEM aFile[] = {
    {"~Open...", CMD_OPENFILE, 0, 0, nullptr, 0},
    {"~Delete...", IDM_DELETE, 0, 0, nullptr, 0},
};
const PMRES_MENUITEM aLog[] = {
    {"~View...", IDM_VIEWLOG, 0, 0, nullptr, 0},
    {"~Enter Log Note...", IDM_LOGNOTE, 0, 0, nullptr, 0},
};
// Stands before aSettings, which takes its address and its count; a submenu has to be defined
// ahead of the menu that opens it.
const PMRES_MENUITEM aDefaultJobs[] = {
    {"~All Jobs...", IDM_ALLJOBS, 0, 0, nullptr, 0},
    {"~Copying...", IDM_COPYING, 0, 0, nullptr, 0},
    {"~Faxing...", IDM_FAXING, 0, 0, nullptr, 0},
    {"~Scanning to File...", IDM_SCANTOFILE, 0, 0, nullptr, 0},
    {"~User...", IDM_USER, 0, 0, nullptr, 0},
    {"~Viewing...", IDM_VIEWING, 0, 0, nullptr, 0},
};
const PMRES_MENUITEM aSettings[] = {
    {"~Default Job Settings", IDM_DEFAULTJOBS, 0, 0, aDefaultJobs, PMRES_COUNT(aDefaultJobs)},
    {"~General...", IDM_GENERAL, 0, 0, nullptr, 0},
    {"~Reset", IDM_RESET, 0, 0, nullptr, 0},
    {"~Viewer...", IDM_VIEWERSETTINGS, 0, 0, nullptr, 0},
};
// MIS_HELP makes the Help item send a help message in place of a command, so it does not arrive
// with the other menu choices. The separator has neither text nor id.
const PMRES_MENUITEM aHelp[] = {
    {"~Help...", IDM_HELPHELP, MIS_HELP, 0, nullptr, 0},
    {nullptr, 0, MIS_SEPARATOR, 0, nullptr, 0},
    {"~About...", IDM_ABOUT, 0, 0, nullptr, 0},
    {"~Lead Version...", IDM_LEADVERSION, 0, 0, nullptr, 0},
};
// "Viewer..." has no submenu and so acts as a command straight from the bar. It has a different id
// from the "Viewer..." item under Settings.
const PMRES_MENUITEM aMainMenu[] = {
    {"~File", IDM_FILE, 0, 0, aFile, PMRES_COUNT(aFile)},
    {"~Log", IDM_LOG, 0, 0, aLog, PMRES_COUNT(aLog)},
    {"~Settings", IDM_SETTINGS, 0, 0, aSettings, PMRES_COUNT(aSettings)},
    {"~Viewer...", IDM_VIEWER, 0, 0, nullptr, 0},
    {"~Help", IDM_HELP, 0, 0, aHelp, PMRES_COUNT(aHelp)},
};
const PMRES_MENU aMenus[] = {{MENU_MAIN, aMainMenu, PMRES_COUNT(aMainMenu)}, menuViewer};

// The macro supplies one entry per error text. Result code -10 gives 65536 - 10 = 65526, "File not
// found". There is no entry for 65516, so code -20 has no text.
const PMRES_STRING aStrings[] = {{STR_APPTITLE, "Quillmar/2"}, QM_LEADERROR_STRINGS};

// Each row holds a window id, the subtable for its controls and the help panel for the window as a
// whole. Window 116, the settings panel, leads to subtable 2501 and panel 20915. Several windows
// may share a subtable if their controls use the same ids, as 106 to 108 and 110 to 112 do with
// 116. A subtable id named here needs its entry in aSubTables.
const PMRES_HELPITEM aHelpTable1000[] = {
    {1, 2500, 20800},  {106, 2501, 20915}, {107, 2501, 20915}, {108, 2501, 20915}, {110, 2501, 20915},
    {111, 2501, 20915}, {112, 2501, 20915}, {116, 2501, 20915}, {109, 2511, 20902}, {97, 2505, 20952},
    {91, 2502, 20939},  {92, 2503, 20940},  {93, 2504, 20945},  {95, 2512, 20850},  {256, 2700, 20819},
    {2, 2506, 21000},   {105, 2506, 21000}, {4, 2508, 28000},
    // The viewer's dialogs: Rotate and Shear, Resize, the value dialog, Color
    // Resolution and File Information.
    {DLG_ROTATE, 2513, 21100}, {DLG_RESIZE, 2514, 21110}, {DLG_VALUE, 2515, 21120}, {DLG_COLORRES, 2516, 21130},
    {DLG_FILEINFO, 2517, 21012},
};
const PMRES_HELPTABLE aHelpTables[] = {{HELPTABLE_MAIN, aHelpTable1000, PMRES_COUNT(aHelpTable1000)}};

// Pairs a control id with its help panel. Controls that are explained together share one: the
// radio buttons 461 to 466 all lead to 20817.
const PMRES_HELPSUBITEM aSub2500[] = {
    {10, 20801}, {11, 20802}, {12, 20803}, {13, 20804}, {14, 20805}, {15, 20806}, {16, 20807}, {17, 20808},
    {18, 20809}, {902, 20810}, {150, 20811}, {151, 20812}, {120, 20813}, {123, 20814}, {121, 20815}, {124, 20816},
    {461, 20817}, {462, 20817}, {463, 20817}, {464, 20817}, {465, 20817}, {466, 20817}, {215, 20818}, {216, 20818},
    {299, 20820}, {307, 20821}, {218, 20822}, {217, 20823}, {401, 20824}, {402, 20824}, {403, 20824}, {404, 20824},
    {405, 20824}, {406, 20824}, {410, 20825}, {308, 20810}, {315, 20826}, {316, 20827}, {601, 20800}, {602, 20829},
    {603, 20830},
};
const PMRES_HELPSUBITEM aSub2501[] = {
    {184, 20916}, {180, 20916}, {181, 20916}, {182, 20916}, {183, 20916}, {185, 20916}, {186, 20916},
    {158, 20917}, {118, 20918}, {119, 20918}, {116, 20919}, {114, 20920}, {115, 20920}, {153, 20921},
    {152, 20922}, {139, 20923}, {156, 20924}, {159, 20925},
};
// Ids 10, 11 and 150 also occur in aSub2500 with other panels. That is no clash, because the
// window picks the subtable before the control is looked up.
const PMRES_HELPSUBITEM aSub2508[] = {{10, 28001}, {11, 28002}, {150, 28003}};
const PMRES_HELPSUBITEM aSub2513[] = {{210, 21101}, {211, 21102}};
const PMRES_HELPSUBITEM aSub2514[] = {{5811, 21111}, {522, 21112}, {523, 21112}};
const PMRES_HELPSUBITEM aSub2515[] = {{215, 21121}};
// Follows the sense of the controls and not the boxes on screen: the palette options 507, 508 and
// 511 share a panel, while the byte order pair 509 and 510 in the same box has another.
const PMRES_HELPSUBITEM aSub2516[] = {
    {501, 21131}, {502, 21131}, {503, 21131}, {504, 21131}, {505, 21131}, {506, 21131},
    {512, 21132}, {513, 21132}, {514, 21132}, {515, 21132}, {516, 21132}, {517, 21132}, {518, 21132},
    {507, 21133}, {508, 21133}, {511, 21133}, {509, 21134}, {510, 21134},
};
// An entry with nullptr and 0 has no help for single controls, which leaves the window's general
// panel from aHelpTable1000. The viewer's items are defined in another file, so their count comes
// from there as well.
const PMRES_HELPSUBTABLE aSubTables[] = {
    {2500, aSub2500, PMRES_COUNT(aSub2500)}, {2501, aSub2501, PMRES_COUNT(aSub2501)},
    {2502, nullptr, 0}, {2503, nullptr, 0}, {2504, nullptr, 0}, {2505, nullptr, 0}, {2506, aViewerHelpItems, cViewerHelpItems},
    {2508, aSub2508, PMRES_COUNT(aSub2508)}, {2511, nullptr, 0}, {2512, nullptr, 0}, {2700, nullptr, 0},
    {2513, aSub2513, PMRES_COUNT(aSub2513)}, {2514, aSub2514, PMRES_COUNT(aSub2514)},
    {2515, aSub2515, PMRES_COUNT(aSub2515)}, {2516, aSub2516, PMRES_COUNT(aSub2516)}, {2517, nullptr, 0},
};

// The call runs at start-up, perhaps before other files have set up their globals. It works in any
// order because the icon is a static inside the function, drawn on the first call and kept until
// the program ends. The 32, 32 must match the size drawn there.
const PMRES_POINTER aPointers[] = {{PTR_PROGRAM, nullptr, 0, QmProgramIcon(), 32, 32}};

}  // namespace

// The way in to all the tables above, which are private to this file. Some of them are filled by
// code at start-up, so their contents can be relied on from main onwards, but not in the
// initialiser of a global in another file.
const PMRES_PROGRAM resQuillmar = {
    aDialogs, PMRES_COUNT(aDialogs), aMenus, PMRES_COUNT(aMenus), aStrings, PMRES_COUNT(aStrings),
    aHelpTables, PMRES_COUNT(aHelpTables), aSubTables, PMRES_COUNT(aSubTables), aPointers, PMRES_COUNT(aPointers),
};
