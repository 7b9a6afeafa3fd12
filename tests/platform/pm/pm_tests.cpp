/*
 * Drives the PM layer through its window calls and through Pm helpers that act as the user, then
 * compares return values, notifications, model state and what the widgets show. One message queue
 * on the main thread serves the whole suite, while the fixture resets resources, recorded messages
 * and message box settings before each test. The window procedures below record into globals that
 * the tests clear and read. Modal calls run their own loop, so a test posts a message or installs
 * a callback before entering one. Tests that replace process-wide hooks such as the path mappers
 * put them back at the end.
 */
#include "pm/pm.h"
#include "pm/pm_platform.h"
#include "pm/pm_test.h"
#include "pm/resource.h"
#include "resources/quillmar_res.h"

#include <gtest/gtest.h>


#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// A small test dialog with one control of each kind the tests drive.
const PMRES_PRESPARAMS kNo = {PMRES_NOCOLOR, PMRES_NOCOLOR, PMRES_NOCOLOR, nullptr};
// The order matters. Dialogs 101 and 102 use this same array with a count of 1, so OK has to stay
// first. The radio buttons A, B and C have to stay together, with WS_GROUP on A, because a click
// on one clears the others of its group.
const PMRES_DLGITEM kItems[] = {
    {WC_BUTTON, "OK", DID_OK, 4, 4, 40, 14, WS_VISIBLE | BS_PUSHBUTTON | BS_DEFAULT, kNo, {0, 0, 0}},
    {WC_BUTTON, "Other", 7, 50, 4, 40, 14, WS_VISIBLE | BS_PUSHBUTTON, kNo, {0, 0, 0}},
    {WC_BUTTON, "Check", 20, 4, 30, 60, 10, WS_VISIBLE | BS_AUTOCHECKBOX, kNo, {0, 0, 0}},
    {WC_SPINBUTTON, nullptr, 21, 4, 44, 40, 10, WS_VISIBLE | SPBS_NUMERICONLY, kNo, {0, -127, 127}},
    {WC_SLIDER, nullptr, 22, 4, 58, 60, 12, WS_VISIBLE, kNo, {11, 0, 0}},
    {WC_LISTBOX, nullptr, 23, 70, 30, 60, 40, WS_VISIBLE, kNo, {0, 0, 0}},
    {WC_BUTTON, "A", 31, 140, 60, 30, 10, WS_VISIBLE | BS_AUTORADIOBUTTON | WS_GROUP, kNo, {0, 0, 0}},
    {WC_BUTTON, "B", 32, 140, 50, 30, 10, WS_VISIBLE | BS_AUTORADIOBUTTON, kNo, {0, 0, 0}},
    {WC_BUTTON, "C", 33, 140, 40, 30, 10, WS_VISIBLE | BS_AUTORADIOBUTTON, kNo, {0, 0, 0}},
};
const ULONG kTitleButtons = FCF_TITLEBAR | FCF_SYSMENU | FCF_HIDEBUTTON | FCF_MINBUTTON | FCF_DLGBORDER;
// Dialogs 101 and 102 have the same frame buttons and differ in FCF_TASKLIST, which is what the
// task bar test compares.
const PMRES_DIALOG kDialogs[] = {
    {100, FCF_TITLEBAR | FCF_DLGBORDER, "Test", 10, 10, 180, 80, nullptr, FALSE, kNo, kItems, PMRES_COUNT(kItems)},
    {101, kTitleButtons, "Unlisted", 10, 10, 180, 80, nullptr, FALSE, kNo, kItems, 1},
    {102, kTitleButtons | FCF_TASKLIST, "Listed", 10, 10, 180, 80, nullptr, FALSE, kNo, kItems, 1},
};
const PMRES_PROGRAM kRes = {kDialogs, PMRES_COUNT(kDialogs), nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0};

// The same dialogs with a help table: dialog 100 has a panel of its own and
// one for its check box, dialog 101 only its own.
const PMRES_HELPITEM kHelpItems[] = {{100, 500, 1}, {101, 501, 3}};
// F1 is resolved through these tables. In dialog 100 the check box 20 is found in subtable 500 and
// gives panel 2. In dialog 101 the subtable 501 is empty, so its OK button falls back to the
// dialog's own panel 3. The id 1000 is the one the help tests pass in HELPINIT.
const PMRES_HELPTABLE kHelpTables[] = {{1000, kHelpItems, PMRES_COUNT(kHelpItems)}};
const PMRES_HELPSUBITEM kHelpSub500[] = {{20, 2}};
const PMRES_HELPSUBTABLE kHelpSubs[] = {{500, kHelpSub500, PMRES_COUNT(kHelpSub500)}, {501, nullptr, 0}};
const PMRES_PROGRAM kHelpRes = {kDialogs, PMRES_COUNT(kDialogs), nullptr, 0, nullptr, 0, kHelpTables, PMRES_COUNT(kHelpTables),
                                kHelpSubs, PMRES_COUNT(kHelpSubs), nullptr, 0};

// One recorded message. For WM_CONTROL, id is the control and code its notification. For messages
// to the "Rec" window, id is the low half of mp1 and code stays 0.
struct Rec {
    ULONG msg;
    USHORT id, code;
};
std::vector<Rec> gRec;
// The thread that last ran RecProc for a user message. It shows that a message sent from a worker
// is handled on the window's own thread.
std::thread::id gProcThread;

// Records user messages and answers with twice mp1, so a sender can tell that its result really
// came from here: 21 gives 42. The record has no lock and relies on messages being handled on the
// queue's thread.
MRESULT EXPENTRY RecProc(HWND h, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg >= WM_USER) {
        gRec.push_back({msg, SHORT1FROMMP(mp1), 0});
        gProcThread = std::this_thread::get_id();
        return MRFROMLONG(LONGFROMMP(mp1) * 2);
    }
    return WinDefWindowProc(h, msg, mp1, mp2);
}

// What the last WM_INITDLG carried: the control due to get the focus and the caller's creation
// parameter.
struct InitInfo {
    HWND focus = 0;
    PVOID param = nullptr;
} gInit;

