// Deleting, copying, moving files; creating and removing directories.
#include "dos/internal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace dos {
namespace {

// Closes its descriptor on every way out of DosCopy. Copying is disabled because two owners would
// close the same number twice.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
};

std::string LastComponent(const char *os2Path)
{
    std::string s = os2Path;
    // The colon counts as a separator as well, so "C:New.txt" gives "New.txt". A path that ends in
    // a separator gives an empty string.
    size_t cut = s.find_last_of("\\/:");
    return cut == std::string::npos ? s : s.substr(cut + 1);
}

std::string BaseName(const std::string &host)
{
    size_t slash = host.rfind('/');
    return slash == std::string::npos ? host : host.substr(slash + 1);
}

// Expects a path with a slash; without one the whole string comes back. A file directly under the
// root gives "/".
std::string DirName(const std::string &host)
{
    size_t slash = host.rfind('/');
    return slash == 0 ? "/" : host.substr(0, slash);
}

// The file that a path finally names: symbolic links are followed (a
// relative one from its own folder), so that replacing the file keeps
// the links that lead to it.  A dangling link gives the path it points at.
std::string FinalTarget(std::string host)
{
    // The limit ends a loop of links; the path reached by then is returned.
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st;
        if (::lstat(host.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return host;
        std::vector<char> buf(4096);
        ssize_t n = ::readlink(host.c_str(), buf.data(), buf.size());
        // A completely filled buffer may hold a cut-off target, so the link is not followed then.
        if (n <= 0 || (size_t)n >= buf.size())
            return host;
        std::string link(buf.data(), (size_t)n);
        // From "/a/b/link" with the target "../c" this makes "/a/b/../c".
        host = link[0] == '/' ? link : DirName(host) + "/" + link;
    }
    return host;
}

// Copies from the current position of one descriptor to that of the other until end of file.
// Interrupted calls are repeated and a short write goes on with the rest of the block.
APIRET CopyBytes(int in, int out)
{
    std::vector<char> buf(1 << 16);
    for (;;) {
        ssize_t n = ::read(in, buf.data(), buf.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return ApiretFromErrno(errno);
        if (n == 0)
            return NO_ERROR;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buf.data() + done, (size_t)(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            // A write of 0 bytes sets no errno, so it gets a code of its own and cannot loop
            // forever.
            if (w <= 0)
                return w < 0 ? ApiretFromErrno(errno) : ERROR_DISK_FULL;
            done += w;
        }
    }
}

}  // namespace
}  // namespace dos

APIRET DosDelete(PCSZ pszFile)
{
    DOS_INJECT("DosDelete");
    dos::Resolved r;
    if (APIRET rc = dos::Resolve(pszFile, &r))
        return rc;
    struct stat st;
    // lstat looks at the link itself, which is also what unlink removes.
    if (!r.exists || ::lstat(r.host.c_str(), &st) != 0)
        return ERROR_FILE_NOT_FOUND;
    // unlink asks for permission on the folder, not on the file, so a read-only file has to be
    // refused here.
    if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0))
        return ERROR_ACCESS_DENIED;
    if (dos::FileIsOpen(st.st_dev, st.st_ino))
        return ERROR_SHARING_VIOLATION;
    if (::unlink(r.host.c_str()) != 0)
        return dos::ApiretFromErrno(errno);
    return NO_ERROR;
}

