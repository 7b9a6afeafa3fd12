// The job's printer device context, raw data, direct port output and the
// page geometry with its unit conversions.
#include "copier/print.h"

#include "copier/copier.h"
#include "copier/messages.h"
#include "dos/dos.h"

#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

// Carries a job's output to the printer and works out where an image lands on the page. The queued
// device context that OpenPrinterDC returns has to be in the job's hdcPrinter before a
// presentation space is created, raw data is sent or the document is ended. The job's fCancel and
// the global fAbort stop raw sending and turn the end of the document into an abort. The geometry
// stands apart: GetPageOrigin yields the printable corners in twips, and PlaceImageOnPage passes
// them on with the job's sizes to PlaceImage.
void AssertionBox(int iLine, PCSZ pszFile, PCSZ pszExpression)
{
    CHAR szText[400];
    snprintf(szText, sizeof(szText), "Line %d\nFile %s\nLast Error %p\nExpression %s\n", iLine, pszFile,
             reinterpret_cast<void *>(uintptr_t(WinGetLastError(hab))), pszExpression);
    if (WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, szText, "Assertion failed. Continue?", 0,
                      MB_YESNO | MB_ERROR) == MBID_NO)
        DosExit(EXIT_PROCESS, 1);
}

// A port opened through the device layer, as a stdio stream.
ssize_t PortWrite(void *pCookie, const char *pb, size_t cb)
{
    ULONG cbDone = 0;
    APIRET rc = DosWrite(HFILE(uintptr_t(pCookie)), pb, ULONG(cb), &cbDone);
    return rc == NO_ERROR ? ssize_t(cbDone) : -1;
}

int PortClose(void *pCookie)
{
    return DosClose(HFILE(uintptr_t(pCookie))) == NO_ERROR ? 0 : -1;
}

}  // namespace

HDC OpenPrinterDC(JOBATTR *pja)
{
    // A fax job goes to the fax printer whatever pPrinter holds; other jobs without a printer get
    // 0.
    PRINTERINFO *pprn = pja->fFax ? &prnFax : pja->pPrinter;
    if (!pprn)
        return 0;
    CHAR szDriverName[128];
    snprintf(szDriverName, sizeof(szDriverName), "%s", pprn->szDriver);
    if (CHAR *pch = strchr(szDriverName, '.'))
        *pch = '\0';
    CHAR szQueue[sizeof(pprn->szQueue)];
    snprintf(szQueue, sizeof(szQueue), "%s", pprn->szQueue);
    CHAR szParams[32];
    snprintf(szParams, sizeof(szParams), "COP=%d", int(pja->cCopies));
    static CHAR szRaw[] = "PM_Q_RAW";
    CHAR szComment[128];
    snprintf(szComment, sizeof(szComment), "%s", pja->pszDocName ? pja->pszDocName : "");

    DEVOPENSTRUC dop;
    // DevOpenDC is told below that nine fields are given, so those not set here must be null.
    memset(&dop, 0, sizeof(dop));
    dop.pszLogAddress = szQueue;
    dop.pszDriverName = szDriverName;
    dop.pdriv = pprn->jp.pdriv;
    dop.pszDataType = szRaw;
    dop.pszComment = szComment;
    dop.pszQueueProcParams = szParams;
    return DevOpenDC(hab, OD_QUEUED, "*", 9, reinterpret_cast<PDEVOPENDATA>(&dop), 0);
}

HPS CreatePrinterPS(JOBATTR *pja)
{
    // A zero size takes the device's own page size; PU_TWIPS matches the units of the geometry
    // functions below.
    SIZEL sizl = {0, 0};
    HPS hps = GpiCreatePS(hab, pja->hdcPrinter, &sizl, PU_TWIPS | GPIA_ASSOC | GPIT_NORMAL);
    if (hps == GPI_ERROR)
        AssertionBox(__LINE__, __FILE__, "hps != GPI_ERROR");
    return hps;
}

LONG EndPrinterDocResult(JOBATTR *pja)
{
    LONG lCode = (pja->fCancel || fAbort) ? DEVESC_ABORTDOC : DEVESC_ENDDOC;
    return DevEscape(pja->hdcPrinter, lCode, 0, nullptr, nullptr, nullptr);
}

void EndPrinterDoc(JOBATTR *pja)
{
    EndPrinterDocResult(pja);
}

void SendFileRaw(JOBATTR *pja)
{
    // With the default chunk a 7000-byte file goes out as 3190, 3190 and 620 bytes.
    ULONG cbChunk = pja->cbLine ? pja->cbLine : PCL_CHUNK;
    BYTE *pb = static_cast<BYTE *>(malloc(cbChunk + 16));
    if (!pb) {
        WinPostMsg(hwndMain, UM_JOBERROR, MPFROMSHORT(ERR_ALLOC), 0);
        fAbort = 1;
        pja->fCancel = 1;
        return;
    }
    FILE *pf = dos::DosFOpen(pja->szCurFile, "rb");
    if (!pf) {
        CHAR szText[ERRORTEXT_SIZE];
        snprintf(szText, sizeof(szText), "Couldn't open %.200s file; position 895; reason: %s", pja->szCurFile,
                 strerror(errno));
        PostJobErrorText(ERR_FILEOPEN, szText);
        pja->fCancel = 1;
        free(pb);
        return;
    }
    for (;;) {
        size_t cb = fread(pb, 1, cbChunk, pf);
        if (cb == 0)
            break;
        // Tested before each send, so a cancel takes effect between chunks and the chunk just read
        // is dropped.
        if (pja->fCancel || fAbort)
            break;
        DevEscape(pja->hdcPrinter, DEVESC_RAWDATA, LONG(cb), pb, nullptr, nullptr);
    }
    fclose(pf);
    free(pb);
}

