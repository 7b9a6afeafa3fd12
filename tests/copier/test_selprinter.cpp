// The Select Printer dialog against the directory spool: its list, the
// preselected queue, what OK and Cancel leave in the records, the job
// properties through the spooler's editor, and the main dialog's Printer
// button.
#include "copier_fixture.h"
#include "dlg_fixture.h"
#include "main_fixture.h"
#include "../support/keyboard.h"

#include "copier/copier.h"
#include "copier/panel.h"
#include "copier/printers.h"
#include "copier/selprinter.h"
#include "copier/settings.h"

#include "dos/dos.h"
#include "dos/dos_test.h"
#include "pm/pm.h"
#include "pm/pm_test.h"
#include "spooler/host.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// One row of a scratch spool. The name serves twice: as the folder's name and as the queue name
// written into its description file. The pointers are not owned, so rows are built from string
// literals.
struct SpoolQueue {
    const char *name;
    const char *description;
    const char *port;
};

// Queues of a scratch directory spool, as folders with description files.
void WriteSpool(const fs::path &root, const std::vector<SpoolQueue> &queues)
{
    // A queue called Copier is marked as the default one, and the tests count on prnCopy starting
    // there. Both forms are given to each queue, Letter before A4, so a record filled from a queue
    // has two forms unless job properties reorder them.
    fs::create_directories(root);
    for (const auto &q : queues) {
        fs::create_directories(root / q.name);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the spooler is configured to read the folder.
        std::ofstream(root / q.name / "queue.desc")
            << "name=" << q.name << "\ndescription=" << q.description << "\nport=" << q.port
            << "\ndefault=" << (strcmp(q.name, "Copier") == 0 ? "yes" : "no")
            << "\nform=215.9 279.4 Letter\nform=210 297 A4\n";
    }
}

// Laser2 and Dup share a comment, so the list shows two equal lines that only the queue name tells
// apart. Plain has no comment: the list shows its name instead, yet the tests expect it ahead of
// "Basement laser", where an empty comment sorts.
const std::vector<SpoolQueue> kQueues = {
    {"Copier", "Copy printer", "LPT1"},  {"Laser2", "Basement laser", "LPT2"},
    {"Dup", "Basement laser", "COM2"},   {"Plain", "", "COM3"},
    {"FxPrint", "Fax printer", "LPT3"},
};

// The shared pool as start-up makes it.
class SharedPool {
public:
    SharedPool()
    {
        // The former heap pointer is kept and put back by the destructor, so the global does not
        // go on pointing at memory that belonged to one test.
        saved = pSharedHeap;
        if (DosAllocMem(&pv, SHARED_HEAP_SIZE, PAG_READ | PAG_WRITE | PAG_COMMIT) == NO_ERROR)
            DosSubSetMem(pv, DOSSUB_INIT, SHARED_HEAP_SIZE);
        pSharedHeap = pv;
    }
    ~SharedPool()
    {
        // Records must not keep blocks of a pool that is gone.
        for (PRINTERINFO *p : {&prnWork, &prnCopy, &prnFax, &prnUser, &prnView})
            memset(p, 0, sizeof(*p));
        DosSubUnsetMem(pv);
        DosFreeMem(pv);
        pSharedHeap = saved;
    }
    // Bytes the pool can still give, hole by hole: a block a run left
    // behind shows as fewer.
    ULONG FreeBytes() const
    {
        // Takes the largest block again and again until nothing is left, then gives them all back.
        // The blocks must stay taken during the loop: if each were freed at once, Largest would
        // find the same hole for ever. The call changes the pool only for its own duration, and
        // the tests compare the total before and after a run.
        std::vector<std::pair<PVOID, ULONG>> taken;
        ULONG total = 0;
        for (ULONG cb; (cb = Largest()) != 0;) {
            PVOID p = nullptr;
            DosSubAllocMem(pv, &p, cb);
            taken.push_back({p, cb});
            total += cb;
        }
        for (auto &[p, cb] : taken)
            DosSubFreeMem(pv, p, cb);
        return total;
    }
    ULONG Largest() const
    {
        // Binary search by trial allocation, each success being freed at once. It relies on every
        // size below a fitting one fitting too. The result is 0 when not even one byte can be had,
        // which ends the loop in FreeBytes.
        ULONG lo = 0, hi = SHARED_HEAP_SIZE;
        while (lo < hi) {
            // Rounded up so that the range shrinks each time. With lo = 4 and hi = 5, rounding
            // down would give 4, and a success would leave lo at 4 without end; rounding up tries
            // 5.
            ULONG mid = (lo + hi + 1) / 2;
            PVOID p = nullptr;
            if (DosSubAllocMem(pv, &p, mid) == NO_ERROR) {
                DosSubFreeMem(pv, p, mid);
                lo = mid;
            } else {
                hi = mid - 1;
            }
        }
        return lo;
    }
    PVOID pv = nullptr;
    PVOID saved = nullptr;
};

