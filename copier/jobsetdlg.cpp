// The job-type settings dialogs (106, 107, 108, 110, 111, 112).
#include "copier/jobsetdlg.h"

#include "copier/copier.h"
#include "copier/mainctl.h"
#include "copier/panel.h"
#include "copier/printers.h"
#include "copier/saveformat.h"
#include "copier/selprinter.h"
#include "copier/settings.h"
#include "copier/tables.h"

#include "common/common.h"

#include <cstdio>
#include <cstring>

// Fills the settings dialogs from a SETTINGS structure and reads their controls back into
// settingsLive. For the five job types, JOBFIELDS is the neutral form between the controls and the
// differing blocks: GetJobFields takes a block out, PutJobFields stores it, and an id table tells
// which controls a dialog has. JobTypeDlgProc and AllJobsSettingsDlgProc deal with opening and
// control messages and leave the closing and reset commands to SettingsFamilyProc, which calls the
// fill or read function it is given. Fills raise fFillingSettingsDlg so that control notifications
// are ignored until they end.
#define PCT_MIN 25
#define PCT_MAX 400
#define COPIES_MIN 1
#define COPIES_MAX 99
#define SPIN_TEXTLIMIT 4
#define SAVEPATH_MAX 260

// The values are positional and must follow the member order of JOBSETDLGIDS. An id of 0 means the
// dialog has no such control. The code tests idNegative for the mirror box too, and idForceLogNote
// for idPostToLog, so both ids of such a pair must be present or both 0.
const JOBSETDLGIDS idsCopySettings = {481, 482, 488, 483, 484, 485, 486, 487, 491, 152, 153, 489, 490, 493, 14, 492};
const JOBSETDLGIDS idsFaxSettings = {501, 502, 508, 503, 504, 505, 506, 507, 511, 152, 153, 509, 510, 512, 14, 0};
const JOBSETDLGIDS idsFileSettings = {521, 522, 528, 523, 524, 525, 526, 527, 529, 0, 0, 0, 0, 0, 0, 0};
const JOBSETDLGIDS idsUserSettings = {541, 542, 548, 543, 544, 545, 546, 547, 551, 0, 0, 549, 550, 552, 14, 553};
const JOBSETDLGIDS idsViewSettings = {561, 562, 568, 563, 564, 565, 566, 567, 569, 0, 0, 0, 0, 570, 14, 0};

// Set while a fill writes the controls, so that their notifications do
// not tie or re-enable anything half-way.  One settings dialog runs at a time.
static BOOL fFillingSettingsDlg;

// ---------------------------------------------------------------------------
// Control helpers shared with the General and Viewer settings dialogs.

LONG QuerySpinClamped(HWND hwndDlg, ULONG id, LONG lMin, LONG lMax)
{
    // Starts at lMin so that a query that stores nothing still gives a value in range. With limits
    // 25 and 400, a result of 500 comes back as 400.
    LONG lValue = lMin;
    WinSendDlgItemMsg(hwndDlg, id, SPBM_QUERYVALUE, MPFROMP(&lValue), MPFROM2SHORT(0, SPBQ_UPDATEIFVALID));
    return lValue < lMin ? lMin : lValue > lMax ? lMax : lValue;
}

void SetSpin(HWND hwndDlg, ULONG id, LONG lMin, LONG lMax, LONG lValue)
{
    WinSendDlgItemMsg(hwndDlg, id, SPBM_SETTEXTLIMIT, MPFROMSHORT(SPIN_TEXTLIMIT), MPVOID);
    // The message takes the upper limit first. The limits precede the value so that it is set
    // against this range, not an earlier one.
    WinSendDlgItemMsg(hwndDlg, id, SPBM_SETLIMITS, MPFROMLONG(lMax), MPFROMLONG(lMin));
    WinSendDlgItemMsg(hwndDlg, id, SPBM_SETCURRENTVALUE, MPFROMLONG(lValue), MPVOID);
}

ULONG QueryCheckBox(HWND hwndDlg, ULONG id)
{
    // A three-state button can report 2; the result is folded to 0 or 1.
    return SHORT1FROMMR(WinSendDlgItemMsg(hwndDlg, id, BM_QUERYCHECK, MPVOID, MPVOID)) ? 1 : 0;
}

