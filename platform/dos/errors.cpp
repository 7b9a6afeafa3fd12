/*
 * Translates Linux errno values into OS/2 return codes and keeps a table of failures that tests
 * plant by call name. A test plants a code with a count, TakeInjected hands it out and uses up one
 * count, and the entry vanishes when none are left. The map is guarded by g_injectMutex, and
 * g_anyInjected, updated under the same lock, tells whether the map holds anything.
 */
#include "dos/dos_test.h"
#include "dos/internal.h"

#include <cerrno>
#include <map>
#include <mutex>

namespace dos {

APIRET ApiretFromErrno(int err)
{
    struct Row {
        int err;
        APIRET rc;
    };
    static const Row table[] = {
        {0, NO_ERROR},
        {ENOENT, ERROR_FILE_NOT_FOUND},
        {ENOTDIR, ERROR_PATH_NOT_FOUND},
        {ELOOP, ERROR_PATH_NOT_FOUND},
        {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
        {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
        {EACCES, ERROR_ACCESS_DENIED},
        {EPERM, ERROR_ACCESS_DENIED},
        {EISDIR, ERROR_ACCESS_DENIED},
        {ENOTEMPTY, ERROR_ACCESS_DENIED},
        {EEXIST, ERROR_FILE_EXISTS},
        {EBADF, ERROR_INVALID_HANDLE},
        {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
        {EROFS, ERROR_WRITE_PROTECT},
        {ENODEV, ERROR_NOT_READY},
        {ENXIO, ERROR_NOT_READY},
        {ENOMEDIUM, ERROR_NOT_READY},
        {EXDEV, ERROR_NOT_SAME_DEVICE},
        {EBUSY, ERROR_SHARING_VIOLATION},
        {ETXTBSY, ERROR_SHARING_VIOLATION},
        {EAGAIN, ERROR_LOCK_VIOLATION},
        {ENOSPC, ERROR_DISK_FULL},
        {EDQUOT, ERROR_DISK_FULL},
        {EFBIG, ERROR_DISK_FULL},
        {EINVAL, ERROR_INVALID_PARAMETER},
        {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
        {ESPIPE, ERROR_SEEK_ON_DEVICE},
        {EPIPE, ERROR_BROKEN_PIPE},
        {ENOTSUP, ERROR_NOT_SUPPORTED},
        {EIO, ERROR_GEN_FAILURE},
    };
    // The first match wins; an errno without a row becomes ERROR_GEN_FAILURE.
    for (const Row &r : table)
        if (r.err == err)
            return r.rc;
    return ERROR_GEN_FAILURE;
}

std::atomic<bool> g_anyInjected{false};

namespace {
struct Injected {
    APIRET rc;
    int count;
};
std::mutex g_injectMutex;
std::map<std::string, Injected> g_injected;
}  // namespace

// Returns false and leaves rc untouched when nothing is planted for this call.
bool TakeInjected(const char *call, APIRET *rc)
{
    std::lock_guard<std::mutex> lock(g_injectMutex);
    auto it = g_injected.find(call);
    if (it == g_injected.end())
        return false;
    *rc = it->second.rc;
    // With a count of 2, the first take leaves 1 and the second reaches 0 and erases the entry.
    if (--it->second.count <= 0)
        g_injected.erase(it);
    g_anyInjected = !g_injected.empty();
    return true;
}

namespace test {

void InjectFailure(const std::string &call, APIRET rc, int count)
{
    std::lock_guard<std::mutex> lock(g_injectMutex);
    if (count <= 0)
        return;
    // Replaces an earlier entry for the same call; the counts do not add up.
    g_injected[call] = {rc, count};
    g_anyInjected = true;
}

void ClearInjectedFailures()
{
    std::lock_guard<std::mutex> lock(g_injectMutex);
    g_injected.clear();
    g_anyInjected = false;
}

}  // namespace test
}  // namespace dos
