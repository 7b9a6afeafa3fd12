// A private CUPS scheduler on a free loopback port, with its own folders and
// a recording backend; stopped when the object goes.
#pragma once

#include "helpers.h"

#include <map>
#include <string>
#include <sys/types.h>

namespace qmtest {

struct RecordedJob {
    std::vector<std::string> args;  // job-id user title copies options [file], then PRINTER=...
    std::string data;
};

class PrivateCupsd {
public:
    PrivateCupsd();
    ~PrivateCupsd();
    bool running() const { return pid_ > 0; }
    std::string server() const { return "127.0.0.1:" + std::to_string(port_); }
    int Admin(std::vector<std::string> args);  // lpadmin against this server
    std::string deviceUri() const { return "rec:" + dir_.path() + "/out"; }
    // Jobs the backend has finished recording, by job id.
    std::map<int, RecordedJob> Jobs() const;

private:
    TempDir dir_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace qmtest
