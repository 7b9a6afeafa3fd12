// Print-file modes, OS/2 bitmap files for the printer and image files for
// printing, loaded into the image slot.
#include "copier/print.h"

#include "copier/copier.h"
#include "copier/messages.h"
#include "dos/dos.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strings.h>

// The image slot lives here until the viewer owns it.
VIEWDOC docImage;
VIEWDOC docPrint;
ULONG fBgrOrder = 1;  // BGR video order is on at program start

namespace {

const USHORT usTypeBM = 0x4D42;  // "BM"
const USHORT usTypeBA = 0x4142;  // "BA"

// Puts two bytes together low byte first, so it works at any offset, aligned or not: 0x42, 0x4D
// gives 0x4D42, the value of usTypeBM. It checks no length; the caller must know that both bytes
// exist.
USHORT Word(const BYTE *pb)
{
    return USHORT(pb[0] | (pb[1] << 8));
}

// Each byte is widened to ULONG before its shift, so a top byte of 0x80 or more never lands in the
// sign bit of an int.
ULONG Dword(const BYTE *pb)
{
    return ULONG(pb[0]) | (ULONG(pb[1]) << 8) | (ULONG(pb[2]) << 16) | (ULONG(pb[3]) << 24);
}

// Compares the last four characters without regard to case, so pszExt has to be a dot and three
// letters. A name of four characters or fewer is compared whole.
BOOL ExtensionIs(PCSZ pszFile, PCSZ pszExt)
{
    size_t cch = strlen(pszFile);
    PCSZ pszTail = cch > 4 ? pszFile + cch - 4 : pszFile;
    return strcasecmp(pszTail, pszExt) == 0;
}

void PostError(USHORT usCode, MPARAM mp2)
{
    WinPostMsg(hwndMain, UM_JOBERROR, MPFROMSHORT(usCode), mp2);
}

void PostText(const char *pszText)
{
    PostJobErrorText(ERR_MESSAGE, pszText);
}

}  // namespace

// Maps the file's .TYPE extended attribute to a file mode. The result is 0 when the query fails,
// when the attribute is absent or too big for the buffer, or when its type is another one;
// PrintFileModeOf then goes on to weaker evidence.
ULONG QueryTypeEA(HFILE hf)
{
    alignas(4) BYTE abGea[sizeof(GEA2LIST) + 8];
    alignas(4) BYTE abFea[64];
    memset(abGea, 0, sizeof(abGea));
    memset(abFea, 0, sizeof(abFea));
    auto *pgl = reinterpret_cast<GEA2LIST *>(abGea);
    pgl->cbList = sizeof(abGea);
    pgl->list[0].oNextEntryOffset = 0;
    // The name's length leaves out the terminating zero, but the zero must be in the list, hence 5
    // here and 6 bytes copied.
    pgl->list[0].cbName = 5;
    memcpy(pgl->list[0].szName, ".TYPE", 6);
    auto *pfl = reinterpret_cast<FEA2LIST *>(abFea);
    pfl->cbList = sizeof(abFea);
    EAOP2 eaop = {pgl, pfl, 0};
    if (DosQueryFileInfo(hf, FIL_QUERYEASFROMLIST, &eaop, sizeof(eaop)) != NO_ERROR)
        return 0;
    const FEA2 *pfea = &pfl->list[0];
    // The value starts after the name and its zero. With szName at offset 8 and the five
    // characters of ".TYPE" that is 8 + 5 + 1 = 14.
    size_t offValue = offsetof(FEA2, szName) + pfea->cbName + 1;
    // An absent attribute comes back with a value length of 0 and leaves here. The 8 bytes cover
    // three leading words and the word at offset 6, the type of the first entry, which is the one
    // looked at.
    if (pfea->cbValue < 8 || offsetof(FEA2LIST, list) + offValue + pfea->cbValue > sizeof(abFea))
        return 0;
    const BYTE *pbValue = reinterpret_cast<const BYTE *>(pfea) + offValue;
    switch (Word(pbValue + 6)) {
    case EAT_ASCII: return FM_TEXT;
    case EAT_BITMAP: return FM_BITMAP;
    case EAT_METAFILE: return FM_METAFILE;
    default: return 0;
    }
}

