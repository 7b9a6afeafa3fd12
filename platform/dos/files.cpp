// The handle table: files and devices opened with DosOpen.
#include "dos/device.h"
#include "dos/internal.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace dos {
namespace {

// Gives the program 32-bit file handles over host file descriptors and Device objects. DosOpen
// resolves the name, builds an OpenFile and enters it with Insert, which checks sharing and picks
// a slot in g_slots; the other calls turn the handle back into that OpenFile with Lookup and pass
// the request to the device or the descriptor. g_tableMutex guards the table only, while each
// OpenFile's io mutex orders the requests on one handle, so slow I/O does not block the table. The
// shared_ptr keeps an OpenFile alive for a call in progress when another thread closes the handle.
struct OpenFile {
    int fd = -1;
    bool ownsFd = true;
    std::unique_ptr<Device> device;
    std::string host;
    dev_t dev = 0;
    ino_t ino = 0;
    ULONG access = OPEN_ACCESS_READONLY;
    ULONG share = OPEN_SHARE_DENYNONE;
    std::mutex io;  // one request at a time per handle (devices keep state)

    // Covers the error returns of DosOpen, which simply drop the object after the descriptor is
    // open. DosClose sets fd to -1 first, so nothing is closed twice.
    ~OpenFile()
    {
        if (fd >= 0 && ownsFd)
            ::close(fd);
    }
    bool CanRead() const { return access != OPEN_ACCESS_WRITEONLY; }
    bool CanWrite() const { return access != OPEN_ACCESS_READONLY; }
    bool DeniesRead() const { return share == OPEN_SHARE_DENYREADWRITE || share == OPEN_SHARE_DENYREAD; }
    bool DeniesWrite() const { return share == OPEN_SHARE_DENYREADWRITE || share == OPEN_SHARE_DENYWRITE; }
};

constexpr ULONG kFirstIndex = 16;  // below: standard handles and "not open"
// With kFirstIndex added, the highest low half of a handle is 4095 + 16 = 4111, well inside the 16
// bits that Lookup masks out.
constexpr size_t kMaxHandles = 4096;

struct Slot {
    std::shared_ptr<OpenFile> file;
    // Forms the upper half of the handle and changes at each close, so an old handle no longer
    // matches once its slot is reused. It is never 0.
    USHORT gen = 1;
};

std::mutex g_tableMutex;
std::vector<Slot> g_slots;

// hf must be 0, 1 or 2. These objects never enter g_slots, so they take no part in share checks,
// and ownsFd = false keeps the process's standard streams open when they are destroyed.
std::shared_ptr<OpenFile> StdHandle(HFILE hf)
{
    static std::shared_ptr<OpenFile> std3[3];
    static std::once_flag once;
    std::call_once(once, [] {
        for (int i = 0; i < 3; ++i) {
            auto f = std::make_shared<OpenFile>();
            f->fd = i;
            f->ownsFd = false;
            f->access = i == 0 ? OPEN_ACCESS_READONLY : OPEN_ACCESS_WRITEONLY;
            std3[i] = f;
        }
    });
    return std3[hf];
}

// Returns nullptr for a handle that is out of range, closed or stale. Example: 0x00010010 is slot
// 0 (0x10 - 16) in generation 1; after a close that slot has generation 2, and the old value is
// refused.
std::shared_ptr<OpenFile> Lookup(HFILE hf)
{
    if (hf < 3)
        return StdHandle(hf);
    ULONG index = (hf & 0xFFFF);
    if (index < kFirstIndex)
        return nullptr;
    index -= kFirstIndex;
    std::lock_guard<std::mutex> lock(g_tableMutex);
    if (index >= g_slots.size() || g_slots[index].gen != (hf >> 16) || !g_slots[index].file)
        return nullptr;
    return g_slots[index].file;
}

// Sharing is tested both ways: what each side does against what the other denies. Two read-only
// opens that deny writing can coexist, but a read-write open against either of them conflicts,
// whichever came first.
bool Conflicts(const OpenFile &a, const OpenFile &b)
{
    return (a.CanRead() && b.DeniesRead()) || (a.CanWrite() && b.DeniesWrite()) ||
           (b.CanRead() && a.DeniesRead()) || (b.CanWrite() && a.DeniesWrite());
}

// Enters the file into the table unless an open handle's sharing forbids it.
APIRET Insert(std::shared_ptr<OpenFile> file, HFILE *phf)
{
    // The share check and the insertion stay under one lock; otherwise two threads opening the
    // same file could both pass the check.
    std::lock_guard<std::mutex> lock(g_tableMutex);
    if (!file->device && file->fd >= 0) {
        // Files are compared by device and inode, not by name, so different paths or links to one
        // file still meet the same share rules.
        for (const Slot &s : g_slots)
            if (s.file && !s.file->device && s.file->dev == file->dev && s.file->ino == file->ino &&
                Conflicts(*s.file, *file))
                return ERROR_SHARING_VIOLATION;
    }
    // Takes the lowest free slot and grows the table only when there is none; slots are never
    // removed, which keeps their generation counts.
    size_t index = g_slots.size();
    for (size_t i = 0; i < g_slots.size(); ++i)
        if (!g_slots[i].file) {
            index = i;
            break;
        }
    if (index == g_slots.size()) {
        if (g_slots.size() >= kMaxHandles)
            return ERROR_TOO_MANY_OPEN_FILES;
        g_slots.emplace_back();
    }
    g_slots[index].file = std::move(file);
    *phf = ((HFILE)g_slots[index].gen << 16) | (HFILE)(index + kFirstIndex);
    return NO_ERROR;
}

// "HPDEMO", "LPT1:" -> the upper-cased device name; "" for anything with a
// drive or a path.
std::string BareDeviceName(const char *name)
{
    std::string s = name;
    if (s.find_first_of("\\/") != std::string::npos)
        return "";
    size_t colon = s.find(':');
    if (colon != std::string::npos) {
        // A colon counts as part of a device name only at the very end and after at least two
        // characters. "LPT1:" has it at index 4 of 5 and becomes "LPT1"; "C:" and "C:FOO" are
        // drive forms and give "".
        if (colon + 1 != s.size() || colon < 2)
            return "";
        s.pop_back();
    }
    for (char &c : s)
        c = (char)std::toupper((unsigned char)c);
    return s;
}

// Repeats short reads until cb bytes have arrived, so NO_ERROR with *got below cb means end of
// file. On an error *got still holds the bytes read before it.
APIRET ReadFd(int fd, void *buf, ULONG cb, ULONG *got)
{
    *got = 0;
    while (*got < cb) {
        ssize_t n = ::read(fd, (char *)buf + *got, cb - *got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return ApiretFromErrno(errno);
        if (n == 0)
            break;
        *got += (ULONG)n;
    }
    return NO_ERROR;
}

APIRET WriteFd(int fd, const void *buf, ULONG cb, ULONG *put)
{
    *put = 0;
    while (*put < cb) {
        ssize_t n = ::write(fd, (const char *)buf + *put, cb - *put);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return ApiretFromErrno(errno);
        // A write that makes no progress must end the loop, or it would spin forever; it is
        // reported as a full disk.
        if (n == 0)
            return ERROR_DISK_FULL;
        *put += (ULONG)n;
    }
    return NO_ERROR;
}

}  // namespace

// Sees only the handles of this process; devices are skipped because they have no inode of their
// own.
bool FileIsOpen(dev_t dev, ino_t ino)
{
    std::lock_guard<std::mutex> lock(g_tableMutex);
    for (const Slot &s : g_slots)
        if (s.file && !s.file->device && s.file->dev == dev && s.file->ino == ino)
            return true;
    return false;
}

}  // namespace dos

