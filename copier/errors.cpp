// The problem-code boxes and the posting of reports with their texts.
#include "copier/errors.h"

#include "copier/copier.h"
#include "copier/job.h"
#include "copier/messages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <map>
#include <set>
#include <string>

// Problem reports travel from the code that meets them to the main window as a code and one
// message parameter, and are turned here into message boxes. Posting a text makes a heap copy and
// records it in a set. The receiver looks the code up in a table, formats the box, shows it and
// then frees the copy. The set and the map of last-error lines share one mutex and the same
// pointers as keys, since poster and receiver may be different threads.
CHAR szErrorText[ERRORTEXT_SIZE];

// The copies in flight: a handler frees only what a Post* call made; some
// carry the last-error line their poster took.
static std::mutex mtxTexts;
static std::set<void *> setTexts;
static std::map<void *, std::string> mapLastErrorLines;

// Room for the longest line built here: 21 characters of lead-in with its newline, 8 hex digits, a
// colon and space, 120 of message, a full stop and the terminator make 153.
#define LASTERROR_LINE_MAX 160

// How a row's text takes mp2.
enum ERRARG {
    EA_NONE,         // fixed text
    EA_TEXT,         // the posted text is the whole text
    EA_USHORT,       // low 16 bits, unsigned
    EA_LONG,         // 32 bits signed
    EA_ULONG,        // 32 bits unsigned
    EA_HEX,          // 32 bits in hexadecimal
    EA_LOGFILE,      // the log file's name, not mp2
    EA_JOBSIZE,      // the size of the job record, not mp2
    EA_TWOUSHORT,    // low 16 bits, then high 16 bits, unsigned
};

// The conversions in pszFormat must agree with arg, because the format reaches snprintf from the
// table and not as a literal at the call. EA_TEXT rows have no format, so it must not be used for
// them.
struct ERRROW {
    USHORT usCode;
    PCSZ pszCaption;
    PCSZ pszFormat;
    ERRARG arg;
    BOOL fInfo;      // OK and the information icon, else Cancel and critical
};

static const ERRROW aErrors[] = {
    {ERR_DISKFULL, "DISK ALMOST FULL",
     "Current drive has only %lu bytes free.  Not enough space for temporary files.  "
     "Delete files or change drive.",
     EA_ULONG, FALSE},
    {ERR_SCANNEROPEN, "SCANNER PROBLEM", "Open failed: return code = %ld", EA_LONG, FALSE},
    {ERR_SCANNERRESET, "SCANNER PROBLEM", "Reset failed: return code = %lu", EA_ULONG, FALSE},
    {ERR_SCANNERTIMEOUT, "SCANNER PROBLEM", "Reset failed: elapsed time = %hu seconds.", EA_USHORT, FALSE},
    {ERR_SCANNERWRITE, "SCANNER PROBLEM", "Write error: return code = %hu.", EA_USHORT, FALSE},
    {ERR_ALLOC, "MEMORY PROBLEM", "Allocation failed.", EA_NONE, FALSE},
    {ERR_SCANNERREAD, "SCANNER PROBLEM", "Read error: return code = %hu.", EA_USHORT, FALSE},
    {ERR_FILECLOSE, "FILE PROBLEM", nullptr, EA_TEXT, FALSE},
    {ERR_LOGOPEN, "FILE PROBLEM", "Couldn't open %s file", EA_LOGFILE, TRUE},
    {ERR_PUTROW, "BITMAP PROBLEM", "L_PutBitmapRow() error: return code = %ld chars different", EA_LONG, FALSE},
    {ERR_JOBALLOC, "MEMORY PROBLEM", "Library function malloc() error: wanted %lu bytes", EA_JOBSIZE, FALSE},
    {ERR_NOLINES, "SCANNER PROBLEM", "Lines to read = %hu.  Is it on?", EA_USHORT, FALSE},
    {ERR_FILEOPEN, "FILE PROBLEM", nullptr, EA_TEXT, FALSE},
    {ERR_PRINTEROPEN, "PRINTER PROBLEM", "Couldn't open printer", EA_NONE, FALSE},
    {ERR_NOLINEBYTES, "SCANNER PROBLEM", "Error getting number of characters to scan.", EA_NONE, FALSE},
    {ERR_MEMORY, "MEMORY PROBLEM", nullptr, EA_TEXT, FALSE},
    {ERR_PAGEMISCOUNT, "PAGE MISCOUNT", "Attempt to scan more second sides than first sides.", EA_NONE, FALSE},
    {ERR_FEWERBACKS, "PAGE MISCOUNT",
     "Fewer second sides than first sides: %hu of %hu scanned.  Blank pages stand in for the missing second "
     "sides.",
     EA_TWOUSHORT, TRUE},
    {ERR_BMPINFO, "BITMAP FILE PROBLEM", "DosQueryFileInfo() failed : return code = %hu.", EA_USHORT, FALSE},
    {ERR_BMPREAD, "BITMAP FILE PROBLEM", "DosQueryFileInfo() failed : return code = %hu.", EA_USHORT, FALSE},
    {ERR_BMPTYPE, "BITMAP FILE PROBLEM", "Unsupported BITMAP type", EA_NONE, FALSE},
    {ERR_BMPFILEOPEN, "FILE OPEN PROBLEM", nullptr, EA_TEXT, FALSE},
    {ERR_SETBITMAP, "BITMAP PROBLEM", "GpiSetBitmap failed", EA_NONE, FALSE},
    {ERR_SETBITMAPBITS, "BITMAP PROBLEM", "GpiSetBitmapBits failed.  WinError = %x", EA_HEX, FALSE},
    {ERR_OPENDC, "PROGRAM PROBLEM", "Error opening Device Context", EA_NONE, FALSE},
    {ERR_CREATEPS, "PROGRAM PROBLEM", "Error creating Presentation Space", EA_NONE, FALSE},
    {ERR_CREATEGPIBITMAP, "BITMAP PROBLEM", "GpiCreateBitmap failed", EA_NONE, FALSE},
    {ERR_SCANNERCLOSE, "SCANNER PROBLEM", "Close failed: return code = %hu.", EA_USHORT, FALSE},
    {ERR_IMAGELIB, "BITMAP PROBLEM", nullptr, EA_TEXT, FALSE},
    {ERR_MESSAGE, "DEBUG STATUS", nullptr, EA_TEXT, FALSE},
};

