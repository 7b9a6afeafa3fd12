// Every loader of the imaging layer: the input is a file handed to
// L_FileInfo and L_LoadFile, which find its format by its bytes.
#include "imaging/l_lib.h"
#include "scratch.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

std::string ScratchFile()
{
    return FuzzScratchPath("qm-fuzz-imaging");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    L_InitLib(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path = ScratchFile();
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    IMGFILEINFO fi{};
    L_FileInfo(path.c_str(), &fi);
    IMGBITMAP bmp{};
    if (L_LoadFile(path.c_str(), &bmp, 0, ORDER_BGR, LOADFILE_ALLOCATE | LOADFILE_STORE, nullptr, nullptr) == 1)
        L_FreeBitmap(&bmp);
    ::unlink(path.c_str());
    return 0;
}
