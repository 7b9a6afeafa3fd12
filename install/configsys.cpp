// The CONFIG.SYS line editor.
#include "install/configsys.h"

#include "dos/dos.h"

#include <cstdio>
#include <cstring>
#include <new>

std::vector<CONFIGLINE> aConfigLines;

// Letters compare without regard to case, other bytes as they are.
static char FoldAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c;
}

static BOOL SameAt(const std::string &line, size_t pos, PCSZ pszText, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (FoldAscii(line[pos + i]) != FoldAscii(pszText[i]))
            return FALSE;
    return TRUE;
}

BOOL IsRemLine(ULONG iLine)
{
    const std::string &s = aConfigLines[iLine].text;
    return !aConfigLines[iLine].fDeleted && s.size() >= 3 && SameAt(s, 0, "REM", 3);
}

// Lines end in LF or CR LF.  The system's own editors end the file with a
// Ctrl-Z; an editor of another system may append lines after it, so a
// Ctrl-Z (with a line end right after it) ends a line, and no line is made
// of a Ctrl-Z alone.  Lines are kept whole, whatever their length.
LONG ReadConfigLine(FILE *pf, std::string *pLine)
{
    for (;;) {
        pLine->clear();
        int c = fgetc(pf);
        if (c == EOF)
            return -1;
        while (c != EOF && c != 0x1A && c != '\n') {
            pLine->push_back((char)c);
            c = fgetc(pf);
        }
        if (c == '\n' && !pLine->empty() && pLine->back() == '\r')
            pLine->pop_back();
        if (c != 0x1A)
            return 0;
        int next = fgetc(pf);
        if (next == '\r') {
            int lf = fgetc(pf);
            if (lf != '\n') {
                if (lf != EOF)
                    ungetc(lf, pf);
                ungetc(next, pf);  // a lone CR begins the next line's text
            }
        } else if (next != '\n' && next != EOF) {
            ungetc(next, pf);
        }
        if (!pLine->empty())
            return 0;
    }
}

LONG ReadConfigSys(PCSZ pszFile)
{
    FILE *pf = dos::DosFOpen(pszFile, "rb");
    if (!pf)
        return -1;
    LONG rc = 0;
    try {
        aConfigLines.clear();
        std::string line;
        while (ReadConfigLine(pf, &line) == 0)
            aConfigLines.push_back({line, FALSE});
    } catch (const std::bad_alloc &) {
        rc = -2;
    }
    fclose(pf);
    return rc;
}

BOOL ConfigLineContains(PCSZ pszText, ULONG iLine, PULONG pulPos, BOOL fWordStart)
{
    if (iLine >= cConfigLines || aConfigLines[iLine].fDeleted)
        return FALSE;
    const std::string &s = aConfigLines[iLine].text;
    size_t n = strlen(pszText);
    if (n == 0 || s.size() < n)
        return FALSE;
    // From the last possible place backwards, so a match is the last one.
    for (size_t p = s.size() - n + 1; p-- > 0;) {
        if (!SameAt(s, p, pszText, n))
            continue;
        if (fWordStart && p != 0 && s[p - 1] != ' ')
            continue;
        if (pulPos)
            *pulPos = (ULONG)p;
        return TRUE;
    }
    return FALSE;
}

BOOL FindConfigLineAt(PCSZ pszText, PULONG piLine, PULONG pulPos, BOOL fWordStart, BOOL fSkipRem)
{
    for (ULONG i = 0; i < cConfigLines; ++i) {
        if (fSkipRem && IsRemLine(i))
            continue;
        ULONG pos;
        if (ConfigLineContains(pszText, i, &pos, fWordStart)) {
            if (piLine)
                *piLine = i;
            if (pulPos)
                *pulPos = pos;
            return TRUE;
        }
    }
    return FALSE;
}

BOOL FindConfigLine(PCSZ pszText, PULONG piLine, BOOL fSkipRem)
{
    return FindConfigLineAt(pszText, piLine, nullptr, FALSE, fSkipRem);
}

// A list entry as a folder: without the blanks around it and without
// trailing backslashes ("C:\QUILLMAR\ " is C:\QUILLMAR).
static void EntryBounds(const std::string &s, size_t *pStart, size_t *pEnd)
{
    while (*pStart < *pEnd && (s[*pStart] == ' ' || s[*pStart] == '\t'))
        ++*pStart;
    while (*pEnd > *pStart && (s[*pEnd - 1] == ' ' || s[*pEnd - 1] == '\t'))
        --*pEnd;
    while (*pEnd > *pStart && s[*pEnd - 1] == '\\')
        --*pEnd;
}