void SetCheckBox(HWND hwndDlg, ULONG id, ULONG fChecked)
{
    WinSendDlgItemMsg(hwndDlg, id, BM_SETCHECK, MPFROMSHORT(fChecked ? 1 : 0), MPVOID);
}

LONG QueryListRow(HWND hwndDlg, ULONG id)
{
    // LIT_NONE, -1, arrives as 65535 in the low word; the SHORT cast makes it negative again,
    // which the callers' tests for a row >= 0 rely on.
    return (SHORT)SHORT1FROMMR(WinSendDlgItemMsg(hwndDlg, id, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), MPVOID));
}

static void SelectListRow(HWND hwndDlg, ULONG id, ULONG ulRow)
{
    WinSendDlgItemMsg(hwndDlg, id, LM_SELECTITEM, MPFROMSHORT(ulRow), MPFROMSHORT(TRUE));
}

static void AppendListItem(HWND hwndDlg, ULONG id, PCSZ pszText)
{
    // Adding at the end keeps the rows in table order, so a row number is also the table index
    // that the fills and reads use.
    WinSendDlgItemMsg(hwndDlg, id, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(pszText));
}

// Lists are filled once per opening: a later fill only positions them.
static BOOL ListIsEmpty(HWND hwndDlg, ULONG id)
{
    return SHORT1FROMMR(WinSendDlgItemMsg(hwndDlg, id, LM_QUERYITEMCOUNT, MPVOID, MPVOID)) == 0;
}

static void FillScanAreaList(HWND hwndDlg, ULONG id, USHORT usRow)
{
    if (ListIsEmpty(hwndDlg, id))
        for (ULONG i = 0; i < CPAPERSIZES && aPaperSizes[i].usPclCode != 0; i++)
            AppendListItem(hwndDlg, id, aPaperSizes[i].szName);
    // A row outside the table selects nothing; ReadJobTypeDlg may then find no selection and keeps
    // the stored value.
    if (usRow < CPAPERSIZES)
        SelectListRow(hwndDlg, id, usRow);
}

BOOL AskChangeDefaults(HWND hwndDlg)
{
    return WinMessageBox(HWND_DESKTOP, hwndDlg, "Change the default settings?", "Quillmar/2", 0,
                         MB_YESNO | MB_QUERY) == MBID_YES;
}

// The caller must have read its controls into settingsLive first. The whole structure becomes the
// default, including what other settings dialogs changed in this run.
void StoreAsDefaults(HWND hwndDlg)
{
    // A failed write has been reported; the live settings stay the defaults
    // of this run all the same.
    SaveSettings(hwndDlg, &settingsLive);
    settingsSaved = settingsLive;
}

static void RefreshMainDlg(void)
{
    if (hwndMain)
        FillMainDlg(hwndMain);
}

// The WM_INITDLG handlers that call this must return TRUE, which tells PM that the focus is
// already set.
static void SetOpeningFocus(HWND hwnd)
{
    WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwnd, DID_OKTHISJOB));
}

// ---------------------------------------------------------------------------
// A job type's block, whatever its tail: the fields a block lacks stay 0 on
// the way out and are not written back.

struct JOBFIELDS {
    SCANBLOCK scan;
    ULONG fNegative, fMirror, fForceLogNote, fPostToLog, fPcl5;
    CHAR szQueue[16];
};

// Returns a copy, so changes reach the settings only through PutJobFields. An unknown job type
// gives zeros throughout.
static JOBFIELDS GetJobFields(const SETTINGS *ps, USHORT usJobType)
{
    JOBFIELDS f;
    memset(&f, 0, sizeof(f));
    switch (usJobType) {
    case JT_COPY:
        f.scan = ps->copy.scan;
        f.fForceLogNote = ps->copy.fForceLogNote;
        f.fPostToLog = ps->copy.fPostToLog;
        memcpy(f.szQueue, ps->copy.szQueue, sizeof(f.szQueue));
        f.fPcl5 = ps->copy.fPcl5;
        f.fNegative = ps->copy.fNegative;
        f.fMirror = ps->copy.fMirror;
        break;
    case JT_FAX:
        f.scan = ps->fax.scan;
        f.fForceLogNote = ps->fax.fForceLogNote;
        f.fPostToLog = ps->fax.fPostToLog;
        memcpy(f.szQueue, ps->fax.szQueue, sizeof(f.szQueue));
        f.fNegative = ps->fax.fNegative;
        f.fMirror = ps->fax.fMirror;
        break;
    case JT_FILE:
        f.scan = ps->file.scan;
        f.fPcl5 = ps->file.fPcl5;
        break;
    case JT_USER:
        f.scan = ps->user.scan;
        f.fForceLogNote = ps->user.fForceLogNote;
        f.fPostToLog = ps->user.fPostToLog;
        memcpy(f.szQueue, ps->user.szQueue, sizeof(f.szQueue));
        f.fPcl5 = ps->user.fPcl5;
        break;
    case JT_VIEW:
        f.scan = ps->view.scan;
        memcpy(f.szQueue, ps->view.szQueue, sizeof(f.szQueue));
        f.fPcl5 = ps->view.fPcl5;
        break;
    }
    // The raw copy may lack a zero; a name filling the 16 bytes loses its last character here.
    f.szQueue[sizeof(f.szQueue) - 1] = '\0';
    return f;
}

