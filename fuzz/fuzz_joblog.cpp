// The job log reader: the number of the last job in a log of any content.
#include "copier/joblog.h"

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) return 0;
    FILE *f = fmemopen(const_cast<uint8_t *>(data), size, "rb");
    if (!f) return 0;
    ReadLastJobNumber(f);
    std::fclose(f);
    return 0;
}
