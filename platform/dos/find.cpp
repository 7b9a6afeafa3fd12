// DosFindFirst/Next/Close: wildcard searches of one directory.
#include "dos/internal.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <map>
#include <mutex>
#include <vector>

namespace dos {
namespace {

// Answers wildcard directory searches from a snapshot. DosFindFirst splits the spec into directory
// and pattern, reads the directory once, filters and sorts the matches, and stores them under a
// handle. DosFindNext hands out further entries from that stored list, and DosFindClose drops it.
// Both delivering calls go through Fill, which packs records into the caller's buffer and advances
// the search's position. The table of searches and the handle counter are shared, so they are
// touched only under g_findMutex.
struct Found {
    std::string name;
    FILESTATUS3 fs;
};

struct Search {
    std::vector<Found> entries;
    // Index of the first entry not yet delivered; Fill moves it past an entry only once that entry
    // is in the buffer.
    size_t next = 0;
};

std::mutex g_findMutex;
std::map<HDIR, Search> g_searches;
HDIR g_nextHdir = 2;

bool WildMatch(const char *p, const char *s)
{
    while (*p) {
        if (*p == '*') {
            // A run of stars counts as one. A star at the end accepts whatever is left; otherwise
            // the rest of the pattern is tried at each later position of the name.
            while (*p == '*')
                ++p;
            if (!*p)
                return true;
            for (; *s; ++s)
                if (WildMatch(p, s))
                    return true;
            return WildMatch(p, s);
        }
        // The name ran out first. This also means '?' must consume exactly one character, so "A?"
        // does not match "A".
        if (!*s)
            return false;
        if (*p != '?' && std::tolower((unsigned char)*p) != std::tolower((unsigned char)*s))
            return false;
        ++p, ++s;
    }
    return !*s;
}

}  // namespace

// OS/2 rules: case-insensitive; a trailing ".*" also matches names with no
// extension, so "*.*" matches everything.
bool MatchOs2Wildcard(const std::string &pattern, const std::string &name)
{
    if (WildMatch(pattern.c_str(), name.c_str()))
        return true;
    // With "READ*.*" and "README", the full pattern fails for want of a dot, then "READ*" is tried
    // and matches. A name that has a dot gets no second try.
    if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 &&
        name.find('.') == std::string::npos)
        return WildMatch(pattern.substr(0, pattern.size() - 2).c_str(), name.c_str());
    return false;
}

namespace {

// Copies entries from the search into the caller's buffer.
APIRET Fill(Search &s, PVOID buf, ULONG cb, PULONG pcount)
{
    ULONG want = *pcount;
    ULONG done = 0;
    size_t at = 0, prev = 0;
    BYTE *out = (BYTE *)buf;
    const size_t nameOffset = offsetof(FILEFINDBUF3, achName);
    while (done < want && s.next < s.entries.size()) {
        const Found &f = s.entries[s.next];
        size_t size = nameOffset + f.name.size() + 1;
        // Every record after the first starts on a 4-byte boundary: if the last one ended at 45,
        // this one starts at 48. The padding counts against cb.
        size_t start = done ? (at + 3) & ~(size_t)3 : 0;
        if (start + size > cb)
            break;
        FILEFINDBUF3 rec{};
        rec.oNextEntryOffset = 0;
        // One copy fills the run of fields from fdateCreation on, so those fields must keep the
        // order and layout of FILESTATUS3.
        std::memcpy(&rec.fdateCreation, &f.fs, sizeof(FILESTATUS3));
        rec.cchName = (UCHAR)f.name.size();
        std::memcpy(out + start, &rec, nameOffset);
        std::memcpy(out + start + nameOffset, f.name.c_str(), f.name.size() + 1);
        // The link is written into the previous record only when a successor really fits, so the
        // last record keeps 0 and ends the chain.
        if (done) {
            ULONG delta = (ULONG)(start - prev);
            std::memcpy(out + prev, &delta, 4);
        }
        prev = start;
        at = start + size;
        ++done;
        ++s.next;
    }
    *pcount = done;
    // Nothing delivered means either the next entry is too big for the buffer or the list is used
    // up. On overflow the position has not moved, so a stored search can be retried with a larger
    // buffer, after setting the count again.
    if (done == 0)
        return s.next < s.entries.size() ? ERROR_BUFFER_OVERFLOW : ERROR_NO_MORE_FILES;
    return NO_ERROR;
}

}  // namespace
}  // namespace dos