// Records notifications and runs a small script on WM_USER. The test posts the script number, so
// the action happens inside the dialog's modal loop, and everything else goes on to the default
// procedure whose dismiss rules are under test.
MRESULT EXPENTRY TestDlgProc(HWND h, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_INITDLG) {
        gInit.focus = HWNDFROMMP(mp1);
        gInit.param = mp2;
    }
    if (msg == WM_CONTROL) gRec.push_back({msg, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1)});
    if (msg == WM_USER) {  // the script: act as the test says, then let the defaults run
        switch (LONGFROMMP(mp1)) {
        case 1: PmClickButton(WinWindowFromID(h, 7)); break;
        case 2: WinPostMsg(h, WM_CLOSE, 0, 0); break;
        case 3: WinDismissDlg(h, 42); break;
        case 4: PmClickButton(WinWindowFromID(h, DID_OK)); break;
        }
        return 0;
    }
    return WinDefDlgProc(h, msg, mp1, mp2);
}

std::vector<USHORT> gCommands;

// Notes the id of each command and system command, then still passes the message on, so the
// default action takes place as well.
MRESULT EXPENTRY CommandDlgProc(HWND h, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_COMMAND || msg == WM_SYSCOMMAND) gCommands.push_back(SHORT1FROMMP(mp1));
    return WinDefDlgProc(h, msg, mp1, mp2);
}

// Shared ground for all the tests here. The queue and the "Rec" class are made once for the suite,
// and the state that a test can change is put back before the next one.
class Pm : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        WinInitialize(0);
        // The queue has to exist before any window is created, and it belongs to the thread that
        // runs the tests.
        WinCreateMsgQueue(1, 0);
        WinRegisterClass(1, "Rec", RecProc, 0, 4);
    }
    void SetUp() override {
        // Some tests install other resources, so the small test dialogs are set again each time.
        PmSetProgramResources(&kRes);
        gRec.clear();
        PmClearMessageBoxLog();
        PmSetMessageBoxAnswerer(nullptr);
    }
    // Builds a path in the output folder, taken from QM_TEST_OUT or else /tmp. The folder is
    // created if needed, and one that exists already is no error.
    static std::string Out(const char *name) {
        const char *d = getenv("QM_TEST_OUT");
        std::string dir = d ? d : "/tmp";
        std::filesystem::create_directories(dir);
        return dir + "/" + name;
    }
};

TEST_F(Pm, PostsFromThreadsKeepEachThreadsOrderAndSendRunsOnWindowThread) {
    HWND h = WinCreateWindow(HWND_OBJECT, "Rec", nullptr, 0, 0, 0, 0, 0, 0, HWND_TOP, 1, nullptr, nullptr);
    ASSERT_TRUE(h);
    const int kThreads = 4, kEach = 200;
    std::vector<std::thread> ts;
    for (int t = 0; t < kThreads; ++t)
        ts.emplace_back([=] {
            // The message number tells the thread and mp1 the position in that thread's sequence,
            // so the order can be checked after the posts of four threads have been mixed.
            for (int i = 0; i < kEach; ++i) WinPostMsg(h, WM_USER + t, MPFROMSHORT(i), 0);
        });
    for (auto &t : ts) t.join();
    QMSG q;
    // Exactly 800 messages are fetched, as many as were posted, so WinGetMsg does not block on an
    // empty queue.
    for (int n = 0; n < kThreads * kEach; ++n) {
        ASSERT_TRUE(WinGetMsg(1, &q, 0, 0, 0));
        WinDispatchMsg(1, &q);
    }
    std::vector<int> next(kThreads, 0);
    // Keeps one counter per thread. The threads may interleave freely, but within each the ids
    // have to run 0, 1, 2 and so on without a gap.
    for (auto &r : gRec) EXPECT_EQ(r.id, next[r.msg - WM_USER]++);
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kEach);

    MRESULT res = 0;
    std::thread worker([&] { res = WinSendMsg(h, WM_USER + 9, MPFROMLONG(21), 0); });
    // WinSendMsg in the worker waits until this thread handles the message. Peeking without
    // removing gives it the chance, and the loop ends once RecProc has added record 801. Joining
    // before this loop would leave both threads waiting for each other.
    while (!WinPeekMsg(1, &q, 0, 0, 0, PM_NOREMOVE) && gRec.size() == (size_t)kThreads * kEach) {}
    worker.join();
    EXPECT_EQ(LONGFROMMR(res), 42u);
    EXPECT_EQ(gProcThread, std::this_thread::get_id());

    // WinGetMsg returns FALSE for WM_QUIT, which is how a message loop ends.
    WinPostMsg(h, WM_QUIT, 0, 0);
    EXPECT_FALSE(WinGetMsg(1, &q, 0, 0, 0));
    WinDestroyWindow(h);
}

TEST_F(Pm, StaleHandlesFail) {
    HWND h = WinCreateWindow(HWND_OBJECT, "Rec", "x", 0, 0, 0, 0, 0, 0, HWND_TOP, 1, nullptr, nullptr);
    ASSERT_TRUE(WinIsWindow(1, h));
    WinDestroyWindow(h);
    // A new window straight after the destroyed one is the case in which a handle could be reused.
    // The old handle has to stay invalid and differ from the new one.
    HWND again = WinCreateWindow(HWND_OBJECT, "Rec", "y", 0, 0, 0, 0, 0, 0, HWND_TOP, 1, nullptr, nullptr);
    EXPECT_NE(again, h);
    EXPECT_FALSE(WinIsWindow(1, h));
    EXPECT_FALSE(WinSetWindowText(h, "z"));
    EXPECT_FALSE(WinPostMsg(h, WM_USER, 0, 0));
    EXPECT_FALSE(WinSetWindowULong(h, QWL_USER, 5));
    EXPECT_EQ(WinGetLastError(1), (ULONG)PMERR_INVALID_HWND);
    WinDestroyWindow(again);
}

