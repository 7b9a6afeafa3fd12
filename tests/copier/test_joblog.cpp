// The job log: line format, numbering from the last numbered line, appends
// that never create the file, and appends from two threads at once.
#include "copier_fixture.h"

#include "copier/copier.h"
#include "copier/joblog.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

DATETIME Date(int day, int month, int year, int hours, int minutes)
{
    DATETIME dt{};
    dt.day = (UCHAR)day;
    dt.month = (UCHAR)month;
    dt.year = (USHORT)year;
    dt.hours = (UCHAR)hours;
    dt.minutes = (UCHAR)minutes;
    return dt;
}

}  // namespace

// The year is counted within its century up to 1999 and from 2000 after that, padded with a blank
// to two places but not limited to two: 2005 gives " 5" and 2100 gives "100".
TEST(JobLog, LineFormat)
{
    struct {
        USHORT usJob;
        DATETIME dt;
        const char *kind;
        USHORT pages;
        const char *note;
        const char *line;
    } cases[] = {
        {7, Date(5, 3, 1997, 14, 9), "ScanPrint", 3, "Invoices", "7,05-Mar-97,14:09,ScanPrint,3,Invoices"},
        {1, Date(31, 12, 1999, 23, 59), "ScanFax", 1, "", "1,31-Dec-99,23:59,ScanFax,1,"},
        {2, Date(1, 1, 2000, 0, 0), "FilePrint", 10, "x", "2,01-Jan- 0,00:00,FilePrint,10,x"},
        {3, Date(5, 1, 2005, 8, 5), "FileFax", 2, "", "3,05-Jan- 5,08:05,FileFax,2,"},
        {65535, Date(17, 6, 2026, 12, 30), "ScanFile", 65535, "n", "65535,17-Jun-26,12:30,ScanFile,65535,n"},
        {4, Date(28, 2, 2100, 9, 1), "Scan", 0, "", "4,28-Feb-100,09:01,Scan,0,"},
        // The note is cut at 41 characters: the longest line has 79.
        {65535, Date(1, 9, 1998, 1, 2), "ScanPrint", 65535, "12345678901234567890123456789012345678901XYZ",
         "65535,01-Sep-98,01:02,ScanPrint,65535,12345678901234567890123456789012345678901"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        CHAR szLine[LOGLINE_MAX];
        FormatLogLine(szLine, sizeof(szLine), c.usJob, &c.dt, c.kind, c.pages, c.note);
        EXPECT_STREQ(szLine, c.line);
    }
    CHAR szLine[LOGLINE_MAX];
    // A note of exactly 41 characters is kept whole. The fields and commas before it take
    // 5+1+9+1+5+1+9+1+5+1 = 38 characters, and 38 + 41 = 79.
    FormatLogLine(szLine, sizeof(szLine), 65535, &cases[6].dt, "ScanPrint", 65535,
                  "12345678901234567890123456789012345678901");
    EXPECT_EQ(strlen(szLine), 79u);
}

// The two-sided flag outweighs the input letter: 'F' as input with the flag set still gives
// "ScanPrint". An output of 'V' adds no second word, so the kind is just "Scan".
TEST(JobLog, KindWords)
{
    struct {
        ULONG fTwoSided;
        CHAR chIn;
        ULONG fFax;
        CHAR chOut;
        const char *kind;
    } cases[] = {
        {0, 'S', 0, 'C', "ScanPrint"}, {0, 'S', 1, 'f', "ScanFax"}, {0, 'F', 0, 'C', "FilePrint"},
        {0, 'F', 1, 'f', "FileFax"},   {0, 'S', 0, 'F', "ScanFile"}, {1, 'F', 0, 'C', "ScanPrint"},
        {0, 'S', 0, 'V', "Scan"},
    };
    for (const auto &c : cases) {
        CHAR szKind[LOGKIND_MAX];
        BuildLogKind(c.fTwoSided, c.chIn, c.fFax, c.chOut, szKind);
        EXPECT_STREQ(szKind, c.kind);
    }
}

// The next number is the last numbered line's plus one in 16 bits, so 65535 is followed by 0.
// Digits past that range wrap too: a 7, then 9000 zeros and a 5 leave 5, because 10 to the 16th or
// higher is a multiple of 65536, and the next number is 6. CR, LF and CRLF each end a line, so
// "9,cr" CR "10,only" CR gives 11.
TEST(JobLog, NumberFromLastNumberedLine)
{
    std::string longLine = "12," + std::string(120, 'x');
    struct {
        std::string content;
        USHORT next;
    } cases[] = {
        {"", 1},
        {"7,05-Mar-97,14:09,ScanPrint,3,Invoices\r\n", 8},
        {"7,a\r\n8,b\r\n\r\n", 9},                 // blank last line
        {"7,a\r\nno number here\r\n", 8},          // last line without a number
        {"not a number\r\n", 1},
        {"65535,a\r\n", 0},                          // 16-bit wrap
        {"3,a\r\n" + longLine + "\r\n", 13},        // a line of any length
        {"3,a\r\n" + std::string(79, 'y') + "\r\n", 4},
        {"  5,blanks first\n6,lf only", 7},          // LF ends and no last line end
        {"9,cr\r10,only\r", 11},
        // Read from the end a block at a time: lines and runs across blocks.
        {"3,a\r\n12," + std::string(20000, 'x') + "\r\n", 13},
        {"5,a\r\n" + [] { std::string s; for (int i = 0; i < 5000; ++i) s += "x\r\n\r\n"; return s; }(), 6},
        {"1,a\n" + std::string(9000, ' ') + "42,blanks across blocks\n", 43},
        {"1,a\n7" + std::string(9000, '0') + "5,digits across blocks", 6},
        {"7,a\r\n" + std::string(8190, 'z') + "\r\n", 8},
    };
    ScratchDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.content);
        dir.Write("Quillmar.LOG", c.content);
        DATETIME dt = Date(1, 2, 2024, 3, 4);
        // A value no case expects, so a number that was never stored fails the check.
        USHORT usJob = 999;
        ASSERT_EQ(AppendLogLine("Quillmar.LOG", &dt, "ScanPrint", 1, "", &usJob), (ULONG)LOGAPPEND_OK);
        EXPECT_EQ(usJob, c.next);
        std::string after = dir.Read("Quillmar.LOG");
        std::string expect = std::to_string(c.next) + ",01-Feb-24,03:04,ScanPrint,1,\r\n";
        ASSERT_GE(after.size(), expect.size());
        // The new line is compared at the end and the old content at the start, not as one string,
        // since a line end is put between them when the old content lacks one.
        EXPECT_EQ(after.substr(after.size() - expect.size()), expect);
        EXPECT_EQ(after.substr(0, c.content.size()), c.content);
    }
}

