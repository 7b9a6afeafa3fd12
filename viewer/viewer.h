// The viewer: its frame window, the image slot's loading and paging, the
// scan area on a preview and the File Information dialog.
#pragma once

#include "base/os2def.h"
#include "copier/print.h"
#include "imaging/l_lib.h"
#include "imaging/paint.h"
#include "pm/pm.h"
#include "resources/viewer_res.h"

#define UM_VIEWSIZE (WM_USER + 11)
#define UM_REFRESHTITLE (WM_USER + 12)
#define UM_UPDATETITLE (WM_USER + 13)
#define UM_LOADPAGE (WM_USER + 14)
#define UM_BITMAPCHANGED (WM_USER + 22)
#define UM_PAINTPROBLEM (WM_USER + 40)   // a failed paint, shown after the paint

#define VIEWER_CLASS "LEADWClass"
#define VIEWER_FCF 0x00000CFFUL
#define VIEW_TITLE "Quillmar/2 Viewer"
#define VIEW_TITLE_MAX 200
#define ZOOM_MIN_PERCENT 10
#define ZOOM_MAX_PERCENT 2000
#define SCAN_KEYPADMINUS 0x4A
#define SCAN_KEYPADPLUS 0x4E

// ---- the window (viewwin.cpp) ----
extern HWND hwndView;
extern HWND hwndViewClient;
extern ULONG fViewerOpen;
extern HWND hwndViewMenu;
extern HWND hwndViewHScroll, hwndViewVScroll;
extern HDC hdcView;
extern HPS hpsView;
extern LONG cxViewClient, cyViewClient;
// The displayed size: 32 bits, as a zoomed 600 dpi page passes 32767 pels.
extern LONG cxDisplay, cyDisplay;
extern LONG lZoomPercent;
extern USHORT usZoomFactor;
extern ULONG fHelpEsc1, fHelpEsc2;
extern CHAR szViewTitle[VIEW_TITLE_MAX];
extern LONG lLeadResult;
extern ULONG fPaintDuringLoad;

ULONG OpenViewer(void);
void CloseViewer(void);
void PlaceViewerFrame(USHORT a, USHORT b);
MRESULT EXPENTRY ViewerWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
void EnableImageMenus(HWND hwndMenu, ULONG fEnable);
ULONG ToggleMenuCheck(HWND hwndMenu, USHORT usId);
void SetMenuAttr(HWND hwndMenu, USHORT usId, USHORT usAttr, BOOL fOn);
// Dithering 0 none, 1 ordered, 2 error diffusion: its menu checks and display flags.
void ApplyDithering(HWND hwndMenu, USHORT usDither);
void FillWindow(HWND hwnd, LONG lColor);
LONG QueryScreenBitCount(void);
void ClearViewChecks(HWND hwndMenu);
void SetWaitPointer(void);
// The painting steps; the tail of most commands.
void PaintViewer(HWND hwnd);
void ShowLeadError(HWND hwndOwner, PCSZ pszLabel, LONG lResult);

// ---- geometry (viewgeom.cpp): the pure rules of scrolling, zoom and fit ----
LONG MulDivChecked(LONG a, LONG b, LONG c);
LONG FitRectToImage(PRECTL prcl, LONG cx, LONG cy);
void SnapFrameToImage(HWND hwndFrame, LONG cx, LONG cy);
// The frame size and place that hold a client of cx x cy (the menu bar m
// pels high) on a desktop of cxDesk x cyDesk.
void SnapFrameRect(LONG cx, LONG cy, LONG m, LONG cxDesk, LONG cyDesk, PSWP pswp);
BOOL SetDisplaySize(HWND hwnd, LONG cx, LONG cy);
// Scroll step d of a scroll bar command (vertical or not), clamped to the
// offset's range 0 .. count.
LONG ScrollStep(BOOL fVertical, USHORT usCmd, LONG lPos, LONG lOffset, LONG lCount, LONG cClient);
// The keypad zoom: the new percentage for a scan code, or lPercent when the
// key does not zoom at that percentage.
LONG KeypadZoom(LONG lPercent, USHORT usScan);
// The scroll bar's unit: 1 pel, or more when the extent passes 16 bits.
LONG ScrollUnit(LONG lExtent);