TEST_F(Pm, DialogLifeCycleAndDefaultDismissRules) {
    struct Case {
        ULONG script;
        ULONG result;
    } cases[] = {{1, 7}, {2, DID_CANCEL}, {3, 42}, {4, DID_OK}};
    // Script 1 clicks button 7 and the result is 7, script 2 closes the dialog and gives
    // DID_CANCEL, script 3 dismisses it with 42, and script 4 clicks OK and gives DID_OK.
    for (auto c : cases) {
        SCOPED_TRACE(c.script);
        int param = 5;
        gInit = {};
        HWND dlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, TestDlgProc, 0, 100, &param);
        ASSERT_TRUE(dlg);
        EXPECT_EQ(gInit.param, &param);
        // Posted and not sent: the script waits in the queue until WinProcessDlg runs, so the
        // dismissal ends a loop that has already begun.
        WinPostMsg(dlg, WM_USER, MPFROMLONG(c.script), 0);
        EXPECT_EQ(WinProcessDlg(dlg), c.result);
        // Dismissing hides the dialog but does not destroy it, so the handle is still good here
        // and WinDestroyWindow has to follow.
        EXPECT_FALSE(WinIsWindowVisible(dlg));
        WinDestroyWindow(dlg);
    }
}

// A list filled line by line shows every line in its place, and its
// widget is given each row about once: filling stays linear in the rows.
TEST_F(Pm, ListFillsItsWidgetOneRowAtATime) {
    HWND dlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, TestDlgProc, 0, 100, nullptr);
    ASSERT_TRUE(dlg);
    HWND list = WinWindowFromID(dlg, 23);
    // Reads the list back through its messages, as a program would. PmShownListItems reads the
    // widget instead, and the two have to agree.
    auto model = [&] {
        std::vector<std::string> rows;
        LONG c = SHORT1FROMMR(WinSendMsg(list, LM_QUERYITEMCOUNT, 0, 0));
        for (LONG i = 0; i < c; ++i) {
            char sz[32] = "";
            WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2SHORT(i, sizeof(sz)), MPFROMP(sz));
            rows.push_back(sz);
        }
        return rows;
    };
    struct Case {
        const char *what;
        // The index passed to LM_INSERTITEM. For the middle case it is half the rows so far: rows
        // 0 and 1 go in at 0, and rows 2 and 3 at 1.
        SHORT at(int i) const { return where == 0 ? LIT_END : where == 1 ? (SHORT)(i / 2) : LIT_SORTASCENDING; }
        int where;
    } cases[] = {{"at the end", 0}, {"in the middle", 1}, {"sorted", 2}};
    const int kRows = 3000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WinSendMsg(list, LM_DELETEALL, 0, 0);
        // Taken after the list is emptied, so only the rows written by this fill are counted.
        unsigned long long before = PmListRowsWritten(list);
        for (int i = 0; i < kRows; ++i) {
            char sz[16];
            // 7919 shares no factor with 3000, so the numbers 0 to 2999 each come up once, in
            // scattered order: 0, 1919, 838 and so on. The sorted case thus has to insert at
            // changing places.
            snprintf(sz, sizeof(sz), "row %05d", (i * 7919) % kRows);
            ASSERT_GE(SHORT1FROMMR(WinSendMsg(list, LM_INSERTITEM, MPFROMSHORT(c.at(i)), MPFROMP(sz))), 0);
        }
        WinSendMsg(list, LM_SELECTITEM, MPFROMSHORT(kRows - 1), MPFROMSHORT(TRUE));
        // At most two writes per row, 6000 in all. Refilling the whole widget at each insertion
        // would take millions.
        EXPECT_LE(PmListRowsWritten(list) - before, (unsigned long long)(2 * kRows));
        EXPECT_EQ(PmShownListItems(list), model());
    }
    // Changes after the fill reach the widget too.
    WinSendMsg(list, LM_SETITEMTEXT, MPFROMSHORT(5), MPFROMP("changed"));
    WinSendMsg(list, LM_DELETEITEM, MPFROMSHORT(0), 0);
    // The text was set at index 5, and deleting row 0 moved it up to 4.
    EXPECT_EQ(model()[4], "changed");
    EXPECT_EQ(PmShownListItems(list), model());
    WinDestroyWindow(dlg);
}

TEST_F(Pm, ControlsNotifyOnProgrammaticChangesAndOnUserInput) {
    HWND dlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, TestDlgProc, 0, 100, nullptr);
    ASSERT_TRUE(dlg);
    HWND spin = WinWindowFromID(dlg, 21), slider = WinWindowFromID(dlg, 22), list = WinWindowFromID(dlg, 23);
    WinSendMsg(list, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP("one"));
    WinSendMsg(list, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP("two"));
    struct Case {
        const char *what;
        // The actions run in table order on the same dialog, so each starts from the values the
        // one before left. Half of them come from the program through messages, the others from
        // the user through Pm helpers.
        std::function<void()> act;
        USHORT id, code;
    } cases[] = {
        {"spin set", [&] { WinSendMsg(spin, SPBM_SETCURRENTVALUE, MPFROMLONG(19), 0); }, 21, SPBN_CHANGE},
        {"spin typed", [&] { PmTypeIntoSpin(spin, "150"); }, 21, SPBN_CHANGE},
        {"spin arrow", [&] { PmSpinArrow(spin, 1); }, 21, SPBN_UPARROW},
        {"slider set", [&] { WinSendMsg(slider, SLM_SETSLIDERINFO, MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE), MPFROMLONG(7)); }, 22, SLN_CHANGE},
        {"slider moved", [&] { PmMoveSlider(slider, 2); }, 22, SLN_CHANGE},
        {"list set", [&] { WinSendMsg(list, LM_SELECTITEM, MPFROMSHORT(1), MPFROMLONG(TRUE)); }, 23, LN_SELECT},
        {"list clicked", [&] { PmSelectListItem(list, 0); }, 23, LN_SELECT},
        {"check clicked", [&] { PmClickButton(WinWindowFromID(dlg, 20)); }, 20, BN_CLICKED},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        gRec.clear();
        c.act();
        bool seen = false;
        // An action may cause several notifications, so it is enough that the expected one is
        // among them.
        for (auto &r : gRec) seen |= r.id == c.id && r.code == c.code;
        EXPECT_TRUE(seen);
    }
    // The model follows the widgets.
    LONG v = 0;
    PmTypeIntoSpin(spin, "150");
    // With a buffer size of 0 the spin button stores its value as a LONG at the address in mp1.
    // SPBQ_DONOTUPDATE returns the typed 150 as it stands. SPBQ_ALWAYSUPDATE, below, first brings
    // it into the limits and gives 127.
    WinSendMsg(spin, SPBM_QUERYVALUE, &v, MPFROM2SHORT(0, SPBQ_DONOTUPDATE));
    EXPECT_EQ(v, 150);
    WinSendMsg(spin, SPBM_QUERYVALUE, &v, MPFROM2SHORT(0, SPBQ_ALWAYSUPDATE));
    EXPECT_EQ(v, 127);
    PmMoveSlider(slider, 10);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(slider, SLM_QUERYSLIDERINFO, MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE), 0)), 10u);
    // The "list clicked" case was the last to select, and it chose index 0.
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(list, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), 0)), 0);
    // Setting the same value again is silent: the echo guards rest on it.
    gRec.clear();
    // The query with SPBQ_ALWAYSUPDATE left the spin button at 127, so this sets the value it
    // already has.
    WinSendMsg(spin, SPBM_SETCURRENTVALUE, MPFROMLONG(127), 0);
    EXPECT_TRUE(gRec.empty());
    // BM_SETCHECK never notifies; an auto radio click unchecks its group.
    WinSendMsg(WinWindowFromID(dlg, 31), BM_SETCHECK, MPFROMSHORT(1), 0);
    EXPECT_TRUE(gRec.empty());
    PmClickButton(WinWindowFromID(dlg, 33));
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(WinWindowFromID(dlg, 31), BM_QUERYCHECK, 0, 0)), 0);
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(WinWindowFromID(dlg, 33), BM_QUERYCHECK, 0, 0)), 1);
    WinDestroyWindow(dlg);
}

