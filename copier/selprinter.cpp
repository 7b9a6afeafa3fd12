// The Select Printer dialog: the spooler's queues in a list, the chosen
// queue's job properties, and the record it leaves in prnWork.
#include "copier/selprinter.h"

#include "copier/copier.h"
#include "copier/mainctl.h"
#include "copier/settings.h"

#include "common/common.h"
#include "dos/dos.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// One run at a time: the dialog is modal.
static PRINTERINFO *pprnCaller;
static PPRQINFO3 pQueues;          // sorted as listed
static ULONG cbQueues;
static ULONG cQueues;
static JOBPROPS *ajpQueues;        // one entry per listed queue
static ULONG cbJobProps;
static HWND hwndPrinterList;
static BOOL fJobPropsChanged;

static PVOID Pool()
{
    return pSharedHeap;
}

static void FreeFromPool(PVOID pv, ULONG cb, USHORT usPosition)
{
    if (!pv)
        return;
    APIRET rc = DosSubFreeMem(Pool(), pv, cb);
    if (rc != NO_ERROR)
        ShowProblem(hwndMain, IDS_DOSSUBFREE, LONG(rc), usPosition);
}

template <size_t N>
static void CopyText(CHAR (&szTo)[N], PCSZ pszFrom)
{
    snprintf(szTo, N, "%s", pszFrom ? pszFrom : "");
}

int CompareQueueComments(const void *pvQueueA, const void *pvQueueB)
{
    PCSZ pszA = static_cast<const PRQINFO3 *>(pvQueueA)->pszComment;
    PCSZ pszB = static_cast<const PRQINFO3 *>(pvQueueB)->pszComment;
    return strcmp(pszA ? pszA : "", pszB ? pszB : "");
}

PPRQINFO3 FillPrinterList(HWND hwndDlg, HWND hwndList, PULONG pcbBuf, PULONG pcQueues, PULONG pulPreselect,
                          const PRINTERINFO *pprn)
{
    *pulPreselect = 1;
    *pcbBuf = 0;
    *pcQueues = 0;
    ULONG cReturned = 0, cTotal = 0, cbNeeded = 0;
    SplEnumQueue(nullptr, 3, nullptr, 0, &cReturned, &cTotal, &cbNeeded, nullptr);
    if (cTotal == 0 || cbNeeded == 0) {
        if (hwndMain) {
            EnablePrintButtons(hwndMain, FALSE);
            EnableFaxButton(hwndMain, FALSE);
        }
        ShowProblem(hwndDlg, IDS_NOPRINTERS, 0, 103);
        return nullptr;
    }
    PVOID pv = nullptr;
    APIRET rc = DosSubAllocMem(Pool(), &pv, cbNeeded);
    if (rc != NO_ERROR) {
        ShowProblem(hwndDlg, IDS_DOSSUBALLOC, LONG(rc), 104);
        return nullptr;
    }
    *pcbBuf = cbNeeded;
    PPRQINFO3 pq = static_cast<PPRQINFO3>(pv);
    WinSendMsg(hwndList, LM_DELETEALL, 0, 0);
    // A queue added since the size was asked makes this call fail: the
    // list stays empty rather than holding records the buffer lacks.
    SPLERR splerr = SplEnumQueue(nullptr, 3, pv, cbNeeded, &cReturned, &cTotal, &cbNeeded, nullptr);
    if (splerr != NO_ERROR) {
        ShowProblem(hwndMain, IDS_SPLENUMQUEUE, LONG(splerr), 104);
        return pq;
    }
    *pcQueues = cReturned;
    qsort(pq, cReturned, sizeof(PRQINFO3), CompareQueueComments);
    for (ULONG i = 0; i < cReturned; ++i) {
        PCSZ pszLine = pq[i].pszComment && pq[i].pszComment[0] ? pq[i].pszComment : pq[i].pszName;
        WinSendMsg(hwndList, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(pszLine ? pszLine : ""));
        // Descriptions need not be unique; the queue name is.
        if (PrinterIsQueue(pprn, pq[i].pszName))
            *pulPreselect = i;
    }
    return pq;
}

