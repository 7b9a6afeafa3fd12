// The General Settings (109) and Viewer Settings (97) dialogs.
#include "copier/gensetdlg.h"

#include "copier/copier.h"
#include "copier/jobsetdlg.h"
#include "copier/mainctl.h"
#include "copier/panel.h"
#include "copier/settings.h"
#include "copier/tables.h"

#include "common/common.h"

#include <cstdio>
#include <cstring>

// Moves settings between settingsLive and the controls of two modal dialogs, keeping dependent
// fields in step while the user edits. On opening, a fill function writes the controls; WM_CONTROL
// then recalculates paper units or the viewer width; OK reads the controls back and may store them
// as defaults. Writing a control can itself raise WM_CONTROL, so each dialog has a static flag
// that holds back recalculation during its own writes. The two flags work in opposite senses:
// fPaperUnitsGuard allows conversion when TRUE, fFillingViewerDlg blocks it when TRUE.
#define VIEWERWIDTH_MAX 6666
#define VIEWERHEIGHT_MAX 9999
#define VIEWERPOS_MIN 1

// Set once the General Settings dialog is open: only then does a change of
// one size spin button convert into the other two.  A conversion clears it
// while it writes, so that its own writes convert nothing further.
static BOOL fPaperUnitsGuard;
// The job type the radio group showed (the default one; 0 after Reset,
// which replaced the whole record) and the one checked at OK.
static USHORT usGenJobTypeShown;
static USHORT usGenJobTypeChosen;
// Set while the Viewer Settings controls are written, so that the stored
// width is shown rather than one computed on the way.
static BOOL fFillingViewerDlg;

// ---------------------------------------------------------------------------
// General Settings (109).

struct PAPERSPINS {
    // The three ids show one dimension in three units. Only the pixel value is stored in the
    // settings; the other two are derived from it for display.
    USHORT idPixels, idInches, idCm;
    LONG lPixelsMax;
};
static const PAPERSPINS aPaperSpins[2] = {
    {DID_PAPERPIXELSW, DID_PAPERINCHESW, DID_PAPERCMW, PAPERWIDTH_MAX},
    {DID_PAPERPIXELSL, DID_PAPERINCHESL, DID_PAPERCML, PAPERLENGTH_MAX},
};

static void SetPaperSpinValue(HWND hwnd, ULONG id, LONG lValue)
{
    WinSendDlgItemMsg(hwnd, id, SPBM_SETCURRENTVALUE, MPFROMLONG(lValue), MPVOID);
}

// The two other spin buttons of the dimension follow the one that changed.
static void ConvertPaperUnits(HWND hwnd, USHORT id)
{
    for (const PAPERSPINS &d : aPaperSpins) {
        // The inch and centimetre limits are derived from the pixel limit, so changing
        // PAPERWIDTH_MAX or PAPERLENGTH_MAX moves all three together.
        LONG lInchesMax = PixelsToInches((USHORT)d.lPixelsMax);
        LONG lCmMax = PixelsToCm((USHORT)d.lPixelsMax);
        LONG lPixels, lInches, lCm;
        if (id == d.idPixels) {
            // PAPERWIDTH_MIN serves both dimensions here and in FillGeneralSettingsDlg. That holds
            // while PAPERLENGTH_MIN has the same value, 100.
            lPixels = QuerySpinClamped(hwnd, id, PAPERWIDTH_MIN, d.lPixelsMax);
            lInches = PixelsToInches((USHORT)lPixels);
            lCm = PixelsToCm((USHORT)lPixels);
        } else if (id == d.idInches) {
            lInches = QuerySpinClamped(hwnd, id, 0, lInchesMax);
            lPixels = InchesToPixels((USHORT)lInches);
            lCm = InchesToCm((USHORT)lInches);
        } else if (id == d.idCm) {
            lCm = QuerySpinClamped(hwnd, id, 0, lCmMax);
            lInches = CmToInches((USHORT)lCm);
            lPixels = CmToPixels((USHORT)lCm);
        } else {
            continue;
        }
        // Zero inches or centimetres lie below the smallest paper: the pixel
        // spin button then shows that smallest paper.
        if (lPixels < PAPERWIDTH_MIN)
            lPixels = PAPERWIDTH_MIN;
        if (lPixels > d.lPixelsMax)
            lPixels = d.lPixelsMax;
        // Each write below can send WM_CONTROL back to this dialog before it returns. With the
        // guard down those messages only refresh the size text, so the button the user is changing
        // is not rewritten from a rounded value.
        fPaperUnitsGuard = FALSE;
        if (id != d.idPixels)
            SetPaperSpinValue(hwnd, d.idPixels, lPixels);
        if (id != d.idInches)
            SetPaperSpinValue(hwnd, d.idInches, lInches);
        if (id != d.idCm)
            SetPaperSpinValue(hwnd, d.idCm, lCm);
        fPaperUnitsGuard = TRUE;
        return;
    }
}

