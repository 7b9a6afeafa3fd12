// Print jobs through the real spooler: the directory spool and a private
// CUPS scheduler on loopback with a recording backend.
#include "copier/copier.h"
#include "copier/errors.h"
#include "copier/messages.h"
#include "copier/print.h"
#include "copier/settings.h"

#include "copier_fixture.h"
#include "dos/dos_test.h"
#include "pm/pm_test.h"
#include "spooler/host.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;
namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteAll(const fs::path &p, const std::string &bytes)
{
    std::ofstream(p, std::ios::binary) << bytes;
}

int Run(std::vector<std::string> argv, std::string *pOut = nullptr)
{
    std::vector<char *> args;
    for (auto &a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    pid_t pid;
    int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, size_t(n));
    close(fds[0]);
    if (rc != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    if (pOut)
        *pOut = out;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool WaitUntil(const std::function<bool()> &cond)
{
    for (int i = 0; i < 400 && !cond(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return cond();
}

int PdfPages(const std::string &bytes, const fs::path &scratch)
{
    fs::path p = scratch / "check.pdf";
    WriteAll(p, bytes);
    std::string out;
    if (Run({"pdfinfo", p.string()}, &out) != 0)
        return -1;
    auto at = out.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 6);
}

// A private scheduler with its own folders on a free loopback port; the
// recording backend keeps each job's argv and data.
class PrivateCupsd {
public:
    explicit PrivateCupsd(const fs::path &root) : dir(root)
    {
        unsetenv("PRINTER");
        unsetenv("LPDEST");
        for (const char *sub : {"sb/backend", "spool", "cache", "state", "tmp", "logs", "out"})
            fs::create_directories(dir / sub);
        fs::create_directory_symlink("/usr/lib/cups/daemon", dir / "sb/daemon");
        fs::create_directory_symlink("/usr/lib/cups/filter", dir / "sb/filter");
        fs::copy_file(fs::path(QM_TEST_DATA) / "spooler/rec", dir / "sb/backend/rec");
        chmod((dir / "sb/backend/rec").c_str(), 0700);
        chmod((dir / "out").c_str(), 0777);
        // Another test's scheduler may take the free port first; ours then
        // runs unbound while theirs answers.  Its own error log says so: try
        // another port.
        for (int attempt = 0; attempt < 5; ++attempt) {
            int s = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t len = sizeof addr;
            if (bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 &&
                getsockname(s, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
                port = ntohs(addr.sin_port);
            close(s);
            const std::string d = dir.string();
            WriteAll(dir / "cupsd.conf", "Listen 127.0.0.1:" + std::to_string(port) +
                                             "\nBrowsing Off\nWebInterface No\nLogLevel warn\nDefaultAuthType None\n"
                                             "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                             "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n"
                                             "  </Limit>\n</Policy>\n");
            WriteAll(dir / "cups-files.conf",
                     "ServerRoot " + d + "\nRequestRoot " + d + "/spool\nCacheDir " + d + "/cache\nStateDir " + d +
                         "/state\nTempDir " + d + "/tmp\nServerBin " + d + "/sb\nDataDir /usr/share/cups\nAccessLog " +
                         d + "/logs/access_log\nErrorLog " + d + "/logs/error_log\nPageLog " + d +
                         "/logs/page_log\nFileDevice Yes\nSandboxing Relaxed\n");
            std::string conf = d + "/cupsd.conf", files = d + "/cups-files.conf";
            std::vector<char *> argv = {const_cast<char *>("/usr/sbin/cupsd"), const_cast<char *>("-f"),
                                        const_cast<char *>("-c"), conf.data(), const_cast<char *>("-s"),
                                        files.data(), nullptr};
            if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
                pid = -1;
            WaitUntil([&] { return Run({"lpstat", "-h", Server(), "-r"}) == 0; });
            // A scheduler that lost the port says so in its error log at once,
            // but keeps running; the answer above may then have been theirs.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            if (ReadAll(dir / "logs/error_log").find("Unable to open listen socket") == std::string::npos)
                break;
            kill(pid, SIGTERM);
            int status;
            waitpid(pid, &status, 0);
            pid = -1;
            fs::remove(dir / "logs/error_log");
        }
    }
    ~PrivateCupsd()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            int status;
            waitpid(pid, &status, 0);
        }
    }
    std::string Server() const { return "127.0.0.1:" + std::to_string(port); }
    int Admin(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"lpadmin", "-h", Server()});
        return Run(args);
    }
    std::string Uri() const { return "rec:" + (dir / "out").string(); }
    // Finished jobs by id: copies and data.
    std::map<int, std::pair<int, std::string>> Jobs() const
    {
        std::map<int, std::pair<int, std::string>> jobs;
        for (auto &e : fs::directory_iterator(dir / "out")) {
            if (e.path().extension() != ".args")
                continue;
            std::istringstream lines(ReadAll(e.path()));
            std::vector<std::string> args;
            for (std::string l; std::getline(lines, l);)
                args.push_back(l);
            int id = std::atoi(e.path().stem().c_str());
            jobs[id] = {args.size() > 3 ? std::atoi(args[3].c_str()) : 0,
                        ReadAll(dir / "out" / (std::to_string(id) + ".data"))};
        }
        return jobs;
    }
    pid_t pid = -1;

private:
    fs::path dir;
    int port = 0;
};

struct Msg {
    ULONG msg;
    ULONG mp1, mp2;
    std::string text;
};
std::vector<Msg> *pMsgs;

MRESULT EXPENTRY SinkProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg > WM_USER && msg <= WM_USER + 40 && pMsgs) {
        Msg m{msg, ULONG(uintptr_t(mp1)), ULONG(uintptr_t(mp2)), ""};
        if (msg == UM_JOBERROR && ErrorCarriesText(SHORT1FROMMP(mp1))) {
            m.text = static_cast<const char *>(PVOIDFROMMP(mp2));
            FreePostedText(mp2);
        } else if (msg == UM_READINGFILE || msg == UM_SETINFOTEXT) {
            m.text = static_cast<const char *>(PVOIDFROMMP(mp1));
            FreePostedText(mp1);
        }
        pMsgs->push_back(m);
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

struct Doc {
    int copies;
    std::string data;
};

// A job as the job start makes it (malloc'd: the engine frees it).
JOBATTR *NewJob(USHORT usCommand, USHORT cItems, USHORT cCopies, BOOL fCollate)
{
    auto *pja = static_cast<JOBATTR *>(calloc(1, sizeof(JOBATTR)));
    pja->usCommand = usCommand;
    BOOL fFile = usCommand == CMD_PRINTFILE;
    pja->chInput = fFile ? JOBIN_FILE : JOBIN_SCANNER;
    pja->chOutput = JOBOUT_PRINT;
    pja->cPages = fFile ? 1 : cItems;
    pja->cFiles = fFile ? cItems : 0;
    pja->fCollate = fCollate;
    pja->cPasses = fCollate ? cCopies : 1;
    pja->cCopies = fCollate ? 1 : cCopies;
    pja->fScanFinished = !fFile;
    pja->pPrinter = &prnCopy;
    pja->pszDocName = "Quillmar/2";
    pja->usResX = pja->usResY = 50;
    pja->usBitsPerPixel = 1;
    pja->cxPrintable = 12240;
    pja->cyPrintable = 15840;
    return pja;
}


enum class Spool { Directory, Cups };

class PrintJob : public ::testing::TestWithParam<Spool> {
protected:
    void SetUp() override
    {
        fAbort = 0;
        dos::test::SetDriveMap({{'C', dir.Path()}}, 'C');
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        WinRegisterClass(hab, "PrintTestSink", SinkProc, 0, 0);
        hwndMain = WinCreateWindow(HWND_OBJECT, "PrintTestSink", "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 1,
                                   nullptr, nullptr);
        ASSERT_TRUE(hwndMain);
        pMsgs = &msgs;
        spooler::Config config;
        if (GetParam() == Spool::Cups) {
            cupsd = std::make_unique<PrivateCupsd>(fs::path(dir.Path()) / "cups");
            ASSERT_GT(cupsd->pid, 0);
            ASSERT_EQ(cupsd->Admin({"-p", "Office", "-E", "-v", cupsd->Uri(), "-D", "Office laser"}), 0);
            ASSERT_EQ(cupsd->Admin({"-p", "Other", "-E", "-v", cupsd->Uri(), "-D", "Other laser"}), 0);
            ASSERT_EQ(cupsd->Admin({"-d", "Office"}), 0);
            config.backend = spooler::Config::Backend::Cups;
            config.cupsServer = cupsd->Server();
            queue = "Office";
        } else {
            config.directory = dir.File("spool");
            queue = "Copier";
        }
        spooler::Configure(config);
        settingsLive = settingsBuiltIn;
        dir.Write(LOG_FILE, "");
        InitPrinters(hwndMain);
        ASSERT_STREQ(prnCopy.szQueue, queue.c_str());
        ASSERT_GT(prnCopy.cForms, 0u);
    }
    void TearDown() override
    {
        pMsgs = nullptr;
        WinDestroyWindow(hwndMain);
        hwndMain = NULLHANDLE;
        WinDestroyMsgQueue(hmq);
        spooler::Configure(spooler::Config{});
        cupsd.reset();
        dos::test::ResetDriveState();
        fAbort = 0;
        free(pjaPending);
        pjaPending = nullptr;
    }

    void WritePages(USHORT n)
    {
        for (USHORT i = 1; i <= n; ++i) {
            IMGBITMAP bmp;
            ASSERT_EQ(L_CreateBitmap(&bmp, TYPE_CONV, 425, 550, 1, ORDER_RGB, nullptr, 0), LSUCCESS);
            CHAR szName[16];
            snprintf(szName, sizeof(szName), PAGEFILE_FORMAT, i);
            ASSERT_EQ(L_SaveBitmap(szName, &bmp, LFMT_OS2_2, 1, 0), LSUCCESS);
            L_FreeBitmap(&bmp);
        }
    }

    JOBATTR *Job(USHORT usCommand, USHORT cItems, USHORT cCopies, BOOL fCollate)
    {
        return NewJob(usCommand, cItems, cCopies, fCollate);
    }

    void Print(JOBATTR *pja)
    {
        msgs.clear();
        PrintPages(pja);
        PmPumpMessages();
    }

    std::vector<Doc> Documents(size_t cExpected)
    {
        std::vector<Doc> docs;
        if (GetParam() == Spool::Cups) {
            EXPECT_TRUE(WaitUntil([&] { return cupsd->Jobs().size() >= cExpected; }));
            for (auto &[id, job] : cupsd->Jobs())
                docs.push_back({job.first, job.second});
            return docs;
        }
        fs::path q = fs::path(dir.Path()) / "spool" / queue;
        std::vector<fs::path> tickets;
        if (fs::exists(q))
            for (auto &e : fs::directory_iterator(q))
                if (e.path().extension() == ".ticket")
                    tickets.push_back(e.path());
        std::sort(tickets.begin(), tickets.end());
        for (auto &t : tickets) {
            std::map<std::string, std::string> kv;
            std::istringstream lines(ReadAll(t));
            for (std::string l; std::getline(lines, l);)
                if (auto eq = l.find('='); eq != std::string::npos)
                    kv[l.substr(0, eq)] = l.substr(eq + 1);
            docs.push_back({std::atoi(kv["copies"].c_str()), ReadAll(q / kv["file"])});
        }
        return docs;
    }

    std::vector<Msg> Of(ULONG msg) const
    {
        std::vector<Msg> out;
        for (const Msg &m : msgs)
            if (m.msg == msg)
                out.push_back(m);
        return out;
    }
    std::string Errors() const
    {
        std::string s;
        for (const Msg &m : Of(UM_JOBERROR))
            s += std::to_string(SHORT1FROMMP(MPFROMLONG(m.mp1))) + ":" + m.text + "\n";
        return s;
    }
    USHORT PagesDone() const
    {
        auto done = Of(UM_PRINTDONE);
        return done.size() == 1 ? SHORT1FROMMP(MPFROMLONG(done[0].mp1)) : USHORT(0xFFFF);
    }

    // A PCL file that is a named pipe: the test feeds it while the engine sends.
    void FeedPipeDuring(JOBATTR *pja, const std::string &name, const std::function<void()> &between)
    {
        ASSERT_EQ(mkfifo(dir.File(name).c_str(), 0600), 0);
        snprintf(pja->szCurFile, sizeof(pja->szCurFile), "%s", name.c_str());
        std::thread worker([pja] { PrintPages(pja); });
        {
            std::ofstream pipe(dir.File(name), std::ios::binary);
            pipe << std::string(PCL_CHUNK, 'a') << std::flush;
            between();
            pipe << std::string(PCL_CHUNK, 'b') << std::flush;
        }
        worker.join();
    }

    ScratchDir dir;
    BoxScript boxes;
    HMQ hmq = 0;
    std::unique_ptr<PrivateCupsd> cupsd;
    std::string queue;
    std::vector<Msg> msgs;
};

TEST_P(PrintJob, CollatedCopiesAreOneDocument)
{
    WritePages(3);
    Print(Job(CMD_COPY, 3, 2, TRUE));
    EXPECT_EQ(Errors(), "");
    auto docs = Documents(1);
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0].copies, 1);
    EXPECT_EQ(PdfPages(docs[0].data, dir.Path()), 6);
    auto sending = Of(UM_SENDINGPAGE);
    ASSERT_EQ(sending.size(), 6u);
    EXPECT_EQ(sending.back().mp1, ULONG(6 | (6 << 16)));
    EXPECT_EQ(PagesDone(), 6);
    EXPECT_FALSE(dir.Exists("Quill001.TMP"));
    EXPECT_FALSE(dir.Exists("Quill003.TMP"));
    EXPECT_NE(dir.Read(LOG_FILE).find(",ScanPrint,6,"), std::string::npos);
}

