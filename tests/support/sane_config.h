// A private SANE configuration that knows only SANE's `test` backend, with a
// bed long enough for Legal paper (356 mm; the backend's default limit is
// 200 mm).  Test programs run side by side and share the folder, so each
// file is written aside and renamed into place whole: a backend starting in
// another program never reads a half-written test.conf and its default bed.
#pragma once

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>

namespace sanetest {

inline bool TestBackendPresent()
{
    namespace fs = std::filesystem;
    for (const char *dir : {"/usr/lib/x86_64-linux-gnu/sane", "/usr/lib/aarch64-linux-gnu/sane", "/usr/lib/sane",
                            "/usr/local/lib/sane"}) {
        const fs::path lib = fs::path(dir) / "libsane-test.so.1";
        if (!fs::exists(lib))
            continue;
        // Kept loaded past SANE's sane_exit, so that the leak checker of the
        // sanitizer build can still name the backend's own allocations.
        dlopen(lib.c_str(), RTLD_LAZY | RTLD_NODELETE);
        return fs::exists("/etc/sane.d/test.conf");
    }
    return false;
}

// Points SANE_CONFIG_DIR at <test output>/<folder>; false without the backend.
inline bool InstallTestConfig(const char *folder)
{
    namespace fs = std::filesystem;
    if (!TestBackendPresent())
        return false;
    const char *out = std::getenv("QM_TEST_OUT");
    const fs::path dir = fs::path(out ? out : "/tmp") / folder;
    fs::create_directories(dir);
    auto put = [&](const char *name, const std::string &text) {
        const fs::path aside = dir / (std::string(name) + "." + std::to_string(getpid()));
        std::ofstream(aside) << text;
        fs::rename(aside, dir / name);
    };
    std::ifstream in("/etc/sane.d/test.conf");
    std::stringstream conf;
    conf << in.rdbuf();
    put("dll.conf", "test\n");
    put("test.conf", std::regex_replace(conf.str(), std::regex("geometry_max[^\n]*"), "geometry_max 400.0"));
    setenv("SANE_CONFIG_DIR", dir.c_str(), 1);
    return true;
}

}  // namespace sanetest
