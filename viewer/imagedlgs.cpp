// The image parameter dialogs: Rotate/Shear (98), Resize/Resample (99), one
// value (100) and Color Resolution (101).
#include "viewer/imagecmds.h"

#include <cstdio>
#include <cstring>

// Runs the four modal dialogs that collect parameters for the image commands. Rotate/Shear and
// Resize work on a record the caller passes in mp2. The value dialog takes its texts and limits
// from the globals here and leaves its answer in lValueResult. Color Resolution receives the
// document, edits a private copy of the choices and publishes it to the lColorRes globals. Results
// are written on OK alone, and OK dismisses with 1 while Cancel gives 0 or 2 depending on the
// dialog, so a caller should test for 1. The state is static, so each dialog can run only one
// instance at a time.
LONG lValueMin, lValueMax, lValueInit, lValueResult;
CHAR szValueUnits[50], szValueTitle[50];
// The starting choice is 8 bits with the fixed palette (flag 1) and no dithering.
LONG lColorResBits = 8;
ULONG ulColorResFlags = 1;
LONG lColorResDither;

// Commands refer to these rows by index (sValueDlg), so a new row belongs at the end unless the
// commands are renumbered too. Limits must fit in 16 bits because SpinValue returns no more than
// that. Gamma counts hundredths: its initial 100 means 1.00.
const VALUEDLG aValueDlgs[] = {
    {"Posterize", "Whole Units.", 2, 64, 4},
    {"Mosaic", "Whole Units.", 2, 64, 4},
    {"Average", "Whole Units.", 3, 21, 3},
    {"Median", "Whole Units.", 3, 21, 3},
    {"Change Sharpness", "Whole Percents.", -100, 100, 10},
    {"Add Noise", "Whole Percents.", 0, 100, 10},
    {"Change Intensity", "Whole Percents.", -100, 100, 0},
    {"Change Contrast", "Whole Percents.", -100, 100, 0},
    {"Change Hue", "Whole Degrees.", -360, 360, 0},
    {"Change Saturation", "Whole Percents.", -100, 100, 0},
    {"Gamma Correct", "1/100 ths.", 1, 500, 100},
    {"Detect Low Value", "Whole Units.", 0, 255, 128},
    {"Detect High Value", "Whole Units.", 0, 255, 128},
    {"Change Histo-Contrast", "Whole Percents.", -100, 100, 0},
};

// States 0 and 1 enable the box and set it unchecked or checked; 2 and 3 do the same but leave it
// greyed. State 3, for example, sends a check of 3 - 2 = 1 and then disables the control. Any
// other state changes nothing.
void SetCheckBox(HWND hwndDlg, USHORT usId, USHORT usState)
{
    HWND hwndCtl = WinWindowFromID(hwndDlg, usId);
    switch (usState) {
    case 0:
    case 1:
        WinEnableWindow(hwndCtl, TRUE);
        WinSendMsg(hwndCtl, BM_SETCHECK, MPFROMSHORT(usState), MPVOID);
        break;
    case 2:
    case 3:
        WinSendMsg(hwndCtl, BM_SETCHECK, MPFROMSHORT(usState - 2), MPVOID);
        WinEnableWindow(hwndCtl, FALSE);
        break;
    }
}

// The three palette options of the colour resolution dialog, each in one of
// SetCheckBox's states.
static void SetPaletteChecks(HWND hwnd, USHORT usFixed, USHORT usOptimized, USHORT usSystem)
{
    SetCheckBox(hwnd, IDC_CR_FIXED, usFixed);
    SetCheckBox(hwnd, IDC_CR_OPTIMIZED, usOptimized);
    SetCheckBox(hwnd, IDC_CR_SYSTEM, usSystem);
}

SHORT AspectHeight(LONG lWidth, LONG cxImage, LONG cyImage)
{
    // Multiplying before dividing keeps the ratio: for a 640x480 image, width 333 gives 159840 /
    // 640 = 249, whereas 480 / 640 on its own would already be 0. cxImage must not be 0.
    return SHORT(LONG(lWidth * cyImage / cxImage));
}