using dos::OpenFile;

APIRET DosOpen(PCSZ pszFileName, PHFILE phf, PULONG pulAction, ULONG cbFile, ULONG ulAttribute,
               ULONG fsOpenFlags, ULONG fsOpenMode, PEAOP2 peaop2)
{
    DOS_INJECT("DosOpen");
    if (!pszFileName || !phf)
        return ERROR_INVALID_PARAMETER;
    ULONG actionLocal;
    if (!pulAction)
        pulAction = &actionLocal;
    // The mode word packs access into bits 0-2 and sharing into bits 4-6. 0x0012, for example, is
    // read-write access with deny-read-write sharing.
    ULONG access = fsOpenMode & 0x7;
    ULONG share = fsOpenMode & 0x70;
    if (access > OPEN_ACCESS_READWRITE || share > OPEN_SHARE_DENYNONE)
        return ERROR_INVALID_ACCESS;
    if (share == 0)
        share = OPEN_SHARE_DENYNONE;  // compatibility mode: nothing to enforce in one process
    ULONG ifExists = fsOpenFlags & 0x0F;
    ULONG ifNew = fsOpenFlags & 0xF0;
    if (ifExists > OPEN_ACTION_REPLACE_IF_EXISTS || (ifNew != 0 && ifNew != OPEN_ACTION_CREATE_IF_NEW) ||
        (fsOpenMode & OPEN_FLAGS_DASD))
        return ERROR_INVALID_PARAMETER;

    auto file = std::make_shared<OpenFile>();
    file->access = access;
    file->share = share;

    std::string device = dos::BareDeviceName(pszFileName);
    // An ordinary relative name such as "readme.txt" gets here too. When no provider knows it and
    // it is not NUL, it falls through and is resolved as a file.
    if (!device.empty()) {
        APIRET rc = 0;
        bool known = false;
        std::unique_ptr<dos::Device> dev = dos::OpenDevice(device, &rc, &known);
        if (known) {
            if (!dev)
                return rc ? rc : ERROR_OPEN_FAILED;
            file->device = std::move(dev);
            APIRET ins = dos::Insert(file, phf);
            if (ins) {
                // The object was opened but never got a handle, so no DosClose will follow; it has
                // to be closed here.
                file->device->Close();
                return ins;
            }
            *pulAction = FILE_EXISTED;
            return NO_ERROR;
        }
        if (device == "NUL") {
            file->fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
            if (file->fd < 0)
                return dos::ApiretFromErrno(errno);
            *pulAction = FILE_EXISTED;
            return dos::Insert(file, phf);
        }
    }

    dos::Resolved r;
    if (APIRET rc = dos::Resolve(pszFileName, &r))
        return rc;
    // A drive's root is a directory and cannot be opened as a file.
    if (r.isRoot)
        return ERROR_ACCESS_DENIED;
    int flags = O_CLOEXEC | (access == OPEN_ACCESS_READONLY ? O_RDONLY
                             : access == OPEN_ACCESS_WRITEONLY ? O_WRONLY
                                                               : O_RDWR);
    if (fsOpenMode & OPEN_FLAGS_WRITE_THROUGH)
        flags |= O_DSYNC;
    ULONG action;
    if (r.exists) {
        struct stat st;
        if (::stat(r.host.c_str(), &st) != 0)
            return dos::ApiretFromErrno(errno);
        if (S_ISDIR(st.st_mode))
            return ERROR_ACCESS_DENIED;
        if (ifExists == OPEN_ACTION_FAIL_IF_EXISTS)
            return ERROR_OPEN_FAILED;
        if (ifExists == OPEN_ACTION_REPLACE_IF_EXISTS && access == OPEN_ACCESS_READONLY)
            return ERROR_INVALID_ACCESS;
        // A read-only file stays read-only even for a privileged user.
        if (access != OPEN_ACCESS_READONLY && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0)
            return ERROR_ACCESS_DENIED;
        file->fd = ::open(r.host.c_str(), flags);
        action = ifExists == OPEN_ACTION_REPLACE_IF_EXISTS ? FILE_TRUNCATED : FILE_EXISTED;
    } else {
        if (ifNew != OPEN_ACTION_CREATE_IF_NEW)
            return ERROR_OPEN_FAILED;
        // The mode affects later opens only: the descriptor that creates the file keeps the access
        // asked for, so a file created read-only can still be filled through this handle.
        mode_t mode = (ulAttribute & FILE_READONLY) ? 0444 : 0666;
        // O_EXCL makes the open fail if the file has appeared since Resolve looked. FILE_CREATED
        // therefore proves that this call made the file, which the unlink below relies on.
        file->fd = ::open(r.host.c_str(), flags | O_CREAT | O_EXCL, mode);
        action = FILE_CREATED;
    }
    if (file->fd < 0)
        return dos::ApiretFromErrno(errno);
    struct stat st;
    // Identity is taken from the open descriptor rather than the path, so it belongs to the file
    // really opened even if the name has been changed meanwhile.
    if (::fstat(file->fd, &st) != 0)
        return dos::ApiretFromErrno(errno);
    file->dev = st.st_dev;
    file->ino = st.st_ino;
    file->host = r.host;
    // Between processes, deny-read-write keeps every other deny-read-write
    // open of the file out: an advisory lock on the open file, gone with the
    // handle or the process, so it never outlives its holder.  (Within the
    // process the handle table's check below covers every share mode.)  A
    // file system without such locks is not refused.
    if (share == OPEN_SHARE_DENYREADWRITE && S_ISREG(st.st_mode) && ::flock(file->fd, LOCK_EX | LOCK_NB) != 0 &&
        errno == EWOULDBLOCK)
        return ERROR_SHARING_VIOLATION;
    // The share check comes before any truncation, so a refused open
    // leaves the other handle's file intact.
    if (APIRET rc = dos::Insert(file, phf)) {
        if (action == FILE_CREATED)
            ::unlink(r.host.c_str());
        return rc;
    }
    APIRET rc = NO_ERROR;
    // cbFile, the attributes and the EA list apply only to a created or replaced file; a plain
    // open of an existing one ignores them.
    if (action != FILE_EXISTED && S_ISREG(st.st_mode)) {
        if (::ftruncate(file->fd, (off_t)cbFile) != 0)
            rc = dos::ApiretFromErrno(errno);
        ULONG extra = ulAttribute & (FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED);
        if (!rc && extra)
            dos::WriteExtraAttributes(r.host, extra);
        if (!rc && peaop2 && peaop2->fpFEA2List)
            rc = dos::SetEas(r.host, file->fd, peaop2);
    }
    if (rc) {
        // The handle is already in the table by now, so it must be given back through DosClose,
        // not just dropped.
        DosClose(*phf);
        *phf = 0;
        return rc;
    }
    *pulAction = action;
    return NO_ERROR;
}

