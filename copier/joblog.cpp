// The job log "Quillmar.LOG".
#include "copier/copier.h"

#include <cstdio>

void CheckLogFile(HWND hwndOwner)
{
    CHAR szText[120];
    FILE *pf = fopen(LOG_FILE, "r");
    if (pf) {
        fclose(pf);
        return;
    }
    snprintf(szText, sizeof(szText), "Couldn't open %s file.  Create new one?", LOG_FILE);
    if (WinMessageBox(HWND_DESKTOP, hwndOwner, szText, "LOGFILE PROBLEM", 0,
                      MB_OKCANCEL | MB_WARNING) == MBID_CANCEL) {
        fAbort = 1;
        return;
    }
    pf = fopen(LOG_FILE, "w");
    if (pf) {
        snprintf(szText, sizeof(szText), "New %s file created.", LOG_FILE);
        WinMessageBox(HWND_DESKTOP, hwndOwner, szText, "NEW FILE", 0, MB_OK | MB_INFORMATION);
        fclose(pf);
        return;
    }
    snprintf(szText, sizeof(szText), "Error creating %s file.", LOG_FILE);
    WinMessageBox(HWND_DESKTOP, hwndOwner, szText, "FATAL ERROR", 0, MB_CANCEL | MB_ERROR);
    fAbort = 1;
}
