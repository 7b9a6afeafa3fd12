// The settings file reader: a file of the record's size, whatever its bytes,
// is read and made safe to use (a file of another size asks the user first,
// so the input is cut or padded to the record's size).
#include "copier/settings.h"
#include "scratch.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// libFuzzer reads its arguments after the initialiser, which changes folder:
// a relative corpus, input or artifact path given on the command line must
// still name what it named.
std::string Absolute(const char *path)
{
    if (!*path || *path == '/') return path;
    char cwd[4096];
    return std::string(getcwd(cwd, sizeof cwd) ? cwd : ".") + "/" + path;
}

void AbsolutePathArguments(int *argc, char ***argv)
{
    static std::vector<std::string> args;
    static std::vector<char *> ptrs;
    static const char *const kPathFlags[] = {"-artifact_prefix=", "-exact_artifact_path=", "-dict=", "-features_dir=",
                                             "-merge_control_file="};
    for (int i = 0; i < *argc; ++i) {
        std::string a = (*argv)[i];
        if (i > 0 && a[0] != '-') a = Absolute(a.c_str());
        for (const char *flag : kPathFlags)
            if (a.rfind(flag, 0) == 0) a = flag + Absolute(a.c_str() + std::strlen(flag));
        args.push_back(a);
    }
    for (std::string &a : args) ptrs.push_back(a.data());
    ptrs.push_back(nullptr);
    *argv = ptrs.data();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    AbsolutePathArguments(argc, argv);
    // The file is found in the current folder.
    std::string dir = FuzzScratchPath("qm-fuzz-settings");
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