APIRET DosRead(HFILE hf, PVOID pBuffer, ULONG cbRead, PULONG pcbActual)
{
    DOS_INJECT("DosRead");
    if (!pcbActual || (!pBuffer && cbRead))
        return ERROR_INVALID_PARAMETER;
    *pcbActual = 0;
    auto f = dos::Lookup(hf);
    if (!f)
        return ERROR_INVALID_HANDLE;
    if (!f->CanRead())
        return ERROR_ACCESS_DENIED;
    // Held for the whole transfer, since threads sharing a handle also share its file position or
    // device state; DosClose waits on the same lock.
    std::lock_guard<std::mutex> lock(f->io);
    if (f->device) {
        // The device's count goes through a local and is capped at cbRead, so the caller is never
        // told of more bytes than its buffer holds.
        ULONG got = 0;
        APIRET rc = f->device->Read(pBuffer, cbRead, &got);
        *pcbActual = got > cbRead ? cbRead : got;
        return rc;
    }
    return dos::ReadFd(f->fd, pBuffer, cbRead, pcbActual);
}

APIRET DosWrite(HFILE hf, const void *pBuffer, ULONG cbWrite, PULONG pcbActual)
{
    DOS_INJECT("DosWrite");
    if (!pcbActual || (!pBuffer && cbWrite))
        return ERROR_INVALID_PARAMETER;
    *pcbActual = 0;
    auto f = dos::Lookup(hf);
    if (!f)
        return ERROR_INVALID_HANDLE;
    if (!f->CanWrite())
        return ERROR_ACCESS_DENIED;
    std::lock_guard<std::mutex> lock(f->io);
    if (f->device) {
        ULONG put = 0;
        APIRET rc = f->device->Write(pBuffer, cbWrite, &put);
        *pcbActual = put > cbWrite ? cbWrite : put;
        return rc;
    }
    return dos::WriteFd(f->fd, pBuffer, cbWrite, pcbActual);
}