TEST_P(PrintJob, UncollatedCopiesAreOneDocumentPerPage)
{
    WritePages(3);
    Print(Job(CMD_COPY, 3, 2, FALSE));
    EXPECT_EQ(Errors(), "");
    auto docs = Documents(3);
    ASSERT_EQ(docs.size(), 3u);
    for (auto &d : docs) {
        EXPECT_EQ(d.copies, 2);
        EXPECT_EQ(PdfPages(d.data, dir.Path()), 1);
    }
    std::vector<USHORT> counts;
    for (auto &m : Of(UM_SENDINGPAGE))
        counts.push_back(SHORT1FROMMP(MPFROMLONG(m.mp1)));
    EXPECT_EQ(counts, (std::vector<USHORT>{1, 3, 5}));
    EXPECT_EQ(PagesDone(), 6);
}

TEST_P(PrintJob, RawPclFileArrivesByteForByte)
{
    std::string bytes = "\x1b" "E";
    for (int i = 0; i < 3 * PCL_CHUNK; ++i)
        bytes += char(i * 7);
    bytes += "\f";
    dir.Write("LETTER.PCL", bytes);
    JOBATTR *pja = Job(CMD_PRINTFILE, 2, 1, FALSE);
    snprintf(pja->szCurFile, sizeof(pja->szCurFile), "LETTER.PCL");
    pja->cFiles = 1;
    Print(pja);
    EXPECT_EQ(Errors(), "");
    auto docs = Documents(1);
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_TRUE(docs[0].data == bytes);
    EXPECT_EQ(PagesDone(), 1);
    EXPECT_NE(dir.Read(LOG_FILE).find(",FilePrint,1,"), std::string::npos);
}