static void PutJobFields(SETTINGS *ps, USHORT usJobType, const JOBFIELDS &f)
{
    switch (usJobType) {
    case JT_COPY:
        ps->copy.scan = f.scan;
        ps->copy.fForceLogNote = f.fForceLogNote;
        ps->copy.fPostToLog = f.fPostToLog;
        memcpy(ps->copy.szQueue, f.szQueue, sizeof(f.szQueue));
        ps->copy.fPcl5 = f.fPcl5;
        ps->copy.fNegative = f.fNegative;
        ps->copy.fMirror = f.fMirror;
        break;
    case JT_FAX:
        ps->fax.scan = f.scan;
        ps->fax.fForceLogNote = f.fForceLogNote;
        ps->fax.fPostToLog = f.fPostToLog;
        memcpy(ps->fax.szQueue, f.szQueue, sizeof(f.szQueue));
        ps->fax.fNegative = f.fNegative;
        ps->fax.fMirror = f.fMirror;
        break;
    // The fPcl5 that GetJobFields hands out for JT_FILE and JT_VIEW is not stored back, so a
    // change to it in f has no effect.
    case JT_FILE:
        ps->file.scan = f.scan;
        break;
    case JT_USER:
        ps->user.scan = f.scan;
        ps->user.fForceLogNote = f.fForceLogNote;
        ps->user.fPostToLog = f.fPostToLog;
        memcpy(ps->user.szQueue, f.szQueue, sizeof(f.szQueue));
        ps->user.fPcl5 = f.fPcl5;
        break;
    case JT_VIEW:
        ps->view.scan = f.scan;
        memcpy(ps->view.szQueue, f.szQueue, sizeof(f.szQueue));
        break;
    }
}

static PRINTERINFO *PrinterOfJobType(USHORT usJobType)
{
    switch (usJobType) {
    case JT_COPY: return &prnCopy;
    case JT_FAX: return &prnFax;
    case JT_USER: return &prnUser;
    case JT_VIEW: return &prnView;
    }
    // JT_FILE has no printer record. SetPrinterText reads through the pointer, so idPrinterText in
    // its table must be 0.
    return nullptr;
}

static void SetPrinterText(HWND hwnd, ULONG id, const PRINTERINFO *pprn)
{
    // One byte longer than the description, and the precision stops at its size, so a description
    // without a zero is still shown whole.
    CHAR szText[sizeof(pprn->szDescription) + 1];
    snprintf(szText, sizeof(szText), "%.*s", (int)sizeof(pprn->szDescription), pprn->szDescription);
    WinSetDlgItemText(hwnd, id, szText);
}

// ---------------------------------------------------------------------------
// Filling and reading a job-type dialog.

