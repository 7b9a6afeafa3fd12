// The job log dialogs: the pending note of the Log Notes dialog, the View
// Log list in display form, an edited note written back with the backup,
// a rewrite that fails, and the layout of dialogs 91, 92 and 93.
#include "copier_fixture.h"
#include "dlg_fixture.h"

#include "copier/copier.h"
#include "copier/errors.h"
#include "copier/job.h"
#include "copier/joblog.h"
#include "copier/logdlg.h"
#include "copier/logprint.h"
#include "copier/messages.h"

#include "dos/dos_test.h"
#include "pm/pm.h"
#include "pm/pm_test.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Drives the log dialogs through real windows against a log file in a scratch directory, then
// compares the list, the globals and the file's bytes. The fixture's main window is a sink that
// records posted job errors, so a test can tell which error a failed open or rewrite reported.
// Modal dialogs are worked by steps that run inside their own message loop, while the View Log
// dialog is opened directly and stays open between calls. Most edits follow one path: select a
// line, edit its note, press OK, answer the save question, read the file back.
struct Posted {
    USHORT usCode;
    std::string text;
};
// A window procedure has no access to the fixture, so it reaches the running test's list through
// this pointer. It is null outside a test, and the sink then leaves messages to the default
// procedure.
std::vector<Posted> *pPosted;

MRESULT EXPENTRY LogSinkProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == UM_JOBERROR && pPosted) {
        USHORT usCode = SHORT1FROMMP(mp1);
        bool fText = ErrorCarriesText(usCode);
        // The text is copied into the record before FreePostedText releases it; the other order
        // would read freed memory. Codes that carry no text are stored with an empty string,
        // whatever mp2 holds.
        pPosted->push_back({usCode, fText && mp2 ? static_cast<const char *>(PVOIDFROMMP(mp2)) : ""});
        if (fText)
            FreePostedText(mp2);
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

std::string Text(HWND hwnd)
{
    char sz[256] = "";
    WinQueryWindowText(hwnd, sizeof(sz), sz);
    return sz;
}

// Four shapes of line: a plain one, one with an empty note, one whose five-digit number does not
// fit the display form, and one with a padded one-digit year and a comma inside its note.
const std::string kLog = "7,05-Mar-97,14:09,ScanPrint,3,Invoices\r\n"
                         "8,06-Mar-97,09:30,FileFax,12,\r\n"
                         "10000,07-Mar-97,10:00,ScanFax,1,five digits\r\n"
                         "9,05-Jan- 5,08:05,FilePrint,2,a,b\r\n";

}  // namespace