void FillGeneralSettingsDlg(HWND hwnd, const SETTINGS *ps)
{
    for (USHORT id = DID_GENJOBTYPEFIRST; id <= DID_GENJOBTYPELAST; id++)
        SetCheckBox(hwnd, id, id == ps->usDefaultJobType);
    usGenJobTypeShown = ps->usDefaultJobType;

    CHAR szText[PAPERNAME_MAX + 1];
    WinSendDlgItemMsg(hwnd, DID_PAPERNAME, EM_SETTEXTLIMIT, MPFROMSHORT(PAPERNAME_MAX), MPVOID);
    snprintf(szText, sizeof(szText), "%.*s", PAPERNAME_MAX, ps->szUserPaperName);
    WinSetDlgItemText(hwnd, DID_PAPERNAME, szText);

    const USHORT ausPixels[2] = {ps->usUserPaperWidth, ps->usUserPaperLength};
    for (ULONG i = 0; i < 2; i++)
        SetSpin(hwnd, aPaperSpins[i].idPixels, PAPERWIDTH_MIN, aPaperSpins[i].lPixelsMax, ausPixels[i]);
    for (ULONG i = 0; i < 2; i++)
        SetSpin(hwnd, aPaperSpins[i].idInches, 0, PixelsToInches((USHORT)aPaperSpins[i].lPixelsMax),
                PixelsToInches(ausPixels[i]));
    for (ULONG i = 0; i < 2; i++)
        SetSpin(hwnd, aPaperSpins[i].idCm, 0, PixelsToCm((USHORT)aPaperSpins[i].lPixelsMax),
                PixelsToCm(ausPixels[i]));
    SetPaperSizeText(hwnd);

    SetCheckBox(hwnd, DID_OPENMINI, ps->fMiniWindow != 0);
    SetCheckBox(hwnd, DID_OPENBIG, ps->fMiniWindow == 0);

    CHAR szScanner[sizeof(ps->szScanner) + 1];
    snprintf(szScanner, sizeof(szScanner), "%.*s", (int)sizeof(ps->szScanner), ps->szScanner);
    WinSetDlgItemText(hwnd, DID_SCANNERNAME, szScanner);
}

void ReadGeneralSettingsDlg(HWND hwnd)
{
    SETTINGS &s = settingsLive;
    usGenJobTypeChosen = 0;
    for (USHORT id = DID_GENJOBTYPEFIRST; id <= DID_GENJOBTYPELAST; id++)
        if (QueryCheckBox(hwnd, id)) {
            usGenJobTypeChosen = id;
            break;
        }
    // The group shows the default job type.  One the user picks there
    // becomes the current job type; left as shown, the current job type and
    // its block, with the settings panel's edits, stay.
    BOOL fPicked = usGenJobTypeChosen != 0 && usGenJobTypeChosen != usGenJobTypeShown;
    if (fPicked)
        s.usJobType = usGenJobTypeChosen;

    s.usUserPaperWidth = (USHORT)QuerySpinClamped(hwnd, DID_PAPERPIXELSW, PAPERWIDTH_MIN, PAPERWIDTH_MAX);
    s.usUserPaperLength = (USHORT)QuerySpinClamped(hwnd, DID_PAPERPIXELSL, PAPERLENGTH_MIN, PAPERLENGTH_MAX);

    CHAR szName[PAPERNAME_MAX + 1];
    WinQueryDlgItemText(hwnd, DID_PAPERNAME, sizeof(szName), szName);
    memset(s.szUserPaperName, 0, sizeof(s.szUserPaperName));
    snprintf(s.szUserPaperName, sizeof(s.szUserPaperName), "%s", szName);
    snprintf(aPaperSizes[PAPER_USER].szName, sizeof(aPaperSizes[PAPER_USER].szName), "%s", szName);
    if (hwndPanel)
        FillPaperSizeList(hwndPanel, TRUE);

    s.fMiniWindow = QueryCheckBox(hwnd, DID_OPENMINI);

    CHAR szScanner[SCANNERNAME_MAX + 1];
    WinQueryDlgItemText(hwnd, DID_SCANNERNAME, sizeof(szScanner), szScanner);
    memset(s.szScanner, 0, sizeof(s.szScanner));
    snprintf(s.szScanner, sizeof(s.szScanner), "%s", szScanner);

    if (!hwndMain)
        return;
    // A picked job type is taken as if its own radio button had been
    // chosen: panel, enabling and current block follow.
    USHORT usJobType = s.usJobType;
    if (fPicked)
        WinSendMsg(hwndMain, WM_CONTROL, MPFROM2SHORT(usJobType, BN_CLICKED),
                   MPFROMHWND(WinWindowFromID(hwndMain, usJobType)));
    FillMainDlg(hwndMain);
}

