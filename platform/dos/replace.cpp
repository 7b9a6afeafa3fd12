// Host paths of OS/2 names, and the one-step replacement of a file.
#include "dos/internal.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace dos {

// Resolves OS/2 names first and then asks the host: for the host path of a name, for whether two
// names mean one file, and for a replacement done by a single rename(). A name that does not
// resolve ends each of them before any file is touched.
std::string HostPathOf(const char *os2Path, APIRET *rc)
{
    Resolved r;
    APIRET err = Resolve(os2Path, &r);
    if (rc)
        *rc = err;
    return err ? std::string() : r.host;
}

bool SamePath(const char *pszA, const char *pszB)
{
    Resolved a, b;
    if (Resolve(pszA, &a) || Resolve(pszB, &b))
        return false;
    struct stat sa, sb;
    // Device and inode numbers match even when one file is reached through two different names or
    // links.
    if (a.exists && b.exists && ::stat(a.host.c_str(), &sa) == 0 && ::stat(b.host.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return a.host == b.host;
}

APIRET ReplaceFile(const char *pszNew, const char *pszTarget)
{
    Resolved from, to;
    if (APIRET rc = Resolve(pszNew, &from))
        return rc;
    if (!from.exists)
        return ERROR_FILE_NOT_FOUND;
    if (APIRET rc = Resolve(pszTarget, &to))
        return rc;
    if (from.drive != to.drive)
        return ERROR_NOT_SAME_DEVICE;
    std::string target = to.host;
    struct stat st;
    if (to.exists && ::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char real[PATH_MAX];
        if (!::realpath(target.c_str(), real))
            return ApiretFromErrno(errno);
        target = real;
    }
    if (to.exists && ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        // Refuse what opening the target for writing would refuse: a
        // read-only file stays read-only even for a privileged user.
        if ((st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0)
            return ERROR_ACCESS_DENIED;
        if (FileIsOpen(st.st_dev, st.st_ino))
            return ERROR_SHARING_VIOLATION;
        // The new file takes the old one's permissions, owner (where this
        // process may give it) and extended attributes.
        int fdNew = ::open(from.host.c_str(), O_RDONLY | O_CLOEXEC);
        if (fdNew < 0)
            return ApiretFromErrno(errno);
        APIRET rc = NO_ERROR;
        if (::fchmod(fdNew, st.st_mode & 07777) != 0)
            rc = ApiretFromErrno(errno);
        if (!rc && ::geteuid() == 0 && ::fchown(fdNew, st.st_uid, st.st_gid) != 0)
            rc = ApiretFromErrno(errno);
        int fdOld = rc ? -1 : ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
        if (fdOld >= 0) {
            bool hadEas = false;
            CopyEas(fdOld, fdNew, &hadEas);  // a file system without EAs had none to keep
            ::close(fdOld);
        }
        ::close(fdNew);
        if (rc)
            return rc;
    }
    if (::rename(from.host.c_str(), target.c_str()) != 0)
        return ApiretFromErrno(errno);
    return NO_ERROR;
}

}  // namespace dos