// Copies one regular file. An existing target needs DCPY_EXISTING or DCPY_APPEND; a target folder
// receives the file under its source name. Appending writes straight to the target, while any
// other copy goes through a temporary file.
APIRET DosCopy(PCSZ pszSource, PCSZ pszTarget, ULONG ulOptions)
{
    DOS_INJECT("DosCopy");
    if (ulOptions & ~(ULONG)(DCPY_EXISTING | DCPY_APPEND | DCPY_FAILEAS))
        return ERROR_INVALID_PARAMETER;
    dos::Resolved src, dst;
    if (APIRET rc = dos::Resolve(pszSource, &src))
        return rc;
    if (!src.exists)
        return ERROR_FILE_NOT_FOUND;
    struct stat sst;
    if (::stat(src.host.c_str(), &sst) != 0)
        return dos::ApiretFromErrno(errno);
    if (!S_ISREG(sst.st_mode))
        return ERROR_ACCESS_DENIED;  // directory trees are not copied
    if (APIRET rc = dos::Resolve(pszTarget, &dst))
        return rc;
    struct stat dst_st;
    if (dst.exists && ::stat(dst.host.c_str(), &dst_st) == 0 && S_ISDIR(dst_st.st_mode)) {
        // The joined path is resolved again, so dst then describes the file inside the folder.
        std::string into = dst.os2 + "\\" + dos::BaseName(src.host);
        if (APIRET rc = dos::Resolve(into.c_str(), &dst))
            return rc;
    }
    bool targetExists = dst.exists && ::stat(dst.host.c_str(), &dst_st) == 0;
    if (targetExists) {
        // Device and inode reveal the same file under two names. Appending a file to itself would
        // keep finding new bytes to read.
        if (dst_st.st_dev == sst.st_dev && dst_st.st_ino == sst.st_ino)
            return ERROR_SHARING_VIOLATION;
        // The rename below would replace a file the caller may not write:
        // refuse what opening it for writing would refuse.
        if (S_ISDIR(dst_st.st_mode) || !(ulOptions & (DCPY_EXISTING | DCPY_APPEND)) ||
            (dst_st.st_mode & 0222) == 0 || ::access(dst.host.c_str(), W_OK) != 0)
            return ERROR_ACCESS_DENIED;
        if (dos::FileIsOpen(dst_st.st_dev, dst_st.st_ino))
            return ERROR_SHARING_VIOLATION;
    }

    dos::Fd in(::open(src.host.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0)
        return dos::ApiretFromErrno(errno);

    // Only the bytes are added; the target keeps its own EAs and mode. With no target to append
    // to, the copy takes the path below.
    if ((ulOptions & DCPY_APPEND) && targetExists) {
        dos::Fd out(::open(dst.host.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
        if (out.fd < 0)
            return dos::ApiretFromErrno(errno);
        return dos::CopyBytes(in.fd, out.fd);
    }

    // Written beside the target and renamed over it, so a failed copy
    // leaves an existing target as it was.
    const std::string target = dos::FinalTarget(dst.host);
    // The same folder means the same file system, which rename requires.
    std::string tmp = dos::DirName(target) + "/.qmcopy-XXXXXX";
    std::vector<char> tmpl(tmp.begin(), tmp.end());
    tmpl.push_back(0);
    // mkostemp writes the chosen name into tmpl, which the later rename and unlink rely on.
    dos::Fd out(::mkostemp(tmpl.data(), O_CLOEXEC));
    if (out.fd < 0)
        return dos::ApiretFromErrno(errno);
    APIRET rc = dos::CopyBytes(in.fd, out.fd);
    if (!rc) {
        bool hadEas = false;
        APIRET eaRc = dos::CopyEas(in.fd, out.fd, &hadEas);
        // Without DCPY_FAILEAS, lost extended attributes do not fail the copy.
        if (eaRc && (ulOptions & DCPY_FAILEAS))
            rc = eaRc;
    }
    if (!rc) {
        // The times are set after the data, since each write would move the modification time. The
        // mode comes after the EAs: setting a user xattr needs write permission, which a read-only
        // source mode would take away.
        struct timespec ts[2] = {sst.st_atim, sst.st_mtim};
        ::futimens(out.fd, ts);
        if (::fchmod(out.fd, sst.st_mode & 07777) != 0)
            rc = dos::ApiretFromErrno(errno);
    }
    if (!rc && ::rename(tmpl.data(), target.c_str()) != 0)
        rc = dos::ApiretFromErrno(errno);
    if (rc)
        ::unlink(tmpl.data());
    return rc;
}

// Renames within one drive and does not replace another file. An existing target is accepted only
// if it is the source itself, as when "readme" becomes "README".
APIRET DosMove(PCSZ pszOld, PCSZ pszNew)
{
    DOS_INJECT("DosMove");
    dos::Resolved from, to;
    if (APIRET rc = dos::Resolve(pszOld, &from))
        return rc;
    if (!from.exists || from.isRoot)
        return from.isRoot ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
    if (APIRET rc = dos::Resolve(pszNew, &to))
        return rc;
    if (to.drive != from.drive)
        return ERROR_NOT_SAME_DEVICE;
    struct stat fst, tst;
    if (::lstat(from.host.c_str(), &fst) != 0)
        return dos::ApiretFromErrno(errno);
    std::string target = to.host;
    if (to.exists) {
        if (::lstat(to.host.c_str(), &tst) != 0 || tst.st_dev != fst.st_dev || tst.st_ino != fst.st_ino)
            return ERROR_ACCESS_DENIED;
        // Same file under another case: a rename to the new spelling.
        target = dos::DirName(to.host) + "/" + dos::LastComponent(pszNew);
    }
    // Directories are let through, as the handle table is asked about files only.
    if (!S_ISDIR(fst.st_mode) && dos::FileIsOpen(fst.st_dev, fst.st_ino))
        return ERROR_SHARING_VIOLATION;
    if (::rename(from.host.c_str(), target.c_str()) != 0)
        return dos::ApiretFromErrno(errno);
    return NO_ERROR;
}

APIRET DosCreateDir(PCSZ pszDirName, PEAOP2 peaop2)
{
    DOS_INJECT("DosCreateDir");
    dos::Resolved r;
    if (APIRET rc = dos::Resolve(pszDirName, &r))
        return rc;
    if (r.exists)
        return ERROR_ACCESS_DENIED;
    // ENOENT from mkdir means that a parent folder is missing, so the general mapping to
    // ERROR_FILE_NOT_FOUND would mislead.
    if (::mkdir(r.host.c_str(), 0777) != 0)
        return errno == ENOENT ? ERROR_PATH_NOT_FOUND : dos::ApiretFromErrno(errno);
    if (peaop2 && peaop2->fpFEA2List)
        return dos::SetEas(r.host, -1, peaop2);
    return NO_ERROR;
}

APIRET DosDeleteDir(PCSZ pszDirName)
{
    DOS_INJECT("DosDeleteDir");
    dos::Resolved r;
    if (APIRET rc = dos::Resolve(pszDirName, &r))
        return rc;
    if (r.isRoot)
        return ERROR_ACCESS_DENIED;
    struct stat st;
    if (!r.exists || ::lstat(r.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return ERROR_PATH_NOT_FOUND;
    // Linux would let rmdir remove a current directory, so the OS/2 rule is enforced here.
    if (dos::IsCurrentDirOfAnyDrive(r.host))
        return ERROR_CURRENT_DIRECTORY;
    // A folder that is not empty gives ENOTEMPTY, which the errno table turns into
    // ERROR_ACCESS_DENIED.
    if (::rmdir(r.host.c_str()) != 0)
        return dos::ApiretFromErrno(errno);
    return NO_ERROR;
}
