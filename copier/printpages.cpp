// The page printing engine: one run prints the documents of a job's plan.
#include "copier/print.h"

#include "copier/copier.h"
#include "copier/messages.h"
#include "copier/settings.h"
#include "copier/threads.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace {

// A chosen file holds many pages at most: the plan counts in 16 bits.
#define PRINTFILE_PAGES_MAX 9999

struct PRINTRUN {
    JOBATTR *pja;
    BOOL fViewer;               // the viewer's image
    BOOL fFiles;                // chosen files
    CHAR (*paszFiles)[CCHMAXPATH];
    LONG *alPages;              // page of each item's file, 0 = the file whole
    USHORT cFiles;              // items: a multipage file gives one per page
    POINTL ptlOrigin, ptlFar;   // the page frame
};

void PostText(PCSZ pszFormat, ...) __attribute__((format(printf, 1, 2)));
void PostText(PCSZ pszFormat, ...)
{
    CHAR szText[ERRORTEXT_SIZE];
    va_list args;
    va_start(args, pszFormat);
    vsnprintf(szText, sizeof(szText), pszFormat, args);
    va_end(args);
    PostJobErrorText(ERR_MESSAGE, szText);
}

// fAbort is global, while fCancel belongs to this job alone; either one ends the run.
BOOL Stopped(const JOBATTR *pja)
{
    return fAbort || pja->fCancel;
}

// While "Stop the current job?" is open no document reaches the spooler:
// a Yes then ends the job with nothing printed.
void WaitForStopAnswer(void)
{
    if (!fStopAsked)
        return;
    ++cDocsHeld;
    while (fStopAsked)
        fStopAsked.wait(1);
    --cDocsHeld;
}

// A one-bit source takes its two colours from the presentation space, so this has to come before
// the drawing call.
void SetMonoColours(HPS hps)
{
    GpiSetColor(hps, CLR_WHITE);
    GpiSetBackColor(hps, CLR_BLACK);
}

// A page with nothing on it still has to reach the paper.
BOOL OutputBlankPage(JOBATTR *pja, const PRINTRUN *prun)
{
    if (pja->fPcl) {
        static const BYTE abBlank[] = {0x1B, 'E', 0x0C};
        return DevEscape(pja->hdcPrinter, DEVESC_RAWDATA, sizeof(abBlank), const_cast<BYTE *>(abBlank), nullptr,
                         nullptr) == DEV_OK;
    }
    POINTL ptl = prun->ptlOrigin;
    // One white pixel at the page origin gives the driver something to print without leaving a
    // visible mark.
    GpiSetColor(pja->hpsPrinter, CLR_WHITE);
    return GpiSetPel(pja->hpsPrinter, &ptl) != GPI_ERROR;
}

// The image in the slot, drawn; FALSE when nothing reached the page.
BOOL OutputImage(JOBATTR *pja, const PRINTRUN *prun, USHORT usPage, BOOL *pfEndJob)
{
    LONG lFilePage = prun->fFiles && prun->alPages && usPage >= 1 ? prun->alPages[usPage - 1] : 0;
    if (!prun->fViewer && !LoadPrintFile(pja->szCurFile, lFilePage)) {
        if (fAbort && !pja->fCancel) {
            *pfEndJob = TRUE;
            return FALSE;
        }
        PostText("LOAD FAILED.  File is %.200s  Last error = %x", pja->szCurFile, unsigned(WinGetLastError(hab)));
        pja->fCancel = 1;
        *pfEndJob = TRUE;
        return FALSE;
    }
    BYTE *pbDib = static_cast<BYTE *>(L_ConvertToDIB(&docPrint.bmp));
    if (!pbDib) {
        PostText("%s", "L_ConvertToDIB failed");
        return FALSE;
    }
    auto *pbih = reinterpret_cast<BITMAPINFOHEADER2 *>(pbDib);
    pja->ulXPelsPerMeter = pbih->cxResolution;
    pja->ulYPelsPerMeter = pbih->cyResolution;
    if (strncmp(docPrint.fi.szName, "Screen", sizeof(docPrint.fi.szName)) == 0) {
        pbih->cxResolution = pbih->cyResolution = 3200;
        pja->ulXPelsPerMeter = pja->ulYPelsPerMeter = 3200;
    }
    ULONG cColours;
    switch (pbih->cBitCount) {
    case 1: cColours = 2; break;
    case 4: cColours = 16; break;
    case 8: cColours = 256; break;
    case 24: cColours = 0; break;
    default:
        PostText("%s", "Unsupported Bitcount");
        L_FreeMem(pbDib);
        if (Stopped(pja)) {
            PostText("BADFILE. File is %.200s  Last error = %x", pja->szCurFile, unsigned(WinGetLastError(hab)));
            *pfEndJob = TRUE;
        }
        return FALSE;
    }
    BYTE *pbPels = pbDib + pbih->cbFix + cColours * sizeof(RGB2);
    pja->cxImage = pbih->cx;
    pja->cyImage = pbih->cy;
    POINTL aptl[4];
    PlaceImageOnPage(pja, aptl, prun->ptlOrigin, prun->ptlFar);
    if (pbih->cBitCount == 1)
        SetMonoColours(pja->hpsPrinter);
    LONG lResult = GpiDrawBits(pja->hpsPrinter, pbPels, pbih, 4, aptl, ROP_SRCCOPY, BBO_IGNORE);
    L_FreeMem(pbDib);
    if (lResult != GPI_OK) {
        PostText("GpiDrawBits returned %ld.  Last error = %x", long(lResult), unsigned(WinGetLastError(hab)));
        return FALSE;
    }
    return TRUE;
}