static const ERRROW *FindError(USHORT usCode)
{
    for (const ERRROW &row : aErrors)
        if (row.usCode == usCode)
            return &row;
    return nullptr;
}

// Tells whether mp2 is a pointer to a posted copy or a plain number. A code without a row counts
// as a number, so its mp2 is neither read as text nor freed.
BOOL ErrorCarriesText(USHORT usCode)
{
    const ERRROW *pRow = FindError(usCode);
    return pRow && pRow->arg == EA_TEXT;
}

BOOL QueryErrorBox(USHORT usCode, MPARAM mp2, PSZ pszText, ULONG cbText, PSZ pszCaption,
                   ULONG cbCaption, PULONG pflStyle)
{
    const ERRROW *pRow = FindError(usCode);
    // Numbers travel in the low 32 bits of the parameter. For a text row this is a cut-off pointer
    // and goes unused.
    ULONG ulValue = (ULONG)(uintptr_t)mp2;
    if (!pRow) {
        // No sender posts such a code; say which one arrived.
        snprintf(pszCaption, cbCaption, "%s", "PROGRAM PROBLEM");
        snprintf(pszText, cbText, "Unknown problem code %hu.", usCode);
        *pflStyle = MB_CANCEL | MB_CRITICAL;
        // FALSE only reports the unknown code. Caption, text and style are filled in all the same,
        // so a caller may show the box without testing the result.
        return FALSE;
    }
    snprintf(pszCaption, cbCaption, "%s", pRow->pszCaption);
    switch (pRow->arg) {
    case EA_NONE: snprintf(pszText, cbText, "%s", pRow->pszFormat); break;
    case EA_TEXT: {
        PCSZ pszPosted = (PCSZ)PVOIDFROMMP(mp2);
        // The pointer is null when the poster had no memory for its copy. Going through "%s" keeps
        // a percent sign in the text, as in a file name, from being taken as a conversion.
        snprintf(pszText, cbText, "%s", pszPosted ? pszPosted : "");
        break;
    }
    case EA_USHORT: snprintf(pszText, cbText, pRow->pszFormat, (USHORT)ulValue); break;
    // The step through LONG restores the sign before widening: 0xFFFFFFFF is shown as -1, not
    // 4294967295.
    case EA_LONG: snprintf(pszText, cbText, pRow->pszFormat, (long)(LONG)ulValue); break;
    case EA_ULONG: snprintf(pszText, cbText, pRow->pszFormat, (unsigned long)ulValue); break;
    case EA_HEX: snprintf(pszText, cbText, pRow->pszFormat, (unsigned)ulValue); break;
    case EA_LOGFILE: snprintf(pszText, cbText, pRow->pszFormat, LOG_FILE); break;
    case EA_JOBSIZE: snprintf(pszText, cbText, pRow->pszFormat, (unsigned long)sizeof(JOBATTR)); break;
    case EA_TWOUSHORT:
        // The low half is printed first: 0x00050003 reads "3 of 5 scanned".
        snprintf(pszText, cbText, pRow->pszFormat, (USHORT)(ulValue & 0xFFFF), (USHORT)(ulValue >> 16));
        break;
    }
    *pflStyle = pRow->fInfo ? (MB_OK | MB_INFORMATION) : (MB_CANCEL | MB_CRITICAL);
    return TRUE;
}

