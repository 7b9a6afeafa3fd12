// The installer's dialog, strings, help table and icon.
#include "resources/install_res.h"
#include "resources/copier_ui_res.h"
#include "resources/icon_res.h"

namespace {

// Collects what the installer needs into one program record: its main dialog, the shared About
// box, a title string, help tables and an icon. The record only points to the tables, which stay
// private to this source file. Help is found in steps, from the help table through the frame id to
// a subtable, and from there by control id to a help panel.
#define NOPP {PMRES_NOCOLOR, PMRES_NOCOLOR, PMRES_NOCOLOR, nullptr}
#define BLUEPP {CLR_DARKBLUE, PMRES_NOCOLOR, PMRES_NOCOLOR, nullptr}
#define STATUSPP {PMRES_NOCOLOR, CLR_YELLOW, PMRES_NOCOLOR, "10.Helv"}
#define NOCTL {0, 0, 0}
#define PB (WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON)
#define ACB (WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX)
#define ST (WS_VISIBLE | SS_TEXT | DT_LEFT | DT_VCENTER)
#define EF (WS_VISIBLE | WS_TABSTOP | ES_LEFT | ES_MARGIN | ES_AUTOSCROLL)
#define DDL (WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST)
#define NOID 0xffff

// ST has no word wrap, so the welcome text is split by hand over three rows. The driver list's y
// is 70 - 48 = 22; with its height of 59 it reaches 81, which puts the closed field level with the
// check box at y 70.
const PMRES_DLGITEM aInstallItems[] = {
    {WC_STATIC, "Welcome to the Quillmar/2 installation program.  It will copy the program files", NOID, 6, 128, 308, 9, ST, NOPP, NOCTL},
    {WC_STATIC, "into the directory you select, modify your CONFIG.SYS file (if you permit it) and", NOID, 6, 120, 308, 9, ST, NOPP, NOCTL},
    {WC_STATIC, "create a desktop icon.  It will also install your choice of scanner device driver.", NOID, 6, 112, 308, 9, ST, NOPP, NOCTL},
    {WC_BUTTON, "Install program from", 311, 6, 96, 100, 10, ACB | WS_GROUP, BLUEPP, NOCTL},
    {WC_ENTRYFIELD, nullptr, 301, 112, 97, 200, 8, EF, NOPP, NOCTL},
    {WC_STATIC, "Install program to", NOID, 18, 84, 88, 9, ST, NOPP, NOCTL},
    {WC_ENTRYFIELD, nullptr, 302, 112, 85, 200, 8, EF, NOPP, NOCTL},
    {WC_BUTTON, "Install OS/2 driver for", 308, 6, 70, 100, 10, ACB, BLUEPP, NOCTL},
    {WC_COMBOBOX, nullptr, 309, 110, 70 - 48, 204, 59, DDL, NOPP, NOCTL},
    {WC_STATIC, "Install driver to", NOID, 18, 58, 88, 9, ST, NOPP, NOCTL},
    {WC_ENTRYFIELD, nullptr, 303, 112, 59, 200, 8, EF, NOPP, NOCTL},
    {WC_BUTTON, "Modify CONFIG.SYS", 312, 6, 44, 100, 10, ACB, BLUEPP, NOCTL},
    {WC_STATIC, "OS/2 drive", NOID, 112, 44, 50, 9, ST, NOPP, NOCTL},
    {WC_ENTRYFIELD, nullptr, 315, 164, 45, 16, 8, EF, NOPP, NOCTL},
    {WC_BUTTON, "Create desktop icon", 310, 6, 32, 100, 10, ACB, BLUEPP, NOCTL},
    {WC_BUTTON, "Install", 1, 6, 14, 60, 14, PB | BS_DEFAULT | WS_GROUP, NOPP, NOCTL},
    {WC_BUTTON, "Cancel", 2, 72, 14, 60, 14, PB, NOPP, NOCTL},
    {WC_BUTTON, "Exit", 112, 138, 14, 60, 14, PB, NOPP, NOCTL},
    {WC_BUTTON, "Help", 110, 254, 14, 60, 14, PB | BS_HELP | BS_NOPOINTERFOCUS, NOPP, NOCTL},
    {WC_STATIC, "", 320, 0, 0, 320, 11, ST, STATUSPP, NOCTL},
};

// Copies dlgAbout by value from another source file. Keep that record built from constants,
// because the order of run-time initialisation between source files is not fixed.
const PMRES_DIALOG aDialogs[] = {
    {DLG_INSTALL, 0, nullptr, 0, 0, 320, 140, "10.Helv", TRUE, NOPP, aInstallItems, PMRES_COUNT(aInstallItems)},
    dlgAbout,
};

const PMRES_STRING aStrings[] = {{STR_INSTALLTITLE, "Quillmar/2 Installation"}};

// Links the frame to subtable 2500 and to 25100, the general help panel for the window.
const PMRES_HELPITEM aHelpTable1000[] = {{FRAME_INSTALLER, 2500, 25100}};
const PMRES_HELPTABLE aHelpTables[] = {{HELPTABLE_INSTALL, aHelpTable1000, PMRES_COUNT(aHelpTable1000)}};
// Pairs a control id with its help panel; 301 and 311 share 25110, for example. Each control that
// can take the focus has an entry, so a new one needs its own.
const PMRES_HELPSUBITEM aSub2500[] = {
    {301, 25110}, {311, 25110}, {302, 25111}, {303, 25112}, {308, 25115}, {309, 25116}, {310, 25117},
    {312, 25118}, {315, 25119}, {1, 25120},   {2, 25121},   {112, 25121}, {110, 25122},
};
const PMRES_HELPSUBTABLE aSubTables[] = {{2500, aSub2500, PMRES_COUNT(aSub2500)}};

// Calls QmProgramIcon during start-up, which works in any order because the icon is a local static
// built on first call. The 32 by 32 size must match its pixel array.
const PMRES_POINTER aPointers[] = {{ICON_INSTALLER, nullptr, 0, QmProgramIcon(), 32, 32}};

}  // namespace

const PMRES_PROGRAM resInstaller = {
    aDialogs, PMRES_COUNT(aDialogs), nullptr, 0, aStrings, PMRES_COUNT(aStrings),
    aHelpTables, PMRES_COUNT(aHelpTables), aSubTables, PMRES_COUNT(aSubTables), aPointers, PMRES_COUNT(aPointers),
};