APIRET DosFindFirst(PCSZ pszFileSpec, PHDIR phdir, ULONG flAttribute, PVOID pfindbuf, ULONG cbBuf,
                    PULONG pcFileNames, ULONG ulInfoLevel)
{
    DOS_INJECT("DosFindFirst");
    if (!pszFileSpec || !phdir || !pfindbuf || !pcFileNames || *pcFileNames == 0)
        return ERROR_INVALID_PARAMETER;
    if (ulInfoLevel != FIL_STANDARD)
        return ERROR_INVALID_LEVEL;
    std::string spec = pszFileSpec;
    // "C:\SCANS\*.TIF" gives "C:\SCANS\" and "*.TIF", and the directory then loses its trailing
    // separator. "C:\" keeps its own because it names the root, while "C:*.TIF" becomes "C:." for
    // the drive's current directory.
    size_t cut = spec.find_last_of("\\/:");
    std::string dirPart = cut == std::string::npos ? "." : spec.substr(0, cut + 1);
    std::string pattern = cut == std::string::npos ? spec : spec.substr(cut + 1);
    if (dirPart.size() > 1 && (dirPart.back() == '\\' || dirPart.back() == '/') &&
        dirPart[dirPart.size() - 2] != ':')
        dirPart.pop_back();
    if (dirPart.size() == 2 && dirPart[1] == ':')
        dirPart += ".";
    if (pattern.empty())
        return ERROR_NO_MORE_FILES;
    dos::Resolved dir;
    if (APIRET rc = dos::Resolve(dirPart.c_str(), &dir))
        return rc;
    if (!dir.exists)
        return ERROR_PATH_NOT_FOUND;

    // The low byte lists attributes an entry may have, the next byte those it must have. 0x1010
    // puts the directory bit in both, so only directories pass.
    ULONG mayHave = flAttribute & 0x37;
    ULONG mustHave = (flAttribute >> 8) & 0x37;
    dos::Search search;
    {
        DIR *d = opendir(dir.host.c_str());
        if (!d)
            return ERROR_PATH_NOT_FOUND;
        while (struct dirent *e = readdir(d)) {
            std::string name = e->d_name;
            if (name == "." || name == ".." || name.size() >= CCHMAXPATHCOMP || name.rfind(".qmcopy-", 0) == 0 ||
                !dos::MatchOs2Wildcard(pattern, name))
                continue;
            std::string host = dir.host == "/" ? "/" + name : dir.host + "/" + name;
            struct stat st;
            // An entry that vanished since readdir, or a link whose target is gone, is left out
            // instead of failing the search.
            if (::stat(host.c_str(), &st) != 0)
                continue;
            dos::Found f;
            f.name = name;
            dos::FillStatus3(host, st, &f.fs);
            ULONG a = f.fs.attrFile;
            // Only hidden, system and directory need permission from the caller; other attributes,
            // such as read-only, never exclude an entry here.
            if ((a & mustHave) != mustHave || (a & (FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY) & ~mayHave))
                continue;
            search.entries.push_back(std::move(f));
        }
        closedir(d);
    }
    // readdir promises no order, so sorting gives callers a stable one.
    std::sort(search.entries.begin(), search.entries.end(),
              [](const dos::Found &a, const dos::Found &b) { return strcasecmp(a.name.c_str(), b.name.c_str()) < 0; });
    if (search.entries.empty()) {
        *pcFileNames = 0;
        return ERROR_NO_MORE_FILES;
    }
    APIRET rc = dos::Fill(search, pfindbuf, cbBuf, pcFileNames);
    if (rc)
        return rc;
    std::lock_guard<std::mutex> lock(dos::g_findMutex);
    HDIR h = *phdir;
    // New handles run from 2 to 0xFFFFFFEF and then wrap; the loop steps over numbers still in
    // use.
    if (h == HDIR_CREATE) {
        do {
            h = dos::g_nextHdir++;
            if (dos::g_nextHdir >= 0xFFFFFFF0u)
                dos::g_nextHdir = 2;
        } while (dos::g_searches.count(h));
    } else if (h != HDIR_SYSTEM && !dos::g_searches.count(h)) {
        return ERROR_INVALID_HANDLE;
    }
    // Passing a handle that is already open replaces its search, and the old list is released.
    dos::g_searches[h] = std::move(search);
    *phdir = h;
    return NO_ERROR;
}

APIRET DosFindNext(HDIR hDir, PVOID pfindbuf, ULONG cbfindbuf, PULONG pcFilenames)
{
    DOS_INJECT("DosFindNext");
    if (!pfindbuf || !pcFilenames || *pcFilenames == 0)
        return ERROR_INVALID_PARAMETER;
    // Held through Fill, so a concurrent close cannot destroy the search while it is being read.
    std::lock_guard<std::mutex> lock(dos::g_findMutex);
    auto it = dos::g_searches.find(hDir);
    if (it == dos::g_searches.end())
        return ERROR_INVALID_HANDLE;
    return dos::Fill(it->second, pfindbuf, cbfindbuf, pcFilenames);
}

APIRET DosFindClose(HDIR hDir)
{
    DOS_INJECT("DosFindClose");
    std::lock_guard<std::mutex> lock(dos::g_findMutex);
    return dos::g_searches.erase(hDir) ? NO_ERROR : ERROR_INVALID_HANDLE;
}
