// The scan thread: opens and programs the scanner with SCL commands, runs
// the page loop and reports the end of the pass.
#include "copier/print.h"
#include "copier/scan.h"
#include "copier/print.h"

#include "copier/copier.h"
#include "copier/messages.h"
#include "copier/msghelp.h"
#include "copier/settings.h"
#include "copier/tables.h"
#include "dos/dos.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// These names are tried in this order, after the name held in the settings; SetUpScanner stores
// one of them in the settings when it opens.
const char *const apszFallbackScanners[] = {"HPSCAN", "APPL$", "HPDEMO"};

// Set by ScanThread for its own thread and cleared after WinTerminate. On another thread it is
// null, so ReportLeadError falls back on hab there.
thread_local HAB habScan;

// One row gives the scan window for a paper code, in 1/300 inch: US Letter is 8.5 by 11 inches, so
// 2550 wide and 3300 high.
struct PAPERWINDOW {
    USHORT usPclCode;
    USHORT usHeight;
    USHORT usWidth;
};
const PAPERWINDOW aPaperWindows[] = {
    {1, 3000, 2250},   // Executive
    {2, 3300, 2550},   // US Letter
    {3, 4200, 2550},   // US Legal
    {26, 3508, 2550},  // A4
    {45, 3036, 2148},  // B5
};
#define PAPERCODE_USER 110
// Both the height used for a paper code without a row and the ceiling applied after scaling; 4200
// is 14 inches at 300 per inch.
#define MAXWINDOWHEIGHT 4200

// A failure of the set-up: the problem code and its value.
struct SETUPFAULT {
    USHORT usCode;
    // Its meaning follows the code: a system return code for open, write and read failures,
    // seconds for the timeout, zero when the scanner reports no lines or no line bytes.
    ULONG ulValue;
};

ULONG MsCount()
{
    ULONG ms = 0;
    DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &ms, sizeof ms);
    return ms;
}

// Without a mouse the hide undoes the WinShowPointer(TRUE) that ScanThread made for the wait
// pointer, so SetUpScanner must call this once on each of its paths.
void SetArrowPointer(BOOL fMouse)
{
    WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE));
    if (!fMouse)
        WinShowPointer(HWND_DESKTOP, FALSE);
}

}  // namespace

// One escape sequence per DosWrite, exactly its bytes.
APIRET SendScannerCommand(HFILE hf, PCSZ pszFormat, ...)
{
    // The escape byte takes the first place and the formatted text follows, so "*a%huT" with 4
    // gives four characters and a write of five bytes.
    CHAR achCommand[64];
    achCommand[0] = 0x1B;
    va_list args;
    va_start(args, pszFormat);
    int cch = vsnprintf(achCommand + 1, sizeof achCommand - 1, pszFormat, args);
    va_end(args);
    // A text of 63 characters or more was cut by vsnprintf. It is refused before the write, so the
    // scanner gets no partial command.
    if (cch < 0 || cch >= (int)sizeof achCommand - 1)
        return ERROR_INVALID_PARAMETER;
    ULONG cbWritten = 0;
    return DosWrite(hf, achCommand, (ULONG)cch + 1, &cbWritten);
}

// Reads the decimal number that starts at byte 8 of a reply, after optional spaces and a sign, and
// stops at the first byte that is not a digit. Eight bytes followed by " -12V" give -12.
LONG SclReplyValue(const BYTE *pbReply, ULONG cbReply)
{
    ULONG i = 8;
    // A null or too short reply counts as 0, which SetUpScanner treats as a failure for the line
    // count and the line length.
    if (!pbReply || cbReply <= i)
        return 0;
    while (i < cbReply && pbReply[i] == ' ')
        ++i;
    BOOL fNegative = FALSE;
    if (i < cbReply && (pbReply[i] == '-' || pbReply[i] == '+'))
        fNegative = pbReply[i++] == '-';
    long long llValue = 0;
    // Digits stop being added once the value reaches 0x80000000, so it stays below 2147483648 * 10
    // and cannot overflow long long. The digits left are still skipped.
    for (; i < cbReply && pbReply[i] >= '0' && pbReply[i] <= '9'; ++i)
        if (llValue < 0x80000000LL)
            llValue = llValue * 10 + (pbReply[i] - '0');
    if (fNegative)
        llValue = -llValue;
    // Out-of-range numbers are held at the LONG limits: 99999999999 stops growing at 9999999999
    // and becomes 2147483647 here.
    if (llValue > 0x7FFFFFFFLL)
        llValue = 0x7FFFFFFFLL;
    if (llValue < -0x7FFFFFFFLL - 1)
        llValue = -0x7FFFFFFFLL - 1;
    return (LONG)llValue;
}

