// Path information, attributes, times, and stdio by OS/2 path.
#include "dos/internal.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace dos {
namespace {

// Lower case keeps it apart from real EAs: XattrName in eas.cpp upper-cases names, so neither
// QueryEas nor SetEas can reach this one.
constexpr const char *kAttrXattr = "user.os2.attr";
// The bits with no counterpart in the Linux mode. FILE_READONLY and FILE_DIRECTORY are derived
// from st_mode instead and are not stored.
constexpr ULONG kExtraBits = FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED;

bool IsZeroDate(FDATE d) { return d.day == 0 && d.month == 0 && d.year == 0; }

// Needed by DosFOpen, whose callers expect errno as from fopen. Codes without a case become
// EINVAL.
int ErrnoFromApiret(APIRET rc)
{
    switch (rc) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_NOT_READY:
        return ENODEV;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_ACCESS_DENIED:
        return EACCES;
    default:
        return EINVAL;
    }
}

}  // namespace

// Converts to local time. FDATE counts years from 1980 in 7 bits, so 2024 is stored as 44 and
// years after 2107 are held at 127. Seconds are halved: 59 becomes 29 and reads back as 58.
void ToOs2DateTime(time_t t, FDATE *d, FTIME *tm)
{
    struct tm lt;
    localtime_r(&t, &lt);
    int year = lt.tm_year + 1900 - 1980;
    if (year < 0) {  // before the epoch of FDATE: 1 Jan 1980
        d->year = 0, d->month = 1, d->day = 1;
        tm->hours = 0, tm->minutes = 0, tm->twosecs = 0;
        return;
    }
    d->year = (USHORT)(year > 127 ? 127 : year);
    d->month = (USHORT)(lt.tm_mon + 1);
    d->day = (USHORT)lt.tm_mday;
    tm->hours = (USHORT)lt.tm_hour;
    tm->minutes = (USHORT)lt.tm_min;
    tm->twosecs = (USHORT)(lt.tm_sec / 2);
}

time_t FromOs2DateTime(FDATE d, FTIME t)
{
    struct tm lt {};
    // tm_year counts from 1900, so 44 becomes 124, the year 2024.
    lt.tm_year = d.year + 80;
    // A zero month or day is read as 1, so that mktime does not slip back into the previous month
    // or year.
    lt.tm_mon = d.month ? d.month - 1 : 0;
    lt.tm_mday = d.day ? d.day : 1;
    lt.tm_hour = t.hours;
    lt.tm_min = t.minutes;
    lt.tm_sec = t.twosecs * 2;
    // Lets mktime work out whether daylight saving time applies on that date.
    lt.tm_isdst = -1;
    return mktime(&lt);
}

ULONG ReadExtraAttributes(const std::string &host)
{
    char buf[32];
    // One byte is held back for the terminator, since the xattr is stored without one. A missing
    // value, or one too long for the buffer, reads as no extra bits.
    ssize_t n = ::getxattr(host.c_str(), kAttrXattr, buf, sizeof buf - 1);
    if (n <= 0)
        return 0;
    buf[n] = 0;
    return (ULONG)std::strtoul(buf, nullptr, 0) & kExtraBits;
}

APIRET WriteExtraAttributes(const std::string &host, ULONG attrs)
{
    // Callers may pass a full attribute word; the other bits are dropped here.
    attrs &= kExtraBits;
    // No bits set is stored as no xattr at all, so it makes no difference if there was none to
    // remove or the file system has no xattrs.
    if (attrs == 0) {
        if (::removexattr(host.c_str(), kAttrXattr) != 0 && errno != ENODATA && errno != ENOTSUP)
            return ApiretFromErrno(errno);
        return NO_ERROR;
    }
    char buf[16];
    int n = std::snprintf(buf, sizeof buf, "0x%02x", (unsigned)attrs);
    if (::setxattr(host.c_str(), kAttrXattr, buf, (size_t)n, 0) != 0)
        return errno == ENOTSUP ? ERROR_EAS_NOT_SUPPORTED : ApiretFromErrno(errno);
    return NO_ERROR;
}

