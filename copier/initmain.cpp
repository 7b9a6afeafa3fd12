// Setting up the main dialog from the settings, and the control state that
// every job start and job end switches between idle and busy.
#include "copier/copier.h"
#include "copier/mainctl.h"
#include "copier/minidlg.h"
#include "copier/printers.h"
#include "copier/settings.h"
#include "copier/status.h"
#include "copier/tables.h"

#include "common/common.h"
#include "imaging/l_lib.h"

#include <cstdio>
#include <cstring>

// Fills the main dialog from settingsLive at start-up and later switches its controls between idle
// and busy. InitMainDlg needs its order: the settings are loaded first, InitMainControls fills the
// lists and sets the spin ranges before FillMainDlg selects rows and sets values, and the idle
// state comes last. fFillingControls marks the time when code rather than the user changes the
// controls. The job type and a running job together decide which controls are enabled, and the
// enabled Stop button itself serves as the sign that a job runs.
#define DID_STOPBUTTON CMD_STOP
#define MENU_MAIN_ID 1

// Ends in a backslash once SetSaveDir has run, so BuildNextSaveFileName can put a file name
// straight after it.
CHAR szSaveDir[SAVEDIR_MAX];
BOOL fFillingControls;

static const char szWelcome[] =
    "PCL5 printer mode has the fastest printing times, so it is now ON.  "
    "But if your printer doesn't support PCL5 (or you aren't sure), "
    "please go to the Settings menu, select Default Job Settings,  "
    "Copying, and then turn PCL5 mode OFF.  "
    "\n\nFor context-sensitive help at any time (except right now!), "
    "press <F1>."
    "\n\nHappy copying, faxing, and image viewing!.\n\n";

static void LoadStartSettings(void)
{
    // The session starts with the default job type, whatever usJobType was stored. Only the live
    // record gets it; the saved one keeps its own value.
    if (LoadSettings(HWND_DESKTOP)) {
        settingsLive = settingsSaved;
        settingsLive.usJobType = settingsLive.usDefaultJobType;
    } else {
        // Without stored settings both records start as the built-in ones, so that going back to
        // the saved defaults still gives usable values.
        settingsSaved = settingsBuiltIn;
        settingsLive = settingsSaved;
    }
}

static void ShowWelcomeOnce(void)
{
    if (!settingsLive.fFirstRun)
        return;
    WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, szWelcome, "Welcome to Quillmar/2!", 0,
                  MB_OK | MB_NOICON | MB_MOVEABLE);
    settingsLive.fFirstRun = 0;
    // The saved defaults are what Reset brings back and OK All Jobs may
    // write again: the welcome has been shown for them too.
    settingsSaved.fFirstRun = 0;
    // A file the user chose to keep at start-up is not written over here;
    // the welcome then comes again at the next start.
    if (!fSettingsFileKept)
        SaveSettings(HWND_DESKTOP, &settingsLive);
}

static void LoadMainMenu(HWND hwnd)
{
    HWND hwndMenu = WinLoadMenu(hwnd, NULLHANDLE, MENU_MAIN_ID);
    // The frame is already laid out when the menu is loaded, and shows it only after being told
    // that a menu was added.
    if (hwndMenu)
        WinSendMsg(hwnd, WM_UPDATEFRAME, MPFROMLONG(FCF_MENU), MPVOID);
}

void InitMainDlg(HWND hwnd)
{
    LoadStartSettings();
    ShowWelcomeOnce();
    CenterDialog(hwnd);
    InitPrinters(hwnd);
    InitMainControls(hwnd);
    // Runs after InitMainControls, which itself writes cur.fPcl5 and cur.szPrinterDesc, and before
    // FillMainDlg, which copies the current block to the controls.
    ApplyJobTypeSettings();
    FillMainDlg(hwnd);
    SetBrightnessSliders(hwnd);
    // The restored job type gets the controls its radio button would give.
    ShowJobTypeControls(hwnd, settingsLive.usJobType);
    // EnableSettingsControls takes an enabled Stop button as a running job, so the button must not
    // stay enabled after start-up.
    HWND hwndStop = WinWindowFromID(hwnd, DID_STOPBUTTON);
    if (WinIsWindowEnabled(hwndStop))
        WinEnableWindow(hwndStop, FALSE);
    LoadMainMenu(hwnd);
    AddAboutToSysMenu(hwnd);
    // Comes after LoadMainMenu because the menu items can be enabled only once the frame has a
    // menu.
    EnableJobControls(hwnd, TRUE, 0);
}

