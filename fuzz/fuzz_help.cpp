// The help library reader of the help manager.
#include "pm/pm.h"
#include "scratch.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path = FuzzScratchPath("qm-fuzz-help.hlp");
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    HELPINIT init{};
    init.cb = sizeof init;
    init.pszHelpLibraryName = const_cast<PSZ>(path.c_str());
    // No help table: the library is read, no instance is made.
    HWND h = WinCreateHelpInstance(0, &init);
    if (h) WinDestroyHelpInstance(h);
    ::unlink(path.c_str());
    return 0;
}