// The last-error line a posted text brought with it, "" when none.
static std::string PostedLastErrorLine(USHORT usCode, MPARAM mp2)
{
    // A numeric mp2 must not be looked up, as it could happen to equal the address of some other
    // text.
    if (!ErrorCarriesText(usCode))
        return "";
    std::lock_guard<std::mutex> lock(mtxTexts);
    auto it = mapLastErrorLines.find(PVOIDFROMMP(mp2));
    return it == mapLastErrorLines.end() ? "" : it->second;
}

// Joins the row's text and a last-error line. The line saved by the poster wins, because the error
// state read here belongs to the displaying thread and may concern something else; it is only the
// fallback.
void BuildErrorMessage(USHORT usCode, MPARAM mp2, PSZ pszText, ULONG cbText, PSZ pszCaption, ULONG cbCaption,
                       PULONG pflStyle)
{
    CHAR szLastError[LASTERROR_LINE_MAX];
    std::string strLine = PostedLastErrorLine(usCode, mp2);
    if (!strLine.empty())
        snprintf(szLastError, sizeof(szLastError), "%s", strLine.c_str());
    else
        snprintf(szLastError, sizeof(szLastError), "\nLast window error = %x.", (unsigned)WinGetLastError(hab));
    // A long text is cut so that the last-error line always fits.
    ULONG cchLine = (ULONG)strlen(szLastError);
    // With a 300-byte buffer and a 28-character line the body gets 272 bytes, that is 271
    // characters and its terminator, and the sum fills the buffer exactly. If the line alone would
    // fill the buffer, the body shrinks to an empty string.
    ULONG cbBody = cbText > cchLine ? cbText - cchLine : 1;
    QueryErrorBox(usCode, mp2, pszText, cbBody, pszCaption, cbCaption, pflStyle);
    // The note on missing second sides reports no failed call.
    if (usCode != ERR_FEWERBACKS)
        strncat(pszText, szLastError, cbText - strlen(pszText) - 1);
}

// Returns the button chosen, once the user has answered. The posted text is only read here, so
// freeing it stays with the caller.
ULONG ShowErrorMessage(HWND hwnd, USHORT usCode, MPARAM mp2)
{
    CHAR szText[ERRORTEXT_SIZE];
    CHAR szCaption[ERRCAPTION_MAX];
    ULONG flStyle = 0;
    (void)hwnd;
    BuildErrorMessage(usCode, mp2, szText, sizeof(szText), szCaption, sizeof(szCaption), &flStyle);
    return WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, szText, szCaption, 0, flStyle);
}

ULONG HandleJobErrorMsg(HWND hwnd, MPARAM mp1, MPARAM mp2)
{
    USHORT usCode = SHORT1FROMMP(mp1);
    ULONG ulResult = ShowErrorMessage(hwnd, usCode, mp2);
    // Freed only after the box, since building the message reads both the text and the line stored
    // under its address.
    if (ErrorCarriesText(usCode))
        FreePostedText(mp2);
    return ulResult;
}

