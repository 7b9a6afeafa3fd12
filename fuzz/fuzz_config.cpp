// The platform configuration parser.
#include "dos/config.h"

#include <cstdint>
#include <string>

// Hands the input bytes, embedded NULs included, to the parser as text and drops the result.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    dos::PlatformConfig cfg = dos::PlatformConfig::FromText(text, "/tmp");
    (void)cfg;
    return 0;
}