// Logs of random lines against the rule read the plain way: the number
// of the last line whose first character other than a blank is a digit.
TEST(JobLog, NumberFromTheEndAgreesWithTheWholeFile)
{
    // Walks the log line by line from the front and starts the number afresh at every numbered
    // line, so the last one wins. A CRLF yields an empty line between its two characters, which
    // changes nothing. The loop runs to i == log.size() so that an empty log or a last line
    // without its end is handled like the others, and the cast keeps the same 16-bit wrap as the
    // code under test.
    auto expected = [](const std::string &log) {
        USHORT usLast = 0;
        for (size_t i = 0; i <= log.size();) {
            size_t end = std::min(log.find_first_of("\r\n", i), log.size());
            size_t j = log.find_first_not_of(" \t", i);
            if (j < end && isdigit((unsigned char)log[j]))
                for (usLast = 0; j < end && isdigit((unsigned char)log[j]); ++j)
                    usLast = (USHORT)(usLast * 10 + (log[j] - '0'));
            i = end + 1;
        }
        return usLast;
    };
    const char alphabet[] = "0123456789  \t\r\n,x";
    // A fixed seed gives the same logs on every run, so the round number in the trace is enough to
    // find a failing one again.
    std::mt19937 rng(13);
    ScratchDir dir;
    for (int n = 0; n < 240; ++n) {
        // The first 200 logs are under 64 bytes, where edge cases come up often and empty logs are
        // possible; the last 40 reach 39999 bytes.
        size_t cb = rng() % (n < 200 ? 64 : 40000);
        std::string log(cb, ' ');
        // Long runs now and then, so that lines cross the blocks read.
        for (size_t i = 0; i < cb; ++i)
            log[i] = rng() % 50 == 0 ? '\n' : alphabet[rng() % (sizeof(alphabet) - 1)];
        // Every third log gets its middle third filled with one character, blanks in odd rounds
        // and sevens in even ones. A log of 30000 bytes then holds a run of 10000.
        if (n % 3 == 0 && cb > 10)
            std::fill(log.begin() + cb / 3, log.end() - cb / 3, n % 2 ? ' ' : '7');
        SCOPED_TRACE(n);
        dir.Write("Quillmar.LOG", log);
        FILE *pf = fopen("Quillmar.LOG", "r+b");
        ASSERT_TRUE(pf);
        EXPECT_EQ(ReadLastJobNumber(pf), expected(log));
        // The number must be read without leaving the stream somewhere inside the log: it has to
        // stand at the end, where the new line goes.
        EXPECT_EQ(ftell(pf), (long)cb);
        fclose(pf);
    }
}

