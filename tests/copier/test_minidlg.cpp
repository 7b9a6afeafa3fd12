// Compact mode: entering and leaving it, its job windows, its status strip,
// its copies and its close.
#include "dlg_fixture.h"
#include "../support/keyboard.h"
#include "worker_fixture.h"

#include "copier/messages.h"
#include "copier/minidlg.h"
#include "copier/status.h"

#include <filesystem>
#include <functional>

namespace {

// Drives the compact window, its Stop window and its status strip through window messages and
// checks their state, place, texts and pixels. One fixture starts in the main dialog and enters
// compact mode by minimising; that runs a modal loop inside the message pump, so its checks are
// handed to a hidden probe window that the loop serves. The two derived fixtures start in compact
// mode, and their tests act on the windows directly. All of them share the program's global window
// handles, live settings and job count, which the teardown puts back. The last test needs no
// window and feeds plain numbers to the placement functions.
std::string MiniOutFile(const char *name)
{
    const char *out = getenv("QM_TEST_OUT");
    std::string base = out ? out : "/tmp";
    // Creates missing parent directories too and does nothing when the path exists; on failure it
    // throws, which fails the calling test.
    std::filesystem::create_directories(base);
    return base + "/" + name;
}

// A window whose WM_USER runs one step inside whatever loop dispatches it:
// the way into the compact window's modal loop.
std::function<void()> fnProbeStep;
MRESULT EXPENTRY ProbeWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_USER && fnProbeStep) {
        // The step is moved out and the global cleared before the call, so a step that dispatches
        // messages itself cannot run twice. The explicit null is needed because a moved-from
        // std::function may still hold something, and MinimiseAndRun reads emptiness as proof that
        // the step ran.
        std::function<void()> fn = std::move(fnProbeStep);
        fnProbeStep = nullptr;
        fn();
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Starts in the main dialog unless a derived fixture says otherwise. Derived fixtures set the
// start members in their constructors, which run before SetUp, so that EditSettings finds them
// when the settings are prepared.
class CompactTest : public WorkerDlgTest {
protected:
    void EditSettings(SETTINGS &s) override
    {
        s.usDefaultJobType = JT_COPY;
        s.fMiniWindow = fStartCompact;
        s.lMiniX = lStartX;
        s.lMiniY = lStartY;
    }
    void TearDown() override
    {
        // A step that never ran still refers to locals of the finished test body, so it must be
        // gone before anything here can dispatch a message.
        fnProbeStep = nullptr;
        if (hwndProbe)
            WinDestroyWindow(hwndProbe);
        EndMiniMode();
        QMSG q;
        // Removes each WM_QUIT that a closing test left behind; a leftover one would end the next
        // loop that reads this queue.
        while (WinPeekMsg(hab, &q, NULLHANDLE, WM_QUIT, WM_QUIT, PM_REMOVE))
            ;
        // Some tests set this count by hand to pretend that a job runs; the pretence must not
        // outlast the test.
        cJobThreads = 0;
        WorkerDlgTest::TearDown();
    }

    // Runs fn inside the compact window's modal loop entered by minimising.
    // fByButton: through the title bar's minimise button, else the system menu.
    void MinimiseAndRun(std::function<void()> fn, BOOL fByButton = FALSE)
    {
        // Made at the first call and reused by later calls in the same test. As a child of
        // HWND_OBJECT it never shows and just receives messages.
        if (!hwndProbe) {
            WinRegisterClass(hab, "QmMiniProbe", ProbeWndProc, 0, 0);
            hwndProbe = WinCreateWindow(HWND_OBJECT, "QmMiniProbe", nullptr, 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 0,
                                        nullptr, nullptr);
        }
        ASSERT_TRUE(hwndProbe);
        // The step is stored before anything is posted. The minimise request then goes ahead of
        // WM_USER, so the probe's message is still waiting when the modal loop starts and is
        // dispatched by that loop. The step has to end compact mode itself, directly or by a
        // posted command, or the pump below stays inside the loop.
        fnProbeStep = std::move(fn);
        if (fByButton)
            ASSERT_TRUE(PmClickFrameButton(hwndMain, SC_MINIMIZE));
        else
            WinPostMsg(hwndMain, WM_SYSCOMMAND, MPFROMSHORT(SC_MINIMIZE), MPFROM2SHORT(CMDSRC_MENU, TRUE));
        WinPostMsg(hwndProbe, WM_USER, MPVOID, MPVOID);
        PmPumpMessages();
        // Without this check a probe that was never reached would silently skip every expectation
        // inside the step.
        EXPECT_FALSE(fnProbeStep) << "the probe never ran";
    }

    // PM measures from the lower left corner with y growing upwards, so a smaller y is lower on
    // the screen. The structure starts as zeros so that a failed query does not hand back random
    // values.
    static SWP Pos(HWND hwnd)
    {
        SWP swp = {};
        WinQueryWindowPos(hwnd, &swp);
        return swp;
    }
    static BOOL FocusIn(HWND hwnd)
    {
        // The focus usually sits on a control inside the dialog, so the parents are walked up from
        // it; comparing the focus window itself with the dialog would miss that case.
        for (HWND h = WinQueryFocus(HWND_DESKTOP); h; h = WinQueryWindow(h, QW_PARENT))
            if (h == hwnd)
                return TRUE;
        return FALSE;
    }
    static BOOL QuitPostedTo(HWND hwnd)
    {
        QMSG q;
        // Takes the message off the queue, so each call accounts for one WM_QUIT and a repeated
        // call needs a new one. The target window is compared only when a message was found.
        return WinPeekMsg(hab, &q, NULLHANDLE, WM_QUIT, WM_QUIT, PM_REMOVE) && q.hwnd == hwnd;
    }
    static BOOL Enabled(HWND hwndDlg, ULONG id) { return WinIsWindowEnabled(WinWindowFromID(hwndDlg, id)); }

    ULONG fStartCompact = 0;
    // The first entry into compact mode is expected at exactly this place.
    LONG lStartX = 4, lStartY = 36;
    HWND hwndProbe = NULLHANDLE;
};

class CompactStartTest : public CompactTest {
protected:
    // This place leaves room to the right for the Stop window and below for the strip, which the
    // job test relies on.
    CompactStartTest() { fStartCompact = 1, lStartX = 40, lStartY = 300; }
};

// A stored place beyond the right edge, and low on the screen.
class CompactEdgeTest : public CompactTest {
protected:
    CompactEdgeTest() { fStartCompact = 1, lStartX = 100000, lStartY = 20; }
};

TEST_F(CompactStartTest, StartsWithOnlyTheCompactWindowAtItsPlace)
{
    ASSERT_TRUE(hwndMiniOwner);
    ASSERT_TRUE(hwndMini);
    EXPECT_FALSE(WinIsWindowVisible(hwndMain));
    EXPECT_TRUE(WinIsWindowVisible(hwndMini));
    EXPECT_EQ(WinQueryWindow(hwndMini, QW_OWNER), hwndMiniOwner);
    EXPECT_EQ(Pos(hwndMini).x, 40);
    EXPECT_EQ(Pos(hwndMini).y, 300);
    EXPECT_TRUE(FocusIn(hwndMini));
    EXPECT_TRUE(fMiniPlaced);
}

// Tab goes round the compact window's Copy, Fax and Copies by PM's rules.
TEST_F(CompactStartTest, TabGoesRoundByPmRules)
{
    WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwndMini, CMD_COPY));
    PmPumpMessages();
    ExpectPmTabRounds({{hwndMini, &ProgramDialog(DLG_MINI)}});
}