// Takes apart what LoadBitmapFileForPrinter built, in an order that matters: the bitmap is
// deselected before it is deleted, and the presentation space is detached and destroyed before its
// DC is closed. Null handles are skipped and all three are zeroed at the end, so a half-built set
// is handled and a second call does nothing.
void ReleaseMemoryBitmap(JOBATTR *pja)
{
    if (pja->hpsMemory)
        GpiSetBitmap(pja->hpsMemory, 0);
    if (pja->hbm4Printer)
        GpiDeleteBitmap(pja->hbm4Printer);
    if (pja->hpsMemory) {
        GpiAssociate(pja->hpsMemory, 0);
        GpiDestroyPS(pja->hpsMemory);
    }
    if (pja->hdcMemory)
        DevCloseDC(pja->hdcMemory);
    pja->hbm4Printer = 0;
    pja->hpsMemory = 0;
    pja->hdcMemory = 0;
}

BOOL OutputBitmapFile(JOBATTR *pja, const PRINTRUN *prun, BOOL *pfEndJob)
{
    if (!LoadBitmapFileForPrinter(pja, 1)) {
        ReleaseMemoryBitmap(pja);
        fAbort = 1;
        pja->fCancel = 1;
        *pfEndJob = TRUE;
        return FALSE;
    }
    POINTL aptl[4];
    PlaceImageOnPage(pja, aptl, prun->ptlOrigin, prun->ptlFar);
    // GpiWCBitBlt takes the bitmap by its own handle, so it is first deselected from the memory
    // presentation space.
    GpiSetBitmap(pja->hpsMemory, 0);
    if (pja->usBitsPerPixel == 1)
        SetMonoColours(pja->hpsPrinter);
    LONG lResult = GpiWCBitBlt(pja->hpsPrinter, pja->hbm4Printer, 4, aptl, ROP_SRCCOPY, BBO_IGNORE);
    ReleaseMemoryBitmap(pja);
    if (lResult != GPI_OK) {
        PostText("GpiWCBitBlt returned %ld", long(lResult));
        return FALSE;
    }
    return TRUE;
}

// How the page reaches the printer (its file mode, also left in the job):
// FM_PCL goes raw, the other modes are drawn; 0 after the report that the
// file cannot be printed.
ULONG DecidePageMode(JOBATTR *pja, const PRINTRUN *prun, USHORT usPage)
{
    if (usPage == PLAN_BLANK)
        return pja->fPcl ? FM_PCL : FM_IMAGE;
    if (prun->fViewer)
        pja->ulFileMode = FM_IMAGE;
    else if (pja->fPcl && !prun->fFiles)
        pja->ulFileMode = FM_PCL;
    else if (pja->fPcl) {
        // Only printer data goes raw: a chosen picture is drawn, as with
        // PCL5 off, or it would come out as pages of garbage.
        ULONG ulMode = PrintFileModeOf(pja->szCurFile, &docPrint.fi);
        pja->ulFileMode = ulMode == FM_IMAGE || ulMode == FM_BITMAP ? ulMode : FM_PCL;
    } else if (!GetPrintFileMode(pja)) {
        PostText("%s", "Unsupported file format");
        return 0;
    }
    return pja->ulFileMode;
}