// Takes the unscaled paper size and shrinks it for enlargements: US Letter at 200 percent gives
// 1650 by 1275, while at 50 percent it stays 3300 by 2550.
void PaperWindow(USHORT usScanArea, USHORT usScaleX, USHORT usScaleY, USHORT usUserWidth,
                 USHORT usUserLength, USHORT *pusWidth, USHORT *pusHeight)
{
    // A row beyond the table gives code 0, which has no window row, so the default of 2550 by 4200
    // stands.
    USHORT usCode = usScanArea < CPAPERSIZES ? aPaperSizes[usScanArea].usPclCode : 0;
    ULONG ulHeight = MAXWINDOWHEIGHT, ulWidth = 2550;
    if (usCode == PAPERCODE_USER) {
        ulHeight = usUserLength;
        ulWidth = usUserWidth;
    } else {
        for (const PAPERWINDOW &pw : aPaperWindows)
            if (pw.usPclCode == usCode) {
                ulHeight = pw.usHeight;
                ulWidth = pw.usWidth;
            }
    }
    // Enlarging scans a smaller window; reducing lets the scanner scale.
    if (usScaleY > 100)
        ulHeight = ulHeight * 100 / usScaleY;
    // The limit comes after the scaling, so a user length of 5000 at 200 percent passes as 2500,
    // but at 100 percent is cut to 4200.
    if (ulHeight > MAXWINDOWHEIGHT)
        ulHeight = MAXWINDOWHEIGHT;
    if (usScaleX > 100)
        ulWidth = ulWidth * 100 / usScaleX;
    *pusWidth = (USHORT)ulWidth;
    *pusHeight = (USHORT)ulHeight;
}


// An inquiry: its command, then one read of the reply.  Reports a failed
// write or read through *pFault and returns FALSE.
BOOL InquireScanner(HFILE hf, PCSZ pszCommand, ULONG cbReply, LONG *plValue, USHORT *pusCode,
                    ULONG *pulValue)
{
    // The command goes through "%s", so a percent sign in it would be sent as text and not taken
    // as a format.
    APIRET rc = SendScannerCommand(hf, "%s", pszCommand);
    if (rc) {
        *pusCode = ERR_SCANNERWRITE;
        *pulValue = rc;
        return FALSE;
    }
    BYTE abReply[SCL_REPLY];
    ULONG cbRead = 0;
    rc = DosRead(hf, abReply, cbReply > sizeof abReply ? sizeof abReply : cbReply, &cbRead);
    if (rc) {
        *pusCode = ERR_SCANNERREAD;
        *pulValue = rc;
        return FALSE;
    }
    // A caller that needs no number passes null and the reply is dropped. TRUE means that the
    // exchange worked, not that the reply held a number.
    if (plValue)
        *plValue = SclReplyValue(abReply, cbRead);
    return TRUE;
}

void PostJobError(USHORT usCode, ULONG ulValue)
{
    WinPostMsg(hwndMain, UM_JOBERROR, MPFROMSHORT(usCode), MPFROMLONG(ulValue));
}