static void FillJobTypeDlg(HWND hwnd, USHORT usJobType, const JOBSETDLGIDS &ids, const SETTINGS *ps)
{
    const JOBFIELDS f = GetJobFields(ps, usJobType);
    const SCANBLOCK &scan = f.scan;

    fFillingSettingsDlg = TRUE;
    // Both resolution lists are filled in one loop, so testing the first covers the second. The
    // entry with usDpi 0 ends the table.
    if (ListIsEmpty(hwnd, ids.idXRes))
        for (ULONG i = 0; aResolutions[i].usDpi != 0; i++) {
            AppendListItem(hwnd, ids.idXRes, aResolutions[i].szText);
            AppendListItem(hwnd, ids.idYRes, aResolutions[i].szText);
        }
    SelectListRow(hwnd, ids.idXRes, ResolutionRow(scan.usXRes));
    SelectListRow(hwnd, ids.idYRes, ResolutionRow(scan.usYRes));

    if (ListIsEmpty(hwnd, ids.idImageType))
        for (ULONG i = 0; aImageTypes[i].usBitsPerPixel != 0; i++)
            AppendListItem(hwnd, ids.idImageType, aImageTypes[i].szName);
    if (scan.usImageType < CIMAGETYPES)
        SelectListRow(hwnd, ids.idImageType, scan.usImageType);

    SetSpin(hwnd, ids.idWidthPct, PCT_MIN, PCT_MAX, scan.usWidthPct);
    // Shows the stored length even when it is tied: the tie is applied by HandleScanControl, which
    // ignores this fill.
    SetSpin(hwnd, ids.idLengthPct, PCT_MIN, PCT_MAX, scan.usLengthPct);
    WinEnableControl(hwnd, ids.idLengthPct, !scan.fWidthEqLength);
    SetCheckBox(hwnd, ids.idWidthEqLength, scan.fWidthEqLength);

    const SPINLIMITS &limB = aSpinLimits[SPIN_BRIGHTNESS];
    const SPINLIMITS &limC = aSpinLimits[SPIN_CONTRAST];
    SetSpin(hwnd, ids.idBrightness, limB.sMin, limB.sMax, scan.sBrightness);
    SetSpin(hwnd, ids.idContrast, limC.sMin, limC.sMax, scan.sContrast);

    if (ids.idNegative) {
        SetCheckBox(hwnd, ids.idNegative, f.fNegative);
        SetCheckBox(hwnd, ids.idMirror, f.fMirror);
    }

    // The path, format and append flag lie in SETTINGS itself, outside the file block, so they
    // come from ps and not from f.
    if (usJobType == JT_FILE) {
        CHAR szPath[SAVEPATH_MAX];
        snprintf(szPath, sizeof(szPath), "%.*s", (int)sizeof(ps->szSavePath) - 1, ps->szSavePath);
        // Must come before the text: a PM entry field starts with a limit of 32 characters and
        // would cut a longer path.
        WinSendDlgItemMsg(hwnd, DID_SAVEPATH, EM_SETTEXTLIMIT, MPFROMSHORT(SAVEPATH_MAX - 1), MPVOID);
        WinSetDlgItemText(hwnd, DID_SAVEPATH, szPath);
        if (ListIsEmpty(hwnd, DID_SAVETYPE))
            for (ULONG i = 0; aSaveFormats[i].lFormat != 0; i++)
                AppendListItem(hwnd, DID_SAVETYPE, aSaveFormats[i].szName);
        if (ps->usSaveFormat < CSAVEFORMATS)
            SelectListRow(hwnd, DID_SAVETYPE, ps->usSaveFormat);
        SetCheckBox(hwnd, DID_SAVEAPPEND, ps->fAppend);
    }

    FillScanAreaList(hwnd, ids.idScanArea, scan.usScanArea);

    if (ids.idForceLogNote) {
        SetCheckBox(hwnd, ids.idForceLogNote, f.fForceLogNote);
        SetCheckBox(hwnd, ids.idPostToLog, f.fPostToLog);
    }
    if (ids.idPrinterText)
        SetPrinterText(hwnd, ids.idPrinterText, PrinterOfJobType(usJobType));
    if (ids.idPcl5)
        SetCheckBox(hwnd, ids.idPcl5, f.fPcl5);
    // A return added above this line would leave the flag set, and the width tie dead until
    // another fill runs to its end.
    fFillingSettingsDlg = FALSE;
}