// Sets up the queue, the sink as main window, the step window and the scratch drive for each test,
// and resets the log globals on both sides, because the dialogs keep their pending note and
// changed flag there.
class LogDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fAbort = 0;
        fLogChanged = FALSE;
        fLogNote = FALSE;
        szLogNote[0] = '\0';
        // Drive C leads to the scratch directory and is the current drive, so the bare log file
        // names used by the dialogs end up there.
        dos::test::SetDriveMap({{'C', dir.Path()}}, 'C');
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        WinRegisterClass(hab, "LogSink", LogSinkProc, 0, 0);
        hwndMain = WinCreateWindow(HWND_OBJECT, "LogSink", "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 1, nullptr,
                                   nullptr);
        hwndSteps = CreateStepWindow(hab, 2);
        pPosted = &posted;
    }
    void TearDown() override
    {
        // A dialog closed by OK is already gone but its handle is still stored here, hence the
        // WinIsWindow test before destroying it.
        if (hwndView && WinIsWindow(hab, hwndView))
            WinDestroyWindow(hwndView);
        pPosted = nullptr;
        // The windows belong to the message queue, so they are destroyed before it.
        WinDestroyWindow(hwndSteps);
        WinDestroyWindow(hwndMain);
        hwndMain = NULLHANDLE;
        hwndLogList = NULLHANDLE;
        fLogChanged = FALSE;
        fLogNote = FALSE;
        szLogNote[0] = '\0';
        dos::test::ClearInjectedFailures();
        dos::test::ResetDriveState();
        WinDestroyMsgQueue(hmq);
    }

    // Runs act, which enters a modal loop; the steps run inside it.
    void WithSteps(std::vector<std::function<void(HWND)>> steps, const std::function<void()> &act)
    {
        RunSteps(hwndSteps, std::move(steps), act);
    }
    void OpenView()
    {
        hwndView = OpenViewLogDlg(hwndMain);
        // A fatal assertion in a helper returns from the helper only; the calling test goes on
        // with a null hwndView.
        ASSERT_TRUE(hwndView);
        PmPumpMessages();
    }
    HWND List() const { return WinWindowFromID(hwndView, DID_LOGLIST); }
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        LONG c = SHORT1FROMMR(WinSendMsg(List(), LM_QUERYITEMCOUNT, 0, 0));
        for (LONG i = 0; i < c; ++i) {
            // A text longer than 199 characters comes back cut, so long lines are checked by their
            // start or through the file.
            char sz[200] = "";
            WinSendMsg(List(), LM_QUERYITEMTEXT, MPFROM2SHORT(i, sizeof(sz)), MPFROMP(sz));
            lines.push_back(sz);
        }
        return lines;
    }
    SHORT Selection() const
    {
        // Gives the index of the first selected line, or LIT_NONE when the list has no selection.
        return SHORT1FROMMR(WinSendMsg(List(), LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), 0));
    }
    void Press(HWND hwndDlg, USHORT id)
    {
        PmClickButton(WinWindowFromID(hwndDlg, id));
        PmPumpMessages();
    }
    // Edit... on the selected line: the note typed, then OK.
    void EditNote(const char *pszNote)
    {
        // The Edit command runs a modal dialog, so the send returns only after this step has typed
        // the note and pressed OK. When EditNote returns, the list already holds the new text.
        WithSteps({[&](HWND hwndDlg) {
                      PmTypeIntoEntry(WinWindowFromID(hwndDlg, DID_LOGNOTE), pszNote);
                      Press(hwndDlg, DID_OK);
                  }},
                  [&] { WinSendMsg(hwndView, WM_COMMAND, MPFROMSHORT(DID_LOGEDIT), MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE)); });
    }

    ScratchDir dir;
    BoxScript boxes;
    std::vector<Posted> posted;
    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
    HWND hwndSteps = NULLHANDLE;
    HWND hwndView = NULLHANDLE;
};

