// The page loop of a scan pass: reads each sheet ten lines at a time into
// bmScan and puts the page where the job wants it.
#include "copier/scan.h"

#include "copier/copier.h"
#include "copier/messages.h"
#include "copier/msghelp.h"
#include "dos/dos.h"
#include "copier/pclwrite.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Runs one scan pass: ScanPages starts a sheet, reads its lines from the device, stores them as
// rows of bmScan, then sends the finished page to memory, an image file, the PCL writer or a
// numbered page file. The feeder's answer decides whether the loop goes round again. Page and
// front counters in the job record drive the file naming, so they are raised before
// ChoosePageFileName runs. Errors are posted as messages, and fCancel in the job or the global
// fAbort ends the pass. The imaging library's file options are shared state: each sheet resets
// them, and an append has to be requested after that reset and before the save.
IMGBITMAP bmScan;
IMGBITMAP *pScanBitmap;
USHORT usAppendPage;
ULONG fScanInFile;

// scanthread.cpp
APIRET SendScannerCommand(HFILE hf, PCSZ pszFormat, ...);
// On FALSE the page loop passes *pusCode and *pulValue straight on as the error to post.
BOOL InquireScanner(HFILE hf, PCSZ pszCommand, ULONG cbReply, LONG *plValue, USHORT *pusCode,
                    ULONG *pulValue);
void PostJobError(USHORT usCode, ULONG ulValue);

namespace {

// Whole seconds, rounded down, so two calls close together can differ by 0.
ULONG SecondsNow()
{
    ULONG ms = 0;
    DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &ms, sizeof ms);
    return ms / 1000;
}

// The counter's place: three characters that start seven before the end.
BOOL HasCounterDigits(PCSZ pszName)
{
    // "Quill001.TMP" has 12 characters, so the place starts at index 5 and holds "001". The fixed
    // distance of seven fits a point with a three-letter extension; names shorter than seven
    // characters have no counter.
    size_t cch = strlen(pszName);
    if (cch < 7)
        return FALSE;
    PCSZ p = pszName + cch - 7;
    return isdigit((unsigned char)p[0]) && isdigit((unsigned char)p[1]) && isdigit((unsigned char)p[2]);
}

}  // namespace

namespace {

// Builds an even grey ramp with black at index 0. Two entries give 0 and 255, 16 entries rise in
// steps of 17, and 256 in steps of 1. With cEntries 0 nothing is written.
void FillScanPalette(L_RGBQUAD *pPalette, ULONG cEntries)
{
    for (ULONG i = 0; i < cEntries; ++i) {
        L_UCHAR grey = cEntries == 2 ? (L_UCHAR)(i * 255) : (L_UCHAR)(i * (255 / (cEntries - 1)));
        pPalette[i] = {grey, grey, grey, 0};
    }
}

// A failed read or write of the scanner, reported; *pfFailed remembers it.
void PostDeviceError(BOOL *pfFailed, USHORT usCode, ULONG ulValue)
{
    PostJobError(usCode, ulValue);
    *pfFailed = TRUE;
}

// Seconds of 0 announce that a save begins; SavePage posts again with at least 1 once the file is
// written.
void PostSaving(PCSZ pszName, USHORT usSeconds, USHORT usPage)
{
    PostJobTextMsg(UM_SAVINGFILE, pszName, MPFROM2SHORT(usSeconds, usPage));
}

// Saves the page with the library; TRUE when it was written.  A write that
// failed means the disk filled during the save (the library leaves no part
// of the file): that ends the job with the disk-full box, whatever the
// destination, since every later page would meet the same disk.
BOOL SavePage(JOBATTR *pja, PCSZ pszName, LONG lFormat, BOOL fPageFile)
{
    // Page 0 stands for a file that is not multipage. For an append, PrepareAppendPage has to set
    // usAppendPage first.
    USHORT usPage = pja->fMultiPageFile ? usAppendPage : 0;
    PostSaving(pszName, 0, usPage);
    ULONG ulStart = SecondsNow();
    L_INT nResult = L_SaveBitmap(pszName, pScanBitmap, lFormat, pja->usBitsPerPixel, pja->usQuality);
    ULONG ulSeconds = SecondsNow() - ulStart;
    // A page file needs exactly LSUCCESS, while a save to the user's file also accepts results
    // above it.
    BOOL fSaved = fPageFile ? nResult == LSUCCESS : nResult >= LSUCCESS;
    if (fSaved) {
        // A save that took less than a second is posted as 1, since 0 is the value of the starting
        // message.
        PostSaving(pszName, (USHORT)(ulSeconds ? ulSeconds : 1), usPage);
    } else if (nResult == LERR_FILE_WRITE) {
        PostJobError(ERR_DISKFULL, QueryFreeDiskSpace(pszName));
        pja->fCancel = 1;
    } else {
        // Other errors are reported without setting fCancel here; the caller decides from the
        // result whether the pass goes on.
        ReportLeadError("L_SaveBitmap", nResult);
    }
    return fSaved;
}

// The page number of an appended page: counted on, or asked of the file.
void PrepareAppendPage(PCSZ pszName)
{
    // A known number is counted on without opening the file again. With 0 the file is asked: four
    // pages give 5, and a missing or unreadable file leaves 1.
    if (usAppendPage != 0) {
        ++usAppendPage;
    } else {
        usAppendPage = 1;
        IMGFILEINFO fi{};
        if (SetFilePageNumber(HWND_DESKTOP, PAGE_QUERY_COUNT) == LSUCCESS) {
            if (L_FileInfo(pszName, &fi) == LSUCCESS && fi.lTotalPages > 0)
                usAppendPage = (USHORT)(fi.lTotalPages + 1);
            // A page count request left behind would reach the next save.
            SetFilePageNumber(HWND_DESKTOP, 0);
        }
    }
    // The option value 2 means "append", whatever the real page number is. For page 1 the option
    // stays 0, so the save starts the file. The request is repeated for each page because
    // ScanPages clears the options at every sheet.
    if (usAppendPage > 1)
        SetFilePageNumber(HWND_DESKTOP, 2);
}

}  // namespace