ULONG PrintFileModeOf(PCSZ pszFile, IMGFILEINFO *pfi)
{
    if (ExtensionIs(pszFile, ".PCL") || ExtensionIs(pszFile, ".MCR"))
        return FM_PCL;
    // A .BMP file the library can read is therefore FM_IMAGE; FM_BITMAP is left for bitmaps it
    // turns down.
    if (L_FileInfo(pszFile, pfi) == LSUCCESS)
        return FM_IMAGE;
    HFILE hf = 0;
    ULONG ulAction = 0;
    if (DosOpen(pszFile, &hf, &ulAction, 0, 0, OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS,
                OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, nullptr) != NO_ERROR)
        return 0;
    // The attribute outranks the name: a file called NOTES.TXT whose type says bitmap becomes
    // FM_BITMAP.
    ULONG ulMode = QueryTypeEA(hf);
    if (!ulMode) {
        if (ExtensionIs(pszFile, ".BMP"))
            ulMode = FM_BITMAP;
        else if (ExtensionIs(pszFile, ".TXT"))
            ulMode = FM_TEXT;
        else if (ExtensionIs(pszFile, ".MET") || ExtensionIs(pszFile, ".SPL"))
            ulMode = FM_METAFILE;
    }
    if (!ulMode) {
        BYTE ab[16];
        ULONG cbRead = 0;
        if (DosRead(hf, ab, sizeof(ab), &cbRead) == NO_ERROR) {
            if (cbRead >= 2 && ((ab[0] == 'B' && ab[1] == 'M') || (ab[0] == 'B' && ab[1] == 'A')))
                ulMode = FM_BITMAP;
            else if (cbRead >= 5 && ab[3] == 0xA8 && ab[4] == 0xA8)
                ulMode = FM_METAFILE;
        }
    }
    DosClose(hf);
    return ulMode;
}

// Also stores the library's information in docPrint.fi, so it changes the print thread's image
// record and not just the job.
BOOL GetPrintFileMode(JOBATTR *pja)
{
    pja->ulFileMode = PrintFileModeOf(pja->szCurFile, &docPrint.fi);
    return pja->ulFileMode != 0;
}

