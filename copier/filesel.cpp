// File selection for the viewer, for Print File and Fax File, and deletion
// of saved files.
#include "copier/filesel.h"

#include "copier/copier.h"
#include "copier/mainctl.h"
#include "copier/msghelp.h"
#include "copier/settings.h"
#include "copier/status.h"
#include "dos/dos.h"

#include <cstdio>
#include <cstring>

// Runs the standard file dialog for three uses: choosing one file to view or underlay, choosing
// files to print or fax, and deleting saved files. Each use clears a FILEDLG, sets a start path,
// runs the dialog and then deals with the name list it may have returned. SelectFile and
// DeleteSelectedFiles free that list themselves, while SelectFilesToPrint leaves it in the global
// fildPrintFiles for the job it starts. The stop flag fAbort is shared with the worker threads, so
// the point at which it is cleared matters.
CHAR szSelectedFile[CCHMAXPATH];
FILEDLG fildPrintFiles;

// The viewer's current page; the file chosen here starts at its first page.
extern USHORT usViewerPage;

namespace {

CHAR szFileDlgTitle[FILEDLG_TITLE_MAX];
PSZ apszNoTypes[] = {nullptr};

// Nothing is put between szSaveDir and the mask, so szSaveDir has to bring its own closing
// backslash: "C:\SAVE\" and "*.*" give "C:\SAVE\*.*".
void StartPath(PCSZ pszMask, PSZ pszFullFile)
{
    if (szSelectedFile[0])
        snprintf(pszFullFile, CCHMAXPATH, "%s", szSelectedFile);
    else
        snprintf(pszFullFile, CCHMAXPATH, "%s%s", szSaveDir, pszMask);
}

// Zeroing makes papszFQFilename null, so callers can test it even after a dialog that failed. It
// also drops a list pointer from an earlier run, so that list must have been freed before.
void PrepareDialog(FILEDLG *pfild, ULONG flExtra, PSZ pszTitle)
{
    memset(pfild, 0, sizeof(*pfild));
    pfild->cbSize = FILEDLG_CBSIZE;
    pfild->fl = FDS_CENTER | FDS_OPEN_DIALOG | FDS_HELPBUTTON | FDS_ENABLEFILELB | flExtra;
    pfild->pszTitle = pszTitle;
}

// Anything but a dialog that ended with OK chose nothing.
BOOL RunFileDlg(HWND hwndOwner, FILEDLG *pfild)
{
    if (!WinFileDlg(HWND_DESKTOP, hwndOwner, pfild))
        return FALSE;
    return pfild->lReturn == DID_OK && pfild->szFullFile[0];
}

}  // namespace

void BuildFileDlgTitle(USHORT usPurpose, PSZ pszTitle, ULONG cbTitle)
{
    PCSZ pszEnd = "";
    switch (usPurpose) {
    case CMD_OPENFILE:
    case CMD_VIEWOPEN: pszEnd = " to View"; break;
    case CMD_UNDERLAY: pszEnd = " to Underlay"; break;
    case CMD_PRINTFILE: pszEnd = "/s to Print"; break;
    case CMD_FAXFILE: pszEnd = "/s to Fax"; break;
    }
    snprintf(pszTitle, cbTitle, "Select File%s", pszEnd);
}

PCSZ FileDlgMask(USHORT usPurpose)
{
    // An underlay is an image: print files are not offered.
    if (usPurpose == CMD_OPENFILE || usPurpose == CMD_VIEWOPEN || usPurpose == CMD_UNDERLAY)
        return "*.*";
    return settingsLive.cur.fPcl5 ? "*.PCL" : "*";
}

// Only the last 19 characters of a longer path are shown: one of 30 characters starts at its 12th.
// Any count but 1, including 0, takes the plural form.
void BuildDeletedText(ULONG cFiles, PCSZ pszLast, PSZ pszText, ULONG cbText)
{
    if (cFiles == 1) {
        size_t cch = strlen(pszLast);
        snprintf(pszText, cbText, "File ...%s deleted.", cch > 19 ? pszLast + cch - 19 : pszLast);
    } else {
        snprintf(pszText, cbText, "%lu files deleted.", (unsigned long)cFiles);
    }
}

