// The save-format table and the "Select Filename & Format" dialog.
#include "copier/saveformat.h"

#include "copier/job.h"
#include "copier/mainctl.h"
#include "copier/pclwrite.h"
#include "copier/settings.h"
#include "copier/tables.h"
#include "dos/dos.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Asks the user for a file name, format, depth and quality, and saves images in the chosen format.
// The row number ties the parts together: a position in aSaveFormats is also the position in the
// dialog's format list, and selecting one refills the depth list, exchanges the name's extension
// and switches the quality field. OK checks the entries and leaves the result in globals, which
// are to be used only when RunSaveFormatDlg returns TRUE. For files with several pages,
// QueryAppendPage finds the next page number and SaveImagePage writes under it, both by way of the
// image library's stored options.
#define M1 BPPMASK_1
#define M4 BPPMASK_4
#define M8 BPPMASK_8
#define M16 BPPMASK_16
#define M24 BPPMASK_24
#define M32 BPPMASK_32

// Each row holds the format code, list text, allowed depths, extension and whether a file takes
// several pages. The row with code 0 ends the loops, so no format may use that code, and
// CSAVEFORMATS must be the number of rows before it. The settings hold a row number, so moving
// rows changes what a stored setting means.
const SAVEFORMAT aSaveFormats[CSAVEFORMATS + 1] = {
    {74, "BMP [OS/2 2.x +]", M1 | M4 | M8 | M24, "BMP", 0},
    {6, "BMP [Windows]", M1 | M4 | M8 | M24, "BMP", 0},
    {14, "BMP [OS/2 1.x]", M1 | M4 | M8 | M24, "BMP", 0},
    {50, "CALS Raster", M1, "CAL", 0},
    {25, "CCITT", M1, "TIF", 0},
    {27, "CCITT Group 3 1dim", M1, "TIF", 1},
    {28, "CCITT_Group 3 2dim", M1, "TIF", 1},
    {29, "CCITT Group 4", M1, "TIF", 1},
    {5, "CMP [Lead]", M8 | M24, "CMP", 0},
    {26, "CMP [Lead 1-bit]", M1, "CMP", 0},
    {16, "EPS [PostScript]", M8, "EPS", 0},
    {73, "IBM IOCA (MO:DCA) Group 4", M1, "ICA", 0},
    {79, "IBM IOCA Group 4", M1, "ICA", 0},
    {52, "IMG [DRI GEM]", M1, "IMG", 0},
    {10, "JFIF", M24, "JFF", 0},
    {21, "JFIF [Lead 1]", M24, "JFF", 0},
    {23, "JFIF [Lead 2]", M24, "JFF", 0},
    {11, "JTIF [JPEG]", M24, "JTF", 0},
    {22, "JTIF [Lead 1]", M24, "JTF", 0},
    {24, "JTIF [Lead 2]", M24, "JTF", 0},
    {51, "MAC [MacPaint]", M1, "MAC", 0},
    {53, "MSP [MSFT Paint]", M1, "MSP", 0},
    {999, "PCL [HP PCL5]", M1, "PCL", 1},
    {56, "PCT [Macintosh]", M1 | M4 | M8 | M24, "PCT", 0},
    {1, "PCX [ZSoft]", M1 | M4 | M8 | M24, "PCX", 1},
    {75, "PNG [replaces GIF]", M1 | M4 | M8 | M24, "PNG", 0},
    {76, "PSD [Photoshop 3.0]", M1 | M8 | M24, "PSD", 0},
    {55, "RAS [Sun]", M1 | M4 | M8 | M24 | M32, "RAS", 0},
    {4, "TGA [Targa]", M8 | M16 | M24 | M32, "TGA", 0},
    {3, "TIFF", M1 | M8 | M16 | M24, "TIF", 1},
    {17, "TIFF LZW", M1 | M8 | M16 | M24, "TIF", 0},
    {15, "Windows Metafile", M8 | M24, "WMF", 0},
    {69, "WinFax Group 3 [Delrina]", M1, "WFX", 1},
    {70, "WinFax Group 4 [Delrina]", M1, "WFX", 1},
    {54, "WPG [WordPerfect]", M1 | M4 | M8, "WPG", 0},
    {0, "", 0, "", 0},
};

CHAR szSaveFile[SAVEFILE_MAX];
LONG lSaveFormat;
LONG lSaveBits;
LONG lSaveQuality;
LONG lSaveFormatRow;
LONG lSaveExisting;

