/*
 * Gives the spooler tests scratch folders, child processes, file access and printer documents. A
 * document starts with OpenDc and StartDoc, takes its content through SendRaw or NewFrame, and
 * finishes with EndDoc or AbortDoc; after the open these are thin calls of the context's Escape
 * whose result goes back to the test. Run captures the output of a program, and PdfPages builds on
 * it to read what pdfinfo prints.
 */
#include "helpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace qmtest {

TempDir::TempDir() {
    const char *base = std::getenv("QM_TEST_OUT");
    std::string root = base ? base : "/tmp";
    // mkdtemp makes only the last folder, so the root must exist first. It also replaces the X's
    // in place, which is why it gets a writable buffer.
    std::filesystem::create_directories(root);
    std::string tmpl = root + "/spooler-XXXXXX";
    if (!mkdtemp(tmpl.data()))
        ADD_FAILURE() << "mkdtemp failed";
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Errors go to ec instead of being thrown, as an exception leaving a destructor would end the
    // program.
    std::filesystem::remove_all(path_, ec);
}

// Returns -1 when the pipe or the spawn fails or a signal ends the child.
int Run(const std::vector<std::string> &argv, std::string *out) {
    std::vector<char *> args;
    for (auto &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    int pipefd[2];
    if (pipe(pipefd) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipefd[0]);
    pid_t pid;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or read would not see the end of the output.
    close(pipefd[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    // Drained before waitpid: a child that fills the pipe would otherwise block while the parent
    // waits for it.
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0)
        text.append(buf, size_t(n));
    close(pipefd[0]);
    if (rc != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    if (out)
        *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A missing file gives an empty string, not an error.
std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool WriteFile(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return bool(out);
}

bool WaitUntil(const std::function<bool()> &condition) {
    for (int i = 0; i < 400; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // One last look after the final sleep; 400 rounds of 50 ms make the 20 seconds.
    return condition();
}

// Gives -1 if pdfinfo fails or prints no page count.
int PdfPages(const std::string &path, std::string *pageSize) {
    std::string out;
    if (Run({"pdfinfo", path}, &out) != 0)
        return -1;
    int pages = -1;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("Pages:", 0) == 0)
            pages = std::atoi(line.c_str() + 6);
        if (pageSize && line.rfind("Page size:", 0) == 0)
            *pageSize = line.substr(10);
    }
    return pages;
}

std::unique_ptr<gpi::DeviceContext> OpenDc(LONG type, const std::string &queue, int copies,
                                           const std::string &docName, PDRIVDATA pdriv, APIRET *err) {
    static char raw[] = "PM_Q_RAW";
    // DEVOPENSTRUC takes writable pointers, so local copies are made; they live until this
    // function returns. Two copies become COP=2.
    std::string q = queue, doc = docName, cop = "COP=" + std::to_string(copies);
    std::string driver = "QMSPOOL";
    DEVOPENSTRUC dop{};
    dop.pszLogAddress = q.data();
    dop.pszDriverName = driver.data();
    dop.pdriv = pdriv;
    dop.pszDataType = raw;
    dop.pszComment = doc.data();
    dop.pszQueueProcParams = cop.data();
    APIRET dummy = 0;
    // The count says how many leading fields are valid: 4 stops at the data type, so an OD_INFO
    // context gets neither document name nor copies.
    return spooler::MakePrinterDcFactory()(type, "*", type == OD_INFO ? 4 : 9,
                                           reinterpret_cast<const PSZ *>(&dop), err ? err : &dummy);
}

LONG StartDoc(gpi::DeviceContext &dc, const std::string &name) {
    return dc.Escape(DEVESC_STARTDOC, LONG(name.size()), reinterpret_cast<const BYTE *>(name.data()), nullptr,
                     nullptr);
}

LONG SendRaw(gpi::DeviceContext &dc, const std::string &bytes) {
    // In chunks, as the program sends a file.
    for (size_t at = 0; at < bytes.size(); at += 3190) {
        size_t n = std::min<size_t>(3190, bytes.size() - at);
        LONG rc = dc.Escape(DEVESC_RAWDATA, LONG(n), reinterpret_cast<const BYTE *>(bytes.data() + at), nullptr,
                            nullptr);
        if (rc != DEV_OK)
            return rc;
    }
    return DEV_OK;
}

LONG NewFrame(gpi::DeviceContext &dc) { return dc.Escape(DEVESC_NEWFRAME, 0, nullptr, nullptr, nullptr); }

LONG EndDoc(gpi::DeviceContext &dc, int *jobId) {
    USHORT id = 0;
    LONG cb = sizeof id;
    LONG rc = dc.Escape(DEVESC_ENDDOC, 0, nullptr, &cb, reinterpret_cast<BYTE *>(&id));
    if (jobId)
        *jobId = id;
    return rc;
}

LONG AbortDoc(gpi::DeviceContext &dc) { return dc.Escape(DEVESC_ABORTDOC, 0, nullptr, nullptr, nullptr); }

std::string RawSample() {
    // The literal is split because the hex escape would take the E as another digit. 40 rounds of
    // 256 make the data longer than one SendRaw chunk.
    std::string s = "\x1b" "E\x1b*t300R";
    for (int round = 0; round < 40; ++round)
        for (int b = 0; b < 256; ++b)
            s += char(b);
    s += "\f\x1b" "E";
    return s;
}

std::vector<QueueRecord> EnumQueues(SPLERR *rcOut) {
    ULONG returned = 0, total = 0, needed = 0;
    // Called without a buffer to learn the count and size; with no queues this call's code is the
    // result.
    SPLERR rc = SplEnumQueue(nullptr, 3, nullptr, 0, &returned, &total, &needed, nullptr);
    std::vector<QueueRecord> out;
    if (total > 0) {
        std::vector<BYTE> buf(needed);
        rc = SplEnumQueue(nullptr, 3, buf.data(), needed, &returned, &total, &needed, nullptr);
        auto *q = reinterpret_cast<PRQINFO3 *>(buf.data());
        // The fields are pointers, so their text is copied into strings before buf goes away.
        for (ULONG i = 0; i < returned; ++i)
            out.push_back({q[i].pszName, q[i].pszComment, q[i].pszPrinters, q[i].pszDriverName});
    }
    if (rcOut)
        *rcOut = rc;
    return out;
}

}  // namespace qmtest