// Checks each offset against cb before reading there, and adds in 64 bits so that a huge field
// cannot wrap round to a small sum. *pp is cleared first but may be partly filled when an error is
// returned, so use it only after a result of 0.
ULONG ParseOs2Bitmap(const BYTE *pb, ULONG cb, BMPFILEPARTS *pp)
{
    memset(pp, 0, sizeof(*pp));
    if (!pb || cb < 2)
        return ERR_BMPTYPE;
    ULONG offFile;
    switch (Word(pb)) {
    case usTypeBM: offFile = 0; break;
    // An array puts a 14-byte header of its own before the first bitmap's file header. Only that
    // first bitmap is used.
    case usTypeBA: offFile = 14; break;
    default: return ERR_BMPTYPE;
    }
    // File header: type, size, hot spot x and y, pel offset.
    if (uint64_t(offFile) + 14 + 4 > cb || Word(pb + offFile) != usTypeBM)
        return ERR_BMPTYPE;
    // Counted from the start of the whole file, in an array too, so offFile is not added.
    pp->offBits = Dword(pb + offFile + 10);
    pp->offInfo = offFile + 14;
    const BYTE *pbInfo = pb + pp->offInfo;
    ULONG cbFix = Dword(pbInfo);
    USHORT cPlanes;
    ULONG cbEntry, cColors = 0;
    // The old header has 16-bit sizes and 3-byte colours and no colour count or resolution:
    // cColors stays 0, which means a full table below, and the resolutions stay 0.
    if (cbFix == 12) {
        if (uint64_t(pp->offInfo) + 12 > cb)
            return ERR_BMPTYPE;
        pp->f12ByteHeader = TRUE;
        pp->cx = Word(pbInfo + 4);
        pp->cy = Word(pbInfo + 6);
        cPlanes = Word(pbInfo + 8);
        pp->cBitCount = Word(pbInfo + 10);
        cbEntry = 3;
    } else if (cbFix >= 16 && cbFix <= 64) {
        if (uint64_t(pp->offInfo) + cbFix > cb)
            return ERR_BMPTYPE;
        // Fields past cbFix read as 0.
        BYTE abHdr[64] = {};
        // Copying into a zeroed block lets one set of offsets serve every length: a 16-byte header
        // reads as uncompressed, with no resolution and a full colour table.
        memcpy(abHdr, pbInfo, cbFix);
        pp->cx = Dword(abHdr + 4);
        pp->cy = Dword(abHdr + 8);
        cPlanes = Word(abHdr + 12);
        pp->cBitCount = Word(abHdr + 14);
        if (Dword(abHdr + 16) != BCA_UNCOMP)
            return ERR_BMPTYPE;
        pp->ulXRes = Dword(abHdr + 24);
        pp->ulYRes = Dword(abHdr + 28);
        cColors = Dword(abHdr + 32);
        cbEntry = 4;
    } else {
        return ERR_BMPTYPE;
    }
    if (cPlanes != 1 || pp->cx == 0 || pp->cy == 0)
        return ERR_BMPTYPE;
    switch (pp->cBitCount) {
    case 1: case 4: case 8: case 24: break;
    default: return ERR_BMPTYPE;
    }
    // 8 bits give 256 colours, 24 bits give no table at all. A count of 0 or one above the maximum
    // is taken as the maximum.
    ULONG cMax = pp->cBitCount == 24 ? 0 : (1u << pp->cBitCount);
    if (cColors == 0 || cColors > cMax)
        cColors = cMax;
    uint64_t cbInfo = uint64_t(cbFix) + uint64_t(cColors) * cbEntry;
    if (pp->offInfo + cbInfo > cb || pp->offBits < pp->offInfo + cbInfo || pp->offBits > cb)
        return ERR_BMPTYPE;
    // Rows are padded to 4 bytes: 100 pels of 1 bit give (100 + 31) / 32 = 4 units, or 16 bytes.
    uint64_t cbRow = ((uint64_t(pp->cx) * pp->cBitCount + 31) / 32) * 4;
    uint64_t cbPels = cbRow * pp->cy;
    if (cbPels > uint64_t(cb - pp->offBits))
        return ERR_BMPTYPE;
    pp->cbInfo = ULONG(cbInfo);
    // Counts the padded rows alone; bytes that follow them in the file are left out.
    pp->cbBits = ULONG(cbPels);
    return 0;
}