// One page of a document in its mode: TRUE when it reached the page.
BOOL OutputPage(JOBATTR *pja, PRINTRUN *prun, USHORT usPage, ULONG ulMode, BOOL *pfEndJob)
{
    if (usPage == PLAN_BLANK)
        return OutputBlankPage(pja, prun);
    switch (ulMode) {
    case FM_PCL:
        pja->cbLine = PCL_CHUNK;
        SendFileRaw(pja);
        return !Stopped(pja);
    case FM_IMAGE:
        return OutputImage(pja, prun, usPage, pfEndJob);
    case FM_BITMAP:
        return OutputBitmapFile(pja, prun, pfEndJob);
    default:
        PostText("Unknown or bad file mode (%lu) at 678", static_cast<unsigned long>(ulMode));
        return FALSE;
    }
}

// Hands the open document to the spooler; FALSE when the job is stopped
// (the caller aborts the document) or the spooler did not take it
// (reported with the spooler's reason, the job cancelled).
BOOL HandOverDocument(JOBATTR *pja, PCSZ pszDocName)
{
    WaitForStopAnswer();
    if (Stopped(pja))
        return FALSE;
    if (EndPrinterDocResult(pja) == DEV_OK)
        return TRUE;
    CHAR szText[ERRORTEXT_SIZE];
    snprintf(szText, sizeof(szText), "The spooler did not take \"%.80s\" for the queue %s", pszDocName,
             pja->fFax ? prnFax.szQueue : (pja->pPrinter ? pja->pPrinter->szQueue : ""));
    PostJobErrorTextWithLastError(ERR_MESSAGE, szText);
    pja->fCancel = 1;
    return FALSE;
}

// Sets szCurFile, from which OutputPage works. usPage starts at 1: it picks entry usPage - 1 of
// the chosen files, or goes into the page file's name as it stands. The viewer's image and blank
// pages have no file, so the name is left alone.
void ChoosePage(JOBATTR *pja, const PRINTRUN *prun, USHORT usPage)
{
    if (prun->fViewer || usPage == PLAN_BLANK)
        return;
    ULONG ulPrevMode = pja->ulFileMode;
    if (prun->fFiles)
        snprintf(pja->szCurFile, sizeof(pja->szCurFile), "%s", prun->paszFiles[usPage - 1]);
    else
        snprintf(pja->szCurFile, sizeof(pja->szCurFile), PAGEFILE_FORMAT, usPage);
    if (ulPrevMode != FM_PCL)
        PostJobTextMsg(UM_READINGFILE, pja->szCurFile, 0);
}

// The pages of a chosen picture file; 1 for every other file (printer data
// goes whole).
LONG PagesOfFile(PCSZ pszFile)
{
    IMGFILEINFO fi;
    if (PrintFileModeOf(pszFile, &fi) != FM_IMAGE)
        return 1;
    LONG lPages = QueryPrintFilePages(pszFile);
    return lPages < 1 ? 1 : lPages > PRINTFILE_PAGES_MAX ? PRINTFILE_PAGES_MAX : lPages;
}

