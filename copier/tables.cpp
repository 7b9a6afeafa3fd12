// Scan parameter tables and the conversions of the length unit.
#include "copier/tables.h"

#include "copier/settings.h"
#include "pm/pm.h"

#include <cstdio>
#include <cstring>

// Supplies the rows behind the scan choices and converts between 1/300 inch units, inches and
// centimetres. The paper, resolution and image type tables end in a row whose number is 0, and the
// loops here stop at that row instead of counting. Paper names are the one part written at run
// time: FillPaperSizeList copies the user's name from settingsLive into its row before filling the
// list.
#define DID_PAPERSIZES 139
#define DID_PAPERWIDTH 474
#define DID_PAPERLENGTH 475
#define DID_SIZEINCHES 467
#define DID_SIZECM 468

// The row order is part of the settings file: a row index is the scan area.
PAPERSIZE aPaperSizes[CPAPERSIZES + 1] = {
    {"US Letter", 2},
    {"US Legal", 3},
    {"Executive", 1},
    {"A4", 26},
    {"B5", 45},
    {"User Defined    ", 110},
    {"Monarch envelope", 80},
    {"Com-10 envelope", 81},
    {"DL envelope", 90},
    {"C5 envelope", 91},
    {"", 0},
};

const RESOLUTION aResolutions[CRESOLUTIONS + 1] = {
    {" 75", 75}, {"100", 100}, {"150", 150}, {"200", 200}, {"300", 300}, {"600", 600}, {"", 0},
};

// Both grayscale rows have data type 4, so the data type alone does not identify a row; the bits
// per pixel tell them apart.
const IMAGETYPE aImageTypes[CIMAGETYPES + 1] = {
    {"Black & White", 0, 1},
    {"Grayscale (4-bit)", 4, 4},
    {"Grayscale (8-bit)", 4, 8},
    {"Color (24-bit)", 5, 24},
    {"", 0, 0},
};

const SPINLIMITS aSpinLimits[2] = {{-127, 127}, {-127, 127}};

const SLIDERTICK aSliderTicks[CSLIDERTICKS] = {
    {"-100", -100}, {"-80", -80}, {"-60", -60}, {"-40", -40}, {"-20", -20}, {"0", 0},
    {"20", 20},     {"40", 40},   {"60", 60},   {"80", 80},   {"100", 100},
};

// Every conversion truncates toward zero: the spin buttons show whole units.
LONG PixelsToInches(USHORT usPixels) { return (LONG)usPixels / 300; }
// Truncation makes round trips lossy: 2 cm becomes 236 pixels, and 236 pixels is 1.998 cm, which
// comes back as 1.
LONG PixelsToCm(USHORT usPixels) { return (LONG)((double)usPixels * 2.54 / 300.0); }
LONG InchesToPixels(USHORT usInches) { return (LONG)usInches * 300; }
LONG InchesToCm(USHORT usInches) { return (LONG)((double)usInches * 2.54); }
// Multiplying first keeps the precision: 5 cm gives 500 / 254 = 1, and the product fits a LONG for
// the largest USHORT.
LONG CmToInches(USHORT usCm) { return (LONG)usCm * 100 / 254; }
LONG CmToPixels(USHORT usCm) { return (LONG)((double)usCm * 300.0 / 2.54); }

ULONG ResolutionRow(USHORT usDpi)
{
    for (ULONG i = 0; aResolutions[i].usDpi != 0; i++)
        if (aResolutions[i].usDpi == usDpi)
            return i;
    return RESOLUTION_DEFAULTROW;
}

void FillPaperSizeList(HWND hwndDlg, BOOL fEmptyFirst)
{
    if (fEmptyFirst)
        WinSendDlgItemMsg(hwndDlg, DID_PAPERSIZES, LM_DELETEALL, MPVOID, MPVOID);
    // The precision of 16 keeps the read inside the 17-byte field even if it has no terminator.
    snprintf(aPaperSizes[PAPER_USER].szName, sizeof(aPaperSizes[PAPER_USER].szName), "%.16s",
             settingsLive.szUserPaperName);
    // The end test looks at the code and not at the name, so an empty user name does not cut the
    // list short.
    for (ULONG i = 0; aPaperSizes[i].usPclCode != 0; i++)
        WinSendDlgItemMsg(hwndDlg, DID_PAPERSIZES, LM_INSERTITEM, MPFROMSHORT(LIT_END),
                          MPFROMP(aPaperSizes[i].szName));
}

static LONG QuerySpinValue(HWND hwndDlg, ULONG id)
{
    LONG lValue = 0;
    WinSendDlgItemMsg(hwndDlg, id, SPBM_QUERYVALUE, MPFROMP(&lValue), MPFROM2SHORT(0, SPBQ_DONOTUPDATE));
    return lValue;
}

void SetPaperSizeText(HWND hwndDlg)
{
    CHAR szW[32], szL[32], szText[80];
    // The spin values are in 1/300 inch: 2550 shows as 8.500 inches and 21.59 cm.
    double w = QuerySpinValue(hwndDlg, DID_PAPERWIDTH) / 300.0;
    double l = QuerySpinValue(hwndDlg, DID_PAPERLENGTH) / 300.0;

    snprintf(szW, sizeof(szW), "%.3f", w);
    snprintf(szL, sizeof(szL), "%.3f", l);
    snprintf(szText, sizeof(szText), "%6sx%6s\"", szW, szL);
    WinSetDlgItemText(hwndDlg, DID_SIZEINCHES, szText);

    snprintf(szW, sizeof(szW), "%.2f", w * 2.54);
    snprintf(szL, sizeof(szL), "%.2f", l * 2.54);
    snprintf(szText, sizeof(szText), "%5sx%5s cm", szW, szL);
    WinSetDlgItemText(hwndDlg, DID_SIZECM, szText);
}

LONG CalcFrameWidthFromPaper(USHORT usHeight)
{
    USHORT usArea = settingsLive.cur.scan.usScanArea;
    // A row outside the table gives code 0, which matches no case and leaves the Letter shape.
    USHORT usCode = usArea < CPAPERSIZES ? aPaperSizes[usArea].usPclCode : 0;
    LONG lW = 216, lL = 279;  // Letter: every paper without a shape of its own
    switch (usCode) {
    case 1: lW = 184; lL = 267; break;
    case 3: lW = 216; lL = 356; break;
    case 26: lW = 210; lL = 297; break;
    case 45: lW = 182; lL = 257; break;
    }
    // Multiplies before dividing, to keep the ratio in whole numbers. For A4 and a height of 659
    // this is 600 * 210 / 297 = 424, plus 20 = 444.
    return ((LONG)usHeight - 59) * lW / lL + 20;
}
