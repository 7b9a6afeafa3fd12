// OS/2 paths <-> host paths.
//
// Each drive letter maps to a host folder ([drives] of the platform
// configuration; default C: = $HOME, other letters unmapped = "drive not
// ready").  Both "\" and "/" separate components.  Components resolve
// without regard to case: an existing entry in any case is found (an exact
// match wins, then the first in name order); a name that does not exist
// keeps the case it was given.  ".." stops at the drive's root.  A path
// without a drive or without a leading separator resolves against the
// current drive and its current directory.
//
// At start-up the current drive and directory are the host's current
// directory.  When that lies outside every mapped drive, the highest free
// letter (Z: downwards) is mapped onto it, so that relative names keep
// meaning the host's current directory.
#pragma once

#include "base/os2def.h"

#include <string>

namespace dos {

// Translates an OS/2 path to an absolute host path.  The last component
// need not exist; every directory before it must (else *rc =
// ERROR_PATH_NOT_FOUND).  Other failures: ERROR_INVALID_DRIVE (no letter),
// ERROR_NOT_READY (unmapped letter), ERROR_FILENAME_EXCED_RANGE (too long),
// ERROR_INVALID_NAME (wildcards or control characters).  rc may be null.
bool ToHostPath(const char *os2Path, std::string *host, APIRET *rc);

// The OS/2 form ("C:\SCANS\X.TIF") of a host path, by the mapped drive with
// the longest matching root; "" when the path lies outside every drive.
std::string FromHostPath(const std::string &hostPath);

// The current drive and directory as the program shows them ("C:\WORK").
std::string CurrentOs2Dir();

}  // namespace dos
