// Dialogs 106, 107, 108, 110, 111, 112 (job-type settings), 109 (General)
// and 97 (Viewer).
#include "resources/setdlg_res.h"

namespace {

// Builds eight settings dialogs, five of them from shared macro blocks so that the job types look
// alike. SCANCOLUMN fills the left column, and the right column stacks blocks such as SCANAREA,
// IMAGEBOXES, LOGBOXES and PRINTERGROUP as each job type needs them. The macros take control ids
// as arguments, since each job type has its own run of numbers; ids written inside a macro are
// shared by every dialog using it. SETDLG then wraps each item array in a template, which
// quillmar_res.cpp copies into aDialogs.
#define NOPP {PMRES_NOCOLOR, PMRES_NOCOLOR, PMRES_NOCOLOR, nullptr}
#define MONOPP {PMRES_NOCOLOR, PMRES_NOCOLOR, PMRES_NOCOLOR, "10.System Monospaced"}
#define NOCTL {0, 0, 0}
#define PB (WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON)
#define ACB (WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX)
// Radio buttons get WS_TABSTOP only where a group starts, next to WS_GROUP. Automatic radio
// buttons clear the others of their group, so each set needs its own WS_GROUP.
#define ARB (WS_VISIBLE | BS_AUTORADIOBUTTON)
#define GB (WS_VISIBLE | SS_GROUPBOX)
#define ST (WS_VISIBLE | SS_TEXT | DT_LEFT | DT_VCENTER)
// In the item lists below, the last two numbers of a spin button's data are its lower and upper
// limits, such as 25 and 400 for a scale in percent around the neutral 100.
#define SPIN (WS_VISIBLE | WS_TABSTOP | SPBS_NUMERICONLY | SPBS_MASTER | SPBS_JUSTRIGHT | SPBS_FASTSPIN)
#define DDL (WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST)
#define EF (WS_VISIBLE | WS_TABSTOP | ES_LEFT | ES_MARGIN | ES_AUTOSCROLL)
#define NOID 0xffff
#define FRAME (FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER)
// A drop-down list is placed by its field's top; the rest is its list.
#define DDLIST(id, x, top, cx) {WC_COMBOBOX, nullptr, id, x, (top) - 72, cx, 72, DDL, NOPP, NOCTL}

// The three buttons of the family; none is the default button.
#define SETBUTTONS                                                               \
    {WC_BUTTON, "OK-~This Job", 1, 6, 4, 70, 14, PB | WS_GROUP, NOPP, NOCTL},    \
    {WC_BUTTON, "OK-~All Jobs", 901, 82, 4, 70, 14, PB, NOPP, NOCTL},            \
    {WC_BUTTON, "~Reset", 902, 158, 4, 50, 14, PB, NOPP, NOCTL}

// The scan controls of every job-type dialog, in the left column.
#define SCANCOLUMN(xres, yres, type, width, length, weql, bright, contrast)                     \
    {WC_STATIC, "Resolution [dots per inch]", NOID, 6, 142, 140, 44, GB, NOPP, NOCTL},          \
    {WC_STATIC, "Horizontal", NOID, 12, 164, 50, 8, ST, NOPP, NOCTL},                           \
    DDLIST(xres, 70, 175, 50),                                                                  \
    {WC_STATIC, "Vertical", NOID, 12, 148, 50, 8, ST, NOPP, NOCTL},                             \
    DDLIST(yres, 70, 159, 50),                                                                  \
    {WC_STATIC, "Image Type", NOID, 6, 112, 140, 28, GB, NOPP, NOCTL},                          \
    DDLIST(type, 12, 130, 128),                                                                 \
    {WC_STATIC, "Reduce/Enlarge [no change 100]", NOID, 6, 66, 140, 44, GB, NOPP, NOCTL},       \
    {WC_STATIC, "Width", NOID, 12, 88, 30, 8, ST, NOPP, NOCTL},                                 \
    {WC_SPINBUTTON, nullptr, width, 44, 86, 40, 12, SPIN, NOPP, {0, 25, 400}},                  \
    {WC_STATIC, "Length", NOID, 12, 72, 30, 8, ST, NOPP, NOCTL},                                \
    {WC_SPINBUTTON, nullptr, length, 44, 70, 40, 12, SPIN, NOPP, {0, 25, 400}},                 \
    {WC_BUTTON, "W=L", weql, 94, 79, 40, 10, ACB, NOPP, NOCTL},                                 \
    {WC_STATIC, "Brightness [no change 0]", NOID, 6, 22, 140, 42, GB, NOPP, NOCTL},             \
    {WC_STATIC, "Dark/Light", NOID, 12, 44, 44, 8, ST, NOPP, NOCTL},                            \
    {WC_SPINBUTTON, nullptr, bright, 60, 42, 40, 12, SPIN, NOPP, {0, -127, 127}},               \
    {WC_STATIC, "Contrast", NOID, 12, 28, 44, 8, ST, NOPP, NOCTL},                              \
    {WC_SPINBUTTON, nullptr, contrast, 60, 26, 40, 12, SPIN, NOPP, {0, -127, 127}}

// Top block of the right column: y 158 plus height 28 ends at 186, level with the top of the
// Resolution box at 142 + 44. The list's field has its top at 176, so DDLIST places the control at
// y 104.
#define SCANAREA(id)                                                            \
    {WC_STATIC, "Scan area", NOID, 152, 158, 138, 28, GB, NOPP, NOCTL},         \
    DDLIST(id, 158, 176, 126)

// Ids 152 and 153 are fixed, so the Copy and Fax dialogs share them with the same boxes in
// aAllJobsItems. Code that reads them has to know which dialog it is serving.
#define IMAGEBOXES                                                              \
    {WC_STATIC, "Image", NOID, 152, 130, 138, 26, GB, NOPP, NOCTL},             \
    {WC_BUTTON, "Negative", 152, 158, 136, 56, 10, ACB, NOPP, NOCTL},           \
    {WC_BUTTON, "Mirror", 153, 220, 136, 56, 10, ACB, NOPP, NOCTL}

// Occupies y 92 to 128, which leaves a gap of 2 below IMAGEBOXES at 130 and above a PRINTERGROUP
// placed at 44, whose top is 90.
#define LOGBOXES(force, post)                                                   \
    {WC_STATIC, "Log", NOID, 152, 92, 138, 36, GB, NOPP, NOCTL},                \
    {WC_BUTTON, "Force log notes", force, 158, 110, 120, 10, ACB, NOPP, NOCTL}, \
    {WC_BUTTON, "Post jobs to log", post, 158, 98, 120, 10, ACB, NOPP, NOCTL}

// All positions are offsets from y, so the block can move as a whole: with y 44 the text line lies
// at 70 and the button at 50. The text control starts empty and has its own id in each dialog,
// while the Change button is 14 everywhere, the same number as the main dialog's Printer button.
#define PRINTERGROUP(title, text, y)                                            \
    {WC_STATIC, title, NOID, 152, y, 138, 46, GB, NOPP, NOCTL},                 \
    {WC_STATIC, "", text, 158, (y) + 26, 126, 10, ST, NOPP, NOCTL},             \
    {WC_BUTTON, "~Change", 14, 158, (y) + 6, 50, 14, PB, NOPP, NOCTL}

// Sits to the right of the Change button inside a PRINTERGROUP, so it must be given the same y as
// that group.
#define PCL5BOX(id, y) {WC_BUTTON, "PCL5+", id, 222, (y) + 8, 50, 10, ACB, NOPP, NOCTL}

// The third SCANCOLUMN argument is the image type, whose id comes last in the run: 481 and 482 are
// the resolutions, 483 to 487 the size and brightness controls, and 488 the type. The other job
// types follow the same pattern from 501, 521, 541 and 561. Swapping arguments would still compile
// but would attach ids to the wrong controls.
const PMRES_DLGITEM aCopyItems[] = {
    SCANCOLUMN(481, 482, 488, 483, 484, 485, 486, 487),
    SCANAREA(491),
    IMAGEBOXES,
    LOGBOXES(489, 490),
    PRINTERGROUP("Printer", 493, 44),
    PCL5BOX(492, 44),
    SETBUTTONS,
};

// Like the Copy dialog but without the PCL5+ box, so the printer text directly follows the scan
// area in the numbering: 511, then 512.
const PMRES_DLGITEM aFaxItems[] = {
    SCANCOLUMN(501, 502, 508, 503, 504, 505, 506, 507),
    SCANAREA(511),
    IMAGEBOXES,
    LOGBOXES(509, 510),
    PRINTERGROUP("Fax Printer", 512, 44),
    SETBUTTONS,
};

// The Saving to File box takes the place of the image, log and printer blocks. It is 208 wide, so
// this dialog needs a width of 366 where the other job types use 296. The Type list is written out
// instead of using DDLIST because it needs the monospaced font; 144 - 72 applies the same rule,
// putting the field's top at 144.
const PMRES_DLGITEM aFileItems[] = {
    SCANCOLUMN(521, 522, 528, 523, 524, 525, 526, 527),
    SCANAREA(529),
    {WC_STATIC, "Saving to File", NOID, 152, 66, 208, 88, GB, NOPP, NOCTL},
    {WC_STATIC, "Type", NOID, 158, 134, 30, 8, ST, NOPP, NOCTL},
    {WC_COMBOBOX, nullptr, 175, 190, 144 - 72, 164, 72, DDL, MONOPP, NOCTL},
    {WC_STATIC, "Path", NOID, 158, 112, 30, 8, ST, NOPP, NOCTL},
    {WC_ENTRYFIELD, nullptr, 176, 192, 111, 160, 9, EF, NOPP, NOCTL},
    {WC_BUTTON, "Append", 159, 158, 80, 60, 10, ACB, NOPP, NOCTL},
    SETBUTTONS,
};

// Has no image block, so the space between y 128 and 158 stays empty. The last two ids are the
// other way round from the Copy dialog: here 552 is the printer text and 553 the PCL5+ box, there
// 492 is the box and 493 the text. A fixed offset from the first id therefore does not work for
// both.
const PMRES_DLGITEM aUserItems[] = {
    SCANCOLUMN(541, 542, 548, 543, 544, 545, 546, 547),
    SCANAREA(551),
    LOGBOXES(549, 550),
    PRINTERGROUP("Printer", 552, 44),
    PCL5BOX(553, 44),
    SETBUTTONS,
};

// With neither image nor log block, the printer group moves up to y 108 and ends at 154, just
// below the scan area. The scan area's id is 569, right after the image type, as in the File
// dialog.
const PMRES_DLGITEM aViewItems[] = {
    SCANCOLUMN(561, 562, 568, 563, 564, 565, 566, 567),
    SCANAREA(569),
    PRINTERGROUP("Printer", 570, 108),
    SETBUTTONS,
};

// Copies and Collate use 150 and 151 as in the main dialog, but the two-sided boxes are 163 and
// 164 here against 215 and 216 there. The four presets accept the same 25 to 400 as the scale
// fields of the job types.
const PMRES_DLGITEM aAllJobsItems[] = {
    {WC_STATIC, "Copies", NOID, 6, 76, 70, 46, GB, NOPP, NOCTL},
    {WC_SPINBUTTON, nullptr, 150, 14, 98, 40, 12, SPIN, NOPP, {0, 1, 99}},
    {WC_BUTTON, "Collate", 151, 14, 82, 50, 10, ACB, NOPP, NOCTL},
    {WC_STATIC, "Two Sides", NOID, 82, 76, 70, 46, GB, NOPP, NOCTL},
    {WC_BUTTON, "Scan", 163, 88, 100, 50, 10, ACB, NOPP, NOCTL},
    {WC_BUTTON, "Print", 164, 88, 84, 50, 10, ACB, NOPP, NOCTL},
    {WC_STATIC, "Image", NOID, 158, 76, 86, 46, GB, NOPP, NOCTL},
    {WC_BUTTON, "Negative", 152, 164, 100, 60, 10, ACB, NOPP, NOCTL},
    {WC_BUTTON, "Mirror", 153, 164, 84, 60, 10, ACB, NOPP, NOCTL},
    {WC_STATIC, "Reduce/Enlarge Presets", NOID, 6, 26, 110, 46, GB, NOPP, NOCTL},
    {WC_SPINBUTTON, nullptr, 180, 12, 48, 44, 12, SPIN, NOPP, {0, 25, 400}},
    {WC_SPINBUTTON, nullptr, 181, 64, 48, 44, 12, SPIN, NOPP, {0, 25, 400}},
    {WC_SPINBUTTON, nullptr, 182, 12, 32, 44, 12, SPIN, NOPP, {0, 25, 400}},
    {WC_SPINBUTTON, nullptr, 183, 64, 32, 44, 12, SPIN, NOPP, {0, 25, 400}},
    {WC_STATIC, "Scan area", NOID, 122, 26, 122, 46, GB, NOPP, NOCTL},
    {WC_BUTTON, "Same for all jobs", 177, 128, 50, 100, 10, ACB, NOPP, NOCTL},
    DDLIST(139, 128, 44, 110),
    SETBUTTONS,
};

// Job types 461 to 466 and screen sizes 470 and 471 are two radio groups; the WS_GROUP on 470
// keeps a choice of size from clearing the job type. The paper size can be entered in three rows
// with separate limits: 100 to 2550 by 100 to 4200 pixels, 0 to 8 by 0 to 14 inches, and 0 to 21
// by 0 to 35 metric. Nothing in the template connects the rows, so a change to one range calls for
// a look at the other two.
const PMRES_DLGITEM aGeneralItems[] = {
    {WC_STATIC, "Settings to use for next job", NOID, 6, 94, 96, 74, GB, NOPP, NOCTL},
    {WC_BUTTON, "Automatic", 461, 12, 148, 60, 10, ARB | WS_GROUP | WS_TABSTOP, NOPP, NOCTL},
    {WC_BUTTON, "Copy", 462, 12, 138, 60, 10, ARB, NOPP, NOCTL},
    {WC_BUTTON, "Fax", 463, 12, 128, 60, 10, ARB, NOPP, NOCTL},
    {WC_BUTTON, "File", 464, 12, 118, 60, 10, ARB, NOPP, NOCTL},
    {WC_BUTTON, "User", 465, 12, 108, 60, 10, ARB, NOPP, NOCTL},
    {WC_BUTTON, "View", 466, 12, 98, 60, 10, ARB, NOPP, NOCTL},
    {WC_STATIC, "Opening screen size", NOID, 6, 58, 96, 32, GB, NOPP, NOCTL},
    {WC_BUTTON, "Mini", 470, 12, 68, 36, 10, ARB | WS_GROUP | WS_TABSTOP, NOPP, NOCTL},
    {WC_BUTTON, "Big", 471, 54, 68, 36, 10, ARB, NOPP, NOCTL},
    {WC_STATIC, "Scanner device name", NOID, 6, 44, 96, 8, ST, NOPP, NOCTL},
    {WC_ENTRYFIELD, nullptr, 155, 8, 30, 90, 9, EF, NOPP, NOCTL},
    {WC_STATIC, "User defined paper size", NOID, 108, 30, 182, 138, GB, NOPP, NOCTL},
    {WC_STATIC, "Paper size name", NOID, 114, 146, 66, 8, ST, NOPP, NOCTL},
    {WC_ENTRYFIELD, nullptr, 469, 184, 145, 96, 9, EF, NOPP, NOCTL},
    {WC_STATIC, "Width", NOID, 160, 128, 40, 8, ST, NOPP, NOCTL},
    {WC_STATIC, "Length", NOID, 220, 128, 40, 8, ST, NOPP, NOCTL},
    {WC_STATIC, "Pixels", NOID, 114, 114, 40, 8, ST, NOPP, NOCTL},
    {WC_SPINBUTTON, nullptr, 474, 160, 112, 48, 12, SPIN, NOPP, {0, 100, 2550}},
    {WC_SPINBUTTON, nullptr, 475, 220, 112, 48, 12, SPIN, NOPP, {0, 100, 4200}},
    {WC_STATIC, "Inches", NOID, 114, 96, 40, 8, ST, NOPP, NOCTL},
    {WC_SPINBUTTON, nullptr, 476, 160, 94, 48, 12, SPIN, NOPP, {0, 0, 8}},
    {WC_SPINBUTTON, nullptr, 477, 220, 94, 48, 12, SPIN, NOPP, {0, 0, 14}},
    {WC_STATIC, "", 467, 160, 82, 120, 8, ST, NOPP, NOCTL},
    {WC_STATIC, "Metric", NOID, 114, 66, 40, 8, ST, NOPP, NOCTL},
    {WC_SPINBUTTON, nullptr, 478, 160, 64, 48, 12, SPIN, NOPP, {0, 0, 21}},
    {WC_SPINBUTTON, nullptr, 479, 220, 64, 48, 12, SPIN, NOPP, {0, 0, 35}},
    {WC_STATIC, "", 468, 160, 52, 120, 8, ST, NOPP, NOCTL},
    SETBUTTONS,
};

// WS_GROUP on check box 192 ends the dithering group that starts at 130. Width (191) and
// Horizontal (193) allow 1 to 6666, Height (190) and Vertical (194) 1 to 9999. Unlike the other
// dialogs here, this one has its own OK, Cancel and Default buttons instead of SETBUTTONS, and OK
// is the default button.
const PMRES_DLGITEM aViewerItems[] = {
    {WC_BUTTON, "Paint screen as file loads", 135, 8, 170, 160, 10, ACB, NOPP, NOCTL},
    {WC_STATIC, "View mode", NOID, 6, 118, 116, 46, GB, NOPP, NOCTL},
    {WC_BUTTON, "Normal", 196, 12, 144, 100, 10, ARB | WS_GROUP | WS_TABSTOP, NOPP, NOCTL},
    {WC_BUTTON, "Fit image", 197, 12, 134, 100, 10, ARB, NOPP, NOCTL},
    {WC_BUTTON, "Snap window", 198, 12, 124, 100, 10, ARB, NOPP, NOCTL},
    {WC_STATIC, "Dithering", NOID, 128, 118, 116, 46, GB, NOPP, NOCTL},
    {WC_BUTTON, "None", 130, 134, 144, 100, 10, ARB | WS_GROUP | WS_TABSTOP, NOPP, NOCTL},
    {WC_BUTTON, "Ordered", 131, 134, 134, 100, 10, ARB, NOPP, NOCTL},
    {WC_BUTTON, "Error diffusion", 132, 134, 124, 100, 10, ARB, NOPP, NOCTL},
    {WC_STATIC, "Initial screen size", NOID, 6, 72, 238, 44, GB, NOPP, NOCTL},
    {WC_BUTTON, "Set width to selected paper size", 192, 12, 96, 170, 10, ACB | WS_GROUP, NOPP, NOCTL},
    {WC_STATIC, "Width", NOID, 12, 80, 28, 8, ST, NOPP, NOCTL},
    {WC_SPINBUTTON, nullptr, 191, 42, 78, 44, 12, SPIN, NOPP, {0, 1, 6666}},
    {WC_STATIC, "Height", NOID, 100, 80, 30, 8, ST, NOPP, NOCTL},
    {WC_SPINBUTTON, nullptr, 190, 132, 78, 44, 12, SPIN, NOPP, {0, 1, 9999}},
    {WC_STATIC, "Bottom left hand corner coordinates", NOID, 6, 26, 238, 44, GB, NOPP, NOCTL},
    {WC_STATIC, "Horizontal", NOID, 12, 36, 44, 8, ST, NOPP, NOCTL},
    {WC_SPINBUTTON, nullptr, 193, 58, 34, 44, 12, SPIN, NOPP, {0, 1, 6666}},
    {WC_STATIC, "Vertical", NOID, 112, 36, 36, 8, ST, NOPP, NOCTL},
    {WC_SPINBUTTON, nullptr, 194, 150, 34, 44, 12, SPIN, NOPP, {0, 1, 9999}},
    {WC_BUTTON, "~OK", 1, 6, 4, 50, 14, PB | BS_DEFAULT | WS_GROUP, NOPP, NOCTL},
    {WC_BUTTON, "~Cancel", 2, 62, 4, 50, 14, PB, NOPP, NOCTL},
    {WC_BUTTON, "~Default", 195, 118, 4, 50, 14, PB, NOPP, NOCTL},
};

// The items argument must be the array itself, not a pointer to it, because PMRES_COUNT is applied
// to it.
#define SETDLG(id, title, cx, cy, items) {id, FRAME, title, 20, 20, cx, cy, "8.Helv", TRUE, NOPP, items, PMRES_COUNT(items)}

}  // namespace