TEST_F(LogDlgTest, LogNotesSetsAndClearsThePendingNote)
{
    // Declared before the table, because one row keeps a pointer into this string.
    const std::string k50(50, 'n');
    struct {
        const char *name;
        const char *before;   // szLogNote on entry
        const char *typed;    // nullptr: leave the field alone
        USHORT idButton;
        ULONG fNote;
        std::string after;
    } cases[] = {
        {"typed and OK", "", "Invoices", DID_OK, TRUE, "Invoices"},
        {"shown and OK", "Kept", nullptr, DID_OK, TRUE, "Kept"},
        {"Cancel empties it", "Old note", "Other", DID_CANCEL, FALSE, ""},
        {"cut at 41", "", k50.c_str(), DID_OK, TRUE, std::string(41, 'n')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        snprintf(szLogNote, NOTE_MAX, "%s", c.before);
        // The flag starts as the opposite of what is expected, so a dialog that leaves it alone
        // fails the case.
        fLogNote = !c.fNote;
        std::string shown, title;
        WithSteps({[&](HWND hwndDlg) {
                      title = Text(hwndDlg);
                      shown = Text(WinWindowFromID(hwndDlg, DID_LOGNOTE));
                      if (c.typed)
                          PmTypeIntoEntry(WinWindowFromID(hwndDlg, DID_LOGNOTE), c.typed);
                      Press(hwndDlg, c.idButton);
                  }},
                  [] { RunLogNoteDlg(hwndMain); });
        EXPECT_EQ(title, "Log Notes");
        EXPECT_EQ(shown, c.before);
        EXPECT_EQ(fLogNote, c.fNote);
        // The last case types 50 characters and gets 41 back, the longest note the dialog accepts.
        EXPECT_EQ(std::string(szLogNote), c.after);
    }
}

TEST_F(LogDlgTest, ListsTheLogAndRewritesAnEditedNoteKeepingTheBackup)
{
    dir.Write(LOG_FILE, kLog);
    OpenView();
    EXPECT_EQ(Text(hwndView), "View Quillmar.Log");
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "   7 05-Mar-97 14:09 ScanPrint    3 Invoices",
                           "   8 06-Mar-97 09:30 FileFax     12 ",
                           "10000,07-Mar-97,10:00,ScanFax,1,five digits",  // five digits: as in the file
                           "   9 05-Jan- 5 08:05 FilePrint    2 a,b",
                       }));
    // The list opens with its last line selected: index 3 of four.
    EXPECT_EQ(Selection(), 3);
    EXPECT_EQ(hwndLogList, List());

    // A job ends while the dialog is open: its line must survive the rewrite.
    DATETIME dt{};
    dt.day = 8, dt.month = 3, dt.year = 1997, dt.hours = 11, dt.minutes = 2;
    // The new line is expected below with number 10, one more than the 9 on the file's last line
    // and not one more than the highest number, 10000.
    ASSERT_EQ(AppendLogLine(LOG_FILE, &dt, "ScanPrint", 1, "late", nullptr), (ULONG)LOGAPPEND_OK);
    const std::string before = dir.Read(LOG_FILE);

    snprintf(szLogNote, NOTE_MAX, "pending");
    fLogNote = TRUE;
    for (SHORT iLine : {0, 2}) {
        SCOPED_TRACE(iLine);
        PmSelectListItem(List(), iLine);
        std::string shown;
        WithSteps({[&](HWND hwndDlg) {
                      shown = Text(WinWindowFromID(hwndDlg, DID_LOGNOTE));
                      PmTypeIntoEntry(WinWindowFromID(hwndDlg, DID_LOGNOTE), iLine ? "big one" : "Paid, filed");
                      Press(hwndDlg, DID_OK);
                  }},
                  [&] { WinSendMsg(hwndView, WM_COMMAND, MPFROMSHORT(DID_LOGEDIT), MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE)); });
        EXPECT_EQ(shown, iLine ? "five digits" : "Invoices");
    }
    EXPECT_EQ(Lines()[0], "   7 05-Mar-97 14:09 ScanPrint    3 Paid, filed");
    EXPECT_EQ(Lines()[2], "10000,07-Mar-97,10:00,ScanFax,1,big one");
    EXPECT_TRUE(fLogChanged);
    EXPECT_STREQ(szLogNote, "pending");  // the next job's note is untouched
    EXPECT_TRUE(fLogNote);
    EXPECT_EQ(dir.Read(LOG_FILE), before);  // nothing written before OK

    boxes.Answer(LOG_FILE, MBID_YES);
    Press(hwndView, DID_OK);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, "Save the changes made?");
    // OK with the answer Yes closes the dialog once the log is written; a failed write keeps it
    // open, as the next test shows.
    EXPECT_FALSE(WinIsWindow(hab, hwndView));
    EXPECT_FALSE(fLogChanged);
    // The backup is the file as it was just before the save, so it includes the line appended
    // while the dialog was open.
    EXPECT_EQ(dir.Read(LOGBACKUP_FILE), before);
    EXPECT_EQ(dir.Read(LOG_FILE), "7,05-Mar-97,14:09,ScanPrint,3,Paid, filed\r\n"
                                  "8,06-Mar-97,09:30,FileFax,12,\r\n"
                                  "10000,07-Mar-97,10:00,ScanFax,1,big one\r\n"
                                  "9,05-Jan- 5,08:05,FilePrint,2,a,b\r\n"
                                  "10,08-Mar-97,11:02,ScanPrint,1,late\r\n");
    EXPECT_FALSE(dir.Exists(LOGNEW_FILE));
    EXPECT_TRUE(posted.empty());

    // The note with a comma reads back whole.
    OpenView();
    EXPECT_EQ(Lines()[0], "   7 05-Mar-97 14:09 ScanPrint    3 Paid, filed");
}