TEST_P(PrintJob, TwoSidedOddPagesGetABlankBack)
{
    WritePages(3);
    JOBATTR *pja = Job(CMD_COPY, 3, 1, FALSE);
    pja->fTwoSidedPrint = 1;
    Print(pja);
    EXPECT_EQ(Errors(), "");
    ASSERT_EQ(Of(UM_ASKSECONDSIDES).size(), 1u);
    EXPECT_TRUE(Of(UM_PRINTDONE).empty());
    ASSERT_TRUE(pjaPending);
    EXPECT_TRUE(dir.Exists("Quill002.TMP"));
    EXPECT_EQ(dir.Read(LOG_FILE), "");

    JOBATTR *pjaBacks = static_cast<JOBATTR *>(malloc(sizeof(JOBATTR)));
    *pjaBacks = *pjaPending;
    pjaBacks->fSecondSides = 1;
    Print(pjaBacks);
    EXPECT_EQ(Errors(), "");
    auto docs = Documents(2);
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(PdfPages(docs[0].data, dir.Path()), 2);  // fronts 1 and 3
    EXPECT_EQ(PdfPages(docs[1].data, dir.Path()), 2);  // a blank behind 3, then 2
    EXPECT_EQ(PagesDone(), 2);
    EXPECT_FALSE(dir.Exists("Quill002.TMP"));
    EXPECT_NE(dir.Read(LOG_FILE).find(",ScanPrint,3,"), std::string::npos);
}

