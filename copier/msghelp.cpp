// The "VIEWER PROBLEM" box and the cut of a path before its last backslash.
#include "copier/msghelp.h"

#include "copier/copier.h"

#include <cstdio>
#include <cstring>

#define PROBLEM_TEXT_MAX 128
#define PATH_MAX_TEXT 259

void FormatViewerProblem(PCSZ pszFunction, SHORT sReturn, USHORT usPosition, PSZ pszText, ULONG cbText)
{
    CHAR szText[PROBLEM_TEXT_MAX];
    if (!pszText || cbText == 0)
        return;
    // The 16-bit id of a negative result is 65536 + the result.
    if (WinLoadString(hab, NULLHANDLE, (USHORT)sReturn, sizeof(szText), szText) <= 0)
        szText[0] = '\0';
    size_t cch = strlen(szText);
    snprintf(szText + cch, sizeof(szText) - cch, ".  %s function.\nReturn = %d.", pszFunction ? pszFunction : "",
             (int)sReturn);
    if (usPosition != 0) {
        cch = strlen(szText);
        snprintf(szText + cch, sizeof(szText) - cch, "  Position = %hu.", usPosition);
    }
    snprintf(pszText, cbText, "%s", szText);
}

ULONG ShowViewerProblem(HWND hwnd, PCSZ pszFunction, SHORT sReturn, USHORT usPosition)
{
    (void)hwnd;
    CHAR szText[PROBLEM_TEXT_MAX];
    FormatViewerProblem(pszFunction, sReturn, usPosition, szText, sizeof(szText));
    // The viewer frame owns this box; until the viewer exists the desktop does.
    return WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, szText, "VIEWER PROBLEM", 0, MB_OK | MB_ERROR);
}

PSZ TruncateAtLastBackslash(PSZ pszDest, PCSZ pszPath)
{
    CHAR szWork[PATH_MAX_TEXT + 1];
    snprintf(szWork, sizeof(szWork), "%s", pszPath ? pszPath : "");
    size_t i = strlen(szWork);
    if (i > 0) {
        i--;
        while (szWork[i] != '\\' && i > 1)
            i--;
        // A text without a backslash keeps its first character, a
        // one-character one included.
        if (i == 0 && szWork[0] != '\\')
            i = 1;
        szWork[i] = '\0';
    }
    snprintf(pszDest, PATH_MAX_TEXT + 1, "%s", szWork);
    return pszDest + strlen(pszDest);
}