TEST_F(LogDlgTest, RewriteThatCannotWriteKeepsTheOldLog)
{
    // Each row makes another stage of the rewrite fail, and the code posted tells opening apart
    // from writing and copying. DosCopy has to fail twice so that neither of its two uses goes
    // through.
    struct {
        const char *call;
        int count;         // DosCopy: the backup and the replacement
        USHORT usCode;
    } cases[] = {
        {"DosOpen", 1, ERR_LOGOPEN},
        {"DosWrite", 1, ERR_FILECLOSE},
        {"DosCopy", 2, ERR_FILECLOSE},
    };
    dir.Write(LOG_FILE, kLog);
    boxes.Answer(LOG_FILE, MBID_YES);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.call);
        posted.clear();
        OpenView();
        // The text is set behind the dialog's back, so the changed flag has to be raised by hand;
        // without it OK would have nothing to save.
        WinSendMsg(List(), LM_SETITEMTEXT, MPFROMSHORT(1), MPFROMP("   8 06-Mar-97 09:30 FileFax     12 lost?"));
        fLogChanged = TRUE;
        dos::test::InjectFailure(c.call, ERROR_DISK_FULL, c.count);
        Press(hwndView, DID_OK);
        dos::test::ClearInjectedFailures();
        // The old log is intact after each failure, which also lets the next round start without
        // writing it again.
        EXPECT_EQ(dir.Read(LOG_FILE), kLog);
        EXPECT_FALSE(dir.Exists(LOGNEW_FILE));
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].usCode, c.usCode);
        // The edit is still there to save again.
        EXPECT_TRUE(WinIsWindow(hab, hwndView));
        EXPECT_TRUE(fLogChanged);
        // The failed save left the dialog open, so it is closed here before the next round
        // overwrites the handle.
        WinDestroyWindow(hwndView);
    }
}