// The save path of the Scans to File dialog into szSavePath and szSaveDir.
static void ReadSavePath(HWND hwnd)
{
    CHAR szPath[SAVEPATH_MAX];
    CHAR szCurDir[CCHMAXPATH];
    WinQueryDlgItemText(hwnd, DID_SAVEPATH, sizeof(szPath), szPath);
    size_t cch = strlen(szPath);
    while (cch > 1 && szPath[cch - 1] == '\\')
        szPath[--cch] = '\0';

    // Keeps the message and the fallback defined if CheckDirectory writes no directory.
    szCurDir[0] = '\0';
    BOOL fValid = CheckDirectory(szPath, szCurDir, sizeof(szCurDir)) != 0;
    if (!fValid) {
        CHAR szText[CCHMAXPATH + 40];
        snprintf(szText, sizeof(szText), "Will use current path instead - %s", szCurDir);
        WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, szText, "INVALID FILE PATH", 0, MB_OK | MB_ERROR);
        snprintf(szPath, sizeof(szPath), "%s", szCurDir);
        cch = strlen(szPath);
    }
    // A checked path needs two characters, the fallback only one. Anything shorter keeps the
    // earlier path, and the index cchDir - 1 below needs a string that is not empty.
    if (cch < (fValid ? 2u : 1u))
        return;

    snprintf(settingsLive.szSavePath, sizeof(settingsLive.szSavePath), "%s", szPath);
    // The directory keeps its backslash; a path too long for both is cut
    // before it rather than losing it.
    snprintf(szSaveDir, sizeof(szSaveDir), "%s", settingsLive.szSavePath);
    size_t cchDir = strlen(szSaveDir);
    // C:\SCANS has 8 characters: cchDir becomes 9, the backslash goes to index 8 and the zero to
    // index 9. With no room left cchDir stays, and the backslash replaces the last character.
    if (szSaveDir[cchDir - 1] != '\\') {
        if (cchDir + 1 < sizeof(szSaveDir))
            cchDir++;
        szSaveDir[cchDir - 1] = '\\';
        szSaveDir[cchDir] = '\0';
    }
}

static void ReadJobTypeDlg(HWND hwnd, USHORT usJobType, const JOBSETDLGIDS &ids)
{
    // Starting from the live block keeps the fields that this dialog has no control for.
    JOBFIELDS f = GetJobFields(&settingsLive, usJobType);
    SCANBLOCK &scan = f.scan;
    LONG lRow;

    // No selection gives a negative row and leaves the old value. The upper bound guards the table
    // index.
    if ((lRow = QueryListRow(hwnd, ids.idXRes)) >= 0 && lRow < CRESOLUTIONS)
        scan.usXRes = aResolutions[lRow].usDpi;
    if ((lRow = QueryListRow(hwnd, ids.idYRes)) >= 0 && lRow < CRESOLUTIONS)
        scan.usYRes = aResolutions[lRow].usDpi;
    if ((lRow = QueryListRow(hwnd, ids.idImageType)) >= 0 && lRow < CIMAGETYPES) {
        scan.usImageType = (USHORT)lRow;
        // Taken from the same row as the type; the two must change together.
        scan.usBitsPerPixel = aImageTypes[lRow].usBitsPerPixel;
    }
    scan.usWidthPct = (USHORT)QuerySpinClamped(hwnd, ids.idWidthPct, PCT_MIN, PCT_MAX);
    scan.usLengthPct = (USHORT)QuerySpinClamped(hwnd, ids.idLengthPct, PCT_MIN, PCT_MAX);
    scan.fWidthEqLength = QueryCheckBox(hwnd, ids.idWidthEqLength);
    const SPINLIMITS &limB = aSpinLimits[SPIN_BRIGHTNESS];
    const SPINLIMITS &limC = aSpinLimits[SPIN_CONTRAST];
    scan.sBrightness = (SHORT)QuerySpinClamped(hwnd, ids.idBrightness, limB.sMin, limB.sMax);
    scan.sContrast = (SHORT)QuerySpinClamped(hwnd, ids.idContrast, limC.sMin, limC.sMax);

    if (ids.idNegative) {
        f.fNegative = QueryCheckBox(hwnd, ids.idNegative);
        f.fMirror = QueryCheckBox(hwnd, ids.idMirror);
    }
    if (ids.idForceLogNote) {
        f.fForceLogNote = QueryCheckBox(hwnd, ids.idForceLogNote);
        f.fPostToLog = QueryCheckBox(hwnd, ids.idPostToLog);
    }
    if (ids.idPcl5)
        f.fPcl5 = QueryCheckBox(hwnd, ids.idPcl5);

    // These go straight into settingsLive, not through f, and so are stored before the block is.
    if (usJobType == JT_FILE) {
        if ((lRow = QueryListRow(hwnd, DID_SAVETYPE)) >= 0 && lRow < CSAVEFORMATS)
            settingsLive.usSaveFormat = (USHORT)lRow;
        ReadSavePath(hwnd);
        settingsLive.fAppend = QueryCheckBox(hwnd, DID_SAVEAPPEND);
    }
    if ((lRow = QueryListRow(hwnd, ids.idScanArea)) >= 0 && lRow < CPAPERSIZES)
        scan.usScanArea = (USHORT)lRow;

    // The queue name is Change's: the box may have shown, and the block may
    // have changed, since f was taken.
    JOBFIELDS now = GetJobFields(&settingsLive, usJobType);
    memcpy(f.szQueue, now.szQueue, sizeof(f.szQueue));
    PutJobFields(&settingsLive, usJobType, f);

    // The block must be in settingsLive by now: neither call is given f.
    ApplyJobTypeSettings();
    RefreshMainDlg();
}

