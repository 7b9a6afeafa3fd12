/*
 * Runs a command as a child, measures it, and reduces repeated timings to a minimum and a median.
 * Spawn sets up the environment and output in the forked child, drains the pipe if there is one,
 * then reaps the child.
 */
#include "procs.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

Run Spawn(const std::vector<std::string> &argv, const Env &env, bool capture, const std::string &errLog)
{
    Run r;
    int pipefd[2] = {-1, -1};
    if (capture && pipe(pipefd) != 0) return r;
    // Taken before the fork, so wall time includes starting the program.
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid < 0) return r;
    if (pid == 0) {
        // Changed in the child only; the caller's environment stays as it was.
        for (const auto &e : env) {
            if (e.second.empty()) unsetenv(e.first.c_str());
            else setenv(e.first.c_str(), e.second.c_str(), 1);
        }
        int err = open(errLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (err >= 0) dup2(err, 2);
        if (capture) {
            dup2(pipefd[1], 1);
            close(pipefd[0]);
            close(pipefd[1]);
        } else {
            int null = open("/dev/null", O_WRONLY);
            if (null >= 0) dup2(null, 1);
        }
        std::vector<char *> a;
        for (const auto &s : argv) a.push_back(const_cast<char *>(s.c_str()));
        a.push_back(nullptr);
        execvp(a[0], a.data());
        // Reached only when execvp fails; _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }
    if (capture) {
        // While the parent holds a write end, read would never see the end of the output.
        close(pipefd[1]);
        char buf[4096];
        ssize_t n;
        while ((n = read(pipefd[0], buf, sizeof buf)) > 0) r.out.append(buf, size_t(n));
        close(pipefd[0]);
    }
    int status = 0;
    struct rusage ru {};
    // Waiting comes after reading, as a child facing a full pipe would never exit.
    if (wait4(pid, &status, 0, &ru) != pid) return r;
    r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.cpu = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    r.maxRssKb = ru.ru_maxrss;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

Stats Of(std::vector<double> v)
{
    Stats s;
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    s.min = v.front();
    // An even count averages the middle two: 1, 2, 3, 4 gives 2.5.
    s.median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    return s;
}

}  // namespace bench