// An append reads the end of the log, not the whole of it.
TEST(JobLog, NumberIsReadFromTheEndOfALargeLog)
{
    ScratchDir dir;
    {
        // The inner block closes the stream, so the whole log is written out before it is opened
        // for reading. Each line has 33 + 41 + 2 = 76 bytes, about 15 MB in all, and the last
        // number differs from the rest so that a wrong line would show.
        std::ofstream out("Quillmar.LOG", std::ios::binary);
        std::string line = "1234,05-Mar-97,14:09,ScanPrint,3," + std::string(41, 'n') + "\r\n";
        for (int i = 0; i < 200000; ++i)
            out << line;
        out << "4321,05-Mar-97,14:09,ScanPrint,3,last\r\n";
    }
    // Stands between ReadLastJobNumber and the real file: the two hooks below pass reads and seeks
    // on and add up the bytes delivered, which includes what the C library reads ahead into its
    // buffer.
    struct Counted {
        FILE *pf;
        size_t cbRead = 0;
    } counted{fopen("Quillmar.LOG", "r+b")};
    ASSERT_TRUE(counted.pf);
    cookie_io_functions_t io{};
    io.read = [](void *p, char *buf, size_t cb) -> ssize_t {
        auto *c = static_cast<Counted *>(p);
        size_t n = fread(buf, 1, cb, c->pf);
        c->cbRead += n;
        return (ssize_t)n;
    };
    // The hook has to hand the resulting position back through pos, as the stream relies on it
    // after a seek from the end.
    io.seek = [](void *p, off64_t *pos, int whence) -> int {
        auto *c = static_cast<Counted *>(p);
        if (fseeko(c->pf, *pos, whence) != 0)
            return -1;
        *pos = ftello(c->pf);
        return 0;
    };
    FILE *pf = fopencookie(&counted, "r", io);
    ASSERT_TRUE(pf);
    EXPECT_EQ(ReadLastJobNumber(pf), 4321);
    // There is no close hook, so closing the outer stream leaves the real file open and it is
    // closed separately.
    fclose(pf);
    fclose(counted.pf);
    EXPECT_LT(counted.cbRead, (size_t)64 * 1024) << "of a log of " << fs::file_size("Quillmar.LOG") << " bytes";
}

// A last line without its line end (edited by hand, cut short by a crash):
// the next job's line starts on a line of its own, every byte before it
// stays, and the jobs after it are numbered on.
TEST(JobLog, ALastLineWithoutItsEndIsEndedFirst)
{
    // The missing end is added as CRLF even where the log's own lines end in LF.
    const struct {
        const char *what;
        std::string content;
        USHORT next;
    } cases[] = {
        {"numbered", "40,05-Mar-97,09:00,FilePrint,1,\r\n41,06-Mar-97,10:00,FilePrint,2,by hand", 42},
        {"LF lines", "7,a\n8,b", 9},
        {"one line", "41,06-Mar-97,10:00,File", 42},
        {"not a number", "5,x\r\nnotes typed in", 6},
    };
    ScratchDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        dir.Write("Quillmar.LOG", c.content);
        DATETIME dt = Date(4, 1, 2027, 8, 15);
        USHORT usFirst = 0, usSecond = 0;
        ASSERT_EQ(AppendLogLine("Quillmar.LOG", &dt, "FilePrint", 3, "a", &usFirst), (ULONG)LOGAPPEND_OK);
        // By now the log ends properly, so the second append adds no further line end; an extra
        // blank line would break the exact comparison below.
        ASSERT_EQ(AppendLogLine("Quillmar.LOG", &dt, "ScanFax", 1, "b", &usSecond), (ULONG)LOGAPPEND_OK);
        EXPECT_EQ(usFirst, c.next);
        EXPECT_EQ(usSecond, c.next + 1);
        EXPECT_EQ(dir.Read("Quillmar.LOG"), c.content + "\r\n" + std::to_string(c.next) +
                                                ",04-Jan-27,08:15,FilePrint,3,a\r\n" + std::to_string(c.next + 1) +
                                                ",04-Jan-27,08:15,ScanFax,1,b\r\n");
    }
}

