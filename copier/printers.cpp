// Printer records of the printer roles and their set-up from the spooler.
#include "copier/printers.h"

#include "copier/copier.h"
#include "copier/settings.h"
#include "dos/dos.h"
#include "gpi/gpi.h"

#include <cstdio>
#include <cstring>

// Holds the printer records and fills those of the four roles from the spooler. InitPrinters
// settles a queue name for each role, and OpenRolePrinter reads that queue, has QueryJobProperties
// fetch the driver's job data and then lets OpenPrinterInfoDC open the information context, which
// QueryPrinterForm asks for the forms. That order matters, because the context is opened with the
// job data. Job data, forms and spooler buffers are blocks of one pool, and a block must go back
// with the size it was allocated with. ClosePrinters closes the contexts and clears the records.
PRINTERINFO prnWork, prnCopy, prnFax, prnUser, prnView;

// Blank-padded to 8 characters until OpenPrinterInfoDC stores a printer's address, which is cut to
// 8 but not padded.
CHAR szPort[PORTNAME_SIZE] = "LPT1    ";
CHAR szCopyPort[PORTNAME_SIZE] = "LPT1    ";
CHAR szFaxPort[PORTNAME_SIZE] = "LPT3    ";

namespace {

// The records' blocks come from the shared pool; before start-up has made
// it (printer set-up on its own) from a pool of their own of the same kind.
PVOID PrinterPool()
{
    static PVOID pvOwn;
    // Allocation and release both ask here, so a block has to be released while the same pool is
    // still the answer.
    if (pSharedHeap)
        return pSharedHeap;
    if (!pvOwn) {
        PVOID pv = nullptr;
        // pvOwn is set only when both steps succeed, so after a failure the caller gets nullptr
        // and the next call tries again.
        if (DosAllocMem(&pv, SHARED_HEAP_SIZE, PAG_READ | PAG_WRITE | PAG_COMMIT) == NO_ERROR &&
            DosSubSetMem(pv, DOSSUB_INIT, SHARED_HEAP_SIZE) == NO_ERROR)
            pvOwn = pv;
    }
    return pvOwn;
}

// The texts of the string table, for a resource table that lacks them.
const struct {
    ULONG id;
    const char *pszText;
} aProblemTexts[] = {
    {IDS_SPLQUERYDEVICE, "SplQueryDevice error"},
    {IDS_DOSSUBFREE, "DosSubFree error"},
    {IDS_NOPRINTERS, "No printers installed"},
    {IDS_SPLENUMQUEUE, "SplEnumQueue error"},
    {IDS_SPLQUERYQUEUE, "SplQueryQueue error"},
    {IDS_DOSSUBALLOC, "DosSubAllocMem error"},
    {IDS_CREATEINFODC, "Create Info DC error"},
};

// Bounded copy into a fixed field: a text that does not fit is cut.
void CopyText(CHAR *pszTo, size_t cbTo, PCSZ pszFrom)
{
    // One byte is kept for the NUL, so a 10-byte field takes 9 characters; a null source gives an
    // empty text. cbTo must be at least 1.
    size_t cch = pszFrom ? strnlen(pszFrom, cbTo - 1) : 0;
    memcpy(pszTo, pszFrom ? pszFrom : "", cch);
    pszTo[cch] = '\0';
}

// DRIVER of DRIVER.DEVICE (the whole text when there is no ".").
void DriverPart(CHAR *pszTo, size_t cbTo, PCSZ pszDriver)
{
    CopyText(pszTo, cbTo, pszDriver);
    if (CHAR *pch = strchr(pszTo, '.'))
        *pch = '\0';
}

// A null block is ignored. A failed release is only reported, with usPosition telling which call
// it was.
void FreeFromPool(PVOID pv, ULONG cb, USHORT usPosition)
{
    if (!pv)
        return;
    APIRET rc = DosSubFreeMem(PrinterPool(), pv, cb);
    if (rc != NO_ERROR)
        ShowProblem(hwndMain, IDS_DOSSUBFREE, LONG(rc), usPosition);
}

void ReleaseInfoDC(PRINTERINFO *pprn)
{
    // The presentation space is detached and destroyed before its device context is closed. The
    // job data in jp is left alone, as it outlives a reopened context.
    if (pprn->hpsInfo) {
        GpiAssociate(pprn->hpsInfo, 0);
        GpiDestroyPS(pprn->hpsInfo);
        pprn->hpsInfo = 0;
    }
    if (pprn->hdcInfo) {
        DevCloseDC(pprn->hdcInfo);
        pprn->hdcInfo = 0;
    }
    // The size is worked out from cForms, so the count may be cleared only after this.
    FreeFromPool(pprn->pForms, pprn->cForms * ULONG(sizeof(HCINFO)), 101);
    pprn->pForms = nullptr;
    pprn->cForms = 0;
}

BOOL QueueExists(PCSZ pszQueue)
{
    // Asks for the size only, with no buffer. Just NERR_QNotFound counts as missing; any other
    // error leaves the role on its configured queue instead of moving it to the default one.
    ULONG cbNeeded = 0;
    return SplQueryQueue(nullptr, pszQueue, 3, nullptr, 0, &cbNeeded) != NERR_QNotFound;
}

void OpenRolePrinter(HWND hwndOwner, PCSZ pszQueue, PRINTERINFO *pprn, ULONG ulPortKind)
{
    ULONG cbNeeded = 0;
    // The call without a buffer serves only to learn the size; a size still at 0 means there is no
    // queue to read.
    SplQueryQueue(nullptr, pszQueue, 3, nullptr, 0, &cbNeeded);
    if (cbNeeded == 0) {
        ShowProblem(hwndOwner, IDS_NOPRINTERS, 0, 107);
        return;
    }
    PVOID pBuf = nullptr;
    APIRET rc = DosSubAllocMem(PrinterPool(), &pBuf, cbNeeded);
    if (rc != NO_ERROR) {
        ShowProblem(hwndOwner, IDS_DOSSUBALLOC, LONG(rc), 108);
        return;
    }
    SPLERR splerr = SplQueryQueue(nullptr, pszQueue, 3, pBuf, cbNeeded, &cbNeeded);
    if (splerr != NO_ERROR) {
        ShowProblem(hwndOwner, IDS_SPLQUERYQUEUE, LONG(splerr), 110);
    } else {
        PPRQINFO3 pq = static_cast<PPRQINFO3>(pBuf);
        // Must precede the open: it supplies the job data the context is opened with, and it cuts
        // pszPrinters to the one printer name that SplQueryDevice is then asked about.
        QueryJobProperties(pq, &pprn->jp, DPDM_QUERYJOBPROP);
        if (!OpenPrinterInfoDC(pq, pprn, ulPortKind)) {
            ShowProblem(hwndOwner, IDS_CREATEINFODC, 0, 112);
            pprn->hdcInfo = 0;
        }
    }
    // Released last, since the texts pq points to lie in this buffer and the record takes copies
    // of them.
    FreeFromPool(pBuf, cbNeeded, 141);
}

}  // namespace

