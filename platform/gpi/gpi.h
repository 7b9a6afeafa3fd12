// The graphics calls of Presentation Manager: device contexts, presentation
// spaces, colours, lines and boxes, text, bitmaps and palettes.  Coordinates
// are PM's: origin at the bottom left, y growing upwards.
#pragma once

#include "base/os2def.h"
#include "gpi/devtypes.h"

// ---- results ---------------------------------------------------------------
#define GPI_ERROR 0L
#define GPI_OK 1L
#define GPI_ALTERROR (-1L)
// Distinct from 0, which stands for no bitmap, so a caller must test for both.
#define HBM_ERROR ((HBITMAP)-1)
#define PAL_ERROR ((HPAL)-1)
// Also defined in gpi/colors.h, included below. C++ accepts the repeat only while both definitions
// are identical, so change them together.
#define CLR_ERROR (-255L)

// ---- presentation-space options (GpiCreatePS) -----------------------------
#define PU_ARBITRARY 0x0004L
// The PU_ values are choices within one field, not separate flags: PU_ARBITRARY | PU_PELS is
// 0x000C, which is PU_LOMETRIC. Extract the field and compare it; don't test single bits.
#define PU_PELS 0x0008L
#define PU_LOMETRIC 0x000CL
#define PU_HIMETRIC 0x0010L
#define PU_LOENGLISH 0x0014L
#define PU_HIENGLISH 0x0018L
#define PU_TWIPS 0x001CL
#define GPIF_DEFAULT 0L
#define GPIF_SHORT 0x0100L
#define GPIF_LONG 0x0200L
#define GPIT_NORMAL 0L
#define GPIT_MICRO 0x1000L
#define GPIA_NOASSOC 0L
// The unit, format, type and association groups use different bits, so one value of each can be
// ORed: PU_PELS | GPIA_ASSOC is 0x4008.
#define GPIA_ASSOC 0x4000L

// ---- colours ---------------------------------------------------------------
#include "gpi/colors.h"

// Negative, so it can't be confused with a colour, which lies between 0 and 0x00FFFFFF.
#define RGB_ERROR (-255L)
#define RGB_BLACK 0x00000000L
// Colours are 0x00RRGGBB with blue in the low byte, the reverse of a Windows COLORREF.
#define RGB_BLUE 0x000000FFL
#define RGB_GREEN 0x0000FF00L
#define RGB_CYAN 0x0000FFFFL
#define RGB_RED 0x00FF0000L
#define RGB_PINK 0x00FF00FFL
#define RGB_YELLOW 0x00FFFF00L
#define RGB_WHITE 0x00FFFFFFL

// GpiCreateLogColorTable
#define LCOL_RESET 0x0001L
// The LCOL_ options are single bits and may be combined.
#define LCOL_REALIZABLE 0x0002L
#define LCOL_PURECOLOR 0x0004L
#define LCOLF_DEFAULT 0L
// The LCOLF_ formats are numbers, not bits: LCOLF_INDRGB | LCOLF_CONSECRGB would be 3, which is
// LCOLF_RGB.
#define LCOLF_INDRGB 1L
#define LCOLF_CONSECRGB 2L
#define LCOLF_RGB 3L
#define LCOLF_PALETTE 4L

// Foreground and background mixes
#define FM_ERROR (-1L)
#define FM_DEFAULT 0L
// Mixes are plain numbers, one at a time, and 3 is not used.
#define FM_OR 1L
#define FM_OVERPAINT 2L
// Drawing the same thing twice with this mix restores what was there, provided each pel is touched
// once per pass.
#define FM_XOR 4L
#define FM_LEAVEALONE 5L
#define FM_AND 6L
#define FM_SUBTRACT 7L
#define FM_MASKSRCNOT 8L
#define FM_ZERO 9L
#define FM_NOTMERGESRC 10L
#define FM_NOTXORSRC 11L
#define FM_INVERT 12L
#define FM_MERGESRCNOT 13L
#define FM_NOTCOPYSRC 14L
#define FM_MERGENOTSRC 15L
#define FM_NOTMASKSRC 16L
#define FM_ONE 17L