APIRET DosClose(HFILE hf)
{
    DOS_INJECT("DosClose");
    if (hf < 3)
        return NO_ERROR;
    // Declared before the io lock below, so that the lock is released before the last reference
    // can destroy the mutex inside the object.
    std::shared_ptr<OpenFile> f;
    {
        std::lock_guard<std::mutex> lock(dos::g_tableMutex);
        ULONG index = (hf & 0xFFFF);
        if (index < dos::kFirstIndex || index - dos::kFirstIndex >= dos::g_slots.size())
            return ERROR_INVALID_HANDLE;
        dos::Slot &s = dos::g_slots[index - dos::kFirstIndex];
        if (!s.file || s.gen != (hf >> 16))
            return ERROR_INVALID_HANDLE;
        // Emptying the slot first makes new lookups fail at once, while the close itself, which
        // may be slow, runs outside the table lock.
        f = std::move(s.file);
        // Wraps from 0xFFFF to 1, skipping 0, so no valid handle has an upper half of zero.
        s.gen = (USHORT)(s.gen == 0xFFFF ? 1 : s.gen + 1);
    }
    std::lock_guard<std::mutex> lock(f->io);
    APIRET rc = NO_ERROR;
    if (f->device) {
        rc = f->device->Close();
        f->device.reset();
    } else if (f->fd >= 0) {
        // On Linux the descriptor is gone even when close reports EINTR, so this counts as success
        // and is not retried.
        if (::close(f->fd) != 0 && errno != EINTR)
            rc = dos::ApiretFromErrno(errno);
        f->fd = -1;
    }
    return rc;
}