// The chosen files' names, taken over from the file dialog's list, one
// item for each page of a multipage picture.
USHORT TakeChosenFiles(JOBATTR *pja, PRINTRUN *prun)
{
    USHORT cWanted = pja->cFiles;
    PAPSZ papsz = fildPrintFiles.papszFQFilename;
    std::vector<std::string> aNames;
    if (papsz) {
        // The list runs past the one entry its type declares.
        PSZ *apsz = *papsz;
        for (USHORT i = 0; i < cWanted && apsz[i]; ++i)
            aNames.emplace_back(apsz[i]);
        WinFreeFileDlgList(papsz);
        fildPrintFiles.papszFQFilename = nullptr;
    } else if (cWanted >= 1 && pja->szCurFile[0]) {
        // One file chosen without a list: it is the job's own file.
        aNames.emplace_back(pja->szCurFile);
    }
    std::vector<std::pair<size_t, LONG>> aItems;
    for (size_t i = 0; i < aNames.size(); ++i) {
        LONG lPages = PagesOfFile(aNames[i].c_str());
        for (LONG p = 1; p <= lPages && aItems.size() < PRINTFILE_PAGES_MAX; ++p)
            aItems.emplace_back(i, lPages > 1 ? p : 0);
    }
    size_t cItems = aItems.empty() ? 1 : aItems.size();
    prun->paszFiles = static_cast<CHAR(*)[CCHMAXPATH]>(calloc(cItems, CCHMAXPATH));
    prun->alPages = static_cast<LONG *>(calloc(cItems, sizeof(LONG)));
    if (!prun->paszFiles || !prun->alPages)
        return 0;
    for (size_t c = 0; c < aItems.size(); ++c) {
        snprintf(prun->paszFiles[c], CCHMAXPATH, "%s", aNames[aItems[c].first].c_str());
        prun->alPages[c] = aItems[c].second;
    }
    return USHORT(aItems.size());
}

}  // namespace

