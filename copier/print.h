// The print thread and the page printing engine: printer device context,
// raw data, page geometry, print-file modes, bitmap files and page plans.
#pragma once

#include "base/os2def.h"
#include "copier/printers.h"
#include "gpi/gpi.h"
#include "imaging/l_lib.h"
#include "pm/pm.h"

#include <cstdio>
#include <vector>

#include "copier/errors.h"
#include "copier/job.h"
#include "copier/joblog.h"

// ---- the image slot ---------------------------------------------------------
// The one image of the program, shared by the viewer and the print thread.
struct VIEWDOC {
    HPAL hpal;
    LONG lScrollX;
    LONG lScrollY;
    CHAR szFile[260];
    IMGFILEINFO fi;
    IMGBITMAP bmp;
};
extern VIEWDOC docImage;
// The print thread's own image: printed files load here, and a print of the
// viewer's image prints a copy taken when the job starts, so the viewer can
// page, paint or close while a print runs.
extern VIEWDOC docPrint;
// Copies the viewer's image into docPrint (PM thread, no job running).
BOOL TakeViewerImageForPrint(void);
extern ULONG fBgrOrder;  // the viewer's BGR video order setting

// ---- file modes -------------------------------------------------------------
#define FM_TEXT 1
#define FM_BITMAP 2
#define FM_METAFILE 3
#define FM_PCL 4
#define FM_IMAGE 5

#define PCL_CHUNK 3190           // raw chunk of a PCL page
#define PAGEFILE_FORMAT "Quill%3.3hu.TMP"

// ---- device context, raw data, geometry (printdc.cpp) ----------------------
HDC OpenPrinterDC(JOBATTR *pja);
HPS CreatePrinterPS(JOBATTR *pja);
void EndPrinterDoc(JOBATTR *pja);
// As EndPrinterDoc, with the escape's result (DEV_OK when the spooler took it).
LONG EndPrinterDocResult(JOBATTR *pja);
void SendFileRaw(JOBATTR *pja);
FILE *OpenBinaryOutput(PCSZ pszName);

LONG FixedInchesToTwips(FIXED fx);
FIXED MillimetresToFixedInches(LONG lMm);
void GetPageOrigin(JOBATTR *pja, BOOL fUnused, PPOINTL pptlOrigin, PPOINTL pptlFar);
void PlaceImageOnPage(JOBATTR *pja, POINTL aptl[4], POINTL ptlOrigin, POINTL ptlFar);

// The placement rule itself: target lower-left, upper-right, source
// lower-left, upper-right (twips and pels).
struct IMAGEPLACE {
    LONG cxImage, cyImage;               // pels
    ULONG ulXPelsPerMeter, ulYPelsPerMeter;
    USHORT usResX, usResY;               // scan dpi, 0 = none
    LONG cxPrintable, cyPrintable;       // twips
};
void PlaceImage(const IMAGEPLACE *pip, POINTL ptlOrigin, POINTL ptlFar, POINTL aptl[4]);

// ---- print-file modes and bitmap files (printfile.cpp) ---------------------
BOOL GetPrintFileMode(JOBATTR *pja);
// The mode of a file by the same rules (0 = none); the imaging library's
// information lands in *pfi.
ULONG PrintFileModeOf(PCSZ pszFile, IMGFILEINFO *pfi);
ULONG QueryTypeEA(HFILE hf);
BOOL LoadBitmapFileForPrinter(JOBATTR *pja, ULONG ulTarget);
// Loads page lPage of the file (0 = its first) into docPrint.
BOOL LoadPrintFile(PCSZ pszFile, LONG lPage = 0);
// The pages of an image file, 0 when the library cannot tell.
LONG QueryPrintFilePages(PCSZ pszFile);

// Where the parts of an OS/2 bitmap file lie, every one inside the file.
struct BMPFILEPARTS {
    ULONG offInfo;      // information header (12-byte or 2.x form)
    ULONG cbInfo;       // its size with the colour table
    ULONG offBits;      // first pel
    ULONG cbBits;       // pels to the end of the file
    ULONG cx, cy;
    USHORT cBitCount;
    ULONG ulXRes, ulYRes;  // pels per metre; 0 for a 12-byte header
    BOOL f12ByteHeader;
};
// 0 when the bytes are a complete bitmap file or array ("BM" / "BA"), else
// the problem code: ERR_BMPTYPE for another type or any field or offset that
// does not fit the file's size.
ULONG ParseOs2Bitmap(const BYTE *pb, ULONG cb, BMPFILEPARTS *pparts);

// ---- page plans and the engine (printthread.cpp, printpages.cpp) -----------
#define PLAN_BLANK 0             // a page left blank (the back of an odd last sheet)

struct PRINTREQUEST {
    USHORT cItems;               // pages of the job, or chosen files
    USHORT cCopies;              // copies of each document
    USHORT cPasses;              // repeats of the page sequence in one document
    BOOL fCollate;
    BOOL fTwoSided;              // two-sided printing
    BOOL fSecondSides;           // this run prints the backs
    BOOL fOddPages;              // only odd-numbered page files exist
    BOOL fPageFiles;             // items are page files "Quill%3.3hu.TMP"
    BOOL fOwnCopies;             // each page file carries its own copy count
    USHORT cMissingBacks;        // sheets 1 to this one have no back page file
};

struct PRINTDOC {
    std::vector<USHORT> aPages;  // page-file numbers (or item numbers), PLAN_BLANK
};

struct PRINTPLAN {
    ULONG cQueueCopies;          // "COP=%d"
    ULONG cCopiesEach;           // copies the printer makes of each page sent
    ULONG cTotal;                // pages this run puts on paper
    USHORT usHighestFile;        // highest page-file number of the job
    std::vector<PRINTDOC> aDocs;
};

void PlanPrintJob(const PRINTREQUEST *preq, PRINTPLAN *pplan);
// The request a job makes of the planner.
void PrintRequestOfJob(const JOBATTR *pja, USHORT cItems, PRINTREQUEST *preq);
// "%s %lu page" with the document title and the total, "s" above 1.
void FormatDocName(CHAR *pszOut, size_t cbOut, PCSZ pszDocName, ULONG cTotal);

void PrintThread(ULONG_PTR ulParam);
void PrintPages(JOBATTR *pja);
void DeleteTempFiles(USHORT n);