PRINTERINFO *PrinterFromRole(ULONG ulRole)
{
    switch (ulRole) {
    case PRN_COPY: return &prnCopy;
    case PRN_FAX: return &prnFax;
    case PRN_USER: return &prnUser;
    case PRN_VIEW: return &prnView;
    default: return nullptr;
    }
}

BOOL PrinterIsQueue(const PRINTERINFO *pprn, PCSZ pszQueueName)
{
    // An empty record matches nothing. The comparison takes in the NUL, so "LASER" does not match
    // "LASER1".
    return pprn && pszQueueName && pprn->szQueue[0] &&
           strncmp(pprn->szQueue, pszQueueName, sizeof(pprn->szQueue)) == 0;
}

void InitPrinters(HWND hwnd)
{
    memset(&prnWork, 0, sizeof(prnWork));
    // The index in this table is passed on as ulPortKind, so the order must stay that of the
    // PORTKIND_ values.
    struct {
        PRINTERINFO *pprn;
        CHAR *pszBlockQueue;  // 16 bytes in the settings block
    } aRoles[] = {
        {&prnCopy, settingsLive.copy.szQueue},
        {&prnFax, settingsLive.fax.szQueue},
        {&prnUser, settingsLive.user.szQueue},
        {&prnView, settingsLive.view.szQueue},
    };
    const size_t cbBlockQueue = sizeof(settingsLive.copy.szQueue);

    // Cleared, not released: set-up runs once, on records nothing holds yet.
    for (auto &role : aRoles)
        memset(role.pprn, 0, sizeof(PRINTERINFO));

    // A spooler that does not answer fails every role the same way (and a
    // distant one keeps each waiting): said once, the roles stay empty and
    // the settings keep their queues.
    ULONG cReturned = 0, cTotal = 0, cbNeeded = 0;
    // Only a probe: the counts are not used, and any result but NERR_SpoolerNotLoaded goes on to
    // the roles.
    SPLERR splerr = SplEnumQueue(nullptr, 3, nullptr, 0, &cReturned, &cTotal, &cbNeeded, nullptr);
    if (splerr == NERR_SpoolerNotLoaded) {
        ShowProblem(hwnd, IDS_SPLENUMQUEUE, LONG(splerr), 0);
        return;
    }

    for (ULONG ulKind = 0; ulKind < 4; ++ulKind) {
        PRINTERINFO *pprn = aRoles[ulKind].pprn;
        CHAR *pszBlock = aRoles[ulKind].pszBlockQueue;
        CHAR szName[128];
        BOOL fPresent = FALSE;

        // The block is searched within its own size, as a full one may have no NUL. "LASER;"
        // yields "LASER"; an entry with no ";" or nothing before it takes the default queue.
        size_t cch = strnlen(pszBlock, cbBlockQueue);
        const CHAR *pchSemi = static_cast<const CHAR *>(memchr(pszBlock, ';', cch));
        if (pchSemi && pchSemi != pszBlock) {
            snprintf(szName, sizeof(szName), "%.*s", int(pchSemi - pszBlock), pszBlock);
            fPresent = QueueExists(szName);
        }
        if (!fPresent) {
            CHAR szDefault[128] = "";
            ULONG cbRead = PrfQueryProfileString(HINI_SYSTEMPROFILE, "PM_SPOOLER", "QUEUE", nullptr,
                                                 szDefault, sizeof(szDefault));
            if (cbRead == 0 || szDefault[0] == '\0') {
                WinMessageBox(HWND_DESKTOP, hwnd, "No ulsize from PrfQueryProfileString",
                              "STATUS", 0, MB_OK);
                continue;
            }
            // The block keeps the ";" of the default text, because the search above accepts a name
            // only with it; szName gets the bare name.
            CopyText(pszBlock, cbBlockQueue, szDefault);
            CopyText(szName, sizeof(szName), szDefault);
            if (CHAR *pch = strchr(szName, ';'))
                *pch = '\0';
        }
        OpenRolePrinter(hwnd, szName, pprn, ulKind);
    }
}