TEST_P(PrintJob, StopWhileSendingLeavesNoJob)
{
    JOBATTR *pja = Job(CMD_PRINTFILE, 1, 1, FALSE);
    pja->fPcl = 1;
    msgs.clear();
    FeedPipeDuring(pja, "STOP.PCL", [] { fAbort = 1; });
    PmPumpMessages();
    EXPECT_EQ(Of(UM_JOBENDED).size(), 1u);
    EXPECT_TRUE(Of(UM_PRINTDONE).empty());
    fAbort = 0;

    // The next job is the only one the printer gets.
    WritePages(1);
    Print(Job(CMD_COPY, 1, 1, FALSE));
    EXPECT_EQ(PagesDone(), 1);
    auto docs = Documents(1);
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(PdfPages(docs[0].data, dir.Path()), 1);
}

TEST_P(PrintJob, QueueRemovedDuringTheJobIsAnError)
{
    JOBATTR *pja = Job(CMD_PRINTFILE, 1, 1, FALSE);
    msgs.clear();
    FeedPipeDuring(pja, "GONE.PCL", [&] {
        if (GetParam() == Spool::Cups)
            EXPECT_EQ(cupsd->Admin({"-x", queue}), 0);
        else
            fs::remove_all(fs::path(dir.Path()) / "spool" / queue);
    });
    PmPumpMessages();
    EXPECT_NE(Errors().find("did not take"), std::string::npos) << Errors();
    EXPECT_EQ(Of(UM_JOBENDED).size(), 1u);
    EXPECT_TRUE(Of(UM_PRINTDONE).empty());
}