USHORT NameCounter(PCSZ pszName)
{
    // atoi stops at the extension's point, so "Quill012.TMP" gives 12.
    if (HasCounterDigits(pszName))
        return (USHORT)atoi(pszName + strlen(pszName) - 7);
    return 0;
}

BOOL SetNameCounter(PSZ pszName, ULONG cbName, USHORT usCounter)
{
    CHAR szCounter[8];
    snprintf(szCounter, sizeof szCounter, "%3.3hu", usCounter);
    size_t cchCounter = strlen(szCounter);  // 3, or more for counters above 999
    size_t cch = strnlen(pszName, cbName);
    // No terminator within cbName bytes: the name is left alone.
    if (cch >= cbName)
        return FALSE;
    if (HasCounterDigits(pszName)) {
        size_t ich = cch - 7;
        // The new length, with the three old digits taken out, must leave room for the terminator.
        if (cch - 3 + cchCounter >= cbName)
            return FALSE;
        // The tail moves first, terminator included, because a counter above 999 is wider than the
        // three digits it replaces: 12 turns "Quill001.TMP" into "Quill012.TMP", 1000 into
        // "Quill1000.TMP".
        memmove(pszName + ich + cchCounter, pszName + ich + 3, cch - ich - 3 + 1);
        memcpy(pszName + ich, szCounter, cchCounter);
        return TRUE;
    }
    // No counter there: put one in front of the extension of the last
    // component, so that pages never overwrite each other.
    PSZ pszBase = strrchr(pszName, '\\');
    // The point is looked for in the last component only, so one in a directory name is not taken
    // for an extension. "page.tif" with 2 becomes "page002.tif", and a name without an extension
    // gets the counter at its end.
    pszBase = pszBase ? pszBase + 1 : pszName;
    PSZ pszDot = strrchr(pszBase, '.');
    size_t ich = pszDot ? (size_t)(pszDot - pszName) : cch;
    if (cch + cchCounter >= cbName)
        return FALSE;
    memmove(pszName + ich + cchCounter, pszName + ich, cch - ich + 1);
    memcpy(pszName + ich, szCounter, cchCounter);
    return TRUE;
}