void ReportLeadError(PCSZ pszFunction, L_INT nCode)
{
    CHAR szLibText[128] = "";
    // Library error codes are negative, so the string ids lie below the base: code -1 loads base -
    // 1. Other codes leave the text empty.
    if (nCode < 0)
        WinLoadString(habScan ? habScan : hab, NULLHANDLE, (ULONG)(LEADERROR_STRINGBASE + nCode),
                      sizeof szLibText, szLibText);
    CHAR szText[ERRORTEXT_SIZE];
    snprintf(szText, sizeof szText, "%s function failed.\nReturn code = %d.\n%s.", pszFunction, (int)nCode,
             szLibText);
    PostJobErrorText(ERR_IMAGELIB, szText);
}

namespace {

// Steps 3 to 7 of the pass: open, reset, program the scanner, read the page
// geometry.  FALSE with the fault filled when a step fails.
BOOL SetUpScanner(JOBATTR *pja, BOOL fMouse, SETUPFAULT *pFault, USHORT *pusWidth, USHORT *pusHeight)
{
    // The settings field may be filled to its last byte, so the copy has one byte more for the NUL
    // that DosOpen needs.
    CHAR szOwnName[sizeof settingsLive.szScanner + 1];
    memcpy(szOwnName, settingsLive.szScanner, sizeof settingsLive.szScanner);
    szOwnName[sizeof szOwnName - 1] = '\0';
    PCSZ apszNames[] = {szOwnName, apszFallbackScanners[0], apszFallbackScanners[1], apszFallbackScanners[2]};

    APIRET rc = ERROR_FILE_NOT_FOUND;
    HFILE hf = 0;
    // The first name that opens ends the loop. If none does, rc holds the error of the last name
    // tried, and that is what gets reported.
    for (ULONG i = 0; i < sizeof apszNames / sizeof apszNames[0]; ++i) {
        ULONG ulAction = 0;
        rc = DosOpen(apszNames[i], &hf, &ulAction, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                     OPEN_SHARE_DENYREADWRITE | OPEN_ACCESS_READWRITE, nullptr);
        if (rc == NO_ERROR) {
            if (i > 0) {
                // The next job tries the name that answered first.
                memset(settingsLive.szScanner, 0, sizeof settingsLive.szScanner);
                // One byte less than the field is copied, so the last byte keeps the zero from
                // memset.
                strncpy(settingsLive.szScanner, apszNames[i], sizeof settingsLive.szScanner - 1);
            }
            break;
        }
        hf = 0;
    }
    if (!hf) {
        SetArrowPointer(fMouse);
        *pFault = {ERR_SCANNEROPEN, rc};
        return FALSE;
    }
    // Stored before any further step can fail: the later failure returns leave the handle open,
    // and ScanThread closes it through this field.
    pja->hfScanner = hf;

    // The reset is timed on the monotonic clock: a scanner that needs more
    // than two seconds to answer is not ready.
    ULONG ulStart = MsCount();
    rc = SendScannerCommand(hf, "E");
    // Whole seconds, rounded down: 2999 ms counts as 2.
    ULONG ulSeconds = (MsCount() - ulStart) / 1000;
    // The pointer is restored before the results are checked, so the returns below need not do it.
    SetArrowPointer(fMouse);
    if (rc) {
        *pFault = {ERR_SCANNERWRITE, rc};
        return FALSE;
    }
    if (ulSeconds > SCL_RESETSECONDS) {
        *pFault = {ERR_SCANNERTIMEOUT, ulSeconds};
        return FALSE;
    }

    if (!InquireScanner(hf, "*s261E", SCL_ERRORREPLY, nullptr, &pFault->usCode, &pFault->ulValue))
        return FALSE;
    LONG lValue = 0;
    if (!InquireScanner(hf, "*s1027E", SCL_REPLY, &lValue, &pFault->usCode, &pFault->ulValue))
        return FALSE;
    pja->lFeederReply = lValue;

    // The remaining set-up commands, each sent only when its condition holds.
    auto Send = [&](BOOL fWhen, PCSZ pszFormat, auto... args) -> BOOL {
        // A command that is not wanted counts as sent, so the chain of calls goes on.
        if (!fWhen)
            return TRUE;
        APIRET rcSend = SendScannerCommand(hf, pszFormat, args...);
        if (rcSend)
            *pFault = {ERR_SCANNERWRITE, rcSend};
        return rcSend == NO_ERROR;
    };
    // One nonzero field is enough to select the job's own window; with all four zero the window
    // comes from the paper size.
    BOOL fWindow = pja->usWinX || pja->usWinY || pja->usWinCx || pja->usWinCy;
    if (fWindow) {
        *pusWidth = pja->usWinCx;
        *pusHeight = pja->usWinCy;
    } else {
        PaperWindow(pja->usScanArea, pja->usScaleX, pja->usScaleY, settingsLive.usUserPaperWidth,
                    settingsLive.usUserPaperLength, pusWidth, pusHeight);
    }
    // The commands go out in this order and the first failed write stops the rest. Those skipped,
    // such as a resolution of 300 or a brightness of 0, leave the scanner as the reset set it. The
    // window goes out as one sequence: 10, 20, 300, 400 give "*f10x20y300p400Q".
    if (!Send(TRUE, "*a%huT", (unsigned short)pja->usDataType) ||
        !Send(TRUE, "*a%huG", (unsigned short)pja->usBitsPerPixel) ||
        !Send(fWindow, "*f%hux%huy%hup%huQ", (unsigned short)pja->usWinX, (unsigned short)pja->usWinY,
              (unsigned short)pja->usWinCx, (unsigned short)pja->usWinCy) ||
        !Send(!fWindow, "*f%huQ", (unsigned short)*pusHeight) ||
        !Send(!fWindow, "*f%huP", (unsigned short)*pusWidth) ||
        !Send(pja->usResX != 300, "*a%huR", (unsigned short)pja->usResX) ||
        !Send(pja->usResY != 300, "*a%huS", (unsigned short)pja->usResY) ||
        !Send(TRUE, "*u%huE", (unsigned short)0) ||
        !Send(TRUE, "*a%hue%huF", (unsigned short)pja->usScaleX, (unsigned short)pja->usScaleY) ||
        !Send(pja->sBrightness != 0, "*a%hdL", (short)pja->sBrightness) ||
        !Send(pja->sContrast != 0, "*a%hdK", (short)pja->sContrast) ||
        !Send(pja->fMirror != 0, "*a1M") ||
        !Send(pja->fInvert != 0, "*a%dI", 1) ||
        !Send(pja->fScanOptionB != 0, "*a1B"))
        return FALSE;

    // The geometry is asked for after the set-up commands, since window, resolution and scale
    // decide the line count and line length.
    if (!InquireScanner(hf, "*s1026E", SCL_REPLY, &lValue, &pFault->usCode, &pFault->ulValue))
        return FALSE;
    pja->cLines = (USHORT)lValue;
    if (pja->cLines == 0) {
        *pFault = {ERR_NOLINES, 0};
        return FALSE;
    }
    if (!InquireScanner(hf, "*s1025E", SCL_REPLY, &lValue, &pFault->usCode, &pFault->ulValue))
        return FALSE;
    pja->cbLine = (USHORT)lValue;
    if (pja->cbLine == 0) {
        *pFault = {ERR_NOLINEBYTES, 0};
        return FALSE;
    }
    pja->cbPixelLine = pja->cbLine;
    return TRUE;
}

// The order of the tests is the priority: a cancelled job reports SD_CANCELLED whatever else is
// set, and a two-sided print job reports SD_TWOSIDED, not SD_PRINT.
SHORT PassStatus(const JOBATTR *pja)
{
    if (pja->fCancel)
        return SD_CANCELLED;
    if (pja->fAskMore)
        return SD_ASKMORE;
    if (pja->fTwoSidedScan)
        return SD_TWOSIDED;
    if (pja->fFax)
        return SD_FAX;
    switch (pja->chOutput) {
    case JOBOUT_PRINT: return SD_PRINT;
    case JOBOUT_FILE: return SD_SAVED;
    case JOBOUT_VIEWER: return SD_VIEW;
    }
    return SD_NONE;
}

}  // namespace