namespace {

void SetupSpin(HWND hwndDlg, USHORT usId, LONG lLimit, LONG lMin, LONG lMax, LONG lValue)
{
    WinSendDlgItemMsg(hwndDlg, usId, SPBM_SETTEXTLIMIT, MPFROMSHORT(lLimit), MPVOID);
    // SPBM_SETLIMITS takes the upper limit first and the lower second. The limits go in before the
    // value so that it is set against the new range and not the control's default one.
    WinSendDlgItemMsg(hwndDlg, usId, SPBM_SETLIMITS, MPFROMLONG(lMax), MPFROMLONG(lMin));
    WinSendDlgItemMsg(hwndDlg, usId, SPBM_SETCURRENTVALUE, MPFROMLONG(lValue), MPVOID);
}

// The spin button's value, updated from its text when that is valid; the
// low 16 bits, sign-extended.
LONG SpinValue(HWND hwndDlg, USHORT usId, BOOL *pfValid = nullptr)
{
    // Starts at 0 so that a query which stores nothing yields 0 and not stack contents.
    LONG l = 0;
    BOOL f = LONGFROMMR(WinSendDlgItemMsg(hwndDlg, usId, SPBM_QUERYVALUE, MPFROMP(&l), MPFROM2SHORT(0, SPBQ_UPDATEIFVALID)));
    if (pfValid)
        *pfValid = f;
    return SHORT(l);
}

BOOL Checked(HWND hwndDlg, USHORT usId)
{
    return SHORT1FROMMR(WinSendDlgItemMsg(hwndDlg, usId, BM_QUERYCHECK, MPVOID, MPVOID)) != 0;
}

void Check(HWND hwndDlg, USHORT usId, BOOL f)
{
    WinSendDlgItemMsg(hwndDlg, usId, BM_SETCHECK, MPFROMSHORT(f ? 1 : 0), MPVOID);
}

// Both pointers refer to the caller's record, which must outlive the dialog. przDialog is null
// except between WM_INITDLG and the dismissal.
ROTATEPARAMS *prpDialog;
RESIZEPARAMS *przDialog;
// The working state of the aspect rule, 0 or 1; it reaches the record only on OK.
LONG fResizeKeep;

}  // namespace

MRESULT EXPENTRY RotateShearDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG:
        prpDialog = static_cast<ROTATEPARAMS *>(PVOIDFROMMP(mp2));
        // Only Shear replaces the texts, so those in the dialog template have to suit Rotate.
        // Rotate counts whole degrees, Shear hundredths: 4500 is 45 degrees. The text limits leave
        // room for the sign, 4 characters for -359 and 5 for -4500.
        if (prpDialog->lMode) {
            SetupSpin(hwnd, IDC_RS_ANGLE, 4, -359, 359, 90);
        } else {
            WinSetWindowText(hwnd, "Shear Bitmap");
            WinSetDlgItemText(hwnd, IDC_RS_RANGE, "Valid Range : -4500 - +4500");
            WinSetDlgItemText(hwnd, IDC_RS_UNITS, "in 1/100ths of a Degree.");
            WinSetDlgItemText(hwnd, IDC_RS_CHECK, "Horizontal");
            SetupSpin(hwnd, IDC_RS_ANGLE, 5, -4500, 4500, 4500);
        }
        Check(hwnd, IDC_RS_CHECK, TRUE);
        return 0;
    case WM_COMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case DID_OK:
            // The angle is stored in the unit of the mode, so the caller must read it together
            // with lMode.
            prpDialog->lAngle = SpinValue(hwnd, IDC_RS_ANGLE);
            prpDialog->fCheck = Checked(hwnd, IDC_RS_CHECK) ? 1 : 0;
            WinDismissDlg(hwnd, 1);
            break;
        case DID_CANCEL:
            WinDismissDlg(hwnd, 2);
            break;
        }
        return 0;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

