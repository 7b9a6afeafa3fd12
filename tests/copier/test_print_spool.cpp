// Print jobs through the real spooler: the directory spool and a private
// CUPS scheduler on loopback with a recording backend.
#include "print_fixture.h"

#include <cstdio>

#include "copier/threads.h"
#include "dos/dos_test.h"
#include "pcl_decoder.h"
#include "scanner/scanner.h"

using namespace printtest;

namespace {

// Runs whole print jobs and checks both ends: the messages the job posts and the documents the
// spool receives. The usual path is WritePages or dir.Write for the input, Job for the attributes,
// Print to run it, then Errors, Of and PagesDone for the messages and Documents for the output.
// Documents looks in the queue named by the fixture's queue member, and its count grows over all
// jobs of one test. fAbort and pjaPending are globals that outlive a job, so tests that run
// several jobs reset or copy them in between.
TEST_P(PrintJob, CollatedCopiesAreOneDocument)
{
    WritePages(3);
    Print(Job(CMD_COPY, 3, 2, TRUE));
    EXPECT_EQ(Errors(), "");
    auto docs = Documents(1);
    ASSERT_EQ(docs.size(), 1u);
    // The job repeats the pages itself, 3 * 2 = 6 in one document, so the spooler must not be
    // asked for copies as well.
    EXPECT_EQ(docs[0].copies, 1);
    EXPECT_EQ(PdfPages(docs[0].data, dir.Path()), 6);
    auto sending = Of(UM_SENDINGPAGE);
    ASSERT_EQ(sending.size(), 6u);
    // Both words of mp1 are 6 at the last page; the low word is the running page number.
    EXPECT_EQ(sending.back().mp1, ULONG(6 | (6 << 16)));
    EXPECT_EQ(PagesDone(), 6);
    EXPECT_FALSE(dir.Exists("Quill001.TMP"));
    EXPECT_FALSE(dir.Exists("Quill003.TMP"));
    EXPECT_NE(dir.Read(LOG_FILE).find(",ScanPrint,6,"), std::string::npos);
}

// Here the spooler makes the copies: each of the three documents holds one page and asks for two.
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
    // One message per page, not per copy, with the number moving on by the copy count: 1, 1 + 2 =
    // 3, 3 + 2 = 5.
    EXPECT_EQ(counts, (std::vector<USHORT>{1, 3, 5}));
    EXPECT_EQ(PagesDone(), 6);
}

TEST_P(PrintJob, RawPclFileArrivesByteForByte)
{
    // The literal is split because E is a hex digit and would otherwise become part of the \x1b
    // escape.
    std::string bytes = "\x1b" "E";
    // The first byte made here is a NUL, which would cut the data short if it were handled as a C
    // string. With two bytes before the loop and one after it, the file is three bytes longer than
    // three whole chunks.
    for (int i = 0; i < 3 * PCL_CHUNK; ++i)
        bytes += char(i * 7);
    bytes += "\f";
    dir.Write("LETTER.PCL", bytes);
    JOBATTR *pja = Job(CMD_PRINTFILE, 2, 1, FALSE);
    snprintf(pja->szCurFile, sizeof(pja->szCurFile), "LETTER.PCL");
    // Job was given 2, but one file is chosen, and the page count and the log entry both come out
    // as 1.
    pja->cFiles = 1;
    Print(pja);
    EXPECT_EQ(Errors(), "");
    auto docs = Documents(1);
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_TRUE(docs[0].data == bytes);
    EXPECT_EQ(PagesDone(), 1);
    EXPECT_NE(dir.Read(LOG_FILE).find(",FilePrint,1,"), std::string::npos);
}

