// The job record, the job start and the end-of-pass handling.
//
// Ownership: job records come from malloc and go back with free.  StartJob
// makes one; each thread starter hands its worker a private malloc'd copy,
// which the worker frees as it ends.  pjaPending (malloc'd as well) carries a
// job between its phases and belongs to the Presentation Manager thread
// whenever no worker of the job runs.
#pragma once

#include "base/os2def.h"
#include "dos/dos.h"
#include "imaging/l_lib.h"
#include "pm/pm.h"

#include "copier/printers.h"
#include "copier/saveformat.h"

// ---- input and output kinds ----
#define JOBIN_SCANNER 'S'
#define JOBIN_FILE 'F'
#define JOBOUT_PRINT 'C'
#define JOBOUT_FAX 'f'
#define JOBOUT_FILE 'F'
#define JOBOUT_VIEWER 'V'

// ---- commands that start jobs (the main dialog's in resources/quillmar_res.h) ----
#include "resources/quillmar_res.h"
#define CMD_PREVIEWSCAN 313
#define CMD_FINALSCAN 314
#define CMD_VIEWFAX 324
#define CMD_VIEWPRINT 325
#define CMD_LOADFILE 328        // makes the viewer load szSelectedFile

// ---- scan-pass statuses (mp2 of UM_SCANDONE) ----
#define SD_CANCELLED (-1)
#define SD_NONE 0
#define SD_FAX 1
#define SD_TWOSIDED 2
#define SD_PRINT 3
#define SD_SAVED 4
#define SD_VIEW 5
#define SD_ASKMORE 6

#define SAVEFORMAT_PCL 999       // usFormat of the program's own PCL output
#define JOB_THREAD_STACK 16384
#define TEMPFILE_FIRST "Quill001.TMP"
#define NOTE_MAX 42
#define CURFILE_MAX 260
#define QUEUE_MAX 16
#define SAVENAME_MAX 260

struct JOBATTR {
    HFILE hfScanner;             // 0 when the device is not open
    USHORT cbLine;               // from here to cResult: counters and sizes
    USHORT cbPixelLine;
    USHORT cLines;
    USHORT usWinX;               // scan window in 1/300 inch; all 0 = the paper
    USHORT usWinY;
    USHORT usWinCx;
    USHORT usWinCy;
    USHORT cFronts;
    USHORT cPages;
    USHORT cCopies;              // spooler copies of every document
    USHORT cPasses;              // times the page sequence is sent
    USHORT cResult;              // pages x copies, the log's page count
    USHORT usScanArea;           // row of aPaperSizes
    USHORT usImageType;          // row of aImageTypes
    USHORT usDataType;           // SCL data type 0, 4 or 5
    USHORT usBitsPerPixel;
    USHORT usQuality;
    USHORT usScaleY;             // percent
    USHORT usScaleX;
    USHORT usResY;               // dpi
    USHORT usResX;
    USHORT usFormat;             // imaging-library format, SAVEFORMAT_PCL
    USHORT usCommand;
    USHORT cFiles;
    SHORT sBrightness;
    SHORT sContrast;
    CHAR chOutput;               // JOBOUT_*
    CHAR chInput;                // JOBIN_*
    ULONG fCollate;
    ULONG fMirror;
    ULONG fInvert;
    ULONG fScanOptionB;
    ULONG fPcl;
    ULONG fAppend;
    ULONG fMultiPageFile;
    ULONG fFax;
    ULONG fCancel;
    ULONG fTwoSidedScan;
    ULONG fTwoSidedPrint;
    ULONG fSecondSides;
    LONG lFeederReply;
    ULONG fAskMore;
    ULONG fSidesPrompted;
    ULONG fOddPages;
    ULONG fScanFinished;
    CHAR szNote[NOTE_MAX];
    CHAR szCurFile[CURFILE_MAX];
    PRINTERINFO *pPrinter;
    CHAR szQueue[QUEUE_MAX];     // queue name followed by ";"
    HDC hdcPrinter;
    HPS hpsPrinter;
    HDC hdcMemory;
    HPS hpsMemory;
    HBITMAP hbm4Printer;
    PCSZ pszDocName;
    ULONG ulFileMode;            // FM_*, 0 = not yet decided
    FIXED fxPageWidth;           // inches
    FIXED fxPageHeight;
    FIXED fxMarginLeft;
    FIXED fxMarginRight;
    FIXED fxMarginTop;
    FIXED fxMarginBottom;
    LONG cxPrintable;            // twips
    LONG cyPrintable;
    ULONG cxImage;               // pixels
    ULONG cyImage;
    ULONG ulXPelsPerMeter;       // 0 = unknown
    ULONG ulYPelsPerMeter;
};
typedef JOBATTR *PJOBATTR;

// ---- globals of the job road ----
extern JOBATTR *pjaPending;      // none = nullptr
extern BOOL fPreviewScan;

// ---- job start ----
// Starts the job of a command; refused (with a beep) while a job runs.
void StartJob(USHORT usCommand);
void InitJobFromSettings(JOBATTR *pja, USHORT usCommand);
void SetFaxJobDefaults(JOBATTR *pja);
// Each gives its worker a private copy.  StartScanThread always frees pja;
// StartPrintThread frees it for file jobs and leaves a scanned job's record
// (pjaPending) to its caller.  FALSE when the worker did not start: the
// problem is reported and the main dialog is returned to idle.
BOOL StartScanThread(JOBATTR *pja);
BOOL StartPrintThread(JOBATTR *pja);
// TRUE when a job runs or waits between its phases.
BOOL JobIsActive(void);

// Writes the next save-file name into a buffer of SAVENAME_MAX bytes.
// FALSE (and an empty name) when no name can be built: the counter would
// pass 999, the chosen name has no three-digit counter before its
// extension, or the name would not fit.
BOOL BuildNextSaveFileName(PSZ pszName);
void GetCurrentDirPath(PSZ pszPath, ULONG cbPath);

// The thread procedures the starters create; tests replace them.
extern PFNTHREAD pfnScanThreadProc;
extern PFNTHREAD pfnPrintThreadProc;

// ---- provided by other parts of the copier ----
// Workers: copier/threads.h; the scan pass's globals: copier/scan.h.
// File selection for jobs:
extern CHAR szSelectedFile[CCHMAXPATH];
extern FILEDLG fildPrintFiles;
// The pending log note, its dialog and the job log.
extern CHAR szLogNote[NOTE_MAX];
extern ULONG fLogNote;
void RunLogNoteDlg(HWND hwndOwner);
void AppendLogEntry(const JOBATTR *pja);
// Next-page dialog: opens the modeless dialog 442 on pjaPending.
void RunNextPageDlg(HWND hwndOwner);
// Printer records: width and height in millimetres of the first form of a
// printer; FALSE when the record holds no forms.
BOOL QueryFirstFormSize(const PRINTERINFO *pPrinter, LONG *plWidthMm, LONG *plHeightMm);

// Compact mode: its Stop window (0 when absent) and its closing.
extern HWND hwndMiniStop;
void CloseMiniStopDlg(void);

// ---- the viewer (viewer/) ----
// Its frame (it keeps its last value after closing; fViewerOpen tells),
// opening and closing, the scan area drawn on a preview, the scan taken
// over, and whether its image is a screen capture.
extern HWND hwndView;
extern ULONG fViewerOpen;
// The page of the file it shows; 0 makes its next load a new file's first.
extern USHORT usViewerPage;
ULONG OpenViewer(void);
void CloseViewer(void);
void OpenScanInViewer(IMGBITMAP *pBitmap);
extern USHORT ausScanArea[4];