ULONG cSizeMessages;

// Window procedure of the object window that plays hwndMain in these tests. It lets a test see
// that the main dialog was told to lay itself out again, without loading that dialog.
MRESULT EXPENTRY SizeSinkProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_SIZE)
        ++cSizeMessages;
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Gives a path for a test's output file in the folder named by QM_TEST_OUT, or in /tmp when that
// is unset, and creates the folder if needed.
std::string OutPath(const char *name)
{
    const char *out = getenv("QM_TEST_OUT");
    std::string base = out ? out : "/tmp";
    fs::create_directories(base);
    return base + "/" + name;
}

// Compares raw bytes, so pointers and handles count as well. Two records are the same only if they
// refer to the very same blocks and contexts; equal contents in separate blocks do not pass.
bool SameRecord(const PRINTERINFO &a, const PRINTERINFO &b)
{
    return memcmp(&a, &b, sizeof(PRINTERINFO)) == 0;
}

}  // namespace

class SelectPrinterTest : public ::testing::Test {
protected:
    void SetUp() override { Start(kQueues); }
    // Kept apart from SetUp so that a derived fixture can start with other queues. The order
    // matters: the spool is written and configured before InitPrinters looks for queues, and
    // hwndMain exists by the time it is handed over.
    void Start(const std::vector<SpoolQueue> &queues)
    {
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        WriteSpool(fs::path(dir.Path()) / "spool", queues);
        spooler::Config config;
        config.directory = dir.File("spool");
        spooler::Configure(config);
        WinRegisterClass(hab, "SelPrnSink", SizeSinkProc, 0, 0);
        hwndMain = WinCreateWindow(HWND_OBJECT, "SelPrnSink", "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 1, nullptr,
                                   nullptr);
        cSizeMessages = 0;
        settingsLive = settingsBuiltIn;
        InitPrinters(hwndMain);
        // Boxes raised while the records were set up are dropped, so a test sees just those of the
        // dialog. With an empty spool this keeps the expected list at one box.
        boxes.shown.clear();
    }
    void TearDown() override
    {
        // The dialog goes before the window that owns it. The pool is a member of the fixture, so
        // it is still there during all of this and is freed afterwards.
        if (hwnd)
            WinDestroyWindow(hwnd);
        WinDestroyWindow(hwndMain);
        hwndMain = NULLHANDLE;
        // The editors set by the tests capture local variables by reference, which are gone by
        // now, so the spooler must not keep them.
        spooler::SetJobPropsEditor(nullptr);
        spooler::Configure(spooler::Config{});
        dos::test::ClearInjectedFailures();
        WinDestroyMsgQueue(hmq);
    }

