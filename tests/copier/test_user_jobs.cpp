// Whole jobs as the user runs them: the main dialog's buttons, menus and
// dialogs, the real scan thread on a simulated scanner whose sheets carry
// one band each, the real print thread on the directory spool; the files
// and documents they leave are read back by outside readers.
#include "dlg_fixture.h"
#include "main_fixture.h"
#include "print_fixture.h"

#include "copier/gensetdlg.h"
#include "copier/jobsetdlg.h"
#include "copier/job.h"
#include "copier/messages.h"
#include "copier/nextpage.h"
#include "copier/panel.h"
#include "copier/saveformat.h"
#include "copier/status.h"
#include "copier/workermsg.h"
#include "scanner/scanner.h"
#include "../support/outside_reader.h"

#include <atomic>
#include <fcntl.h>
#include <mutex>
#include <thread>

using namespace printtest;

namespace {

// The band of a picture an outside reader wrote.
int BandOf(const PnmPicture &pic)
{
    if (!pic.error.empty() || pic.height == 0)
        return -3;
    return BandAt([&](int y) {
        int dark = 0;
        for (int x = 0; x < pic.width; ++x)
            dark += (pic.At(x, y) & 0xFF) < 128;
        return dark > pic.width / 2;
    }, pic.height);
}

// The simulator feeds its three sheets round and round: pages scanned one
// after the other carry bands that follow each other.  Each page holds one
// band on white (a negative is dark all over and gives -2).
void ExpectSheetsInTurn(const std::vector<int> &bands, const std::vector<int> &steps)
{
    ASSERT_EQ(bands.size(), steps.size()) << testing::PrintToString(bands);
    ASSERT_GE(bands[0], 0) << testing::PrintToString(bands);
    for (size_t i = 1; i < bands.size(); ++i)
        EXPECT_EQ(bands[i], (bands[0] + steps[i]) % 3) << testing::PrintToString(bands);
}

class UserJobTest : public MainDlgTest {
protected:
    void EditSettings(SETTINGS &s) override
    {
        s.usDefaultJobType = usJobType;
        snprintf(s.szScanner, sizeof(s.szScanner), "%s", pszScanner);
        for (SCANBLOCK *p : {&s.cur.scan, &s.copy.scan, &s.fax.scan, &s.file.scan}) {
            p->usXRes = p->usYRes = 75;
            p->usImageType = 0;
            p->usBitsPerPixel = 1;
        }
        s.cur.fPcl5 = fCurPcl5;
    }
    void SetUp() override
    {
        static std::once_flag once;
        std::call_once(once, [] {
            // The sheets are kept by the simulator from its first sheet on.
            static const std::string sheets = fs::temp_directory_path() / ("qm-user-sheets-" + std::to_string(getpid()));
            fs::create_directories(sheets);
            for (int k = 0; k < 3; ++k) {
                std::string pgm = "P5 425 550 255\n";
                for (int y = 0; y < kBandRows; ++y)
                    pgm += std::string(425, y >= 50 + 125 * k && y < 150 + 125 * k ? '\0' : '\xff');
                WriteAll(fs::path(sheets) / ("sheet" + std::to_string(k) + ".pgm"), pgm);
            }
            dos::AddDeviceProvider(scanner::MakeScannerProvider(
                {{"SCUSER", scanner::DeviceKind::Simulator, {{"pages", sheets}, {"dpi", "50"}}},
                 {"SCLOST", scanner::DeviceKind::Simulator,
                  {{"pages", sheets}, {"dpi", "50"}, {"fault.disconnect", "5"}}}}));
        });
        ASSERT_TRUE(scanner::LoadFeeder("SCUSER", 3));
        clock = std::make_shared<scanner::ManualClock>();
        scanner::SetClock(clock);
        dos::test::SetClock([c = clock] { return (unsigned long long)c->Now().count(); },
                            [c = clock](ULONG ms) { c->Sleep(std::chrono::milliseconds(ms)); });
        dos::test::SetDriveMap({{'C', dir.Path()}}, 'C');
        spooler::Config config;
        config.directory = dir.File("spool");
        spooler::Configure(config);
        dir.Write(LOG_FILE, "");
        szSaveFile[0] = '\0';
        szSelectedFile[0] = '\0';
        MainDlgTest::SetUp();
        hwndSteps = CreateStepWindow(hab, 77);
    }
    void TearDown() override
    {
        PmSetFileDialogAnswerer(nullptr);
        boxes.onBox = nullptr;
        if (hwndSteps)
            WinDestroyWindow(hwndSteps);
        if (hwndNextPage)
            WinDestroyWindow(hwndNextPage);
        hwndNextPage = NULLHANDLE;
        MainDlgTest::TearDown();
        free(pjaPending);
        pjaPending = nullptr;
        spooler::Configure(spooler::Config{});
        dos::test::SetClock({}, {});
        scanner::SetClock(nullptr);
        dos::test::ResetDriveState();
    }