// Frees what the run holds: the job properties no record took, the array
// and the queue buffer.
static void ReleaseRun(USHORT usPosEntries, USHORT usPosArray, USHORT usPosQueues)
{
    if (ajpQueues) {
        for (ULONG i = 0; i < cQueues; ++i)
            if (ajpQueues[i].pdriv && ajpQueues[i].pdriv != prnWork.jp.pdriv)
                FreeFromPool(ajpQueues[i].pdriv, ajpQueues[i].cb, usPosEntries);
        FreeFromPool(ajpQueues, cbJobProps, usPosArray);
        ajpQueues = nullptr;
        cbJobProps = 0;
    }
    FreeFromPool(pQueues, cbQueues, usPosQueues);
    pQueues = nullptr;
    cbQueues = 0;
    cQueues = 0;
}

static LONG SelectedLine()
{
    SHORT i = SHORT1FROMMR(WinSendMsg(hwndPrinterList, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), 0));
    return i >= 0 && ULONG(i) < cQueues ? i : -1;
}

// Which port globals a record's printer sets: only the copy printer's
// choice moves the copy port and the log printout's port.
static ULONG PortKindOf(const PRINTERINFO *pprn)
{
    if (pprn == &prnFax)
        return PORTKIND_FAX;
    if (pprn == &prnUser)
        return PORTKIND_USER;
    if (pprn == &prnView)
        return PORTKIND_VIEW;
    return PORTKIND_COPY;
}

static BOOL InitSelectPrinter(HWND hwnd, PRINTERINFO *pprn)
{
    CenterDialog(hwnd);
    pprnCaller = pprn;
    fJobPropsChanged = FALSE;
    if (pprn != &prnWork)
        prnWork = *pprn;
    hwndPrinterList = WinWindowFromID(hwnd, DID_PRINTERLIST);

    ULONG ulPreselect = 1;
    pQueues = FillPrinterList(hwnd, hwndPrinterList, &cbQueues, &cQueues, &ulPreselect, &prnWork);
    if (!pQueues)
        return FALSE;
    PVOID pv = nullptr;
    cbJobProps = (cQueues ? cQueues : 1) * ULONG(sizeof(JOBPROPS));
    APIRET rc = DosSubAllocMem(Pool(), &pv, cbJobProps);
    if (rc != NO_ERROR) {
        ShowProblem(hwndMain, IDS_DOSSUBALLOC, LONG(rc), 106);
        cbJobProps = 0;
        ReleaseRun(113, 109, 111);
        return FALSE;
    }
    ajpQueues = static_cast<JOBPROPS *>(pv);
    memset(ajpQueues, 0, cbJobProps);
    if (ulPreselect < cQueues) {
        // Only the record's own queue may share its job properties; another
        // driver's data would be handed to a different printer.
        if (PrinterIsQueue(&prnWork, pQueues[ulPreselect].pszName))
            ajpQueues[ulPreselect] = prnWork.jp;
        WinSendMsg(hwndPrinterList, LM_SELECTITEM, MPFROMSHORT(ulPreselect), MPFROMSHORT(TRUE));
    }
    return TRUE;
}