TEST_P(PrintJob, NothingPrintedIsAnErrorAndNothingToPrintIsDone)
{
    dir.Write("notes.TXT", "words");
    JOBATTR *pja = Job(CMD_PRINTFILE, 1, 1, FALSE);
    snprintf(pja->szCurFile, sizeof(pja->szCurFile), "notes.TXT");
    Print(pja);
    EXPECT_NE(Errors().find("Unknown or bad file mode (1) at 678"), std::string::npos) << Errors();
    EXPECT_NE(Errors().find("Nothing was printed"), std::string::npos) << Errors();
    EXPECT_EQ(Of(UM_JOBENDED).size(), 1u);
    EXPECT_TRUE(Documents(0).empty());

    Print(Job(CMD_COPY, 0, 1, FALSE));
    EXPECT_EQ(Errors(), "");
    EXPECT_EQ(PagesDone(), 0);
    EXPECT_TRUE(Of(UM_JOBENDED).empty());
}

TEST_P(PrintJob, MissingQueueFallsBackToTheDefault)
{
    snprintf(settingsLive.copy.szQueue, sizeof(settingsLive.copy.szQueue), "Gone;");
    snprintf(settingsLive.fax.szQueue, sizeof(settingsLive.fax.szQueue), "Nowhere;");
    InitPrinters(hwndMain);
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_STREQ(prnCopy.szQueue, queue.c_str());
    EXPECT_EQ(std::string(settingsLive.copy.szQueue), queue + ";");
    EXPECT_EQ(std::string(settingsLive.fax.szQueue), queue + ";");
    WritePages(1);
    Print(Job(CMD_COPY, 1, 1, FALSE));
    EXPECT_EQ(PagesDone(), 1);
    EXPECT_EQ(Documents(1).size(), 1u);
}

TEST_P(PrintJob, BitmapArrayFilePrints)
{
    // A page file wrapped into a bitmap array: drawn from the file itself.
    WritePages(1);
    std::string bm = dir.Read("Quill001.TMP");
    ASSERT_GT(bm.size(), 30u);
    ULONG offBits;
    memcpy(&offBits, bm.data() + 10, 4);
    offBits += 14;
    memcpy(bm.data() + 10, &offBits, 4);
    std::string ba = std::string("BA") + std::string(12, '\0') + bm;
    dir.Write("ARRAY.DAT", ba);
    IMGFILEINFO fi;
    ASSERT_EQ(PrintFileModeOf("ARRAY.DAT", &fi), ULONG(FM_BITMAP));
    JOBATTR *pja = Job(CMD_PRINTFILE, 1, 1, FALSE);
    snprintf(pja->szCurFile, sizeof(pja->szCurFile), "ARRAY.DAT");
    Print(pja);
    EXPECT_EQ(Errors(), "");
    EXPECT_EQ(PagesDone(), 1);
    auto docs = Documents(1);
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(PdfPages(docs[0].data, dir.Path()), 1);
}

