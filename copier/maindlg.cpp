// The main dialog: the copier's control panel.
#include "copier/copier.h"
#include "copier/mainctl.h"
#include "copier/minidlg.h"
#include "copier/messages.h"
#include "copier/settings.h"
#include "copier/status.h"
#include "copier/tables.h"
#include "copier/workermsg.h"
#include "copier/filesel.h"
#include "copier/logdlg.h"
#include "copier/saveformat.h"
#include "copier/selprinter.h"
#include "copier/jobsetdlg.h"
#include "copier/gensetdlg.h"
#include "copier/print.h"

#include "common/common.h"
#include "dos/dos.h"

// Runs the main dialog by splitting its messages three ways: commands go to HandleCommand, control
// notifications to HandleControl, and the rest to the workers' handler before the default
// procedure. The controls edit settingsLive directly, so a job or settings dialog started from
// here works on what the panel shows. Writing a control can raise a notification of its own, so
// fMainDlgReady, fFillingControls and the two arm flags keep such echoes from being taken for
// input. The start window is chosen by a posted message, after WM_INITDLG has filled the controls
// and, if wanted, opened compact mode.
#define STOP_PAUSE_MS 1000

// Set near the end of WM_INITDLG. Until then the spins and sliders are ignored, because
// notifications raised while they are set up would overwrite settingsLive with half-initialised
// values.
BOOL fMainDlgReady;
// While one of these two flags is set, HandleLevelSlider ignores its slider, so an arm placed by
// the program does not round the exact value to a tick.
BOOL fBrightnessArmSet;
BOOL fContrastArmSet;

// A set hwndMiniOwner proves that the compact dialog loaded, because LoadMiniDlg tears the owner
// down again on failure.
static void ShowStartWindow(HWND hwnd, BOOL fMini)
{
    // Without its compact window the program would show nothing at all.
    if (fMini && hwndMiniOwner) {
        WinShowWindow(hwndMiniOwner, TRUE);
        WinSetFocus(HWND_DESKTOP, hwndMini);
        return;
    }
    WinShowWindow(hwnd, TRUE);
    SetSettingsSummary(hwnd);
}

// Nothing changes when the user declines. Otherwise the Stop button is disabled first, so the
// request cannot be repeated.
static void StopJob(HWND hwnd)
{
    if (!AskStopJob(hwnd))
        return;
    WinEnableControl(hwnd, CMD_STOP, FALSE);
    WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, SPTR_WAIT, FALSE));
    // Without a mouse the pointer is normally hidden, and the wait pointer set above would not be
    // seen.
    if (!WinQuerySysValue(HWND_DESKTOP, SV_MOUSEPRESENT))
        WinShowPointer(HWND_DESKTOP, TRUE);
    SetStatusText(STATUSCOLOR_ALERT, "Stopping job...");
    // This blocks the dialog's own thread for a second; messages for its windows wait until it
    // returns.
    DosSleep(STOP_PAUSE_MS);
}

// Copies the whole saved record over the live one, so unsaved changes from the panel and from the
// settings dialogs are lost together. The controls are redrawn afterwards because they do not
// follow the record by themselves.
static void ResetSettings(HWND hwnd)
{
    settingsLive = settingsSaved;
    FillMainDlg(hwnd);
    SetBrightnessSliders(hwnd);
    ShowJobTypeControls(hwnd, settingsLive.usJobType);
}

// The settings dialogs edit settingsLive; their results are not used.
struct SETTINGSDLG {
    USHORT usCmd;
    PFNWP pfnDlgProc;
    ULONG idDlg;
};
// HandleCommand searches this table before its switch, so a command listed here never reaches a
// case there. A further dialog that edits settingsLive needs just a row.
static const SETTINGSDLG aSettingsDlgs[] = {
    {CMD_ALLJOBSETTINGS, AllJobsSettingsDlgProc, DLG_ALLJOBSETTINGS},
    {CMD_COPYSETTINGS, CopyingSettingsDlgProc, DLG_COPYSETTINGS},
    {CMD_FAXSETTINGS, FaxSettingsDlgProc, DLG_FAXSETTINGS},
    {CMD_FILESETTINGS, FileSettingsDlgProc, DLG_FILESETTINGS},
    {CMD_USERSETTINGS, UserSettingsDlgProc, DLG_USERSETTINGS},
    {CMD_VIEWSETTINGS, ViewSettingsDlgProc, DLG_VIEWSETTINGS},
    {CMD_GENERALSETTINGS, GeneralSettingsDlgProc, DLG_GENERALSETTINGS},
    {CMD_VIEWERSETTINGS, ViewerSettingsDlgProc, DLG_VIEWERSETTINGS},
};

