// Inside the dos layer only.
#pragma once

#include "dos/dos.h"

#include <atomic>
#include <ctime>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace dos {

std::string HomeDir();

// Drive state (drives.cpp).
void ResetDrives();
struct Resolved {
    std::string host;   // absolute host path
    std::string os2;    // full OS/2 path with the names as found ("C:\SCANS\X.TIF")
    char drive = 0;     // 'A'..'Z'
    bool exists = false;
    bool isRoot = false;
};
// Resolves an OS/2 path (see dos/path.h); returns NO_ERROR or the code.
APIRET Resolve(const char *os2Path, Resolved *out);
// Host root of a drive (1 = A, 0 = current); "" with *rc when unusable.
std::string DriveHostRoot(ULONG disknum, APIRET *rc, char *letter = nullptr);
// True when a handle of this process or a drive's current directory uses the path.
bool IsCurrentDirOfAnyDrive(const std::string &host);

// Device providers (device.cpp); *known is false when no provider knows the name.
class Device;
std::unique_ptr<Device> OpenDevice(const std::string &name, APIRET *rc, bool *known);

// Failure injection (seams.cpp).
extern std::atomic<bool> g_anyInjected;
bool TakeInjected(const char *call, APIRET *rc);
#define DOS_INJECT(name)                                                  \
    do {                                                                  \
        APIRET injected_;                                                 \
        if (::dos::g_anyInjected.load(std::memory_order_relaxed) &&      \
            ::dos::TakeInjected(name, &injected_))                        \
            return injected_;                                             \
    } while (0)

// Time and attributes (fileinfo.cpp).
void ToOs2DateTime(time_t t, FDATE *d, FTIME *tm);
time_t FromOs2DateTime(FDATE d, FTIME tm);
ULONG Os2Attributes(const std::string &host, const struct stat &st);
void FillStatus3(const std::string &host, const struct stat &st, FILESTATUS3 *fs);
APIRET SetPathInfoHost(const std::string &host, ULONG level, PVOID pInfo, ULONG cb);

// OS/2 wildcard match (find.cpp), without regard to case.
bool MatchOs2Wildcard(const std::string &pattern, const std::string &name);

// Share table (files.cpp): true when a handle of this process holds the file.
bool FileIsOpen(dev_t dev, ino_t ino);

// Extended attributes (eas.cpp), on a path or an open descriptor (fd >= 0).
APIRET QueryEas(const std::string &host, int fd, EAOP2 *eaop);
APIRET SetEas(const std::string &host, int fd, const EAOP2 *eaop);
// Copies the user xattrs; *hadEas tells whether the source had any.
APIRET CopyEas(int srcFd, int dstFd, bool *hadEas);
// Hidden/system/archive bits kept beside the write bit.
ULONG ReadExtraAttributes(const std::string &host);
APIRET WriteExtraAttributes(const std::string &host, ULONG attrs);

}  // namespace dos
