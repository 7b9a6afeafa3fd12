// File Information (dialog 96): the file information of the image shown.
#include "viewer/viewer.h"

#include <cstdio>

// Fills the dialog once from the VIEWDOC passed at creation, then only waits for OK or Cancel;
// nothing is written back to the document. Width, height, depth and memory size follow edits,
// because the image commands update those fields of fi after they run.
MRESULT EXPENTRY FileInfoDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG: {
        const VIEWDOC *pdoc = static_cast<const VIEWDOC *>(PVOIDFROMMP(mp2));
        // Without a document the fields stay as the dialog template has them.
        if (!pdoc)
            return 0;
        const IMGFILEINFO &fi = pdoc->fi;
        CHAR sz[80], szName[VIEW_TITLE_MAX];
        snprintf(sz, sizeof(sz), "%.15s", fi.szName);
        WinSetDlgItemText(hwnd, IDC_FI_NAME, sz);
        FormatNameOf(fi.bFormat, szName, sizeof(szName));
        snprintf(sz, sizeof(sz), "%s (%d)", szName, int(fi.bFormat));
        WinSetDlgItemText(hwnd, IDC_FI_FORMAT, sz);
        // FALSE shows the number as unsigned, so a width of 40000 does not turn negative.
        WinSetDlgItemShort(hwnd, IDC_FI_WIDTH, USHORT(fi.lWidth), FALSE);
        WinSetDlgItemShort(hwnd, IDC_FI_HEIGHT, USHORT(fi.lHeight), FALSE);
        WinSetDlgItemShort(hwnd, IDC_FI_BITS, USHORT(fi.lBitsPerPixel), FALSE);
        // The division drops the remainder: 2047 bytes show as 1 KB, and 1023 as 0 KB.
        snprintf(sz, sizeof(sz), "%lu KB", (unsigned long)(ULONG(fi.lSizeDisk) / 1024));
        WinSetDlgItemText(hwnd, IDC_FI_DISK, sz);
        snprintf(sz, sizeof(sz), "%lu KB", (unsigned long)(ULONG(fi.lSizeMem) / 1024));
        WinSetDlgItemText(hwnd, IDC_FI_MEMORY, sz);
        snprintf(sz, sizeof(sz), "%.28s", fi.szCompression);
        WinSetDlgItemText(hwnd, IDC_FI_COMPRESSION, sz);
        WinSetDlgItemShort(hwnd, IDC_FI_PAGES, USHORT(fi.lTotalPages), FALSE);
        // A horizontal resolution of zero alone decides for N/A.
        if (fi.lXResolution != 0)
            snprintf(sz, sizeof(sz), "%lux%lu", (unsigned long)ULONG(fi.lXResolution), (unsigned long)ULONG(fi.lYResolution));
        else
            snprintf(sz, sizeof(sz), "%s", "N/A");
        WinSetDlgItemText(hwnd, IDC_FI_RESOLUTION, sz);
        snprintf(sz, sizeof(sz), "%lu bytes", (unsigned long)ULONG(fi.lHeaderSize));
        WinSetDlgItemText(hwnd, IDC_FI_HEADER, sz);
        return 0;
    }
    case WM_COMMAND:
        if (SHORT1FROMMP(mp1) == DID_OK || SHORT1FROMMP(mp1) == DID_CANCEL) {
            WinDismissDlg(hwnd, 0);
            return 0;
        }
        // Other commands stop here, since WinDefDlgProc would dismiss the dialog on them.
        return 0;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
