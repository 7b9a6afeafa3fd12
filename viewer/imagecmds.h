// The viewer's image commands (the Image, Effects, Spatial Filters, Binary
// Filters and Color menus) and their parameter dialogs 98 to 101.
#pragma once

#include "viewer/viewer.h"
#include "resources/imagedlg_res.h"

// ---- the commands (imagecmds.cpp) ----
typedef L_INT (*PFNBITMAPOP)(IMGBITMAP *pBitmap);
typedef L_INT (*PFNBINARYFILTER)(IMGBITMAP *pBitmap, L_INT nFilter);
extern PFNBITMAPOP pfnDeskewBitmap;
extern PFNBITMAPOP pfnDespeckleBitmap;
extern PFNBINARYFILTER pfnBinaryFilterBitmap;
extern const ULONG alFilterNumbers[41];

// How a command makes its library call.
enum IMAGEOP : BYTE {
    IOP_PLAIN,       // the named call on the image alone
    IOP_VALUE,       // one value from dialog 100, times lScale
    IOP_FILTER,      // L_SpatialFilterBitmap with alFilterNumbers[sFilter]
    IOP_BINARY,      // pfnBinaryFilterBitmap with alFilterNumbers[sFilter]
    IOP_FILL,        // L_FillBitmap with ulFill
    IOP_ROTATE,      // dialog 98
    IOP_SHEAR,
    IOP_RESIZE,      // dialog 99
    IOP_RESAMPLE,
    IOP_UNDERLAY,
    IOP_EDGEENHANCE,
    IOP_INTENSITYDETECT,
    IOP_GRAYSCALE,
    IOP_COLORRES,
};

struct IMAGECMD {
    USHORT usId;
    BYTE bOp;          // IMAGEOP
    PCSZ pszLabel;     // the error label
    SHORT sFilter;     // index into alFilterNumbers, or -1
    LONG lScale;       // the value dialog's value is passed times this
    ULONG ulFill;      // fill colour, 0x00BBGGRR
    SHORT sValueDlg;   // row of the value dialog table, or -1
    BOOL fWait;        // the wait pointer
    PCSZ pszAfter;     // the refresh steps in order: S, T, B, I, P
};
// The command of an id, or NULL when the id is not an image command.
const IMAGECMD *FindImageCommand(USHORT usId);
extern const IMAGECMD aImageCommands[];
extern const ULONG cImageCommands;
// TRUE when the id is an image command (handled; the caller paints).
BOOL ImageCommand(HWND hwnd, USHORT usCmd);
// Looks up the optional library functions and disables their menu items.
void LookUpOptionalFunctions(HWND hwndMenu);

// ---- the dialogs (imagedlgs.cpp) ----
struct ROTATEPARAMS {
    LONG lMode;   // 1 Rotate, 0 Shear
    LONG lAngle;
    LONG fCheck;
};
// Dialog 99's record: the image for the aspect rule, the mode, and the size
// in and out; Cancel leaves it as the caller set it.
struct RESIZEPARAMS {
    VIEWDOC *pdoc;
    LONG fResample;
    LONG fKeepAspect;
    LONG lWidth, lHeight;
};
struct VALUEDLG {
    PCSZ pszTitle;
    PCSZ pszUnits;
    LONG lMin, lMax, lInit;
};
extern const VALUEDLG aValueDlgs[];
extern LONG lValueMin, lValueMax, lValueInit, lValueResult;
extern CHAR szValueUnits[50], szValueTitle[50];
extern LONG lColorResBits;
extern ULONG ulColorResFlags;
extern LONG lColorResDither;

void SetCheckBox(HWND hwndDlg, USHORT usId, USHORT usState);
// Height for a width by the image's aspect ratio, truncated, kept in 16 bits.
SHORT AspectHeight(LONG lWidth, LONG cxImage, LONG cyImage);
MRESULT EXPENTRY RotateShearDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY ResizeDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY ValueDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY ColorResDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