FILE *OpenBinaryOutput(PCSZ pszName)
{
    if (!pszName)
        return nullptr;
    // Port names are kept padded to 8 characters.
    CHAR szName[CCHMAXPATH];
    snprintf(szName, sizeof(szName), "%s", pszName);
    // "LPT1    " becomes "LPT1"; without this the device name would not match.
    for (size_t cch = strlen(szName); cch > 0 && szName[cch - 1] == ' '; --cch)
        szName[cch - 1] = '\0';
    if (!strpbrk(szName, "\\/.")) {
        // A bare name is a port: one that cannot be opened is a failure,
        // never a new file of that name in the current folder.
        HFILE hf = 0;
        ULONG ulAction = 0;
        if (DosOpen(szName, &hf, &ulAction, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW,
                    OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE, nullptr) != NO_ERROR)
            return nullptr;
        // The cookie is the file handle itself, so there is nothing to free; closing the stream
        // closes the port through PortClose.
        cookie_io_functions_t io = {nullptr, PortWrite, nullptr, PortClose};
        FILE *pf = fopencookie(reinterpret_cast<void *>(uintptr_t(hf)), "wb", io);
        if (!pf)
            DosClose(hf);
        return pf;
    }
    return dos::DosFOpen(szName, "wb");
}

LONG FixedInchesToTwips(FIXED fx)
{
    // The high word is signed and the fraction always adds: 0x00018000 (1.5) gives 1440 + 720 =
    // 2160, and 0xFFFF8000 (-0.5) gives -1440 + 720 = -720.
    LONG lInt = SHORT(USHORT(ULONG(fx) >> 16));
    ULONG ulFrac = ULONG(fx) & 0xFFFF;
    return lInt * 1440 + LONG((ulFrac * 1440) >> 16);
}

FIXED MillimetresToFixedInches(LONG lMm)
{
    double dInches = lMm / 25.4;
    USHORT usInt = USHORT(LONG(dInches));
    USHORT usFrac = USHORT(LONG((dInches - LONG(dInches)) * 65536 + 0.5));
    return FIXED((ULONG(usInt) << 16) | usFrac);
}

void GetPageOrigin(JOBATTR *pja, BOOL fUnused, PPOINTL pptlOrigin, PPOINTL pptlFar)
{
    (void)fUnused;
    pptlOrigin->x = FixedInchesToTwips(pja->fxMarginLeft);
    pptlOrigin->y = FixedInchesToTwips(pja->fxMarginBottom);
    pptlFar->x = pptlOrigin->x + pja->cxPrintable;
    pptlFar->y = pptlOrigin->y + pja->cyPrintable;
}

void PlaceImage(const IMAGEPLACE *pip, POINTL ptlOrigin, POINTL ptlFar, POINTL aptl[4])
{
    aptl[2].x = 0;
    aptl[2].y = 0;
    aptl[3].x = pip->cxImage;
    aptl[3].y = pip->cyImage;

    LONG cx, cy;
    // The image's own resolution wins, then the scan dpi, then a fit to the printable area; a pair
    // with a zero in it is passed over. 1000 pels at 11811 per metre give 4800 twips, as do 1000
    // pels at 300 dpi.
    if (pip->ulXPelsPerMeter && pip->ulYPelsPerMeter) {
        cx = LONG(double(pip->cxImage) / pip->ulXPelsPerMeter * 1000.0 / 25.4 * 1440.0);
        cy = LONG(double(pip->cyImage) / pip->ulYPelsPerMeter * 1000.0 / 25.4 * 1440.0);
    } else if (pip->usResX && pip->usResY) {
        cx = LONG(double(pip->cxImage) * 1440.0 / pip->usResX);
        cy = LONG(double(pip->cyImage) * 1440.0 / pip->usResY);
    } else if (pip->cxImage > 0 && pip->cyImage > 0) {
        // The smaller ratio keeps the proportions: 1000 x 2000 pels in 10000 x 15000 twips scale
        // by 7.5 to 7500 x 15000.
        double s = std::min(double(pip->cxPrintable) / pip->cxImage, double(pip->cyPrintable) / pip->cyImage);
        cx = LONG(pip->cxImage * s);
        cy = LONG(pip->cyImage * s);
    } else {
        cx = cy = 0;
    }
    aptl[0].x = ptlOrigin.x;
    // Y grows upward, so this leaves 600 twips above the image. With the far edge at 15360 and a
    // height of 15000 the result is -240, which the next test raises to the bottom margin.
    aptl[0].y = ptlFar.y - cy - 600;
    // Too tall for the top offset: from the bottom margin up, never below it.
    if (aptl[0].y < ptlOrigin.y)
        aptl[0].y = ptlOrigin.y;
    aptl[1].x = aptl[0].x + cx;
    aptl[1].y = aptl[0].y + cy;
}

void PlaceImageOnPage(JOBATTR *pja, POINTL aptl[4], POINTL ptlOrigin, POINTL ptlFar)
{
    IMAGEPLACE ip;
    ip.cxImage = LONG(pja->cxImage);
    ip.cyImage = LONG(pja->cyImage);
    ip.ulXPelsPerMeter = pja->ulXPelsPerMeter;
    ip.ulYPelsPerMeter = pja->ulYPelsPerMeter;
    ip.usResX = pja->usResX;
    ip.usResY = pja->usResY;
    ip.cxPrintable = pja->cxPrintable;
    ip.cyPrintable = pja->cyPrintable;
    PlaceImage(&ip, ptlOrigin, ptlFar, aptl);
}