ULONG SelectFile(HWND hwndOwner, USHORT usPurpose, PSZ pszOut)
{
    FILEDLG fild;
    BuildFileDlgTitle(usPurpose, szFileDlgTitle, sizeof(szFileDlgTitle));
    PrepareDialog(&fild, 0, szFileDlgTitle);
    fild.papszITypeList = apszNoTypes;
    StartPath(FileDlgMask(usPurpose), fild.szFullFile);

    BOOL fChosen = RunFileDlg(hwndOwner, &fild);
    if (fild.papszFQFilename)
        WinFreeFileDlgList(fild.papszFQFilename);
    if (!fChosen)
        return 0;

    if (usPurpose == CMD_UNDERLAY) {
        if (pszOut)
            snprintf(pszOut, CCHMAXPATH, "%s", fild.szFullFile);
    } else {
        snprintf(szSelectedFile, sizeof(szSelectedFile), "%s", fild.szFullFile);
        // A new file to view starts at its first page: the viewer counts
        // its pages again instead of paging on in the file it shows.
        usViewerPage = 0;
    }
    // The viewer can ask for a file while a job runs: that job keeps its
    // stop request and its busy controls.
    if (cJobThreads == 0) {
        fAbort = 0;
        EnableJobControls(hwndOwner, TRUE, TRUE);
    }
    return 1;
}

ULONG SelectFilesToPrint(HWND hwndOwner, USHORT usPurpose)
{
    BuildFileDlgTitle(usPurpose, szFileDlgTitle, sizeof(szFileDlgTitle));
    PrepareDialog(&fildPrintFiles, FDS_MULTIPLESEL, szFileDlgTitle);
    StartPath(FileDlgMask(usPurpose), fildPrintFiles.szFullFile);

    if (!RunFileDlg(hwndOwner, &fildPrintFiles)) {
        if (fildPrintFiles.papszFQFilename)
            WinFreeFileDlgList(fildPrintFiles.papszFQFilename);
        // The structure outlives this call, so the freed list must not stay reachable through it.
        fildPrintFiles.papszFQFilename = nullptr;
        fildPrintFiles.ulFQFCount = 0;
        return 0;
    }
    usViewerPage = 0;
    // An old stop request must not stop the job that starts now.
    fAbort = 0;
    StartJob(usPurpose);
    return 1;
}

void DeleteSelectedFiles(HWND hwndOwner)
{
    FILEDLG fild;
    CHAR szTitle[] = "Select Files to Delete";
    PrepareDialog(&fild, FDS_MULTIPLESEL, szTitle);
    // The length is bounded by the field, so a path that fills it without a NUL is still read
    // correctly. "C:\SAVE" becomes "C:\SAVE\*.*", while "C:\" gets no second backslash.
    size_t cchPath = strnlen(settingsLive.szSavePath, sizeof(settingsLive.szSavePath));
    BOOL fSlash = cchPath && settingsLive.szSavePath[cchPath - 1] == '\\';
    snprintf(fild.szFullFile, sizeof(fild.szFullFile), "%.*s%s*.*", (int)cchPath, settingsLive.szSavePath,
             fSlash ? "" : "\\");

    if (!RunFileDlg(hwndOwner, &fild)) {
        if (fild.papszFQFilename)
            WinFreeFileDlgList(fild.papszFQFilename);
        return;
    }
    TruncateAtLastBackslash(settingsLive.szSavePath, fild.szFullFile);

    // Without a returned list there is one file, and its name is in szFullFile.
    PSZ *apszFiles = fild.papszFQFilename ? *fild.papszFQFilename : nullptr;
    ULONG cFiles = apszFiles ? fild.ulFQFCount : 1;
    PCSZ pszLast = fild.szFullFile;
    for (ULONG i = 0; i < cFiles && !fAbort; ++i) {
        PCSZ pszFile = apszFiles ? apszFiles[i] : fild.szFullFile;
        APIRET rc = DosDelete(pszFile);
        if (rc != NO_ERROR) {
            CHAR szText[CCHMAXPATH + 64];
            snprintf(szText, sizeof(szText), "Error deleting %s file: return code = %ld.", pszFile, (long)rc);
            WinMessageBox(HWND_DESKTOP, hwndOwner, szText, "FILE ERROR", 0, MB_OK | MB_WARNING);
            // Ends the loop after the first failure: files already deleted stay deleted, and the
            // rest are not tried.
            fAbort = 1;
        }
        pszLast = pszFile;
    }

    CHAR szStatus[64];
    if (fAbort) {
        snprintf(szStatus, sizeof(szStatus), "File delete error.");
        fAbort = 0;
    } else {
        BuildDeletedText(cFiles, pszLast, szStatus, sizeof(szStatus));
    }
    SetStatusText(STATUSCOLOR_NORMAL, szStatus);
    if (fild.papszFQFilename)
        WinFreeFileDlgList(fild.papszFQFilename);
}