#define BM_ERROR (-1L)
// The background mixes share their numbers with the foreground mixes of the same name.
#define BM_DEFAULT 0L
#define BM_OR 1L
#define BM_OVERPAINT 2L
#define BM_XOR 4L
#define BM_LEAVEALONE 5L

// Lines and boxes
#define LINETYPE_ERROR (-1L)
// GpiSetLineType accepts the whole range from here to LINETYPE_ALTERNATE. A type added after that
// one is refused until the check is widened, and PenFor draws a type it has no case for as solid.
#define LINETYPE_DEFAULT 0L
#define LINETYPE_DOT 1L
#define LINETYPE_SHORTDASH 2L
#define LINETYPE_DASHDOT 3L
#define LINETYPE_DOUBLEDOT 4L
#define LINETYPE_LONGDASH 5L
#define LINETYPE_DASHDOUBLEDOT 6L
#define LINETYPE_SOLID 7L
// Nothing is painted, but GpiLine still moves the current position.
#define LINETYPE_INVISIBLE 8L
#define LINETYPE_ALTERNATE 9L

// Bits: DRO_OUTLINEFILL is DRO_FILL | DRO_OUTLINE.
#define DRO_FILL 1L
#define DRO_OUTLINE 2L
#define DRO_OUTLINEFILL 3L

// ---- bitmaps ---------------------------------------------------------------
#define CBM_INIT 0x0004L

// Zero, so it can't be found with a bit test; it applies when neither BBO_AND nor BBO_IGNORE is
// set.
#define BBO_OR 0L
#define BBO_AND 1L
#define BBO_IGNORE 2L
#define BBO_PAL_COLORS 4L
#define BBO_NO_COLOR_INFO 8L

// Each code is the truth table of its operation, with pattern 0xF0, source 0xCC and target 0xAA.
// ROP_SRCAND is 0xCC & 0xAA = 0x88, and ROP_PATINVERT is 0xF0 ^ 0xAA = 0x5A. A new code can be
// worked out the same way.
#define ROP_SRCCOPY 0x00CCL
#define ROP_SRCPAINT 0x00EEL
#define ROP_SRCAND 0x0088L
#define ROP_SRCINVERT 0x0066L
#define ROP_SRCERASE 0x0044L
#define ROP_NOTSRCCOPY 0x0033L
#define ROP_NOTSRCERASE 0x0011L
#define ROP_MERGECOPY 0x00C0L
#define ROP_MERGEPAINT 0x00BBL
#define ROP_PATCOPY 0x00F0L
#define ROP_PATPAINT 0x00FBL
#define ROP_PATINVERT 0x005AL
#define ROP_DSTINVERT 0x0055L
#define ROP_ZERO 0x0000L
#define ROP_ONE 0x00FFL

#define BCA_UNCOMP 0L

// Four bytes, blue first: on a little-endian machine the same layout as a 0x00RRGGBB value in
// memory, with fcOptions as the top byte.
struct RGB2 {
    BYTE bBlue;
    BYTE bGreen;
    BYTE bRed;
    BYTE fcOptions;
};
typedef RGB2 *PRGB2;

// Three bytes without padding, so a table of 16 colours takes 48 bytes, against 64 with RGB2.
// Walking a table with the wrong entry size shifts every colour after the first.
struct RGB {
    BYTE bBlue;
    BYTE bGreen;
    BYTE bRed;
};

// The 1.x header: 12 bytes, followed by RGB (3-byte) colour entries.
struct BITMAPINFOHEADER {
    // Comes first in both header forms, so it can be read before the form is known: 12 means this
    // one, 16 or more the longer one.
    ULONG cbFix;
    // Sizes are 16-bit here but 32-bit in the 2.x header, so the two forms can't be cast to each
    // other.
    USHORT cx;
    USHORT cy;
    USHORT cPlanes;
    USHORT cBitCount;
};
typedef BITMAPINFOHEADER *PBITMAPINFOHEADER;
static_assert(sizeof(BITMAPINFOHEADER) == 12, "BITMAPINFOHEADER is 12 bytes");