static void SetSpin(HWND hwndDlg, ULONG id, LONG lLower, LONG lUpper)
{
    // Four characters leave room for a minus sign and three digits, as in -100.
    WinSendDlgItemMsg(hwndDlg, id, SPBM_SETTEXTLIMIT, MPFROMSHORT(4), MPVOID);
    // The message wants the upper limit first, the reverse of this function's parameter order.
    WinSendDlgItemMsg(hwndDlg, id, SPBM_SETLIMITS, MPFROMLONG(lUpper), MPFROMLONG(lLower));
}

static void InitSlider(HWND hwndDlg, ULONG id)
{
    // SMA_SETALLTICKS sizes every tick with one message; the loop below then goes through the same
    // CSLIDERTICKS positions that BrightnessToSliderIndex can return.
    WinSendDlgItemMsg(hwndDlg, id, SLM_SETTICKSIZE, MPFROM2SHORT(SMA_SETALLTICKS, 5), MPVOID);
    for (SHORT i = 0; i < CSLIDERTICKS; i++)
        WinSendDlgItemMsg(hwndDlg, id, SLM_SETSCALETEXT, MPFROMSHORT(i), MPFROMP(""));
}

void InitMainControls(HWND hwnd)
{
    InstallProgressBar(hwnd);
    OpenSettingsPanel(hwnd);
    // The current block starts with the copy block's PCL5 choice and no printer description.
    settingsLive.cur.fPcl5 = settingsLive.copy.fPcl5;
    settingsLive.cur.szPrinterDesc[0] = '\0';

    fFillingControls = TRUE;
    SetSpin(hwnd, DID_COPIES, 1, 99);
    // A row with 0 dpi ends the table. Appending in table order keeps list row and table row the
    // same number, which the row selection in FillMainDlg relies on.
    for (ULONG i = 0; aResolutions[i].usDpi != 0; i++) {
        WinSendDlgItemMsg(hwndPanel, DID_XRES, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(aResolutions[i].szText));
        WinSendDlgItemMsg(hwndPanel, DID_YRES, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(aResolutions[i].szText));
    }
    // Here 0 bits per pixel ends the table, and again the list row equals the table row, which is
    // the value kept in usImageType.
    for (ULONG i = 0; aImageTypes[i].usBitsPerPixel != 0; i++)
        WinSendDlgItemMsg(hwndPanel, DID_IMAGETYPE, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(aImageTypes[i].szName));
    SetSpin(hwndPanel, DID_WIDTHPCT, 25, 400);
    SetSpin(hwndPanel, DID_LENGTHPCT, 25, 400);
    SetSpin(hwnd, DID_BRIGHTSPIN, aSpinLimits[SPIN_BRIGHTNESS].sMin, aSpinLimits[SPIN_BRIGHTNESS].sMax);
    InitSlider(hwnd, DID_BRIGHTSLIDER);
    InitSlider(hwnd, DID_CONTRASTSLIDER);
    SetSpin(hwnd, DID_CONTRASTSPIN, aSpinLimits[SPIN_CONTRAST].sMin, aSpinLimits[SPIN_CONTRAST].sMax);
    FillPaperSizeList(hwndPanel, FALSE);
    fFillingControls = FALSE;
}

static void SetCheck(HWND hwndDlg, ULONG id, ULONG fChecked)
{
    // Any nonzero flag becomes 1, because BM_SETCHECK reads 2 as the indeterminate state.
    WinSendDlgItemMsg(hwndDlg, id, BM_SETCHECK, MPFROMSHORT(fChecked ? 1 : 0), MPVOID);
}

static void SetSpinValue(HWND hwndDlg, ULONG id, LONG lValue)
{
    WinSendDlgItemMsg(hwndDlg, id, SPBM_SETCURRENTVALUE, MPFROMLONG(lValue), MPVOID);
}

static void SelectRow(HWND hwndDlg, ULONG id, ULONG ulRow)
{
    WinSendDlgItemMsg(hwndDlg, id, LM_SELECTITEM, MPFROMSHORT(ulRow), MPFROMSHORT(TRUE));
}