// The built-in record is consistent in itself: shown as it is.
static void FillGeneralSettingsDlgUnconverted(HWND hwnd, const SETTINGS *ps)
{
    fPaperUnitsGuard = FALSE;
    FillGeneralSettingsDlg(hwnd, ps);
    fPaperUnitsGuard = TRUE;
    usGenJobTypeShown = 0;
}

MRESULT EXPENTRY GeneralSettingsDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG:
        fPaperUnitsGuard = FALSE;
        CenterDialog(hwnd);
        FillGeneralSettingsDlg(hwnd, mp2 ? (const SETTINGS *)PVOIDFROMMP(mp2) : &settingsLive);
        WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwnd, DID_OKTHISJOB));
        fPaperUnitsGuard = TRUE;
        return MRFROMLONG(TRUE);

    case WM_CONTROL: {
        USHORT id = SHORT1FROMMP(mp1);
        if (id >= DID_PAPERPIXELSW && id <= DID_PAPERCML) {
            if (fPaperUnitsGuard)
                ConvertPaperUnits(hwnd, id);
            SetPaperSizeText(hwnd);
        }
        return 0;
    }

    case WM_COMMAND:
        // Stored defaults also take the chosen job type as the default one.
        if (SHORT1FROMMP(mp1) == CMD_OKALLJOBS) {
            ReadGeneralSettingsDlg(hwnd);
            if (AskChangeDefaults(hwnd)) {
                // The default becomes the job type the group holds.
                settingsLive.usDefaultJobType = usGenJobTypeChosen ? usGenJobTypeChosen : settingsLive.usJobType;
                StoreAsDefaults(hwnd);
            }
            WinDismissDlg(hwnd, 1);
            return 0;
        }
        break;
    }
    return SettingsFamilyProc(hwnd, msg, mp1, mp2, FillGeneralSettingsDlgUnconverted, ReadGeneralSettingsDlg);
}

// ---------------------------------------------------------------------------
// Viewer Settings (97).

static void CheckRadioOfGroup(HWND hwnd, USHORT idFirst, USHORT usValue)
{
    // A stored value above 2 matches no button and leaves the whole group unchecked.
    for (USHORT i = 0; i < 3; i++)
        SetCheckBox(hwnd, idFirst + i, i == usValue);
}

static USHORT QueryRadioOfGroup(HWND hwnd, USHORT idFirst)
{
    if (QueryCheckBox(hwnd, idFirst))
        return 0;
    // The third button is not queried: 2 is also the answer when nothing in the group is checked.
    return QueryCheckBox(hwnd, idFirst + 1) ? 1 : 2;
}

// The values of the viewer's frame, shown as given; fPaint FALSE keeps the
// paint box as it is.
static void FillViewerControls(HWND hwnd, const SETTINGS *ps, BOOL fPaint)
{
    fFillingViewerDlg = TRUE;
    if (fPaint)
        SetCheckBox(hwnd, DID_PAINTWHILELOADING, ps->fPaintWhileLoading);
    CheckRadioOfGroup(hwnd, DID_VIEWMODENORMAL, ps->usViewMode);
    CheckRadioOfGroup(hwnd, DID_DITHERNONE, ps->usDither);
    SetCheckBox(hwnd, DID_WIDTHFROMPAPER, ps->fViewerWidthFromPaper);
    SetSpin(hwnd, DID_VIEWERHEIGHT, VIEWERPOS_MIN, VIEWERHEIGHT_MAX, ps->usViewerHeight);
    SetSpin(hwnd, DID_VIEWERWIDTH, VIEWERPOS_MIN, VIEWERWIDTH_MAX, ps->usViewerWidth);
    SetSpin(hwnd, DID_VIEWERX, VIEWERPOS_MIN, VIEWERWIDTH_MAX, ps->usViewerX);
    SetSpin(hwnd, DID_VIEWERY, VIEWERPOS_MIN, VIEWERHEIGHT_MAX, ps->usViewerY);
    // Set directly, because fFillingViewerDlg keeps FollowPaperWidth from running when the check
    // box is written.
    WinEnableControl(hwnd, DID_VIEWERWIDTH, !ps->fViewerWidthFromPaper);
    fFillingViewerDlg = FALSE;
}

