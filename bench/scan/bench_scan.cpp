// Scan passes of ten US Letter pages through the copier's own scan thread
// (set-up, page loop, page files "Quill%3.3hu.TMP" in format 74) from the
// HPDEMO simulator and from SANE's `test` backend through the SANE bridge,
// beside `scanimage -d test` writing the same pages to PNM files.
//
// Each case runs in a child process of its own, so that its peak resident
// memory (getrusage ru_maxrss) is its own.  The one-second pause the page
// loop makes after each sheet is skipped (a test clock), so the figures are
// the work alone.
//
//   bench_scan [--pages N] [--keep]
#include "copier/copier.h"
#include "copier/errors.h"
#include "copier/job.h"
#include "copier/messages.h"
#include "copier/scan.h"
#include "copier/settings.h"
#include "dos/device.h"
#include "dos/dos.h"
#include "dos/dos_test.h"
#include "host/host.h"
#include "resources/quillmar_res.h"
#include "scanner/scanner.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Case {
    const char *name;
    enum { Copier, ScanImage } road;
    const char *device;  // copier: device name; scanimage: SANE device
    USHORT usDataType, usBits, usRes;
    bool pcl;   // a copy in PCL5 mode: the pages are written as PCL, as the copy settings' default gives
};

struct Result {
    bool ran;
    char note[160];
    double seconds;
    long maxrssKb;   // whole child at the end
    long baseKb;     // after start-up, before the pass (copier roads)
    int pages;
    double mbWritten;
    int errors;
};

int cPagesWanted = 10;
bool fKeep = false;
fs::path saneDir;

long MaxRssKb(int who)
{
    struct rusage ru{};
    getrusage(who, &ru);
    return ru.ru_maxrss;
}

// Sizes of the files in dir whose names start with prefix.
double MbIn(const fs::path &dir, const std::string &prefix, int *pcFiles)
{
    double mb = 0;
    *pcFiles = 0;
    for (const auto &e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind(prefix, 0) == 0) {
            mb += (double)e.file_size() / 1e6;
            ++*pcFiles;
        }
    return mb;
}

bool SaneTestBackendPresent()
{
    for (const char *dir : {"/usr/lib/x86_64-linux-gnu/sane", "/usr/lib/aarch64-linux-gnu/sane", "/usr/lib/sane",
                            "/usr/local/lib/sane"})
        if (fs::exists(fs::path(dir) / "libsane-test.so.1"))
            return fs::exists("/etc/sane.d/test.conf");
    return false;
}

// A private SANE configuration: the test backend alone, a bed long enough
// for Letter.
void MakeSaneConfig(const fs::path &dir)
{
    fs::create_directories(dir);
    std::ofstream(dir / "dll.conf") << "test\n";
    std::ifstream in("/etc/sane.d/test.conf");
    std::stringstream conf;
    conf << in.rdbuf();
    std::ofstream(dir / "test.conf") << std::regex_replace(conf.str(), std::regex("geometry_max[^\n]*"),
                                                           "geometry_max 400.0");
}

int cErrors;
bool fDone;