// Change: the Select Printer dialog on the job type's printer record, then
// its queue and description, whether it was confirmed or not.
static void ChangePrinter(HWND hwnd, USHORT usJobType, const JOBSETDLGIDS &ids)
{
    PRINTERINFO *pprn = PrinterOfJobType(usJobType);
    if (!pprn)
        return;
    // Gets the global record itself, not a copy, and returns once the dialog is closed; the code
    // below then takes what the record holds.
    WinDlgBox(HWND_DESKTOP, hwnd, SelectPrinterDlgProc, NULLHANDLE, DLG_SELECTPRINTER, pprn);

    JOBFIELDS f = GetJobFields(&settingsLive, usJobType);
    // The stored name ends with a semicolon, so a queue named LASER is kept as "LASER;". strnlen
    // stops at the size of szQueue if it has no zero.
    snprintf(f.szQueue, sizeof(f.szQueue), "%.*s;", (int)strnlen(pprn->szQueue, sizeof(pprn->szQueue)),
             pprn->szQueue);
    // Takes effect in settingsLive at once, so cancelling the settings dialog afterwards does not
    // undo it.
    PutJobFields(&settingsLive, usJobType, f);
    SetPrinterText(hwnd, ids.idPrinterText, pprn);
}

// Width and "W=L": the length follows the width while they are tied.
static void HandleScanControl(HWND hwnd, const JOBSETDLGIDS &ids, USHORT id)
{
    if (fFillingSettingsDlg)
        return;
    // Setting the length below may notify this dialog again; its id is not one of these two, so
    // there is no loop.
    if (id != ids.idWidthPct && id != ids.idWidthEqLength)
        return;
    // With the box ticked, a width of 150 sets the length to 150; ticking the box copies the width
    // as well. Unticking leaves the length and only enables its field.
    BOOL fTied = QueryCheckBox(hwnd, ids.idWidthEqLength);
    if (fTied)
        WinSendDlgItemMsg(hwnd, ids.idLengthPct, SPBM_SETCURRENTVALUE,
                          MPFROMLONG(QuerySpinClamped(hwnd, ids.idWidthPct, PCT_MIN, PCT_MAX)), MPVOID);
    if (id == ids.idWidthEqLength)
        WinEnableControl(hwnd, ids.idLengthPct, !fTied);
}

// Shared by the job-type dialogs and All Jobs. pfnRead runs before WinDismissDlg, while the
// controls still hold the input. The dialog's result is 1 for both OK buttons and 0 for Cancel.
MRESULT SettingsFamilyProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, PFNFILLSETDLG pfnFill,
                           PFNREADSETDLG pfnRead)
{
    switch (msg) {
    case WM_COMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case DID_OKTHISJOB:
            pfnRead(hwnd);
            WinDismissDlg(hwnd, 1);
            return 0;
        case CMD_OKALLJOBS:
            pfnRead(hwnd);
            // Answering No still keeps the new settings live for this run; only the stored
            // defaults stay.
            if (AskChangeDefaults(hwnd))
                StoreAsDefaults(hwnd);
            WinDismissDlg(hwnd, 1);
            return 0;
        case CMD_SETRESET:
            // Resets the whole structure, not only this dialog's part, and at once: Cancel does
            // not bring the old values back.
            settingsLive = settingsBuiltIn;
            pfnFill(hwnd, &settingsLive);
            return 0;
        case DID_CANCEL:
            WinDismissDlg(hwnd, 0);
            return 0;
        }
        // Other commands stop here because WinDefDlgProc would dismiss the dialog on WM_COMMAND.
        return 0;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

static MRESULT JobTypeDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, USHORT usJobType,
                              const JOBSETDLGIDS &ids, PFNFILLSETDLG pfnFill, PFNREADSETDLG pfnRead)
{
    switch (msg) {
    case WM_INITDLG:
        CenterDialog(hwnd);
        // mp2 carries the creation parameter of the dialog call: the settings to show, or null for
        // the live ones. Reading back goes to settingsLive in either case.
        pfnFill(hwnd, mp2 ? (const SETTINGS *)PVOIDFROMMP(mp2) : &settingsLive);
        SetOpeningFocus(hwnd);
        return MRFROMLONG(TRUE);
    case WM_CONTROL:
        HandleScanControl(hwnd, ids, SHORT1FROMMP(mp1));
        return 0;
    case WM_COMMAND:
        // Change needs the job type and id table, which SettingsFamilyProc does not get, so it is
        // handled here. Dialogs without the button swallow the command.
        if (SHORT1FROMMP(mp1) == CMD_CHANGEPRINTER) {
            if (ids.idChange)
                ChangePrinter(hwnd, usJobType, ids);
            return 0;
        }
        break;
    }
    return SettingsFamilyProc(hwnd, msg, mp1, mp2, pfnFill, pfnRead);
}

