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

// Lines end in LF or CR LF; a Ctrl-Z ends the file, as the text-mode
// readers of the system do.  Lines are kept whole, whatever their length.
LONG ReadConfigLine(FILE *pf, std::string *pLine)
{
    pLine->clear();
    int c = fgetc(pf);
    if (c == EOF || c == 0x1A)
        return -1;
    while (c != EOF && c != 0x1A && c != '\n') {
        pLine->push_back((char)c);
        c = fgetc(pf);
    }
    if (c == 0x1A)
        ungetc(c, pf);
    if (c == '\n' && !pLine->empty() && pLine->back() == '\r')
        pLine->pop_back();
    return 0;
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

// True when the directory is one whole entry of the line's list (after its
// "KEY="): C:\QUILLMAR2 does not count as C:\QUILLMAR.
BOOL ConfigLineHasPathEntry(PCSZ pszDir, ULONG iLine)
{
    if (iLine >= cConfigLines || aConfigLines[iLine].fDeleted)
        return FALSE;
    const std::string &s = aConfigLines[iLine].text;
    size_t start = s.find('=');
    start = start == std::string::npos ? 0 : start + 1;
    size_t n = strlen(pszDir);
    while (start <= s.size()) {
        size_t end = s.find(';', start);
        if (end == std::string::npos)
            end = s.size();
        if (end - start == n && SameAt(s, start, pszDir, n))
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

// The new file is written beside the old one and put in its place only when
// it is complete, so a failed write leaves CONFIG.SYS as it was.
LONG WriteConfigSys(PCSZ pszFile)
{
    std::string temp = pszFile;
    size_t cut = temp.find_last_of("\\:");
    temp = (cut == std::string::npos ? std::string() : temp.substr(0, cut + 1)) + "CONFIG.QM~";
    FILE *pf = dos::DosFOpen(temp.c_str(), "wb");
    if (!pf)
        return -1;
    LONG rc = 0;
    for (const CONFIGLINE &line : aConfigLines) {
        if (line.fDeleted)
            continue;
        if (fwrite(line.text.data(), 1, line.text.size(), pf) != line.text.size()) {
            rc = -2;
            break;
        }
        if (fwrite("\r\n", 1, 2, pf) != 2) {
            rc = -3;
            break;
        }
    }
    if (rc == 0 && fputc(0x1A, pf) == EOF)
        rc = -4;
    if (rc == 0 && fflush(pf) != 0)
        rc = -4;
    if (fclose(pf) != 0 && rc == 0)
        rc = -4;
    if (rc == 0 && dos::ReplaceFile(temp.c_str(), pszFile) != NO_ERROR)
        rc = -1;
    if (rc != 0)
        DosDelete(temp.c_str());
    return rc;
}