// True when the directory is one whole entry of the line's list (after its
// "KEY="): C:\QUILLMAR2 does not count as C:\QUILLMAR, C:\Quillmar\ does.
BOOL ConfigLineHasPathEntry(PCSZ pszDir, ULONG iLine)
{
    if (iLine >= cConfigLines || aConfigLines[iLine].fDeleted)
        return FALSE;
    const std::string dir = pszDir;
    size_t dirStart = 0, dirEnd = dir.size();
    EntryBounds(dir, &dirStart, &dirEnd);
    const size_t n = dirEnd - dirStart;
    if (n == 0)
        return FALSE;
    const std::string &s = aConfigLines[iLine].text;
    size_t start = s.find('=');
    start = start == std::string::npos ? 0 : start + 1;
    while (start <= s.size()) {
        size_t end = s.find(';', start);
        if (end == std::string::npos)
            end = s.size();
        size_t a = start, b = end;
        EntryBounds(s, &a, &b);
        if (b - a == n && SameAt(s, a, dir.c_str() + dirStart, n))
            return TRUE;
        start = end + 1;
    }
    return FALSE;
}

void AddDirToPathLine(PCSZ pszKey, PCSZ pszDir)
{
    ULONG iLine, pos;
    if (!FindConfigLineAt(pszKey, &iLine, &pos, TRUE, TRUE))
        return;
    if (ConfigLineHasPathEntry(pszDir, iLine))
        return;
    std::string &s = aConfigLines[iLine].text;
    if (s.empty() || s.back() != ';')
        s += ';';
    s += pszDir;
    s += ';';
}

void DeleteConfigLine(ULONG iLine, BOOL fBlankAbove)
{
    if (iLine >= cConfigLines)
        return;
    aConfigLines[iLine].text.clear();
    aConfigLines[iLine].fDeleted = TRUE;
    if (!fBlankAbove)
        return;
    while (iLine > 0 && aConfigLines[iLine - 1].text.empty()) {
        --iLine;
        aConfigLines[iLine].fDeleted = TRUE;
    }
}

LONG AppendConfigLine(PCSZ pszText)
{
    try {
        aConfigLines.push_back({pszText, FALSE});
    } catch (const std::bad_alloc &) {
        return -1;
    }
    return 0;
}

BOOL ConfigSysWritable(PCSZ pszFile)
{
    HFILE hf;
    ULONG ulAction;
    APIRET rc = DosOpen(pszFile, &hf, &ulAction, 0, FILE_NORMAL, OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS,
                        OPEN_FLAGS_FAIL_ON_ERROR | OPEN_SHARE_DENYNONE | OPEN_ACCESS_WRITEONLY, nullptr);
    if (rc == ERROR_OPEN_FAILED)
        return TRUE;  // no file yet: creating it says whether that may be done
    if (rc != NO_ERROR)
        return FALSE;
    DosClose(hf);
    return TRUE;
}

// A new file beside the target under a name that nothing has: an existing
// file of the user's is never opened, let alone overwritten.
static APIRET CreateTempBeside(PCSZ pszFile, std::string *pTemp, PHFILE phf)
{
    std::string dir = pszFile;
    size_t cut = dir.find_last_of("\\:");
    dir = cut == std::string::npos ? std::string() : dir.substr(0, cut + 1);
    APIRET rc = ERROR_CANNOT_MAKE;
    for (int i = 0; i < 10; ++i) {
        *pTemp = dir + (i == 0 ? std::string("CONFIG.QM~") : "CONFIG.Q~" + std::to_string(i));
        ULONG ulAction;
        rc = DosOpen(pTemp->c_str(), phf, &ulAction, 0, FILE_NORMAL, OPEN_ACTION_FAIL_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW,
                     OPEN_FLAGS_FAIL_ON_ERROR | OPEN_SHARE_DENYREADWRITE | OPEN_ACCESS_WRITEONLY, nullptr);
        if (rc == NO_ERROR)
            return NO_ERROR;
    }
    return rc;
}

static BOOL WriteWhole(HFILE hf, const void *pv, ULONG cb)
{
    ULONG cbDone = 0;
    return cb == 0 || (DosWrite(hf, pv, cb, &cbDone) == NO_ERROR && cbDone == cb);
}

// The new file is written beside the old one and put in its place only when
// it is complete, so a failed write leaves CONFIG.SYS as it was.  Each part
// is written straight to the file, so a full disk is reported by the step
// that met it.
LONG WriteConfigSys(PCSZ pszFile)
{
    if (!ConfigSysWritable(pszFile))
        return -1;
    std::string temp;
    HFILE hf;
    if (CreateTempBeside(pszFile, &temp, &hf) != NO_ERROR)
        return -1;
    LONG rc = 0;
    for (const CONFIGLINE &line : aConfigLines) {
        if (line.fDeleted)
            continue;
        if (!WriteWhole(hf, line.text.data(), (ULONG)line.text.size())) {
            rc = -2;
            break;
        }
        if (!WriteWhole(hf, "\r\n", 2)) {
            rc = -3;
            break;
        }
    }
    // The end of the file counts as written once it is on the disk.
    if (rc == 0 && (!WriteWhole(hf, "\x1a", 1) || DosResetBuffer(hf) != NO_ERROR))
        rc = -4;
    if (DosClose(hf) != NO_ERROR && rc == 0)
        rc = -4;
    if (rc == 0 && dos::ReplaceFile(temp.c_str(), pszFile) != NO_ERROR)
        rc = -1;
    if (rc != 0)
        DosDelete(temp.c_str());
    return rc;
}
