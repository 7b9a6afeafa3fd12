/*
 * Makes test input, runs print jobs' helpers and reads printed pages back as numbers.
 * WriteBandedTiff puts a black band on each page at a height that tells its page number,
 * ChooseFiles and NewJob set up the job, and PageBands turns the spooled PCL or PDF into the list
 * of bands, so a test can compare page order, copies and blanks with plain integers. SinkProc
 * records the job's messages through the shared pointer pMsgs. The PDF path needs pdfinfo and
 * pdftoppm on the PATH.
 */
#include "print_fixture.h"

#include "pcl_decoder.h"

namespace printtest {

// A file that can't be opened reads as an empty string; PageBands relies on this for a missing
// page image.
std::string ReadAll(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteAll(const fs::path &p, const std::string &bytes)
{
    // The temporary stream closes at the end of the statement, so a tool started next finds the
    // whole file.
    std::ofstream(p, std::ios::binary) << bytes;
}

int Run(std::vector<std::string> argv, std::string *pOut)
{
    // The pointers lead into the strings of argv, which is taken by value and so lives until the
    // child has ended. The list must end in a null.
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
    // The parent has to drop its write end before reading, or read would never report the end of
    // the output.
    close(fds[1]);
    std::string out;
    char buf[4096];
    // Output is drained before waitpid; a child with more output than the pipe holds would
    // otherwise block and never exit.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, size_t(n));
    close(fds[0]);
    if (rc != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    if (pOut)
        *pOut = out;
    // A child ended by a signal gives -1, like a failed pipe or spawn.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool WaitUntil(const std::function<bool()> &cond)
{
    // Polls for up to 400 x 50 ms, about 20 seconds. The condition is asked once more at the end,
    // so it must bear being called again after it was true.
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
    // Skips the six characters of "Pages:"; atoi then passes over the blanks before the number.
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 6);
}

// Set by the test to collect messages; while null, SinkProc hands everything to the default
// procedure.
std::vector<Msg> *pMsgs;

MRESULT EXPENTRY SinkProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg > WM_USER && msg <= WM_USER + 40 && pMsgs) {
        Msg m{msg, ULONG(uintptr_t(mp1)), ULONG(uintptr_t(mp2)), "", ""};
        if (msg == UM_JOBERROR) {
            CHAR szText[ERRORTEXT_SIZE], szCaption[ERRCAPTION_MAX];
            ULONG flStyle = 0;
            // Must come before the text in mp2 is freed below, since the message is built from it.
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
    // Collated copies repeat the whole job, others repeat each page: 3 copies give 3 passes of 1
    // when collated, else 1 pass of 3.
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

// Sheet k of the feeder carries one black band, at rows 50 + 125k to
// 150 + 125k of a 425 x 550 page (Letter at 50 dpi).
int BandAt(const std::function<int(int)> &darkAtRow, int cRows)
{
    int band = -1;   // blank
    // Probes the middle of each band, scaled to the page: at 110 rows these are rows 20, 45, 70
    // and 95. Two dark bands give -2.
    for (int k = 0; k < 4; ++k)
        if (darkAtRow((100 + 125 * k) * cRows / kBandRows)) {
            if (band != -1)
                return -2;
            band = k;
        }
    // Nothing dark between the bands either.
    if (band == -1 && darkAtRow(25 * cRows / kBandRows))
        return -2;
    return band;
}

// The band of every page of the spooled documents, in order; -1 blank.
std::vector<int> PageBands(const std::vector<Doc> &docs, bool fPcl, const fs::path &scratch)
{
    std::vector<int> bands;
    for (size_t d = 0; d < docs.size(); ++d) {
        if (fPcl) {
            PclDocument pcl = DecodePcl(docs[d].data, false);
            EXPECT_EQ(pcl.error, "");
            for (const PclSheet &sheet : pcl.sheets)
                bands.push_back(sheet.rows.empty() ? -1 : BandAt([&](int y) {
                    // A set bit is black in PCL. A 425-pixel row has 54 bytes, so more than 27
                    // must be 0xFF.
                    const auto &row = sheet.rows[size_t(y)];
                    return std::count(row.begin(), row.end(), 0xFF) > long(row.size() / 2);
                }, sheet.height));
            continue;
        }
        fs::path pdf = scratch / ("doc" + std::to_string(d) + ".pdf");
        WriteAll(pdf, docs[d].data);
        int cPages = PdfPages(docs[d].data, scratch);
        std::string prefix = (scratch / ("doc" + std::to_string(d))).string();
        EXPECT_EQ(Run({"pdftoppm", "-gray", "-r", "10", pdf.string(), prefix}), 0);
        for (int page = 1; page <= cPages; ++page) {
            // The unpadded number matches pdftoppm's names for documents of up to nine pages.
            std::string pgm = ReadAll(prefix + "-" + std::to_string(page) + ".pgm");
            int cx = 0, cy = 0, maxval = 0, consumed = 0;
            // %n isn't counted in the result, so 3 means a full header; -3 marks a page without a
            // readable image.
            if (sscanf(pgm.c_str(), "P5 %d %d %d%n", &cx, &cy, &maxval, &consumed) != 3) {
                bands.push_back(-3);
                continue;
            }
            // One whitespace byte separates the header from the pixels.
            const BYTE *pels = reinterpret_cast<const BYTE *>(pgm.data()) + consumed + 1;
            bands.push_back(BandAt([&](int y) {
                int dark = 0;
                for (int x = 0; x < cx; ++x)
                    dark += pels[size_t(y) * size_t(cx) + size_t(x)] < 128;
                return dark > cx / 2;
            }, cy));
        }
    }
    return bands;
}

// A multipage G4 TIFF whose page k carries band k (425 x 550, 50 dpi).
void WriteBandedTiff(const std::string &name, int cPages)
{
    // 50 dpi: the page is a whole Letter sheet wherever it prints.
    IMGFILEOPTIONS fo;
    memset(&fo, 0, sizeof fo);
    L_GetExtFileOption(&fo);
    IMGFILEOPTIONS foBefore = fo;
    // These options are shared by all saves, so the earlier values are put back after the last
    // page.
    fo.lXResolution = fo.lYResolution = 50;
    L_SetExtFileOption(&fo);
    for (int k = 0; k < cPages; ++k) {
        IMGBITMAP bmp;
        L_RGBQUAD bw[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
        ASSERT_EQ(L_CreateBitmap(&bmp, TYPE_CONV, 425, kBandRows, 1, ORDER_RGB, bw, 0), LSUCCESS);
        // Index 0 is black in the palette, so zero bytes draw the band. Page k = 1 is black on
        // rows 175 to 274; k = 4 would start at 550, past the last row, so bands exist for four
        // pages.
        std::vector<BYTE> white(64, 0xFF), black(64, 0x00);
        for (int y = 0; y < kBandRows; ++y)
            L_PutBitmapRow(&bmp, y >= 50 + 125 * k && y < 150 + 125 * k ? black.data() : white.data(), y, 54);
        ASSERT_EQ(SaveImagePage(name.c_str(), &bmp, LFMT_CCITT_G4, 1, 0, ULONG(k + 1)), LSUCCESS);
        L_FreeBitmap(&bmp);
    }
    L_SetExtFileOption(&foBefore);
}

// The chosen files of Print File and Fax File, as the file dialog leaves them.
void ChooseFiles(std::vector<std::string> names)
{
    // The extra zeroed entry ends the list with a null; list and names come from malloc's heap and
    // are released with free.
    auto *list = static_cast<PSZ *>(calloc(names.size() + 1, sizeof(PSZ)));
    for (size_t i = 0; i < names.size(); ++i)
        list[i] = strdup(names[i].c_str());
    fildPrintFiles.papszFQFilename = reinterpret_cast<PAPSZ>(list);
    fildPrintFiles.ulFQFCount = ULONG(names.size());
}

}  // namespace printtest