    // The dialog as WinDlgBox loads it, left open for the test to drive.
    void Open(PRINTERINFO *pprn)
    {
        // A dialog left from an earlier round is destroyed first, so a test can call this in a
        // loop. The record goes in as the dialog's creation parameter and is the one that OK
        // fills. A failed ASSERT here leaves just this helper, not the calling test.
        if (hwnd)
            WinDestroyWindow(hwnd);
        hwnd = WinLoadDlg(HWND_DESKTOP, hwndMain, SelectPrinterDlgProc, NULLHANDLE, DLG_SELECTPRINTER, pprn);
        ASSERT_TRUE(hwnd);
        PmPumpMessages();
    }
    HWND List() const { return WinWindowFromID(hwnd, DID_PRINTERLIST); }
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        LONG c = SHORT1FROMMR(WinSendMsg(List(), LM_QUERYITEMCOUNT, 0, 0));
        for (LONG i = 0; i < c; ++i) {
            char sz[80] = "";
            WinSendMsg(List(), LM_QUERYITEMTEXT, MPFROM2SHORT(i, sizeof(sz)), MPFROMP(sz));
            lines.push_back(sz);
        }
        return lines;
    }
    LONG Selection() const
    {
        // The cast to SHORT keeps the sign: "nothing selected" comes back as 0xFFFF in the low
        // word and must become -1 to equal LIT_NONE, not 65535.
        return (SHORT)SHORT1FROMMR(WinSendMsg(List(), LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), 0));
    }
    int LineOf(const std::string &text) const
    {
        auto lines = Lines();
        // The first matching line wins, so for "Basement laser" this is the upper of the two. A
        // text that is not in the list gives the number of lines, one past the last index.
        return int(std::find(lines.begin(), lines.end(), text) - lines.begin());
    }
    // The click's command arrives through the message queue, so the queue is emptied before the
    // caller looks at the outcome.
    void Press(USHORT id) { PmClickButton(WinWindowFromID(hwnd, id)); PmPumpMessages(); }
    // The result of a dismissed dialog; DID_ERROR while it is still open.
    ULONG Result() const
    {
        // Dismissing a PM dialog hides it but does not destroy it, so visibility tells the two
        // states apart. WinProcessDlg is called just for a dismissed dialog, where it returns the
        // result; on an open one it would wait for a user.
        return WinIsWindowVisible(hwnd) ? ULONG(DID_ERROR) : WinProcessDlg(hwnd);
    }
    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> texts;
        for (const auto &b : boxes.Shown())
            texts.push_back(b.title + ": " + b.text);
        return texts;
    }

    ScratchDir dir;
    // Constructed before SetUp and destroyed after TearDown, so the records have a heap from
    // InitPrinters until the last window is gone.
    SharedPool pool;
    BoxScript boxes;
    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
    HWND hwnd = NULLHANDLE;
};

TEST_F(SelectPrinterTest, ListsQueuesByCommentAndPreselectsTheRecordsQueue)
{
    ASSERT_STREQ(prnCopy.szQueue, "Copier");
    const std::vector<std::string> expected = {"Plain", "Basement laser", "Basement laser", "Copy printer",
                                               "Fax printer"};
    // Records of their own: they share no context or block with prnCopy.
    PRINTERINFO prnGone{}, prnDup{};
    snprintf(prnGone.szQueue, sizeof(prnGone.szQueue), "Gone");
    snprintf(prnDup.szQueue, sizeof(prnDup.szQueue), "Dup");
    snprintf(prnDup.szDescription, sizeof(prnDup.szDescription), "Basement laser");
    // Each row is a record to open the dialog with, the line that must be selected, and the queue
    // that OK must then leave in both the record and prnWork. A null queue means that OK is not
    // pressed and only the selected text is checked.
    struct {
        PRINTERINFO *pprn;
        std::string selected;
        const char *queue;  // what OK on the preselected line leaves
    } cases[] = {
        {&prnCopy, "Copy printer", "Copier"},
        {&prnFax, "Fax printer", "FxPrint"},
        {&prnDup, "Basement laser", "Dup"},  // equal comments: the name decides
        {&prnGone, "Basement laser", nullptr},  // no match: the second line
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.selected + " " + c.pprn->szQueue);
        Open(c.pprn);
        EXPECT_EQ(Lines(), expected);
        ASSERT_GE(Selection(), 0);
        EXPECT_EQ(Lines()[size_t(Selection())], c.selected);
        if (c.queue) {
            Press(DID_OK);
            EXPECT_EQ(Result(), 1u);
            EXPECT_STREQ(c.pprn->szQueue, c.queue);
            EXPECT_STREQ(prnWork.szQueue, c.queue);
        }
    }
    // The streamed text is evaluated only when the check fails, so indexing the first box does not
    // touch an empty vector on success.
    EXPECT_TRUE(boxes.Shown().empty()) << BoxTexts()[0];
}