TEST_F(CompactTest, MinimiseSwapsInTheCompactWindowAndMaximiseSwapsBack)
{
    ASSERT_TRUE(WinIsWindowVisible(hwndMain));
    EXPECT_FALSE(hwndMiniOwner);

    // Kept apart because leaving compact mode clears hwndMini, and the old handle is needed to
    // show that the window was really destroyed.
    HWND hwndFirst = NULLHANDLE;
    MinimiseAndRun([&] {
        hwndFirst = hwndMini;
        EXPECT_TRUE(hwndMiniOwner);
        EXPECT_FALSE(WinIsWindowVisible(hwndMain));
        EXPECT_TRUE(WinIsWindowVisible(hwndMini));
        EXPECT_EQ(Pos(hwndMini).x, 4);
        EXPECT_EQ(Pos(hwndMini).y, 36);
        // Moving it is remembered in the live settings.
        WinSetWindowPos(hwndMini, NULLHANDLE, 123, 211, 0, 0, SWP_MOVE);
        // Posted rather than sent: the step returns first, and the modal loop then handles the
        // command.
        WinPostMsg(hwndMini, WM_SYSCOMMAND, MPFROMSHORT(SC_MAXIMIZE), MPFROM2SHORT(CMDSRC_MENU, TRUE));
    });
    EXPECT_TRUE(WinIsWindowVisible(hwndMain));
    EXPECT_FALSE(hwndMiniOwner);
    EXPECT_FALSE(hwndMini);
    EXPECT_FALSE(fMiniPlaced);
    EXPECT_FALSE(WinIsWindow(hab, hwndFirst));
    EXPECT_EQ(settingsLive.lMiniX, 123);
    EXPECT_EQ(settingsLive.lMiniY, 211);
    EXPECT_EQ(settingsLive.fMiniWindow, 0u);

    // Back where it was left; Hide ends compact mode showing nothing.
    MinimiseAndRun([&] {
        EXPECT_EQ(Pos(hwndMini).x, 123);
        EXPECT_EQ(Pos(hwndMini).y, 211);
        WinPostMsg(hwndMini, WM_SYSCOMMAND, MPFROMSHORT(SC_HIDE), MPFROM2SHORT(CMDSRC_MENU, TRUE));
    });
    EXPECT_FALSE(WinIsWindowVisible(hwndMain));
    EXPECT_FALSE(hwndMiniOwner);
}