static void SetSaveDir(void)
{
    // An explicit save path wins; otherwise save files go to the current directory.
    if (settingsLive.szSavePath[0])
        snprintf(szSaveDir, sizeof(szSaveDir), "%s", settingsLive.szSavePath);
    else
        GetCurrentDirPath(szSaveDir, sizeof(szSaveDir));
    size_t cch = strlen(szSaveDir);
    // "D:\SCANS" becomes "D:\SCANS\" while "D:\" stays as it is. An empty text becomes a lone
    // backslash, the root of the current drive; testing cch == 0 first also keeps the index from
    // going below zero.
    if (cch == 0 || szSaveDir[cch - 1] != '\\') {
        if (cch + 1 < sizeof(szSaveDir)) {
            szSaveDir[cch] = '\\';
            szSaveDir[cch + 1] = '\0';
        } else {
            szSaveDir[cch - 1] = '\\';  // cut the text to keep the backslash
        }
    }
}

void FillMainDlg(HWND hwnd)
{
    // Every value is read before the first control is set: a control's echo
    // is kept out of the settings, and nothing read later can be stale.
    const SETTINGS s = settingsLive;
    // Refers to the copy s and not to settingsLive, so the values stay fixed while the controls
    // send their notifications.
    const CURRENTBLOCK &cur = s.cur;
    CHAR szText[320];

    fFillingControls = TRUE;
    SetSpinValue(hwnd, DID_COPIES, s.usCopies);
    SetCheck(hwnd, DID_COLLATE, s.fCollate);
    // BM_SETCHECK leaves the other radios of a group as they are: the whole
    // group is set, so that only the job type's own stays checked.
    if (s.usJobType >= DID_JOBTYPEFIRST && s.usJobType <= DID_JOBTYPELAST)
        for (USHORT id = DID_JOBTYPEFIRST; id <= DID_JOBTYPELAST; id++)
            SetCheck(hwnd, id, id == s.usJobType);

    // The settings hold dpi values but the lists are selected by row, hence the conversion.
    SelectRow(hwndPanel, DID_XRES, ResolutionRow(cur.scan.usXRes));
    SelectRow(hwndPanel, DID_YRES, ResolutionRow(cur.scan.usYRes));
    // The image type is itself a row number; one beyond the table leaves the list's selection
    // alone.
    if (cur.scan.usImageType < CIMAGETYPES)
        SelectRow(hwndPanel, DID_IMAGETYPE, cur.scan.usImageType);

    SetCheck(hwndPanel, DID_WIDTHEQLENGTH, cur.scan.fWidthEqLength);
    SetSpinValue(hwndPanel, DID_WIDTHPCT, cur.scan.usWidthPct);
    SetSpinValue(hwndPanel, DID_LENGTHPCT, cur.scan.usLengthPct);
    // With width and length tied together, the length spin is shown but cannot be changed on its
    // own.
    WinEnableControl(hwndPanel, DID_LENGTHPCT, !cur.scan.fWidthEqLength);

    // The spins' echoes, which would uncheck the presets, are kept out of
    // the fill: a preset clicked for the values before must not stay checked.
    UncheckPresets(hwndPanel);
    // Checked only when both scales are 100: 100 by 50 percent leaves it clear. It has to follow
    // UncheckPresets, which would clear it again.
    SetCheck(hwndPanel, DID_PRESETNOCHANGE, cur.scan.usWidthPct == 100 && cur.scan.usLengthPct == 100);
    for (ULONG i = 0; i < 4; i++) {
        CHAR szLabel[16];
        // A preset of 75 gives the label "75%". The four button ids must be consecutive from
        // DID_PRESET1.
        snprintf(szLabel, sizeof(szLabel), "%hu%%", s.ausPresets[i]);
        WinSetDlgItemText(hwndPanel, DID_PRESET1 + i, szLabel);
    }

    // The arms take the nearest coarse position; the two spins set next show the exact numbers.
    SetBrightnessSliders(hwnd);
    SetSpinValue(hwnd, DID_BRIGHTSPIN, cur.scan.sBrightness);
    SetSpinValue(hwnd, DID_CONTRASTSPIN, cur.scan.sContrast);

    if (cur.scan.usScanArea < CPAPERSIZES)
        SelectRow(hwndPanel, DID_SCANAREA, cur.scan.usScanArea);
    SetCheck(hwnd, DID_TWOSIDEDSCAN, s.fTwoSidedScan);
    SetCheck(hwnd, DID_TWOSIDEDPRINT, s.fTwoSidedPrint);
    SetCheck(hwndPanel, DID_NEGATIVE, cur.fNegative);
    SetCheck(hwndPanel, DID_MIRROR, cur.fMirror);
    SetCheck(hwndPanel, DID_PCL5, cur.fPcl5);
    // The precision stops the copy at the end of the field, so a description that fills it without
    // a closing NUL is still read correctly.
    snprintf(szText, sizeof(szText), "%.*s", (int)sizeof(cur.szPrinterDesc), cur.szPrinterDesc);
    WinSetDlgItemText(hwndPanel, DID_PRINTERDESC, szText);
    fFillingControls = FALSE;
    // Whatever an echo still wrote, the record is the one read above.
    settingsLive = s;

    // Only the disabling is done here; for other job types ShowJobTypeControls does the enabling.
    if (s.usJobType == JT_AUTOMATIC)
        EnableSettingsControls(hwnd, FALSE);
    SetSettingsSummary(hwnd);

    // Must precede BuildNextSaveFileName, which looks at szSaveDir when no save file has been
    // chosen yet.
    SetSaveDir();
    if (s.usJobType == JT_FILE) {
        CHAR szName[260];
        szName[0] = '\0';
        BuildNextSaveFileName(szName);
        // The suffix completes the word to ON or OFF. The longest text has 20 + 259 + 14 = 293
        // characters and fits szText.
        snprintf(szText, sizeof(szText), "Next savefile name: %s.  Append O%s.", szName, s.fAppend ? "N" : "FF");
        SetStatusText(STATUSCOLOR_NORMAL, szText);
    } else {
        SetStatusText(STATUSCOLOR_NORMAL, "");
    }
}