// Read-only means that no write bit is set for owner, group or others. Directories are not
// reported as read-only, whatever their mode.
ULONG Os2Attributes(const std::string &host, const struct stat &st)
{
    ULONG a = ReadExtraAttributes(host);
    if (S_ISDIR(st.st_mode))
        a |= FILE_DIRECTORY;
    else if ((st.st_mode & 0222) == 0)
        a |= FILE_READONLY;
    return a;
}

void FillStatus3(const std::string &host, const struct stat &st, FILESTATUS3 *fs)
{
    std::memset(fs, 0, sizeof *fs);
    // Linux keeps no creation time in struct stat; the last write stands in.
    ToOs2DateTime(st.st_mtime, &fs->fdateCreation, &fs->ftimeCreation);
    ToOs2DateTime(st.st_atime, &fs->fdateLastAccess, &fs->ftimeLastAccess);
    ToOs2DateTime(st.st_mtime, &fs->fdateLastWrite, &fs->ftimeLastWrite);
    unsigned long long size = S_ISDIR(st.st_mode) ? 0 : (unsigned long long)st.st_size;
    // st_blocks counts units of 512 bytes, whatever the block size of the file system.
    unsigned long long alloc = S_ISDIR(st.st_mode) ? 0 : (unsigned long long)st.st_blocks * 512;
    // The OS/2 fields have 32 bits, so a 5 GiB file reports 0xFFFFFFFF instead of a wrapped 1 GiB.
    fs->cbFile = size > 0xFFFFFFFFull ? 0xFFFFFFFFu : (ULONG)size;
    fs->cbFileAlloc = alloc > 0xFFFFFFFFull ? 0xFFFFFFFFu : (ULONG)alloc;
    fs->attrFile = Os2Attributes(host, st);
}

// Shared by DosSetPathInfo and DosSetFileInfo. For FIL_STANDARD it uses the attributes and the
// last access and last write times; the creation time and sizes in the buffer are ignored.
APIRET SetPathInfoHost(const std::string &host, ULONG level, PVOID pInfo, ULONG cb)
{
    if (!pInfo)
        return ERROR_INVALID_PARAMETER;
    if (level == FIL_QUERYEASIZE) {
        if (cb < sizeof(EAOP2))
            return ERROR_BUFFER_OVERFLOW;
        return SetEas(host, -1, (const EAOP2 *)pInfo);
    }
    if (level != FIL_STANDARD)
        return ERROR_INVALID_LEVEL;
    if (cb < sizeof(FILESTATUS3))
        return ERROR_BUFFER_OVERFLOW;
    FILESTATUS3 fs;
    std::memcpy(&fs, pInfo, sizeof fs);
    struct stat st;
    if (::stat(host.c_str(), &st) != 0)
        return ApiretFromErrno(errno);
    // FILE_DIRECTORY is accepted so that a status read from a directory can be handed back, but it
    // changes nothing.
    if (fs.attrFile & ~(ULONG)(FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED | FILE_DIRECTORY))
        return ERROR_INVALID_PARAMETER;
    if (!S_ISDIR(st.st_mode)) {
        mode_t mode = st.st_mode & 07777;
        if (fs.attrFile & FILE_READONLY)
            mode &= ~(mode_t)0222;
        else if ((mode & 0222) == 0) {
            // The umask can only be read by setting it, so it is put back at once. Clearing
            // read-only on mode 0444 under umask 022 adds 0200 and gives 0644; under 002 it adds
            // 0220 and gives 0664. A file that already has some write bit keeps its mode.
            mode_t mask = umask(0);
            umask(mask);
            mode |= 0200 | (0222 & ~mask);
        }
        if (mode != (st.st_mode & 07777) && ::chmod(host.c_str(), mode) != 0)
            return ApiretFromErrno(errno);
    }
    if (APIRET rc = WriteExtraAttributes(host, fs.attrFile))
        return rc;
    // A zero date means "leave this time alone". Both slots start as UTIME_OMIT, and only a time
    // with a date replaces that; slot 0 is access, slot 1 is last write.
    if (!IsZeroDate(fs.fdateLastWrite) || !IsZeroDate(fs.fdateLastAccess)) {
        struct timespec ts[2];
        ts[0].tv_nsec = ts[1].tv_nsec = UTIME_OMIT;
        if (!IsZeroDate(fs.fdateLastAccess)) {
            ts[0].tv_sec = FromOs2DateTime(fs.fdateLastAccess, fs.ftimeLastAccess);
            ts[0].tv_nsec = 0;
        }
        if (!IsZeroDate(fs.fdateLastWrite)) {
            ts[1].tv_sec = FromOs2DateTime(fs.fdateLastWrite, fs.ftimeLastWrite);
            ts[1].tv_nsec = 0;
        }
        if (::utimensat(AT_FDCWD, host.c_str(), ts, 0) != 0)
            return ApiretFromErrno(errno);
    }
    return NO_ERROR;
}