// A null text is copied as an empty string, so a null result means only that memory ran out. The
// copy is recorded before anyone else can see it; FreePostedText refuses pointers that are not in
// the set.
static PSZ CopyText(PCSZ pszText)
{
    size_t cb = strlen(pszText ? pszText : "") + 1;
    PSZ psz = (PSZ)malloc(cb);
    if (psz) {
        memcpy(psz, pszText ? pszText : "", cb);
        std::lock_guard<std::mutex> lock(mtxTexts);
        setTexts.insert(psz);
    }
    return psz;
}

void FreePostedText(MPARAM mpText)
{
    void *p = PVOIDFROMMP(mpText);
    {
        std::lock_guard<std::mutex> lock(mtxTexts);
        // Removal from the set decides who frees. A null, an unknown pointer or a second call for
        // the same text ends here without touching the heap.
        if (!p || setTexts.erase(p) == 0)
            return;
        // This must go before free(): malloc may hand the same address to a later text, which
        // would then inherit a stale error line.
        mapLastErrorLines.erase(p);
    }
    free(p);
}

BOOL PostJobErrorText(USHORT usCode, PCSZ pszText)
{
    // Without memory for the copy the box still comes, with no text.
    PSZ pszCopy = CopyText(pszText);
    // A successful post hands the copy to the receiver, which may free it at once, so it must not
    // be touched afterwards. After a failed post it still belongs to this call.
    if (WinPostMsg(hwndMain, UM_JOBERROR, MPFROMSHORT(usCode), MPFROMP(pszCopy)))
        return TRUE;
    FreePostedText(MPFROMP(pszCopy));
    return FALSE;
}

BOOL PostJobErrorTextWithLastError(USHORT usCode, PCSZ pszText)
{
    // Taken on the poster's thread, before anything else can replace it.
    PERRINFO pei = WinGetErrorInfo(hab);
    CHAR szLine[LASTERROR_LINE_MAX] = "";
    if (pei) {
        PCSZ pszWhy = "";
        if (pei->cDetailLevel > 0) {
            USHORT offMsg = 0;
            // offaoffszMsg is the distance from the start of the block to an array of 16-bit
            // offsets, and the first entry leads to the message, again counted from the start of
            // the block. It is copied out bytewise because the address need not be aligned.
            memcpy(&offMsg, reinterpret_cast<const BYTE *>(pei) + pei->offaoffszMsg, sizeof offMsg);
            pszWhy = reinterpret_cast<PCSZ>(pei) + offMsg;
        }
        size_t cchWhy = strlen(pszWhy);
        BOOL fStop = cchWhy > 0 && strchr(".!?", pszWhy[cchWhy - 1]) != nullptr;
        // A message that brings its own end mark gets no second one. Past 120 characters that mark
        // has been cut away, so a full stop is added in any case.
        if (cchWhy)
            snprintf(szLine, sizeof(szLine), "\nLast window error = %x: %.120s%s", (unsigned)pei->idError, pszWhy,
                     fStop && cchWhy <= 120 ? "" : ".");
        else
            snprintf(szLine, sizeof(szLine), "\nLast window error = %x.", (unsigned)pei->idError);
        WinFreeErrorInfo(pei);
    }
    PSZ pszCopy = CopyText(pszText);
    // The line is stored before the post, because the receiver may look for it immediately.
    // Without a copy there is no key to store it under, and the box falls back to the receiver's
    // own last error.
    if (pszCopy && szLine[0]) {
        std::lock_guard<std::mutex> lock(mtxTexts);
        mapLastErrorLines[pszCopy] = szLine;
    }
    if (WinPostMsg(hwndMain, UM_JOBERROR, MPFROMSHORT(usCode), MPFROMP(pszCopy)))
        return TRUE;
    FreePostedText(MPFROMP(pszCopy));
    return FALSE;
}

// Here the text travels in mp1 and mp2 passes through unchanged, the reverse of UM_JOBERROR. The
// receiver of msg must therefore give mp1 to FreePostedText.
BOOL PostJobTextMsg(ULONG msg, PCSZ pszText, MPARAM mp2)
{
    PSZ pszCopy = CopyText(pszText);
    if (WinPostMsg(hwndMain, msg, MPFROMP(pszCopy), mp2))
        return TRUE;
    FreePostedText(MPFROMP(pszCopy));
    return FALSE;
}