namespace {

// Index n belongs to mask bit n, here and in apszBitsTexts, so both must keep the same order.
const LONG alMaskBits[] = {1, 4, 8, 16, 24, 32};
// The number comes first because SaveFormatOk reads the depth back with atol: "24 BPP" gives 24.
const PCSZ apszBitsTexts[] = {"1 BPP", "4 BPP", "8 BPP", "16 BPP", "24 BPP", "32 BPP"};
#define CMASKBITS 6

// The slot's format code is one byte: 999 has no row that it can find.
#define FORMATCODE(l) ((BYTE)((l) & 0xff))

// The answer is 16 bits wide; the cast to SHORT turns 0xFFFF, no selection, into -1, for which the
// callers test.
LONG QuerySelection(HWND hwndDlg, ULONG id)
{
    return (LONG)(SHORT)(ULONG)(uintptr_t)WinSendDlgItemMsg(hwndDlg, id, LM_QUERYSELECTION,
                                                            MPFROMSHORT(LIT_FIRST), 0);
}

SAVEDLGREC *DlgRecord(HWND hwnd)
{
    return (SAVEDLGREC *)WinQueryWindowPtr(hwnd, QWL_USER);
}

// Does nothing until SaveFormatInit has stored the record, or while no row is selected. A name
// that cannot take the new extension stays as it was, and the message box appears only for a
// selection, not for the list's other notices.
void FormatChanged(HWND hwnd, USHORT usNotify)
{
    SAVEDLGREC *p = DlgRecord(hwnd);
    LONG lRow = QuerySelection(hwnd, DID_SAVEFORMATS);
    if (!p || lRow < 0 || lRow >= CSAVEFORMATS)
        return;
    FillBitsPerPixelList(hwnd, aSaveFormats[lRow].usBppMask);
    SelectBitsPerPixel(hwnd, p->fi.lBitsPerPixel);

    CHAR szName[SAVEFILE_MAX];
    WinQueryDlgItemText(hwnd, DID_SAVENAME, sizeof(szName), szName);
    if (SetFormatExtension(szName, (ULONG)lRow, sizeof(szName)))
        WinSetDlgItemText(hwnd, DID_SAVENAME, szName);
    else if (usNotify == LN_SELECT)
        WinMessageBox(HWND_DESKTOP, hwnd, "File name too long for this format's extension.", "ERROR", 0,
                      MB_OK | MB_ERROR);
    WinEnableControl(hwnd, DID_SAVEQUALITY, FormatTakesQuality(aSaveFormats[lRow].lFormat));
}

// OK: the choices are stored first, also when the dialog then stays.
void SaveFormatOk(HWND hwnd)
{
    WinQueryDlgItemText(hwnd, DID_SAVENAME, sizeof(szSaveFile), szSaveFile);
    lSaveFormatRow = QuerySelection(hwnd, DID_SAVEFORMATS);
    if (lSaveFormatRow < 0 || lSaveFormatRow >= CSAVEFORMATS)
        lSaveFormatRow = 0;
    lSaveFormat = aSaveFormats[lSaveFormatRow].lFormat;
    CHAR szBits[16] = "";
    LONG lBitsItem = QuerySelection(hwnd, DID_SAVEBITS);
    if (lBitsItem >= 0)
        WinSendDlgItemMsg(hwnd, DID_SAVEBITS, LM_QUERYITEMTEXT, MPFROM2SHORT(lBitsItem, sizeof(szBits)),
                          MPFROMP(szBits));
    lSaveBits = atol(szBits);
    lSaveQuality = QueryQualityFactor(hwnd);

    if (!QualityInRange(lSaveFormat, lSaveQuality)) {
        WinAlarm(HWND_DESKTOP, WA_ERROR);
        WinMessageBox(HWND_DESKTOP, hwnd, "Q Factor out of range", "ERROR", 0, MB_OK);
        WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwnd, DID_SAVEQUALITY));
        return;
    }

    lSaveExisting = SAVEEXIST_NEW;
    FILESTATUS3 fs;
    if (szSaveFile[0] && DosQueryPathInfo(szSaveFile, FIL_STANDARD, &fs, sizeof(fs)) == NO_ERROR) {
        // PCL5+ does not make a picture format hold pages.
        BOOL fAppend = settingsLive.fAppend && SaveFormatHoldsPages(lSaveFormatRow);
        CHAR szText[64];
        snprintf(szText, sizeof(szText), "File already exists.  %s", fAppend ? "Append to it?" : "Overwrite it?");
        if (WinMessageBox(HWND_DESKTOP, hwnd, szText, "Warning", 0, MB_OKCANCEL) != MBID_OK)
            return;
        lSaveExisting = fAppend ? SAVEEXIST_APPEND : SAVEEXIST_OVERWRITE;
    }
    WinDismissDlg(hwnd, 1);
}

