// Inside the platform only: the last error that WinGetLastError reads.
// gpi keeps it because every layer that reports PM errors (gpi, pm,
// spooler) links gpi; pm's WinGetLastError returns TakeLastError().
#pragma once

#include "base/os2def.h"

#include <string>

#define SEVERITY_NOERROR 0x0000
#define SEVERITY_WARNING 0x0004
#define SEVERITY_ERROR 0x0008
#define SEVERITY_SEVERE 0x000C
#define MAKEERRORID(sev, error) ((ULONG)(((ULONG)(error)) | (((ULONG)(sev)) << 16)))
#define ERRORIDERROR(errid) (LOUSHORT(errid))
#define ERRORIDSEV(errid) (HIUSHORT(errid))

namespace gpi {

// Records an error code (a PMERR_ value) with error severity.
void SetLastError(USHORT code);
// Records an error id as the caller has it.
void SetLastErrorId(ULONG errorId);
// Records an error with the words that say what went wrong (WinGetErrorInfo
// hands them out).  Code 0 keeps the error code already recorded.  The two
// calls above drop an earlier error's words.
void SetLastErrorText(USHORT code, const std::string &text);
// The last error as an ERRORID; reading it clears it, as WinGetLastError
// does.  The program's threads share one anchor block, so there is one
// last error for the process: what failed on a worker thread is what the
// box on the window thread reports.
ULONG TakeLastError();
// The same, with the error's words ("" when it came without).
ULONG TakeLastError(std::string *text);

}  // namespace gpi