TEST_F(LogDlgTest, NoKeepsTheQuestionAndAnUneditedListWritesTheFileBack)
{
    // Lines of every shape, with the line ends of several systems: each
    // comes back byte for byte, and an edited line keeps its own end.
    const std::vector<std::string> lines = {
        "7,05-Mar-97,14:09,ScanPrint,3,Invoices",
        "8,06-Mar-97,09:30,FileFax,12,",
        "10000,07-Mar-97,10:00,ScanFax,1,five digits",
        "9,05-Jan- 5,08:05,FilePrint,2,a,b",
        "",
        "not a log line",
        "4,28-Feb-100,09:01,Scan,0,",
        "0012,01-Jan-98,10:00,ScanPrint,1,leading zero",
        "5,01-Jan-98,10:00,Scan Print,1,blank in the kind",
        "6,01-Jan-98,10:00,ScanPrint,1," + std::string(60, 'x'),
    };
    struct Case {
        const char *what;
        std::vector<std::string> ends;  // taken in turn, line by line
        std::string lastEnd;            // of the file's last line
    };
    const Case cases[] = {
        {"CR LF", {"\r\n"}, "\r\n"},
        {"LF", {"\n"}, "\n"},
        {"mixed", {"\n", "\r\n", "\r", "\r\n"}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto build = [&](const std::string &line1) {
            std::string log;
            for (size_t i = 0; i < lines.size(); ++i)
                log += (i == 1 ? line1 : lines[i]) +
                       (i + 1 == lines.size() ? c.lastEnd : c.ends[i % c.ends.size()]);
            return log;
        };
        const std::string log = build(lines[1]);
        dir.Write(LOG_FILE, log);
        // Both the answers and the boxes recorded in the previous round are dropped, because the
        // titles are counted below.
        boxes.rules.clear();
        boxes.shown.clear();
        OpenView();
        ASSERT_EQ(Lines().size(), lines.size());
        WinSendMsg(List(), LM_SETITEMTEXT, MPFROMSHORT(0), MPFROMP("   7 05-Mar-97 14:09 ScanPrint    3 dropped"));
        fLogChanged = TRUE;
        boxes.Answer(LOG_FILE, MBID_NO);
        Press(hwndView, DID_OK);
        EXPECT_FALSE(WinIsWindow(hab, hwndView));
        // Answering No closes the dialog and drops the edit but keeps the flag set. That is why
        // the next list, opened fresh and not edited, asks again on OK.
        EXPECT_TRUE(fLogChanged);
        EXPECT_EQ(dir.Read(LOG_FILE), log);

        boxes.rules.clear();
        boxes.Answer(LOG_FILE, MBID_YES);
        OpenView();
        Press(hwndView, DID_OK);
        // Two boxes in this round: the one answered No and the one answered Yes.
        EXPECT_EQ(boxes.Titles(), (std::vector<std::string>{LOG_FILE, LOG_FILE}));
        EXPECT_FALSE(fLogChanged);
        EXPECT_EQ(dir.Read(LOG_FILE), log);
        EXPECT_EQ(dir.Read(LOGBACKUP_FILE), log);

        OpenView();
        WinSendMsg(List(), LM_SETITEMTEXT, MPFROMSHORT(1), MPFROMP("   8 06-Mar-97 09:30 FileFax     12 sent"));
        fLogChanged = TRUE;
        Press(hwndView, DID_OK);
        EXPECT_EQ(dir.Read(LOG_FILE), build("8,06-Mar-97,09:30,FileFax,12,sent"));
        EXPECT_TRUE(posted.empty());
    }
}

// Lines that a list text cannot carry whole: a NUL byte, 65,536 bytes or
// more.  Each is kept byte for byte, and an edited one keeps every byte
// before its note.
TEST_F(LogDlgTest, LinesTheListCannotCarryWholeSurviveAnEdit)
{
    using namespace std::string_literals;
    const std::string head = "10,05-Mar-97,14:09,ScanPrint,3,";
    // The s suffix keeps the NUL bytes; a plain literal would end at the first one. The fifth line
    // is filled up to exactly 65,536 bytes, a length that becomes 0 when held in 16 bits, and the
    // sixth has 131,077, which would become 5.
    const std::vector<std::string> lines = {
        "7,05-Mar-97,14:09,ScanPrint,3,Invoices",
        "8,06-Mar-97,09:30,FileFax,12,nul\0in the note"s,
        "9,05-Mar\0""97,14:09,ScanPrint,3,nul in the date"s,
        head + std::string(70000, 'n'),
        head + std::string(65536 - head.size(), 'm'),
        std::string(131077, 'x'),  // no note field: never edited
        "12,07-Mar-97,10:00,ScanPrint,1,last",
    };
    auto build = [&](size_t iEdited, const std::string &edited) {
        std::string log;
        for (size_t i = 0; i < lines.size(); ++i)
            log += (i == iEdited ? edited : lines[i]) + "\r\n";
        return log;
    };
    // An index past the last line matches none, so this is the log with nothing edited.
    const std::string log = build(lines.size(), "");
    // Index 5 is left out, as that line has no commas and so no note to edit.
    for (size_t iEdit : {0, 1, 2, 3, 4, 6}) {
        SCOPED_TRACE(iEdit);
        dir.Write(LOG_FILE, log);
        OpenView();
        ASSERT_EQ(SHORT1FROMMR(WinSendMsg(List(), LM_QUERYITEMCOUNT, 0, 0)), lines.size());
        EXPECT_EQ(Lines()[1], "8,06-Mar-97,09:30,FileFax,12,nul in the note");  // shown as it stands
        // The NUL appears as a blank, and the line keeps its commas instead of taking the display
        // form.
        EXPECT_EQ(Lines()[2], "9,05-Mar 97,14:09,ScanPrint,3,nul in the date");
        PmSelectListItem(List(), (int)iEdit);
        EditNote("edited");
        EXPECT_TRUE(fLogChanged);
        boxes.Answer(LOG_FILE, MBID_YES);
        Press(hwndView, DID_OK);
        const std::string &was = lines[iEdit];
        size_t offNote = 0;
        for (int cComma = 0; cComma < 5; ++cComma)
            offNote = was.find(',', offNote) + 1;
        const std::string want = build(iEdit, was.substr(0, offNote) + "edited");
        const std::string got = dir.Read(LOG_FILE);
        EXPECT_EQ(got.size(), want.size());
        // Compared as a plain truth value, so a failure reports the offset of the first difference
        // instead of printing hundreds of kilobytes.
        EXPECT_TRUE(got == want) << "the log differs from byte " << std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin();
        EXPECT_TRUE(posted.empty());
    }
}

// A log of 100,000 lines lists its newest lines, as many as a list box
// holds, and comes back byte for byte after an edit, the lines before the
// list too.
TEST_F(LogDlgTest, HundredThousandLineLogListsItsNewestLines)
{
    // List box indexes and counts travel as a SHORT, whose largest value is 32767.
    const int kLines = 100000, kListed = 32767;
    std::vector<std::string> lines;
    std::string log;
    log.reserve((size_t)kLines * 48);
    for (int i = 0; i < kLines; ++i) {
        char sz[80];
        // The numbers run from 1 to 9000 and start over, staying within four digits so that the
        // lines have a display form.
        snprintf(sz, sizeof(sz), "%d,05-Mar-97,14:09,ScanPrint,%d,note %d", i % 9000 + 1, i % 7, i);
        lines.push_back(sz);
        log += lines.back() + "\r\n";
    }
    dir.Write(LOG_FILE, log);
    OpenView();
    const SHORT cShown = SHORT1FROMMR(WinSendMsg(List(), LM_QUERYITEMCOUNT, 0, 0));
    ASSERT_EQ(cShown, kListed);
    EXPECT_EQ(Selection(), cShown - 1);
    const std::vector<std::string> shown = PmShownListItems(List());
    ASSERT_EQ(shown.size(), (size_t)cShown);
    for (int i : {0, 100, kListed - 1}) {
        std::string want;
        ASSERT_TRUE(LogDisplayForm(lines[size_t(kLines - kListed + i)], &want));
        EXPECT_EQ(shown[size_t(i)], want) << i;
    }

    PmSelectListItem(List(), 100);
    EditNote("edited");
    boxes.Answer(LOG_FILE, MBID_YES);
    Press(hwndView, DID_OK);
    std::string want;
    for (int i = 0; i < kLines; ++i) {
        const std::string &line = lines[size_t(i)];
        want += (i == kLines - kListed + 100 ? line.substr(0, line.rfind(',') + 1) + "edited" : line) + "\r\n";
    }
    EXPECT_TRUE(dir.Read(LOG_FILE) == want);
    EXPECT_TRUE(dir.Read(LOGBACKUP_FILE) == log);
    EXPECT_TRUE(posted.empty());
}

// A log of one line of many megabytes: its list line is short, an edit of
// its note keeps every byte before it, and the next line edited keeps the
// long one whole.  (What the dialog holds meanwhile is measured by
// bench_viewlog.)
TEST_F(LogDlgTest, AVeryLongLineCostsTheListAShortLine)
{
    const std::string head = "3,05-Mar-97,14:09,ScanPrint,2,";
    // The note alone is 25,166,824 characters: 24 times 1,048,576, plus 1000.
    const std::string big = head + std::string((24u << 20) + 1000, 'n');
    const std::string last = "4,06-Mar-97,09:30,FileFax,1,short";
    for (int iEdit : {0, 1}) {
        SCOPED_TRACE(iEdit);
        dir.Write(LOG_FILE, big + "\r\n" + last + "\r\n");
        OpenView();
        ASSERT_EQ(SHORT1FROMMR(WinSendMsg(List(), LM_QUERYITEMCOUNT, 0, 0)), 2);
        USHORT cch = SHORT1FROMMR(WinSendMsg(List(), LM_QUERYITEMTEXTLENGTH, MPFROMSHORT(0), 0));
        // The fixed columns, up to the blank before the note, take 36 characters. The list text
        // must therefore show some of the note and still stay within 300.
        EXPECT_GT(cch, 36);
        EXPECT_LE(cch, 300);
        EXPECT_EQ(Lines()[0].substr(0, 36), "   3 05-Mar-97 14:09 ScanPrint    2 ");
        PmSelectListItem(List(), iEdit);
        EditNote("edited");
        boxes.Answer(LOG_FILE, MBID_YES);
        Press(hwndView, DID_OK);
        const std::string want = iEdit == 0 ? head + "edited\r\n" + last + "\r\n"
                                            : big + "\r\n4,06-Mar-97,09:30,FileFax,1,edited\r\n";
        const std::string got = dir.Read(LOG_FILE);
        EXPECT_EQ(got.size(), want.size());
        EXPECT_TRUE(got == want);
        EXPECT_TRUE(posted.empty());
    }
}

// The log changed under an open list: a rewrite keeps what the file holds
// now around the lines listed, and refuses, leaving the file alone, when the
// line that was edited is no longer there.
TEST_F(LogDlgTest, ARewriteFindsTheEditedLineOrLeavesTheLogAlone)
{
    dir.Write(LOG_FILE, kLog);
    OpenView();
    PmSelectListItem(List(), 1);
    EditNote("sent");
    // Another list saved an edit of line 0 meanwhile.
    const std::string other = "7,05-Mar-97,14:09,ScanPrint,3,Paid\r\n" + kLog.substr(kLog.find('\n') + 1);
    dir.Write(LOG_FILE, other);
    boxes.Answer(LOG_FILE, MBID_YES);
    // Saving through the function instead of the OK button leaves the dialog open, so the same
    // list can try a second save below.
    ASSERT_TRUE(SaveLogFromList(hwndView));
    EXPECT_EQ(dir.Read(LOG_FILE), "7,05-Mar-97,14:09,ScanPrint,3,Paid\r\n"
                                  "8,06-Mar-97,09:30,FileFax,12,sent\r\n" +
                                      kLog.substr(kLog.find("10000")));

    // The edited line itself was changed by hand: nothing is written.
    const std::string byHand = "7,05-Mar-97,14:09,ScanPrint,3,Invoices\r\n8,06-Mar-97,09:30,FileFax,13,\r\n";
    dir.Write(LOG_FILE, byHand);
    EXPECT_FALSE(SaveLogFromList(hwndView));
    // The error is posted, not sent, so it reaches the sink only once the queue is pumped.
    PmPumpMessages();
    EXPECT_EQ(dir.Read(LOG_FILE), byHand);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].usCode, ERR_FILECLOSE);
    WinDestroyWindow(hwndView);
}