void PrintPages(JOBATTR *pja)
{
    PRINTRUN run = {};
    run.pja = pja;
    run.fViewer = pja->usCommand == CMD_VIEWPRINT || pja->usCommand == CMD_VIEWFAX;
    run.fFiles = pja->usCommand == CMD_PRINTFILE || pja->usCommand == CMD_FAXFILE;
    USHORT n;
    if (run.fViewer) {
        n = 1;
        pja->ulFileMode = FM_IMAGE;
    } else if (run.fFiles) {
        n = run.cFiles = TakeChosenFiles(pja, &run);
    } else {
        n = pja->cPages;
        pja->ulFileMode = 0;
    }

    PRINTREQUEST req;
    PRINTPLAN plan;
    PrintRequestOfJob(pja, n, &req);
    PlanPrintJob(&req, &plan);
    const ULONG cTotal = plan.cTotal;
    ULONG c = 0;                // pages that reached the spooler
    BOOL fAskedSecondSides = FALSE;
    time_t tStart = time(nullptr);

    if (cTotal > 0) {
        if (!pja->fCancel) {
            USHORT cJobCopies = pja->cCopies;
            pja->cCopies = USHORT(plan.cQueueCopies);
            pja->hdcPrinter = OpenPrinterDC(pja);
            pja->cCopies = cJobCopies;
            if (pja->hdcPrinter)
                pja->hpsPrinter = CreatePrinterPS(pja);
        }
        if (!pja->hdcPrinter || !pja->hpsPrinter) {
            // The spooler's reason (the queue is gone, the server does not
            // answer) goes with the report.
            PostJobErrorTextWithLastError(ERR_MESSAGE, "Error creating printer DC or PS");
            pja->fCancel = 1;
        } else {
            GetPageOrigin(pja, FALSE, &run.ptlOrigin, &run.ptlFar);
            CHAR szDocName[128];
            FormatDocName(szDocName, sizeof(szDocName), pja->pszDocName, cTotal);
            BOOL fEndJob = FALSE;
            for (const PRINTDOC &doc : plan.aDocs) {
                if (Stopped(pja) || fEndJob)
                    break;
                DevEscape(pja->hdcPrinter, DEVESC_STARTDOC, LONG(strlen(szDocName)),
                          reinterpret_cast<PBYTE>(szDocName), nullptr, nullptr);
                ULONG cInDoc = 0;
                BOOL fDocRaw = FALSE;
                BOOL fHandedOver = TRUE;
                for (USHORT usPage : doc.aPages) {
                    if (Stopped(pja) || fEndJob)
                        break;
                    ChoosePage(pja, &run, usPage);
                    WinPostMsg(hwndMain, UM_SENDINGPAGE, MPFROM2SHORT(c + cInDoc + 1, cTotal),
                               MPFROM2SHORT(pja->fFax, pja->fCollate));
                    ULONG ulMode = DecidePageMode(pja, &run, usPage);
                    if (!ulMode)
                        continue;
                    BOOL fRaw = ulMode == FM_PCL;
                    if (cInDoc > 0 && fRaw != fDocRaw) {
                        // Printer data and drawn pages cannot share a
                        // document: the pages so far go as one, the rest
                        // start the next.
                        if (!HandOverDocument(pja, szDocName)) {
                            fHandedOver = FALSE;
                            break;
                        }
                        c += cInDoc;
                        cInDoc = 0;
                        DevEscape(pja->hdcPrinter, DEVESC_STARTDOC, LONG(strlen(szDocName)),
                                  reinterpret_cast<PBYTE>(szDocName), nullptr, nullptr);
                    } else if (cInDoc > 0) {
                        DevEscape(pja->hdcPrinter, DEVESC_NEWFRAME, 0, nullptr, nullptr, nullptr);
                    }
                    fDocRaw = fRaw;
                    if (OutputPage(pja, &run, usPage, ulMode, &fEndJob))
                        cInDoc += plan.cCopiesEach;
                }
                if (Stopped(pja) || !fHandedOver)
                    break;
                if (cInDoc == 0) {
                    // Nothing reached this document: nothing to hand over.
                    DevEscape(pja->hdcPrinter, DEVESC_ABORTDOC, 0, nullptr, nullptr, nullptr);
                    continue;
                }
                if (!HandOverDocument(pja, szDocName))
                    break;
                c += cInDoc;
            }
            if (Stopped(pja))
                EndPrinterDoc(pja);
            if (!Stopped(pja) && c == 0) {
                PostText("%s", "Nothing was printed");
                pja->fCancel = 1;
            }
        }
    }

    if (!Stopped(pja)) {
        if (pja->fTwoSidedPrint && !pja->fSecondSides && n > 1 && !run.fFiles && !run.fViewer) {
            if (!pjaPending)
                pjaPending = static_cast<JOBATTR *>(malloc(sizeof(JOBATTR)));
            if (!pjaPending) {
                WinPostMsg(hwndMain, UM_JOBERROR, MPFROMSHORT(ERR_JOBALLOC), MPFROMLONG(sizeof(JOBATTR)));
                pja->fCancel = 1;
            } else {
                *pjaPending = *pja;
                pjaPending->hdcPrinter = pjaPending->hpsPrinter = 0;
                pjaPending->hdcMemory = pjaPending->hpsMemory = 0;
                pjaPending->hbm4Printer = 0;
                // The fronts' count and time, as a finished run reports them:
                // declining the backs ends the job with them.
                WinPostMsg(hwndMain, UM_ASKSECONDSIDES, MPFROM2SHORT(c, SHORT(time(nullptr) - tStart)),
                           MPFROMLONG(pja->fFax));
                fAskedSecondSides = TRUE;
            }
        } else {
            PostJobTextMsg(UM_SETINFOTEXT, " ", 0);
            WinPostMsg(hwndMain, UM_PRINTDONE, MPFROM2SHORT(c, SHORT(time(nullptr) - tStart)),
                       MPFROMLONG(pja->fFax));
        }
    }

    if (pja->hpsPrinter) {
        GpiAssociate(pja->hpsPrinter, 0);
        GpiDestroyPS(pja->hpsPrinter);
        pja->hpsPrinter = 0;
    }
    if (pja->hdcPrinter) {
        DevCloseDC(pja->hdcPrinter);
        pja->hdcPrinter = 0;
    }

    // A file job is logged when any of its pages reached the spooler, even
    // if a later one failed; one that printed nothing is not a job done.
    if ((!Stopped(pja) && pja->fScanFinished == 1 && !fAskedSecondSides) || (run.fFiles && c > 0)) {
        ULONG cItems = run.fFiles ? run.cFiles : pja->cPages;
        pja->cResult = USHORT(cItems * (pja->fCollate ? pja->cPasses : pja->cCopies));
        if (pja->cResult != 0)
            AppendLogEntry(pja);
    }
    if (pja->chInput == JOBIN_SCANNER && !fAskedSecondSides)
        DeleteTempFiles(plan.usHighestFile ? plan.usHighestFile : 1);

    BOOL fStopped = Stopped(pja);
    free(run.paszFiles);
    free(run.alPages);
    free(pja);
    if (fStopped)
        WinPostMsg(hwndMain, UM_JOBENDED, MPFROMLONG(settingsLive.fMiniWindow), 0);
}
