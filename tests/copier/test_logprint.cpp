// The log printout: the PCL bytes that reach the printer port (mapped to a
// file by the spooler's port provider) for each choice of the Print Log
// dialog, and its range check.
#include "copier_fixture.h"
#include "dlg_fixture.h"

#include "copier/copier.h"
#include "copier/errors.h"
#include "copier/logdlg.h"
#include "copier/logprint.h"
#include "copier/messages.h"
#include "copier/printers.h"

#include "dos/dos_test.h"
#include "pm/pm.h"
#include "pm/pm_test.h"
#include "spooler/host.h"

#include <filesystem>
#include <functional>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The running test's list of error codes, or null outside a test, when the sink passes its
// messages on to the default procedure.
std::vector<USHORT> *pCodes;

// Records only the code of a posted error. The text, where the code carries one, still belongs to
// the receiver and is freed here.
MRESULT EXPENTRY PrintSinkProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == UM_JOBERROR && pCodes) {
        pCodes->push_back(SHORT1FROMMP(mp1));
        if (ErrorCarriesText(SHORT1FROMMP(mp1)))
            FreePostedText(mp2);
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// The job numbers start at 5, so they cannot be mistaken for line positions: job 7 is the third
// line, index 2.
const std::string kLog = "5,01-Mar-97,08:00,ScanPrint,1,\r\n"
                         "6,02-Mar-97,09:15,FilePrint,2,first\r\n"
                         "7,03-Mar-97,10:30,ScanFax,4,second\r\n"
                         "8,04-Mar-97,11:45,FileFax,1,\r\n";

// Each page starts with a printer reset, and the text is then placed by row and column. The
// literal is split after \x1b because the E would otherwise be read as another hex digit.
const std::string kHeading1 = "\x1b" "E\x1b&a0r32CQuillmar.LOG\x1b&a65CPage 1"
                              "\x1b&a2r2CJob#    Date    Time    Job  #Copies            Notes";
// The first job on a page goes to row 4, whatever its number. The empty note leaves a blank at the
// end.
const std::string kLine5 = "\x1b&a4r2C   5 01-Mar-97 08:00 ScanPrint    1 ";
// The closing reset makes the printer put out the page it holds. An empty log prints this and
// nothing else.
const std::string kEnd = "\x1b" "E";

// Makes a log whose jobs are numbered from 1 and whose notes repeat the number, so that a printed
// line can be traced to its place in the file.
std::string LogOf(int cLines)
{
    std::string log;
    for (int i = 1; i <= cLines; ++i)
        log += std::to_string(i) + ",01-Apr-97,10:00,ScanPrint,1,n" + std::to_string(i) + "\r\n";
    return log;
}

size_t Count(const std::string &s, const std::string &what)
{
    size_t n = 0;
    for (size_t pos = s.find(what); pos != std::string::npos; pos = s.find(what, pos + 1))
        ++n;
    return n;
}

}  // namespace

// Prints through the spooler with its port led to a file in the scratch folder, so a test can
// compare the exact bytes. The Print Log dialog is reached through a View Log dialog and driven by
// a step window, while posted errors are collected in codes.
class LogPrintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fAbort = 0;
        dos::test::SetDriveMap({{'C', dir.Path()}}, 'C');
        spooler::Config config;
        config.directory = dir.File("spool");
        config.ports = {{"LPT1", "file:" + dir.File("lpt1.prn")}};
        spooler::Configure(config);
        // The port name is padded with blanks while the configuration says plain LPT1. The
        // printouts below arrive only if the two are matched without the blanks.
        snprintf(szPort, sizeof(szPort), "LPT1    ");
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        WinRegisterClass(hab, "PrintSink", PrintSinkProc, 0, 0);
        hwndMain = WinCreateWindow(HWND_OBJECT, "PrintSink", "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 1, nullptr,
                                   nullptr);
        hwndStep = CreateStepWindow(hab, 2);
        pCodes = &codes;
    }
    void TearDown() override
    {
        if (hwndView && WinIsWindow(hab, hwndView))
            WinDestroyWindow(hwndView);
        pCodes = nullptr;
        WinDestroyWindow(hwndStep);
        WinDestroyWindow(hwndMain);
        hwndMain = NULLHANDLE;
        hwndLogList = NULLHANDLE;
        // An empty configuration takes the place of this test's port, so later tests do not print
        // into its file.
        spooler::Configure(spooler::Config{});
        dos::test::ResetDriveState();
        WinDestroyMsgQueue(hmq);
    }

    // Returns what was printed since the last call and removes the file, so each case sees only
    // its own bytes. If nothing reached the port there is no file and the result is empty.
    std::string Printed()
    {
        std::string bytes = dir.Exists("lpt1.prn") ? dir.Read("lpt1.prn") : "";
        fs::remove(dir.File("lpt1.prn"));
        return bytes;
    }
    // The Print Log dialog from a View Log dialog on the log; step drives it.
    void RunDialog(const std::function<void(HWND)> &step)
    {
        hwndView = OpenViewLogDlg(hwndMain);
        ASSERT_TRUE(hwndView);
        PmPumpMessages();
        // The print command is sent, so this returns only after the step has closed the Print Log
        // dialog. A step that leaves it open would keep the test waiting.
        RunSteps(hwndStep, {step}, [&] {
            WinSendMsg(hwndView, WM_COMMAND, MPFROMSHORT(DID_LOGPRINT), MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
        });
        WinDestroyWindow(hwndView);
    }

    ScratchDir dir;
    BoxScript boxes;
    std::vector<USHORT> codes;
    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
    HWND hwndStep = NULLHANDLE;
    HWND hwndView = NULLHANDLE;
};

