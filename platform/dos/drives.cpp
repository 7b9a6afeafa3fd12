// The drive map, the current drive and directories, and path translation.
#include "dos/config.h"
#include "dos/dos_test.h"
#include "dos/internal.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace dos {

// A HOME that is unset or empty falls back to the user's password database entry, then to "/", so
// the result is not empty just because HOME is.
std::string HomeDir()
{
    const char *home = std::getenv("HOME");
    if (home && *home)
        return home;
    if (struct passwd *pw = getpwuid(getuid()))
        return pw->pw_dir;
    return "/";
}

namespace {

struct DriveState {
    bool ready = false;
    std::string root[26];    // host folder, "" = unmapped
    std::string curDir[26];  // OS/2 form without drive and leading "\"
    int current = 2;         // 0 = A
};

// Guards g_drives. EnsureReady and ResolveLocked expect the caller to hold it and must not lock it
// again, since std::mutex is not recursive.
std::mutex g_driveMutex;
DriveState g_drives;

struct DirCloser {
    void operator()(DIR *d) const { closedir(d); }
};

// Makes the path absolute and resolves symbolic links in the part that exists; the rest is only
// normalised. Trailing slashes go, except for "/" itself, because UnderRoot compares plain text
// and expects a slash right after the root's last character.
std::string RealOrNormal(const std::string &p)
{
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(p, ec);
    if (ec)
        return p;
    std::filesystem::path canon = std::filesystem::weakly_canonical(abs, ec);
    std::string s = (ec ? abs.lexically_normal() : canon).string();
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

// Component-wise prefix: returns the remainder ("" for equal) or false.
bool UnderRoot(const std::string &path, const std::string &root, std::string *rest)
{
    // The root "/" needs its own case: for "/home" the boundary test below would look at index 1,
    // find 'h' instead of a slash and reject the path.
    if (root == "/") {
        *rest = path.size() > 1 ? path.substr(1) : "";
        return true;
    }
    if (path.compare(0, root.size(), root) != 0)
        return false;
    if (path.size() == root.size()) {
        *rest = "";
        return true;
    }
    // The match must end at a component boundary, so "/home/me2" is not taken to lie under
    // "/home/me".
    if (path[root.size()] != '/')
        return false;
    *rest = path.substr(root.size() + 1);
    return true;
}

std::string Os2FromRest(const std::string &rest)
{
    std::string out = rest;
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
}

// Picks the drive holding a host path; -1 when none does.
int DriveOf(const DriveState &st, const std::string &host, std::string *rest)
{
    // The longest matching root wins, so nested drives work: with C=/home/me and D=/home/me/scans,
    // "/home/me/scans/a" gives D and the rest "a". Of two equal roots the lower letter is kept.
    int best = -1;
    size_t bestLen = 0;
    for (int i = 0; i < 26; ++i) {
        std::string r;
        if (!st.root[i].empty() && UnderRoot(host, st.root[i], &r) &&
            (best < 0 || st.root[i].size() > bestLen)) {
            best = i;
            bestLen = st.root[i].size();
            *rest = r;
        }
    }
    return best;
}

// Fills the drive state on first use after start or a reset. The state is built in a local copy
// and assigned whole at the end.
void EnsureReady()
{
    if (g_drives.ready)
        return;
    DriveState st;
    const PlatformConfig &cfg = Config();
    for (int i = 0; i < 26; ++i) {
        std::string r = cfg.DriveRoot((char)('A' + i));
        if (!r.empty())
            st.root[i] = RealOrNormal(r);
    }
    char cwdBuf[4096];
    std::string cwd = getcwd(cwdBuf, sizeof cwdBuf) ? cwdBuf : HomeDir();
    std::string rest;
    int d = DriveOf(st, cwd, &rest);
    // The host's current directory lies on no mapped drive, so it becomes the root of a drive of
    // its own: the first free letter from Z down to D. If all of those are taken, C is remapped to
    // it. The OS/2 current directory is then that drive's root.
    if (d < 0) {
        for (int i = 25; i >= 3 && d < 0; --i)
            if (st.root[i].empty())
                d = i;
        if (d < 0)
            d = 2;
        st.root[d] = cwd;
        rest.clear();
    }
    st.current = d;
    st.curDir[d] = Os2FromRest(rest);
    st.ready = true;
    g_drives = st;
}

// Rejects control characters and the reserved punctuation within one component. Wildcards are
// among them, so a pattern such as "*.TIF" cannot be resolved as a path.
bool BadNameChar(unsigned char c)
{
    return c < 0x20 || std::strchr("<>|\"*?:", c) != nullptr;
}

bool IsDir(const std::string &p)
{
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Finds `name` in folder `dir` without regard to case; "" when absent.
std::string FindEntry(const std::string &dir, const std::string &name)
{
    // An exact spelling wins without reading the folder; lstat makes a dangling symbolic link
    // count as present. Otherwise the smallest match in byte order is taken, so the result does
    // not depend on readdir order: "scan.tif" finds "SCAN.TIF" before "Scan.tif".
    struct stat st;
    std::string exact = dir == "/" ? "/" + name : dir + "/" + name;
    if (::lstat(exact.c_str(), &st) == 0)
        return name;
    std::unique_ptr<DIR, DirCloser> d(opendir(dir.c_str()));
    if (!d)
        return "";
    std::string best;
    while (struct dirent *e = readdir(d.get())) {
        if (strcasecmp(e->d_name, name.c_str()) == 0 && (best.empty() || std::strcmp(e->d_name, best.c_str()) < 0))
            best = e->d_name;
    }
    return best;
}

// Splits the path into components, then walks them on disk from the drive's root, building the
// host and OS/2 names side by side. With C=/home/me and current directory WORK, "c:a.tif" becomes
// "/home/me/WORK/a.tif" and "C:\WORK\a.tif". *out is written only on success.
APIRET ResolveLocked(const char *os2Path, Resolved *out)
{
    EnsureReady();
    if (!os2Path)
        return ERROR_INVALID_PARAMETER;
    size_t len = std::strlen(os2Path);
    if (len == 0)
        return ERROR_PATH_NOT_FOUND;
    if (len >= CCHMAXPATH)
        return ERROR_FILENAME_EXCED_RANGE;
    const char *p = os2Path;
    int drive = g_drives.current;
    if (len >= 2 && p[1] == ':') {
        if (!std::isalpha((unsigned char)p[0]))
            return ERROR_INVALID_DRIVE;
        drive = std::toupper((unsigned char)p[0]) - 'A';
        p += 2;
    }
    const std::string &root = g_drives.root[drive];
    if (root.empty())
        return ERROR_NOT_READY;

    std::vector<std::string> parts;
    auto split = [&parts](const std::string &s) -> APIRET {
        size_t i = 0;
        while (i <= s.size()) {
            size_t j = s.find_first_of("\\/", i);
            if (j == std::string::npos)
                j = s.size();
            std::string c = s.substr(i, j - i);
            i = j + 1;
            if (c.empty() || c == ".")
                continue;
            // Parent steps are settled on the text, before the disk is looked at: "A\..\B" is "B"
            // even when A does not exist. At the root the step has no effect.
            if (c == "..") {
                if (!parts.empty())
                    parts.pop_back();
                continue;
            }
            if (c.size() >= CCHMAXPATHCOMP)
                return ERROR_FILENAME_EXCED_RANGE;
            for (unsigned char ch : c)
                if (BadNameChar(ch))
                    return ERROR_INVALID_NAME;
            parts.push_back(c);
        }
        return NO_ERROR;
    };
    // Without a leading separator the path starts at the current directory of the chosen drive,
    // which need not be the current drive.
    if (*p != '\\' && *p != '/') {
        APIRET rc = split(g_drives.curDir[drive]);
        if (rc)
            return rc;
    }
    if (APIRET rc = split(p))
        return rc;

    std::string host = root;
    std::string os2 = std::string(1, (char)('A' + drive)) + ":\\";
    bool exists = true;
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string found = FindEntry(host, parts[i]);
        bool last = i + 1 == parts.size();
        // Only the last component may be missing; it keeps the caller's spelling and the call
        // still succeeds with exists = false, so that a name to be created can be resolved.
        if (found.empty()) {
            if (!last)
                return ERROR_PATH_NOT_FOUND;
            exists = false;
            found = parts[i];
        }
        // The spelling found on disk replaces the one asked for, so that the next lookup opens the
        // real folder on a case-sensitive host.
        host = host == "/" ? "/" + found : host + "/" + found;
        if (i)
            os2 += "\\";
        os2 += found;
        if (!last && !IsDir(host))
            return ERROR_PATH_NOT_FOUND;
    }
    if (os2.size() >= CCHMAXPATH)
        return ERROR_FILENAME_EXCED_RANGE;
    // For the root itself the loop never ran, so the drive's folder has yet to be checked.
    if (parts.empty())
        exists = IsDir(host);
    out->host = host;
    out->os2 = os2;
    out->drive = (char)('A' + drive);
    out->exists = exists;
    out->isRoot = parts.empty();
    return NO_ERROR;
}

}  // namespace

// The fresh state has ready = false, so the next call that needs the drives reads the
// configuration and the host's current directory again.
void ResetDrives()
{
    std::lock_guard<std::mutex> lock(g_driveMutex);
    g_drives = DriveState();
}

APIRET Resolve(const char *os2Path, Resolved *out)
{
    std::lock_guard<std::mutex> lock(g_driveMutex);
    return ResolveLocked(os2Path, out);
}

// Drive 0 means the current one. *letter is also set when the drive is unmapped (ERROR_NOT_READY),
// but not when the number is above 26.
std::string DriveHostRoot(ULONG disknum, APIRET *rc, char *letter)
{
    std::lock_guard<std::mutex> lock(g_driveMutex);
    EnsureReady();
    if (disknum > 26) {
        *rc = ERROR_INVALID_DRIVE;
        return "";
    }
    int d = disknum == 0 ? g_drives.current : (int)disknum - 1;
    if (letter)
        *letter = (char)('A' + d);
    if (g_drives.root[d].empty()) {
        *rc = ERROR_NOT_READY;
        return "";
    }
    *rc = NO_ERROR;
    return g_drives.root[d];
}

// Compares text, so host must be spelled as Resolve returns it. Drives whose current directory is
// their root are skipped.
bool IsCurrentDirOfAnyDrive(const std::string &host)
{
    std::lock_guard<std::mutex> lock(g_driveMutex);
    EnsureReady();
    for (int i = 0; i < 26; ++i) {
        if (g_drives.root[i].empty() || g_drives.curDir[i].empty())
            continue;
        std::string dir = g_drives.curDir[i];
        std::replace(dir.begin(), dir.end(), '\\', '/');
        if ((g_drives.root[i] == "/" ? "/" + dir : g_drives.root[i] + "/" + dir) == host)
            return true;
    }
    return false;
}

// Success does not mean that the file exists: a missing last component still translates.
bool ToHostPath(const char *os2Path, std::string *host, APIRET *rc)
{
    Resolved r;
    APIRET err = Resolve(os2Path, &r);
    if (rc)
        *rc = err;
    if (err)
        return false;
    if (host)
        *host = r.host;
    return true;
}

// The path is normalised like the drive roots, or a symbolic link in it would keep DriveOf from
// matching. A drive's own folder gives "D:\", a path outside all drives "".
std::string FromHostPath(const std::string &hostPath)
{
    std::string path = RealOrNormal(hostPath);
    std::lock_guard<std::mutex> lock(g_driveMutex);
    EnsureReady();
    std::string rest;
    int d = DriveOf(g_drives, path, &rest);
    if (d < 0)
        return "";
    return std::string(1, (char)('A' + d)) + ":\\" + Os2FromRest(rest);
}

std::string CurrentOs2Dir()
{
    std::lock_guard<std::mutex> lock(g_driveMutex);
    EnsureReady();
    return std::string(1, (char)('A' + g_drives.current)) + ":\\" + g_drives.curDir[g_drives.current];
}

namespace test {

void SetDriveMap(const std::map<char, std::string> &drives, char currentDrive, const std::string &currentDir)
{
    std::lock_guard<std::mutex> lock(g_driveMutex);
    DriveState st;
    for (auto &[letter, folder] : drives) {
        int i = std::toupper((unsigned char)letter) - 'A';
        if (i >= 0 && i < 26)
            st.root[i] = RealOrNormal(folder);
    }
    // A character that is no letter is clamped to the nearest end, so '1' selects A. Setting ready
    // below keeps EnsureReady from replacing this map with the configured one.
    st.current = std::clamp(std::toupper((unsigned char)currentDrive) - 'A', 0, 25);
    std::string dir = currentDir;
    while (!dir.empty() && (dir[0] == '\\' || dir[0] == '/'))
        dir.erase(0, 1);
    st.curDir[st.current] = Os2FromRest(dir);
    st.ready = true;
    g_drives = st;
}

void ResetDriveState() { ResetDrives(); }

}  // namespace test
}  // namespace dos