    // Pumps until the job is over: no worker, nothing held between phases,
    // Stop disabled again.  FALSE if it never got there.
    bool WaitUntilIdle()
    {
        for (int i = 0; i < 60000; ++i) {
            PmPumpMessages();
            if (cJobThreads == 0 && !pjaPending && !WinIsWindowEnabled(Ctl(CMD_STOP))) {
                PmPumpMessages();
                return cJobThreads == 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    static bool WaitFor(const std::function<bool()> &cond)
    {
        for (int i = 0; i < 60000 && !cond(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return cond();
    }

    // The documents of a queue of the directory spool, in order.
    std::vector<Doc> Spooled(const std::string &queue = "Copier") const
    {
        return DirectorySpoolDocs(fs::path(dir.Path()) / "spool" / queue);
    }
    std::vector<std::string> PageFilesLeft() const
    {
        std::vector<std::string> left;
        for (auto &e : fs::directory_iterator(dir.Path())) {
            std::string n = e.path().filename().string();
            if (n.rfind("Quill", 0) == 0 && e.path().extension() == ".TMP")
                left.push_back(n);
        }
        return left;
    }

    // A push button clicked: it posts its command, which runs now (the
    // rest of the queue waits).
    void Press(HWND hwndButton)
    {
        PmClickButton(hwndButton);
        QMSG q;
        while (WinPeekMsg(hab, &q, NULLHANDLE, WM_COMMAND, WM_COMMAND, PM_REMOVE))
            WinDispatchMsg(hab, &q);
    }

    // Scan to File as the user does it: the button, then the save dialog
    // with the format's row, 1 bit per pixel and the name.
    void ScanToFile(LONG lRow, const std::string &name)
    {
        RunSteps(hwndSteps,
                 {[&](HWND hwndDlg) {
                     ASSERT_TRUE(WinWindowFromID(hwndDlg, DID_SAVEFORMATS));
                     PmSelectListItem(WinWindowFromID(hwndDlg, DID_SAVEFORMATS), int(lRow));
                     PmSelectListItem(WinWindowFromID(hwndDlg, DID_SAVEBITS), 0);
                     PmTypeIntoEntry(WinWindowFromID(hwndDlg, DID_SAVENAME), name.c_str());
                     PmClickButton(WinWindowFromID(hwndDlg, DID_OK));
                 }},
                 [&] { Press(Ctl(CMD_SCANTOFILE)); });
    }
    // Print File or Fax File of the chosen OS/2 names.
    void ChooseAndPrint(ULONG idButton, std::vector<std::string> files)
    {
        PmSetFileDialogAnswerer([files](const PmFileDlgCall &, std::vector<std::string> *out) {
            *out = files;
            return true;
        });
        Press(Ctl(idButton));
    }
    std::vector<std::string> BoxTitles() const { return boxes.Titles(); }

    USHORT usJobType = JT_COPY;
    const char *pszScanner = "SCUSER";
    ULONG fCurPcl5 = 1;
    HWND hwndSteps = NULLHANDLE;
    std::shared_ptr<scanner::ManualClock> clock;
};

// Job type Copy with PCL5+ ticked (the copy block's default): a page saved
// in a picture format is a positive, as an outside reader sees it.
TEST_F(UserJobTest, ScanToFileSavesPositivesWhateverPcl5Says)
{
    ASSERT_TRUE(settingsLive.cur.fPcl5);
    fs::create_directories(dir.File("OUT"));
    struct Case {
        const char *what;
        LONG lRow;
        const char *ext;
        const char *reader;
    };
    const Case cases[] = {
        {"TIFF", SaveFormatRowOf(LFMT_TIF), "TIF", "tifftopnm"},
        {"G4", SaveFormatRowOf(LFMT_CCITT_G4), "TIF", "tifftopnm"},
        {"PNG", SaveFormatRowOf(LFMT_PNG), "PNG", "pngtopnm"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (!HaveTool(c.reader))
            GTEST_SKIP() << c.reader << " is not installed";
        ASSERT_TRUE(scanner::LoadFeeder("SCUSER", 2));
        n += 10;
        std::string first = "C:\\OUT\\Quill0" + std::to_string(n) + "." + c.ext;
        ScanToFile(c.lRow, first);
        ASSERT_TRUE(WaitUntilIdle());
        EXPECT_EQ(Text(Ctl(DID_STATUSLINE)), "2 pages saved to file.  Start next job.");
        std::vector<int> bands;
        for (int k = 0; k < 2; ++k) {
            std::string host = dir.File("OUT/Quill0" + std::to_string(n + k) + "." + c.ext);
            PnmPicture pic = ParsePnm(RunTool(std::string(c.reader) + " '" + host + "' 2>/dev/null"));
            EXPECT_EQ(pic.error, "") << host;
            bands.push_back(BandOf(pic));
        }
        ExpectSheetsInTurn(bands, {0, 1});
    }
    EXPECT_TRUE(BoxTitles().empty()) << testing::PrintToString(BoxTitles());
}

// Append ticked under job type File, then Copy with PCL5+: a format of one
// page gives each page a file of its own; a multipage format takes them all.
TEST_F(UserJobTest, AppendGivesEachPageItsFileInAOnePageFormat)
{
    if (!HaveTool("bmptopnm") || !HaveTool("tiffsplit") || !HaveTool("tifftopnm"))
        GTEST_SKIP() << "netpbm or libtiff's tools are not installed";
    PmClickButton(Ctl(JT_FILE));
    PmPumpMessages();
    PmClickButton(PanelCtl(DID_APPEND));
    PmPumpMessages();
    ASSERT_EQ(settingsLive.fAppend, 1u);
    PmClickButton(Ctl(JT_COPY));
    PmPumpMessages();
    ASSERT_TRUE(settingsLive.cur.fPcl5);
    fs::create_directories(dir.File("OUT"));

    ScanToFile(SaveFormatRowOf(LFMT_BMP), "C:\\OUT\\Quill001.BMP");
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_EQ(Text(Ctl(DID_STATUSLINE)), "3 pages saved to file.  Start next job.");
    std::vector<int> bands;
    for (int k = 0; k < 3; ++k) {
        std::string host = dir.File("OUT/Quill00" + std::to_string(k + 1) + ".BMP");
        PnmPicture pic = ParsePnm(RunTool("bmptopnm '" + host + "' 2>/dev/null"));
        EXPECT_EQ(pic.error, "") << host;
        bands.push_back(BandOf(pic));
    }
    ExpectSheetsInTurn(bands, {0, 1, 2});

    ASSERT_TRUE(scanner::LoadFeeder("SCUSER", 3));
    ScanToFile(SaveFormatRowOf(LFMT_CCITT_G4), "C:\\OUT\\ALL001.TIF");
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_FALSE(dir.Exists("OUT/ALL002.TIF"));
    fs::create_directories(dir.File("split"));
    RunTool("cd '" + dir.File("split") + "' && tiffsplit '" + dir.File("OUT/ALL001.TIF") + "' p");
    bands.clear();
    for (int k = 0; k < 3; ++k) {
        std::string page = dir.File(std::string("split/paa") + char('a' + k) + ".tif");
        PnmPicture pic = ParsePnm(RunTool("tifftopnm '" + page + "' 2>/dev/null"));
        EXPECT_EQ(pic.error, "") << page;
        bands.push_back(BandOf(pic));
    }
    ExpectSheetsInTurn(bands, {0, 1, 2});
    EXPECT_FALSE(dir.Exists("split/paad.tif"));
    EXPECT_TRUE(BoxTitles().empty()) << testing::PrintToString(BoxTitles());
}

// Automatic with PCL5 on: a chosen picture prints as a picture, every page
// of a multipage one, and the log counts the pages; a fax likewise.
TEST_F(UserJobTest, PrintAndFaxFileOfAPictureWithPcl5On)
{
    PmClickButton(Ctl(JT_AUTOMATIC));
    PmPumpMessages();
    settingsLive.cur.fPcl5 = 1;
    WriteBandedTiff("C:\\g4page.tif", 3);

    ChooseAndPrint(CMD_PRINTFILE, {"C:\\g4page.tif"});
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_TRUE(BoxTitles().empty()) << testing::PrintToString(BoxTitles());
    auto docs = Spooled();
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(PageBands(docs, false, dir.Path()), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Text(Ctl(DID_STATUSLINE)).rfind("3 pages sent to Copy Printer in ", 0), 0u) << Text(Ctl(DID_STATUSLINE));
    EXPECT_NE(dir.Read(LOG_FILE).find(",FilePrint,3,"), std::string::npos) << dir.Read(LOG_FILE);

    ChooseAndPrint(CMD_FAXFILE, {"C:\\g4page.tif"});
    ASSERT_TRUE(WaitUntilIdle());
    auto faxes = Spooled("FxPrint");
    ASSERT_EQ(faxes.size(), 1u);
    EXPECT_EQ(PageBands(faxes, false, dir.Path()), (std::vector<int>{0, 1, 2}));
    EXPECT_NE(dir.Read(LOG_FILE).find(",FileFax,3,"), std::string::npos) << dir.Read(LOG_FILE);
}

// "Stop the current job?" answered while the job moves on underneath:
// Yes ends it cancelled with nothing printed, whatever runs by then; No
// lets it finish.  The next job always runs.
TEST_F(UserJobTest, ConfirmedStopEndsTheJobInWhateverPhaseItIs)
{
    struct Case {
        const char *what;
        bool fPrintFile;      // a print run held at its end, else a copy's scan pass
        bool fDispatch;       // the box's loop delivers the reports that arrive
        ULONG ulAnswer;
    };
    const Case cases[] = {
        {"scan pass ended, its report waits in the queue", false, false, MBID_YES},
        {"scan pass ended, its report delivered in the box", false, true, MBID_YES},
        {"scan pass ended, No", false, true, MBID_NO},
        {"print run ended, its document not yet handed over", true, true, MBID_YES},
        {"print run ended, No", true, true, MBID_NO},
    };
    size_t cDocs = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        boxes.shown.clear();
        dir.Write(LOG_FILE, "");
        std::atomic<bool> fGo{false}, fFirstChunk{false};
        std::thread writer;
        const std::string bytes = "\x1b" "E" + std::string(2 * PCL_CHUNK, 'p') + "\f";
        if (c.fPrintFile) {
            unlink(dir.File("SLOW.PCL").c_str());
            ASSERT_EQ(mkfifo(dir.File("SLOW.PCL").c_str(), 0600), 0);
            writer = std::thread([&] {
                std::ofstream pipe(dir.File("SLOW.PCL"), std::ios::binary);
                pipe << bytes.substr(0, PCL_CHUNK) << std::flush;
                fFirstChunk = true;
                fGo.wait(false);
                pipe << bytes.substr(PCL_CHUNK) << std::flush;
            });
            ChooseAndPrint(CMD_PRINTFILE, {"C:\\SLOW.PCL"});
            ASSERT_TRUE(WaitFor([&] { return fFirstChunk.load(); }));
        } else {
            ASSERT_TRUE(scanner::LoadFeeder("SCUSER", 2));
            Press(Ctl(CMD_COPY));
        }
        boxes.rules.clear();
        boxes.Answer("Quillmar", c.ulAnswer);
        bool fReached = false;
        boxes.onBox = [&](const ShownBox &box) {
            if (box.text != "Stop the current job?")
                return;
            if (c.fPrintFile) {
                fGo = true;
                fGo.notify_all();
                writer.join();
                // Held back, or (were it not) already in the spool.
                fReached = WaitFor([&] { return cDocsHeld == 1 || Spooled().size() > cDocs; });
            } else {
                fReached = WaitFor([] { return cJobThreads == 0; });
            }
            if (c.fDispatch) {
                PmPumpMessages();
                // Whatever the reports started meanwhile runs to its end, or
                // to where it waits for the answer.
                fReached = fReached && WaitFor([] { return cJobThreads == 0 || cDocsHeld > 0; });
            }
        };
        ASSERT_TRUE(WinIsWindowEnabled(Ctl(CMD_STOP)));
        Press(Ctl(CMD_STOP));
        EXPECT_TRUE(fReached);
        if (writer.joinable())
            writer.join();
        ASSERT_TRUE(WaitUntilIdle());
        boxes.onBox = nullptr;

        bool fStopped = c.ulAnswer == MBID_YES;
        auto docs = Spooled();
        EXPECT_EQ(docs.size(), cDocs + (fStopped ? 0 : 1));
        cDocs = docs.size();
        EXPECT_EQ(Text(Ctl(DID_STATUSLINE)).rfind(fStopped ? "Last job cancelled" : "", 0), 0u)
            << Text(Ctl(DID_STATUSLINE));
        EXPECT_EQ(dir.Read(LOG_FILE).empty(), fStopped) << dir.Read(LOG_FILE);
        EXPECT_TRUE(PageFilesLeft().empty()) << testing::PrintToString(PageFilesLeft());
        EXPECT_EQ(fAbort, 0u);

        // Copy, pressed next, prints its pages.
        ASSERT_TRUE(scanner::LoadFeeder("SCUSER", 1));
        Press(Ctl(CMD_COPY));
        ASSERT_TRUE(WaitUntilIdle());
        docs = Spooled();
        ASSERT_EQ(docs.size(), cDocs + 1) << "the next job did not print";
        cDocs = docs.size();
    }
}

// No to "PRINT SECOND SIDES?": the fronts that printed are logged, the page
// files go and the status says what was sent.
TEST_F(UserJobTest, NoToTheBacksEndsTheJobWithItsFronts)
{
    PmClickButton(Ctl(DID_TWOSIDEDPRINT));
    PmPumpMessages();
    ASSERT_EQ(settingsLive.fTwoSidedPrint, 1u);
    boxes.Answer("PRINT SECOND SIDES?", MBID_NO);
    Press(Ctl(CMD_COPY));
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_TRUE(boxes.Saw("PRINT SECOND SIDES?"));
    auto docs = Spooled();
    ASSERT_EQ(docs.size(), 1u);
    ExpectSheetsInTurn(PageBands(docs, true, dir.Path()), {0, 2});
    EXPECT_NE(dir.Read(LOG_FILE).find(",ScanPrint,2,"), std::string::npos) << dir.Read(LOG_FILE);
    EXPECT_TRUE(PageFilesLeft().empty()) << testing::PrintToString(PageFilesLeft());
    EXPECT_EQ(Text(Ctl(DID_STATUSLINE)).rfind("2 pages sent to Copy Printer in ", 0), 0u) << Text(Ctl(DID_STATUSLINE));
    EXPECT_EQ(Text(Ctl(DID_INFOLINE)), "");
}

class LostScannerTest : public UserJobTest {
protected:
    void SetUp() override
    {
        pszScanner = "SCLOST";
        UserJobTest::SetUp();
    }
};

// A scanner lost in the middle of a page: one box, and the bar is cleared.
TEST_F(LostScannerTest, OneBoxAndAClearBar)
{
    ASSERT_TRUE(scanner::LoadFeeder("SCLOST", 1));
    Press(Ctl(CMD_COPY));
    ASSERT_TRUE(WaitUntilIdle());
    ASSERT_EQ(boxes.Shown().size(), 1u) << testing::PrintToString(BoxTitles());
    EXPECT_EQ(boxes.Shown()[0].title, "SCANNER PROBLEM");
    EXPECT_EQ(boxes.Shown()[0].text.rfind("Read error: return code = 31.", 0), 0u) << boxes.Shown()[0].text;
    EXPECT_EQ(Text(Ctl(DID_STATUSLINE)), "Last job aborted on error");
    const PROGRESSBAR *pbar = QueryProgressBar(Ctl(DID_PROGRESSBAR));
    ASSERT_TRUE(pbar);
    EXPECT_STREQ(pbar->szText, "");
    EXPECT_EQ(pbar->usPercent, 0);
    EXPECT_TRUE(Spooled().empty());
}

// General Settings, OK-This Job: a new scanner name keeps the job type and
// what the settings panel holds, though the dialog's group shows the default
// job type; a job type picked there brings that type's own settings.
TEST_F(UserJobTest, GeneralSettingsKeepThePanelsEdits)
{
    settingsLive.usDefaultJobType = JT_AUTOMATIC;
    PmClickButton(PanelCtl(DID_PCL5));
    PmTypeIntoSpin(Ctl(DID_BRIGHTSPIN), "40");
    PmPumpMessages();
    ASSERT_EQ(settingsLive.cur.fPcl5, 0u);
    ASSERT_EQ(settingsLive.cur.scan.sBrightness, 40);
    auto general = [&](std::function<void(HWND)> edit) {
        RunSteps(hwndSteps,
                 {[&](HWND hwndDlg) {
                     ASSERT_TRUE(WinWindowFromID(hwndDlg, DID_SCANNERNAME));
                     edit(hwndDlg);
                     PmClickButton(WinWindowFromID(hwndDlg, DID_OKTHISJOB));
                 }},
                 [&] { WinSendMsg(hwndMain, WM_COMMAND, MPFROMSHORT(CMD_GENERALSETTINGS), MPFROM2SHORT(CMDSRC_MENU, TRUE)); });
        PmPumpMessages();
    };
    general([](HWND hwndDlg) { PmTypeIntoEntry(WinWindowFromID(hwndDlg, DID_SCANNERNAME), "HPSCAN"); });
    EXPECT_STREQ(settingsLive.szScanner, "HPSCAN");
    EXPECT_EQ(settingsLive.usJobType, JT_COPY);
    EXPECT_TRUE(Checked(Ctl(JT_COPY)));
    EXPECT_EQ(settingsLive.cur.fPcl5, 0u);
    EXPECT_EQ(settingsLive.cur.scan.sBrightness, 40);
    EXPECT_EQ(PmShownCheck(PanelCtl(DID_PCL5)), 0);
    EXPECT_EQ(SpinValue(Ctl(DID_BRIGHTSPIN)), 40);

    general([](HWND hwndDlg) { PmClickButton(WinWindowFromID(hwndDlg, DID_GENJOBTYPEFIRST + (JT_FILE - JT_AUTOMATIC))); });
    EXPECT_EQ(settingsLive.usJobType, JT_FILE);
    EXPECT_EQ(settingsLive.cur.scan.sBrightness, settingsLive.file.scan.sBrightness);
    EXPECT_TRUE(Checked(Ctl(JT_FILE)));
}

}  // namespace