// Follows a two-sided job through its two runs: fronts first, then a question, then the backs from
// a copy of the waiting job.
TEST_P(PrintJob, TwoSidedOddPagesGetABlankBack)
{
    WritePages(3);
    JOBATTR *pja = Job(CMD_COPY, 3, 1, FALSE);
    pja->fTwoSidedPrint = 1;
    Print(pja);
    EXPECT_EQ(Errors(), "");
    // After the fronts the job asks instead of reporting that it is done. Page 2 is still to be
    // printed, so its file must stay and nothing is logged yet.
    ASSERT_EQ(Of(UM_ASKSECONDSIDES).size(), 1u);
    EXPECT_TRUE(Of(UM_PRINTDONE).empty());
    ASSERT_TRUE(pjaPending);
    EXPECT_TRUE(dir.Exists("Quill002.TMP"));
    EXPECT_EQ(dir.Read(LOG_FILE), "");

    // Print gets a heap block of its own for each run, so the waiting job is copied and only the
    // copy is marked for second sides.
    JOBATTR *pjaBacks = static_cast<JOBATTR *>(malloc(sizeof(JOBATTR)));
    *pjaBacks = *pjaPending;
    pjaBacks->fSecondSides = 1;
    Print(pjaBacks);
    EXPECT_EQ(Errors(), "");
    auto docs = Documents(2);
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(PdfPages(docs[0].data, dir.Path()), 2);  // fronts 1 and 3
    EXPECT_EQ(PdfPages(docs[1].data, dir.Path()), 2);  // a blank behind 3, then 2
    // The last run counts 2 sides, the blank included, while the log entry counts the 3 real pages
    // of both runs.
    EXPECT_EQ(PagesDone(), 2);
    EXPECT_FALSE(dir.Exists("Quill002.TMP"));
    EXPECT_NE(dir.Read(LOG_FILE).find(",ScanPrint,3,"), std::string::npos);
}

TEST_P(PrintJob, StopWhileSendingLeavesNoJob)
{
    JOBATTR *pja = Job(CMD_PRINTFILE, 1, 1, FALSE);
    pja->fPcl = 1;
    // FeedPipeDuring is used here in place of Print, so the message record is emptied by hand.
    msgs.clear();
    // The flag is raised while the job is still being fed its data, so the stop falls in the
    // middle of sending.
    FeedPipeDuring(pja, "STOP.PCL", [] { fAbort = 1; });
    PmPumpMessages();
    EXPECT_EQ(Of(UM_JOBENDED).size(), 1u);
    EXPECT_TRUE(Of(UM_PRINTDONE).empty());
    // The flag is global; left at 1, it would stop the next job too.
    fAbort = 0;

    // The next job is the only one the printer gets.
    WritePages(1);
    Print(Job(CMD_COPY, 1, 1, FALSE));
    EXPECT_EQ(PagesDone(), 1);
    // Exactly one document, the one-page job just printed, shows that the stopped job left nothing
    // in the queue.
    auto docs = Documents(1);
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(PdfPages(docs[0].data, dir.Path()), 1);
}

TEST_P(PrintJob, QueueRemovedDuringTheJobIsAnError)
{
    JOBATTR *pja = Job(CMD_PRINTFILE, 1, 1, FALSE);
    msgs.clear();
    // The queue goes away in the middle of the job, by the means each spool has: an admin command
    // for CUPS, deleting the queue's folder for the directory spool.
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
    EXPECT_EQ(dir.Read(LOG_FILE), "") << "nothing printed, nothing logged";

    // The box says which queue is gone, in its last-error line; so does the
    // box of the next job, which cannot open its printer at all.
    const std::string gone = ": queue \"" + queue + "\" does not exist";
    auto errors = Of(UM_JOBERROR);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].box.find("\nLast window error = "), std::string::npos) << errors[0].box;
    EXPECT_NE(errors[0].box.find(gone), std::string::npos) << errors[0].box;
    WritePages(1);
    // This job fails at opening the printer, before any page is sent, so there is a single error
    // and its text begins with the DC message.
    Print(Job(CMD_COPY, 1, 1, FALSE));
    errors = Of(UM_JOBERROR);
    ASSERT_EQ(errors.size(), 1u) << Errors();
    // rfind with position 0 matches only at the start of the text.
    EXPECT_EQ(errors[0].box.rfind("Error creating printer DC or PS\nLast window error = ", 0), 0u) << errors[0].box;
    EXPECT_NE(errors[0].box.find(": DevOpenDC: no queue named \"" + queue + "\"."), std::string::npos)
        << errors[0].box;
}