// On success the job holds the memory DC, its presentation space and the filled bitmap, still
// selected there; ReleaseMemoryBitmap lets go of them. A failure posts its error and sets fAbort.
// Handles may remain in the job when only setting the bits failed, so the caller releases after
// FALSE as well.
BOOL LoadBitmapFileForPrinter(JOBATTR *pja, ULONG ulTarget)
{
    (void)ulTarget;
    HFILE hf = 0;
    ULONG ulAction = 0;
    APIRET rc = DosOpen(pja->szCurFile, &hf, &ulAction, 0, 0, OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS,
                        OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, nullptr);
    if (rc != NO_ERROR) {
        CHAR szText[ERRORTEXT_SIZE];
        snprintf(szText, sizeof(szText), "File: %.200s.  Return code %ld.", pja->szCurFile, long(rc));
        PostJobErrorText(ERR_BMPFILEOPEN, szText);
        fAbort = 1;
        return FALSE;
    }
    FILESTATUS3 fs;
    rc = DosQueryFileInfo(hf, FIL_STANDARD, &fs, sizeof(fs));
    if (rc != NO_ERROR) {
        PostError(ERR_BMPINFO, MPFROMLONG(rc));
        DosClose(hf);
        fAbort = 1;
        return FALSE;
    }
    ULONG cbFile = fs.cbFile;
    // At least one byte is requested, so a null pointer means lack of memory and not an empty
    // file. An empty file is caught below by cbRead being 0.
    BYTE *pbFile = static_cast<BYTE *>(malloc(cbFile ? cbFile : 1));
    ULONG cbRead = 0;
    rc = pbFile ? DosRead(hf, pbFile, cbFile, &cbRead) : ERROR_NOT_ENOUGH_MEMORY;
    if (rc != NO_ERROR || cbRead == 0) {
        PostError(ERR_BMPREAD, MPFROMLONG(rc));
        free(pbFile);
        DosClose(hf);
        fAbort = 1;
        return FALSE;
    }
    DosClose(hf);

    BMPFILEPARTS parts;
    // Measured by the bytes that arrived, not by the size the file system reported.
    if (ParseOs2Bitmap(pbFile, cbRead, &parts) != 0) {
        free(pbFile);
        PostError(ERR_BMPTYPE, 0);
        fAbort = 1;
        return FALSE;
    }
    // Made compatible with the printer's device context, which must therefore be open already.
    pja->hdcMemory = DevOpenDC(hab, OD_MEMORY, "*", 0, nullptr, pja->hdcPrinter);
    if (!pja->hdcMemory) {
        PostError(ERR_OPENDC, 0);
        free(pbFile);
        fAbort = 1;
        return FALSE;
    }
    SIZEL sizl = {0, 0};
    pja->hpsMemory = GpiCreatePS(hab, pja->hdcMemory, &sizl, PU_PELS | GPIA_ASSOC);
    if (!pja->hpsMemory) {
        PostError(ERR_CREATEPS, 0);
        DevCloseDC(pja->hdcMemory);
        pja->hdcMemory = 0;
        free(pbFile);
        fAbort = 1;
        return FALSE;
    }
    // The header with its colour table, aligned and of its own.
    BYTE *pbInfo = static_cast<BYTE *>(malloc(parts.cbInfo));
    BYTE *pbPels = static_cast<BYTE *>(malloc(parts.cbBits ? parts.cbBits : 1));
    if (pbInfo)
        memcpy(pbInfo, pbFile + parts.offInfo, parts.cbInfo);
    if (pbPels)
        memcpy(pbPels, pbFile + parts.offBits, parts.cbBits);
    free(pbFile);
    // A failed allocation takes the same way out as a failed GpiCreateBitmap. The bitmap starts
    // without pels; GpiSetBitmapBits fills it once it is selected into hpsMemory.
    pja->hbm4Printer = pbInfo && pbPels ? GpiCreateBitmap(pja->hpsMemory, pbInfo, 0, nullptr, nullptr) : 0;
    if (!pja->hbm4Printer) {
        PostError(ERR_CREATEGPIBITMAP, 0);
        // The order matters: the presentation space is detached and destroyed before its device
        // context closes. Clearing the handles keeps ReleaseMemoryBitmap from freeing them a
        // second time.
        GpiAssociate(pja->hpsMemory, 0);
        GpiDestroyPS(pja->hpsMemory);
        DevCloseDC(pja->hdcMemory);
        pja->hpsMemory = 0;
        pja->hdcMemory = 0;
        free(pbInfo);
        free(pbPels);
        fAbort = 1;
        return FALSE;
    }
    if (GpiSetBitmap(pja->hpsMemory, pja->hbm4Printer) == HBM_ERROR) {
        PostError(ERR_SETBITMAP, 0);
        fAbort = 1;
    }
    pja->cxImage = parts.cx;
    pja->cyImage = parts.cy;
    pja->ulXPelsPerMeter = parts.ulXRes;
    pja->ulYPelsPerMeter = parts.ulYRes;
    BOOL fOk = TRUE;
    if (GpiSetBitmapBits(pja->hpsMemory, 0, LONG(parts.cy), pbPels, pbInfo) == GPI_ALTERROR) {
        PostError(ERR_SETBITMAPBITS, MPFROMLONG(WinGetLastError(hab)));
        fAbort = 1;
        fOk = FALSE;
    }
    free(pbInfo);
    free(pbPels);
    return fOk;
}