APIRET DosSetFilePtr(HFILE hf, LONG ib, ULONG method, PULONG ibActual)
{
    DOS_INJECT("DosSetFilePtr");
    auto f = dos::Lookup(hf);
    if (!f)
        return ERROR_INVALID_HANDLE;
    if (method > FILE_END)
        return ERROR_INVALID_FUNCTION;
    if (f->device)
        return ERROR_SEEK_ON_DEVICE;
    std::lock_guard<std::mutex> lock(f->io);
    off_t base = 0;
    if (method == FILE_CURRENT)
        base = ::lseek(f->fd, 0, SEEK_CUR);
    else if (method == FILE_END) {
        struct stat st;
        base = ::fstat(f->fd, &st) == 0 ? st.st_size : -1;
    }
    if (base < 0)
        return dos::ApiretFromErrno(errno);
    // Computed in 64 bits so that it cannot wrap. From the end of a 100-byte file, ib = -120 gives
    // -20 and ERROR_NEGATIVE_SEEK, with the position left as it was.
    long long target = (long long)base + ib;
    if (target < 0)
        return ERROR_NEGATIVE_SEEK;
    // Positions are reported through a 32-bit ULONG, so anything beyond 4 GB - 1 is refused.
    if (target > 0xFFFFFFFFLL)
        return ERROR_INVALID_PARAMETER;
    if (::lseek(f->fd, (off_t)target, SEEK_SET) < 0)
        return dos::ApiretFromErrno(errno);
    if (ibActual)
        *ibActual = (ULONG)target;
    return NO_ERROR;
}

