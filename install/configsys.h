// The CONFIG.SYS line editor: the whole file as a table of lines, searched,
// changed and written back.
#pragma once

#include "base/os2def.h"

#include <string>
#include <vector>

// One line of the file, without its line end.  A deleted line keeps its
// place in the table and is written as nothing.
struct CONFIGLINE {
    std::string text;
    BOOL fDeleted;
};

extern std::vector<CONFIGLINE> aConfigLines;
#define cConfigLines ((ULONG)aConfigLines.size())

LONG ReadConfigSys(PCSZ pszFile);
LONG ReadConfigLine(FILE *pf, std::string *pLine);
BOOL FindConfigLineAt(PCSZ pszText, PULONG piLine, PULONG pulPos, BOOL fWordStart, BOOL fSkipRem);
BOOL FindConfigLine(PCSZ pszText, PULONG piLine, BOOL fSkipRem);
BOOL ConfigLineContains(PCSZ pszText, ULONG iLine, PULONG pulPos, BOOL fWordStart);
BOOL ConfigLineHasPathEntry(PCSZ pszDir, ULONG iLine);
void AddDirToPathLine(PCSZ pszKey, PCSZ pszDir);
void DeleteConfigLine(ULONG iLine, BOOL fBlankAbove);
LONG AppendConfigLine(PCSZ pszText);
// FALSE when an existing file may not be written (read-only, or the user's rights).
BOOL ConfigSysWritable(PCSZ pszFile);
LONG WriteConfigSys(PCSZ pszFile);
BOOL IsRemLine(ULONG iLine);