TEST_P(PrintJob, NothingPrintedIsAnErrorAndNothingToPrintIsDone)
{
    // A file that is no picture and no printer data: the job reports the bad mode, then that
    // nothing was printed, and ends without a log entry.
    dir.Write("notes.TXT", "words");
    JOBATTR *pja = Job(CMD_PRINTFILE, 1, 1, FALSE);
    snprintf(pja->szCurFile, sizeof(pja->szCurFile), "notes.TXT");
    Print(pja);
    EXPECT_NE(Errors().find("Unknown or bad file mode (1) at 678"), std::string::npos) << Errors();
    EXPECT_NE(Errors().find("Nothing was printed"), std::string::npos) << Errors();
    EXPECT_EQ(Of(UM_JOBENDED).size(), 1u);
    EXPECT_TRUE(Documents(0).empty());
    EXPECT_EQ(dir.Read(LOG_FILE), "") << "nothing printed, nothing logged";

    // A job of zero pages is no error. It reports 0 pages done and does not end through
    // UM_JOBENDED.
    Print(Job(CMD_COPY, 0, 1, FALSE));
    EXPECT_EQ(Errors(), "");
    EXPECT_EQ(PagesDone(), 0);
    EXPECT_TRUE(Of(UM_JOBENDED).empty());
}

TEST_P(PrintJob, MissingQueueFallsBackToTheDefault)
{
    // Neither name exists in the spool. InitPrinters must replace both with the default queue
    // without showing a box.
    snprintf(settingsLive.copy.szQueue, sizeof(settingsLive.copy.szQueue), "Gone;");
    snprintf(settingsLive.fax.szQueue, sizeof(settingsLive.fax.szQueue), "Nowhere;");
    InitPrinters(hwndMain);
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_STREQ(prnCopy.szQueue, queue.c_str());
    // The settings keep the name with a trailing semicolon, the printer record without it.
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
    // Makes sure that bytes 10 to 13, read and patched below, exist.
    ASSERT_GT(bm.size(), 30u);
    ULONG offBits;
    // Bytes 10 to 13 of a bitmap file header hold the offset of the pels from the start of the
    // file. The array header put in front is 2 + 12 = 14 bytes long, so the offset must grow by
    // 14: 62 would become 76. Without this the pels would be read from the wrong place.
    memcpy(&offBits, bm.data() + 10, 4);
    offBits += 14;
    memcpy(bm.data() + 10, &offBits, 4);
    std::string ba = std::string("BA") + std::string(12, '\0') + bm;
    dir.Write("ARRAY.DAT", ba);
    IMGFILEINFO fi;
    // The mode comes out as a bitmap although the file is named .DAT.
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
        // A description of 100 letters must be cut to 63 and not run over into the fields behind
        // it.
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
    // A copy of the whole record, compared byte for byte below: a failed open must not leave a
    // half-changed printer behind.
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
    // The whole name has to match; a queue name that merely begins with the printer's is another
    // queue.
    EXPECT_FALSE(PrinterIsQueue(&prnCopy, (queue + "X").c_str()));
}

TEST_P(PrintJob, BadBitmapFilesStopTheJobWithTheirProblem)
{
    // Three ways to fail: a type that is not printed, a file with nothing to read, and an array
    // header cut off at 12 of its 14 bytes, which counts as a wrong type and not as a read error.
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
        // Clears the global stop flag so that the next case starts as a fresh job.
        fAbort = 0;
    }
    EXPECT_TRUE(Documents(0).empty());
}

