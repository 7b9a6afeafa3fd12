// Running a program as a child process and measuring it: wall time, CPU
// time (user + system) and its maximum resident size, from wait4.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace bench {

struct Run {
    bool ok = false;
    double wall = 0, cpu = 0;  // seconds
    long maxRssKb = 0;
    std::string out;           // its standard output, when asked for
};

// name = value to set; an empty value unsets the variable.
using Env = std::vector<std::pair<std::string, std::string>>;

// Runs argv[0] (searched in PATH) with the environment changed by env;
// standard error goes to errLog (appended), standard output to out when
// capture, else to /dev/null.
Run Spawn(const std::vector<std::string> &argv, const Env &env, bool capture, const std::string &errLog);

struct Stats {
    double min = 0, median = 0;
};
Stats Of(std::vector<double> v);

}  // namespace bench