// TRUE when the command was handled or is swallowed; FALSE hands a system
// command to the default processing.
static BOOL HandleCommand(HWND hwnd, USHORT usCmd, BOOL fSysCommand)
{
    for (const SETTINGSDLG &d : aSettingsDlgs)
        if (usCmd == d.usCmd) {
            // Modal: the call returns once the dialog has closed. The dialog procedure receives
            // &settingsLive in mp2 of WM_INITDLG.
            WinDlgBox(HWND_DESKTOP, hwnd, d.pfnDlgProc, NULLHANDLE, d.idDlg, &settingsLive);
            return TRUE;
        }
    switch (usCmd) {
    case CMD_COPY:
    case CMD_FAX:
        StartJob(usCmd);
        return TRUE;
    case CMD_PREVIEW:
    case CMD_SCANVIEW:
        // The file selection is cleared and the image named before StartJob, so the job starts
        // with the new name and not with that of an earlier file.
        szSelectedFile[0] = 0;
        snprintf(docImage.fi.szName, sizeof(docImage.fi.szName), "%s",
                 usCmd == CMD_PREVIEW ? "Preview Scan" : "Full Scan");
        StartJob(usCmd);
        return TRUE;
    case CMD_STOP:
        StopJob(hwnd);
        return TRUE;
    case CMD_RESET:
    case CMD_RESETSETTINGS:
        ResetSettings(hwnd);
        return TRUE;
    case CMD_ABOUT:
        RunAboutDlg(hwnd, szAppTitle);
        return TRUE;
    case CMD_LEADVERSION:
        WinDlgBox(HWND_DESKTOP, hwnd, LeadVersionDlgProc, NULLHANDLE, DLG_LEADVERSION, nullptr);
        return TRUE;

    case CMD_SCANTOFILE:
        // The format dialog comes first, and a zero result from it means that no job starts.
        if (RunSaveFormatDlg(hwnd))
            StartJob(CMD_SCANTOFILE);
        return TRUE;
    case CMD_PRINTFILE:
    case CMD_FAXFILE:
        SelectFilesToPrint(hwnd, usCmd);
        return TRUE;
    case CMD_DELETEFILES:
        DeleteSelectedFiles(hwnd);
        return TRUE;
    case CMD_PRINTER:
        SelectCurrentPrinter(hwnd);
        return TRUE;
    case CMD_VIEWLOG:
        OpenViewLogDlg(hwnd);
        return TRUE;
    case CMD_LOGNOTE:
        RunLogNoteDlg(hwnd);
        return TRUE;

    case CMD_OPENFILE:
        if (SelectFile(hwnd, CMD_OPENFILE, nullptr)) {
            // The viewer is opened before the send because hwndView is the target; the send
            // returns after the viewer has handled the command.
            OpenViewer();
            WinSendMsg(hwndView, WM_COMMAND, MPFROMSHORT(CMD_LOADFILE), MPVOID);
        }
        return TRUE;
    case CMD_OPENVIEWER:
        OpenViewer();
        return TRUE;
    case SC_MINIMIZE:
        // Compact mode replaces minimising; the dialog comes back when the
        // compact window cannot open.
        WinShowWindow(hwnd, FALSE);
        // RunMiniDlg runs its own message loop, so this call lasts as long as compact mode does.
        // It also returns FALSE when compact mode is already on.
        if (!RunMiniDlg())
            WinShowWindow(hwnd, TRUE);
        return TRUE;

    case SC_CLOSE:
        // Only the system menu's Close ends the program; the same id arriving as a plain command
        // is swallowed. WM_QUIT is posted, so the message loop ends after this handler has
        // returned.
        if (!fSysCommand)
            return TRUE;
        WinPostMsg(hwnd, WM_QUIT, MPVOID, MPVOID);
        return TRUE;
    default:
        // The dialog is never dismissed by a command; system commands it does
        // not know keep their default handling.
        return !fSysCommand;
    }
}

