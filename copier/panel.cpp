// The settings panel: reduce/enlarge, image type, resolutions, negative,
// mirror, scan area, PCL5 and appending for the next job.
#include "copier/panel.h"

#include "copier/copier.h"
#include "copier/mainctl.h"
#include "copier/settings.h"
#include "copier/tables.h"

#include "common/common.h"
#include "dos/dos.h"

#include <cstdio>
#include <cstring>

// Keeps settingsLive in step with the panel's controls, and tests directory paths.
// SettingsPanelDlgProc passes each WM_CONTROL to HandleSettingsPanelControl, which reads the
// control's present state and stores it at once, so no OK button is involved. Setting a spin from
// here can send a notification back into the same handler; fPresetClicked and the order of steps
// in HandlePreset keep that echo from clearing the preset just chosen. CheckDirectory stands apart
// and uses none of the panel's state.
HWND hwndPanel;
HWND hwndPanelFrame;
// TRUE while HandlePreset sets the spins; the first percent change seen in that time clears it
// instead of unchecking the presets.
BOOL fPresetClicked;

static const ULONG aidPresets[] = {DID_PRESETLEGAL, DID_PRESETA4, DID_PRESET1,       DID_PRESET1 + 1,
                                   DID_PRESETNOCHANGE, DID_PRESET1 + 2, DID_PRESET4};

void OpenSettingsPanel(HWND hwndMainDlg)
{
    // The frame comes first because the panel is loaded with it as owner.
    hwndPanelFrame = WinCreateWindow(hwndMainDlg, WC_FRAME, "", WS_VISIBLE, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, ID_PANELFRAME,
                                     nullptr, nullptr);
    hwndPanel = WinLoadDlg(HWND_DESKTOP, hwndPanelFrame, SettingsPanelDlgProc, NULLHANDLE, DLG_PANEL, nullptr);
}

MRESULT EXPENTRY SettingsPanelDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG:
        return 0;
    case WM_CONTROL:
        HandleSettingsPanelControl(hwnd, mp1, mp2);
        return 0;
    case WM_COMMAND:
        return 0;  // the panel is never dismissed
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

static ULONG QueryCheck(HWND hwnd, ULONG id)
{
    // Checked and indeterminate both count as 1.
    return SHORT1FROMMR(WinSendDlgItemMsg(hwnd, id, BM_QUERYCHECK, MPVOID, MPVOID)) ? 1 : 0;
}

static LONG QuerySpin(HWND hwnd, ULONG id)
{
    // A value beyond the limits is not taken; the spin keeps its last one.
    LONG lValue = 0;
    // A buffer length of 0 tells the spin button to store a LONG at the given address.
    WinSendDlgItemMsg(hwnd, id, SPBM_QUERYVALUE, MPFROMP(&lValue), MPFROM2SHORT(0, SPBQ_UPDATEIFVALID));
    return lValue;
}

static void SetSpin(HWND hwnd, ULONG id, LONG lValue)
{
    WinSendDlgItemMsg(hwnd, id, SPBM_SETCURRENTVALUE, MPFROMLONG(lValue), MPVOID);
}

// The selected row, or -1 with nothing selected.
static LONG QueryRow(HWND hwnd, ULONG id)
{
    // LIT_NONE arrives as 65535 in the unsigned half of the result; the cast to SHORT turns it
    // into -1.
    return (SHORT)SHORT1FROMMR(WinSendDlgItemMsg(hwnd, id, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), MPVOID));
}

void UncheckPresets(HWND hwnd)
{
    for (ULONG id : aidPresets)
        WinSendDlgItemMsg(hwnd, id, BM_SETCHECK, MPFROMSHORT(0), MPVOID);
}

static void AfterPercentChange(HWND hwnd)
{
    if (fPresetClicked) {
        fPresetClicked = FALSE;
        return;
    }
    UncheckPresets(hwnd);
}

static void HandlePercentSpin(HWND hwnd, ULONG id)
{
    USHORT usValue = (USHORT)QuerySpin(hwnd, id);
    BOOL fTied = QueryCheck(hwnd, DID_WIDTHEQLENGTH);
    if (id == DID_WIDTHPCT) {
        settingsLive.cur.scan.usWidthPct = usValue;
        // The other spin's notification comes back through this function. The exchange ends
        // because a spin that already holds the value does not notify.
        if (fTied)
            SetSpin(hwnd, DID_LENGTHPCT, usValue);
    } else {
        settingsLive.cur.scan.usLengthPct = usValue;
        if (fTied)
            SetSpin(hwnd, DID_WIDTHPCT, usValue);
    }
    AfterPercentChange(hwnd);
}

static USHORT PresetPercent(ULONG id)
{
    switch (id) {
    case DID_PRESETNOCHANGE: return PRESET_NOCHANGE;
    case DID_PRESETLEGAL: return PRESET_LEGALTOLETTER;
    case DID_PRESETA4: return PRESET_A4TOLETTER;
    // The ids run without gaps, so 182 gives index 2. An id outside 180 to 183 must not get here.
    default: return settingsLive.ausPresets[id - DID_PRESET1];
    }
}