TEST_P(PrintJob, RecordsAreBoundedKeepTheirPortsAndSurviveAFailedOpen)
{
    if (GetParam() == Spool::Cups) {
        ASSERT_EQ(cupsd->Admin({"-p", "Office", "-D", std::string(100, 'D')}), 0);
        InitPrinters(hwndMain);
        EXPECT_EQ(std::string(prnCopy.szDescription), std::string(63, 'D'));
    } else {
        // The user and view printers (the default queue) do not take the
        // fax printer's port.
        EXPECT_STREQ(prnFax.szPort, "LPT3");
        EXPECT_STREQ(prnUser.szPort, "LPT1");
        EXPECT_STREQ(szFaxPort, "LPT3");
        EXPECT_STREQ(szCopyPort, "LPT1");
    }
    PRINTERINFO before = prnCopy;
    CHAR szName[] = "Nowhere", szComment[] = "Nowhere printer", szDriver[] = "X.Y";
    PRQINFO3 q = {};
    q.pszName = szName;
    q.pszComment = szComment;
    q.pszPrinters = szName;
    q.pszDriverName = szDriver;
    EXPECT_EQ(OpenPrinterInfoDC(&q, &prnCopy, PORTKIND_COPY), HPS(0));
    EXPECT_EQ(memcmp(&before, &prnCopy, sizeof(before)), 0);
    EXPECT_TRUE(PrinterIsQueue(&prnCopy, queue.c_str()));
    EXPECT_FALSE(PrinterIsQueue(&prnCopy, (queue + "X").c_str()));
}