// The record is stored first, because filling the format list and selecting in it can send notices
// to FormatChanged, which needs it.
void SaveFormatInit(HWND hwnd, SAVEDLGREC *p)
{
    WinSetWindowPtr(hwnd, QWL_USER, p);
    CHAR szName[SAVEFILE_MAX] = "";
    BuildNextSaveFileName(szName);
    szName[sizeof(szName) - 1] = '\0';

    USHORT usRow = settingsLive.usSaveFormat < CSAVEFORMATS ? settingsLive.usSaveFormat : 0;
    // Only the low byte is kept: 999 becomes 231, which no row has, so lRow stays -1 and the first
    // row is selected.
    p->fi.bFormat = FORMATCODE(aSaveFormats[usRow].lFormat);
    if (p->fi.bFormat == LFMT_CMP && p->fi.lBitsPerPixel == 1)
        p->fi.bFormat = LFMT_LEAD1BIT;

    // One less than the buffer: the name must keep its terminating zero.
    WinSendDlgItemMsg(hwnd, DID_SAVENAME, EM_SETTEXTLIMIT, MPFROMSHORT(SAVEFILE_MAX - 1), 0);
    WinSetDlgItemText(hwnd, DID_SAVENAME, szName);

    LONG lRow = -1;
    for (ULONG i = 0; aSaveFormats[i].lFormat != 0; ++i)
        if (aSaveFormats[i].lFormat == p->fi.bFormat) {
            lRow = (LONG)i;
            break;
        }
    if (lRow >= 0) {
        FillFormatList(hwnd, aSaveFormats, (ULONG)lRow);
        FillBitsPerPixelList(hwnd, aSaveFormats[lRow].usBppMask);
        SelectBitsPerPixel(hwnd, p->fi.lBitsPerPixel);
    } else {
        FillFormatList(hwnd, aSaveFormats, 0);
    }

    WinSendDlgItemMsg(hwnd, DID_SAVEQUALITY, SPBM_SETTEXTLIMIT, MPFROMSHORT(3), 0);
    WinSendDlgItemMsg(hwnd, DID_SAVEQUALITY, SPBM_SETLIMITS, MPFROMLONG(255), MPFROMLONG(2));
    WinSendDlgItemMsg(hwnd, DID_SAVEQUALITY, SPBM_SETCURRENTVALUE, MPFROMLONG(2), 0);
}

}  // namespace

LONG BitsOfMaskBit(ULONG ulBit)
{
    return ulBit < CMASKBITS ? alMaskBits[ulBit] : -1;
}

// Gives a position in the depth list, which holds only the depths in the mask. It picks the first
// depth of at least lBits, or else the last. With 1, 8 and 24 allowed, 4 gives entry 1 (8 BPP) and
// 32 gives entry 2. An lBits of 0 or less gives entry 0, and so does an empty mask.
ULONG BitsEntryForDepth(USHORT usBppMask, LONG lBits)
{
    ULONG cEntries = 0, ulChosen = (ULONG)-1;
    for (ULONG b = 0; b < CMASKBITS; ++b) {
        if (!(usBppMask & (1u << b)))
            continue;
        if (ulChosen == (ULONG)-1 && (lBits <= 0 || alMaskBits[b] >= lBits))
            ulChosen = cEntries;
        ++cEntries;
    }
    if (cEntries == 0)
        return 0;
    return ulChosen == (ULONG)-1 ? cEntries - 1 : ulChosen;
}

// The same codes have their ranges in QualityInRange, so a new one belongs in both.
BOOL FormatTakesQuality(LONG lFormat)
{
    switch (lFormat) {
    case 5: case 10: case 11: case 21: case 22: case 23: case 24: case 26:
        return TRUE;
    }
    return FALSE;
}

// Code 5 also takes -9 to -1, so 0, 1 and 256 are refused there. Formats without a quality accept
// any value, so a number left in the field does not block OK.
BOOL QualityInRange(LONG lFormat, LONG lQuality)
{
    switch (lFormat) {
    case 26:
        return lQuality == 0 || lQuality == 1;
    case 5:
        return (lQuality >= 2 && lQuality <= 255) || (lQuality >= -9 && lQuality <= -1);
    case 10: case 11: case 21: case 22: case 23: case 24:
        return lQuality >= 2 && lQuality <= 255;
    }
    return TRUE;
}