// Clearing the check box only unlocks the width field and leaves its number alone. Setting it
// computes the width from the current height, writes it and locks the field.
static void FollowPaperWidth(HWND hwnd)
{
    if (!QueryCheckBox(hwnd, DID_WIDTHFROMPAPER)) {
        WinEnableControl(hwnd, DID_VIEWERWIDTH, TRUE);
        return;
    }
    LONG lHeight = QuerySpinClamped(hwnd, DID_VIEWERHEIGHT, VIEWERPOS_MIN, VIEWERHEIGHT_MAX);
    LONG lWidth = CalcFrameWidthFromPaper((USHORT)lHeight);
    // Tiny or huge frames give widths the spin button cannot hold.
    if (lWidth < VIEWERPOS_MIN)
        lWidth = VIEWERPOS_MIN;
    // A computed width of 7000 is shown as 6666, and one of 0 as 1.
    if (lWidth > VIEWERWIDTH_MAX)
        lWidth = VIEWERWIDTH_MAX;
    WinSendDlgItemMsg(hwnd, DID_VIEWERWIDTH, SPBM_SETCURRENTVALUE, MPFROMLONG(lWidth), MPVOID);
    WinEnableControl(hwnd, DID_VIEWERWIDTH, FALSE);
}

static void ReadViewerControls(HWND hwnd)
{
    SETTINGS &s = settingsLive;
    s.fPaintWhileLoading = QueryCheckBox(hwnd, DID_PAINTWHILELOADING);
    s.usViewMode = QueryRadioOfGroup(hwnd, DID_VIEWMODENORMAL);
    s.usDither = QueryRadioOfGroup(hwnd, DID_DITHERNONE);
    s.usViewerHeight = (USHORT)QuerySpinClamped(hwnd, DID_VIEWERHEIGHT, VIEWERPOS_MIN, VIEWERHEIGHT_MAX);
    s.usViewerWidth = (USHORT)QuerySpinClamped(hwnd, DID_VIEWERWIDTH, VIEWERPOS_MIN, VIEWERWIDTH_MAX);
    s.usViewerX = (USHORT)QuerySpinClamped(hwnd, DID_VIEWERX, VIEWERPOS_MIN, VIEWERWIDTH_MAX);
    s.usViewerY = (USHORT)QuerySpinClamped(hwnd, DID_VIEWERY, VIEWERPOS_MIN, VIEWERHEIGHT_MAX);
    s.fViewerWidthFromPaper = QueryCheckBox(hwnd, DID_WIDTHFROMPAPER);
}

MRESULT EXPENTRY ViewerSettingsDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG:
        CenterDialog(hwnd);
        FillViewerControls(hwnd, mp2 ? (const SETTINGS *)PVOIDFROMMP(mp2) : &settingsLive, TRUE);
        return 0;

    case WM_CONTROL: {
        USHORT id = SHORT1FROMMP(mp1);
        // Only the height and the check box affect the computed width, so changes to other
        // controls need no action until OK.
        if ((id == DID_VIEWERHEIGHT || id == DID_WIDTHFROMPAPER) && !fFillingViewerDlg)
            FollowPaperWidth(hwnd);
        return 0;
    }

    case WM_COMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case DID_OK:
            ReadViewerControls(hwnd);
            if (AskChangeDefaults(hwnd))
                StoreAsDefaults(hwnd);
            WinDismissDlg(hwnd, 1);
            return 0;
        case DID_VIEWERDEFAULT:
            // Changes only the controls; settingsLive stays as it was until OK, so Cancel still
            // discards the built-in values.
            FillViewerControls(hwnd, &settingsBuiltIn, FALSE);
            return 0;
        case DID_CANCEL:
            WinDismissDlg(hwnd, 0);
            return 0;
        }
        // Other commands stop here, because WinDefDlgProc would answer a WM_COMMAND by dismissing
        // the dialog.
        return 0;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