TEST_F(SelectPrinterTest, OkOnAnotherQueueFillsTheRecord)
{
    // Kept to show later that the old block was really given back: by then the record points to a
    // new block, and freeing the old one a second time must return an error.
    PDRIVDATA pdrivOld = prnCopy.jp.pdriv;
    ULONG cbOld = prnCopy.jp.cb;
    ASSERT_TRUE(pdrivOld);
    Open(&prnCopy);
    PmSelectListItem(List(), LineOf("Fax printer"));
    Press(DID_OK);
    EXPECT_EQ(Result(), 1u);
    EXPECT_STREQ(prnWork.szQueue, "FxPrint");
    EXPECT_STREQ(prnWork.szDescription, "Fax printer");
    EXPECT_STREQ(prnWork.szDriver, "QMSPOOL.FxPrint");
    EXPECT_TRUE(prnWork.hdcInfo && prnWork.hpsInfo);
    EXPECT_EQ(prnWork.cForms, 2u);
    ASSERT_TRUE(prnWork.jp.pdriv);
    EXPECT_NE(prnWork.jp.pdriv, pdrivOld);
    // Since the comparison covers pointers, this says that the caller's record and prnWork share
    // their blocks after OK, and not that each has its own copy.
    EXPECT_TRUE(SameRecord(prnCopy, prnWork));
    EXPECT_STREQ(szCopyPort, "LPT3");
    EXPECT_STREQ(szPort, "LPT3");
    EXPECT_GE(cSizeMessages, 1u);  // new job properties: the main dialog is laid out again
    // The old queue's properties went back to the pool (freeing again fails).
    EXPECT_NE(DosSubFreeMem(pool.pv, pdrivOld, cbOld), ULONG(NO_ERROR));
    EXPECT_TRUE(boxes.Shown().empty());

    // The fax record's choice moves the fax port, not the copy port.
    Open(&prnFax);
    PmSelectListItem(List(), LineOf("Copy printer"));
    Press(DID_OK);
    EXPECT_STREQ(prnFax.szQueue, "Copier");
    EXPECT_STREQ(szFaxPort, "LPT1");
    EXPECT_STREQ(szCopyPort, "LPT3");
}

TEST_F(SelectPrinterTest, CancelKeepsEverythingAndFreesTheRun)
{
    // A plain copy of the bytes, pointers included. It holds no blocks of its own, so a later
    // match also shows that the record still points to its old ones.
    PRINTERINFO before = prnCopy;
    ULONG cbFree = pool.FreeBytes();
    int shown = 0;
    spooler::SetJobPropsEditor([&](spooler::JobPropsEdit &edit) {
        ++shown;
        // The editor accepts a change, so the run owns new properties at the moment of Cancel.
        // Without that, the comparison of free bytes would have less to catch.
        edit.copies = 4;
        return true;
    });
    Open(&prnCopy);
    PmSelectListItem(List(), LineOf("Fax printer"));
    Press(DID_JOBPROPS);
    EXPECT_EQ(Result(), ULONG(DID_ERROR));  // still open
    Press(DID_CANCEL);
    EXPECT_EQ(Result(), 2u);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(SameRecord(prnCopy, before));
    EXPECT_TRUE(SameRecord(prnWork, before));
    EXPECT_EQ(pool.FreeBytes(), cbFree);
    EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(SelectPrinterTest, JobPropertiesGoThroughTheDriversEditor)
{
    std::vector<spooler::JobPropsEdit> seen;
    spooler::SetJobPropsEditor([&](spooler::JobPropsEdit &edit) {
        // Stored before it is changed, so each entry shows what the spooler handed in. That is how
        // the second entry can prove that it starts from the first run's choice.
        seen.push_back(edit);
        if (seen.size() == 2)
            return false;  // the second run starts from the first's choice, then cancels
        edit.form = int(std::find(edit.forms.begin(), edit.forms.end(), "A4") - edit.forms.begin());
        edit.landscape = true;
        edit.copies = 3;
        return true;
    });
    Open(&prnCopy);
    PmSelectListItem(List(), LineOf("Plain"));
    Press(DID_JOBPROPS);
    Press(DID_JOBPROPS);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].queue, "Plain");
    EXPECT_EQ(seen[1].copies, 3);
    EXPECT_TRUE(seen[1].landscape);
    Press(DID_OK);
    EXPECT_EQ(Result(), 1u);
    EXPECT_EQ(seen.size(), 2u);  // the chosen properties are taken, not queried anew
    EXPECT_STREQ(prnCopy.szQueue, "Plain");
    // The list line reads "Plain" because the queue has no comment, but that substitute must not
    // end up in the record's description.
    EXPECT_STREQ(prnCopy.szDescription, "");
    ASSERT_GE(prnCopy.cForms, 1u);
    // The spool lists Letter first; the chosen A4 must have moved to the front. Its 210 by 297 is
    // turned by landscape to cx = 297 and cy = 210.
    EXPECT_STREQ(prnCopy.pForms[0].szFormname, "A4");
    EXPECT_EQ(prnCopy.pForms[0].cx, 297);  // landscape
    EXPECT_EQ(prnCopy.pForms[0].cy, 210);
    EXPECT_GE(cSizeMessages, 1u);
}