static void HandlePreset(HWND hwnd, ULONG id)
{
    fPresetClicked = TRUE;
    USHORT usPercent = PresetPercent(id);
    // Width follows the preset when the two are tied and otherwise goes back to 100. With the A4
    // preset and no tie, length becomes 94 and width 100.
    USHORT usWidth = QueryCheck(hwnd, DID_WIDTHEQLENGTH) ? usPercent : PRESET_NOCHANGE;
    SetSpin(hwnd, DID_LENGTHPCT, usPercent);
    SetSpin(hwnd, DID_WIDTHPCT, usWidth);
    // A spin that already held its value does not notify: store both here.
    settingsLive.cur.scan.usLengthPct = usPercent;
    settingsLive.cur.scan.usWidthPct = usWidth;
    fPresetClicked = FALSE;
    WinSetFocus(HWND_DESKTOP, hwnd);
    // The check is set last, since the notifications of the two spins may have unchecked all seven
    // buttons.
    WinSendDlgItemMsg(hwnd, id, BM_SETCHECK, MPFROMSHORT(1), MPVOID);
}

void HandleSettingsPanelControl(HWND hwnd, MPARAM mp1, MPARAM mp2)
{
    (void)mp2;
    // Notifications caused by the program filling the controls must not be written back as if the
    // user had made the changes.
    if (fFillingControls)
        return;
    // The notification code in the upper half of mp1 is not looked at, so a handler can run more
    // than once for one user action and must then give the same result.
    USHORT id = SHORT1FROMMP(mp1);
    LONG lRow;
    CURRENTBLOCK *pcur = &settingsLive.cur;

    switch (id) {
    case DID_XRES:
    case DID_YRES:
        lRow = QueryRow(hwnd, id);
        // A row outside the table, -1 included, leaves the old resolution in place.
        if (lRow >= 0 && lRow < CRESOLUTIONS)
            (id == DID_XRES ? pcur->scan.usXRes : pcur->scan.usYRes) = aResolutions[lRow].usDpi;
        break;
    case DID_IMAGETYPE:
        lRow = QueryRow(hwnd, id);
        if (lRow >= 0 && lRow < CIMAGETYPES) {
            // The row number is itself the stored value, so the list's order must match the image
            // type numbers.
            pcur->scan.usImageType = (USHORT)lRow;
            SetSettingsSummary(hwnd);
        }
        break;
    case DID_SCANAREA:
        lRow = QueryRow(hwnd, id);
        if (lRow >= 0 && lRow < CPAPERSIZES)
            pcur->scan.usScanArea = (USHORT)lRow;
        break;
    case DID_PCL5:
        pcur->fPcl5 = QueryCheck(hwnd, id);
        break;
    case DID_NEGATIVE:
        pcur->fNegative = QueryCheck(hwnd, id);
        break;
    case DID_MIRROR:
        pcur->fMirror = QueryCheck(hwnd, id);
        break;
    case DID_APPEND:
        settingsLive.fAppend = QueryCheck(hwnd, id);
        break;
    case DID_WIDTHPCT:
    case DID_LENGTHPCT:
        HandlePercentSpin(hwnd, id);
        break;
    case DID_WIDTHEQLENGTH:
        if (QueryCheck(hwnd, id)) {
            // The length setting is not written here: the spin notifies when its value changes,
            // and HandlePercentSpin stores it.
            SetSpin(hwnd, DID_LENGTHPCT, QuerySpin(hwnd, DID_WIDTHPCT));
            WinEnableControl(hwnd, DID_LENGTHPCT, FALSE);
        } else {
            WinEnableControl(hwnd, DID_LENGTHPCT, TRUE);
        }
        break;
    default:
        if ((id >= DID_PRESET1 && id <= DID_PRESET4) || id == DID_PRESETNOCHANGE || id == DID_PRESETLEGAL ||
            id == DID_PRESETA4)
            HandlePreset(hwnd, id);
        break;
    }
}

ULONG CheckDirectory(PCSZ pszPath, PSZ pszCurDir, ULONG cbCurDir)
{
    ULONG ulDrive = 0, ulMap = 0;
    BYTE abDir[CCHMAXPATH];
    ULONG cbDir = sizeof(abDir);

    if (DosQueryCurrentDisk(&ulDrive, &ulMap) != 0 || DosQueryCurrentDir(0, abDir, &cbDir) != 0)
        return 0;
    // DosQueryCurrentDir gives the path without drive or leading backslash, so both are added;
    // drive 3 becomes C. This comes before pszPath is looked at, so the caller gets the directory
    // even when the path turns out to be bad.
    if (pszCurDir && cbCurDir > 0)
        snprintf(pszCurDir, cbCurDir, "%c:\\%s", (char)('@' + ulDrive), (const char *)abDir);

    ULONG ulPathDrive = 0;
    CHAR szRest[CCHMAXPATH];
    if (!pszPath || SplitDrivePath(pszPath, &ulPathDrive, szRest, sizeof(szRest)) != 0)
        return 0;

    // Asking for the path's attributes leaves every current directory as it
    // is; a drive alone is asked for as its root.
    CHAR szQuery[CCHMAXPATH + 4];
    PCSZ pszRest = szRest;
    if (pszRest[0] == '\0')
        pszRest = "\\";
    int cch = snprintf(szQuery, sizeof(szQuery), "%c:%s", (char)('@' + ulPathDrive), pszRest);
    // A cut path could name a different directory that does exist, so it counts as a failure.
    if (cch < 0 || (size_t)cch >= sizeof(szQuery))
        return 0;
    FILESTATUS3 fs;
    memset(&fs, 0, sizeof(fs));
    if (DosQueryPathInfo(szQuery, FIL_STANDARD, &fs, sizeof(fs)) != 0)
        return 0;
    // Other attribute bits may be set too, hence the bit test. An existing plain file gives 0.
    return (fs.attrFile & FILE_DIRECTORY) ? 1 : 0;
}

ULONG CheckDirectory(PCSZ pszPath, PSZ pszCurDir)
{
    return CheckDirectory(pszPath, pszCurDir, CCHMAXPATH);
}