LONG SaveFormatRowOf(LONG lFormat)
{
    for (ULONG i = 0; aSaveFormats[i].lFormat != 0; ++i)
        if (aSaveFormats[i].lFormat == lFormat)
            return (LONG)i;
    return -1;
}

BOOL SaveFormatHoldsPages(LONG lRow)
{
    return lRow >= 0 && lRow < CSAVEFORMATS && aSaveFormats[lRow].fMultiPage;
}

// Replaces the extension or adds one: "PAGE.BMP" becomes "PAGE.PCX" for the PCX row. The size is
// checked before the first write, so after FALSE the name is unchanged.
BOOL SetFormatExtension(PSZ pszName, ULONG ulRow, ULONG cbName)
{
    if (!pszName || ulRow >= CSAVEFORMATS || cbName == 0)
        return FALSE;
    // Only a point of the last component starts an extension: a point in a
    // directory name ("C:\SCANS.OLD\PAGE") does not.
    PSZ pszBase = pszName;
    for (PSZ p = pszName; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':')
            pszBase = p + 1;
    PSZ pszDot = strrchr(pszBase, '.');
    size_t cchStem = pszDot ? (size_t)(pszDot - pszName) : strlen(pszName);
    size_t cchExt = strlen(aSaveFormats[ulRow].szExt);
    // Stem, point, extension and terminating zero: "PAGE" with "PCX" needs 4 + 1 + 3 + 1 = 9
    // bytes.
    if (cchStem + 1 + cchExt + 1 > cbName)
        return FALSE;
    pszName[cchStem] = '.';
    memcpy(pszName + cchStem + 1, aSaveFormats[ulRow].szExt, cchExt + 1);
    return TRUE;
}

LONG QueryQualityFactor(HWND hwndDlg)
{
    LONG lValue = 0;
    WinSendDlgItemMsg(hwndDlg, DID_SAVEQUALITY, SPBM_QUERYVALUE, MPFROMP(&lValue),
                      MPFROM2SHORT(0, SPBQ_UPDATEIFVALID));
    return lValue;
}

// Inserting at the end in table order makes list position and row number the same, on which the
// other functions rely.
void FillFormatList(HWND hwndDlg, const SAVEFORMAT *pTable, ULONG ulRow)
{
    WinSendDlgItemMsg(hwndDlg, DID_SAVEFORMATS, LM_DELETEALL, 0, 0);
    for (ULONG i = 0; pTable[i].lFormat != 0; ++i)
        WinSendDlgItemMsg(hwndDlg, DID_SAVEFORMATS, LM_INSERTITEM, MPFROMSHORT(LIT_END),
                          MPFROMP(pTable[i].szName));
    WinSendDlgItemMsg(hwndDlg, DID_SAVEFORMATS, LM_SELECTITEM, MPFROMSHORT(ulRow), MPFROMSHORT(TRUE));
}

void FillBitsPerPixelList(HWND hwndDlg, USHORT usBppMask)
{
    WinSendDlgItemMsg(hwndDlg, DID_SAVEBITS, LM_DELETEALL, 0, 0);
    for (ULONG b = 0; b < CMASKBITS; ++b)
        if (usBppMask & (1u << b))
            WinSendDlgItemMsg(hwndDlg, DID_SAVEBITS, LM_INSERTITEM, MPFROMSHORT(LIT_END),
                              MPFROMP(apszBitsTexts[b]));
    WinSendDlgItemMsg(hwndDlg, DID_SAVEBITS, LM_SELECTITEM, MPFROMSHORT(0), MPFROMSHORT(TRUE));
}

// Works from the mask of the selected format, so FillBitsPerPixelList must have run for that same
// row.
void SelectBitsPerPixel(HWND hwndDlg, LONG lBits)
{
    LONG lRow = QuerySelection(hwndDlg, DID_SAVEFORMATS);
    if (lRow < 0 || lRow >= CSAVEFORMATS)
        return;
    ULONG ulEntry = BitsEntryForDepth(aSaveFormats[lRow].usBppMask, lBits);
    WinSendDlgItemMsg(hwndDlg, DID_SAVEBITS, LM_SELECTITEM, MPFROMSHORT(ulEntry), MPFROMSHORT(TRUE));
}