TEST_P(PrintJob, ViewerImageAndScreenCapturePrint)
{
    WritePages(1);
    ASSERT_TRUE(LoadPrintFile("Quill001.TMP"));
    // The same loaded image is printed under a page file's name and under "Screen", which names no
    // file, so the second job has to draw from the bitmap in memory.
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
    // Both jobs leave the viewer's image loaded, so the test frees it, and only after the last
    // one.
    L_FreeBitmap(&docImage.bmp);
}

// Chosen pictures are printed as pictures, every page of a multipage file,
// whatever PCL5 says; only printer data goes raw, in a document of its own.
TEST_P(PrintJob, PicturesAreDrawnPageByPageAndPrinterDataGoesRaw)
{
    WriteBandedTiff("C:\\three.tif", 3);
    const std::string bytes = "\x1b" "E" "raster\f";
    dir.Write("LETTER.PRN", bytes);
    struct Case {
        const char *what;
        USHORT usCommand;
        BOOL fPcl;
        std::vector<std::string> files;
        bool fRawDoc;       // a second document: the printer data
        const char *log;
    };
    // The logged counts are pages, not files: three TIFF pages plus one raw document make 4, the
    // TIFF alone makes 3.
    const Case cases[] = {
        {"PCL5 on, a picture and printer data", CMD_PRINTFILE, TRUE, {"C:\\three.tif", "C:\\LETTER.PRN"}, true,
         ",FilePrint,4,"},
        {"PCL5 off, a picture", CMD_PRINTFILE, FALSE, {"C:\\three.tif"}, false, ",FilePrint,3,"},
        {"fax", CMD_FAXFILE, FALSE, {"C:\\three.tif"}, false, ",FileFax,3,"},
    };
    size_t cDocsBefore = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Empties the log so that the entry found below can only come from this case.
        dir.Write(LOG_FILE, "");
        ChooseFiles(c.files);
        JOBATTR *pja = Job(CMD_PRINTFILE, USHORT(c.files.size()), 1, FALSE);
        pja->usCommand = c.usCommand;
        pja->fPcl = c.fPcl;
        pja->fFax = c.usCommand == CMD_FAXFILE;
        Print(pja);
        EXPECT_EQ(Errors(), "");
        EXPECT_EQ(PagesDone(), c.fRawDoc ? 4 : 3);
        // The directory spool keeps faxes in a queue of their own.
        bool fOwnQueue = (c.usCommand == CMD_FAXFILE && GetParam() == Spool::Directory);
        std::string copyQueue = queue;
        // Documents reads the fixture's queue member, so it is switched for this one call. It is
        // put back before the ASSERT, which may leave the test early.
        if (fOwnQueue)
            queue = "FxPrint";
        // Index of this case's first document. With CUPS all cases share one queue: the first case
        // fills 0 and 1, the second 2, the fax 3. In the directory spool the fax queue starts at
        // 0.
        size_t first = fOwnQueue ? 0 : cDocsBefore;
        size_t cDocs = c.fRawDoc ? 2 : 1;
        auto docs = Documents(first + cDocs);
        queue = copyQueue;
        ASSERT_EQ(docs.size(), first + cDocs);
        EXPECT_EQ(PageBands({docs[first]}, false, dir.Path()), (std::vector<int>{0, 1, 2}));
        if (c.fRawDoc) {
            EXPECT_TRUE(docs[first + 1].data == bytes);
        }
        if (!fOwnQueue)
            cDocsBefore = docs.size();
        EXPECT_NE(dir.Read(LOG_FILE).find(c.log), std::string::npos) << dir.Read(LOG_FILE);
    }
}