APIRET DosQueryCurrentDisk(PULONG pdisknum, PULONG plogical)
{
    DOS_INJECT("DosQueryCurrentDisk");
    if (!pdisknum)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> lock(dos::g_driveMutex);
    dos::EnsureReady();
    *pdisknum = (ULONG)dos::g_drives.current + 1;
    if (plogical) {
        // Bit 0 stands for A: with C and Z mapped the map is 0x02000004.
        ULONG map = 0;
        for (int i = 0; i < 26; ++i)
            if (!dos::g_drives.root[i].empty())
                map |= 1u << i;
        *plogical = map;
    }
    return NO_ERROR;
}

APIRET DosSetDefaultDisk(ULONG disknum)
{
    DOS_INJECT("DosSetDefaultDisk");
    std::lock_guard<std::mutex> lock(dos::g_driveMutex);
    dos::EnsureReady();
    // Unlike the query calls, 0 is not accepted here. An unmapped letter is an invalid drive; a
    // mapped one whose folder is gone is merely not ready.
    if (disknum < 1 || disknum > 26 || dos::g_drives.root[disknum - 1].empty())
        return ERROR_INVALID_DRIVE;
    if (!dos::IsDir(dos::g_drives.root[disknum - 1]))
        return ERROR_NOT_READY;
    dos::g_drives.current = (int)disknum - 1;
    return NO_ERROR;
}