MRESULT EXPENTRY SaveFormatDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG:
        SaveFormatInit(hwnd, (SAVEDLGREC *)mp2);
        return 0;
    case WM_CONTROL:
        if (SHORT1FROMMP(mp1) == DID_SAVEFORMATS)
            FormatChanged(hwnd, SHORT2FROMMP(mp1));
        return 0;
    // OK and Cancel return 0 here, because WinDefDlgProc would dismiss the dialog on WM_COMMAND
    // even when SaveFormatOk wants it to stay.
    case WM_COMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case DID_OK:
            SaveFormatOk(hwnd);
            return 0;
        case DID_CANCEL:
            WinDismissDlg(hwnd, DID_CANCEL);
            return 0;
        }
        break;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

// rec can live on the stack because WinDlgBox returns only after the dialog has been dismissed.
ULONG RunSaveFormatDlg(HWND hwndOwner)
{
    SAVEDLGREC rec;
    memset(&rec, 0, sizeof(rec));
    rec.fi.lBitsPerPixel = SAVEBPP_NONE;
    return WinDlgBox(HWND_DESKTOP, hwndOwner, SaveFormatDlgProc, NULLHANDLE, DLG_SAVEFORMAT, &rec) == 1;
}

namespace {

L_INT PclResult(APIRET rc)
{
    switch (rc) {
    case NO_ERROR: return LSUCCESS;
    case ERROR_NOT_ENOUGH_MEMORY: return LERR_NO_MEMORY;
    case ERROR_DISK_FULL: return LERR_FILE_WRITE;
    default: return LERR_FILE_WRITE;
    }
}

BOOL IsDark(const L_RGBQUAD &q)
{
    return 299 * q.rgbRed + 587 * q.rgbGreen + 114 * q.rgbBlue < 128000;
}

// One page of the bitmap, 1 = black, through the copier's PCL page writer;
// another depth goes to 1 bit as Color Resolution makes it (with the
// bitmap's dithering).
APIRET WritePclImagePage(HFILE hf, IMGBITMAP *pBitmap)
{
    IMGBITMAP bmpOne;
    memset(&bmpOne, 0, sizeof(bmpOne));
    IMGBITMAP *pOne = pBitmap;
    if (pBitmap->lBitsPerPixel != 1) {
        bmpOne.lDitheringMethod = pBitmap->lDitheringMethod;
        if (L_ColorResBitmap(pBitmap, &bmpOne, 1, 1, nullptr, 0, nullptr, nullptr) != LSUCCESS)
            return ERROR_NOT_ENOUGH_MEMORY;
        pOne = &bmpOne;
    }
    L_RGBQUAD aPal[2];
    L_GetBitmapColors(pOne, 0, 2, aPal);
    const BOOL fDark0 = IsDark(aPal[0]), fDark1 = IsDark(aPal[1]);
    const LONG cx = pOne->lWidth, cy = pOne->lHeight;
    const ULONG cbRow = (ULONG)(cx + 7) / 8;
    // A PCL raster is at 75, 100, 150, 200, 300 or 600 dpi.
    LONG lRes = pOne->lXResolution;
    if (lRes != 75 && lRes != 100 && lRes != 150 && lRes != 200 && lRes != 300 && lRes != 600)
        lRes = 300;
    APIRET rc = WritePclPageHeader(hf, 1, FALSE);
    BYTE *pbRow = (BYTE *)calloc(1, PCL_ENCODEROOM(cbRow));
    if (!pbRow && rc == NO_ERROR)
        rc = ERROR_NOT_ENOUGH_MEMORY;
    for (LONG y = 0; y < cy && rc == NO_ERROR; y++) {
        if (L_GetBitmapRow(pOne, pbRow, y, (L_INT)cbRow) < 0) {
            rc = ERROR_NOT_ENOUGH_MEMORY;
            break;
        }
        for (ULONG i = 0; i < cbRow; i++)
            pbRow[i] = fDark0 == fDark1 ? (fDark0 ? 0xFF : 0x00) : fDark0 ? (BYTE)~pbRow[i] : pbRow[i];
        if (cx & 7)
            pbRow[cbRow - 1] &= (BYTE)(0xFF00 >> (cx & 7));
        PCLRASTER d = {pbRow, hf, cy, cx, 0, 0, lRes, NO_ERROR};
        if (WritePclRasterRow(&d) == PCL_ROWFAILED)
            rc = d.rc;
    }
    if (rc != NO_ERROR) {
        // Drop the page the writer may hold open.
        PCLRASTER dEnd = {};
        dEnd.cxWidth = PCL_ENDPAGE;
        WritePclRasterRow(&dEnd);
    }
    free(pbRow);
    if (pOne == &bmpOne)
        L_FreeBitmap(&bmpOne);
    return rc;
}

// The PCL row is the program's own format: its pages are what Scan to File
// writes.  A new file is written beside the target and takes its place
// only when whole; an appended page that fails is cut off again.
L_INT SavePclFile(PCSZ pszFile, IMGBITMAP *pBitmap, ULONG ulPage)
{
    if (!pBitmap || pBitmap->lWidth < 1 || pBitmap->lHeight < 1)
        return LERR_INVALID_BITMAP;
    FILESTATUS3 fs;
    const BOOL fExists = DosQueryPathInfo(pszFile, FIL_STANDARD, &fs, sizeof(fs)) == NO_ERROR;
    const BOOL fAppend = ulPage >= 2 && ulPage < PAGE_QUERY_COUNT && fExists;
    CHAR szTemp[SAVEFILE_MAX + 8];
    snprintf(szTemp, sizeof szTemp, "%s.$$$", pszFile);
    PCSZ pszWrite = fAppend ? pszFile : szTemp;
    HFILE hf = 0;
    ULONG ulAction = 0;
    APIRET rc = DosOpen(pszWrite, &hf, &ulAction, 0, FILE_NORMAL,
                        OPEN_ACTION_CREATE_IF_NEW |
                            (fAppend ? OPEN_ACTION_OPEN_IF_EXISTS : OPEN_ACTION_REPLACE_IF_EXISTS),
                        OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYWRITE | OPEN_FLAGS_SEQUENTIAL, nullptr);
    if (rc != NO_ERROR)
        return rc == ERROR_DISK_FULL ? LERR_FILE_WRITE : LERR_FILE_OPEN;
    ULONG ibStart = 0;
    if (fAppend)
        rc = DosSetFilePtr(hf, 0, FILE_END, &ibStart);
    if (rc == NO_ERROR)
        rc = WritePclImagePage(hf, pBitmap);
    if (rc != NO_ERROR && fAppend)
        DosSetFileSize(hf, ibStart);
    if (DosClose(hf) != NO_ERROR && rc == NO_ERROR)
        rc = ERROR_DISK_FULL;
    if (!fAppend) {
        if (rc == NO_ERROR && fExists && DosDelete(pszFile) != NO_ERROR)
            rc = ERROR_ACCESS_DENIED;
        if (rc == NO_ERROR && DosMove(szTemp, pszFile) != NO_ERROR)
            rc = ERROR_ACCESS_DENIED;
        if (rc != NO_ERROR)
            DosDelete(szTemp);
    }
    return PclResult(rc);
}

}  // namespace

