// Filling a job record from the live settings, and naming save files.
#include "copier/job.h"

#include "copier/mainctl.h"
#include "copier/panel.h"
#include "copier/settings.h"
#include "copier/tables.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

// Turns the live settings into a job record and works out the name of the next save file.
// InitJobFromSettings lays down a baseline from the current settings block, then FillAutomatic or
// FillFromJobType overrides parts of it, and the values that depend on the outcome (data type,
// page geometry, PCL, inversion) come last, so the order of its steps matters. The shared state is
// settingsLive, the printer records and the save-name globals. The naming half either reuses or
// counts on the chosen file name, or builds a first name in the best directory it can find.
#define TWIPS_PER_INCH 1440
// A printer that reports no forms prints on US Letter.
#define DEFAULT_PAGE_WIDTH_MM 216
#define DEFAULT_PAGE_HEIGHT_MM 279

// Builds a 16.16 fixed-point number: whole inches in the high half, the rounded fraction in
// 1/65536 inch in the low half. 216 mm is 8.5039 inches, which gives 8 and 33026.
static FIXED MmToFixedInches(LONG lMm)
{
    double dInches = (double)lMm / 25.4;
    USHORT usInt = (USHORT)(LONG)dInches;
    USHORT usFrac = (USHORT)(LONG)((dInches - (double)usInt) * 65536.0 + 0.5);
    return MAKEFIXED(usInt, usFrac);
}

static LONG FixedInchesToTwips(FIXED fx)
{
    // The fraction is multiplied before the shift, so it keeps its precision; at most 65535 *
    // 1440, it fits 32 bits. The result is cut, not rounded: 8 and 33026 give 11520 + 725 = 12245
    // twips.
    return (LONG)FIXEDINT(fx) * TWIPS_PER_INCH + (LONG)(((ULONG)FIXEDFRAC(fx) * TWIPS_PER_INCH) >> 16);
}

static USHORT BitsOfImageType(USHORT usRow)
{
    // A row beyond the table counts as one bit per pixel, and likewise as data type 0 below, so a
    // bad setting never indexes past aImageTypes.
    return usRow < CIMAGETYPES ? aImageTypes[usRow].usBitsPerPixel : 1;
}

static USHORT DataTypeOfImageType(USHORT usRow)
{
    return usRow < CIMAGETYPES ? aImageTypes[usRow].usDataType : 0;
}

// Leaves usBitsPerPixel alone. A caller that doesn't set it keeps the depth InitJobFromSettings
// derived from the current block's image type.
static void TakeScanParameters(JOBATTR *pja, const SCANBLOCK *pScan)
{
    pja->usImageType = pScan->usImageType;
    pja->usScaleY = pScan->usLengthPct;
    pja->usScaleX = pScan->usWidthPct;
    pja->usResY = pScan->usYRes;
    pja->usResX = pScan->usXRes;
    pja->sBrightness = pScan->sBrightness;
    pja->sContrast = pScan->sContrast;
    pja->usScanArea = pScan->usScanArea;
}

// The settings' queue fields need not end in a NUL.
static void TakeQueue(JOBATTR *pja, const CHAR *pchQueue, size_t cbField)
{
    size_t cch = strnlen(pchQueue, cbField);
    // Longer names are cut to 15 characters, which leaves room for the NUL in the 16-byte field.
    if (cch >= sizeof(pja->szQueue))
        cch = sizeof(pja->szQueue) - 1;
    memcpy(pja->szQueue, pchQueue, cch);
    pja->szQueue[cch] = '\0';
}

static void TakePrinter(JOBATTR *pja, PRINTERINFO *pPrinter, const CHAR *pchQueue, size_t cbField)
{
    pja->pPrinter = pPrinter;
    TakeQueue(pja, pchQueue, cbField);
}