HPS OpenPrinterInfoDC(PPRQINFO3 pq, PRINTERINFO *pprn, ULONG ulPortKind)
{
    if (!pq || !pprn)
        return 0;
    CHAR szDriverName[128];
    DriverPart(szDriverName, sizeof(szDriverName), pq->pszDriverName);

    // Everything new is built aside: a failure leaves the record as it was.
    ULONG cbDevice = 0;
    // Asking without a buffer has to end in NERR_BufTooSmall; any other answer means the device
    // cannot be read.
    if (SplQueryDevice(nullptr, pq->pszPrinters, 3, nullptr, 0, &cbDevice) != NERR_BufTooSmall || cbDevice == 0)
        return 0;
    PVOID pDevice = nullptr;
    if (DosSubAllocMem(PrinterPool(), &pDevice, cbDevice) != NO_ERROR)
        return 0;
    HPS hpsNew = 0;
    SPLERR splerr = SplQueryDevice(nullptr, pq->pszPrinters, 3, pDevice, cbDevice, &cbDevice);
    if (splerr != NO_ERROR) {
        ShowProblem(hwndMain, IDS_SPLQUERYDEVICE, LONG(splerr), 102);
    } else {
        PPRDINFO3 pd = static_cast<PPRDINFO3>(pDevice);
        CHAR szLogAddr[64];
        CopyText(szLogAddr, sizeof(szLogAddr), pd->pszLogAddr);
        static CHAR szRaw[] = "PM_Q_RAW";
        DEVOPENSTRUC dop;
        memset(&dop, 0, sizeof(dop));
        dop.pszLogAddress = szLogAddr;
        dop.pszDriverName = szDriverName;
        // The record's own job data goes first, so the context reflects the job's settings; the
        // queue's data serves when there is none.
        dop.pdriv = pprn->jp.pdriv ? pprn->jp.pdriv : pq->pDriverData;
        dop.pszDataType = szRaw;
        HDC hdcNew = DevOpenDC(hab, OD_INFO, "*", 4, reinterpret_cast<PDEVOPENDATA>(&dop), 0);
        if (hdcNew) {
            SIZEL sizl = {0, 0};
            // A micro presentation space has to be associated when it is created. PU_LOMETRIC
            // makes its unit 0.1 mm.
            hpsNew = GpiCreatePS(hab, hdcNew, &sizl, PU_LOMETRIC | GPIT_MICRO | GPIA_ASSOC);
            if (!hpsNew)
                DevCloseDC(hdcNew);
        }
        if (hpsNew) {
            // The old context and forms go only now that both new handles exist. It must come
            // before QueryPrinterForm, which overwrites pForms without releasing it.
            ReleaseInfoDC(pprn);
            pprn->hdcInfo = hdcNew;
            pprn->hpsInfo = hpsNew;
            CopyText(pprn->szDescription, sizeof(pprn->szDescription), pq->pszComment);
            CopyText(pprn->szDriver, sizeof(pprn->szDriver), pq->pszDriverName);
            CopyText(pprn->szQueue, sizeof(pprn->szQueue), pq->pszName);
            CopyText(pprn->szPort, sizeof(pprn->szPort), szLogAddr);
            // The user and view printers keep their port to themselves
            // rather than taking over the fax printer's.
            if (ulPortKind == PORTKIND_COPY) {
                CopyText(szCopyPort, sizeof(szCopyPort), szLogAddr);
                CopyText(szPort, sizeof(szPort), szLogAddr);
            } else if (ulPortKind == PORTKIND_FAX) {
                CopyText(szFaxPort, sizeof(szFaxPort), szLogAddr);
            }
            // Needs the new hdcInfo in the record. If no forms can be read, the open still counts
            // as a success and the record has none.
            QueryPrinterForm(pprn);
        }
    }
    FreeFromPool(pDevice, cbDevice, 105);
    return hpsNew;
}