// Reads a numeric spin, holds the value within the limits and writes the
// corrected value back.
static LONG ReadClampedSpin(HWND hwnd, ULONG id, LONG lMin, LONG lMax)
{
    // The typed number as it stands; writing the field back while it is
    // valid would disturb the user's typing.
    LONG lValue = 0;
    WinSendDlgItemMsg(hwnd, id, SPBM_QUERYVALUE, MPFROMP(&lValue), MPFROM2SHORT(0, SPBQ_DONOTUPDATE));
    LONG lClamped = lValue < lMin ? lMin : lValue > lMax ? lMax : lValue;
    // With limits 1 to 99, a typed 150 is written back as 99. A notification raised by that write
    // finds a value within the limits, so the correction does not repeat.
    if (lClamped != lValue)
        WinSendDlgItemMsg(hwnd, id, SPBM_SETCURRENTVALUE, MPFROMLONG(lClamped), MPVOID);
    else
        WinSendDlgItemMsg(hwnd, id, SPBM_QUERYVALUE, MPFROMP(&lValue), MPFROM2SHORT(0, SPBQ_UPDATEIFVALID));
    return lClamped;
}

// Folds the button's check state to 0 or 1; the indeterminate state 2 counts as checked.
static ULONG QueryCheck(HWND hwnd, ULONG id)
{
    return SHORT1FROMMR(WinSendDlgItemMsg(hwnd, id, BM_QUERYCHECK, MPVOID, MPVOID)) ? 1 : 0;
}

// The old value is read before the new one is stored, since the arm moves only if the two fall on
// different slider positions. BrightnessToSliderIndex serves contrast as well.
static void HandleLevelSpin(HWND hwnd, ULONG idSpin)
{
    BOOL fBrightness = idSpin == DID_BRIGHTSPIN;
    const SPINLIMITS &lim = aSpinLimits[fBrightness ? SPIN_BRIGHTNESS : SPIN_CONTRAST];
    ULONG idSlider = fBrightness ? DID_BRIGHTSLIDER : DID_CONTRASTSLIDER;

    // The record is packed: its fields are read and written by name, never
    // through a pointer that assumes their alignment.
    SHORT sOld = fBrightness ? settingsLive.cur.scan.sBrightness : settingsLive.cur.scan.sContrast;
    SHORT sNew = (SHORT)ReadClampedSpin(hwnd, idSpin, lim.sMin, lim.sMax);
    ULONG ulOld = BrightnessToSliderIndex(sOld);
    if (fBrightness)
        settingsLive.cur.scan.sBrightness = sNew;
    else
        settingsLive.cur.scan.sContrast = sNew;
    // The arm follows the exact value only when it crosses into another
    // position; MoveSliderArm keeps the arm's echo out of the value.
    if (BrightnessToSliderIndex(sNew) != ulOld)
        MoveSliderArm(hwnd, idSlider, sNew);
}

// Turns the arm position into the value of its tick, so a slider yields only values from
// aSliderTicks, while the spin can also set those in between.
static void HandleLevelSlider(HWND hwnd, ULONG idSlider)
{
    BOOL fBrightness = idSlider == DID_BRIGHTSLIDER;
    if (fBrightness ? fBrightnessArmSet : fContrastArmSet)
        return;
    ULONG ulPos = SHORT1FROMMR(WinSendDlgItemMsg(hwnd, idSlider, SLM_QUERYSLIDERINFO,
                                                 MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE), MPVOID));
    // Keeps the table index in bounds: a position past the end counts as the last tick.
    if (ulPos >= CSLIDERTICKS)
        ulPos = CSLIDERTICKS - 1;
    SHORT sValue = aSliderTicks[ulPos].sValue;
    (fBrightness ? settingsLive.cur.scan.sBrightness : settingsLive.cur.scan.sContrast) = sValue;
    // The value is already stored, so if the spin's notification comes back to HandleLevelSpin,
    // old and new value match and the arm stays put, provided the tick lies within the spin's
    // limits.
    WinSendDlgItemMsg(hwnd, fBrightness ? DID_BRIGHTSPIN : DID_CONTRASTSPIN, SPBM_SETCURRENTVALUE,
                      MPFROMLONG(sValue), MPVOID);
}