// The 2.x header: cbFix is 16 to 64; fields past cbFix read as 0.  Colour
// entries (RGB2) follow at cbFix bytes from its start.
struct BITMAPINFOHEADER2 {
    // Tells how much of the header is present: 16 ends after cBitCount, 40 after cclrImportant, 64
    // is the whole structure. Memory past cbFix may already be the colour table, so check it
    // before reading a later field.
    ULONG cbFix;
    ULONG cx;
    ULONG cy;
    USHORT cPlanes;
    USHORT cBitCount;
    ULONG ulCompression;
    ULONG cbImage;
    ULONG cxResolution;
    ULONG cyResolution;
    ULONG cclrUsed;
    ULONG cclrImportant;
    USHORT usUnits;
    USHORT usReserved;
    USHORT usRecording;
    USHORT usRendering;
    ULONG cSize1;
    ULONG cSize2;
    ULONG ulColorEncoding;
    ULONG ulIdentifier;
};
typedef BITMAPINFOHEADER2 *PBITMAPINFOHEADER2;
static_assert(sizeof(BITMAPINFOHEADER2) == 64, "BITMAPINFOHEADER2 is 64 bytes");

// Repeats the fields of BITMAPINFOHEADER2 in the same order, so a pointer to one can be read as
// the other. Keep the two in step.
struct BITMAPINFO2 {
    ULONG cbFix;
    ULONG cx;
    ULONG cy;
    USHORT cPlanes;
    USHORT cBitCount;
    ULONG ulCompression;
    ULONG cbImage;
    ULONG cxResolution;
    ULONG cyResolution;
    ULONG cclrUsed;
    ULONG cclrImportant;
    USHORT usUnits;
    USHORT usReserved;
    USHORT usRecording;
    USHORT usRendering;
    ULONG cSize1;
    ULONG cSize2;
    ULONG ulColorEncoding;
    ULONG ulIdentifier;
    // First entry of a longer table. Allocate 64 + 4 × n bytes: 256 colours need 1088. The table
    // starts at this member only when cbFix is 64; with a shorter header it starts earlier, cbFix
    // bytes from the beginning.
    RGB2 argbColor[1];
};
typedef BITMAPINFO2 *PBITMAPINFO2;
static_assert(sizeof(BITMAPINFO2) == 68, "BITMAPINFO2 is 64 bytes and the table");

// ---- fonts -----------------------------------------------------------------
#define FACESIZE 32

// Selection bits may be combined: bold italic is 0x0021.
#define FATTR_SEL_ITALIC 0x0001
#define FATTR_SEL_UNDERSCORE 0x0002
#define FATTR_SEL_OUTLINE 0x0008
#define FATTR_SEL_STRIKEOUT 0x0010
#define FATTR_SEL_BOLD 0x0020

#define FATTR_FONTUSE_NOMIX 0x0002
#define FATTR_FONTUSE_OUTLINE 0x0004
#define FATTR_FONTUSE_TRANSFORMABLE 0x0008

#define LCID_DEFAULT 0L
#define FONT_DEFAULT 1L
#define FONT_MATCH 2L

struct FATTRS {
    USHORT usRecordLength;
    USHORT fsSelection;
    LONG lMatch;
    // The 32 bytes include the closing zero, which leaves 31 for the name.
    CHAR szFacename[FACESIZE];
    USHORT idRegistry;
    USHORT usCodePage;
    LONG lMaxBaselineExt;   // world units; 0 = the face's usual size
    LONG lAveCharWidth;
    USHORT fsType;
    USHORT fsFontUse;
};
typedef FATTRS *PFATTRS;

// FIXED holds 16 bits of whole number and 16 of fraction, so 12.5 is 0x000C8000. Shift a whole
// number left by 16 before storing it here.
struct SIZEF {
    FIXED cx;
    FIXED cy;
};
typedef SIZEF *PSIZEF;

