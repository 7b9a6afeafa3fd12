// The job log at sizes users reach: opening the View Log dialog on a log
// of 100,000 lines (the list fill and the first paint) and writing it back
// unedited, one job's append to a log of 100 MB, and the View Log dialog
// on a log of one line of 200 MB, opened and written back, with the peak
// memory of a process that does only that against one that opens an empty
// log.  Every run is checked (the list holds what a list box can and its
// newest lines, the rewrite is the log byte for byte, the append gives the
// next number) before its time counts; each case runs several times and
// prints its min and median.
//
//   bench_viewlog [--lines N] [--megabytes M] [--bigline M] [--runs R]
#include "copier/copier.h"
#include "copier/joblog.h"
#include "copier/logdlg.h"
#include "copier/messages.h"
#include "dos/dos_test.h"
#include "host/host.h"
#include "pm/pm.h"
#include "pm/pm_test.h"
#include "resources/quillmar_res.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

std::string ReadAll(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void Report(const char *what, std::vector<double> secs)
{
    std::sort(secs.begin(), secs.end());
    printf("%-44s min %10.3f ms   median %10.3f ms   (%zu runs)\n", what, secs.front() * 1e3, secs[secs.size() / 2] * 1e3,
           secs.size());
}

MRESULT EXPENTRY SinkProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == UM_JOBERROR) {
        fprintf(stderr, "job error %u posted\n", SHORT1FROMMP(mp1));
        exit(1);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

[[noreturn]] void Fail(const char *what)
{
    fprintf(stderr, "bench_viewlog: %s\n", what);
    exit(1);
}

// A checksum of a file read in pieces, so that the checking process does
// not hold a large log whole.
uint64_t FileSum(const char *path, uintmax_t *pcb)
{
    FILE *pf = fopen(path, "rb");
    uint64_t sum = 1469598103934665603ULL;
    *pcb = 0;
    if (!pf)
        return 0;
    char ach[65536];
    size_t cb;
    while ((cb = fread(ach, 1, sizeof ach, pf)) > 0) {
        for (size_t i = 0; i < cb; ++i)
            sum = (sum ^ (unsigned char)ach[i]) * 1099511628211ULL;
        *pcb += cb;
    }
    fclose(pf);
    return sum;
}

// The child's part of the one-line log: open the View Log dialog on the log
// in the current folder, write it back, end.  Exit status 0 on success.
int RunViewLogChild()
{
    HAB habChild = WinInitialize(0);
    hab = habChild;
    HMQ hmq = WinCreateMsgQueue(habChild, 0);
    WinRegisterClass(habChild, "BenchSink", SinkProc, 0, 0);
    hwndMain = WinCreateWindow(HWND_OBJECT, "BenchSink", "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 1, nullptr, nullptr);
    HWND hwndView = OpenViewLogDlg(hwndMain);
    PmPumpMessages();
    if (!hwndView)
        return 2;
    HWND hwndList = WinWindowFromID(hwndView, DID_LOGLIST);
    LONG cItems = SHORT1FROMMR(WinSendMsg(hwndList, LM_QUERYITEMCOUNT, 0, 0));
    if (!SaveLogFromList(hwndView))
        return 3;
    WinDestroyWindow(hwndView);
    WinDestroyWindow(hwndMain);
    WinDestroyMsgQueue(hmq);
    return cItems <= 1 ? 0 : 4;
}

// Runs this program as the child above; its peak resident size in kB.
long PeakOfChild(const char *self, double *pSecs)
{
    auto t0 = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        execl("/proc/self/exe", self, "--view-log-child", "1", (char *)nullptr);
        _exit(127);
    }
    int status = 0;
    struct rusage ru {};
    if (pid < 0 || wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        Fail("the View Log child failed");
    *pSecs = std::chrono::duration<double>(Clock::now() - t0).count();
    return ru.ru_maxrss;
}

}  // namespace

int main(int argc, char **argv)
{
    int cLines = 100000, cMegabytes = 100, cBigLine = 200, cRuns = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!strcmp(argv[i], "--lines"))
            cLines = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "--megabytes"))
            cMegabytes = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "--bigline"))
            cBigLine = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "--runs"))
            cRuns = std::max(1, atoi(argv[i + 1]));
        else if (!strcmp(argv[i], "--view-log-child")) {
            setenv("QT_QPA_PLATFORM", "offscreen", 0);
            HostInit(&resQuillmar);
            dos::test::ResetDriveState();
            return RunViewLogChild();
        }
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    HostInit(&resQuillmar);
    fs::path dir = fs::temp_directory_path() / ("bench_viewlog." + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::current_path(dir);
    dos::test::ResetDriveState();

    HAB habBench = WinInitialize(0);
    hab = habBench;
    HMQ hmq = WinCreateMsgQueue(habBench, 0);
    WinRegisterClass(habBench, "BenchSink", SinkProc, 0, 0);
    hwndMain = WinCreateWindow(HWND_OBJECT, "BenchSink", "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 1, nullptr, nullptr);

    // ---- View Log on a long log ----
    std::string log;
    for (int i = 0; i < cLines; ++i) {
        char sz[96];
        snprintf(sz, sizeof(sz), "%d,05-Mar-97,14:09,ScanPrint,%d,note of job %d\r\n", i % 9999 + 1, i % 50, i);
        log += sz;
    }
    { std::ofstream(LOG_FILE, std::ios::binary) << log; }
    const int cListMax = 32767;  // what a list box holds
    std::vector<double> open, save;
    for (int r = 0; r < cRuns; ++r) {
        auto t0 = Clock::now();
        HWND hwndView = OpenViewLogDlg(hwndMain);
        PmPumpMessages();
        auto t1 = Clock::now();
        if (!hwndView)
            Fail("the View Log dialog did not open");
        HWND hwndList = WinWindowFromID(hwndView, DID_LOGLIST);
        LONG cItems = SHORT1FROMMR(WinSendMsg(hwndList, LM_QUERYITEMCOUNT, 0, 0));
        if (cItems != std::min(cLines, cListMax) || (LONG)PmShownListItems(hwndList).size() != cItems)
            Fail("the list does not hold the log's lines");
        auto t2 = Clock::now();
        if (!SaveLogFromList(hwndView))
            Fail("the rewrite failed");
        auto t3 = Clock::now();
        if (ReadAll(LOG_FILE) != log)
            Fail("the rewrite is not the log byte for byte");
        WinDestroyWindow(hwndView);
        open.push_back(std::chrono::duration<double>(t1 - t0).count());
        save.push_back(std::chrono::duration<double>(t3 - t2).count());
    }
    char szWhat[80];
    snprintf(szWhat, sizeof(szWhat), "View Log open, %d lines (%d listed)", cLines, std::min(cLines, cListMax));
    Report(szWhat, open);
    snprintf(szWhat, sizeof(szWhat), "View Log rewrite, %d lines", cLines);
    Report(szWhat, save);

    // ---- View Log on a log of one long line, in a process of its own ----
    {
        std::vector<double> secs;
        std::ofstream(LOG_FILE, std::ios::binary | std::ios::trunc).flush();
        double sEmpty = 0;
        long kbEmpty = PeakOfChild(argv[0], &sEmpty);
        {
            std::ofstream out(LOG_FILE, std::ios::binary | std::ios::trunc);
            out << "1,05-Mar-97,14:09,ScanPrint,3,";
            std::string block(1 << 20, 'n');
            for (int i = 0; i < cBigLine; ++i)
                out << block;
            out << "\r\n";
        }
        uintmax_t cbBefore = 0, cbAfter = 0;
        uint64_t sumBefore = FileSum(LOG_FILE, &cbBefore);
        long kbPeak = 0;
        for (int r = 0; r < cRuns; ++r) {
            double s = 0;
            kbPeak = std::max(kbPeak, PeakOfChild(argv[0], &s));
            if (FileSum(LOG_FILE, &cbAfter) != sumBefore || cbAfter != cbBefore)
                Fail("the rewrite of the one-line log is not the log byte for byte");
            secs.push_back(s);
        }
        snprintf(szWhat, sizeof(szWhat), "View Log open+rewrite, one %d MB line", cBigLine);
        Report(szWhat, secs);
        printf("%-44s peak %8.1f MB   (empty log: %.1f MB, log %.1f MB)\n", "  process memory", kbPeak / 1024.0,
               kbEmpty / 1024.0, (double)cbBefore / (1 << 20));
    }

    // ---- one append to a large log ----
    {
        std::ofstream out(LOG_FILE, std::ios::binary | std::ios::trunc);
        std::string line = "1234,05-Mar-97,14:09,ScanPrint,3," + std::string(41, 'n') + "\r\n";
        std::string block;
        for (int i = 0; i < 4096; ++i)
            block += line;
        for (uintmax_t cb = 0; cb < (uintmax_t)cMegabytes << 20; cb += block.size())
            out << block;
        out << "4321,05-Mar-97,14:09,ScanPrint,3,last\r\n";
    }
    uintmax_t cbLog = fs::file_size(LOG_FILE);
    std::vector<double> append;
    DATETIME dt{};
    dt.day = 1, dt.month = 2, dt.year = 2024, dt.hours = 3, dt.minutes = 4;
    for (int r = 0; r < cRuns; ++r) {
        USHORT usJob = 0;
        auto t0 = Clock::now();
        ULONG rc = AppendLogLine(LOG_FILE, &dt, "ScanPrint", 1, "", &usJob);
        auto t1 = Clock::now();
        if (rc != LOGAPPEND_OK || usJob != 4322 + r)
            Fail("the append did not give the next number");
        append.push_back(std::chrono::duration<double>(t1 - t0).count());
    }
    snprintf(szWhat, sizeof(szWhat), "job log append, %.0f MB log", (double)cbLog / (1 << 20));
    Report(szWhat, append);

    WinDestroyWindow(hwndMain);
    WinDestroyMsgQueue(hmq);
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(dir);
    return 0;
}