// These pairs fix the job type and its id table, giving the function shapes SettingsFamilyProc can
// call back. Type and table must be paired alike in the fill, the read and the dialog procedure.
void FillCopyingSettingsDlg(HWND hwnd, const SETTINGS *ps) { FillJobTypeDlg(hwnd, JT_COPY, idsCopySettings, ps); }
void ReadCopyingSettingsDlg(HWND hwnd) { ReadJobTypeDlg(hwnd, JT_COPY, idsCopySettings); }
void FillFaxSettingsDlg(HWND hwnd, const SETTINGS *ps) { FillJobTypeDlg(hwnd, JT_FAX, idsFaxSettings, ps); }
void ReadFaxSettingsDlg(HWND hwnd) { ReadJobTypeDlg(hwnd, JT_FAX, idsFaxSettings); }
void FillFileSettingsDlg(HWND hwnd, const SETTINGS *ps) { FillJobTypeDlg(hwnd, JT_FILE, idsFileSettings, ps); }
void ReadFileSettingsDlg(HWND hwnd) { ReadJobTypeDlg(hwnd, JT_FILE, idsFileSettings); }
void FillUserSettingsDlg(HWND hwnd, const SETTINGS *ps) { FillJobTypeDlg(hwnd, JT_USER, idsUserSettings, ps); }
void ReadUserSettingsDlg(HWND hwnd) { ReadJobTypeDlg(hwnd, JT_USER, idsUserSettings); }
void FillViewSettingsDlg(HWND hwnd, const SETTINGS *ps) { FillJobTypeDlg(hwnd, JT_VIEW, idsViewSettings, ps); }
void ReadViewSettingsDlg(HWND hwnd) { ReadJobTypeDlg(hwnd, JT_VIEW, idsViewSettings); }

MRESULT EXPENTRY CopyingSettingsDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return JobTypeDlgProc(hwnd, msg, mp1, mp2, JT_COPY, idsCopySettings, FillCopyingSettingsDlg,
                          ReadCopyingSettingsDlg);
}
MRESULT EXPENTRY FaxSettingsDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return JobTypeDlgProc(hwnd, msg, mp1, mp2, JT_FAX, idsFaxSettings, FillFaxSettingsDlg, ReadFaxSettingsDlg);
}
MRESULT EXPENTRY FileSettingsDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return JobTypeDlgProc(hwnd, msg, mp1, mp2, JT_FILE, idsFileSettings, FillFileSettingsDlg,
                          ReadFileSettingsDlg);
}
MRESULT EXPENTRY UserSettingsDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return JobTypeDlgProc(hwnd, msg, mp1, mp2, JT_USER, idsUserSettings, FillUserSettingsDlg,
                          ReadUserSettingsDlg);
}
MRESULT EXPENTRY ViewSettingsDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return JobTypeDlgProc(hwnd, msg, mp1, mp2, JT_VIEW, idsViewSettings, FillViewSettingsDlg,
                          ReadViewSettingsDlg);
}

// ---------------------------------------------------------------------------
// All Jobs (106).