TEST(JobLog, MissingLogIsNotCreated)
{
    ScratchDir dir;
    DATETIME dt = Date(1, 2, 2024, 3, 4);
    EXPECT_EQ(AppendLogLine("Quillmar.LOG", &dt, "ScanPrint", 1, "", nullptr), (ULONG)LOGAPPEND_OPEN);
    EXPECT_FALSE(dir.Exists("Quillmar.LOG"));

    JOBATTR ja;
    memset(&ja, 0, sizeof(ja));
    ja.chInput = JOBIN_SCANNER;
    ja.chOutput = JOBOUT_PRINT;
    // This is the page count of the log line, seen as the 2 in ",ScanPrint,2," below.
    ja.cResult = 2;
    AppendLogEntry(&ja);
    EXPECT_FALSE(dir.Exists("Quillmar.LOG"));

    // A stopped job writes nothing.
    dir.Write("Quillmar.LOG", "");
    fAbort = 1;
    AppendLogEntry(&ja);
    fAbort = 0;
    EXPECT_EQ(dir.Read("Quillmar.LOG"), "");
    AppendLogEntry(&ja);
    EXPECT_EQ(dir.Read("Quillmar.LOG").rfind("1,", 0), 0u);
    EXPECT_NE(dir.Read("Quillmar.LOG").find(",ScanPrint,2,\r\n"), std::string::npos);
}

// Reading the last number and writing the next line must be one step across threads, or two jobs
// could read the same number. 120 distinct values with 1 as the lowest and 120 as the highest
// leave no room for a gap or a repeat. Each thread fills only its own vector, so the test itself
// needs no lock.
TEST(JobLog, TwoThreadsGetDistinctNumbers)
{
    ScratchDir dir;
    dir.Write("Quillmar.LOG", "");
    const int kEach = 60;
    std::vector<USHORT> got[2];
    auto run = [&](int t) {
        DATETIME dt = Date(1, 2, 2024, 3, 4);
        for (int i = 0; i < kEach; ++i) {
            USHORT us = 0;
            if (AppendLogLine("Quillmar.LOG", &dt, t ? "FileFax" : "ScanPrint", 1, "", &us) == LOGAPPEND_OK)
                got[t].push_back(us);
        }
    };
    std::thread a(run, 0), b(run, 1);
    a.join();
    b.join();
    std::set<USHORT> all(got[0].begin(), got[0].end());
    all.insert(got[1].begin(), got[1].end());
    EXPECT_EQ(all.size(), size_t(2 * kEach));
    EXPECT_EQ(*all.begin(), 1);
    EXPECT_EQ(*all.rbegin(), 2 * kEach);
}

TEST(JobLog, WriteErrorIsReported)
{
    ScratchDir dir;
    dir.Write("Quillmar.LOG", "1,a\r\n");
    // A file size limit makes the append fail in a child process.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Going over the limit raises this signal, which would end the child; ignored, it lets the
        // write fail with an error instead.
        signal(SIGXFSZ, SIG_IGN);
        // The log already holds exactly 5 bytes, so it can still be opened and read, but not one
        // byte can be added.
        struct rlimit rl = {5, 5};
        setrlimit(RLIMIT_FSIZE, &rl);
        DATETIME dt = Date(1, 2, 2024, 3, 4);
        ULONG rc = AppendLogLine("Quillmar.LOG", &dt, "ScanPrint", 1, "", nullptr);
        // Leaves at once, without running the parent's test cleanup a second time in the child.
        // The exit status carries the result, as a failed check in the child would not reach the
        // parent.
        _exit(rc == LOGAPPEND_WRITE ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
