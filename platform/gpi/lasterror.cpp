/*
 * Keeps one error id and its words for the whole process, under a single mutex, so that the two
 * are stored, read and cleared together.
 */
#include "gpi/lasterror.h"

#include <mutex>

namespace gpi {

namespace {
std::mutex lastErrorMutex;
ULONG lastError = 0;
std::string lastErrorText;
}  // namespace

// Severity goes into the high word: code 0x1001 is kept as 0x00081001.
void SetLastError(USHORT code) { SetLastErrorId(MAKEERRORID(SEVERITY_ERROR, code)); }

void SetLastErrorId(ULONG errorId)
{
    std::lock_guard<std::mutex> lock(lastErrorMutex);
    lastError = errorId;
    lastErrorText.clear();
}

void SetLastErrorText(USHORT code, const std::string &text)
{
    std::lock_guard<std::mutex> lock(lastErrorMutex);
    if (code)
        lastError = MAKEERRORID(SEVERITY_ERROR, code);
    lastErrorText = text;
}

ULONG TakeLastError() { return TakeLastError(nullptr); }

ULONG TakeLastError(std::string *text)
{
    // Copy and clear share one lock, so two threads reading at once cannot both get the same
    // error.
    std::lock_guard<std::mutex> lock(lastErrorMutex);
    ULONG id = lastError;
    if (text)
        *text = lastErrorText;
    lastError = 0;
    lastErrorText.clear();
    return id;
}

}  // namespace gpi
