// Splitting "X:\DIR" into a drive number and the rest.
#include "common/common.h"

#include <cctype>
#include <cstdio>

ULONG SplitDrivePath(PCSZ pszPath, PULONG pulDrive, PSZ pszRest, ULONG cbRest)
{
    if (!pszPath || !isalpha((unsigned char)pszPath[0]) || pszPath[1] != ':')
        return 1;
    if (pulDrive)
        *pulDrive = (ULONG)(toupper((unsigned char)pszPath[0]) - '@');
    if (pszRest && cbRest > 0)
        snprintf(pszRest, cbRest, "%s", pszPath + 2);
    return 0;
}