TEST_F(Pm, RadioWidgetsShowTheModelsChecksWithoutExclusivityOfTheirOwn) {
    HWND dlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, TestDlgProc, 0, 100, nullptr);
    ASSERT_TRUE(dlg);
    auto set = [&](USHORT id, USHORT f) { WinSendMsg(WinWindowFromID(dlg, id), BM_SETCHECK, MPFROMSHORT(f), 0); };
    auto click = [&](USHORT id) { PmClickButton(WinWindowFromID(dlg, id)); };
    // BM_SETCHECK sets one button only; a click sets the whole group.
    struct Case {
        const char *what;
        std::function<void()> act;
        // The expected state of A, B and C after the action. The rows build on one another:
        // setting A after the click on C leaves both checked, {1, 0, 1}, and the click on B then
        // clears both.
        std::vector<int> checks;  // A, B, C
    } cases[] = {
        {"set A", [&] { set(31, 1); }, {1, 0, 0}},
        {"set B", [&] { set(32, 1); }, {1, 1, 0}},
        {"clear A", [&] { set(31, 0); }, {0, 1, 0}},
        {"clear B", [&] { set(32, 0); }, {0, 0, 0}},
        {"click C", [&] { click(33); }, {0, 0, 1}},
        {"click C again", [&] { click(33); }, {0, 0, 1}},
        {"set A", [&] { set(31, 1); }, {1, 0, 1}},
        {"click B", [&] { click(32); }, {0, 1, 0}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        for (USHORT i = 0; i < 3; ++i) {
            HWND b = WinWindowFromID(dlg, 31 + i);
            EXPECT_EQ(SHORT1FROMMR(WinSendMsg(b, BM_QUERYCHECK, 0, 0)), c.checks[i]) << 31 + i;
            // The line above asks the model. This asks the widget, which must not enforce a single
            // choice of its own when BM_SETCHECK has left two buttons checked.
            EXPECT_EQ(PmShownCheck(b), c.checks[i]) << 31 + i;
        }
    }
    WinDestroyWindow(dlg);
}

TEST_F(Pm, MessageBoxesAreScriptedAndCarriedFromWorkers) {
    // The title decides the answer, so the two calls below get different results and a mixed-up
    // return would show.
    PmSetMessageBoxAnswerer([](const PmMsgBoxCall &c) { return c.title == "Quillmar" ? (ULONG)MBID_YES : (ULONG)MBID_CANCEL; });
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Stop the current job?", "Quillmar", 0, MB_YESNO | MB_QUERY), (ULONG)MBID_YES);
    ULONG fromWorker = 0;
    std::thread w([&] { fromWorker = WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "assert", "ASSERT", 0, MB_CANCEL | MB_ERROR); });
    // The worker's box is carried to this thread, so messages have to be looked at until both
    // calls are in the log. Only then can the worker finish and be joined. The first box was
    // answered before the worker started, so the log order is fixed.
    QMSG q;
    while (PmMessageBoxLog().size() < 2) WinPeekMsg(1, &q, 0, 0, 0, PM_NOREMOVE);
    w.join();
    EXPECT_EQ(fromWorker, (ULONG)MBID_CANCEL);
    auto log = PmMessageBoxLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].text, "Stop the current job?");
    EXPECT_EQ(log[1].flStyle, (ULONG)(MB_CANCEL | MB_ERROR));
}