void QueryPrinterForm(PRINTERINFO *pprn)
{
    pprn->pForms = nullptr;
    pprn->cForms = 0;
    // A count of 0 asks how many forms there are; the second call below fetches them.
    LONG cForms = DevQueryHardcopyCaps(pprn->hdcInfo, 0, 0, nullptr);
    if (cForms <= 0)
        return;
    PVOID pv = nullptr;
    ULONG cb = ULONG(cForms) * ULONG(sizeof(HCINFO));
    if (DosSubAllocMem(PrinterPool(), &pv, cb) != NO_ERROR)
        return;
    LONG cGot = DevQueryHardcopyCaps(pprn->hdcInfo, 0, cForms, static_cast<PHCINFO>(pv));
    if (cGot <= 0) {
        DosSubFreeMem(PrinterPool(), pv, cb);
        return;
    }
    pprn->pForms = static_cast<PHCINFO>(pv);
    // The pool block is freed with the size it was given.
    pprn->cForms = ULONG(cForms);
    // If the driver announces 5 forms and delivers 3, cForms stays 5 and the last two entries are
    // zeroed, so no reader meets leftover pool bytes.
    if (cGot < cForms)
        memset(pprn->pForms + cGot, 0, size_t(cForms - cGot) * sizeof(HCINFO));
}