// Takes over the job record, which must come from malloc, and frees it at the end. Success,
// failure and cancellation all run to the same end, so UM_SCANDONE is posted and the thread count
// drops in each case.
void ScanThread(ULONG_PTR ulJob)
{
    JOBATTR *pja = (JOBATTR *)ulJob;
    habScan = WinInitialize(0);

    if (!pja->fCancel) {
        BOOL fMouse = WinQuerySysValue(HWND_DESKTOP, SV_MOUSEPRESENT) != 0;
        WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, SPTR_WAIT, FALSE));
        if (!fMouse)
            WinShowPointer(HWND_DESKTOP, TRUE);

        SETUPFAULT fault{};
        USHORT usWidth = 0, usHeight = 0;
        if (SetUpScanner(pja, fMouse, &fault, &usWidth, &usHeight)) {
            // Size and resolution are posted before ScanPages runs, so they are queued ahead of
            // anything it posts to the same window.
            WinPostMsg(hwndMain, UM_SCANSIZE, MPFROM2SHORT(usWidth, usHeight), MPFROMSHORT(pja->usBitsPerPixel));
            WinPostMsg(hwndMain, UM_SCANRESOLUTION, MPFROM2SHORT(pja->usResX, pja->usResY), 0);
            ScanPages(pja);
        } else {
            PostJobError(fault.usCode, fault.ulValue);
            // Marks the pass as stopped for the steps below: no pending copy is made, the result
            // is 0 and the status is SD_CANCELLED.
            pja->fCancel = 1;
            if (pja->hfScanner) {
                DosClose(pja->hfScanner);
                pja->hfScanner = 0;
            }
        }
    }

    // The job record is freed below, so what must outlast this thread is copied. An existing
    // pending record is reused, and a failed allocation turns the pass into a cancelled one.
    if (!pja->fCancel && pja->chOutput != JOBOUT_VIEWER) {
        if (!pjaPending)
            pjaPending = (JOBATTR *)malloc(sizeof(JOBATTR));
        if (!pjaPending) {
            PostJobError(ERR_JOBALLOC, sizeof(JOBATTR));
            pja->fCancel = 1;
        } else {
            memcpy(pjaPending, pja, sizeof(JOBATTR));
        }
    }

    // A copy or fax whose pass failed or was stopped prints nothing: the page
    // files of this pass and of the job's earlier passes go now.
    if (pja->fCancel && (pja->chOutput == JOBOUT_PRINT || pja->chOutput == JOBOUT_FAX))
        DeleteTempFiles((USHORT)(2 * (pja->cPages + 1)));

    SHORT sStatus = PassStatus(pja);
    USHORT usResult = 0;
    // Pages times copies, so 3 pages in 2 copies give 6. A cancelled or unfinished job reports 0.
    if (sStatus != SD_CANCELLED && sStatus != SD_ASKMORE && sStatus != SD_TWOSIDED)
        usResult = (USHORT)(pja->cPages * pja->cCopies);
    pja->cResult = usResult;
    if (sStatus == SD_VIEW) {
        // The label that the scan command put in the name field stays.
        docImage.fi.bFormat = 0;
        docImage.fi.lWidth = (LONG)pja->cxImage;
        docImage.fi.lHeight = (LONG)pja->cyImage;
        docImage.fi.lBitsPerPixel = pja->usBitsPerPixel;
        docImage.fi.szCompression[0] = 0;
    }
    // Posted after docImage is filled, so the main window finds the image data complete. The
    // message carries plain values and no pointer to the job, which is freed next.
    WinPostMsg(hwndMain, UM_SCANDONE, MPFROMSHORT(usResult), MPFROMSHORT(sStatus));

    free(pja);
    DosSleep(1000);
    WinTerminate(habScan);
    habScan = NULLHANDLE;
    // The last step, so the count drops after the job record and the anchor block have been
    // released.
    cJobThreads.fetch_sub(1);
}