TEST_P(PrintJob, BadBitmapFilesStopTheJobWithTheirProblem)
{
    struct Case {
        const char *file;
        std::string bytes;
        USHORT usCode;
    } cases[] = {
        {"icon.BMP", "IC" + std::string(40, '\0'), ERR_BMPTYPE},
        {"empty.BMP", "", ERR_BMPREAD},
        {"cut.BMP", "BA" + std::string(10, '\0'), ERR_BMPTYPE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        dir.Write(c.file, c.bytes);
        JOBATTR *pja = Job(CMD_PRINTFILE, 1, 1, FALSE);
        snprintf(pja->szCurFile, sizeof(pja->szCurFile), "%s", c.file);
        Print(pja);
        auto errors = Of(UM_JOBERROR);
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(SHORT1FROMMP(MPFROMLONG(errors[0].mp1)), c.usCode);
        EXPECT_EQ(Of(UM_JOBENDED).size(), 1u);
        EXPECT_TRUE(Of(UM_PRINTDONE).empty());
        fAbort = 0;
    }
    EXPECT_TRUE(Documents(0).empty());
}

TEST_P(PrintJob, ViewerImageAndScreenCapturePrint)
{
    WritePages(1);
    ASSERT_TRUE(LoadPrintFile("Quill001.TMP"));
    for (const char *pszLabel : {"Quill001.TMP", "Screen"}) {
        SCOPED_TRACE(pszLabel);
        snprintf(docImage.fi.szName, sizeof(docImage.fi.szName), "%s", pszLabel);
        JOBATTR *pja = Job(CMD_VIEWPRINT, 1, 1, FALSE);
        pja->chInput = JOBIN_FILE;
        Print(pja);
        EXPECT_EQ(Errors(), "");
        EXPECT_EQ(PagesDone(), 1);
    }
    auto docs = Documents(2);
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(PdfPages(docs[1].data, dir.Path()), 1);
    L_FreeBitmap(&docImage.bmp);
}

// A page as netpbm writes it: P4 (1 bit, 1 = black), P5 (grey) or P6 (RGB),
// with a pattern that JPEG cannot keep exactly.
std::string Pnm(char kind, int cx, int cy)
{
    std::string out = std::string("P") + kind + "\n" + std::to_string(cx) + " " + std::to_string(cy) + "\n";
    if (kind != '4')
        out += "255\n";
    for (int y = 0; y < cy; ++y) {
        if (kind == '4') {
            std::string row(size_t((cx + 7) / 8), '\0');
            for (int x = 0; x < cx; ++x)
                if (((x / 3) + (y / 2)) % 2 == 0 || x == y)
                    row[size_t(x / 8)] |= char(0x80 >> (x % 8));
            out += row;
        } else {
            for (int x = 0; x < cx; ++x) {
                if (kind == '5') {
                    out += char((x * 7 + y * 13) & 0xFF);
                } else {
                    out += char(x * 5);
                    out += char(y * 3);
                    out += char((x ^ y) * 11);
                }
            }
        }
    }
    return out;
}

// The rows of a netpbm file after its header (the raster), or "" when it
// is not the expected kind and size.
std::string Raster(const std::string &pnm, char kind, int cx, int cy)
{
    std::istringstream in(pnm);
    std::string magic;
    int w = 0, h = 0, maxval = 1;
    in >> magic >> w >> h;
    if (kind != '4')
        in >> maxval;
    in.get();
    if (magic != std::string("P") + kind || w != cx || h != cy || maxval == 0)
        return "";
    return pnm.substr(size_t(in.tellg()));
}

TEST_P(PrintJob, ImagePagesReachThePdfWithoutLoss)
{
    // Each page a TIFF as an outside writer makes it: the PDF carries the
    // page at its own depth where that is one bit, and every pel exactly.
    struct Case {
        const char *name;
        char kind;                  // netpbm kind of the source
        std::vector<std::string> tiffArgs;
        const char *pdfColor;       // pdfimages -list "color" column
        const char *pdfBpc;
        char extractedKind;         // netpbm kind pdfimages writes
    } cases[] = {
        {"mono", '4', {"-g4"}, "gray", "1", '4'},
        {"grey", '5', {}, nullptr, "8", '\0'},
        {"colour", '6', {}, "rgb", "8", '6'},
    };
    const int cx = 203, cy = 117;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string base = std::string("page-") + c.name;
        dir.Write(base + ".pnm", Pnm(c.kind, cx, cy));
        std::vector<std::string> argv = {"pnmtotiff"};
        argv.insert(argv.end(), c.tiffArgs.begin(), c.tiffArgs.end());
        argv.push_back(dir.File(base + ".pnm"));
        std::string tiff;
        ASSERT_EQ(::Run(argv, &tiff), 0);
        dir.Write(base + ".TIF", tiff);

        size_t before = Documents(0).size();
        JOBATTR *pja = Job(CMD_PRINTFILE, 1, 1, FALSE);
        snprintf(pja->szCurFile, sizeof(pja->szCurFile), "%s.TIF", base.c_str());
        Print(pja);
        EXPECT_EQ(Errors(), "");
        auto docs = Documents(before + 1);
        ASSERT_EQ(docs.size(), before + 1);
        fs::path pdf = fs::path(dir.Path()) / (base + ".pdf");
        WriteAll(pdf, docs.back().data);

        std::string list;
        ASSERT_EQ(::Run({"pdfimages", "-list", pdf.string()}, &list), 0);
        std::istringstream rows(list);
        std::vector<std::vector<std::string>> images;
        for (std::string l; std::getline(rows, l);) {
            std::istringstream f(l);
            std::vector<std::string> cols;
            for (std::string w; f >> w;)
                cols.push_back(w);
            if (cols.size() >= 10 && std::isdigit(static_cast<unsigned char>(cols[0][0])))
                images.push_back(cols);
        }
        ASSERT_EQ(images.size(), 1u) << list;
        const auto &img = images[0];  // page num type width height color comp bpc enc ...
        EXPECT_EQ(img[2], "image") << list;
        EXPECT_EQ(img[3], std::to_string(cx)) << list;
        EXPECT_EQ(img[4], std::to_string(cy)) << list;
        if (c.pdfColor) {
            EXPECT_EQ(img[5], c.pdfColor) << list;
        }
        EXPECT_EQ(img[7], c.pdfBpc) << list;
        EXPECT_NE(img[8], "jpeg") << list;

        ASSERT_EQ(::Run({"pdfimages", pdf.string(), (fs::path(dir.Path()) / base).string()}), 0);
        std::string extracted;
        for (auto &e : fs::directory_iterator(dir.Path()))
            if (e.path().filename().string().rfind(base + "-000.", 0) == 0)
                extracted = ReadAll(e.path());
        char kind = c.extractedKind ? c.extractedKind : img[5] == "gray" ? '5' : '6';
        std::string got = Raster(extracted, kind, cx, cy);
        std::string want = Raster(Pnm(c.kind, cx, cy), c.kind, cx, cy);
        if (kind == '6' && c.kind == '5') {  // grey drawn as RGB: three equal channels
            std::string rgb;
            for (char g : want)
                rgb.append(3, g);
            want = rgb;
        }
        ASSERT_FALSE(got.empty()) << "pdfimages wrote no " << kind << " image";
        EXPECT_TRUE(got == want) << "the page's pels differ";
    }
}