static void SetMenuItemEnabled(HWND hwndMenu, USHORT id, BOOL fEnable)
{
    // TRUE makes the search go into submenus, where the items sit. The mask is MIA_DISABLED alone,
    // so other attributes such as a check mark are kept.
    WinSendMsg(hwndMenu, MM_SETITEMATTR, MPFROM2SHORT(id, TRUE),
               MPFROM2SHORT(MIA_DISABLED, fEnable ? 0 : MIA_DISABLED));
}

static BOOL PrinterInstalled(ULONG ulRole)
{
    const PRINTERINFO *p = PrinterFromRole(ulRole);
    // A record with an empty queue name counts as no printer, just like a missing record.
    return p && p->szQueue[0] != '\0';
}

void EnableJobControls(HWND hwnd, BOOL fIdle, ULONG ulUnused)
{
    (void)ulUnused;
    // A job needs its printer: without a copy (fax) queue its buttons stay
    // disabled when the dialog goes idle.
    BOOL fCopyQueue = PrinterInstalled(PRN_COPY);
    BOOL fFaxQueue = PrinterInstalled(PRN_FAX);

    // Stop is the exact opposite of the job buttons, and its state is read back by
    // EnableSettingsControls.
    WinEnableControl(hwnd, CMD_STOP, !fIdle);
    // Idle with a copy queue but no fax queue enables Copy and Print File and leaves both fax
    // buttons disabled. Scanning to a file or the viewer needs no queue.
    WinEnableControl(hwnd, CMD_COPY, fIdle && fCopyQueue);
    WinEnableControl(hwnd, CMD_PRINTFILE, fIdle && fCopyQueue);
    WinEnableControl(hwnd, CMD_FAX, fIdle && fFaxQueue);
    WinEnableControl(hwnd, CMD_FAXFILE, fIdle && fFaxQueue);
    WinEnableControl(hwnd, CMD_SCANTOFILE, fIdle);
    WinEnableControl(hwnd, CMD_PREVIEW, fIdle);
    WinEnableControl(hwnd, CMD_SCANVIEW, fIdle);
    // The Printer button changes the job's printer: not while one runs.
    if (!fIdle)
        WinEnableControl(hwnd, CMD_PRINTER, FALSE);
    else
        WinEnableControl(hwnd, CMD_PRINTER, settingsLive.usJobType != JT_AUTOMATIC);

    // Without a menu the handle is 0 and the items are skipped; the buttons above are already set.
    HWND hwndMenu = WinWindowFromID(hwnd, FID_MENU);
    if (hwndMenu) {
        SetMenuItemEnabled(hwndMenu, CMD_OPENFILE, fIdle);
        SetMenuItemEnabled(hwndMenu, CMD_DELETEFILES, fIdle);
        SetMenuItemEnabled(hwndMenu, MID_LOG, fIdle);
        SetMenuItemEnabled(hwndMenu, CMD_OPENVIEWER, fIdle);
    }
    // A note entered before a job belongs to that job; at idle it is dropped.
    if (fIdle) {
        szLogNote[0] = '\0';
        fLogNote = 0;
    }
    if (hwndMiniOwner) {
        EnableMiniButtons(0, fIdle);
        // The close is posted, so the progress window handles it after this function has returned,
        // not in the middle of it.
        if (fIdle && hwndMiniProgress)
            WinPostMsg(hwndMiniProgress, WM_CLOSE, MPVOID, MPVOID);
    }
}