// Fax pages always go to the fax printer as plain raster.
static void TakeFaxPrinter(JOBATTR *pja)
{
    TakePrinter(pja, &prnFax, settingsLive.fax.szQueue, sizeof(settingsLive.fax.szQueue));
    pja->fPcl = 0;
}

static BOOL IsFaxCommand(USHORT usCommand)
{
    return usCommand == CMD_FAX || usCommand == CMD_FAXFILE || usCommand == CMD_VIEWFAX;
}

// Table A: under the automatic job type the command picks the block.
static void FillAutomatic(JOBATTR *pja, USHORT usCommand)
{
    SETTINGS &s = settingsLive;
    switch (usCommand) {
    case CMD_COPY:
        TakeScanParameters(pja, &s.copy.scan);
        TakePrinter(pja, &prnCopy, s.copy.szQueue, sizeof(s.copy.szQueue));
        pja->fPcl = s.copy.fPcl5;
        pja->usBitsPerPixel = s.copy.scan.usBitsPerPixel;
        break;
    case CMD_FAX:
        TakeScanParameters(pja, &s.fax.scan);
        TakeFaxPrinter(pja);
        pja->usBitsPerPixel = s.fax.scan.usBitsPerPixel;
        break;
    // No printer is taken here, so the record keeps the one of the current block.
    case CMD_SCANTOFILE:
        TakeScanParameters(pja, &s.file.scan);
        pja->fPcl = s.file.fPcl5;
        pja->usBitsPerPixel = s.file.scan.usBitsPerPixel;
        break;
    case CMD_PRINTFILE:
    case CMD_VIEWPRINT:
        TakeScanParameters(pja, &s.file.scan);
        TakePrinter(pja, &prnCopy, s.copy.szQueue, sizeof(s.copy.szQueue));
        // The viewer's image is a picture, never printer data: it is drawn
        // whatever PCL5+ says (sent raw, the file it came from would print as
        // garbage, and a scan or a capture has no file at all).
        if (usCommand == CMD_VIEWPRINT)
            pja->fPcl = 0;
        break;
    case CMD_FAXFILE:
    case CMD_VIEWFAX:
        TakeScanParameters(pja, &s.file.scan);
        TakeFaxPrinter(pja);
        break;
    case CMD_PREVIEW:
    case CMD_SCANVIEW:
    case CMD_PREVIEWSCAN:
    case CMD_FINALSCAN:
        TakeScanParameters(pja, &s.view.scan);
        pja->fPcl = s.view.fPcl5;
        pja->usBitsPerPixel = BitsOfImageType(s.view.scan.usImageType);
        // Writes the derived depth back into the live settings, so filling a job for the viewer
        // also changes the view block.
        s.view.scan.usBitsPerPixel = pja->usBitsPerPixel;
        break;
    // Other commands keep the PCL flag, depth and printer of the baseline.
    default:
        TakeScanParameters(pja, &s.cur.scan);
        break;
    }
}

// Table B: the current block scans; command and job type pick the printer.
static void FillFromJobType(JOBATTR *pja, USHORT usCommand)
{
    SETTINGS &s = settingsLive;
    TakeScanParameters(pja, &s.cur.scan);
    // A fax command wins over the job type, and the fax job type over the command; either way the
    // PCL flags of the job types below are not looked at.
    if (IsFaxCommand(usCommand) || s.usJobType == JT_FAX) {
        TakeFaxPrinter(pja);
        return;
    }
    switch (s.usJobType) {
    case JT_COPY:
        TakePrinter(pja, &prnCopy, s.copy.szQueue, sizeof(s.copy.szQueue));
        pja->fPcl = s.cur.fPcl5;
        break;
    // File jobs print on the copy printer and its queue, but follow the PCL flag of the file
    // block.
    case JT_FILE:
        TakePrinter(pja, &prnCopy, s.copy.szQueue, sizeof(s.copy.szQueue));
        pja->fPcl = s.file.fPcl5;
        break;
    case JT_USER:
        TakePrinter(pja, &prnUser, s.user.szQueue, sizeof(s.user.szQueue));
        pja->fPcl = s.user.fPcl5;
        break;
    case JT_VIEW:
        TakePrinter(pja, &prnView, s.view.szQueue, sizeof(s.view.szQueue));
        pja->fPcl = s.view.fPcl5;
        break;
    default:
        break;
    }
}

