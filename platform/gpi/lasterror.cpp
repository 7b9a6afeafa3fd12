#include "gpi/lasterror.h"

namespace gpi {

namespace {
thread_local ULONG lastError = 0;
}

void SetLastError(USHORT code) { lastError = MAKEERRORID(SEVERITY_ERROR, code); }

ULONG TakeLastError() {
    ULONG e = lastError;
    lastError = 0;
    return e;
}

}  // namespace gpi