// Each failure is shown, leaves the caller's record as it was and leaves
// nothing of the run in the pool.
TEST_F(SelectPrinterTest, FailuresLeaveTheRecordWhole)
{
    // Each act sets the failure just before the step it is meant for, so that the steps leading up
    // to it still get their memory. The result of 1 is also what a successful OK gives, so the box
    // and the unchanged record are what mark a failure.
    struct {
        const char *name;
        std::function<void()> act;
        std::vector<std::string> boxes;
        ULONG result;
    } cases[] = {
        {"no memory for the queue list",
         [this] {
             dos::test::InjectFailure("DosSubAllocMem", ERROR_NOT_ENOUGH_MEMORY, 1);
             Open(&prnCopy);
         },
         {"PROBLEM: DosSubAllocMem error: return code = 8.  Position = 104."},
         1},
        {"no memory for the new queue's properties",
         [this] {
             Open(&prnCopy);
             PmSelectListItem(List(), LineOf("Fax printer"));
             dos::test::InjectFailure("DosSubAllocMem", ERROR_NOT_ENOUGH_MEMORY, 1);
             Press(DID_OK);
         },
         {"PROBLEM: DosSubAllocMem error: return code = 8.  Position = 116."},
         1},
        {"the chosen printer cannot be opened",
         [this] {
             Open(&prnCopy);
             PmSelectListItem(List(), LineOf("Fax printer"));
             // With properties already chosen, OK has none to query, so the same failed allocation
             // surfaces while the printer is being opened and gives another message than the case
             // before.
             Press(DID_JOBPROPS);
             dos::test::InjectFailure("DosSubAllocMem", ERROR_NOT_ENOUGH_MEMORY, 1);
             Press(DID_OK);
         },
         {"PROBLEM: Create Info DC error.  Position = 116."},
         1},
    };
    spooler::SetJobPropsEditor([](spooler::JobPropsEdit &) { return true; });
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        PRINTERINFO before = prnCopy;
        // Measured before the act, because FreeBytes allocates through DosSubAllocMem itself and
        // would run into the failure being set up.
        ULONG cbFree = pool.FreeBytes();
        boxes.shown.clear();
        c.act();
        std::vector<std::string> texts = BoxTexts();
        for (auto &t : texts)  // the pool's free size follows id 25
            t = t.substr(0, t.find("  Available"));
        EXPECT_EQ(texts, c.boxes);
        EXPECT_EQ(Result(), c.result);
        EXPECT_TRUE(SameRecord(prnCopy, before));
        EXPECT_EQ(pool.FreeBytes(), cbFree);
        dos::test::ClearInjectedFailures();
    }
}

