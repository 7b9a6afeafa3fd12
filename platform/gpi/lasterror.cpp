/*
 * Holds one process-wide error id in an atomic, so threads can record and take it without a lock.
 */
#include "gpi/lasterror.h"

#include <atomic>

namespace gpi {

namespace {
std::atomic<ULONG> lastError{0};
}

void SetLastError(USHORT code) { lastError = MAKEERRORID(SEVERITY_ERROR, code); }

void SetLastErrorId(ULONG errorId) { lastError = errorId; }

ULONG TakeLastError() { return lastError.exchange(0); }

}  // namespace gpi