FILE *DosFOpen(const char *os2Path, const char *mode)
{
    Resolved r;
    if (!mode) {
        errno = EINVAL;
        return nullptr;
    }
    if (APIRET rc = Resolve(os2Path, &r)) {
        errno = ErrnoFromApiret(rc);
        return nullptr;
    }
    // "w", "a" and any mode with "+" can write. The mode bits are checked here because a
    // privileged user's fopen would ignore them.
    bool writes = std::strpbrk(mode, "wa+") != nullptr;
    struct stat st;
    if (writes && r.exists && ::stat(r.host.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        (st.st_mode & 0222) == 0) {
        errno = EACCES;
        return nullptr;
    }
    return std::fopen(r.host.c_str(), mode);
}

}  // namespace dos

APIRET DosQueryPathInfo(PCSZ pszPathName, ULONG ulInfoLevel, PVOID pInfo, ULONG cbInfoBuf)
{
    DOS_INJECT("DosQueryPathInfo");
    if (!pInfo)
        return ERROR_INVALID_PARAMETER;
    dos::Resolved r;
    if (APIRET rc = dos::Resolve(pszPathName, &r))
        return rc;
    // Answered before the existence check, so a name can be expanded for a file yet to be created.
    if (ulInfoLevel == FIL_QUERYFULLNAME) {
        if (cbInfoBuf < r.os2.size() + 1)
            return ERROR_BUFFER_OVERFLOW;
        std::memcpy(pInfo, r.os2.c_str(), r.os2.size() + 1);
        return NO_ERROR;
    }
    if (!r.exists)
        return ERROR_FILE_NOT_FOUND;
    if (ulInfoLevel == FIL_STANDARD) {
        if (cbInfoBuf < sizeof(FILESTATUS3))
            return ERROR_BUFFER_OVERFLOW;
        struct stat st;
        if (::stat(r.host.c_str(), &st) != 0)
            return dos::ApiretFromErrno(errno);
        // Filled locally and copied out, so pInfo needs no particular alignment.
        FILESTATUS3 fs;
        dos::FillStatus3(r.host, st, &fs);
        std::memcpy(pInfo, &fs, sizeof fs);
        return NO_ERROR;
    }
    if (ulInfoLevel == FIL_QUERYEASFROMLIST) {
        if (cbInfoBuf < sizeof(EAOP2))
            return ERROR_BUFFER_OVERFLOW;
        return dos::QueryEas(r.host, -1, (EAOP2 *)pInfo);
    }
    return ERROR_INVALID_LEVEL;
}

// A missing file is refused here; SetPathInfoHost checks the level, the pointer and the size.
APIRET DosSetPathInfo(PCSZ pszPathName, ULONG ulInfoLevel, PVOID pInfo, ULONG cbInfoBuf, ULONG flOptions)
{
    DOS_INJECT("DosSetPathInfo");
    dos::Resolved r;
    if (APIRET rc = dos::Resolve(pszPathName, &r))
        return rc;
    if (!r.exists)
        return ERROR_FILE_NOT_FOUND;
    return dos::SetPathInfoHost(r.host, ulInfoLevel, pInfo, cbInfoBuf);
}
