// Headerless raw files: the load-info callback and dialog 103, which asks
// for the parameters once per run.
#include "viewer/viewer.h"

#include "dos/dos.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Supplies the layout of files that carry no header of their own. The library calls
// LoadInfoCallback, which measures the file and runs the dialog; the dialog checks the answers
// through CheckRawInfo and writes them to liRawFile. Once accepted, they are handed to later calls
// without asking. A cancelled dialog fails the load and leaves fLoadInfoAsked clear, so the next
// call asks again.
ULONG fLoadInfoAsked;
IMGLOADINFO liRawFile;

namespace {

struct RAWFORMAT {
    LONG lFormat;
    PCSZ pszName;
};
// Three consecutive raw formats of the library, from 66 on.
const RAWFORMAT aRawFormats[] = {
    {LFMT_FAX_G3_1D, "Raw FAX CCITT G3 1-D"},
    {LFMT_FAX_G3_2D, "Raw FAX CCITT G3 2-D"},
    {LFMT_FAX_G4, "Raw FAX CCITT G4"},
};

LONG lRawFileSize = -1;  // of the file being asked about, -1 unknown

// Goes through atoi, so an empty or non-numeric field counts as 0; CheckRawInfo then refuses it
// where 0 is not allowed.
LONG FieldValue(HWND hwnd, ULONG id)
{
    CHAR sz[50];
    WinQueryDlgItemText(hwnd, id, sizeof(sz), sz);
    return atoi(sz);
}

BOOL Checked(HWND hwnd, ULONG id)
{
    return SHORT1FROMMR(WinSendDlgItemMsg(hwnd, id, BM_QUERYCHECK, MPVOID, MPVOID)) != 0;
}

}  // namespace

// Returns the message to show, or null when the record is usable. A negative cbFile means the size
// is unknown and drops the upper bound on the offset. With a size of 100, offsets 0 to 99 pass and
// 100 is refused.
PCSZ CheckRawInfo(const IMGLOADINFO *pli, LONG cbFile)
{
    if (pli->lWidth <= 0 || pli->lHeight <= 0)
        return "Width and height must be greater than 0.";
    switch (pli->lBitsPerPixel) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return "Bits per pixel must be 1, 4, 8, 16, 24 or 32.";
    }
    if (pli->lOffset < 0 || (cbFile >= 0 && pli->lOffset >= cbFile))
        return "The offset must lie within the file.";
    return nullptr;
}

MRESULT EXPENTRY UnknownFileDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG:
        // Keeps the caller's record with the window, so that the OK branch can find it later.
        WinSetWindowPtr(hwnd, QWL_USER, mp2);
        WinSetDlgItemText(hwnd, IDC_UF_XRES, "0");
        WinSetDlgItemText(hwnd, IDC_UF_YRES, "0");
        WinSetDlgItemText(hwnd, IDC_UF_OFFSET, "0");
        WinSetDlgItemText(hwnd, IDC_UF_BITS, "1");
        WinSendDlgItemMsg(hwnd, IDC_UF_TOPLEFT, BM_SETCHECK, MPFROMSHORT(1), MPVOID);
        WinSendDlgItemMsg(hwnd, IDC_UF_FORMAT, LM_DELETEALL, MPVOID, MPVOID);
        for (const RAWFORMAT &f : aRawFormats)
            WinSendDlgItemMsg(hwnd, IDC_UF_FORMAT, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(f.pszName));
        WinSendDlgItemMsg(hwnd, IDC_UF_FORMAT, LM_SELECTITEM, MPFROMSHORT(0), MPFROMSHORT(TRUE));
        return 0;
    case WM_COMMAND:
        if (SHORT1FROMMP(mp1) == DID_OK) {
            // Answers gather in a zeroed local record, so a refused set never touches the
            // caller's.
            IMGLOADINFO li;
            memset(&li, 0, sizeof li);
            if (Checked(hwnd, IDC_UF_TOPLEFT)) li.lFlags |= LOADINFO_TOPLEFT;
            if (Checked(hwnd, IDC_UF_RGB)) li.lFlags |= LOADINFO_RGB;
            if (Checked(hwnd, IDC_UF_WHITEONBLACK)) li.lFlags |= LOADINFO_WHITEONBLACK;
            if (Checked(hwnd, IDC_UF_LSB)) li.lFlags |= LOADINFO_LSB;
            SHORT sSel = SHORT1FROMMR(WinSendDlgItemMsg(hwnd, IDC_UF_FORMAT, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), MPVOID));
            // List positions match aRawFormats because the items were appended in its order. No
            // selection is negative and falls back to the first format.
            li.lFormat = aRawFormats[(sSel >= 0 && sSel < 3) ? sSel : 0].lFormat;
            li.lBitsPerPixel = FieldValue(hwnd, IDC_UF_BITS);
            li.lWidth = FieldValue(hwnd, IDC_UF_WIDTH);
            li.lHeight = FieldValue(hwnd, IDC_UF_HEIGHT);
            li.lXResolution = FieldValue(hwnd, IDC_UF_XRES);
            li.lYResolution = FieldValue(hwnd, IDC_UF_YRES);
            li.lOffset = FieldValue(hwnd, IDC_UF_OFFSET);
            // A bad answer is said at once and asked again.
            if (PCSZ pszWrong = CheckRawInfo(&li, lRawFileSize)) {
                WinMessageBox(HWND_DESKTOP, hwnd, pszWrong, "Unknown File Info", 0, MB_OK | MB_ERROR | MB_MOVEABLE);
                // Returning without a dismissal keeps the dialog open with the entries as typed.
                return 0;
            }
            if (auto *pli = static_cast<IMGLOADINFO *>(WinQueryWindowPtr(hwnd, QWL_USER)))
                *pli = li;
            WinDismissDlg(hwnd, DID_OK);
            return 0;
        }
        if (SHORT1FROMMP(mp1) == DID_CANCEL) {
            WinDismissDlg(hwnd, DID_CANCEL);
            return 0;
        }
        return 0;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

L_INT LoadInfoCallback(const char *pszFile, IMGLOADINFO *pInfo)
{
    if (fLoadInfoAsked) {
        memcpy(pInfo, &liRawFile, sizeof(IMGLOADINFO));
        return LSUCCESS;
    }
    FILESTATUS3 fs;
    // Must be set before the dialog runs, since its OK branch checks the offset against this size.
    lRawFileSize = (pszFile && DosQueryPathInfo(pszFile, FIL_STANDARD, &fs, sizeof fs) == NO_ERROR) ? LONG(fs.cbFile) : -1;
    ULONG ulEnd = WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, UnknownFileDlgProc, NULLHANDLE, DLG_UNKNOWNFILE, &liRawFile);
    if (ulEnd != DID_OK)
        return LERR_INVALID_FORMAT;
    memcpy(pInfo, &liRawFile, sizeof(IMGLOADINFO));
    // Set only after an accepted answer; from then on the callback returns the same record
    // whatever file it is given.
    fLoadInfoAsked = 1;
    return LSUCCESS;
}
