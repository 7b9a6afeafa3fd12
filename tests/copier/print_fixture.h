// The print engine's fixture: drive C: on a scratch folder, a sink window
// as hwndMain that records what the engine posts, and the spool of the
// parameter (the directory spool, or a private CUPS scheduler on loopback
// with a recording backend); the documents it got, read back.
#pragma once

#include "copier/copier.h"
#include "copier/messages.h"
#include "copier/print.h"
#include "copier/settings.h"

#include "copier_fixture.h"
#include "dos/dos_test.h"
#include "pm/pm_test.h"
#include "spooler/host.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace printtest {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, just as an empty file does.
std::string ReadAll(const fs::path &p);
void WriteAll(const fs::path &p, const std::string &bytes);
// Runs a program (no shell); its exit status, stdout into *pOut.
int Run(std::vector<std::string> argv, std::string *pOut = nullptr);
// The result is a fresh call of cond after the polling, so cond runs at least twice even when it
// holds at once.
bool WaitUntil(const std::function<bool()> &cond);
// Writes the bytes to check.pdf in scratch, replacing an earlier one; -1 when pdfinfo fails or
// prints no page count.
int PdfPages(const std::string &bytes, const fs::path &scratch);

// A private scheduler with its own folders on a free loopback port; the
// recording backend keeps each job's argv and data.
class PrivateCupsd {
public:
    // Lays out the folders once, then tries up to five ports. pid is -1 when cupsd could not be
    // started or lost its port in all five attempts, so a caller checks pid before using the
    // server.
    explicit PrivateCupsd(const fs::path &root) : dir(root)
    {
        // CUPS clients take their default destination from these variables ahead of the server's
        // own default, which would hide the queue set with lpadmin -d.
        unsetenv("PRINTER");
        unsetenv("LPDEST");
        for (const char *sub : {"sb/backend", "spool", "cache", "state", "tmp", "logs", "out"})
            fs::create_directories(dir / sub);
        // ServerBin is sb, so the installed daemons and filters are linked in there while the
        // backend folder holds just the recording one.
        fs::create_directory_symlink("/usr/lib/cups/daemon", dir / "sb/daemon");
        fs::create_directory_symlink("/usr/lib/cups/filter", dir / "sb/filter");
        fs::copy_file(fs::path(QM_TEST_DATA) / "spooler/rec", dir / "sb/backend/rec");
        chmod((dir / "sb/backend/rec").c_str(), 0700);
        // Open to all accounts, because the scheduler may run the backend under another user;
        // chmod is used since it is not cut down by the umask.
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
            // addr has port 0, so bind picks a free port and getsockname tells which. The socket
            // is closed again before cupsd starts, as cupsd has to bind that port itself.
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
            // With -f cupsd stays in the foreground and remains our direct child, so that pid can
            // be signalled and waited for.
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
            // Otherwise the message of this attempt would still be found in the next one, and a
            // port that was won would be given up.
            fs::remove(dir / "logs/error_log");
        }
    }
    ~PrivateCupsd()
    {
        // The check matters beyond tidiness: kill with -1 would signal all processes this user may
        // signal.
        if (pid > 0) {
            kill(pid, SIGTERM);
            int status;
            waitpid(pid, &status, 0);
        }
    }
    std::string Server() const { return "127.0.0.1:" + std::to_string(port); }
    int Admin(std::vector<std::string> args)
    {
        // The server option goes in front, so that the options after it act on this scheduler and
        // not on the system's.
        args.insert(args.begin(), {"lpadmin", "-h", Server()});
        return Run(args);
    }
    // CUPS picks the backend by the scheme, here the file sb/backend/rec; the rest of the URI is
    // the folder Jobs reads.
    std::string Uri() const { return "rec:" + (dir / "out").string(); }
    // Finished jobs by id: copies and data.
    std::map<int, std::pair<int, std::string>> Jobs() const
    {
        std::map<int, std::pair<int, std::string>> jobs;
        for (auto &e : fs::directory_iterator(dir / "out")) {
            // A job counts as soon as its .args file is there, so its .data file has to be
            // complete by then.
            if (e.path().extension() != ".args")
                continue;
            std::istringstream lines(ReadAll(e.path()));
            std::vector<std::string> args;
            for (std::string l; std::getline(lines, l);)
                args.push_back(l);
            int id = std::atoi(e.path().stem().c_str());
            // A backend gets job id, user, title, copies and options in this order; with one
            // argument a line, copies is index 3. A shorter file gives 0 copies.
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
    std::string box;   // a problem's box text as the main dialog shows it
};

// What the sink window got, while a test points it somewhere.
extern std::vector<Msg> *pMsgs;
// Takes WM_USER + 1 to WM_USER + 40 while pMsgs is set and answers them with 0; other messages go
// to the default procedure.
MRESULT EXPENTRY SinkProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

struct Doc {
    int copies;
    std::string data;
};

// The documents of a queue of the directory spool, in the order of their
// tickets, each with the copies its ticket asks for.
inline std::vector<Doc> DirectorySpoolDocs(const fs::path &q)
{
    std::vector<Doc> docs;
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

// A job as the job start makes it (malloc'd: the engine frees it).
JOBATTR *NewJob(USHORT usCommand, USHORT cItems, USHORT cCopies, BOOL fCollate);

// Sheet k of the banded pages carries one black band, at rows 50 + 125k to
// 150 + 125k of a 425 x 550 page (Letter at 50 dpi).
const int kBandRows = 550;
// The band of a page given which of its rows are dark (at that row's place
// in cRows): 0.., -1 blank, -2 dark where no band or several bands.
int BandAt(const std::function<int(int)> &darkAtRow, int cRows);
// The band of every page of the spooled documents, in order.
std::vector<int> PageBands(const std::vector<Doc> &docs, bool fPcl, const fs::path &scratch);
// A multipage G4 TIFF (an OS/2 name) whose page k carries band k.
void WriteBandedTiff(const std::string &name, int cPages);
// The chosen files of Print File and Fax File, as the file dialog leaves them.
void ChooseFiles(std::vector<std::string> names);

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
        // Set before InitPrinters, so that anything it posts is recorded too.
        pMsgs = &msgs;
        spooler::Config config;
        if (GetParam() == Spool::Cups) {
            cupsd = std::make_unique<PrivateCupsd>(fs::path(dir.Path()) / "cups");
            ASSERT_GT(cupsd->pid, 0);
            // Both queues write into the same out folder, so Jobs sees the documents of either.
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
        // The spooler has to be configured before InitPrinters, which is expected to take the
        // default queue of that spool into prnCopy.
        spooler::Configure(config);
        settingsLive = settingsBuiltIn;
        // The log append does not create a missing log, so an empty one is put there first.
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
        // The spooler is turned away from the private server before that server is stopped.
        spooler::Configure(spooler::Config{});
        cupsd.reset();
        dos::test::ResetDriveState();
        fAbort = 0;
        free(pjaPending);
        pjaPending = nullptr;
    }

    // The pages are numbered from 1. At the 50 pixels an inch that NewJob sets, 425 x 550 pixels
    // are 8.5 x 11 inches.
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

    // Drops the posts of an earlier job, then pumps after the engine returns, since its posts wait
    // in this thread's queue until then. pja is the engine's to free and must not be used
    // afterwards.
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
        return DirectorySpoolDocs(fs::path(dir.Path()) / "spool" / queue);
    }

    std::vector<Msg> Of(ULONG msg) const
    {
        std::vector<Msg> out;
        for (const Msg &m : msgs)
            if (m.msg == msg)
                out.push_back(m);
        return out;
    }
    // One line for each error as code, colon and text, so that a test can compare them all at
    // once; an error without text ends at the colon.
    std::string Errors() const
    {
        std::string s;
        for (const Msg &m : Of(UM_JOBERROR))
            s += std::to_string(SHORT1FROMMP(MPFROMLONG(m.mp1))) + ":" + m.text + "\n";
        return s;
    }
    // 0xFFFF unless exactly one UM_PRINTDONE came, so that a missing or repeated report cannot
    // pass for a page count.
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
        // The engine needs a thread of its own: opening a named pipe for writing blocks until
        // somebody opens it for reading.
        std::thread worker([pja] { PrintPages(pja); });
        {
            std::ofstream pipe(dir.File(name), std::ios::binary);
            // The flush hands over the first chunk while the pipe stays open, so between runs with
            // the job still unfinished. The block's end closes the pipe before the join; without
            // that the reader would get no end of file.
            pipe << std::string(PCL_CHUNK, 'a') << std::flush;
            between();
            pipe << std::string(PCL_CHUNK, 'b') << std::flush;
        }
        worker.join();
    }

    // Declared ahead of cupsd, whose folders lie in it, and therefore destroyed after it.
    ScratchDir dir;
    BoxScript boxes;
    HMQ hmq = 0;
    std::unique_ptr<PrivateCupsd> cupsd;
    std::string queue;
    std::vector<Msg> msgs;
};

}  // namespace printtest