APIRET DosQueryCurrentDir(ULONG disknum, PBYTE pBuf, PULONG pcbBuf)
{
    DOS_INJECT("DosQueryCurrentDir");
    if (!pcbBuf)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> lock(dos::g_driveMutex);
    dos::EnsureReady();
    if (disknum > 26)
        return ERROR_INVALID_DRIVE;
    int d = disknum == 0 ? dos::g_drives.current : (int)disknum - 1;
    if (dos::g_drives.root[d].empty())
        return ERROR_NOT_READY;
    const std::string &dir = dos::g_drives.curDir[d];
    // The size counts the terminating NUL, so "WORK" needs 5 bytes. A null or short buffer gets
    // the needed size back in *pcbBuf and nothing is copied.
    if (!pBuf || *pcbBuf < dir.size() + 1) {
        *pcbBuf = (ULONG)dir.size() + 1;
        return ERROR_BUFFER_OVERFLOW;
    }
    std::memcpy(pBuf, dir.c_str(), dir.size() + 1);
    return NO_ERROR;
}

APIRET DosSetCurrentDir(PCSZ pszDir)
{
    DOS_INJECT("DosSetCurrentDir");
    std::lock_guard<std::mutex> lock(dos::g_driveMutex);
    dos::Resolved r;
    if (APIRET rc = dos::ResolveLocked(pszDir, &r))
        return rc;
    if (!r.exists || !dos::IsDir(r.host))
        return ERROR_PATH_NOT_FOUND;
    int d = r.drive - 'A';
    // The process's working directory follows only the current drive; for another drive just its
    // remembered directory changes. chdir comes first so that its failure leaves the drive state
    // as it was.
    if (d == dos::g_drives.current && ::chdir(r.host.c_str()) != 0)
        return dos::ApiretFromErrno(errno);
    // Drops the drive prefix "C:\", so the root is stored as "". The stored name has the spelling
    // found on disk.
    dos::g_drives.curDir[d] = r.os2.substr(3);
    return NO_ERROR;
}