void FillAllJobsSettingsDlg(HWND hwnd, const SETTINGS *ps)
{
    fFillingSettingsDlg = TRUE;
    SetSpin(hwnd, DID_ALLCOPIES, COPIES_MIN, COPIES_MAX, ps->usCopies);
    // The four preset ids must be consecutive, counting up from DID_ALLPRESET1.
    for (ULONG i = 0; i < 4; i++)
        SetSpin(hwnd, DID_ALLPRESET1 + i, PCT_MIN, PCT_MAX, ps->ausPresets[i]);
    if (ListIsEmpty(hwnd, DID_ALLSCANAREA))
        FillPaperSizeList(hwnd, FALSE);
    SetCheckBox(hwnd, DID_ALLCOLLATE, ps->fCollate);
    SetCheckBox(hwnd, DID_ALLTWOSIDEDSCAN, ps->fTwoSidedScan);
    SetCheckBox(hwnd, DID_ALLTWOSIDEDPRINT, ps->fTwoSidedPrint);
    SetCheckBox(hwnd, DID_ALLNEGATIVE, ps->fNegativeOther);
    SetCheckBox(hwnd, DID_ALLMIRROR, ps->fMirrorOther);
    SetCheckBox(hwnd, DID_SAMESCANAREA, ps->fSameScanArea);
    if (ps->usScanAreaAll < CPAPERSIZES)
        SelectListRow(hwnd, DID_ALLSCANAREA, ps->usScanAreaAll);
    // The list counts only while one area is shared; disabled, it still shows the stored row.
    WinEnableControl(hwnd, DID_ALLSCANAREA, ps->fSameScanArea != 0);
    fFillingSettingsDlg = FALSE;
}

void ReadAllJobsSettingsDlg(HWND hwnd)
{
    SETTINGS &s = settingsLive;
    s.usCopies = (USHORT)QuerySpinClamped(hwnd, DID_ALLCOPIES, COPIES_MIN, COPIES_MAX);
    s.fCollate = QueryCheckBox(hwnd, DID_ALLCOLLATE);
    s.fTwoSidedScan = QueryCheckBox(hwnd, DID_ALLTWOSIDEDSCAN);
    s.fTwoSidedPrint = QueryCheckBox(hwnd, DID_ALLTWOSIDEDPRINT);
    s.fNegativeOther = QueryCheckBox(hwnd, DID_ALLNEGATIVE);
    s.fMirrorOther = QueryCheckBox(hwnd, DID_ALLMIRROR);
    for (ULONG i = 0; i < 4; i++)
        s.ausPresets[i] = (USHORT)QuerySpinClamped(hwnd, DID_ALLPRESET1 + i, PCT_MIN, PCT_MAX);
    s.fSameScanArea = QueryCheckBox(hwnd, DID_SAMESCANAREA);
    LONG lRow = QueryListRow(hwnd, DID_ALLSCANAREA);
    // Only a ticked box spreads the row: choosing row 2 writes 2 to usScanAreaAll, the five job
    // blocks and cur. Unticked, each block keeps its own area.
    if (s.fSameScanArea && lRow >= 0 && lRow < CPAPERSIZES) {
        USHORT usRow = (USHORT)lRow;
        s.usScanAreaAll = usRow;
        s.view.scan.usScanArea = usRow;
        s.user.scan.usScanArea = usRow;
        s.file.scan.usScanArea = usRow;
        s.fax.scan.usScanArea = usRow;
        s.copy.scan.usScanArea = usRow;
        s.cur.scan.usScanArea = usRow;
    }
    RefreshMainDlg();
}

MRESULT EXPENTRY AllJobsSettingsDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG:
        CenterDialog(hwnd);
        FillAllJobsSettingsDlg(hwnd, mp2 ? (const SETTINGS *)PVOIDFROMMP(mp2) : &settingsLive);
        SetOpeningFocus(hwnd);
        return MRFROMLONG(TRUE);
    case WM_CONTROL:
        if (SHORT1FROMMP(mp1) == DID_SAMESCANAREA && !fFillingSettingsDlg)
            WinEnableControl(hwnd, DID_ALLSCANAREA, QueryCheckBox(hwnd, DID_SAMESCANAREA));
        return 0;
    }
    // Commands take the same path as in the job-type dialogs, with this dialog's own fill and
    // read.
    return SettingsFamilyProc(hwnd, msg, mp1, mp2, FillAllJobsSettingsDlg, ReadAllJobsSettingsDlg);
}