// Expects cPages, and cFronts for two-sided jobs, to include the current page already. The tests
// are ordered: two-sided numbering comes before appending, and appending before the counted names
// of a scan to file.
void ChoosePageFileName(JOBATTR *pja, PSZ pszName, ULONG cbName)
{
    if (pja->fTwoSidedScan) {
        // Fronts 1, 3, 5 ...; the backs come in reverse order: F x 2 ... 4, 2.
        LONG n = pja->fSecondSides ? 2 * (2 * (LONG)pja->cFronts - (LONG)pja->cPages) + 2
                                   : 2 * (LONG)pja->cPages - 1;
        // With three fronts, pages 4, 5 and 6 are backs and get 6, 4 and 2. Number 1 keeps the
        // user's name as it is. szCurFile is not changed here, so every number is put into the
        // same base name.
        snprintf(pszName, cbName, "%s", pja->szCurFile);
        if (n > 1)
            SetNameCounter(pszName, cbName, (USHORT)n);
    } else if (pja->fAppend && !pja->fFax && (pja->fPcl || pja->fMultiPageFile)) {
        // Appended pages share one file, so the name gets no counter.
        snprintf(pszName, cbName, "%s", pja->szCurFile);
    } else if (pja->chOutput == JOBOUT_FILE && pja->szCurFile[0]) {
        if (pja->cPages > 1) {
            USHORT c = NameCounter(pja->szCurFile);
            // A counter the user typed is carried on: "scan010.tif" is followed by 011 and 012. A
            // name without one takes the page number, so "page.tif" is followed by "page002.tif"
            // and "page003.tif". Storing the name back lets the next call count from it.
            USHORT usNext = c >= pja->cPages ? (USHORT)(c + 1) : pja->cPages;
            CHAR szNext[sizeof pja->szCurFile];
            snprintf(szNext, sizeof szNext, "%s", pja->szCurFile);
            if (SetNameCounter(szNext, sizeof szNext, usNext))
                memcpy(pja->szCurFile, szNext, sizeof szNext);
        }
        snprintf(pszName, cbName, "%s", pja->szCurFile);
    } else {
        snprintf(pszName, cbName, PAGEFILE_FORMAT, (unsigned short)pja->cPages);
    }
}


ULONG QueryFreeDiskSpace(PCSZ pszFile)
{
    ULONG ulDrive = 0;
    // Drive numbers start at 1 for A, so "C:" gives 3; 0 asks for the current drive.
    if (pszFile && isalpha((unsigned char)pszFile[0]) && pszFile[1] == ':')
        ulDrive = (ULONG)(toupper((unsigned char)pszFile[0]) - 'A' + 1);
    FSALLOCATE fsa{};
    // Keeps the system's hard-error popup away while a drive that may not be ready is asked; the
    // failure then comes back in rc. Popups are switched on again before rc is tested, so both
    // ways out restore them.
    DosError(FERR_DISABLEHARDERR);
    APIRET rc = DosQueryFSInfo(ulDrive, FSIL_ALLOC, &fsa, sizeof fsa);
    DosError(FERR_ENABLEHARDERR);
    if (rc)
        return 0;
    // The first factor is widened so that the whole product is computed in 64 bits.
    unsigned long long ullFree = (unsigned long long)fsa.cUnitAvail * fsa.cSectorUnit * fsa.cbSector;
    return ullFree > 0xFFFFFFFFull ? 0xFFFFFFFFul : (ULONG)ullFree;
}

// The number stays in the library's options until they are set again, so a caller that only wanted
// a page count has to put 0 back.
L_INT SetFilePageNumber(HWND hwnd, LONG lPage)
{
    IMGFILEOPTIONS fo;
    memset(&fo, 0, sizeof fo);
    // Keep the resolution the page loop gave for new bitmaps.
    L_GetExtFileOption(&fo);
    fo.lPageNumber = lPage;
    L_INT nResult = L_SetTIFFOption(&fo);
    if (nResult != LSUCCESS) {
        if (hwnd == HWND_DESKTOP)
            ReportLeadError("L_SetExtFileOption", nResult);
        else
            ShowViewerProblem(hwnd, "L_SetExtFileOption", (SHORT)nResult, 99);
    }
    return nResult;
}