struct PANOSE {
    BYTE bFamilyType;
    BYTE bSerifStyle;
    BYTE bWeight;
    BYTE bProportion;
    BYTE bContrast;
    BYTE bStrokeVariation;
    BYTE bArmStyle;
    BYTE bLetterform;
    BYTE bMidline;
    BYTE bXHeight;
    BYTE fbPassedISO;
    BYTE fbFailedISO;
};

// Lengths are in world units of the presentation space.
struct FONTMETRICS {
    CHAR szFamilyname[FACESIZE];
    CHAR szFacename[FACESIZE];
    USHORT idRegistry;
    USHORT usCodePage;
    LONG lEmHeight;
    LONG lXHeight;
    LONG lMaxAscender;
    LONG lMaxDescender;
    LONG lLowerCaseAscent;
    LONG lLowerCaseDescent;
    LONG lInternalLeading;
    LONG lExternalLeading;
    LONG lAveCharWidth;
    LONG lMaxCharInc;
    LONG lEmInc;
    // Ascender plus descender: 13 above the baseline and 3 below give 16. The gap between lines,
    // lExternalLeading, is not part of it.
    LONG lMaxBaselineExt;
    SHORT sCharSlope;
    SHORT sInlineDir;
    SHORT sCharRot;
    USHORT usWeightClass;
    USHORT usWidthClass;
    SHORT sXDeviceRes;
    SHORT sYDeviceRes;
    SHORT sFirstChar;
    SHORT sLastChar;
    SHORT sDefaultChar;
    SHORT sBreakChar;
    SHORT sNominalPointSize;   // decipoints
    SHORT sMinimumPointSize;
    SHORT sMaximumPointSize;
    USHORT fsType;
    USHORT fsDefn;
    USHORT fsSelection;
    USHORT fsCapabilities;
    LONG lSubscriptXSize;
    LONG lSubscriptYSize;
    LONG lSubscriptXOffset;
    LONG lSubscriptYOffset;
    LONG lSuperscriptXSize;
    LONG lSuperscriptYSize;
    LONG lSuperscriptXOffset;
    LONG lSuperscriptYOffset;
    LONG lUnderscoreSize;
    LONG lUnderscorePosition;
    LONG lStrikeoutSize;
    LONG lStrikeoutPosition;
    SHORT sKerningPairs;
    SHORT sFamilyClass;
    LONG lMatch;
    LONG FamilyNameAtom;
    LONG FaceNameAtom;
    PANOSE panose;
};
typedef FONTMETRICS *PFONTMETRICS;

// GpiQueryTextBox points
#define TXTBOX_TOPLEFT 0L
// The TXTBOX_ values index the point array that GpiQueryTextBox fills.
#define TXTBOX_BOTTOMLEFT 1L
#define TXTBOX_TOPRIGHT 2L
#define TXTBOX_BOTTOMRIGHT 3L
#define TXTBOX_CONCAT 4L
// The array size needed for the complete set of points, not an index.
#define TXTBOX_COUNT 5L

// ---- last-error codes (read back with WinGetLastError) ---------------------
#define PMERR_OK 0x0000
#define PMERR_INVALID_PARAMETERS 0x1208
// Reported for a bad device handle, and also by the drawing calls when a valid space has nothing
// to draw on.
#define PMERR_INV_HDC 0x207C
#define PMERR_INV_HPS 0x207F
#define PMERR_INV_HBITMAP 0x2064
#define PMERR_INV_HPAL 0x2110
// Covers an unknown type in DevOpenDC, a window call on a context that isn't a window's, and
// GpiQueryPel on anything but an image.
#define PMERR_INV_DC_TYPE 0x2060
#define PMERR_INV_PS_SIZE 0x2082
#define PMERR_INV_LENGTH_OR_COUNT 0x2092
#define PMERR_INV_INFO_TABLE 0x2079
#define PMERR_INV_BITMAP_DIMENSION 0x2023
#define PMERR_INV_COLOR_ATTR 0x2058
#define PMERR_INV_MIX_ATTR 0x2074
#define PMERR_INV_LINE_TYPE_ATTR 0x206A
#define PMERR_INV_SETID 0x20A0
#define PMERR_INV_CHAR_SET_ATTR 0x2055
#define PMERR_INV_RASTER_OP 0x209B
#define PMERR_INV_OR_INCOMPAT_OPTIONS 0x2080
#define PMERR_BITMAP_NOT_SELECTED 0x2015
#define PMERR_BITMAP_IS_SELECTED 0x2014
#define PMERR_PS_BUSY 0x20F4
#define PMERR_NOT_IN_AREA_OR_PATH 0x20E5
#define PMERR_INSUFFICIENT_MEMORY 0x203E
#define PMERR_DC_IS_ASSOCIATED 0x201A
// No printer factory is installed, so none was asked.
#define PMERR_NO_PRINTER_DRIVER 0x2108
// The factory was asked but returned no device and gave no code of its own.
#define PMERR_DEV_REFUSED 0x2109