TEST_F(SelectPrinterTest, DialogKeepsItsLayout)
{
    Open(&prnCopy);
    EXPECT_TRUE(PmGrabWindow(hwnd, OutPath("dlg104.png").c_str()));
    char szTitle[40] = "";
    WinQueryWindowText(hwnd, sizeof(szTitle), szTitle);
    EXPECT_STREQ(szTitle, "Select Printer");
    struct {
        ULONG id;
        const char *text;
        LONG x, y, cx, cy;
    } items[] = {
        {DID_PRINTERLIST, "", 8, 28, 200, 72},
        {DID_OK, "~Ok", 8, 6, 50, 14},
        {DID_CANCEL, "Cancel", 64, 6, 50, 14},
        {DID_JOBPROPS, "Job Properties...", 128, 6, 80, 14},
    };
    for (const auto &it : items) {
        SCOPED_TRACE(it.id);
        HWND hwndItem = WinWindowFromID(hwnd, it.id);
        ASSERT_TRUE(hwndItem);
        // Position and size go through the same mapping from dialog units to pixels. The size can
        // be treated as a point because the mapping scales from the origin.
        POINTL apt[2] = {{it.x, it.y}, {it.cx, it.cy}};
        WinMapDlgPoints(hwnd, apt, 2, TRUE);
        SWP swp;
        ASSERT_TRUE(WinQueryWindowPos(hwndItem, &swp));
        EXPECT_EQ(swp.x, apt[0].x);
        EXPECT_EQ(swp.y, apt[0].y);
        EXPECT_EQ(swp.cx, apt[1].x);
        EXPECT_EQ(swp.cy, apt[1].y);
        if (it.id != DID_PRINTERLIST) {
            char sz[40] = "";
            WinQueryWindowText(hwndItem, sizeof(sz), sz);
            EXPECT_STREQ(sz, it.text);
        }
    }
    EXPECT_TRUE(WinQueryWindowULong(WinWindowFromID(hwnd, DID_OK), QWL_STYLE) & BS_DEFAULT);
}

// Tab goes round the list and the buttons by PM's rules.
TEST_F(SelectPrinterTest, TabGoesRoundByPmRules)
{
    Open(&prnCopy);
    WinShowWindow(hwnd, TRUE);
    PmPumpMessages();
    ExpectPmTabRounds({{hwnd, &ProgramDialog(DLG_SELECTPRINTER)}});
}

// Its empty SetUp leaves the start to each test, which must call Start with its own queues before
// opening the dialog. The inherited TearDown cleans up what Start created.
class SelectPrinterEdgeTest : public SelectPrinterTest {
protected:
    void SetUp() override {}
};

TEST_F(SelectPrinterEdgeTest, OneQueuePreselectsNothingAndOkWaitsForAChoice)
{
    Start({{"Copier", "Copy printer", "LPT1"}});
    PRINTERINFO prnOther{};
    snprintf(prnOther.szQueue, sizeof(prnOther.szQueue), "Gone");
    Open(&prnOther);
    EXPECT_EQ(Lines(), std::vector<std::string>{"Copy printer"});
    // With no match the dialog falls back on the second line, as the list test shows; one queue
    // has no second line, so nothing is selected and OK has to leave the dialog open.
    EXPECT_EQ(Selection(), LIT_NONE);
    Press(DID_OK);
    EXPECT_EQ(Result(), ULONG(DID_ERROR));
    PmSelectListItem(List(), 0);
    Press(DID_OK);
    EXPECT_EQ(Result(), 1u);
    EXPECT_STREQ(prnOther.szQueue, "Copier");
}

TEST_F(SelectPrinterEdgeTest, NoQueueAtAllClosesAtOnce)
{
    Start({});
    PRINTERINFO before = prnCopy;
    Open(&prnCopy);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"PROBLEM: No printers installed.  Position = 103."});
    EXPECT_EQ(Result(), 1u);
    EXPECT_TRUE(SameRecord(prnCopy, before));
}

// ---- the main dialog's Printer button ---------------------------------------