static void SetPageGeometry(JOBATTR *pja)
{
    LONG lWidthMm = DEFAULT_PAGE_WIDTH_MM, lHeightMm = DEFAULT_PAGE_HEIGHT_MM;
    // The defaults are set again inside because the query may have changed one or both values
    // before it failed or gave a size that is not positive. Width and height are replaced
    // together, never mixed with a reported one.
    if (!pja->pPrinter || !QueryFirstFormSize(pja->pPrinter, &lWidthMm, &lHeightMm) || lWidthMm <= 0 ||
        lHeightMm <= 0) {
        lWidthMm = DEFAULT_PAGE_WIDTH_MM;
        lHeightMm = DEFAULT_PAGE_HEIGHT_MM;
    }
    pja->fxMarginLeft = pja->fxMarginRight = pja->fxMarginTop = pja->fxMarginBottom = 0;
    pja->fxPageWidth = MmToFixedInches(lWidthMm);
    pja->fxPageHeight = MmToFixedInches(lHeightMm);
    // With all margins 0 the printable area is the whole page: the default 216 x 279 mm gives
    // 12245 x 15817 twips.
    pja->cxPrintable = FixedInchesToTwips(pja->fxPageWidth - pja->fxMarginLeft - pja->fxMarginRight);
    pja->cyPrintable = FixedInchesToTwips(pja->fxPageHeight - pja->fxMarginTop - pja->fxMarginBottom);
}

