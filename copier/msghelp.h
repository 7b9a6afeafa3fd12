// Message helpers shared by many windows.
#pragma once

#include "base/os2def.h"
#include "pm/pm.h"

#define LEADERROR_STRINGBASE 65536   // string id = this + the library's result

// Builds the "VIEWER PROBLEM" text of a failed imaging-library call into
// pszText (cut to cbText).
void FormatViewerProblem(PCSZ pszFunction, SHORT sReturn, USHORT usPosition, PSZ pszText, ULONG cbText);
// Shows that text and returns the box's result.
ULONG ShowViewerProblem(HWND hwnd, PCSZ pszFunction, SHORT sReturn, USHORT usPosition);

// Stores pszPath cut before its last backslash into pszDest (room for 260
// bytes); returns the address of the stored text's terminating zero.
PSZ TruncateAtLastBackslash(PSZ pszDest, PCSZ pszPath);