namespace {

// Points to the parameter of the running PressPrinter call, so it is valid only until that call
// returns and is set to null there. DriverProc passes its message on to the default procedure when
// it is null.
std::function<void(HWND)> *pOnDialog;

// Runs inside the modal loop of the dialog, which is then the active window.
MRESULT EXPENTRY DriverProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_USER + 1 && pOnDialog) {
        HWND hwndDlg = WinQueryActiveWindow(HWND_DESKTOP);
        (*pOnDialog)(hwndDlg);
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace

class PrinterButtonTest : public MainDlgTest {
protected:
    void EditSettings(SETTINGS &s) override
    {
        // A copy job makes prnCopy the record behind the Printer button, which the test checks
        // through pPrinter before it presses anything.
        s.usDefaultJobType = JT_COPY;
        pool = std::make_unique<SharedPool>();
        WriteSpool(fs::path(dir.Path()) / "spool", kQueues);
        spooler::Config config;
        config.directory = dir.File("spool");
        spooler::Configure(config);
    }
    void TearDown() override
    {
        pOnDialog = nullptr;
        if (hwndDriver)
            WinDestroyWindow(hwndDriver);
        // The base class tears down the main dialog's state while the pool still exists. The pool
        // goes last, as its destructor clears the printer records and frees the memory they point
        // to.
        MainDlgTest::TearDown();
        spooler::Configure(spooler::Config{});
        pool.reset();
    }
    // Presses Printer; onDialog drives the Select Printer dialog it opens.
    void PressPrinter(std::function<void(HWND)> onDialog)
    {
        WinRegisterClass(hab, "SelPrnDriver", DriverProc, 0, 0);
        if (!hwndDriver)
            hwndDriver = WinCreateWindow(HWND_OBJECT, "SelPrnDriver", "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 2,
                                         nullptr, nullptr);
        pOnDialog = &onDialog;
        // Posted before the command is sent, because the send does not return until the modal
        // dialog has ended. The message waits in the queue and is dispatched by the dialog's own
        // loop, where onDialog finds the dialog as the active window.
        WinPostMsg(hwndDriver, WM_USER + 1, 0, 0);
        WinSendMsg(hwndMain, WM_COMMAND, MPFROMSHORT(CMD_PRINTER), MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
        pOnDialog = nullptr;
    }
    static void Choose(HWND hwndDlg, const char *pszLine, USHORT idButton)
    {
        HWND hwndList = WinWindowFromID(hwndDlg, DID_PRINTERLIST);
        LONG c = SHORT1FROMMR(WinSendMsg(hwndList, LM_QUERYITEMCOUNT, 0, 0));
        for (LONG i = 0; i < c; ++i) {
            char sz[80] = "";
            WinSendMsg(hwndList, LM_QUERYITEMTEXT, MPFROM2SHORT(i, sizeof(sz)), MPFROMP(sz));
            // There is no break, so of several equal lines the last one stays selected. If no line
            // matches, the dialog's preselection stands when the button is clicked.
            if (strcmp(sz, pszLine) == 0)
                PmSelectListItem(hwndList, int(i));
        }
        PmClickButton(WinWindowFromID(hwndDlg, idButton));
    }

    std::unique_ptr<SharedPool> pool;
    HWND hwndDriver = NULLHANDLE;
};

TEST_F(PrinterButtonTest, ChoosingAQueueUpdatesTheCurrentBlockAndThePanel)
{
    ASSERT_EQ(settingsLive.cur.pPrinter, ULONG(PRN_COPY));
    ASSERT_STREQ(prnCopy.szQueue, "Copier");
    SETTINGS saved = settingsSaved;
    CURRENTBLOCK cur = settingsLive.cur;

    USHORT idDlg = 0;
    PressPrinter([&](HWND hwndDlg) {
        // Recorded inside the callback, so the check after the call also proves that the callback
        // ran and met the right dialog.
        idDlg = WinQueryWindowUShort(hwndDlg, QWS_ID);
        Choose(hwndDlg, "Fax printer", DID_CANCEL);
    });
    EXPECT_EQ(idDlg, DLG_SELECTPRINTER);
    EXPECT_EQ(memcmp(&settingsLive.cur, &cur, sizeof(cur)), 0);

    PressPrinter([&](HWND hwndDlg) { Choose(hwndDlg, "Basement laser", DID_OK); });
    // Two lines read "Basement laser"; the last one was chosen.
    std::string queue = prnCopy.szQueue;
    // Both names are accepted because the order of two queues with equal comments is not laid down
    // here. The checks that follow use whichever was taken.
    EXPECT_TRUE(queue == "Laser2" || queue == "Dup") << queue;
    EXPECT_EQ(std::string(settingsLive.cur.szQueue), queue + ";");
    EXPECT_STREQ(settingsLive.cur.szPrinterDesc, "Basement laser");
    EXPECT_EQ(settingsLive.cur.pPrinter, ULONG(PRN_COPY));
    EXPECT_EQ(Text(PanelCtl(DID_PRINTERDESC)), "Basement laser");
    EXPECT_TRUE(SameRecord(prnCopy, prnWork));
    // The choice changes the live block alone; the saved settings must stay byte for byte as they
    // were.
    EXPECT_EQ(memcmp(&settingsSaved, &saved, sizeof(saved)), 0);
    EXPECT_TRUE(boxes.Shown().empty());
}
