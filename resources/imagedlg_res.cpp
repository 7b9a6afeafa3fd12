// The viewer's image parameter dialogs.
#include "resources/imagedlg_res.h"

namespace {

#define NOPP {PMRES_NOCOLOR, PMRES_NOCOLOR, PMRES_NOCOLOR, nullptr}
#define NOCTL {0, 0, 0}
#define NOID 0xffff
// A "~" in a caption marks the next letter as the key that picks the button, as K in "O~K".
#define PB (WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON)
#define ACB (WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX)
// The first button of each radio group adds WS_GROUP and WS_TABSTOP. Without WS_GROUP on the first
// dithering button, 501 to 506 and 512 to 518 would form one group, and choosing a method would
// clear the bit depth.
#define ARB (WS_VISIBLE | BS_AUTORADIOBUTTON)
#define GB (WS_VISIBLE | SS_GROUPBOX)
#define ST (WS_VISIBLE | SS_TEXT | DT_LEFT | DT_VCENTER)
#define SPIN (WS_VISIBLE | WS_TABSTOP | SPBS_NUMERICONLY | SPBS_MASTER | SPBS_JUSTRIGHT | SPBS_FASTSPIN)
#define FRAME (FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER)

// The limits -359 and 359 appear twice, in the spin button's data and in the fixed text of item
// 212, so a change to one needs the other.
const PMRES_DLGITEM aRotateItems[] = {
    {WC_BUTTON, "~Change dimensions to accommodate rotation", 210, 8, 72, 190, 10, ACB | WS_GROUP, NOPP, NOCTL},
    {WC_STATIC, "Angle:", NOID, 8, 54, 30, 8, ST, NOPP, NOCTL},
    {WC_SPINBUTTON, nullptr, 211, 40, 52, 50, 12, SPIN | WS_GROUP, NOPP, {0, -359, 359}},
    {WC_STATIC, "Valid Range : -359 to +359", 212, 98, 56, 110, 8, ST, NOPP, NOCTL},
    {WC_STATIC, "in whole degrees.", 213, 98, 46, 110, 8, ST, NOPP, NOCTL},
    {WC_BUTTON, "O~K", 1, 40, 8, 50, 14, PB | BS_DEFAULT | WS_GROUP, NOPP, NOCTL},
    {WC_BUTTON, "Cance~l", 2, 110, 8, 50, 14, PB, NOPP, NOCTL},
};

// Two columns, width at x 66 and height at x 140, under three rows: range, current size and new
// size. The limits differ, 2 to 6666 for the width and 2 to 9999 for the height, and sit in the
// spin buttons' data; the range texts 225 and 226 are blank in the template. The labels of the
// last row sit 2 units higher than the spin buttons because they are 8 high against 12, which puts
// both centres at y 44.
const PMRES_DLGITEM aResizeItems[] = {
    {WC_BUTTON, "Maintain image ~Aspect-Ratio", 5811, 8, 96, 150, 10, ACB | WS_GROUP, NOPP, NOCTL},
    {WC_STATIC, "Dimensions (Width x Height)", NOID, 6, 28, 208, 64, GB, NOPP, NOCTL},
    {WC_STATIC, "Range:", NOID, 12, 68, 50, 8, ST, NOPP, NOCTL},
    {WC_STATIC, "", 225, 66, 68, 60, 8, ST, NOPP, NOCTL},
    {WC_STATIC, "", 226, 140, 68, 60, 8, ST, NOPP, NOCTL},
    {WC_STATIC, "Current:", NOID, 12, 56, 50, 8, ST, NOPP, NOCTL},
    {WC_STATIC, "", 520, 66, 56, 60, 8, ST, NOPP, NOCTL},
    {WC_STATIC, "", 521, 140, 56, 60, 8, ST, NOPP, NOCTL},
    {WC_STATIC, "Change to:", NOID, 12, 40, 50, 8, ST, NOPP, NOCTL},
    {WC_SPINBUTTON, nullptr, 522, 66, 38, 60, 12, SPIN | WS_GROUP, NOPP, {0, 2, 6666}},
    {WC_STATIC, "x", NOID, 130, 40, 8, 8, ST, NOPP, NOCTL},
    {WC_SPINBUTTON, nullptr, 523, 140, 38, 60, 12, SPIN, NOPP, {0, 2, 9999}},
    {WC_BUTTON, "~OK", 1, 50, 8, 50, 14, PB | BS_DEFAULT | WS_GROUP, NOPP, NOCTL},
    {WC_BUTTON, "Cance~l", 2, 120, 8, 50, 14, PB, NOPP, NOCTL},
};

const PMRES_DLGITEM aValueItems[] = {
    {WC_STATIC, "Value", NOID, 6, 28, 200, 44, GB, NOPP, NOCTL},
    {WC_SPINBUTTON, nullptr, 215, 14, 46, 60, 12, SPIN | WS_GROUP, NOPP, {0, 0, 100}},
    {WC_STATIC, "", 214, 14, 34, 186, 8, ST, NOPP, NOCTL},
    {WC_BUTTON, "~OK", 1, 40, 8, 50, 14, PB | BS_DEFAULT | WS_GROUP, NOPP, NOCTL},
    {WC_BUTTON, "Cance~l", 2, 110, 8, 50, 14, PB, NOPP, NOCTL},
};

// Two groups of radios side by side over the palette options, each group
// with room for its title above its first button.
const PMRES_DLGITEM aColorResItems[] = {
    {WC_STATIC, "Bits Per Pixel", NOID, 6, 80, 100, 88, GB, NOPP, NOCTL},
    {WC_BUTTON, "~1 Bit Per Pixel", 501, 12, 148, 90, 10, ARB | WS_GROUP | WS_TABSTOP, NOPP, NOCTL},
    {WC_BUTTON, "~4 Bits Per Pixel", 502, 12, 138, 90, 10, ARB, NOPP, NOCTL},
    {WC_BUTTON, "~8 Bits Per Pixel", 503, 12, 128, 90, 10, ARB, NOPP, NOCTL},
    {WC_BUTTON, "1~6 Bits Per Pixel", 504, 12, 118, 90, 10, ARB, NOPP, NOCTL},
    {WC_BUTTON, "~24 Bits Per Pixel", 505, 12, 108, 90, 10, ARB, NOPP, NOCTL},
    {WC_BUTTON, "~32 Bits Per Pixel", 506, 12, 98, 90, 10, ARB, NOPP, NOCTL},
    {WC_STATIC, "Dithering Method", NOID, 112, 80, 100, 88, GB, NOPP, NOCTL},
    {WC_BUTTON, "~None", 512, 118, 148, 90, 10, ARB | WS_GROUP | WS_TABSTOP, NOPP, NOCTL},
    {WC_BUTTON, "~Floyd Stein", 513, 118, 138, 90, 10, ARB, NOPP, NOCTL},
    {WC_BUTTON, "St~ucki", 515, 118, 128, 90, 10, ARB, NOPP, NOCTL},
    {WC_BUTTON, "B~urkes", 514, 118, 118, 90, 10, ARB, NOPP, NOCTL},
    {WC_BUTTON, "S~ierra", 516, 118, 108, 90, 10, ARB, NOPP, NOCTL},
    {WC_BUTTON, "S~tevenson Arce", 517, 118, 98, 90, 10, ARB, NOPP, NOCTL},
    {WC_BUTTON, "~Jarvis", 518, 118, 88, 90, 10, ARB, NOPP, NOCTL},
    {WC_STATIC, "Palette Option", NOID, 6, 26, 206, 50, GB, NOPP, NOCTL},
    {WC_BUTTON, "Fi~xed", 508, 12, 56, 90, 10, ACB | WS_GROUP, NOPP, NOCTL},
    {WC_BUTTON, "~Optimized", 507, 12, 46, 90, 10, ACB, NOPP, NOCTL},
    {WC_BUTTON, "~System Colors", 511, 12, 36, 90, 10, ACB, NOPP, NOCTL},
    {WC_BUTTON, "Byte Order ~BGR", 509, 118, 56, 90, 10, ACB, NOPP, NOCTL},
    {WC_BUTTON, "Byte Order ~RGB", 510, 118, 46, 90, 10, ACB, NOPP, NOCTL},
    {WC_BUTTON, "OK", 1, 50, 6, 50, 14, PB | BS_DEFAULT | WS_GROUP, NOPP, NOCTL},
    {WC_BUTTON, "Cancel", 2, 120, 6, 50, 14, PB, NOPP, NOCTL},
};

}  // namespace