TEST_P(PrintJob, TwoSidedScanWithFewerBacksPrintsEveryPageAndRemovesThePageFiles)
{
    // The device provider is added once per process, although this test runs once for each spool.
    static std::once_flag once;
    std::call_once(once, [&] {
        // Read by the simulator at its first sheet and kept.
        fs::path pages = fs::path(dir.Path()) / "sheets";
        fs::create_directory(pages);
        // Sheet k is white with a black band in rows 50 + 125k up to 150 + 125k, so sheet 3 has
        // rows 425 to 524. The band's place tells later which sheet a printed page came from. At
        // 50 dpi, 425 by 550 pels are 8.5 by 11 inches.
        for (int k = 0; k < 4; ++k) {
            std::string pgm = "P5 425 550 255\n";
            for (int y = 0; y < kBandRows; ++y)
                pgm += std::string(425, y >= 50 + 125 * k && y < 150 + 125 * k ? '\0' : '\xff');
            WriteAll(pages / ("sheet" + std::to_string(k) + ".pgm"), pgm);
        }
        dos::AddDeviceProvider(scanner::MakeScannerProvider(
            {{"SCBACKS", scanner::DeviceKind::Simulator, {{"pages", pages.string()}, {"dpi", "50"}}}}));
    });
    // A sleep only moves this clock forward, so the scanner's waiting times cost no real time.
    auto clock = std::make_shared<scanner::ManualClock>();
    dos::test::SetClock([clock] { return (unsigned long long)clock->Now().count(); },
                        [clock](ULONG ms) { clock->Sleep(std::chrono::milliseconds(ms)); });
    snprintf(settingsLive.szScanner, sizeof(settingsLive.szScanner), "SCBACKS");
    auto scan = [&](const JOBATTR &ja, int cSheets) {
        ASSERT_TRUE(scanner::LoadFeeder("SCBACKS", cSheets));
        // The scan thread gets a heap copy, as ja belongs to the caller.
        JOBATTR *pja = static_cast<JOBATTR *>(malloc(sizeof(JOBATTR)));
        *pja = ja;
        // Counted before the thread starts; otherwise the loop below could find 0 and stop waiting
        // too early.
        ++cJobThreads;
        TID tid = 0;
        ASSERT_EQ(DosCreateThread(&tid, ScanThread, ULONG_PTR(pja), 0, JOB_THREAD_STACK), 0u);
        // Messages are handled while waiting, so a worker that needs an answer from this thread's
        // windows is not held up.
        while (cJobThreads != 0)
            PmPumpMessages();
        DosWaitThread(&tid, DCWW_WAIT);
        // Picks up what the thread posted just before it ended.
        PmPumpMessages();
    };
    struct Case {
        const char *what;
        BOOL fPcl, fTwoSidedPrint;
        std::vector<std::vector<int>> runs;   // bands of each print run's pages
    };
    // Three fronts (bands 0, 1, 2); one back came, that of the last sheet
    // (band 3): the first two sheets get blank backs.
    const Case cases[] = {
        {"one-sided", FALSE, FALSE, {{0, -1, 1, -1, 2, 3}}},
        {"one-sided PCL", TRUE, FALSE, {{0, -1, 1, -1, 2, 3}}},
        {"two-sided", FALSE, TRUE, {{0, 1, 2}, {3, -1, -1}}},
    };
    size_t cDocsBefore = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Used only for its default attributes, which are copied to a local so that each scan can
        // start from its own copy.
        JOBATTR *pjaJob = Job(CMD_COPY, 0, 1, FALSE);
        JOBATTR ja = *pjaJob;
        free(pjaJob);
        ja.usScaleX = ja.usScaleY = 100;
        ja.usQuality = 1;
        ja.fPcl = c.fPcl;
        ja.fInvert = c.fPcl ? 0 : 1;
        ja.fTwoSidedScan = 1;
        ja.fTwoSidedPrint = c.fTwoSidedPrint;
        ja.fScanFinished = 0;
        snprintf(ja.szCurFile, sizeof(ja.szCurFile), "Quill001.TMP");
        msgs.clear();
        // Three fronts here and one back below use up 4 sheets, as many as there are pictures, so
        // the next case begins with band 0 again.
        scan(ja, 3);
        ASSERT_TRUE(pjaPending);
        JOBATTR backs = *pjaPending;
        backs.fSecondSides = 1;     // "Scan second sides"
        msgs.clear();
        scan(backs, 1);
        auto errors = Of(UM_JOBERROR);
        ASSERT_EQ(errors.size(), 1u) << Errors();
        EXPECT_EQ(SHORT1FROMMP(MPFROMLONG(errors[0].mp1)), ERR_FEWERBACKS);
        CHAR szText[ERRORTEXT_SIZE], szCaption[ERRCAPTION_MAX];
        ULONG flStyle = 0;
        // Builds the box text from the posted parameters, which shows that mp2 carries both
        // counts, 1 and 3.
        QueryErrorBox(ERR_FEWERBACKS, MPFROMLONG(errors[0].mp2), szText, sizeof(szText), szCaption,
                      sizeof(szCaption), &flStyle);
        EXPECT_STREQ(szCaption, "PAGE MISCOUNT");
        EXPECT_STREQ(szText, "Fewer second sides than first sides: 1 of 3 scanned.  "
                             "Blank pages stand in for the missing second sides.");

        // The print phase, as the main dialog starts it.
        JOBATTR *pja = static_cast<JOBATTR *>(malloc(sizeof(JOBATTR)));
        *pja = *pjaPending;
        free(pjaPending);
        pjaPending = nullptr;
        // The same flag marks the second-sides scan and the printing of backs, so it must be
        // cleared or the first print run would be taken for the backs.
        pja->fSecondSides = 0;
        pja->fScanFinished = 1;
        std::vector<int> printed;
        for (size_t run = 0; run < c.runs.size(); ++run) {
            Print(pja);
            EXPECT_EQ(Errors(), "");
            // Every run but the last must end with the question about second sides; the next run
            // then takes a fresh copy of the waiting job.
            if (run + 1 < c.runs.size()) {
                ASSERT_EQ(Of(UM_ASKSECONDSIDES).size(), 1u);
                pja = static_cast<JOBATTR *>(malloc(sizeof(JOBATTR)));
                *pja = *pjaPending;
                pja->fSecondSides = 1;   // Yes
            }
        }
        // Only the last run is counted: 6 pages one-sided, 3 backs two-sided, blanks included.
        EXPECT_EQ(PagesDone(), c.runs.back().size());
        auto docs = Documents(cDocsBefore + c.runs.size());
        ASSERT_EQ(docs.size(), cDocsBefore + c.runs.size());
        for (size_t run = 0; run < c.runs.size(); ++run)
            EXPECT_EQ(PageBands({docs[cDocsBefore + run]}, c.fPcl, dir.Path()), c.runs[run]) << "run " << run;
        cDocsBefore = docs.size();
        // After the last run no page file may be left, neither from the fronts nor from the single
        // back.
        for (auto &e : fs::directory_iterator(dir.Path()))
            EXPECT_FALSE(e.path().filename().string().rfind("Quill", 0) == 0 && e.path().extension() == ".TMP")
                << e.path();
        // The two-sided case leaves its waiting job here. After a one-sided case the pointer may
        // be null, which free accepts.
        free(pjaPending);
        pjaPending = nullptr;
    }
    // Takes the manual clock out again, as the hooks are not tied to this test's fixture and would
    // stay in force for later tests.
    dos::test::SetClock({}, {});
}

// Runs every PrintJob test above once per spool and ends each test's name with the spool's.
INSTANTIATE_TEST_SUITE_P(Spools, PrintJob, ::testing::Values(Spool::Directory, Spool::Cups),
                         [](const auto &info) { return info.param == Spool::Cups ? "Cups" : "Directory"; });

}  // namespace
