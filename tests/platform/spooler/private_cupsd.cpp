/*
 * Runs a CUPS scheduler of its own for the tests, with configuration, spool and logs in a scratch
 * folder and a loopback port chosen at run time. The constructor lays out the folder, starts cupsd
 * and tries again on another port if the first was taken; the destructor stops it. Admin sets up
 * queues on it with lpadmin. Printed jobs are recorded as files in the out folder, and Jobs reads
 * them back by job id.
 */
#include "private_cupsd.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>
#include <iterator>
#include <fstream>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;
namespace fs = std::filesystem;

namespace qmtest {

namespace {

// Binding to port 0 lets the kernel choose, and closing frees the port again for cupsd. Gives 0 on
// failure.
int FreePort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    close(s);
    return port;
}

// Tells that someone listens on the port, not that it is our scheduler; the constructor reads the
// log for that.
bool Accepts(int port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    close(s);
    return ok;
}

}  // namespace

PrivateCupsd::PrivateCupsd() {
    // The client side must not pick a default from the caller's environment.
    unsetenv("PRINTER");
    unsetenv("LPDEST");
    const std::string d = dir_.path();
    for (const char *sub : {"sb/backend", "spool", "cache", "state", "tmp", "logs", "out"})
        fs::create_directories(d + "/" + sub);
    // ServerBin points at sb, so the system's daemons and filters are linked in while the backend
    // folder holds rec alone.
    fs::create_directory_symlink("/usr/lib/cups/daemon", d + "/sb/daemon");
    fs::create_directory_symlink("/usr/lib/cups/filter", d + "/sb/filter");
    fs::copy_file(std::string(QM_TEST_DATA) + "/spooler/rec", d + "/sb/backend/rec");
    // 0700: a scheduler running as root then runs it as root too.
    chmod((d + "/sb/backend/rec").c_str(), 0700);
    // Open to all, so that records can be written under whatever account the backend runs; set by
    // chmod because the umask would trim the mode at creation.
    chmod((d + "/out").c_str(), 0777);

    // Another test's scheduler may take the free port first; ours then runs
    // unbound while theirs answers.  Its error log says so at once: try
    // another port.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = FreePort();
        WriteFile(d + "/cupsd.conf",
                  "Listen 127.0.0.1:" + std::to_string(port_) +
                      "\nBrowsing Off\nWebInterface No\nLogLevel warn\nDefaultAuthType None\n"
                      "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                      "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n  </Limit>\n</Policy>\n");
        WriteFile(d + "/cups-files.conf",
                  "ServerRoot " + d + "\nRequestRoot " + d + "/spool\nCacheDir " + d + "/cache\nStateDir " + d +
                      "/state\nTempDir " + d + "/tmp\nServerBin " + d + "/sb\nDataDir /usr/share/cups\n"
                      "AccessLog " + d + "/logs/access_log\nErrorLog " + d + "/logs/error_log\nPageLog " + d +
                      "/logs/page_log\nFileDevice Yes\nSandboxing Relaxed\n");

        std::string conf = d + "/cupsd.conf", files = d + "/cups-files.conf";
        // With -f cupsd stays in the foreground, so pid_ is the scheduler itself and can be
        // stopped and reaped.
        std::vector<char *> argv = {const_cast<char *>("/usr/sbin/cupsd"), const_cast<char *>("-f"),
                                    const_cast<char *>("-c"), conf.data(), const_cast<char *>("-s"), files.data(),
                                    nullptr};
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            // Tells the destructor that there is no child to stop.
            pid_ = -1;
            ADD_FAILURE() << "cannot start cupsd";
            return;
        }
        if (!WaitUntil([&] { return Accepts(port_); }))
            ADD_FAILURE() << "cupsd does not answer on port " << port_;
        // The answer may have come from another scheduler; the pause gives ours time to log its
        // failed bind.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::ifstream log(d + "/logs/error_log");
        std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        if (text.find("Unable to open listen socket") == std::string::npos)
            break;
        kill(pid_, SIGTERM);
        int status;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        // The old message would make the next attempt look failed too.
        fs::remove(d + "/logs/error_log");
    }
}

PrivateCupsd::~PrivateCupsd() {
    if (pid_ > 0) {
        // The wait ends before the members are destroyed, so the folder is still there while cupsd
        // shuts down.
        kill(pid_, SIGTERM);
        int status;
        waitpid(pid_, &status, 0);
    }
}

int PrivateCupsd::Admin(std::vector<std::string> args) {
    // Directs lpadmin to the private scheduler rather than the default one.
    args.insert(args.begin(), {"lpadmin", "-h", server()});
    return Run(args);
}

std::map<int, RecordedJob> PrivateCupsd::Jobs() const {
    std::map<int, RecordedJob> jobs;
    for (auto &entry : fs::directory_iterator(dir_.path() + "/out")) {
        if (entry.path().extension() != ".args")
            continue;
        // 12.args gives id 12, with one argument on each line; its data is in 12.data and stays
        // empty if that file is missing.
        int id = std::atoi(entry.path().stem().c_str());
        RecordedJob job;
        std::istringstream lines(ReadFile(entry.path()));
        for (std::string line; std::getline(lines, line);)
            job.args.push_back(line);
        job.data = ReadFile((fs::path(dir_.path()) / "out" / (std::to_string(id) + ".data")).string());
        jobs[id] = std::move(job);
    }
    return jobs;
}

}  // namespace qmtest