// The page the next library call of this thread reads; the resolution the
// options hold stays.
static void SetLoadPage(LONG lPage)
{
    IMGFILEOPTIONS fo;
    memset(&fo, 0, sizeof(fo));
    // The current options are read first so that writing them back changes the page number alone.
    L_GetExtFileOption(&fo);
    fo.lPageNumber = lPage;
    L_SetExtFileOption(&fo);
}

// Reads into a local record, so docPrint keeps what it holds. The options are left at
// PAGE_QUERY_COUNT, which is why LoadPrintFile sets its page itself.
LONG QueryPrintFilePages(PCSZ pszFile)
{
    IMGFILEINFO fi;
    memset(&fi, 0, sizeof(fi));
    SetLoadPage(PAGE_QUERY_COUNT);
    if (L_FileInfo(pszFile, &fi) != LSUCCESS)
        return 0;
    return fi.lTotalPages;
}

// The previous image is freed before anything can fail, so after FALSE the old picture is gone,
// while docPrint.fi may already describe the new file.
BOOL LoadPrintFile(PCSZ pszFile, LONG lPage)
{
    if (docPrint.bmp.bFlags & BMF_ALLOCATED)
        L_FreeBitmap(&docPrint.bmp);
    SetLoadPage(lPage);
    L_INT lResult = L_FileInfo(pszFile, &docPrint.fi);
    if (lResult != LSUCCESS) {
        CHAR szText[ERRORTEXT_SIZE];
        snprintf(szText, sizeof(szText), "L_FileInfo failed.  Return = %d", int(lResult));
        PostJobErrorText(ERR_MESSAGE, szText);
        return FALSE;
    }
    if (L_InitBitmap(&docPrint.bmp, docPrint.fi.lWidth, docPrint.fi.lHeight, docPrint.fi.lBitsPerPixel) !=
        LSUCCESS) {
        PostText("L_InitBitmap failed");
        return FALSE;
    }
    snprintf(docPrint.szFile, sizeof(docPrint.szFile), "%s", pszFile);
    // Set again so that the load does not depend on what the calls in between left in the options.
    SetLoadPage(lPage);
    if (L_LoadFile(docPrint.szFile, &docPrint.bmp, docPrint.fi.lBitsPerPixel, fBgrOrder ? ORDER_BGR : ORDER_RGB,
                   LOADFILE_ALLOCATE | LOADFILE_STORE, nullptr, nullptr) != LSUCCESS) {
        PostText("L_LoadFile failed");
        return FALSE;
    }
    return TRUE;
}

// The information and the name are copied even when the viewer has no image; the result is then
// FALSE and docPrint holds no pels.
BOOL TakeViewerImageForPrint(void)
{
    if (docPrint.bmp.bFlags & BMF_ALLOCATED)
        L_FreeBitmap(&docPrint.bmp);
    docPrint.fi = docImage.fi;
    snprintf(docPrint.szFile, sizeof(docPrint.szFile), "%s", docImage.szFile);
    if (!(docImage.bmp.bFlags & BMF_ALLOCATED))
        return FALSE;
    return L_CopyBitmap(&docPrint.bmp, &docImage.bmp) == LSUCCESS;
}