MRESULT EXPENTRY ResizeDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG: {
        // Stored before any control is filled, because WM_CONTROL reads it and filling the spin
        // buttons may already send that message.
        przDialog = static_cast<RESIZEPARAMS *>(PVOIDFROMMP(mp2));
        WinSetWindowText(hwnd, przDialog->fResample ? "Resample Bitmap" : "Resize Bitmap");
        SetCheckBox(hwnd, IDC_RZ_ASPECT, przDialog->fResample ? 1 : 0);
        CHAR sz[32];
        snprintf(sz, sizeof sz, "%5d", int(przDialog->lWidth));
        WinSetDlgItemText(hwnd, IDC_RZ_CURW, sz);
        snprintf(sz, sizeof sz, "%5d", int(przDialog->lHeight));
        WinSetDlgItemText(hwnd, IDC_RZ_CURH, sz);
        snprintf(sz, sizeof sz, "%d-%d", 2, 6666);
        WinSetDlgItemText(hwnd, IDC_RZ_WRANGE, sz);
        snprintf(sz, sizeof sz, "%d-%d", 2, 9999);
        WinSetDlgItemText(hwnd, IDC_RZ_HRANGE, sz);
        fResizeKeep = przDialog->fKeepAspect;
        SetupSpin(hwnd, IDC_RZ_WIDTH, 4, 2, 6666, przDialog->lWidth);
        SetupSpin(hwnd, IDC_RZ_HEIGHT, 4, 2, 9999, przDialog->lHeight);
        // The height can be edited only while the aspect rule is off; with the rule on, it follows
        // the width.
        WinEnableWindow(WinWindowFromID(hwnd, IDC_RZ_HEIGHT), !fResizeKeep);
        return 0;
    }
    case WM_CONTROL: {
        // Control messages from before the record is set or after it is dropped go to the default
        // procedure, as there is no image to measure against.
        if (!przDialog)
            break;
        const IMGBITMAP &bmp = przDialog->pdoc->bmp;
        USHORT usId = SHORT1FROMMP(mp1);
        if (usId == IDC_RZ_ASPECT) {
            // The flip works only while the value is 0 or 1. The new state is then pushed to the
            // box, so the variable leads and the check mark follows.
            fResizeKeep = 1 - fResizeKeep;
            SetCheckBox(hwnd, IDC_RZ_ASPECT, USHORT(fResizeKeep));
            // Switching the rule on recomputes the height from the current width at once;
            // switching it off keeps the height and just unlocks the field.
            if (fResizeKeep)
                WinSendDlgItemMsg(hwnd, IDC_RZ_HEIGHT, SPBM_SETCURRENTVALUE,
                                  MPFROMLONG(AspectHeight(SpinValue(hwnd, IDC_RZ_WIDTH), bmp.lWidth, bmp.lHeight)), MPVOID);
            WinEnableWindow(WinWindowFromID(hwnd, IDC_RZ_HEIGHT), !fResizeKeep);
        } else if (usId == IDC_RZ_WIDTH && Checked(hwnd, IDC_RZ_ASPECT)) {
            // The ratio comes from the image itself, not from the sizes in the record: an 800x600
            // image with width 400 gets 400 * 600 / 800 = 300. A change of the height matches
            // neither branch, so this update cannot set off another.
            WinSendDlgItemMsg(hwnd, IDC_RZ_HEIGHT, SPBM_SETCURRENTVALUE,
                              MPFROMLONG(AspectHeight(SpinValue(hwnd, IDC_RZ_WIDTH), bmp.lWidth, bmp.lHeight)), MPVOID);
        }
        return 0;
    }
    case WM_COMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case DID_OK:
            przDialog->lWidth = SpinValue(hwnd, IDC_RZ_WIDTH);
            przDialog->lHeight = SpinValue(hwnd, IDC_RZ_HEIGHT);
            przDialog->fKeepAspect = fResizeKeep;
            // Dropped before the dismissal, so that control messages sent while the dialog closes
            // no longer reach the caller's record.
            przDialog = nullptr;
            WinDismissDlg(hwnd, 1);
            break;
        case DID_CANCEL:
            przDialog = nullptr;
            WinDismissDlg(hwnd, 0);
            break;
        }
        return 0;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