void InitJobFromSettings(JOBATTR *pja, USHORT usCommand)
{
    SETTINGS &s = settingsLive;

    // Fills with blanks, not zeros: a flag that no later step sets would read as 0x20202020, which
    // counts as true. A new field in JOBATTR therefore needs its own assignment here. chInput and
    // chOutput stay blank for the caller to fill.
    memset(pja, ' ', sizeof(*pja));
    pja->hfScanner = 0;
    // Clears the run of fields from cbLine to cResult in one go, relying on their order in
    // JOBATTR. A counter declared outside that run would start at 0x2020 (8224).
    memset(&pja->cbLine, 0, offsetof(JOBATTR, cResult) + sizeof(pja->cResult) - offsetof(JOBATTR, cbLine));
    pja->cFiles = 0;
    // Text fields that no step fills must still be texts.
    pja->szCurFile[0] = '\0';
    pja->szQueue[0] = '\0';
    pja->pPrinter = nullptr;
    pja->cxImage = pja->cyImage = 0;
    pja->ulXPelsPerMeter = pja->ulYPelsPerMeter = 0;

    // Baseline from the current block. It must precede the two fill functions, which override only
    // some of these fields.
    pja->fPcl = s.cur.fPcl5;
    pja->usBitsPerPixel = BitsOfImageType(s.cur.scan.usImageType);
    TakePrinter(pja, PrinterFromRole(s.cur.pPrinter), s.cur.szQueue, sizeof(s.cur.szQueue));

    if (s.usJobType == JT_AUTOMATIC)
        FillAutomatic(pja, usCommand);
    else
        FillFromJobType(pja, usCommand);

    pja->usFormat = s.usSaveFormat;
    pja->fCollate = s.fCollate;
    pja->fMirror = s.cur.fMirror;
    pja->fScanOptionB = s.fScanOptionB;
    pja->usQuality = 1;
    pja->usCommand = usCommand;
    pja->fAppend = pja->fMultiPageFile = pja->fFax = pja->fCancel = 0;
    pja->fTwoSidedScan = pja->fTwoSidedPrint = pja->fSecondSides = 0;
    pja->lFeederReply = 0;
    pja->fAskMore = pja->fSidesPrompted = pja->fOddPages = pja->fScanFinished = 0;
    pja->szNote[0] = '\0';
    pja->hdcPrinter = pja->hdcMemory = 0;
    pja->hpsPrinter = pja->hpsMemory = 0;
    pja->hbm4Printer = 0;
    pja->pszDocName = "Quillmar/2";
    pja->ulFileMode = 0;

    pja->usDataType = DataTypeOfImageType(pja->usImageType);

    // The save dialog's depth replaces the one of the image type, so this has to follow the lookup
    // above. Depths below 4 give data type 0, 4 to 23 give 4, and 24 or more give 5; 8 bits thus
    // become type 4.
    if (usCommand == CMD_SCANTOFILE) {
        pja->usBitsPerPixel = (USHORT)lSaveBits;
        pja->usDataType = lSaveBits < 4 ? 0 : lSaveBits < 24 ? 4 : 5;
    }

    switch (usCommand) {
    case CMD_PRINTFILE:
    case CMD_FAXFILE:
        pja->cFiles = (USHORT)fildPrintFiles.ulFQFCount;
        [[fallthrough]];
    case CMD_COPY:
    case CMD_FAX:
    case CMD_VIEWFAX:
    case CMD_VIEWPRINT:
        SetPageGeometry(pja);
        break;
    // The remaining commands put nothing on a page here, so their geometry is zero.
    default:
        pja->fxPageWidth = pja->fxPageHeight = 0;
        pja->fxMarginLeft = pja->fxMarginRight = pja->fxMarginTop = pja->fxMarginBottom = 0;
        pja->cxPrintable = pja->cyPrintable = 0;
        break;
    }

    // Only row 0 of aImageTypes may keep PCL. This has to come before fInvert, which depends on
    // the final flag.
    if (pja->usImageType != 0)
        pja->fPcl = 0;
    // The two output roads have opposite polarity: with the negative setting off, PCL gives 0 and
    // raster gives 1; with it on, 1 and 0. The current block's setting counts, whichever block
    // supplied the scan parameters.
    pja->fInvert = pja->fPcl ? (s.cur.fNegative ? 1 : 0) : (s.cur.fNegative ? 0 : 1);
}

// Has to run after InitJobFromSettings, which clears fFax, the two-sided flag and the copy counts
// set here.
void SetFaxJobDefaults(JOBATTR *pja)
{
    pja->fPcl = 0;
    pja->fAppend = 0;
    pja->fMultiPageFile = 0;
    pja->fFax = 1;
    pja->fTwoSidedScan = settingsLive.fTwoSidedScan;
    pja->cCopies = 1;
    pja->cPasses = 1;
    pja->chOutput = JOBOUT_FAX;
}

void GetCurrentDirPath(PSZ pszPath, ULONG cbPath)
{
    if (cbPath == 0)
        return;
    pszPath[0] = '\0';
    ULONG ulDisk = 0, ulLogical = 0;
    // A size below 5 must be refused before the subtraction below, which would wrap around in an
    // unsigned type. The caller then gets an empty string, as with a failed drive query.
    if (DosQueryCurrentDisk(&ulDisk, &ulLogical) != 0 || ulDisk < 1 || ulDisk > 26 || cbPath < 5)
        return;
    CHAR szDir[CCHMAXPATH];
    ULONG cbDir = cbPath - 5 < sizeof(szDir) ? cbPath - 5 : sizeof(szDir);
    szDir[0] = '\0';
    // If only the directory query fails, the root of the drive is still returned: drive 3 gives
    // "C:\".
    if (DosQueryCurrentDir(0, (PBYTE)szDir, &cbDir) != 0)
        szDir[0] = '\0';
    szDir[sizeof(szDir) - 1] = '\0';
    snprintf(pszPath, cbPath, "%c:\\%s", (char)('A' + ulDisk - 1), szDir);
}