MRESULT EXPENTRY BenchWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == UM_JOBERROR) {
        ++cErrors;
        fprintf(stderr, "job error %u value %lu\n", (unsigned)SHORT1FROMMP(mp1), (unsigned long)(uintptr_t)mp2);
        if (ErrorCarriesText(SHORT1FROMMP(mp1)))
            FreePostedText(mp2);
        return 0;
    }
    if (msg == UM_SAVINGFILE) {
        FreePostedText(mp1);
        return 0;
    }
    if (msg == UM_SCANDONE)
        fDone = true;
    if (msg >= WM_USER && msg <= WM_USER + 28)
        return 0;
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// The copier road: one scan pass of a copy job, as StartScanThread runs it.
void RunCopier(const Case &c, const fs::path &work, Result *r)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    fs::path runtime = work / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 0);
    setenv("SANE_CONFIG_DIR", saneDir.c_str(), 1);
    fs::current_path(work);
    HostInit(&resQuillmar);
    dos::test::ResetDriveState();
    if (!SaneTestBackendPresent() && strncmp(c.device, "SANE", 4) == 0) {
        snprintf(r->note, sizeof r->note, "skipped: SANE test backend not installed");
        return;
    }
    // Both SANE names reach test:0 through its feeder of ten sheets.
    dos::AddDeviceProvider(scanner::MakeScannerProvider(
        {{"SANEBENCH", scanner::DeviceKind::Sane,
          {{"device", "test:0"}, {"source", "ADF"}, {"sane.test-picture", "Grid"}}}}));
    auto clock = std::make_shared<scanner::ManualClock>();
    scanner::SetClock(clock);
    dos::test::SetClock([clock] { return (unsigned long long)clock->Now().count(); },
                        [clock](ULONG ms) { clock->Sleep(std::chrono::milliseconds(ms)); });

    hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    (void)hmq;
    WinRegisterClass(hab, "BenchScan", BenchWndProc, 0, 0);
    hwndMain = WinCreateWindow(HWND_OBJECT, "BenchScan", "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 1, nullptr,
                               nullptr);
    memset(settingsLive.szScanner, 0, sizeof settingsLive.szScanner);
    strncpy(settingsLive.szScanner, c.device, sizeof settingsLive.szScanner - 1);
    if (strcmp(c.device, "HPDEMO") == 0) {
        if (!scanner::LoadFeeder("HPDEMO", cPagesWanted)) {
            snprintf(r->note, sizeof r->note, "HPDEMO has no feeder to load");
            return;
        }
    }

    JOBATTR *pja = (JOBATTR *)calloc(1, sizeof(JOBATTR));
    pja->usDataType = c.usDataType;
    pja->usBitsPerPixel = c.usBits;
    pja->usScaleX = pja->usScaleY = 100;
    pja->usResX = pja->usResY = c.usRes;
    pja->usQuality = 1;
    pja->cCopies = 1;
    pja->chInput = JOBIN_SCANNER;
    pja->chOutput = JOBOUT_PRINT;
    // As SetJobDefaults gives for a page that is not a negative.
    pja->fPcl = c.pcl;
    pja->fInvert = c.pcl ? 0 : 1;
    strcpy(pja->szCurFile, TEMPFILE_FIRST);

    r->baseKb = MaxRssKb(RUSAGE_SELF);
    auto t0 = std::chrono::steady_clock::now();
    ++cJobThreads;
    TID tid = 0;
    if (DosCreateThread(&tid, ScanThread, (ULONG_PTR)pja, 0, JOB_THREAD_STACK) != 0) {
        snprintf(r->note, sizeof r->note, "DosCreateThread failed");
        return;
    }
    // The main dialog's way: a message loop until the pass reports its end.
    QMSG qmsg;
    while (!fDone && WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0))
        WinDispatchMsg(hab, &qmsg);
    DosWaitThread(&tid, DCWW_WAIT);
    auto t1 = std::chrono::steady_clock::now();
    r->seconds = std::chrono::duration<double>(t1 - t0).count();
    r->maxrssKb = MaxRssKb(RUSAGE_SELF);
    r->mbWritten = MbIn(work, "Quill", &r->pages);
    r->errors = cErrors;
    r->ran = true;
    if (strcmp(settingsLive.szScanner, c.device) != 0)
        snprintf(r->note, sizeof r->note, "fell back to %s", settingsLive.szScanner);
}

// The whole-process road: scanimage's batch mode, one PNM file per page.
void RunScanImage(const Case &c, const fs::path &work, Result *r)
{
    if (!SaneTestBackendPresent() || std::system("command -v scanimage > /dev/null 2>&1") != 0) {
        snprintf(r->note, sizeof r->note, "skipped: scanimage or the SANE test backend missing");
        return;
    }
    std::string cmd = "SANE_CONFIG_DIR='" + saneDir.string() + "' scanimage -d " + c.device +
                      " --source 'Automatic Document Feeder' --test-picture Grid" +
                      (c.usBits == 24 ? " --mode Color --depth 8" : " --mode Gray --depth 1") +
                      " --resolution " + std::to_string(c.usRes) + " -l 0 -t 0 -x 215.9 -y 279.4" +
                      " --format=pnm --batch='" + (work / "si%03d.pnm").string() +
                      "' --batch-count=" + std::to_string(cPagesWanted) + " 2> '" + (work / "si.log").string() +
                      "'";
    // SANE's test backend now and then hangs scanimage in its reader
    // thread's start (glibc's loader lock): such a run is cut off and tried
    // again, and counted.
    cmd = "timeout 60 env " + cmd;
    int cHangs = 0, rc = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        for (const auto &e : fs::directory_iterator(work))
            fs::remove(e.path());
        auto t0 = std::chrono::steady_clock::now();
        rc = std::system(cmd.c_str());
        auto t1 = std::chrono::steady_clock::now();
        r->seconds = std::chrono::duration<double>(t1 - t0).count();
        if (!(WIFEXITED(rc) && WEXITSTATUS(rc) == 124))
            break;
        ++cHangs;
    }
    r->maxrssKb = MaxRssKb(RUSAGE_CHILDREN);
    r->mbWritten = MbIn(work, "si0", &r->pages);
    r->errors = rc == 0 ? 0 : 1;
    r->ran = true;
    if (rc != 0)
        snprintf(r->note, sizeof r->note, "scanimage exit %d (see si.log)", rc);
    else if (cHangs)
        snprintf(r->note, sizeof r->note, "%d hung run(s) cut off after 60 s before this one", cHangs);
}