TEST_F(LogDlgTest, EmptyOrMissingLog)
{
    // An empty log is no error: the list has no lines and no selection, and nothing is posted. A
    // missing one also opens an empty list but reports ERR_LOGOPEN.
    dir.Write(LOG_FILE, "");
    OpenView();
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(Selection(), LIT_NONE);
    EXPECT_TRUE(posted.empty());
    // Opening again overwrites hwndView, and TearDown destroys only the last dialog stored there.
    WinDestroyWindow(hwndView);

    fs::remove(dir.File(LOG_FILE));
    OpenView();
    EXPECT_TRUE(Lines().empty());
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].usCode, ERR_LOGOPEN);
}

// ---- layout ----

TEST_F(LogDlgTest, DialogsKeepTheirLayout)
{
    dir.Write(LOG_FILE, kLog);
    struct {
        const char *png;
        ULONG idDlg;
        PFNWP pfn;
        const char *title;
        std::vector<LayoutItem> items;
    } dialogs[] = {
        {"dlg91.png", DLG_LOGNOTE, LogNoteDlgProc, "Log Notes",
         {{DID_LOGNOTE, 8, 30, 204, 9}, {DID_OK, 8, 6, 50, 14}, {DID_LOGHELP, 162, 6, 50, 14}}},
        {"dlg92.png", DLG_VIEWLOG, ViewLogDlgProc, "View Quillmar.Log",
         {{DID_LOGLIST, 8, 26, 320, 122}, {DID_LOGEDIT, 64, 6, 50, 14}, {DID_LOGPRINT, 120, 6, 50, 14}}},
        {"dlg93.png", DLG_PRINTLOG, PrintLogDlgProc, "Print Quillmar.Log",
         {{DID_PRINTALL, 10, 98, 150, 10}, {DID_PRINTRANGE, 10, 74, 150, 10}, {DID_PRINTSTART, 96, 54, 50, 12},
          {DID_PRINTEND, 96, 38, 50, 12}}},
    };
    // The pictures go to the directory named by QM_TEST_OUT, or to /tmp when it is unset, as in
    // /tmp/dlg91.png.
    const char *out = getenv("QM_TEST_OUT");
    std::string base = out ? out : "/tmp";
    for (const auto &d : dialogs) {
        SCOPED_TRACE(d.title);
        // The dialogs are loaded without being run, so no modal loop starts and no steps are
        // needed.
        HWND hwndDlg = WinLoadDlg(HWND_DESKTOP, hwndMain, d.pfn, NULLHANDLE, d.idDlg, nullptr);
        ASSERT_TRUE(hwndDlg);
        PmPumpMessages();
        EXPECT_EQ(Text(hwndDlg), d.title);
        // A fatal failure inside ExpectLayout would only leave that helper; the wrapper makes it
        // end this test as well.
        ASSERT_NO_FATAL_FAILURE(ExpectLayout(hwndDlg, d.items));
        EXPECT_TRUE(PmGrabWindow(hwndDlg, (base + "/" + d.png).c_str()));
        WinDestroyWindow(hwndDlg);
    }
}