// ---- the slot's loading and paging (viewdoc.cpp) ----
extern USHORT usViewerPage;
extern LONG lPageCount;
extern CHAR szFormatName[VIEW_TITLE_MAX];
struct LOADPAINT {
    LONG lNextRow;
    HWND hwnd;
    HPS hps;
    RECTL rclDest;
    LONG lPass;
};
ULONG RealizeViewerPalette(HWND hwnd, HPS hps, VIEWDOC *pdoc);
LONG ReleaseViewerPalette(HWND hwnd, HPS hps);
ULONG LoadViewerImage(HWND hwnd, HPS hps, const IMGFILEINFO *pfi, ULONG fPaint);
L_INT PaintDuringLoadCallback(IMGBITMAP *pBitmap, L_UCHAR *pRows, L_INT cRows, void *pUser);
// The row that the band after this one starts at (Algorithms of painting
// while loading); moves lp's pass on for interlaced bitmaps.
// Paints, while a file loads with painting while loading, the rows loaded so
// far at the bitmap's own size from the lower-left corner (FALSE when no such
// load runs).
BOOL PaintLoadedRows(HPS hps, const RECTL *prclUpdate);
void EndPaintDuringLoad(void);
void AdvanceLoadRow(LOADPAINT *plp, LONG cRows, LONG cyBitmap, BOOL fInterlaced);
void FormatPageTitle(PSZ pszBuffer, PCSZ pszFormatName, USHORT usPage);
void FormatNameOf(BYTE bFormat, PSZ pszName, ULONG cbName);
void ViewScannedBitmap(IMGBITMAP *pBitmap);
void OpenScanInViewer(IMGBITMAP *pBitmap);
void LoadCurrentPage(HWND hwnd);
void PageBack(HWND hwnd);
void PageNext(HWND hwnd);
BOOL ViewerImageIsScreenCapture(void);

// ---- raw files (rawfile.cpp) ----
extern ULONG fLoadInfoAsked;
extern IMGLOADINFO liRawFile;
L_INT LoadInfoCallback(const char *pszFile, IMGLOADINFO *pInfo);
MRESULT EXPENTRY UnknownFileDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// NULL when the parameters can describe a file of cbFile bytes, else the
// text that says what is wrong.
PCSZ CheckRawInfo(const IMGLOADINFO *pli, LONG cbFile);

// ---- commands of the viewer's menus (viewcmds.cpp) ----
// TRUE when the id is one of the viewer's commands (handled).
BOOL ViewerCommand(HWND hwnd, USHORT usCmd);

// ---- Save As, Capture Screen and the clipboard (viewxfer.cpp) ----
// TRUE when the id is one of these commands (handled).
BOOL ViewerTransferCommand(HWND hwnd, USHORT usCmd);
// The whole screen into the bitmap, with the viewer hidden meanwhile; a
// refusal is shown in the "ERROR" box.  The library's result.
LONG CaptureScreen(HWND hwnd, IMGBITMAP *pBitmap);
// Dispatches queued messages until the queue is empty or WM_QUIT is next.
ULONG FlushMessages(HAB habFlush);

// ---- scan area (scanarea.cpp) ----
extern USHORT ausScanArea[4];
extern RECTL rclScanArea;
extern TRACKINFO tiScanArea;
void TrackScanArea(HWND hwnd, MPARAM mpPosition);
void SetScanArea(void);
// Draws the red box in a paint, while the preview it was drawn on is shown
// as it was then; anything else painted there removes it for good.
void DrawScanArea(HPS hps);
// The box goes at the next paint: the picture under it changes.
void EraseScanArea(void);
// The scan window in 1/300 inch of a rectangle drawn on a client showing a
// W x H pel preview whole.
void ScanAreaFromRect(const RECTL *prcl, const RECTL *prclClient, USHORT usWidth, USHORT usHeight, USHORT ausArea[4]);
void ViewerScanCommand(HWND hwnd, USHORT usCmd);

// ---- File Information (fileinfo.cpp) ----
MRESULT EXPENTRY FileInfoDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
