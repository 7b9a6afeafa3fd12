#include "print_fixture.h"

namespace printtest {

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

int Run(std::vector<std::string> argv, std::string *pOut)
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

std::vector<Msg> *pMsgs;

MRESULT EXPENTRY SinkProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg > WM_USER && msg <= WM_USER + 40 && pMsgs) {
        Msg m{msg, ULONG(uintptr_t(mp1)), ULONG(uintptr_t(mp2)), "", ""};
        if (msg == UM_JOBERROR) {
            CHAR szText[ERRORTEXT_SIZE], szCaption[ERRCAPTION_MAX];
            ULONG flStyle = 0;
            BuildErrorMessage(SHORT1FROMMP(mp1), mp2, szText, sizeof szText, szCaption, sizeof szCaption, &flStyle);
            m.box = szText;
        }
        if (msg == UM_JOBERROR && ErrorCarriesText(SHORT1FROMMP(mp1))) {
            m.text = static_cast<const char *>(PVOIDFROMMP(mp2));
            FreePostedText(mp2);
        } else if (msg == UM_READINGFILE || msg == UM_SETINFOTEXT || msg == UM_SAVINGFILE) {
            m.text = static_cast<const char *>(PVOIDFROMMP(mp1));
            FreePostedText(mp1);
        }
        pMsgs->push_back(m);
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}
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

}  // namespace printtest