// ---- device contexts -------------------------------------------------------
// hdcComp: for OD_MEMORY, the device whose resolution the memory DC takes.
HDC DevOpenDC(HAB hab, LONG lType, PCSZ pszToken, LONG lCount, PDEVOPENDATA pdopData, HDC hdcComp);
// The result is a status in a handle's type: DEV_OK on success, DEV_ERROR on failure. It is not a
// metafile to be released.
HMF DevCloseDC(HDC hdc);
// Compare the result with the DEV_ codes instead of testing for non-zero: DEV_ERROR is 0, but
// DEV_BAD_PARAMETERS is 3. pbInData may be null only when lInCount is 0.
LONG DevEscape(HDC hdc, LONG lCode, LONG lInCount, PBYTE pbInData, PLONG plOutCount, PBYTE pbOutData);
BOOL DevQueryCaps(HDC hdc, LONG lStart, LONG lCount, PLONG alArray);
// Call it first with lForms 0 to get the number of forms, then again with an array of that size.
LONG DevQueryHardcopyCaps(HDC hdc, LONG lStartForm, LONG lForms, PHCINFO phciHcInfo);

// ---- presentation spaces ---------------------------------------------------
HPS GpiCreatePS(HAB hab, HDC hdc, PSIZEL psizlSize, ULONG flOptions);
BOOL GpiDestroyPS(HPS hps);
BOOL GpiAssociate(HPS hps, HDC hdc);
HDC GpiQueryDevice(HPS hps);
BOOL GpiErase(HPS hps);

// ---- colours and mixes ----------------------------------------------------
BOOL GpiSetColor(HPS hps, LONG lColor);
LONG GpiQueryColor(HPS hps);
BOOL GpiSetBackColor(HPS hps, LONG lColor);
LONG GpiQueryBackColor(HPS hps);
BOOL GpiSetMix(HPS hps, LONG lMixMode);
LONG GpiQueryMix(HPS hps);
BOOL GpiSetBackMix(HPS hps, LONG lMixMode);
LONG GpiQueryBackMix(HPS hps);
BOOL GpiCreateLogColorTable(HPS hps, ULONG flOptions, LONG lFormat, LONG lStart, LONG lCount, PLONG alTable);
LONG GpiQueryRGBColor(HPS hps, ULONG flOptions, LONG lColorIndex);

// ---- lines, boxes, points --------------------------------------------------
BOOL GpiMove(HPS hps, PPOINTL pptlPoint);
LONG GpiLine(HPS hps, PPOINTL pptlEndPoint);
LONG GpiBox(HPS hps, LONG lControl, PPOINTL pptlPoint, LONG lHRound, LONG lVRound);
LONG GpiSetPel(HPS hps, PPOINTL pptlPoint);
// Returns 0x00RRGGBB if the space is in RGB mode, otherwise a colour index, which can be negative;
// compare with CLR_ERROR, not with zero.
LONG GpiQueryPel(HPS hps, PPOINTL pptlPoint);
BOOL GpiQueryCurrentPosition(HPS hps, PPOINTL pptlPoint);
BOOL GpiSetCurrentPosition(HPS hps, PPOINTL pptlPoint);
BOOL GpiSetLineType(HPS hps, LONG lLineType);
LONG GpiQueryLineType(HPS hps);