// The real file dialog takes a typed name or pattern whatever its mask, as
// PM's does: a pattern becomes the filter, an existing file is chosen.
TEST_F(Pm, RealFileDialogTakesTypedNamesAndPatternsWhateverTheMask) {
    std::string root = Out("filedlg");
    // The folder is emptied first, so the dialog sees only the two files made here.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    for (const char *n : {"PAGE.PCL", "g4.tif"}) std::ofstream(root + "/" + n) << "x";
    // The first mapper turns "C:\g4.tif" into root plus "/g4.tif" by dropping the three characters
    // of the drive, and the second turns it back. A bare "C:\" maps to the root folder itself.
    pm::SetPathMappers(
        [root](const std::string &os2) {
            std::string h = root + "/" + (os2.size() > 3 ? os2.substr(3) : "");
            for (char &c : h) if (c == '\\') c = '/';
            return h;
        },
        [root](const std::string &host) {
            std::string o = "C:\\" + (host.size() > root.size() + 1 ? host.substr(root.size() + 1) : "");
            for (char &c : o) if (c == '/') c = '\\';
            return o;
        });
    // Without an answerer WinFileDlg shows the real dialog.
    PmSetFileDialogAnswerer(nullptr);
    // One entry typed into the dialog: whether Open should be enabled for it, and the filters
    // expected after Open if the dialog stays.
    struct Step {
        const char *typed;
        bool openEnabled;
        std::vector<std::string> filters;  // after Open, while the dialog stays
    };
    struct Case {
        const char *what;
        ULONG flExtra;
        std::vector<Step> steps;  // the last one's Open ends the dialog
        const char *chosen;       // nullptr: cancelled after the steps
    } cases[] = {
        {"other file, several", FDS_MULTIPLESEL, {{"g4.tif", true, {}}}, "C:\\g4.tif"},
        {"other file, one", 0, {{"g4.tif", true, {}}}, "C:\\g4.tif"},
        {"the mask's file", FDS_MULTIPLESEL, {{"PAGE.PCL", true, {}}}, "C:\\PAGE.PCL"},
        {"pattern, then a file it shows", FDS_MULTIPLESEL, {{"*", true, {"*"}}, {"g4.tif", true, {}}}, "C:\\g4.tif"},
        {"pattern, then Cancel", 0, {{"*.tif", true, {"*.tif"}}}, nullptr},
        {"nothing typed", FDS_MULTIPLESEL, {{"", false, {"*.PCL"}}}, nullptr},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        FILEDLG fild;
        memset(&fild, 0, sizeof(fild));
        fild.cbSize = sizeof(fild);
        fild.fl = FDS_CENTER | FDS_OPEN_DIALOG | c.flExtra;
        snprintf(fild.szFullFile, sizeof(fild.szFullFile), "C:\\*.PCL");
        bool ran = false;
        // The callback runs while WinFileDlg is inside its own loop, since nothing after that call
        // runs until the dialog has closed.
        PmOnRealFileDialog([&] {
            ran = true;
            // The first filter comes from the pattern in szFullFile.
            EXPECT_EQ(PmFileDialogFilters(), std::vector<std::string>{"*.PCL"});
            for (size_t i = 0; i < c.steps.size(); ++i) {
                const Step &st = c.steps[i];
                SCOPED_TRACE(st.typed);
                PmFileDialogType(st.typed);
                EXPECT_EQ(PmFileDialogOpenEnabled() != 0, st.openEnabled);
                // Only a case with a chosen file has a step that closes the dialog. In "pattern,
                // then Cancel" the single step is not last in this sense, so the dialog has to be
                // open still and show "*.tif".
                bool last = i + 1 == c.steps.size() && c.chosen;
                if (last) EXPECT_TRUE(PmGrabFileDialog(Out("filedlg_typed.png").c_str()));
                PmFileDialogPressOpen();
                EXPECT_EQ(PmFileDialogIsOpen() != 0, !last);
                if (!last) EXPECT_EQ(PmFileDialogFilters(), st.filters);
            }
            // Ends the cases that choose nothing, and also one whose last step failed to close the
            // dialog, so WinFileDlg returns either way.
            if (PmFileDialogIsOpen()) PmFileDialogCancel();
        });
        EXPECT_TRUE(WinFileDlg(HWND_DESKTOP, HWND_DESKTOP, &fild));
        // Shows that the callback really ran. Without this, a dialog that never opened would skip
        // all the checks inside it.
        EXPECT_TRUE(ran);
        // WinFileDlg returns TRUE for a cancelled dialog too, and lReturn tells the outcomes
        // apart.
        if (!c.chosen) {
            EXPECT_EQ(fild.lReturn, (LONG)DID_CANCEL);
            continue;
        }
        EXPECT_EQ(fild.lReturn, (LONG)DID_OK);
        EXPECT_STREQ(fild.szFullFile, c.chosen);
        if (c.flExtra & FDS_MULTIPLESEL) {
            ASSERT_EQ(fild.ulFQFCount, 1u);
            ASSERT_TRUE(fild.papszFQFilename);
            EXPECT_STREQ((*fild.papszFQFilename)[0], c.chosen);
            // With FDS_MULTIPLESEL the names come back in an allocated list, which the caller has
            // to release with this call.
            WinFreeFileDlgList(fild.papszFQFilename);
        }
    }
    // The mappers are global to the process, so they are cleared for the tests that follow.
    pm::SetPathMappers(nullptr, nullptr);
}

TEST_F(Pm, HelpInstanceFailsForMissingOrDamagedLibrary) {
    PmSetProgramResources(&resQuillmar);
    std::string damaged = Out("damaged.hlp");
    // In this library a second panel starts before the first has its ":end". The next one has its
    // ends in place, but its link names no panel number.
    std::ofstream(damaged) << ":helplib x\n:panel 20800 Main\ntext\n:panel 20801 no end before\n";
    std::string badLink = Out("badlink.hlp");
    std::ofstream(badLink) << ":helplib x\n:panel 20800 Main\ntext\n:link to nowhere\n:end\n";
    std::string good = std::string(QM_SOURCE_DIR) + "/resources/Quillmar.hlp";
    struct Case {
        std::string lib;
        bool ok;
    } cases[] = {{"/nonexistent/Quillmar.HLP", false}, {damaged, false}, {badLink, false}, {good, true}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.lib);
        HELPINIT hi{};
        hi.cb = 44;
        hi.phtHelpTable = PMHELPTABLE_FROM_ID(1000);
        hi.pszHelpWindowTitle = (PSZ) "Quillmar/2 Help";
        hi.pszHelpLibraryName = (PSZ)c.lib.c_str();
        HWND inst = WinCreateHelpInstance(1, &hi);
        // Success takes both a handle and a return code of 0. The last case, the program's own
        // help file, shows that the failures are not due to the settings.
        EXPECT_EQ(inst != 0 && hi.ulReturnCode == 0, c.ok);
        if (inst) WinDestroyHelpInstance(inst);
    }
}