// The automatic type leaves the other settings as they are. For the rest, ApplyJobTypeSettings has
// to run before FillMainDlg, so that the controls show the settings after the change.
static void ChooseJobType(HWND hwnd, USHORT usJobType)
{
    settingsLive.usJobType = usJobType;
    if (usJobType == JT_AUTOMATIC) {
        SetSettingsSummary(hwnd);
        ShowJobTypeControls(hwnd, usJobType);
        return;
    }
    ApplyJobTypeSettings();
    FillMainDlg(hwnd);
    ShowJobTypeControls(hwnd, usJobType);
}

// Only the control id is examined, not the notification code: whatever a control reports, its
// current state is read again and stored.
static void HandleControl(HWND hwnd, USHORT id)
{
    if (fFillingControls)
        return;
    switch (id) {
    case DID_COPIES:
        if (fMainDlgReady)
            settingsLive.usCopies = (USHORT)ReadClampedSpin(hwnd, DID_COPIES, 1, 99);
        break;
    case DID_COLLATE:
        settingsLive.fCollate = QueryCheck(hwnd, DID_COLLATE);
        break;
    case DID_TWOSIDEDSCAN:
        settingsLive.fTwoSidedScan = QueryCheck(hwnd, DID_TWOSIDEDSCAN);
        break;
    case DID_TWOSIDEDPRINT:
        settingsLive.fTwoSidedPrint = QueryCheck(hwnd, DID_TWOSIDEDPRINT);
        break;
    case DID_BRIGHTSPIN:
    case DID_CONTRASTSPIN:
        if (fMainDlgReady)
            HandleLevelSpin(hwnd, id);
        break;
    case DID_BRIGHTSLIDER:
    case DID_CONTRASTSLIDER:
        if (fMainDlgReady)
            HandleLevelSlider(hwnd, id);
        break;
    default:
        // The button's id is itself the job type that gets stored, so the ids 461 to 466 and the
        // JT_ values have to stay equal.
        if (id >= DID_JOBTYPEFIRST && id <= DID_JOBTYPELAST)
            ChooseJobType(hwnd, id);
        break;
    }
}

MRESULT EXPENTRY MainDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG:
        InitMainDlg(hwnd);
        // Opened without a loop of its own, so that initialisation can finish; the SC_MINIMIZE
        // path uses RunMiniDlg instead.
        if (settingsLive.fMiniWindow)
            OpenMiniDlg();
        fMainDlgReady = TRUE;
        WinPostMsg(hwnd, UM_SHOWSTARTWINDOW, MPFROMLONG(settingsLive.fMiniWindow), MPVOID);
        return 0;

    case WM_COMMAND:
    case WM_SYSCOMMAND:
        // FALSE comes back only for system commands, which then get the default handling; unknown
        // plain commands end here.
        if (HandleCommand(hwnd, SHORT1FROMMP(mp1), msg == WM_SYSCOMMAND))
            return 0;
        break;

    case WM_CONTROL:
        HandleControl(hwnd, SHORT1FROMMP(mp1));
        return 0;

    case WM_SHOW:
    case WM_SIZE:
        return 0;

    case UM_SHOWSTARTWINDOW:
        ShowStartWindow(hwnd, LONGFROMMP(mp1) != 0);
        return 0;

    default:
        // The workers' reports and the ends of jobs.
        if (HandleWorkerMessage(hwnd, msg, mp1, mp2))
            return 0;
        break;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
