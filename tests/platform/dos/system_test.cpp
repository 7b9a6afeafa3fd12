/*
 * Tests the module registry, the configuration parser, the system information calls and threads.
 * None of these tests uses the drive fixture, so those that change the registry or the loaded
 * configuration undo that themselves. The parser is mostly fed text directly, and one test goes
 * through real files to check the source name, relative roots and a missing file.
 */
#include "fixture.h"

#include <atomic>
#include <unistd.h>

namespace {

// Two separate functions have different addresses, so comparing pointers tells which entry was
// found.
void F1() {}
void F2() {}

TEST(Modules, RegistryLoadsByNameAndFindsProcedures)
{
    // The order of the list matters, because an entry's place in it is also its ordinal, counted
    // from 1.
    dos::RegisterModule("LEAD52", {{"L_InitLib", &F1}, {"L_FileInfo", &F2}});
    HMODULE h = 0, h2 = 0;
    char fail[8] = "x";
    ASSERT_EQ(DosLoadModule(fail, sizeof fail, "lead52", &h), (APIRET)NO_ERROR);
    // The folder, the extension and the letter case are ignored, so this finds the module already
    // loaded and returns the same handle.
    ASSERT_EQ(DosLoadModule(fail, sizeof fail, "C:\\QUILLMAR\\Lead52.DLL", &h2), (APIRET)NO_ERROR);
    EXPECT_EQ(h, h2);
    PFN pfn = nullptr;
    EXPECT_EQ(DosQueryProcAddr(h, 0, "L_FileInfo", &pfn), (APIRET)NO_ERROR);
    EXPECT_EQ(pfn, &F2);
    EXPECT_EQ(DosQueryProcAddr(h, 0, "l_initlib", &pfn), (APIRET)NO_ERROR);
    EXPECT_EQ(pfn, &F1);
    // With a nonzero ordinal the name may be null. Ordinal 2 is the second entry, and 3 is past
    // the end.
    EXPECT_EQ(DosQueryProcAddr(h, 2, nullptr, &pfn), (APIRET)NO_ERROR);
    EXPECT_EQ(pfn, &F2);
    EXPECT_EQ(DosQueryProcAddr(h, 3, nullptr, &pfn), (APIRET)ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(DosQueryProcAddr(h, 0, "L_Nothing", &pfn), (APIRET)ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(DosFreeModule(h), (APIRET)NO_ERROR);
    EXPECT_EQ(DosFreeModule(h2), (APIRET)NO_ERROR);
    // The two loads shared one handle and needed two frees. After those the handle is dead, so a
    // third free is refused.
    EXPECT_EQ(DosFreeModule(h), (APIRET)ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosQueryProcAddr(h, 1, nullptr, &pfn), (APIRET)ERROR_INVALID_HANDLE);
    ASSERT_EQ(DosLoadModule(fail, sizeof fail, "LEAD52", &h), (APIRET)NO_ERROR);
    dos::UnregisterModule("lead52.dll");
    // Removing the module from the registry ends its handles, even one that hasn't been freed.
    EXPECT_EQ(DosQueryProcAddr(h, 1, nullptr, &pfn), (APIRET)ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosLoadModule(fail, sizeof fail, "LEAD52", &h), (APIRET)ERROR_MOD_NOT_FOUND);
    // A long unknown name is cut to the failure buffer.
    EXPECT_EQ(DosLoadModule(fail, sizeof fail, "NOSUCHMODULE", &h), (APIRET)ERROR_MOD_NOT_FOUND);
    // The buffer holds 8 bytes, which leaves 7 characters and the terminating zero.
    EXPECT_STREQ(fail, "NOSUCHM");
}

TEST(Config, ParsesSectionsAndReportsDamagedLines)
{
    // The text mixes both kinds of line end and starts with a byte order mark, which must not
    // count as part of the first line. The order of the lines matters, since the problems are
    // checked by line number below.
    const std::string text =
        "\xEF\xBB\xBF; platform\r\n"
        "[drives]\r\n"
        "D = /srv/scans\r\n"
        "e:=rel/dir\n"
        "DD=/bad\n"
        "[spooler]\n"
        "backend=cups\n"
        "server = 127.0.0.1:8631\n"
        "this line has no equals sign\n"
        "=novalue\n"
        "[scanners\n"
        "LOST=sane:test:0\n"
        "[Scanners]\n"
        "HPDEMO=\n"
        "SCAN2 = sane:test:1\n"
        "[system]\n"
        "boot=D\n"
        "[ports]\n"
        "LPT1=file:/tmp/lpt1.prn\n"
        "# done\n";
    dos::PlatformConfig cfg = dos::PlatformConfig::FromText(text, "/etc/qm");
    EXPECT_EQ(cfg.DriveRoot('C'), "");  // the file's [drives] has no C:
    EXPECT_EQ(cfg.DriveRoot('d'), "/srv/scans");
    // A relative root is joined to the folder passed as the second argument.
    EXPECT_EQ(cfg.DriveRoot('E'), "/etc/qm/rel/dir");
    EXPECT_EQ(cfg.DriveRoot('F'), "");
    EXPECT_EQ(cfg.Get("SPOOLER", "Backend"), "cups");
    EXPECT_EQ(cfg.Get("spooler", "server"), "127.0.0.1:8631");
    EXPECT_EQ(cfg.Get("spooler", "directory", "/default"), "/default");
    EXPECT_EQ(cfg.Get("ports", "lpt1"), "file:/tmp/lpt1.prn");
    EXPECT_EQ(cfg.BootDrive(), 'D');
    auto scanners = cfg.Section("scanners");
    ASSERT_EQ(scanners.size(), 1u);  // HPDEMO only as the file lists it: empty
    EXPECT_EQ(scanners[0], (dos::PlatformConfig::Entry{"SCAN2", "sane:test:1"}));
    EXPECT_FALSE(cfg.Has("scanners", "LOST"));

    std::vector<int> lines;
    for (auto &p : cfg.Problems())
        lines.push_back(p.line);
    EXPECT_EQ(lines, (std::vector<int>{5, 9, 10, 11, 12}));

    dos::PlatformConfig defaults;
    EXPECT_EQ(defaults.Get("scanners", "hpdemo"), "simulator");
    EXPECT_EQ(defaults.Get("spooler", "backend"), "directory");
    EXPECT_EQ(defaults.BootDrive(), 'C');
    EXPECT_TRUE(defaults.Problems().empty());
}

// The embedded defaults fill only the sections the file does not have.
TEST(Config, ASectionOfTheFileReplacesItsDefaults)
{
    const std::string home = std::getenv("HOME");
    struct Case {
        const char *text;
        std::vector<dos::PlatformConfig::Entry> scanners;
        std::string driveC;
        std::string backend;
        char boot;
    };
    // Defaults are replaced by whole sections, not by single keys. A [drives] section with just D:
    // therefore leaves C: empty, and a [spooler] section without a backend yields an empty one.
    // The boot drive is still C: when [system] is there but empty.
    const Case cases[] = {
        {"", {{"HPDEMO", "simulator"}}, home, "directory", 'C'},
        {"[simulator]\nfeeder=3\n", {{"HPDEMO", "simulator"}}, home, "directory", 'C'},
        {"[scanners]\nSCAN2 = sane:test:0\n", {{"SCAN2", "sane:test:0"}}, home, "directory", 'C'},
        {"[SCANNERS]\nSCAN2 = sane:test:0\nHPDEMO = simulator\n",
         {{"SCAN2", "sane:test:0"}, {"HPDEMO", "simulator"}}, home, "directory", 'C'},
        {"[scanners]\n; none at all\n", {}, home, "directory", 'C'},
        {"[drives]\nD = /srv\n", {{"HPDEMO", "simulator"}}, "", "directory", 'C'},
        {"[spooler]\nserver = localhost:631\n[system]\n", {{"HPDEMO", "simulator"}}, home, "", 'C'},
        // A section named twice is one section.
        {"[scanners]\nA = simulator\n[ports]\nLPT1 = file:/x\n[scanners]\nB = simulator\n",
         {{"A", "simulator"}, {"B", "simulator"}}, home, "directory", 'C'},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        dos::PlatformConfig cfg = dos::PlatformConfig::FromText(c.text, "/etc/qm");
        EXPECT_EQ(cfg.Section("scanners"), c.scanners);
        EXPECT_EQ(cfg.DriveRoot('C'), c.driveC);
        EXPECT_EQ(cfg.Get("spooler", "backend"), c.backend);
        EXPECT_EQ(cfg.BootDrive(), c.boot);
        EXPECT_TRUE(cfg.Problems().empty());
    }
}

TEST(Config, LoadsFromAFileAndSurvivesAMissingOne)
{
    // The process number keeps test programs running at the same time out of each other's folder.
    std::string dir = std::filesystem::temp_directory_path().string() + "/qm-dos-config-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/p.conf") << "[system]\nboot=E\n[drives]\nC=.\n";
    const dos::PlatformConfig &cfg = dos::LoadConfigFrom(dir + "/p.conf");
    EXPECT_EQ(cfg.Source(), dir + "/p.conf");
    // The relative root is joined as written, so the trailing dot stays.
    EXPECT_EQ(cfg.DriveRoot('C'), dir + "/.");
    ULONG boot = 0;
    ASSERT_EQ(DosQuerySysInfo(QSV_BOOT_DRIVE, QSV_BOOT_DRIVE, &boot, sizeof boot), (APIRET)NO_ERROR);
    // The boot drive is reported as a number counted from A: as 1, so E gives 5.
    EXPECT_EQ(boot, 5u);
    const dos::PlatformConfig &missing = dos::LoadConfigFrom(dir + "/none.conf");
    // A file that can't be found is reported as a problem, and the defaults apply.
    EXPECT_EQ(missing.Problems().size(), 1u);
    EXPECT_EQ(missing.BootDrive(), 'C');
    EXPECT_EQ(cfg.BootDrive(), 'E');  // the earlier one is still valid
    dos::ResetConfigForTests();
    std::filesystem::remove_all(dir);
}

TEST(SysInfo, RangesAndBufferSizes)
{
    ULONG v[3];
    ASSERT_EQ(DosQuerySysInfo(QSV_VERSION_MAJOR, QSV_VERSION_REVISION, v, sizeof v), (APIRET)NO_ERROR);
    EXPECT_EQ(v[0], 20u);
    // Three values are requested, and 8 bytes can't hold them.
    EXPECT_EQ(DosQuerySysInfo(QSV_VERSION_MAJOR, QSV_VERSION_REVISION, v, 8), (APIRET)ERROR_BUFFER_OVERFLOW);
    // Indexes start at 1, and the first may not be greater than the last.
    EXPECT_EQ(DosQuerySysInfo(0, 1, v, sizeof v), (APIRET)ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosQuerySysInfo(2, 1, v, sizeof v), (APIRET)ERROR_INVALID_PARAMETER);
    DATETIME dt;
    ASSERT_EQ(DosGetDateTime(&dt), (APIRET)NO_ERROR);
    EXPECT_GE(dt.year, 2024);
    EXPECT_GE(dt.month, 1);
    EXPECT_LE(dt.month, 12);
}

// Both workers may add at the same moment, so the sum has to be atomic.
std::atomic<int> g_sum{0};
void Worker(ULONG_PTR arg)
{
    g_sum += (int)*(int *)arg;
    // Ends just the calling thread. If it came back, the sum checked by the test would be 1000 too
    // high for each worker.
    DosExit(EXIT_THREAD, 0);
    g_sum += 1000;  // never reached
}

TEST(Threads, CreateWaitAndExitThread)
{
    // The threads read these locals through their addresses, so the test must wait for both before
    // it returns.
    int a = 5, b = 7;
    TID t1 = 0, t2 = 0;
    ASSERT_EQ(DosCreateThread(&t1, Worker, (ULONG_PTR)&a, CREATE_READY, 16384), (APIRET)NO_ERROR);
    ASSERT_EQ(DosCreateThread(&t2, Worker, (ULONG_PTR)&b, CREATE_READY | STACK_COMMITTED, 16384), (APIRET)NO_ERROR);
    EXPECT_NE(t1, t2);
    EXPECT_GT(t1, 1u);
    // The wait takes a pointer to the thread number, so it is given a copy.
    TID w = t1;
    APIRET rc = DosWaitThread(&w, DCWW_WAIT);
    EXPECT_TRUE(rc == NO_ERROR || rc == ERROR_INVALID_THREADID);  // it may already be gone
    w = t2;
    rc = DosWaitThread(&w, DCWW_WAIT);
    EXPECT_TRUE(rc == NO_ERROR || rc == ERROR_INVALID_THREADID);
    // The sum is 5 + 7, which shows that each worker ran once with its own argument.
    EXPECT_EQ(g_sum.load(), 12);
    EXPECT_EQ(DosCreateThread(&t1, nullptr, 0, 0, 0), (APIRET)ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosBeep(1200, 750), (APIRET)NO_ERROR);
    EXPECT_EQ(DosSleep(1), (APIRET)NO_ERROR);
}

}  // namespace