// The help window as PM's: a link shows its panel, Back the panel shown
// before, Contents every panel in the library's order, and Esc closes it.  A
// link to a panel the library does not hold is plain text; a window owned by
// the one the instance helps is helped by the same instance.
TEST_F(Pm, HelpWindowGoesByLinksBackAndContentsAndClosesOnEscape) {
    PmSetProgramResources(&kHelpRes);
    std::string lib = Out("links.hlp");
    // Panel 1 links to panel 2 and to a panel 9 that is not there, and panel 2 links back without
    // a text of its own. Nothing links to panel 3, so it is reached through Contents or from
    // dialog 101.
    std::ofstream(lib) << ":helplib Test Help\n"
                          ":panel 1 The test dialog\nIts controls.\n:link 2 About the check box\n:link 9 Nowhere\n:end\n"
                          ":panel 2 Check\nA check box.\n:link 1\n:end\n"
                          ":panel 3 Unlisted\nThe other dialog.\n:end\n";
    HELPINIT hi{};
    hi.cb = 44;
    hi.phtHelpTable = PMHELPTABLE_FROM_ID(1000);
    hi.pszHelpWindowTitle = (PSZ) "Test Help";
    hi.pszHelpLibraryName = (PSZ)lib.c_str();
    HWND inst = WinCreateHelpInstance(1, &hi);
    ASSERT_TRUE(inst);
    HWND dlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, TestDlgProc, 0, 100, nullptr);
    ASSERT_TRUE(dlg);
    WinShowWindow(dlg, TRUE);
    ASSERT_TRUE(WinAssociateHelpInstance(inst, dlg));
    auto has = [](const char *text) { return PmHelpWindowText().find(text) != std::string::npos; };
    using Links = std::vector<std::string>;

    // Check box 20 has an entry in subtable 500, so F1 opens panel 2 and not the dialog's panel 1.
    // This is the first panel shown, and Back is still disabled.
    PmPressKey(WinWindowFromID(dlg, 20), VK_F1);
    PmPumpMessages();
    EXPECT_EQ(PmLastHelpPanel(), 2);
    EXPECT_TRUE(has("A check box."));
    EXPECT_EQ(PmHelpWindowLinks(), Links{"The test dialog"});  // a link without text shows the panel's title
    EXPECT_FALSE(PmHelpWindowButtonEnabled("Back"));

    ASSERT_TRUE(PmHelpWindowClickLink("The test dialog"));
    EXPECT_EQ(PmLastHelpPanel(), 1);
    EXPECT_EQ(PmHelpWindowLinks(), Links{"About the check box"});
    // The link to panel 9 is missing from the list of links, but its words are still in the text.
    EXPECT_TRUE(has("Nowhere"));
    ASSERT_TRUE(PmHelpWindowPressButton("Back"));
    EXPECT_EQ(PmLastHelpPanel(), 2);
    EXPECT_FALSE(PmHelpWindowButtonEnabled("Back"));

    ASSERT_TRUE(PmHelpWindowPressButton("Contents"));
    EXPECT_EQ(PmHelpWindowLinks(), (Links{"The test dialog", "Check", "Unlisted"}));
    ASSERT_TRUE(PmHelpWindowClickLink("Unlisted"));
    EXPECT_EQ(PmLastHelpPanel(), 3);
    // The contents list counts as a step of its own: Back from panel 3 returns to the list, not to
    // the panel that was shown before it.
    ASSERT_TRUE(PmHelpWindowPressButton("Back"));
    EXPECT_EQ(PmHelpWindowLinks(), (Links{"The test dialog", "Check", "Unlisted"}));
    // The keyboard: Tab to the first link, Enter follows it.
    EXPECT_TRUE(PmHelpWindowTypeKey(VK_TAB));
    // The first link in the contents is "The test dialog", so Enter leads to panel 1.
    EXPECT_TRUE(PmHelpWindowTypeKey(VK_ENTER));
    EXPECT_EQ(PmLastHelpPanel(), 1);
    SWP swp;
    EXPECT_TRUE(PmQueryHelpWindowPos(&swp));
    EXPECT_TRUE(PmHelpWindowTypeKey(VK_ESC));
    EXPECT_FALSE(PmQueryHelpWindowPos(&swp));

    // Opened again, it starts a new way: nothing to go back to.
    HWND owned = WinLoadDlg(HWND_DESKTOP, dlg, TestDlgProc, 0, 101, nullptr);
    ASSERT_TRUE(owned);
    WinShowWindow(owned, TRUE);
    PmPressKey(WinWindowFromID(owned, DID_OK), VK_F1);
    PmPumpMessages();
    EXPECT_EQ(PmLastHelpPanel(), 3);
    EXPECT_TRUE(PmQueryHelpWindowPos(&swp));
    EXPECT_FALSE(PmHelpWindowButtonEnabled("Back"));
    WinDestroyWindow(owned);
    // Destroying the instance closes its window as well, which the query on the next line
    // confirms.
    WinDestroyHelpInstance(inst);
    EXPECT_FALSE(PmQueryHelpWindowPos(&swp));
    WinDestroyWindow(dlg);
}