// The caller must fill the title, units, limits and initial value before every run. lValueResult
// changes only when a value is accepted.
MRESULT EXPENTRY ValueDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG: {
        WinSetWindowText(hwnd, szValueTitle);
        CHAR sz[120];
        snprintf(sz, sizeof sz, "Valid values: %d to %d, in %s", int(lValueMin), int(lValueMax), szValueUnits);
        WinSetDlgItemText(hwnd, IDC_VAL_RANGE, sz);
        // The texts serve one run: they are emptied once the window has its own copy, so this has
        // to follow both set-text calls.
        szValueTitle[0] = szValueUnits[0] = '\0';
        SetupSpin(hwnd, IDC_VAL_SPIN, 6, lValueMin, lValueMax, lValueInit);
        return 0;
    }
    case WM_COMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case DID_OK: {
            BOOL fValid = FALSE;
            LONG l = SpinValue(hwnd, IDC_VAL_SPIN, &fValid);
            if (!fValid) {
                // The box names the number as typed.
                LONG lTyped = l;
                WinSendDlgItemMsg(hwnd, IDC_VAL_SPIN, SPBM_QUERYVALUE, MPFROMP(&lTyped), MPFROM2SHORT(0, SPBQ_DONOTUPDATE));
                l = SHORT(lTyped);
            }
            // The validity flag is needed besides the limits, because SpinValue keeps 16 bits: a
            // typed 65546 arrives as 10 and could pass the range test alone. A refused value
            // leaves the dialog open with the focus back in the field.
            if (!fValid || l < lValueMin || l > lValueMax) {
                WinAlarm(HWND_DESKTOP, WA_ERROR);
                CHAR sz[64];
                snprintf(sz, sizeof sz, "Value %d is out of range", int(l));
                WinMessageBox(HWND_DESKTOP, hwnd, sz, "ERROR", 0, MB_OK | MB_MOVEABLE);
                WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwnd, IDC_VAL_SPIN));
                break;
            }
            lValueResult = l;
            WinDismissDlg(hwnd, 1);
            break;
        }
        case DID_CANCEL:
            WinDismissDlg(hwnd, 2);
            break;
        }
        return 0;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