TEST_F(LogPrintTest, DialogChoicesPrintTheirLines)
{
    dir.Write(LOG_FILE, kLog);
    // The rows count the printed lines, not the jobs: job 6 stands in row 4 here but in row 5 when
    // all jobs are printed.
    const std::string kTwo = kHeading1 + "\x1b&a4r2C   6 02-Mar-97 09:15 FilePrint    2 first" +
                             "\x1b&a5r2C   7 03-Mar-97 10:30 ScanFax      4 second" + kEnd;
    const std::string kAll = kHeading1 + kLine5 + "\x1b&a5r2C   6 02-Mar-97 09:15 FilePrint    2 first" +
                             "\x1b&a6r2C   7 03-Mar-97 10:30 ScanFax      4 second" +
                             "\x1b&a7r2C   8 04-Mar-97 11:45 FileFax      1 " + kEnd;
    const std::string kLast = kHeading1 + "\x1b&a4r2C   8 04-Mar-97 11:45 FileFax      1 " + kEnd;
    auto spin = [](HWND hwndDlg, USHORT id) { return WinWindowFromID(hwndDlg, id); };
    auto click = [](HWND hwndDlg, USHORT id) {
        PmClickButton(WinWindowFromID(hwndDlg, id));
        PmPumpMessages();
    };
    // The View Log dialog opens on its last line, so printing from the selection gives job 8
    // alone. With no choice made, the spin buttons' first values, 5 to 8, cover the whole log.
    struct {
        const char *name;
        std::function<void(HWND)> step;
        std::string bytes;
    } cases[] = {
        {"range 6 to 7",
         [&](HWND h) {
             click(h, DID_PRINTRANGE);
             PmTypeIntoSpin(spin(h, DID_PRINTSTART), "6");
             PmTypeIntoSpin(spin(h, DID_PRINTEND), "7");
             click(h, DID_OK);
         },
         kTwo},
        {"all jobs", [&](HWND h) { click(h, DID_PRINTALL); click(h, DID_OK); }, kAll},
        {"from the selected (last) line", [&](HWND h) { click(h, DID_PRINTFROMSEL); click(h, DID_OK); }, kLast},
        {"no choice: the spin buttons' range", [&](HWND h) { click(h, DID_OK); }, kAll},
        {"Cancel", [&](HWND h) { click(h, DID_CANCEL); }, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // These starting values would fail the checks below, so a step that did not run is
        // noticed.
        BOOL fStartEnabled = TRUE;
        LONG lStart = 0, lEnd = 0;
        RunDialog([&](HWND h) {
            // The state is read before the case's own step changes it. The spin buttons are still
            // disabled, yet already hold the log's first and last job numbers.
            fStartEnabled = WinIsWindowEnabled(spin(h, DID_PRINTSTART));
            WinSendMsg(spin(h, DID_PRINTSTART), SPBM_QUERYVALUE, MPFROMP(&lStart), MPFROM2SHORT(0, SPBQ_DONOTUPDATE));
            WinSendMsg(spin(h, DID_PRINTEND), SPBM_QUERYVALUE, MPFROMP(&lEnd), MPFROM2SHORT(0, SPBQ_DONOTUPDATE));
            c.step(h);
        });
        EXPECT_FALSE(fStartEnabled);
        EXPECT_EQ(lStart, 5);
        EXPECT_EQ(lEnd, 8);
        EXPECT_EQ(Printed(), c.bytes);
    }
    EXPECT_TRUE(codes.empty());
    EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(LogPrintTest, RangeEndingBelowItsStartIsRefused)
{
    dir.Write(LOG_FILE, kLog);
    // Starts as FALSE, so the check below passes only if the step ran and found the dialog still
    // visible after the refusal.
    BOOL fStillOpen = FALSE;
    RunDialog([&](HWND h) {
        PmClickButton(WinWindowFromID(h, DID_PRINTRANGE));
        PmPumpMessages();
        PmTypeIntoSpin(WinWindowFromID(h, DID_PRINTSTART), "7");
        PmTypeIntoSpin(WinWindowFromID(h, DID_PRINTEND), "6");
        PmClickButton(WinWindowFromID(h, DID_OK));
        PmPumpMessages();
        fStillOpen = WinIsWindowVisible(h);
        // The refused OK leaves the dialog up, so the step has to cancel it to let the modal loop
        // end.
        PmClickButton(WinWindowFromID(h, DID_CANCEL));
        PmPumpMessages();
    });
    EXPECT_TRUE(fStillOpen);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].title, "INPUT ERROR");
    EXPECT_EQ(boxes.Shown()[0].text, "Ending job #6 is lower than starting job #7");
    EXPECT_EQ(Printed(), "");
}