void QueryJobProperties(PPRQINFO3 pq, JOBPROPS *pjp, ULONG ulOption)
{
    if (!pq || !pjp)
        return;
    CHAR szDriverName[128];
    CHAR szDeviceName[128] = "";
    DriverPart(szDriverName, sizeof(szDriverName), pq->pszDriverName);
    // "LASER.Model 4" gives the device "Model 4"; without a "." the device name stays empty.
    if (const CHAR *pchDot = pq->pszDriverName ? strchr(pq->pszDriverName, '.') : nullptr)
        CopyText(szDeviceName, sizeof(szDeviceName), pchDot + 1);
    if (pq->pszPrinters)
        if (CHAR *pch = strchr(pq->pszPrinters, ','))
            *pch = '\0';

    // A block already in the record is used again, so a later driver dialog starts from the
    // settings chosen before. pdriv must therefore be nullptr or a block sized for this driver.
    if (!pjp->pdriv) {
        // With no block given, the driver returns the size it needs.
        LONG cb = DevPostDeviceModes(hab, nullptr, szDriverName, szDeviceName, pq->pszPrinters, ulOption);
        if (cb <= 0) {
            CHAR szText[300];
            snprintf(szText, sizeof(szText), "Alloc size=%ld; driver %s dev %s", long(cb), szDriverName,
                     szDeviceName);
            WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, szText, "PROGRAM STATUS", 0, MB_OK);
            // Nothing to allocate: a block of no size would be overrun.
            return;
        }
        PVOID pv = nullptr;
        APIRET rc = DosSubAllocMem(PrinterPool(), &pv, ULONG(cb));
        if (rc != NO_ERROR) {
            ShowProblem(hwndMain, IDS_DOSSUBALLOC, LONG(rc), 116);
            return;
        }
        memset(pv, 0, size_t(cb));
        pjp->cb = ULONG(cb);
        pjp->pdriv = static_cast<PDRIVDATA>(pv);
        pjp->pdriv->cb = 41;
        pjp->pdriv->lVersion = 0;
        CopyText(pjp->pdriv->szDeviceName, sizeof(pjp->pdriv->szDeviceName), szDeviceName);
    }
    // Runs for a new block and a kept one alike. An error is shown to the user, and the block
    // stays in the record.
    LONG lResult = DevPostDeviceModes(hab, pjp->pdriv, szDriverName, szDeviceName, pq->pszPrinters, ulOption);
    if (lResult != DEV_OK) {
        CHAR szText[400];
        snprintf(szText, sizeof(szText),
                 "DevPostDeviceModes() error.  Last window error = %x.  If you have "
                 "changed printers, try deleting the Quillmar.INI file.  IBM printer "
                 "driver PSCRIPT.DRV of Sep 9, 1995 also causes this error and it "
                 "should be upgraded to the current version.",
                 unsigned(WinGetLastError(hab)));
        WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, szText, "PRINTER PROBLEM", 0, MB_OK | MB_WARNING);
    }
}

ULONG ShowProblem(HWND hwndOwner, ULONG idString, LONG lCode, USHORT usPosition)
{
    CHAR szText[256];
    CHAR szString[129] = "";
    // The built-in texts step in when the string table gives nothing.
    if (WinLoadString(hab, 0, idString, sizeof(szString), szString) <= 0) {
        for (const auto &t : aProblemTexts)
            if (t.id == idString)
                CopyText(szString, sizeof(szString), t.pszText);
    }
    // snprintf returns the length the whole text would have had, so cch can pass the buffer's end;
    // the test in append then stops further writing.
    size_t cch = size_t(snprintf(szText, sizeof(szText), "%s", szString));
    auto append = [&](const char *pszFormat, auto value) {
        if (cch < sizeof(szText))
            cch += size_t(snprintf(szText + cch, sizeof(szText) - cch, pszFormat, value));
    };
    // Zero means no code and no position. Code 87 at position 101 reads "DosSubFree error: return
    // code = 87.  Position = 101."
    if (lCode != 0)
        append(": return code = %ld", long(lCode));
    if (usPosition != 0)
        append(".  Position = %hu.", usPosition);
    else
        append("%s", ".");
    if (idString == IDS_DOSSUBALLOC) {
        ULONG cb = 0x10000, fl = 0;
        DosQueryMem(PrinterPool(), &cb, &fl);
        append("  Available = %lu bytes.", static_cast<unsigned long>(cb));
    }
    return WinMessageBox(HWND_DESKTOP, hwndOwner, szText, "PROBLEM", 0, MB_OK | MB_ERROR);
}

BOOL QueryFirstFormSize(const PRINTERINFO *pPrinter, LONG *plWidthMm, LONG *plHeightMm)
{
    // On FALSE the two outputs are left untouched, so the caller must test the result before using
    // them.
    if (!pPrinter || !pPrinter->pForms || pPrinter->cForms == 0)
        return FALSE;
    *plWidthMm = pPrinter->pForms[0].cx;
    *plHeightMm = pPrinter->pForms[0].cy;
    return TRUE;
}

void ClosePrinters(void)
{
    for (PRINTERINFO *pprn : {&prnWork, &prnCopy, &prnFax, &prnUser, &prnView}) {
        // The presentation space goes before its device context. Clearing the record afterwards
        // makes a second call harmless.
        if (pprn->hpsInfo)
            GpiDestroyPS(pprn->hpsInfo);
        if (pprn->hdcInfo)
            DevCloseDC(pprn->hdcInfo);
        memset(pprn, 0, sizeof(PRINTERINFO));
    }
}