// ---- text ------------------------------------------------------------------
LONG GpiCharStringAt(HPS hps, PPOINTL pptlPoint, LONG lCount, PCH pchString);
// The length is passed in lCount, so the string needs no closing zero.
LONG GpiCharString(HPS hps, LONG lCount, PCH pchString);
LONG GpiCreateLogFont(HPS hps, const CHAR *pName, LONG lLcid, PFATTRS pfatAttrs);
BOOL GpiSetCharSet(HPS hps, LONG llcid);
LONG GpiQueryCharSet(HPS hps);
BOOL GpiDeleteSetId(HPS hps, LONG lLcid);
// The box is in FIXED units: a height of 16 is passed as 16 × 65536 = 1048576.
BOOL GpiSetCharBox(HPS hps, PSIZEF psizfxBox);
BOOL GpiQueryFontMetrics(HPS hps, LONG lMetricsLength, PFONTMETRICS pfmMetrics);
BOOL GpiQueryTextBox(HPS hps, LONG lCount1, PCH pchString, LONG lCount2, PPOINTL aptlPoints);

// ---- bitmaps ---------------------------------------------------------------
// pbmpNew may point at a BITMAPINFOHEADER (cbFix 12) or a BITMAPINFOHEADER2;
// pbmiInfoTable likewise, with its colour table after cbFix bytes.
HBITMAP GpiCreateBitmap(HPS hps, const void *pbmpNew, ULONG flOptions, PBYTE pbInitData, const void *pbmiInfoTable);
BOOL GpiDeleteBitmap(HBITMAP hbm);
// Returns the bitmap that was selected before, so that the caller can put it back; 0 means there
// was none.
HBITMAP GpiSetBitmap(HPS hps, HBITMAP hbm);
BOOL GpiQueryBitmapInfoHeader(HBITMAP hbm, PBITMAPINFOHEADER2 pbmpData);
// Scan lines count from the bottom of the bitmap, and each is padded to a multiple of 4 bytes: 5
// pels at 24 bits are 15 bytes, stored as 16.
LONG GpiSetBitmapBits(HPS hps, LONG lScanStart, LONG lScans, PBYTE pbBuffer, const void *pbmiInfoTable);
LONG GpiQueryBitmapBits(HPS hps, LONG lScanStart, LONG lScans, PBYTE pbBuffer, void *pbmiInfoTable);
// aptlPoints: target lower-left and upper-right in world coordinates (both
// inclusive), source lower-left and upper-right in pels (upper-right
// exclusive).
LONG GpiDrawBits(HPS hps, const void *pBits, const void *pbmiInfoTable, LONG lCount, PPOINTL aptlPoints, LONG lRop, ULONG flOptions);
// Because the target is inclusive and the source is not, an unstretched copy of 100 by 50 pels in
// pel units has target (0,0) to (99,49) and source (0,0) to (100,50).
LONG GpiWCBitBlt(HPS hpsTarget, HBITMAP hbmSource, LONG lCount, PPOINTL aptlPoints, LONG lRop, ULONG flOptions);
// Device pels both sides; 3 points copy without stretching.
LONG GpiBitBlt(HPS hpsTarget, HPS hpsSource, LONG lCount, PPOINTL aptlPoints, LONG lRop, ULONG flOptions);

// ---- palettes --------------------------------------------------------------
HPAL GpiCreatePalette(HAB hab, ULONG flOptions, ULONG ulFormat, ULONG ulCount, PULONG aulTable);
BOOL GpiDeletePalette(HPAL hpal);
// Returns the palette selected before, so it can be restored; PAL_ERROR, not 0, marks failure.
HPAL GpiSelectPalette(HPS hps, HPAL hpal);
HPAL GpiQueryPalette(HPS hps);
// True-colour screens: nothing to realise, no colour changes.
LONG WinRealizePalette(HWND hwnd, HPS hps, PULONG pcclr);
