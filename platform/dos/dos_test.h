// Test seams of the dos layer.  Not for program code.
#pragma once

#include "base/os2def.h"

#include <functional>
#include <map>
#include <string>

namespace dos::test {

// Replaces the drive map (letter -> host folder) and sets the current drive
// and its directory (OS/2 form without drive, e.g. "\" or "\WORK").  The
// process's working directory is left alone.
void SetDriveMap(const std::map<char, std::string> &drives, char currentDrive,
                 const std::string &currentDir = "\\");
// Back to the configuration's drive map and the host's current directory.
void ResetDriveState();

// The next `count` calls of the named entry point ("DosAllocSharedMem",
// "DosSubSetMem", "DosOpen", "DosWrite", "DosQueryFSInfo", ... any Dos* call
// that returns an APIRET) fail with rc before doing anything.
void InjectFailure(const std::string &call, APIRET rc, int count = 1);
void ClearInjectedFailures();

// The clock of DosQuerySysInfo(QSV_MS_COUNT) and DosSleep: now() gives
// milliseconds, sleep(ms) waits or advances a test clock.  Both empty = the
// host's monotonic clock and a real sleep.
void SetClock(std::function<unsigned long long()> now, std::function<void(ULONG)> sleep);

}  // namespace dos::test