static void ChooseQueue(HWND hwnd)
{
    LONG i = SelectedLine();
    if (i < 0)
        return;
    PPRQINFO3 pq = &pQueues[i];
    JOBPROPS *pjp = &ajpQueues[i];
    if (!pjp->pdriv) {
        QueryJobProperties(pq, pjp, DPDM_QUERYJOBPROP);
        fJobPropsChanged = TRUE;
    }
    // A queue whose job properties cannot be had, or whose printer cannot
    // be opened, leaves the record whole: its old queue, properties and
    // information context, never a mix of two printers.
    if (pjp->pdriv) {
        PRINTERINFO prnNew = prnWork;
        prnNew.jp = *pjp;
        if (OpenPrinterInfoDC(pq, &prnNew, PortKindOf(pprnCaller))) {
            if (prnWork.jp.pdriv && prnWork.jp.pdriv != pjp->pdriv) {
                PDRIVDATA pdrivOld = prnWork.jp.pdriv;
                FreeFromPool(pdrivOld, prnWork.jp.cb, 97);
                for (ULONG k = 0; k < cQueues; ++k)
                    if (ajpQueues[k].pdriv == pdrivOld)
                        ajpQueues[k] = JOBPROPS{0, nullptr};
            }
            prnWork = prnNew;
            *pjp = JOBPROPS{0, nullptr};  // prnWork's now
        } else {
            ShowProblem(hwndMain, IDS_CREATEINFODC, 0, 116);
        }
    }
    WinDismissDlg(hwnd, DID_OK);
    ReleaseRun(113, 109, 111);
    if (fJobPropsChanged && hwndMain) {
        RECTL rcl;
        if (WinQueryWindowRect(hwndMain, &rcl)) {
            MPARAM mpSize = MPFROM2SHORT(SHORT(rcl.xRight), SHORT(rcl.yTop));
            WinSendMsg(hwndMain, WM_SIZE, mpSize, mpSize);
        }
        WinInvalidateRect(hwndMain, nullptr, TRUE);
    }
    if (pprnCaller && pprnCaller != &prnWork)
        *pprnCaller = prnWork;
}

MRESULT EXPENTRY SelectPrinterDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG: {
        PRINTERINFO *pprn = static_cast<PRINTERINFO *>(PVOIDFROMMP(mp2));
        if (!pprn || !InitSelectPrinter(hwnd, pprn)) {
            WinDismissDlg(hwnd, DID_OK);
            return 0;
        }
        // Focus starts on OK: a list box taking the focus moves the window
        // layer's selection to its first line, losing the preselection.
        WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwnd, DID_OK));
        return MRFROMLONG(TRUE);
    }
    case WM_COMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case DID_OK:
            ChooseQueue(hwnd);
            return 0;
        case DID_CANCEL:
            WinDismissDlg(hwnd, DID_CANCEL);
            ReleaseRun(113, 115, 117);
            return 0;
        case DID_JOBPROPS: {
            LONG i = SelectedLine();
            if (i >= 0) {
                QueryJobProperties(&pQueues[i], &ajpQueues[i], DPDM_POSTJOBPROP);
                fJobPropsChanged = TRUE;
            }
            return 0;
        }
        }
        break;
    case WM_DESTROY:
        // Closed without OK or Cancel: nothing of the run may stay behind.
        if (pQueues || ajpQueues)
            ReleaseRun(113, 115, 117);
        break;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

ULONG RunSelectPrinterDlg(HWND hwndOwner, PRINTERINFO *pprn)
{
    return WinDlgBox(HWND_DESKTOP, hwndOwner, SelectPrinterDlgProc, NULLHANDLE, DLG_SELECTPRINTER, pprn);
}

void SelectCurrentPrinter(HWND hwndMainDlg)
{
    PRINTERINFO *pprn = PrinterFromRole(settingsLive.cur.pPrinter);
    if (!pprn)
        return;
    RunSelectPrinterDlg(hwndMainDlg, pprn);
    // The block keeps its role: that record now holds what prnWork holds,
    // and stays right when a later run reuses prnWork for another record.
    // The queue keeps the settings' "name;" form.
    snprintf(settingsLive.cur.szQueue, sizeof(settingsLive.cur.szQueue), "%.*s;",
             int(sizeof(settingsLive.cur.szQueue) - 2), pprn->szQueue);
    CopyText(settingsLive.cur.szPrinterDesc, pprn->szDescription);
    if (hwndPanel)
        WinSetDlgItemText(hwndPanel, DID_PRINTERDESC, settingsLive.cur.szPrinterDesc);
}