APIRET DosResetBuffer(HFILE hf)
{
    DOS_INJECT("DosResetBuffer");
    // 0xFFFF means every open file. It cannot clash with a real handle, whose generation in the
    // upper half is at least 1.
    if (hf == 0xFFFF) {
        std::vector<std::shared_ptr<OpenFile>> all;
        {
            std::lock_guard<std::mutex> lock(dos::g_tableMutex);
            for (auto &s : dos::g_slots)
                if (s.file && s.file->fd >= 0)
                    all.push_back(s.file);
        }
        // Runs on the copied references after the table lock is released, so other threads can
        // open and close files during the flush. Individual failures are not reported.
        for (auto &f : all)
            ::fsync(f->fd);
        return NO_ERROR;
    }
    auto f = dos::Lookup(hf);
    if (!f)
        return ERROR_INVALID_HANDLE;
    if (f->device || hf < 3)
        return NO_ERROR;
    // EINVAL means the descriptor does not support syncing, as with NUL, so there is nothing to
    // flush.
    if (::fsync(f->fd) != 0 && errno != EINVAL)
        return dos::ApiretFromErrno(errno);
    return NO_ERROR;
}

APIRET DosSetFileSize(HFILE hf, ULONG cbSize)
{
    DOS_INJECT("DosSetFileSize");
    auto f = dos::Lookup(hf);
    if (!f)
        return ERROR_INVALID_HANDLE;
    if (f->device || !f->CanWrite())
        return ERROR_ACCESS_DENIED;
    // Growing the file fills the new part with zeros; the handle's position does not move, even
    // when the file becomes shorter than it.
    if (::ftruncate(f->fd, (off_t)cbSize) != 0)
        return dos::ApiretFromErrno(errno);
    return NO_ERROR;
}

APIRET DosQueryFileInfo(HFILE hf, ULONG ulInfoLevel, PVOID pInfo, ULONG cbInfoBuf)
{
    DOS_INJECT("DosQueryFileInfo");
    auto f = dos::Lookup(hf);
    if (!f)
        return ERROR_INVALID_HANDLE;
    if (!pInfo)
        return ERROR_INVALID_PARAMETER;
    if (ulInfoLevel == FIL_STANDARD) {
        if (cbInfoBuf < sizeof(FILESTATUS3))
            return ERROR_BUFFER_OVERFLOW;
        // Stays all zero for a device, which has no size, dates or attributes to report.
        FILESTATUS3 fs{};
        if (!f->device) {
            struct stat st;
            if (::fstat(f->fd, &st) != 0)
                return dos::ApiretFromErrno(errno);
            dos::FillStatus3(f->host, st, &fs);
        }
        std::memcpy(pInfo, &fs, sizeof fs);
        return NO_ERROR;
    }
    if (ulInfoLevel == FIL_QUERYEASFROMLIST) {
        if (cbInfoBuf < sizeof(EAOP2))
            return ERROR_BUFFER_OVERFLOW;
        return dos::QueryEas(f->host, f->device ? -1 : f->fd, (EAOP2 *)pInfo);
    }
    return ERROR_INVALID_LEVEL;
}

APIRET DosSetFileInfo(HFILE hf, ULONG ulInfoLevel, PVOID pInfo, ULONG cbInfoBuf)
{
    DOS_INJECT("DosSetFileInfo");
    auto f = dos::Lookup(hf);
    if (!f)
        return ERROR_INVALID_HANDLE;
    // host is empty for the standard handles and NUL. The change below is made by the path
    // recorded at open, so without one there is nothing to apply it to.
    if (f->device || f->host.empty())
        return ERROR_ACCESS_DENIED;
    return dos::SetPathInfoHost(f->host, ulInfoLevel, pInfo, cbInfoBuf);
}