TEST_F(Pm, MainDialogFromResourcesKeepsItsLayout) {
    PmSetProgramResources(&resQuillmar);
    HWND dlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, 0, DLG_MAIN, nullptr);
    ASSERT_TRUE(dlg);
    EXPECT_FALSE(WinIsWindowVisible(dlg));
    WinLoadMenu(dlg, 0, MENU_MAIN);
    WinSendMsg(dlg, WM_UPDATEFRAME, MPFROMLONG(FCF_MENU), 0);
    WinSendMsg(dlg, WM_SETICON, MPFROMLONG(WinLoadPointer(HWND_DESKTOP, 0, PTR_PROGRAM)), 0);
    // The expected layout is read from the first dialog in the resources, so DLG_MAIN has to
    // remain the first entry there.
    const PMRES_DIALOG &t = resQuillmar.aDialogs[0];
    for (ULONG i = 0; i < t.cItems; ++i) {
        const PMRES_DLGITEM &it = t.aItems[i];
        // 0xffff is -1 in 16 bits, the customary id for controls that nobody addresses, so such
        // items cannot be looked up by id.
        if (it.id == 0xffff) continue;
        SCOPED_TRACE(it.id);
        // Position and size are mapped together from dialog units to pixels as two points, so
        // afterwards p[1].x holds the width and p[1].y the height.
        POINTL p[2] = {{it.x, it.y}, {it.cx, it.cy}};
        WinMapDlgPoints(dlg, p, 2, TRUE);
        SWP swp;
        ASSERT_TRUE(WinQueryWindowPos(WinWindowFromID(dlg, it.id), &swp));
        EXPECT_EQ(swp.x, p[0].x);
        EXPECT_EQ(swp.y, p[0].y);
        EXPECT_EQ(swp.cx, p[1].x);
        EXPECT_EQ(swp.cy, p[1].y);
    }
    // The menu leaves the controls where they were and its items answer.
    HWND menu = WinWindowFromID(dlg, FID_MENU);
    ASSERT_TRUE(menu);
    // TRUE in the high half makes the menu search its submenus for the item too. The second
    // parameter gives first the mask and then the new value, so only MIA_DISABLED changes.
    WinSendMsg(menu, MM_SETITEMATTR, MPFROM2SHORT(IDM_LOG, TRUE), MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED));
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(menu, MM_QUERYITEMATTR, MPFROM2SHORT(IDM_LOG, TRUE), MPFROMSHORT(MIA_DISABLED))), MIA_DISABLED);
    WinSetDlgItemText(dlg, IDC_STATUSLINE, "Next savefile name: C:\\Quill005.BMP.  Append OFF.");
    ULONG green = 0x008000;
    WinSetPresParam(WinWindowFromID(dlg, IDC_STATUSLINE), PP_FOREGROUNDCOLOR, 4, &green);
    WinSendDlgItemMsg(dlg, IDC_JT_COPY, BM_SETCHECK, MPFROMSHORT(1), 0);
    // SPBM_SETLIMITS takes the upper limit first. The limits go in before the value, so the 1 set
    // next lies inside them.
    WinSendDlgItemMsg(dlg, IDC_COPIES, SPBM_SETLIMITS, MPFROMLONG(99), MPFROMLONG(1));
    WinSendDlgItemMsg(dlg, IDC_COPIES, SPBM_SETCURRENTVALUE, MPFROMLONG(1), 0);
    WinSendDlgItemMsg(dlg, IDC_BRIGHTSLIDER, SLM_SETSLIDERINFO, MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE), MPFROMLONG(5));
    EXPECT_TRUE(PmGrabWindow(dlg, Out("dlg1.png").c_str()));
    WinDestroyWindow(dlg);
}

// The real dialogs in front of the main dialog, and its open menu, have the
// keyboard: Return runs what it means there, and the main dialog's default
// button (Copy) is never pressed by it.
TEST_F(Pm, KeysGoToTheWindowInFrontNeverToTheDialogBehind) {
    PmSetProgramResources(&resQuillmar);
    std::string dir = Out("front");
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/PAGE.TIF") << "x";
    // The drive part is three characters long. Taking the minimum with the path's own length keeps
    // substr from throwing on a shorter string, which then maps to the folder alone.
    pm::SetPathMappers([dir](const std::string &p) { return dir + "/" + p.substr(std::min<size_t>(p.size(), 3)); },
                       [dir](const std::string &p) { return "C:\\" + p.substr(std::min(p.size(), dir.size() + 1)); });
    HWND dlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, CommandDlgProc, 0, DLG_MAIN, nullptr);
    ASSERT_TRUE(dlg);
    WinLoadMenu(dlg, 0, MENU_MAIN);
    WinSendMsg(dlg, WM_UPDATEFRAME, MPFROMLONG(FCF_MENU), 0);
    WinShowWindow(dlg, TRUE);
    PmPumpMessages();
    ULONG answer = 0;
    FILEDLG fd{};
    // A window to put in front of the main dialog and what Return should do there. In the message
    // box MB_DEFBUTTON2 makes No the default, so an answer of MBID_NO shows that the default
    // button was pressed and not simply the first one.
    struct Case {
        const char *what;
        std::function<void()> open;  // returns when the window in front has gone
        std::function<void()> check;
        // Empty for the three dialogs: a command here would mean that the key had reached the main
        // dialog behind. Only the menu item sends one.
        std::vector<USHORT> commands;  // what the main dialog gets
        // False for the menu, which types its own Return and has no modal dialog for the callback
        // to wait for.
        bool realDialog = true;
    } cases[] = {
        {"message box: Return presses its default button",
         [&] { answer = WinMessageBox(HWND_DESKTOP, dlg, "PRINT SECOND SIDES?", "Quillmar", 0, MB_YESNO | MB_DEFBUTTON2); },
         [&] { EXPECT_EQ(answer, (ULONG)MBID_NO); }, {}},
        {"open file dialog: Return opens the chosen file",
         [&] {
             fd = FILEDLG{};
             fd.cbSize = sizeof fd;
             fd.fl = FDS_OPEN_DIALOG | FDS_CENTER;
             fd.pszTitle = (PSZ) "Print File";
             snprintf(fd.szFullFile, sizeof fd.szFullFile, "C:\\PAGE.TIF");
             WinFileDlg(HWND_DESKTOP, dlg, &fd);
         },
         [&] {
             EXPECT_EQ(fd.lReturn, (LONG)DID_OK);
             EXPECT_STREQ(fd.szFullFile, "C:\\PAGE.TIF");
         }, {}},
        {"save file dialog: Return takes the typed name",
         [&] {
             fd = FILEDLG{};
             fd.cbSize = sizeof fd;
             fd.fl = FDS_SAVEAS_DIALOG | FDS_CENTER;
             fd.pszTitle = (PSZ) "Scan to File";
             snprintf(fd.szFullFile, sizeof fd.szFullFile, "C:\\NEW.TIF");
             WinFileDlg(HWND_DESKTOP, dlg, &fd);
         },
         [&] {
             EXPECT_EQ(fd.lReturn, (LONG)DID_OK);
             EXPECT_STREQ(fd.szFullFile, "C:\\NEW.TIF");
         }, {}},
        {"menu: Return runs the highlighted item and closes the menu",
         [&] {
             // The menu is opened with IDM_GENERAL highlighted, so Return has to run that item.
             // The messages are pumped afterwards so that its command arrives before the check.
             ASSERT_TRUE(PmOpenMenu(dlg, IDM_SETTINGS, IDM_GENERAL));
             EXPECT_TRUE(PmTypeKey(VK_ENTER));
             PmPumpMessages();
         },
         [&] { EXPECT_FALSE(PmMenuIsOpen()); }, {IDM_GENERAL}, false},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        gCommands.clear();
        // Inside the dialog's own loop: Return where the keyboard is, then
        // Cancel for a dialog that did not take it, so a fault fails here
        // instead of hanging.
        if (c.realDialog)
            PmWhenDialogInFront([] {
                EXPECT_TRUE(PmTypeKey(VK_ENTER));
                PmCancelDialogInFront();
            });
        c.open();
        // Lets commands still in the queue arrive, so that one sent to the main dialog by mistake
        // is counted.
        PmPumpMessages();
        c.check();
        EXPECT_EQ(gCommands, c.commands);
    }
    pm::SetPathMappers(nullptr, nullptr);
    WinDestroyWindow(dlg);
}

