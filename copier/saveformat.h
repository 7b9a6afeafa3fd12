// The save formats, the "Select Filename & Format" dialog (95) and the one
// routine every save of a page goes through.
#pragma once

#include "base/os2def.h"
#include "pm/pm.h"
#include "imaging/l_lib.h"

#define DLG_SAVEFORMAT 95
#define DID_SAVENAME 310
#define DID_SAVEFORMATS 311
#define DID_SAVEQUALITY 312
#define DID_SAVEBITS 313
#define DID_SAVEHELP 160

#define SAVEFMT_PCL 999            // written by the program's own PCL writer
#define SAVEBPP_NONE 0x7fffffffL   // no depth given: the deepest entry is chosen
#define SAVEFILE_MAX CCHMAXPATH

// Depth bits of usBppMask.
#define BPPMASK_1 0x01
#define BPPMASK_4 0x02
#define BPPMASK_8 0x04
#define BPPMASK_16 0x08
#define BPPMASK_24 0x10
#define BPPMASK_32 0x20

#pragma pack(push, 1)
struct SAVEFORMAT {
    LONG lFormat;                  // 0 ends the table
    CHAR szName[35];
    USHORT usBppMask;
    CHAR szExt[4];
    ULONG fMultiPage;
};
#pragma pack(pop)
static_assert(sizeof(SAVEFORMAT) == 49);

// CSAVEFORMATS rows and the terminating row.
extern const SAVEFORMAT aSaveFormats[];

// The dialog's parameter: the leading fields of the image slot, so that the
// viewer can pass its slot.  Only fi.bFormat (read and written) and
// fi.lBitsPerPixel (read) are used.
struct SAVEDLGREC {
    ULONG hpal;
    LONG lScrollX;
    LONG lScrollY;
    CHAR szFile[CCHMAXPATH];
    IMGFILEINFO fi;
};

// What the user agreed to for the chosen name.
#define SAVEEXIST_NEW 0            // no such file
#define SAVEEXIST_OVERWRITE 1      // answered OK to "Overwrite it?"
#define SAVEEXIST_APPEND 2         // answered OK to "Append to it?"

// The dialog's results; they keep their values until the next OK.
extern CHAR szSaveFile[SAVEFILE_MAX];
extern LONG lSaveFormat;
extern LONG lSaveBits;
extern LONG lSaveQuality;
extern LONG lSaveFormatRow;
extern LONG lSaveExisting;

ULONG RunSaveFormatDlg(HWND hwndOwner);
MRESULT EXPENTRY SaveFormatDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Replaces the extension of the name's last component by the row's one.
// FALSE (name unchanged) when the result would not fit cbName bytes.
BOOL SetFormatExtension(PSZ pszName, ULONG ulRow, ULONG cbName = SAVEFILE_MAX);
LONG QueryQualityFactor(HWND hwndDlg);
void FillFormatList(HWND hwndDlg, const SAVEFORMAT *pTable, ULONG ulRow);
void FillBitsPerPixelList(HWND hwndDlg, USHORT usBppMask);
void SelectBitsPerPixel(HWND hwndDlg, LONG lBits);

// Table helpers.  The depth of mask bit i; -1 for a bit beyond the table.
LONG BitsOfMaskBit(ULONG ulBit);
// The index of the entry SelectBitsPerPixel chooses in a list of the mask.
ULONG BitsEntryForDepth(USHORT usBppMask, LONG lBits);
BOOL FormatTakesQuality(LONG lFormat);
BOOL QualityInRange(LONG lFormat, LONG lQuality);
// First row of a format number, -1 when none.
LONG SaveFormatRowOf(LONG lFormat);
// TRUE when the row's format holds many pages (PCL among them): only such a
// file is appended to.
BOOL SaveFormatHoldsPages(LONG lRow);

// Saves one page.  ulPage 0 or 1 writes the file anew (an existing file is
// replaced), 2 and above appends a page to a multipage file; the page option
// is set for this save alone, whatever a previous call left in it.
L_INT SaveImagePage(PCSZ pszFile, IMGBITMAP *pBitmap, LONG lFormat, LONG lBits, LONG lQuality,
                    ULONG ulPage);
// The page number a page appended to the file gets: its pages + 1, or 1
// when the file is missing or unreadable.
ULONG QueryAppendPage(PCSZ pszFile);