Result RunCase(const Case &c, const fs::path &base)
{
    fs::path work = base / c.name;
    fs::remove_all(work);
    fs::create_directories(work);
    int fd[2];
    Result r{};
    if (pipe(fd) != 0)
        return r;
    pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        Result mine{};
        if (c.road == Case::Copier)
            RunCopier(c, work, &mine);
        else
            RunScanImage(c, work, &mine);
        ssize_t n = write(fd[1], &mine, sizeof mine);
        (void)n;
        close(fd[1]);
        _exit(0);  // no static destructors of a half-started platform
    }
    close(fd[1]);
    ssize_t n = read(fd[0], &r, sizeof r);
    close(fd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (n != (ssize_t)sizeof r) {
        r = Result{};
        snprintf(r.note, sizeof r.note, "child ended without a result (status %d)", status);
    }
    if (!fKeep)
        fs::remove_all(work);
    return r;
}

}  // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--pages") == 0 && i + 1 < argc)
            cPagesWanted = atoi(argv[++i]);
        else if (strcmp(argv[i], "--keep") == 0)
            fKeep = true;
    }
    const char *out = getenv("QM_BENCH_OUT");
    fs::path base = fs::path(out ? out : fs::temp_directory_path().string()) / "bench_scan";
    fs::create_directories(base);
    saneDir = base / "sane-config";
    MakeSaneConfig(saneDir);

    const Case cases[] = {
        {"hpdemo_bw_600", Case::Copier, "HPDEMO", 0, 1, 600, false},
        {"hpdemo_bw_600_pcl", Case::Copier, "HPDEMO", 0, 1, 600, true},
        {"hpdemo_colour_300", Case::Copier, "HPDEMO", 5, 24, 300, false},
        {"sane_bw_600", Case::Copier, "SANEBENCH", 0, 1, 600, false},
        {"sane_bw_600_pcl", Case::Copier, "SANEBENCH", 0, 1, 600, true},
        {"sane_colour_300", Case::Copier, "SANEBENCH", 5, 24, 300, false},
        {"scanimage_bw_600", Case::ScanImage, "test:0", 0, 1, 600, false},
        {"scanimage_colour_300", Case::ScanImage, "test:0", 5, 24, 300, false},
    };
    printf("Scan passes of %d US Letter pages (copier: ScanThread + ScanPages into page files;\n"
           "scanimage: one whole process writing PNM files; each case in its own process)\n\n",
           cPagesWanted);
    printf("%-22s %6s %9s %8s %9s %9s %9s %6s  %s\n", "case", "pages", "seconds", "pages/s", "MB out", "MB/s",
           "peak MB", "errors", "note");
    for (const Case &c : cases) {
        Result r = RunCase(c, base);
        if (!r.ran) {
            printf("%-22s %s\n", c.name, r.note);
            continue;
        }
        char szPeak[32];
        if (r.baseKb)
            snprintf(szPeak, sizeof szPeak, "%.0f(+%.0f)", r.maxrssKb / 1024.0, (r.maxrssKb - r.baseKb) / 1024.0);
        else
            snprintf(szPeak, sizeof szPeak, "%.0f", r.maxrssKb / 1024.0);
        printf("%-22s %6d %9.3f %8.2f %9.1f %9.1f %9s %6d  %s\n", c.name, r.pages, r.seconds,
               r.pages / r.seconds, r.mbWritten, r.mbWritten / r.seconds, szPeak, r.errors, r.note);
        fflush(stdout);
    }
    printf("\npeak MB: the process's ru_maxrss; (+n) is the rise during the pass over the start-up.\n"
           "The copier's own one-second pause after each sheet is left out.\n");
    return 0;
}