namespace {

// The dialog's choices, made the program's only on OK.
struct COLORRESSTATE {
    LONG lBits;
    // 0 means RGB order and 4 BGR order, for 16 bits and up. At 8 bits and below, 1 is the fixed
    // palette and 2 the optimized one, to which 8 may be added for the system option, giving 10.
    ULONG ulFlags;
    LONG lDither;
} crs;

// The position is the dither method number stored in lDither, so the order matters.
const USHORT ausDitherRadio[7] = {IDC_CR_NONE, IDC_CR_FLOYD, IDC_CR_STUCKI, IDC_CR_BURKES,
                                  IDC_CR_SIERRA, IDC_CR_STEVENSON, IDC_CR_JARVIS};

// Sets one button and clears the others itself; an id that is not in the list clears them all.
void CheckRadio(HWND hwnd, const USHORT *aus, int c, USHORT usOn)
{
    for (int i = 0; i < c; ++i)
        Check(hwnd, aus[i], aus[i] == usOn);
}

void CheckDither(HWND hwnd, LONG lMethod)
{
    // A method outside 0 to 6 must not index the table; it passes 0 instead of a button's id.
    CheckRadio(hwnd, ausDitherRadio, 7, lMethod >= 0 && lMethod <= 6 ? ausDitherRadio[lMethod] : 0);
}

void ColorResInit(HWND hwnd, const IMGBITMAP &bmp)
{
    static const USHORT ausBits[6] = {IDC_CR_BITS1, IDC_CR_BITS4, IDC_CR_BITS8, IDC_CR_BITS16, IDC_CR_BITS24, IDC_CR_BITS32};
    // The last accepted choices survive only for a depth not listed below; both groups replace
    // them, along with the image's own dither method.
    crs = {lColorResBits, ulColorResFlags, lColorResDither};
    LONG lMethod = bmp.lDitheringMethod;
    switch (bmp.lBitsPerPixel) {
    case 1:
    case 4:
    case 8:
        // A palette image is offered the way up, to 24 bits, where palettes and dithering play no
        // part, so the palette boxes are greyed.
        crs.lBits = 24;
        crs.lDither = lMethod = 0;
        CheckRadio(hwnd, ausBits, 6, IDC_CR_BITS24);
        SetPaletteChecks(hwnd, 2, 2, 2);
        if (fBgrOrder == 1) {
            crs.ulFlags = 4;
            Check(hwnd, IDC_CR_BGR, TRUE);
        } else {
            crs.ulFlags = 0;
            Check(hwnd, IDC_CR_RGB, TRUE);
        }
        break;
    case 16:
    case 24:
    case 32:
        // A deep image is offered the way down, to 8 bits with the fixed palette and method 1.
        // Byte order is greyed, and so is the system option, which needs the optimized palette.
        crs.lBits = 8;
        crs.ulFlags = 1;
        crs.lDither = lMethod = 1;
        CheckRadio(hwnd, ausBits, 6, IDC_CR_BITS8);
        SetCheckBox(hwnd, IDC_CR_RGB, 2);
        SetCheckBox(hwnd, IDC_CR_BGR, 2);
        Check(hwnd, IDC_CR_FIXED, TRUE);
        SetCheckBox(hwnd, IDC_CR_SYSTEM, 2);
        break;
    }
    CheckDither(hwnd, lMethod);
}

// Keeps crs in step with the controls at each click. Palette flags belong to depths up to 8 and
// order flags to 16 and up, so changing to a depth button resets the flags, and a click that
// doesn't suit the current depth is ignored.
void ColorResControl(HWND hwnd, USHORT usId)
{
    switch (usId) {
    case IDC_CR_BITS1:
    case IDC_CR_BITS4:
    case IDC_CR_BITS8:
        crs.lBits = usId == IDC_CR_BITS1 ? 1 : usId == IDC_CR_BITS4 ? 4 : 8;
        crs.ulFlags = 1;
        SetCheckBox(hwnd, IDC_CR_FIXED, 1);
        SetCheckBox(hwnd, IDC_CR_OPTIMIZED, 0);
        SetCheckBox(hwnd, IDC_CR_RGB, 2);
        SetCheckBox(hwnd, IDC_CR_BGR, 2);
        break;
    case IDC_CR_BITS16:
    case IDC_CR_BITS24:
    case IDC_CR_BITS32:
        // Dithering applies only when reducing to 8 bits or fewer, so the method returns to none
        // here.
        crs.lDither = 0;
        CheckDither(hwnd, 0);
        crs.ulFlags = fBgrOrder ? 4 : 0;
        SetCheckBox(hwnd, IDC_CR_RGB, fBgrOrder ? 0 : 1);
        SetCheckBox(hwnd, IDC_CR_BGR, fBgrOrder ? 1 : 0);
        crs.lBits = usId == IDC_CR_BITS16 ? 16 : usId == IDC_CR_BITS24 ? 24 : 32;
        SetPaletteChecks(hwnd, 2, 2, 2);
        break;
    case IDC_CR_OPTIMIZED:
        if (crs.lBits <= 8) {
            crs.ulFlags = 2;
            // Optimized makes the system option available but unchecked, matching flags of exactly
            // 2.
            SetPaletteChecks(hwnd, 0, 1, 0);
        }
        break;
    case IDC_CR_FIXED:
        if (crs.lBits <= 8) {
            crs.ulFlags = 1;
            SetPaletteChecks(hwnd, 1, 0, 2);
        }
        break;
    case IDC_CR_SYSTEM:
        if (crs.lBits <= 8 && (crs.ulFlags & 2)) {
            // Toggles the extra bit on top of optimized: 2 becomes 10, and the next click makes it
            // 2 again.
            crs.ulFlags ^= 8;
            SetCheckBox(hwnd, IDC_CR_SYSTEM, (crs.ulFlags & 8) ? 1 : 0);
        }
        break;
    case IDC_CR_BGR:
        if (crs.lBits >= 16) {
            crs.ulFlags = 4;
            Check(hwnd, IDC_CR_BGR, TRUE);
            Check(hwnd, IDC_CR_RGB, FALSE);
        }
        break;
    case IDC_CR_RGB:
        if (crs.lBits >= 16) {
            crs.ulFlags = 0;
            Check(hwnd, IDC_CR_BGR, FALSE);
            Check(hwnd, IDC_CR_RGB, TRUE);
        }
        break;
    default:
        for (LONG m = 0; m < 7; ++m)
            if (usId == ausDitherRadio[m]) {
                // Above 8 bits the click is undone by checking None again; otherwise the button's
                // position becomes the method, so Stucki gives 2.
                crs.lDither = 0;
                if (crs.lBits > 8)
                    CheckDither(hwnd, 0);
                else
                    crs.lDither = m;
            }
        break;
    }
}

}  // namespace

MRESULT EXPENTRY ColorResDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG:
        ColorResInit(hwnd, static_cast<VIEWDOC *>(PVOIDFROMMP(mp2))->bmp);
        return 0;
    case WM_CONTROL:
        ColorResControl(hwnd, SHORT1FROMMP(mp1));
        return 0;
    case WM_COMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case DID_OK:
            // The three globals change together, so Cancel leaves the previous accepted set whole.
            lColorResBits = crs.lBits;
            ulColorResFlags = crs.ulFlags;
            lColorResDither = crs.lDither;
            WinDismissDlg(hwnd, 1);
            break;
        case DID_CANCEL:
            WinDismissDlg(hwnd, 0);
            break;
        }
        return 0;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