// The title bar's two buttons: minimise enters compact mode, hide leaves the
// main dialog in the task bar.  Either way the main dialog stays reachable
// from there, also after the compact window's Hide.
TEST_F(CompactTest, MinimiseButtonEntersCompactModeAndHideButtonLeavesTheDialogListed)
{
    ASSERT_TRUE(WinIsWindowVisible(hwndMain));
    BOOL fCompact = FALSE;
    MinimiseAndRun([&] {
        // Noted inside the loop, since the owner window is gone again by the time the pump
        // returns.
        fCompact = hwndMiniOwner != NULLHANDLE;
        EXPECT_TRUE(PmIsIconified(hwndMain));
        WinPostMsg(hwndMini, WM_SYSCOMMAND, MPFROMSHORT(SC_HIDE), MPFROM2SHORT(CMDSRC_MENU, TRUE));
    }, TRUE);
    EXPECT_TRUE(fCompact);
    EXPECT_FALSE(WinIsWindowVisible(hwndMain));
    EXPECT_TRUE(PmIsListed(hwndMain));
    PmChooseInWindowList(hwndMain);
    PmPumpMessages();
    EXPECT_TRUE(WinIsWindowVisible(hwndMain));

    // The main dialog's own Hide button iconifies it without opening the compact window, unlike
    // its minimise button.
    ASSERT_TRUE(PmClickFrameButton(hwndMain, SC_HIDE));
    PmPumpMessages();
    EXPECT_FALSE(hwndMiniOwner);
    EXPECT_FALSE(WinIsWindowVisible(hwndMain));
    EXPECT_TRUE(PmIsIconified(hwndMain));
    PmChooseInWindowList(hwndMain);
    PmPumpMessages();
    EXPECT_TRUE(WinIsWindowVisible(hwndMain));
    EXPECT_FALSE(PmIsIconified(hwndMain));
}

TEST_F(CompactTest, ClosingTheCompactWindowEndsItsLoopAndTheProgram)
{
    MinimiseAndRun([&] { WinSendMsg(hwndMini, WM_SYSCOMMAND, MPFROMSHORT(SC_CLOSE), MPVOID); });
    // The modal loop returned (the pump got past it) and left WM_QUIT for
    // the program's loop.
    EXPECT_TRUE(QuitPostedTo(hwndMain));
    EXPECT_FALSE(hwndMiniOwner);
}

TEST_F(CompactStartTest, ClosingTheCompactWindowEndsTheProgram)
{
    // While a job runs the end is refused: the main dialog stays to stop it.
    for (ULONG cJobs : {0u, 1u}) {
        // The idle round comes first, while the main dialog is still hidden from the start; the
        // round with a job leaves it visible.
        SCOPED_TRACE(cJobs);
        // In the first round the window is already open and the call must still succeed; in the
        // second it makes a new one, as the first close destroyed the old.
        ASSERT_TRUE(OpenMiniDlg());
        HWND hwnd = hwndMini;
        cJobThreads = cJobs;
        WinSendMsg(hwnd, WM_CLOSE, MPVOID, MPVOID);
        EXPECT_TRUE(QuitPostedTo(hwndMain));
        EXPECT_FALSE(hwndMiniOwner);
        EXPECT_FALSE(WinIsWindow(hab, hwnd));
        EXPECT_EQ(WinIsWindowVisible(hwndMain), cJobs != 0);
    }
}