L_INT SaveImagePage(PCSZ pszFile, IMGBITMAP *pBitmap, LONG lFormat, LONG lBits, LONG lQuality, ULONG ulPage)
{
    if (lFormat == SAVEFORMAT_PCL)
        return SavePclFile(pszFile, pBitmap, ulPage);
    // The resolution in the options stays; only the page number is ours.
    IMGFILEOPTIONS opt;
    memset(&opt, 0, sizeof(opt));
    L_GetExtFileOption(&opt);
    opt.lPageNumber = ulPage >= 2 && ulPage < PAGE_QUERY_COUNT ? (LONG)ulPage : 0;
    L_INT rc = L_SetExtFileOption(&opt);
    if (rc != LSUCCESS)
        return rc;
    return L_SaveBitmap(pszFile, pBitmap, lFormat, lBits, lQuality);
}

// PAGE_QUERY_COUNT is set before L_FileInfo is asked for the page total; a file of 3 pages gives
// 4. A failure, or a total below 1, gives 1.
ULONG QueryAppendPage(PCSZ pszFile)
{
    IMGFILEOPTIONS opt;
    memset(&opt, 0, sizeof(opt));
    L_GetExtFileOption(&opt);
    opt.lPageNumber = PAGE_QUERY_COUNT;
    if (L_SetExtFileOption(&opt) != LSUCCESS)
        return 1;
    IMGFILEINFO fi;
    memset(&fi, 0, sizeof(fi));
    if (L_FileInfo(pszFile, &fi) != LSUCCESS || fi.lTotalPages < 1)
        return 1;
    return (ULONG)fi.lTotalPages + 1;
}