// The DLG_ ids of these four dialogs are also the keys of their rows in the main program's help
// table, so a dialog under a new id needs its row there too.
const PMRES_DIALOG dlgRotateShear = {DLG_ROTATE, FRAME, "Rotate Image", 40, 40, 216, 100, "8.Helv", TRUE, NOPP,
                                     aRotateItems, PMRES_COUNT(aRotateItems)};
const PMRES_DIALOG dlgResize = {DLG_RESIZE, FRAME, "Resize Image", 40, 40, 220, 124, "8.Helv", TRUE, NOPP,
                                aResizeItems, PMRES_COUNT(aResizeItems)};
// The width follows from the group box: 6 + 200 and another 6 at the right make 212.
const PMRES_DIALOG dlgValue = {DLG_VALUE, FRAME, "Image Enhancement", 40, 40, 212, 92, "8.Helv", TRUE, NOPP,
                               aValueItems, PMRES_COUNT(aValueItems)};
// The right-hand box starts at y 80 and its seventh radio button sits at 88. The rows are 10
// apart, so an eighth would fall at 78, below the edge, and the boxes would have to grow first.
// Ids do not follow the screen order (515 stands above 514, 508 above 507), so code cannot work
// out an id from a row. The palette and byte order items are check boxes, so the controls
// themselves do not make one exclude another.
const PMRES_DIALOG dlgColorRes = {DLG_COLORRES, FRAME, "Color Resolution", 40, 40, 218, 190, "8.Helv", TRUE, NOPP,
                                  aColorResItems, PMRES_COUNT(aColorResItems)};