TEST_F(CompactStartTest, CopiesControlEditsTheLiveCopiesWithinTheirLimits)
{
    HWND hwndSpin = WinWindowFromID(hwndMini, DID_MINICOPIES);
    LONG lMainCopies = SpinValue(Ctl(DID_COPIES));
    // The limits are 1 and 99: a typed 0 becomes 1 and 150 becomes 99, both in the live setting
    // and in the control's own display.
    const std::pair<const char *, USHORT> cases[] = {{"7", 7}, {"42", 42}, {"0", 1}, {"150", 99}, {"99", 99}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        PmTypeIntoSpin(hwndSpin, c.first);
        PmPumpMessages();
        EXPECT_EQ(settingsLive.usCopies, c.second);
        EXPECT_EQ(SpinValue(hwndSpin), c.second);
    }
    // The main dialog shows the count at its next refill only.
    EXPECT_EQ(SpinValue(Ctl(DID_COPIES)), lMainCopies);
}

TEST_F(CompactStartTest, EachJobGetsAStopWindowAndAStripThatCloseAtItsEnd)
{
    // Remembered to show later that status texts written during a job go to the strip and leave
    // the main dialog's line alone.
    CHAR szMainStatus[200] = "";
    WinQueryWindowText(Ctl(DID_STATUSLINE), sizeof(szMainStatus), szMainStatus);
    HWND hwndOldStop = NULLHANDLE, hwndOldStrip = NULLHANDLE;
    for (int iJob = 1; iJob <= 2; iJob++) {
        SCOPED_TRACE(iJob);
        PmClickButton(WinWindowFromID(hwndMini, CMD_COPY));
        PmPumpMessages();
        WaitForWorkers();

        // Busy: a fresh Stop window beside the compact window, the strip below.
        ASSERT_TRUE(hwndMiniStop);
        ASSERT_TRUE(hwndMiniProgress);
        // The old handles are null in the first round, so these two checks prove something only in
        // the second.
        EXPECT_NE(hwndMiniStop, hwndOldStop);
        EXPECT_NE(hwndMiniProgress, hwndOldStrip);
        EXPECT_TRUE(WinIsWindowVisible(hwndMiniStop));
        EXPECT_TRUE(WinIsWindowVisible(hwndMiniProgress));
        EXPECT_FALSE(Enabled(hwndMini, CMD_COPY));
        EXPECT_FALSE(Enabled(hwndMini, CMD_FAX));
        EXPECT_TRUE(Enabled(hwndMiniStop, CMD_STOP));
        SWP swpMini = Pos(hwndMini), swpStop = Pos(hwndMiniStop), swpStrip = Pos(hwndMiniProgress);
        EXPECT_EQ(swpStop.x, swpMini.x + swpMini.cx);
        EXPECT_EQ(swpStop.y, swpMini.y);
        EXPECT_EQ(swpStrip.x, swpMini.x);
        EXPECT_EQ(swpStrip.y, swpMini.y - MINI_STRIPDROP);

        // The status area routines write into the strip.
        SetStatusText(STATUSCOLOR_NORMAL, "Scanning sheet 1");
        SetInfoText(STATUSCOLOR_INFO, "Copy job");
        // The main dialog is named as the target, yet in compact mode it is the strip's bar that
        // takes the percentage and text.
        DrawProgressBar(hwndMain, 50, TRUE, "Sheet 1");
        EXPECT_EQ(Text(WinWindowFromID(hwndMiniProgress, DID_STATUSLINE)), "Scanning sheet 1");
        EXPECT_EQ(Text(WinWindowFromID(hwndMiniProgress, DID_INFOLINE)), "Copy job");
        const PROGRESSBAR *pbar = QueryProgressBar(WinWindowFromID(hwndMiniProgress, DID_PROGRESSBAR));
        ASSERT_TRUE(pbar);
        EXPECT_EQ(pbar->usPercent, 50);
        EXPECT_STREQ(pbar->szText, "Sheet 1");
        EXPECT_EQ(Text(Ctl(DID_STATUSLINE)), szMainStatus);
        if (iJob == 1) {
            EXPECT_TRUE(PmGrabWindow(hwndMini, MiniOutFile("dlg113_mini.png").c_str()));
            EXPECT_TRUE(PmGrabWindow(hwndMiniStop, MiniOutFile("dlg115_ministop.png").c_str()));
            EXPECT_TRUE(PmGrabWindow(hwndMiniProgress, MiniOutFile("dlg114_miniprogress.png").c_str()));
        }

        // The job's end: idle again, both windows closed.
        WinPostMsg(hwndMain, UM_JOBENDED, MPFROMLONG(1), MPVOID);
        // The posted end takes effect when it is dispatched here; its first parameter of 1 yields
        // the aborted text checked below.
        PmPumpMessages();
        EXPECT_TRUE(Enabled(hwndMini, CMD_COPY));
        EXPECT_TRUE(Enabled(hwndMini, CMD_FAX));
        // Closing hides these two windows but does not destroy them yet: their handles stay
        // usable, and the strip's last text can still be read.
        EXPECT_FALSE(Enabled(hwndMiniStop, CMD_STOP));
        EXPECT_FALSE(WinIsWindowVisible(hwndMiniStop));
        EXPECT_FALSE(WinIsWindowVisible(hwndMiniProgress));
        EXPECT_EQ(Text(WinWindowFromID(hwndMiniProgress, DID_STATUSLINE)), "Last job aborted on error");
        hwndOldStop = hwndMiniStop;
        hwndOldStrip = hwndMiniProgress;
    }
}

