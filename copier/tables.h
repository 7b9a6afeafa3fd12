// Scan parameter tables, the length unit (1/300 inch) and its conversions.
#pragma once

#include "base/os2def.h"
#include "pm/pm.h"

#define CPAPERSIZES 10
#define CIMAGETYPES 4
#define CRESOLUTIONS 6
#define CSAVEFORMATS 35
#define CSLIDERTICKS 11

#define PAPER_USER 5               // row of the user-defined paper
#define RESOLUTION_DEFAULTROW 4    // 300 dpi, shown for a value no row has

#define SPIN_BRIGHTNESS 0
#define SPIN_CONTRAST 1

#pragma pack(push, 1)
struct PAPERSIZE {
    CHAR szName[24];
    USHORT usPclCode;              // 0 ends the table
};
struct RESOLUTION {
    CHAR szText[16];
    USHORT usDpi;                  // 0 ends the table
};
struct IMAGETYPE {
    CHAR szName[24];
    USHORT usDataType;             // SCL data type
    USHORT usBitsPerPixel;         // 0 ends the table
};
struct SPINLIMITS {
    SHORT sMin;
    SHORT sMax;
};
struct SLIDERTICK {
    CHAR szLabel[8];
    SHORT sValue;
};
#pragma pack(pop)

// Row 5's name is replaced by the user's paper name; all else is constant.
extern PAPERSIZE aPaperSizes[CPAPERSIZES + 1];
extern const RESOLUTION aResolutions[CRESOLUTIONS + 1];
extern const IMAGETYPE aImageTypes[CIMAGETYPES + 1];
extern const SPINLIMITS aSpinLimits[2];
extern const SLIDERTICK aSliderTicks[CSLIDERTICKS];

LONG PixelsToInches(USHORT usPixels);
LONG PixelsToCm(USHORT usPixels);
LONG InchesToPixels(USHORT usInches);
LONG InchesToCm(USHORT usInches);
LONG CmToInches(USHORT usCm);
LONG CmToPixels(USHORT usCm);

// The row of aResolutions showing a dpi value (row 4 for a value no row has).
ULONG ResolutionRow(USHORT usDpi);

// Fills the "Scan area" list (139) of a dialog; fEmptyFirst deletes its
// items before.  Selects nothing.
void FillPaperSizeList(HWND hwndDlg, BOOL fEmptyFirst);

// The inch and centimetre read-outs (467, 468) of the General Settings dialog.
void SetPaperSizeText(HWND hwndDlg);

// Viewer frame width for a frame height, in the shape of the current paper.
LONG CalcFrameWidthFromPaper(USHORT usHeight);