void EnableSettingsControls(HWND hwnd, BOOL fEnable)
{
    // Disabling applies to the whole list at any time. Enabling leaves out the Printer button
    // during a job, and EnableJobControls restores it at the end.
    static const ULONG aid[] = {DID_BRIGHTSPIN, DID_BRIGHTSLIDER, DID_CONTRASTSPIN, DID_CONTRASTSLIDER, CMD_PRINTER};
    for (ULONG id : aid) {
        // While a job runs the Printer button stays disabled.
        if (id == CMD_PRINTER && fEnable && WinIsWindowEnabled(WinWindowFromID(hwnd, CMD_STOP)))
            continue;
        WinEnableControl(hwnd, id, fEnable);
    }
}

void EnablePrintButtons(HWND hwnd, BOOL fEnable)
{
    // Neither a running job nor the queue is looked at here, unlike in EnableJobControls: the
    // caller must have settled both.
    WinEnableControl(hwnd, CMD_COPY, fEnable);
    WinEnableControl(hwnd, CMD_PRINTFILE, fEnable);
    WinEnableControl(hwnd, CMD_PRINTER, fEnable);
}

void EnableFaxButton(HWND hwnd, BOOL fEnable)
{
    WinEnableControl(hwnd, CMD_FAX, fEnable);
}

void ShowJobTypeControls(HWND hwnd, USHORT usJobType)
{
    // Under the automatic type each command brings its own settings, so the panel for the current
    // ones is hidden and the controls outside it are disabled.
    if (usJobType == JT_AUTOMATIC) {
        EnableSettingsControls(hwnd, FALSE);
        WinShowWindow(hwndPanel, FALSE);
        return;
    }
    WinShowWindow(hwndPanel, TRUE);
    EnableSettingsControls(hwnd, TRUE);
    // Fax pages go out as raster whatever this box says, so it is disabled for the fax type;
    // appending makes sense only for files.
    WinEnableControl(hwndPanel, DID_PCL5, usJobType != JT_FAX);
    WinEnableControl(hwndPanel, DID_APPEND, usJobType == JT_FILE);
    if (usJobType == JT_FILE)
        SetCheck(hwndPanel, DID_APPEND, settingsLive.fAppend);
}

ULONG BrightnessToSliderIndex(SHORT sValue)
{
    // One step covers 20 units with 0 in the middle at index 5: -100 gives 0, 30 gives 6, and both
    // 15 and -15 give 5. Values past the scale, such as -130 with index -1, are held at its ends
    // below.
    LONG l = sValue / 20 + 5;  // C++ division truncates toward zero
    if (l < 0)
        l = 0;
    if (l > CSLIDERTICKS - 1)
        l = CSLIDERTICKS - 1;
    return (ULONG)l;
}

void MoveSliderArm(HWND hwnd, ULONG idSlider, SHORT sValue)
{
    // The slider notifies at once; its flag keeps that echo from writing the
    // arm's coarse value over the exact one, and is dropped once it is past.
    BOOL *pfArmSet = idSlider == DID_BRIGHTSLIDER ? &fBrightnessArmSet : &fContrastArmSet;
    *pfArmSet = TRUE;
    // Sent and not posted: the slider has finished with the message when the call returns, so
    // clearing the flag afterwards is not too early.
    WinSendDlgItemMsg(hwnd, idSlider, SLM_SETSLIDERINFO, MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE),
                      MPFROMSHORT(BrightnessToSliderIndex(sValue)));
    *pfArmSet = FALSE;
}