// These objects are exported through the extern declarations in setdlg_res.h. The ids must match
// the rows of aHelpTable1000, where the dialogs find their help.
const PMRES_DIALOG dlgAllJobsSettings = SETDLG(106, "Quillmar/2 Settings for All Jobs", 250, 138, aAllJobsItems);
const PMRES_DIALOG dlgCopySettings = SETDLG(107, "Quillmar/2 Settings for Copying", 296, 202, aCopyItems);
const PMRES_DIALOG dlgFaxSettings = SETDLG(108, "Quillmar/2 Settings for Faxing", 296, 202, aFaxItems);
// The width of 366 is the right edge of the Saving to File box, 152 + 208 = 360, plus the margin
// of 6.
const PMRES_DIALOG dlgFileSettings = SETDLG(110, "Quillmar/2 Settings for Scans to File", 366, 202, aFileItems);
const PMRES_DIALOG dlgUserSettings = SETDLG(111, "Quillmar/2 User Defined Settings", 296, 202, aUserItems);
const PMRES_DIALOG dlgViewSettings = SETDLG(112, "Quillmar/2 Settings for Scans to Screen", 296, 202, aViewItems);
const PMRES_DIALOG dlgGeneralSettings = SETDLG(109, "Quillmar/2 General Settings", 296, 184, aGeneralItems);
const PMRES_DIALOG dlgViewerSettings = SETDLG(97, "Quillmar/2 Viewer Settings", 250, 196, aViewerItems);
