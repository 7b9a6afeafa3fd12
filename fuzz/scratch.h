// The scratch file or folder of a fuzz target.  Under TMPDIR (each run of
// scripts/run-fuzz.sh has a folder of its own) the name is the same in every
// run: the path is compared and copied by the code under test, and a path
// that changed with the process id would make a fixed-seed search take
// other turns.  Without TMPDIR the process id keeps runs apart in /tmp.
#pragma once

#include <cstdlib>
#include <string>
#include <unistd.h>

inline std::string FuzzScratchPath(const char *name)
{
    const char *tmp = std::getenv("TMPDIR");
    if (tmp && *tmp) return std::string(tmp) + "/" + name;
    return std::string("/tmp/") + name + "-" + std::to_string(::getpid());
}