void SetBrightnessSliders(HWND hwnd)
{
    // Both values are read before either arm moves and written back at the end, so 15 stays 15
    // although its arm stands at the position for 0.
    SHORT sBrightness = settingsLive.cur.scan.sBrightness;
    SHORT sContrast = settingsLive.cur.scan.sContrast;
    MoveSliderArm(hwnd, DID_BRIGHTSLIDER, sBrightness);
    MoveSliderArm(hwnd, DID_CONTRASTSLIDER, sContrast);
    settingsLive.cur.scan.sBrightness = sBrightness;
    settingsLive.cur.scan.sContrast = sContrast;
}

// The result points into settingsLive and is not to be freed. The automatic type and unknown types
// have no block of their own and give nullptr.
static const SCANBLOCK *JobTypeBlock(USHORT usJobType)
{
    switch (usJobType) {
    case JT_COPY: return &settingsLive.copy.scan;
    case JT_FAX: return &settingsLive.fax.scan;
    case JT_FILE: return &settingsLive.file.scan;
    case JT_USER: return &settingsLive.user.scan;
    case JT_VIEW: return &settingsLive.view.scan;
    default: return nullptr;
    }
}

void SetSettingsSummary(HWND hwnd)
{
    (void)hwnd;
    CHAR szText[80];
    // Shows the job type's own block, not the current one, so changes made only to the current
    // block do not appear here.
    const SCANBLOCK *pscan = JobTypeBlock(settingsLive.usJobType);
    if (!pscan) {
        SetInfoText(STATUSCOLOR_INFO, "Use the default settings for each type of job");
        return;
    }
    PCSZ pszType = pscan->usImageType < CIMAGETYPES ? aImageTypes[pscan->usImageType].szName : "";
    snprintf(szText, sizeof(szText), "%s %ux%u dpi", pszType, (unsigned)pscan->usXRes, (unsigned)pscan->usYRes);
    SetInfoText(STATUSCOLOR_INFO, szText);
}

void AddAboutToSysMenu(HWND hwnd)
{
    AddAboutMenuItem(hwnd, CMD_ABOUT);
}

MRESULT EXPENTRY LeadVersionDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG: {
        IMGVERSION ver;
        CHAR szText[100];
        // Zeroed first, because the texts below are filled from the record even after the call has
        // failed.
        memset(&ver, 0, sizeof(ver));
        L_INT nRet = L_VersionInfo(&ver);
        if (nRet != 1) {
            // The viewer's client window owns this box in the viewer; the
            // viewer is not built yet, so the desktop owns it.
            snprintf(szText, sizeof(szText), "%s returned %d\n", "L_VersionInfo", (int)nRet);
            WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, szText, "ERROR", 0, MB_CANCEL | MB_MOVEABLE);
        }
        snprintf(szText, sizeof(szText), "%.*s", (int)sizeof(ver.szProduct), ver.szProduct);
        WinSetDlgItemText(hwnd, DID_LEADPRODUCT, szText);
        WinSetDlgItemText(hwnd, DID_LEADEDITION, ver.fProfessional ? "Professional Edition" : "Express Edition");
        snprintf(szText, sizeof(szText), "Version %d.%d", (int)ver.lMajor, (int)ver.lMinor);
        WinSetDlgItemText(hwnd, DID_LEADVERSION, szText);
        snprintf(szText, sizeof(szText), "%.*s", (int)sizeof(ver.szDate), ver.szDate);
        WinSetDlgItemText(hwnd, DID_LEADDATE, szText);
        snprintf(szText, sizeof(szText), "%.*s", (int)sizeof(ver.szTime), ver.szTime);
        WinSetDlgItemText(hwnd, DID_LEADTIME, szText);
        return 0;
    }
    case WM_COMMAND:
        if (SHORT1FROMMP(mp1) == DID_OK || SHORT1FROMMP(mp1) == DID_CANCEL)
            WinDismissDlg(hwnd, 0);
        // Other commands end here too, since WinDefDlgProc would dismiss the dialog on any
        // WM_COMMAND.
        return 0;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