// Hide and minimise are two buttons that send their own commands.  A frame
// with a window-list entry that leaves the screen stays in the desktop's task
// bar, iconified, and choosing it there brings it back; so does one without
// an entry that the user sent away with its own button (else nothing would
// bring it back); one without an entry that the program hides is unmapped.
TEST_F(Pm, HiddenOrMinimisedFramesStayInTheTaskBarWhenListed) {
    // Each row gives a dialog, the way it leaves the screen and whether it should remain in the
    // task bar. Only the last row expects it gone: dialog 101 has no FCF_TASKLIST and is hidden by
    // the program.
    struct Case {
        ULONG id;
        USHORT button;  // 0: the program hides it
        bool listed;
    } cases[] = {{102, SC_HIDE, true}, {102, SC_MINIMIZE, true}, {101, SC_HIDE, true},
                 {101, SC_MINIMIZE, true},  {102, 0, true},           {101, 0, false}};
    for (auto c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + (c.button == SC_HIDE ? " hide" : c.button ? " minimise" : " hidden by the program"));
        HWND dlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, CommandDlgProc, 0, c.id, nullptr);
        ASSERT_TRUE(dlg);
        EXPECT_FALSE(PmIsListed(dlg)) << "listed before it was ever shown";
        WinShowWindow(dlg, TRUE);
        PmPumpMessages();
        gCommands.clear();
        if (c.button) {
            ASSERT_TRUE(PmClickFrameButton(dlg, c.button));
            PmPumpMessages();
            // The frame button has to send its own id as a system command, exactly once.
            // CommandDlgProc records it before the default procedure acts on it.
            EXPECT_EQ(gCommands, std::vector<USHORT>{c.button});
        } else {
            WinShowWindow(dlg, FALSE);
            PmPumpMessages();
        }
        SWP swp;
        WinQueryWindowPos(dlg, &swp);
        // A minimised frame still counts as visible and carries SWP_MINIMIZE. A hidden one is not
        // visible and lacks the flag, although its task bar entry looks iconified in both cases.
        EXPECT_EQ(WinIsWindowVisible(dlg), c.button == SC_MINIMIZE);
        EXPECT_EQ((swp.fl & SWP_MINIMIZE) != 0, c.button == SC_MINIMIZE);
        EXPECT_EQ(PmIsListed(dlg), c.listed);
        EXPECT_EQ(PmIsIconified(dlg), c.listed);
        if (c.listed) {
            // Choosing the entry has to undo both states: the frame is visible, no longer
            // minimised, still listed and now the active window.
            PmChooseInWindowList(dlg);
            PmPumpMessages();
            WinQueryWindowPos(dlg, &swp);
            EXPECT_TRUE(WinIsWindowVisible(dlg));
            EXPECT_FALSE(swp.fl & SWP_MINIMIZE);
            EXPECT_FALSE(PmIsIconified(dlg));
            EXPECT_TRUE(PmIsListed(dlg));
            EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), dlg);
        }
        WinDestroyWindow(dlg);
    }
}

// The real file dialog (no answerer) shows its details once it has listed
// its folder, with the Size, Type and Date Modified columns as wide as their
// texts, even when Qt's stored dialog state (shared by every Qt program of
// the user) holds narrow ones.
TEST_F(Pm, FileDialogShowsItsDetailColumnsWhole) {
    std::filesystem::path settings = Out("qtsettings");
    std::filesystem::remove_all(settings);
    // The settings folder is redirected before the widths are stored, so the narrow columns go
    // into the test's folder.
    PmSetQtSettingsFolder(settings.c_str());
    // The columns after the first are stored 12 wide, too narrow for their texts, so the dialog
    // has to widen them itself to pass.
    PmStoreFileDialogColumnWidths({200, 12, 12, 12});
    std::filesystem::path dir = Out("filedlg");
    std::filesystem::create_directories(dir);
    // More than a million bytes, so the Size column has a longer text to show than for the
    // one-byte file beside it.
    std::ofstream(dir / "a_rather_long_file_name_of_a_scan.tif") << std::string(1234567, 'x');
    std::ofstream(dir / "b.pcl") << "x";
    std::filesystem::path before = std::filesystem::current_path();
    // The dialog is opened with a bare "*", which names no folder, so the working folder decides
    // what it lists. It is restored after the dialog has closed.
    std::filesystem::current_path(dir);
    std::vector<PmFileDlgColumn> columns;
    // The callback copies the column measurements while WinFileDlg is running, and they are
    // checked after it returns. The dialog ends as cancelled.
    PmInspectNextFileDialog([&](const std::vector<PmFileDlgColumn> &c) { columns = c; }, Out("filedlg.png").c_str());
    // Owned by a dialog, as the program's file dialogs are.
    HWND owner = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, 0, 100, nullptr);
    ASSERT_TRUE(owner);
    WinShowWindow(owner, TRUE);
    FILEDLG fd{};
    fd.cbSize = sizeof(fd);
    fd.fl = FDS_OPEN_DIALOG | FDS_CENTER;
    fd.pszTitle = (PSZ) "Print File";
    strcpy(fd.szFullFile, "*");
    WinFileDlg(HWND_DESKTOP, owner, &fd);
    WinDestroyWindow(owner);
    std::filesystem::current_path(before);
    EXPECT_EQ(fd.lReturn, DID_CANCEL);
    ASSERT_EQ(columns.size(), 4u);
    // Starts at 1 because the first column, the file name, may be narrower than its longest text.
    for (size_t c = 1; c < columns.size(); ++c) {
        SCOPED_TRACE(columns[c].title);
        // Makes sure a text was measured at all. With a widest text of 0 the comparison below
        // would say nothing.
        EXPECT_GT(columns[c].cxWidestText, 0);
        EXPECT_GT(columns[c].cx, columns[c].cxWidestText + 4);
    }
}

}  // namespace