TEST_F(CompactStartTest, StopWindowAsksAndStopsOnYesOnly)
{
    PmClickButton(WinWindowFromID(hwndMini, CMD_COPY));
    PmPumpMessages();
    WaitForWorkers();
    ASSERT_TRUE(hwndMiniStop);
    cJobThreads = 1;  // the job still runs
    // No has to come first, because Yes sets the abort flag and hides the Stop window that the
    // next click would need.
    const std::pair<ULONG, ULONG> cases[] = {{MBID_NO, 0}, {MBID_YES, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        // The answer is set up before the click, since the question appears while the click is
        // being handled.
        boxes.Answer("Quillmar", c.first);
        PmClickButton(WinWindowFromID(hwndMiniStop, CMD_STOP));
        PmPumpMessages();
        ASSERT_TRUE(boxes.Saw("Quillmar"));
        EXPECT_EQ(boxes.Shown().back().text, "Stop the current job?");
        EXPECT_EQ(fAbort.load(), c.second);
        EXPECT_EQ(WinIsWindowVisible(hwndMiniStop), !c.second);
        // Drops this round's answer so that it cannot serve the next round's question.
        boxes.rules.clear();
    }
    // After Yes the focus must not stay in the hidden Stop window.
    EXPECT_TRUE(FocusIn(hwndMini));
}

TEST_F(CompactEdgeTest, WindowsStayOnTheScreenNearItsEdges)
{
    LONG cxScreen = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
    SWP swpMini = Pos(hwndMini);
    EXPECT_EQ(swpMini.x + swpMini.cx, cxScreen);
    EXPECT_EQ(swpMini.y, 20);

    OpenMiniJobDlgs();
    ASSERT_TRUE(hwndMiniStop);
    SWP swpStop = Pos(hwndMiniStop), swpStrip = Pos(hwndMiniProgress);
    // With no room on the right, Stop goes to the left by its own width or MINI_STOPROOM,
    // whichever is larger, so a narrow Stop leaves a gap but never overlaps.
    EXPECT_EQ(swpStop.x, swpMini.x - std::max<LONG>(swpStop.cx, MINI_STOPROOM));
    EXPECT_LE(swpStop.x + swpStop.cx, swpMini.x);
    // At y 20 the strip does not fit below, so it rests on the top edge of the Stop window.
    EXPECT_EQ(swpStrip.y, 20 + swpStop.cy);
    EXPECT_LE(swpStrip.x + swpStrip.cx, cxScreen);
}

TEST_F(CompactStartTest, WindowsKeepTheirLayout)
{
    OpenMiniJobDlgs();
    struct Item {
        HWND *phwndDlg;
        ULONG id;  // 0: the window itself, height without its title bar
        LONG x, y, cx, cy;
    };
    // Places and sizes are in dialog units. The progress bar and the info line share one
    // rectangle, directly above the status line.
    const Item items[] = {
        {&hwndMini, 0, 0, 0, 102, 30},           {&hwndMini, CMD_COPY, 4, 4, 30, 22},
        {&hwndMini, CMD_FAX, 36, 4, 30, 22},     {&hwndMini, DID_MINICOPIES, 71, 9, 24, 11},
        {&hwndMiniStop, 0, 0, 0, 38, 30},        {&hwndMiniStop, CMD_STOP, 4, 4, 30, 22},
        {&hwndMiniProgress, 0, 0, 0, 145, 12},   {&hwndMiniProgress, DID_PROGRESSBAR, 0, 6, 145, 6},
        {&hwndMiniProgress, DID_INFOLINE, 0, 6, 145, 6}, {&hwndMiniProgress, DID_STATUSLINE, 0, 0, 145, 6},
    };
    for (const Item &it : items) {
        SCOPED_TRACE(testing::Message() << *it.phwndDlg << " " << it.id);
        HWND hwndDlg = *it.phwndDlg;
        POINTL apt[2] = {{it.x, it.y}, {it.cx, it.cy}};
        // Converts dialog units to pixels; the size is passed as a second point and scales the
        // same way.
        WinMapDlgPoints(hwndDlg, apt, 2, TRUE);
        SWP swp = Pos(it.id ? WinWindowFromID(hwndDlg, it.id) : hwndDlg);
        if (!it.id) {
            HWND hwndTitle = WinWindowFromID(hwndDlg, FID_TITLEBAR);
            // The title bar adds its height at the top, so the controls keep their y values
            // measured from the bottom. A window without a title bar adds nothing.
            EXPECT_EQ(swp.cy, apt[1].y + (hwndTitle ? Pos(hwndTitle).cy : 0));
            EXPECT_EQ(swp.cx, apt[1].x);
            continue;
        }
        EXPECT_EQ(swp.x, apt[0].x);
        EXPECT_EQ(swp.y, apt[0].y);
        EXPECT_EQ(swp.cx, apt[1].x);
        EXPECT_EQ(swp.cy, apt[1].y);
    }
    // The title bars lie above the controls, not over them.
    for (HWND hwndDlg : {hwndMini, hwndMiniStop}) {
        SCOPED_TRACE(hwndDlg);
        ExpectControlsClearFrame(hwndDlg, ProgramDialog(WinQueryWindowUShort(hwndDlg, QWS_ID)));
    }
}

// Rows of a window holding pixels other than the colour at the end of the row.
int InkRows(HWND hwnd)
{
    std::vector<ULONG> px;
    LONG cx = 0, cy = 0;
    EXPECT_TRUE(PmWindowPixels(hwnd, &px, &cx, &cy));
    // Each row is compared with its own last pixel, so a background that changes from row to row
    // does not count as ink. Text must not reach the last column, or the background beside it
    // would count instead.
    int cRows = 0;
    for (LONG y = 0; y < cy; y++)
        for (LONG x = 0; x < cx; x++)
            if (px[y * cx + x] != px[y * cx + cx - 1]) {
                cRows++;
                break;
            }
    return cRows;
}

// Both lines of the strip, lower than a line of their font, show their
// letters from the capitals' tops to the descenders' ends, as a line of
// ample height does.
TEST_F(CompactStartTest, StripLinesShowTheirLettersWhole)
{
    OpenMiniJobDlgs();
    const char *pszText = "Scanning sheet 1 - Quill001.jpg";
    SWP swpStrip = Pos(hwndMiniProgress);
    HWND hwndAmple = WinCreateWindow(hwndMiniProgress, WC_STATIC, pszText, WS_VISIBLE | SS_TEXT | DT_LEFT | DT_VCENTER,
                                     0, 0, 300, 60, hwndMiniProgress, HWND_TOP, 99, nullptr, nullptr);
    // A child is clipped to its parent, so the strip is enlarged while the ample line is measured
    // and then gets its old size back.
    WinSetWindowPos(hwndMiniProgress, NULLHANDLE, 0, 0, 300, 60, SWP_SIZE);
    int cAmple = InkRows(hwndAmple);
    // The ample line lies on top of the strip's own lines and has to go before those are measured.
    WinDestroyWindow(hwndAmple);
    WinSetWindowPos(hwndMiniProgress, NULLHANDLE, 0, 0, swpStrip.cx, swpStrip.cy, SWP_SIZE);
    // Guards the comparison below: if no text were drawn at all, both counts would be 0 and would
    // match.
    EXPECT_GT(cAmple, 8);
    SetStatusText(STATUSCOLOR_NORMAL, pszText);
    SetInfoText(STATUSCOLOR_INFO, pszText);
    for (ULONG id : {DID_STATUSLINE, DID_INFOLINE}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(InkRows(WinWindowFromID(hwndMiniProgress, id)), cAmple);
    }
}

// Stop goes to the right if max(its width, 64) fits there. A compact window at x 790 and 170 wide
// ends at 960 and leaves 64 of 1024, so Stop goes to 960; at x 791 only 63 are left, so it goes to
// 791 - 64 = 727.
TEST(CompactPlacement, RectangleTable)
{
    const LONG cxScreen = 1024, cyScreen = 768;
    struct Case {
        const char *what;
        SWP mini;
        LONG cxStop, cyStop, cxStrip, cyStrip;
        POINTL ptlStop, ptlStrip;
    };
    // SWP declares its members in a different order, so a plain initialiser list of x, y, cx, cy
    // would mix them up.
    auto Swp = [](LONG x, LONG y, LONG cx, LONG cy) {
        SWP s = {};
        s.x = x, s.y = y, s.cx = cx, s.cy = cy;
        return s;
    };
    // The strip drops by the larger of 30 and its height: 100 - 30 = 70, or 100 - 40 = 60 for the
    // tall one. If y is not above the drop, it sits on top of Stop, as in 30 + 50 = 80. It starts
    // at the compact window's x, or at Stop's when that lies further left, and is pulled back at
    // the right edge: 1024 - 300 = 724.
    const Case cases[] = {
        {"room right and below", Swp(4, 36, 170, 60), 60, 60, 240, 24, {174, 36}, {4, 6}},
        {"right edge 64 away", Swp(790, 100, 170, 60), 60, 60, 240, 24, {960, 100}, {784, 70}},
        {"right edge 63 away", Swp(791, 100, 170, 60), 60, 60, 240, 24, {727, 100}, {727, 70}},
        {"wide Stop needs its width", Swp(780, 100, 170, 60), 80, 60, 240, 24, {700, 100}, {700, 70}},
        {"y 20: strip on top", Swp(4, 20, 170, 60), 60, 50, 240, 24, {174, 20}, {4, 70}},
        {"y 30 is not above 30", Swp(4, 30, 170, 60), 60, 50, 240, 24, {174, 30}, {4, 80}},
        {"tall strip drops by its height", Swp(4, 100, 170, 60), 60, 60, 240, 40, {174, 100}, {4, 60}},
        {"wide strip kept on screen", Swp(854, 100, 170, 60), 60, 60, 300, 24, {790, 100}, {724, 70}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        POINTL ptlStop = PlaceMiniStop(&c.mini, c.cxStop, cxScreen);
        EXPECT_EQ(ptlStop.x, c.ptlStop.x);
        EXPECT_EQ(ptlStop.y, c.ptlStop.y);
        // The strip's place depends on where Stop ended up, so Stop is placed first and its
        // rectangle passed on.
        SWP stop = Swp(ptlStop.x, ptlStop.y, c.cxStop, c.cyStop);
        POINTL ptlStrip = PlaceMiniProgress(&c.mini, &stop, c.cxStrip, c.cyStrip, cxScreen);
        EXPECT_EQ(ptlStrip.x, c.ptlStrip.x);
        EXPECT_EQ(ptlStrip.y, c.ptlStrip.y);
    }

    struct Stored {
        LONG x, y, xWant, yWant;
    };
    // Stored places are limited so that the whole window stays on the screen: x 5000 becomes 1024
    // - 170 = 854, y 2000 becomes 768 - 60 = 708, and negative values become 0.
    const Stored stored[] = {{4, 36, 4, 36}, {5000, -200, 1024 - 170, 0}, {-10, 2000, 0, 768 - 60}};
    for (const Stored &s : stored) {
        SCOPED_TRACE(s.x);
        POINTL ptl = PlaceMiniWindow(s.x, s.y, 170, 60, cxScreen, cyScreen);
        EXPECT_EQ(ptl.x, s.xWant);
        EXPECT_EQ(ptl.y, s.yWant);
    }
}

}  // namespace
