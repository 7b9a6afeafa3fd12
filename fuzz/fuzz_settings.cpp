// The settings file reader: a file of the record's size, whatever its bytes,
// is read and made safe to use (a file of another size asks the user first,
// so the input is cut or padded to the record's size).
#include "copier/settings.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The file is found in the current folder.
    const char *tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/qm-fuzz-settings-" + std::to_string(::getpid());
    mkdir(dir.c_str(), 0700);
    return chdir(dir.c_str());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<uint8_t> record(sizeof(SETTINGS), 0);
    std::copy(data, data + std::min(size, record.size()), record.begin());
    FILE *f = std::fopen(SETTINGS_FILE, "wb");
    if (!f) return 0;
    std::fwrite(record.data(), 1, record.size(), f);
    std::fclose(f);
    LoadSettings(0);
    return 0;
}