// A port on loopback where nothing listens.
int DeadPort()
{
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

TEST(PrintServerGone, StartUpSaysSoOnceAndTheJobBoxHasTheLastError)
{
    ScratchDir dir;
    BoxScript boxes;
    dos::test::SetDriveMap({{'C', dir.Path()}}, 'C');
    hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, "PrintTestSink", SinkProc, 0, 0);
    hwndMain = WinCreateWindow(HWND_OBJECT, "PrintTestSink", "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 1, nullptr,
                               nullptr);
    ASSERT_TRUE(hwndMain);
    std::vector<Msg> msgs;
    pMsgs = &msgs;
    const std::string server = "127.0.0.1:" + std::to_string(DeadPort());
    spooler::Config config;
    config.backend = spooler::Config::Backend::Cups;
    config.cupsServer = server;
    spooler::Configure(config);
    settingsLive = settingsBuiltIn;
    snprintf(settingsLive.fax.szQueue, sizeof(settingsLive.fax.szQueue), "Fax;");
    const SETTINGS before = settingsLive;

    testing::internal::CaptureStderr();
    InitPrinters(hwndMain);
    const std::string errOut = testing::internal::GetCapturedStderr();
    ASSERT_EQ(boxes.Shown().size(), 1u) << testing::PrintToString(boxes.Titles());
    EXPECT_EQ(boxes.Shown()[0].title, "PROBLEM");
    EXPECT_EQ(boxes.Shown()[0].text, "SplEnumQueue error: return code = 2161.");
    EXPECT_NE(errOut.find("cannot reach the print server " + server + ": "), std::string::npos) << errOut;
    EXPECT_EQ(std::string(settingsLive.copy.szQueue), before.copy.szQueue);
    EXPECT_EQ(std::string(settingsLive.fax.szQueue), before.fax.szQueue);
    EXPECT_EQ(prnCopy.hdcInfo, HDC(0));

    // A job then cannot open its printer; its box tells why in its code.
    JOBATTR *pja = NewJob(CMD_COPY, 1, 1, FALSE);
    IMGBITMAP bmp;
    ASSERT_EQ(L_CreateBitmap(&bmp, TYPE_CONV, 64, 64, 1, ORDER_RGB, nullptr, 0), LSUCCESS);
    ASSERT_EQ(L_SaveBitmap("Quill001.TMP", &bmp, LFMT_OS2_2, 1, 0), LSUCCESS);
    L_FreeBitmap(&bmp);
    testing::internal::CaptureStderr();
    PrintPages(pja);
    PmPumpMessages();
    const std::string jobErrOut = testing::internal::GetCapturedStderr();
    EXPECT_NE(jobErrOut.find(server), std::string::npos) << jobErrOut;
    auto posted = std::find_if(msgs.begin(), msgs.end(), [](const Msg &m) {
        return m.msg == UM_JOBERROR && m.text == "Error creating printer DC or PS";
    });
    ASSERT_NE(posted, msgs.end());
    ShowErrorMessage(HWND_DESKTOP, ERR_MESSAGE, MPFROMP(posted->text.c_str()));
    ASSERT_EQ(boxes.Shown().size(), 2u);
    const std::string &text = boxes.Shown()[1].text;
    auto at = text.find("\nLast window error = ");
    ASSERT_NE(at, std::string::npos) << text;
    const unsigned long ulError = strtoul(text.c_str() + at + 21, nullptr, 16);
    EXPECT_EQ(ulError & 0xFFFF, unsigned(NERR_SpoolerNotLoaded)) << text;
    EXPECT_NE(ulError >> 16, 0u) << text;  // with its severity

    pMsgs = nullptr;
    WinDestroyWindow(hwndMain);
    hwndMain = NULLHANDLE;
    WinDestroyMsgQueue(hmq);
    spooler::Configure(spooler::Config{});
    dos::test::ResetDriveState();
    fAbort = 0;
}

INSTANTIATE_TEST_SUITE_P(Spools, PrintJob, ::testing::Values(Spool::Directory, Spool::Cups),
                         [](const auto &info) { return info.param == Spool::Cups ? "Cups" : "Directory"; });

}  // namespace