TEST_F(LogPrintTest, PagesStopsAndFailures)
{
    const std::string k59 = LogOf(59);
    struct {
        const char *name;
        std::string log;
        // The first two values bound the job numbers, and usFrom is a line index counted from 0.
        // The by-number cases pass 9999 as usFrom; 9999, 9999, 2 prints from the third line on.
        USHORT usFirst, usLast, usFrom;
        std::function<void(const std::string &)> check;
    } cases[] = {
        {"empty log", "", 0, 9999, 9999, [](const std::string &b) { EXPECT_EQ(b, kEnd); }},
        {"59 lines make two pages", k59, 0, 9999, 9999,
         [](const std::string &b) {
             // Three resets: one at the start of each of the two pages and one at the end. A page
             // takes 58 jobs in rows 4 to 61, so job 59 opens page 2 in row 4.
             EXPECT_EQ(Count(b, "\x1b" "E"), 3u);
             EXPECT_NE(b.find("\x1b&a61r2C  58 01-Apr-97 10:00 ScanPrint    1 n58\x1b" "E\x1b&a0r32CQuillmar.LOG"
                              "\x1b&a65CPage 2"),
                       std::string::npos);
             EXPECT_NE(b.find("Notes\x1b&a4r2C  59 01-Apr-97 10:00 ScanPrint    1 n59\x1b" "E"), std::string::npos);
             EXPECT_EQ(b.substr(b.size() - 2), kEnd);
         }},
        {"all jobs stop above 9999", kLog.substr(0, 32) + "10000,01-Mar-97,08:00,ScanPrint,1,\r\n" + kLog.substr(32),
         0, 9999, 9999, [](const std::string &b) { EXPECT_EQ(b, kHeading1 + kLine5 + kEnd); }},
        {"from the third line", kLog, 9999, 9999, 2,
         [](const std::string &b) {
             EXPECT_EQ(b, kHeading1 + "\x1b&a4r2C   7 03-Mar-97 10:30 ScanFax      4 second" +
                              "\x1b&a5r2C   8 04-Mar-97 11:45 FileFax      1 " + kEnd);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write(LOG_FILE, c.log);
        EXPECT_TRUE(PrintLogFile(c.usFirst, c.usLast, c.usFrom));
        c.check(Printed());
    }
    PmPumpMessages();
    EXPECT_TRUE(codes.empty());

    fs::remove(dir.File(LOG_FILE));
    // Without a log the call fails before anything reaches the port. The error is posted, so the
    // messages are pumped before the codes are compared.
    EXPECT_FALSE(PrintLogFile(0, 9999, 9999));
    PmPumpMessages();
    EXPECT_EQ(codes, std::vector<USHORT>{ERR_LOGOPEN});
    EXPECT_EQ(Printed(), "");

    // A port that no configuration names cannot be opened: it is reported,
    // and no file of its name appears in the current folder.
    codes.clear();
    dir.Write(LOG_FILE, kLog);
    // TearDown does not restore the port name, so the test saves it here and puts it back itself.
    CHAR szSaved[sizeof(szPort)];
    memcpy(szSaved, szPort, sizeof(szPort));
    snprintf(szPort, sizeof(szPort), "LPT7");
    EXPECT_FALSE(PrintLogFile(0, 9999, 9999));
    PmPumpMessages();
    memcpy(szPort, szSaved, sizeof(szPort));
    EXPECT_EQ(codes, std::vector<USHORT>{ERR_PRINTEROPEN});
    EXPECT_FALSE(dir.Exists("LPT7"));
}