// Two nested loops: the outer one takes a sheet per round, the inner one a chunk of lines per
// round. Every failure leaves through break, so control reaches the reset and close at the end
// whatever happened before.
void ScanPages(JOBATTR *pja)
{
    HFILE hf = pja->hfScanner;
    // Counts the pages of this pass, while cPages in the job runs on from fronts to backs.
    USHORT cPassPages = 0;
    // A scanner that failed a read or write is gone or broken: its reset
    // and close then fail for the same reason, and one box says so.
    BOOL fDeviceFailed = FALSE;

    if (!pja->fCancel && !fAbort) {
        if (pja->fTwoSidedScan)
            pja->fOddPages = pja->fSecondSides ? 0 : 1;

        const ULONG cbChunk = (ULONG)pja->cbLine * SCL_LINESPERCHUNK;
        std::vector<BYTE> abChunk;
        // A failed allocation is turned into a posted error and fCancel, which keeps the sheet
        // loop from starting.
        try {
            abChunk.resize(cbChunk);
        } catch (...) {
            PostJobError(ERR_ALLOC, 0);
            pja->fCancel = 1;
        }
        static L_RGBQUAD aPalette[256];
        // 0 for a page of fewer than ten lines; progress is then not posted, as the percentage
        // divides by this.
        const ULONG cChunksPerPage = pja->cLines / SCL_LINESPERCHUNK;
        // No percentage equals -1, so the first one is posted even when it is 0.
        LONG lLastPercent = -1;

        for (BOOL fNextSheet = !pja->fCancel; fNextSheet;) {
            // Cleared on entry and set again only by a non-zero feeder reply at the end of the
            // round.
            fNextSheet = FALSE;
            pScanBitmap = &bmScan;
            // Frees the previous sheet's bitmap. The last one of a pass is left allocated, which
            // is how a viewer scan stays in bmScan.
            if (bmScan.bFlags & BMF_ALLOCATED)
                L_FreeBitmap(&bmScan);

            IMGFILEOPTIONS fo;
            // Zeroing also clears the page number, so an append request from the previous sheet
            // does not carry over.
            memset(&fo, 0, sizeof fo);
            fo.lXResolution = pja->usResX;
            fo.lYResolution = pja->usResY;
            L_INT nResult = L_SetTIFFOption(&fo);
            if (nResult != LSUCCESS)
                ReportLeadError("L_SetExtFileOption", nResult);

            // The depth is a divisor below and must not be 0.
            if (pja->usBitsPerPixel == 0)
                pja->usBitsPerPixel = 1;
            // The width comes from the bytes of a line: 319 bytes at 1 bit give 2552 pixels, 7650
            // bytes at 24 bits give 2550.
            pja->cxImage = (ULONG)pja->cbPixelLine * 8 / pja->usBitsPerPixel;
            pja->cyImage = pja->cLines;

            // The disk that receives the page: the save file's, or the
            // current one for the temporary page files.
            unsigned long long ullNeed =
                (unsigned long long)(pja->cxImage * pja->cyImage / 8) * pja->usBitsPerPixel;
            // The uncompressed size plus a fifth. 2552 by 3300 pixels at 1 bit are 1,052,700
            // bytes, so about 1.26 million must be free. The test is repeated for each sheet
            // because earlier pages have used up space.
            ULONG ulNeed = (ULONG)((double)ullNeed * 1.2);
            PCSZ pszTarget = pja->chOutput == JOBOUT_FILE ? pja->szCurFile : nullptr;
            ULONG ulFree = QueryFreeDiskSpace(pszTarget);
            if (ulFree < ulNeed) {
                PostJobError(ERR_DISKFULL, ulFree);
                pja->fCancel = 1;
                break;
            }

            // Depths of 1, 4 and 8 give 2, 16 and 256 entries, the last filling aPalette. Deeper
            // images have no palette.
            ULONG cPaletteEntries = pja->usBitsPerPixel <= 8 ? 1u << pja->usBitsPerPixel : 0;
            FillScanPalette(aPalette, cPaletteEntries);
            nResult = L_CreateBitmap(pScanBitmap, TYPE_CONV, (L_INT)pja->cxImage, pja->cLines,
                                     pja->usBitsPerPixel, ORDER_RGB, cPaletteEntries ? aPalette : nullptr, 0);
            if (nResult != LSUCCESS) {
                ReportLeadError("L_CreateBitmap", nResult);
                pja->fCancel = 1;
                break;
            }
            L_AccessBitmap(pScanBitmap);
            if (cPaletteEntries) {
                nResult = L_PutBitmapColors(pScanBitmap, 0, (L_INT)cPaletteEntries, aPalette);
                if (nResult != LSUCCESS) {
                    ReportLeadError("L_PutBitmapColors", nResult);
                    pja->fCancel = 1;
                    break;
                }
            }

            ++cPassPages;
            ++pja->cPages;
            if (!pja->fSecondSides)
                ++pja->cFronts;
            // Fires only for backs, since a front raises both counters. After three fronts, pages
            // 4 to 6 are accepted; a seventh has no front, so its count is taken back before the
            // job ends.
            if (pja->cPages > 2 * pja->cFronts) {
                --cPassPages;
                --pja->cPages;
                PostJobError(ERR_PAGEMISCOUNT, 0);
                pja->fCancel = 1;
                break;
            }

            ULONG ulStart = SecondsNow();
            WinPostMsg(hwndMain, UM_SCANSHEET, MPFROM2SHORT(pja->cPages, pja->fSecondSides ? 1 : 0),
                       MPFROM2SHORT((UCHAR)pja->chOutput, pja->cFronts));

            APIRET rc = SendScannerCommand(hf, "*f0S");
            if (rc) {
                PostDeviceError(&fDeviceFailed, ERR_SCANNERWRITE, rc);
                pja->fCancel = 1;
                break;
            }
            ULONG cbRead = 0;
            rc = DosRead(hf, abChunk.data(), cbChunk, &cbRead);
            if (rc) {
                PostDeviceError(&fDeviceFailed, ERR_SCANNERREAD, rc);
                pja->fCancel = 1;
                break;
            }

            // Rows are stored whole: bytes of a line that a read left
            // unfinished wait for the next read; a line the page ends in
            // the middle of is completed with zeros.
            ULONG cRows = 0;
            // cbHeld is the number of bytes in the buffer, kept ones included; cbRead is what the
            // last read added.
            ULONG cbHeld = cbRead;
            for (;;) {
                if (fAbort)
                    break;
                // A read that succeeds with no bytes marks the end of the page.
                BOOL fEnded = cbRead == 0;
                // Only the kept part of a line is held at this point, so the padding stays inside
                // the buffer: 40 bytes of a 100-byte line get 60 zeros and count as one line.
                if (fEnded && cbHeld % pja->cbLine) {
                    memset(abChunk.data() + cbHeld, 0, pja->cbLine - cbHeld % pja->cbLine);
                    cbHeld += pja->cbLine - cbHeld % pja->cbLine;
                }
                ULONG cLinesHeld = cbHeld / pja->cbLine;
                BOOL fRowFailed = FALSE;
                // Lines beyond the promised count are dropped; the bitmap has no rows for them.
                for (ULONG i = 0; i < cLinesHeld && cRows < pja->cLines; ++i) {
                    // The buffer advances by cbLine, but cbPixelLine bytes are stored, so the two
                    // lengths may differ.
                    L_INT nStored = L_PutBitmapRow(pScanBitmap, abChunk.data() + i * pja->cbLine, (L_INT)cRows,
                                                   pja->cbPixelLine);
                    if (nStored != (L_INT)pja->cbPixelLine) {
                        PostJobError(ERR_PUTROW, (ULONG)(nStored - (L_INT)pja->cbPixelLine));
                        pja->fCancel = 1;
                        fRowFailed = TRUE;
                        break;
                    }
                    ++cRows;
                    if (cChunksPerPage) {
                        // Row 1650 of 3300 gives 165000 / 330 / 10 = 50. The chunk count is
                        // rounded down, so a page of 19 lines would reach 190 without the cap.
                        LONG lPercent = (LONG)(cRows * 100 / cChunksPerPage / SCL_LINESPERCHUNK);
                        if (lPercent > 100)
                            lPercent = 100;
                        // Posting on a change only spares the main window a message for every row.
                        if (lPercent != lLastPercent) {
                            lLastPercent = lPercent;
                            WinPostMsg(hwndMain, UM_SCANPROGRESS, MPFROMLONG(lPercent), MPFROMSHORT(cPassPages));
                        }
                    }
                }
                if (fRowFailed || fEnded)
                    break;
                // A device that never ends its page stops at the lines it
                // promised.
                if (cRows >= pja->cLines)
                    break;
                // With 100-byte lines, 250 bytes held give two rows and 50 bytes kept, and the
                // next read asks for at most 950. Less than one line is ever kept, so the request
                // is never 0 bytes, which would look like the end of the page.
                ULONG cbKept = cbHeld - cLinesHeld * pja->cbLine;
                memmove(abChunk.data(), abChunk.data() + cLinesHeld * pja->cbLine, cbKept);
                rc = DosRead(hf, abChunk.data() + cbKept, cbChunk - cbKept, &cbRead);
                if (rc) {
                    PostDeviceError(&fDeviceFailed, ERR_SCANNERREAD, rc);
                    pja->fCancel = 1;
                    break;
                }
                cbHeld = cbKept + cbRead;
            }

            // Posted for broken-off pages too; the test after it keeps those from being saved.
            WinPostMsg(hwndMain, UM_PAGESCANNED, MPFROMSHORT(SecondsNow() - ulStart), MPFROMSHORT(pja->cPages));
            if (pja->fCancel || fAbort)
                break;

            CHAR szName[CCHMAXPATH];
            ChoosePageFileName(pja, szName, sizeof szName);
            if (pja->fAppend && !pja->fFax && pja->fMultiPageFile)
                PrepareAppendPage(szName);

            // Viewer pages below 24 bits stay in memory. Deeper ones can fall through to the
            // page-file branch, which records the name in szSelectedFile.
            if (pja->chOutput == JOBOUT_VIEWER && pja->usBitsPerPixel < 24) {
                fScanInFile = 0;
            } else if (pja->chOutput == JOBOUT_FILE && pja->usFormat != SAVEFORMAT_PCL && !pja->fFax) {
                // A failure other than a full disk does not end the pass: the page is uncounted
                // and the feeder is asked for the next sheet.
                if (!SavePage(pja, szName, pja->usFormat, FALSE)) {
                    // The page is not there: it does not count as saved.
                    --pja->cPages;
                    if (!pja->fSecondSides)
                        --pja->cFronts;
                    if (pja->fCancel)
                        break;
                }
            } else if (pja->fPcl) {
                if (WritePclPage(pja, szName) != 0) {
                    pja->fCancel = 1;
                    break;
                }
            } else if (!fAbort) {
                BOOL fSaved = SavePage(pja, szName, PAGEFILE_TYPE, TRUE);
                L_ReleaseBitmap(pScanBitmap);
                if (!fSaved) {
                    pja->fCancel = 1;
                    break;
                }
                if (pja->chOutput == JOBOUT_VIEWER) {
                    fScanInFile = 1;
                    snprintf(szSelectedFile, sizeof szSelectedFile, "%s", szName);
                }
            }

            DosSleep(1000);
            // A viewer scan takes one sheet, so the feeder is not asked.
            if (pja->chOutput == JOBOUT_VIEWER)
                break;

            LONG lFeeder = 0;
            USHORT usCode = 0;
            ULONG ulValue = 0;
            if (!InquireScanner(hf, "*s1027E", SCL_REPLY, &lFeeder, &usCode, &ulValue)) {
                PostDeviceError(&fDeviceFailed, usCode, ulValue);
                pja->fCancel = 1;
                break;
            }
            pja->lFeederReply = lFeeder;
            fNextSheet = lFeeder != 0;
        }

        // Set only when a single-sided fax or file pass ended normally after exactly one page.
        if (!pja->fCancel && !fAbort && !pja->fTwoSidedScan && (pja->fFax || pja->chOutput == JOBOUT_FILE) &&
            cPassPages == 1)
            pja->fAskMore = 1;
        // The feeder ran out of backs early: the sheets without one still
        // print, each with a blank back.
        if (!pja->fCancel && !fAbort && pja->fTwoSidedScan && pja->fSecondSides &&
            (pja->chOutput == JOBOUT_PRINT || pja->chOutput == JOBOUT_FAX) && pja->cPages < 2 * pja->cFronts)
            PostJobError(ERR_FEWERBACKS,
                         (ULONG)(pja->cPages - pja->cFronts) | ((ULONG)pja->cFronts << 16));
    }

    // Also reached when the job was cancelled before the first sheet. The close is tried even if
    // the reset failed, and the handle is cleared so that the job no longer refers to a closed
    // device.
    if (pja->hfScanner) {
        APIRET rc = SendScannerCommand(hf, "E");
        if (rc && !fDeviceFailed)
            PostJobError(ERR_SCANNERRESET, rc);
        rc = DosClose(hf);
        if (rc && !fDeviceFailed)
            PostJobError(ERR_SCANNERCLOSE, rc);
        pja->hfScanner = 0;
    }
}