static BOOL IsDigit(CHAR ch)
{
    return ch >= '0' && ch <= '9';
}

// Counts the three digits before ".ext" on by one; FALSE when they are not
// there or would pass 999.
static BOOL CountSaveNameOn(PSZ pszName)
{
    size_t cch = strlen(pszName);
    // Seven characters are the least that hold three digits, the dot and a three-letter extension.
    // Extensions of other lengths are refused.
    if (cch < 7 || pszName[cch - 4] != '.')
        return FALSE;
    PSZ pchCounter = pszName + cch - 7;
    // Three digits are never a separator, so the count stays in the name.
    for (PSZ p = pchCounter; p < pszName + cch - 4; p++)
        if (!IsDigit(*p))
            return FALSE;
    // Checked before anything is changed, so a refused name stays intact and the loop below always
    // finds a digit to raise.
    if (pchCounter[0] == '9' && pchCounter[1] == '9' && pchCounter[2] == '9')
        return FALSE;
    // Adds one from the right with carry: "199" turns its two nines to 0 and raises the 1, giving
    // "200".
    for (int i = 2; i >= 0; i--) {
        if (pchCounter[i] < '9') {
            pchCounter[i]++;
            break;
        }
        pchCounter[i] = '0';
    }
    return TRUE;
}

BOOL BuildNextSaveFileName(PSZ pszName)
{
    size_t cchSave = strnlen(szSaveFile, sizeof(szSaveFile));
    if (cchSave > 0 && cchSave < SAVENAME_MAX) {
        // Works on a copy; szSaveFile itself is not counted on, so a second call gives the same
        // name until someone stores the new one there.
        memcpy(pszName, szSaveFile, cchSave + 1);
        // Pages are appended only to a file that holds many; any other
        // format counts on as without Append.
        if ((settingsLive.fAppend && SaveFormatHoldsPages(lSaveFormatRow)) || CountSaveNameOn(pszName))
            return TRUE;
        pszName[0] = '\0';
        return FALSE;
    }

    CHAR szDir[SAVENAME_MAX];
    size_t cchSaveDir = strnlen(szSaveDir, sizeof(szSaveDir));
    size_t cchPath = strnlen(settingsLive.szSavePath, sizeof(settingsLive.szSavePath));
    // Order of preference: the chosen save directory, the path from the settings, then the current
    // directory. Empty or overlong entries are passed over.
    if (cchSaveDir > 0 && cchSaveDir < sizeof(szDir)) {
        memcpy(szDir, szSaveDir, cchSaveDir + 1);
    } else if (cchPath > 0 && cchPath < sizeof(szDir)) {
        CHAR szPath[SAVENAME_MAX];
        memcpy(szPath, settingsLive.szSavePath, cchPath);
        szPath[cchPath] = '\0';
        CHAR szCurDir[SAVENAME_MAX] = "";
        if (CheckDirectory(szPath, szCurDir, sizeof(szCurDir)))
            snprintf(szDir, sizeof(szDir), "%s", szPath);
        else
            snprintf(szDir, sizeof(szDir), "%s", szCurDir);
    } else {
        GetCurrentDirPath(szDir, sizeof(szDir));
    }

    size_t cchDir = strlen(szDir);
    // A root such as "C:\" already ends in a backslash and gets no second one.
    PCSZ pszSep = cchDir > 0 && szDir[cchDir - 1] == '\\' ? "" : "\\";
    int cch = snprintf(pszName, SAVENAME_MAX, "%s%sQuill001.%s", szDir, pszSep,
                       settingsLive.usSaveFormat < CSAVEFORMATS ? aSaveFormats[settingsLive.usSaveFormat].szExt : aSaveFormats[0].szExt);
    // snprintf returns the length the full name needs, so 260 or more means it was cut; a cut name
    // is dropped.
    if (cch < 0 || cch >= SAVENAME_MAX) {
        pszName[0] = '\0';
        return FALSE;
    }
    return TRUE;
}
