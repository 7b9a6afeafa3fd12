// The copier's windows on a desktop with a window manager: a modal dialog
// takes the main dialog's input away and stays above it, owned dialogs stay
// above their owner, posted messages are handled while a message box is
// open, the compact window keeps the place the window manager gave it, and
// every window the user hides can be reached again.
#include "desktop.h"
#include "main_fixture.h"
#include "recorder.h"

#include "copier/job.h"
#include "copier/logdlg.h"
#include "copier/messages.h"
#include "copier/minidlg.h"
#include "copier/nextpage.h"
#include "copier/scan.h"
#include "copier/workermsg.h"
#include "viewer/viewer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace {

using desk::Rect;
using desk::Screen;
using desk::WaitFor;

bool Inside(const Rect &r, int x, int y) { return x >= r.x && x < r.x + r.cx && y >= r.y && y < r.y + r.cy; }

// A point of a that b does not cover, a few pixels in from a's edges.
bool Uncovered(const Rect &a, const Rect &b, int *x, int *y)
{
    for (int py = a.y + 3; py < a.y + a.cy - 3; ++py)
        for (int px = a.x + 3; px < a.x + a.cx - 3; ++px)
            if (!Inside(b, px - 3, py) && !Inside(b, px + 3, py) && !Inside(b, px, py - 3) && !Inside(b, px, py + 3)) {
                *x = px;
                *y = py;
                return true;
            }
    return false;
}

size_t StackIndex(const std::vector<unsigned long> &stacking, unsigned long win)
{
    return size_t(std::find(stacking.begin(), stacking.end(), win) - stacking.begin());
}

class CopierDesktop : public MainDlgTest {
protected:
    void SetUp() override
    {
        MainDlgTest::SetUp();
        program = std::make_unique<desk::ProgramThread>();
        xMain = PmDesktopWindowId(hwndMain);
    }
    void TearDown() override
    {
        recorder.Clear();
        if (fViewerOpen)
            CloseViewer();
        EndMiniMode();
        program.reset();
        MainDlgTest::TearDown();
    }
    void ShowMain()
    {
        WinSetWindowPos(hwndMain, HWND_TOP, 300, 250, 0, 0, SWP_MOVE | SWP_SHOW | SWP_ACTIVATE);
        ASSERT_TRUE(WaitFor([&] { return screen.Viewable(xMain) && screen.ActiveWindow() == xMain; }));
    }
    Rect ScreenRect(HWND hwnd)
    {
        Rect r;
        EXPECT_TRUE(desk::ScreenRectOf(screen, hwnd, &r));
        return r;
    }

    Screen screen;
    Recorder recorder;
    std::unique_ptr<desk::ProgramThread> program;
    unsigned long xMain = 0;
};

// With Settings for Copying open, a click on the uncovered edge of the Copy
// button starts nothing, a click on the main dialog's title bar leaves the
// settings dialog in front, and the main dialog takes input again after.
TEST_F(CopierDesktop, AModalSettingsDialogTakesTheMainDialogsInputAwayAndStaysAboveIt)
{
    ASSERT_NO_FATAL_FAILURE(ShowMain());
    recorder.Watch(hwndMain);
    Rect copy = ScreenRect(Ctl(CMD_COPY)), title = ScreenRect(WinWindowFromID(hwndMain, FID_TITLEBAR));
    unsigned long xSettings = 0;
    bool ownerDisabled = false, transient = false, settingsInFront = false;
    desk::User user({
        {"Settings for Copying opens",
         [&](Screen &s) { return (xSettings = s.FindTitled("Quillmar/2 Settings for Copying")) != 0; },
         [&](Screen &s) {
             transient = s.TransientFor(xSettings) == xMain;
             ownerDisabled = desk::ProgramThread::Ask([] { return !WinIsWindowEnabled(hwndMain); });
             Rect d;
             int x, y;
             if (s.Geometry(xSettings, &d) && Uncovered(copy, d, &x, &y))
                 desk::ClickAt(x, y);
         }},
        {"the settings dialog is placed", [](Screen &) { return true; },
         [&](Screen &s) {
             Rect d;
             int x, y;
             if (s.Geometry(xSettings, &d) && Uncovered(title, d, &x, &y))
                 desk::ClickAt(x, y);
         }},
        {"the settings dialog stays in front of the clicked main dialog",
         [&](Screen &s) {
             std::vector<unsigned long> z = s.Stacking();
             return StackIndex(z, xSettings) < z.size() && StackIndex(z, xSettings) > StackIndex(z, xMain) &&
                    s.ActiveWindow() == xSettings;
         },
         [&](Screen &) {
             settingsInFront = true;
             desk::Xdotool("key Escape");
         }},
        {"the settings dialog closes", [&](Screen &s) { return !s.Viewable(xSettings); }, [](Screen &) {}},
    });
    WinSendMsg(hwndMain, WM_COMMAND, MPFROMSHORT(CMD_COPYSETTINGS), MPFROM2SHORT(CMDSRC_MENU, TRUE));
    user.Join();
    EXPECT_EQ(user.Failed(), "");
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(transient);
    EXPECT_TRUE(settingsInFront);
    EXPECT_EQ(recorder.Commands(hwndMain), std::vector<USHORT>{CMD_COPYSETTINGS}) << "the click on Copy did nothing";
    EXPECT_EQ(cJobThreads, 0u);
    EXPECT_TRUE(WinIsWindowEnabled(hwndMain));
    EXPECT_TRUE(WaitFor([&] { return WinQueryActiveWindow(HWND_DESKTOP) == hwndMain && screen.ActiveWindow() == xMain; }));
}

// The next-page question and View Log are owned by the main dialog: a click
// on its title bar does not hide them behind it.  From View Log, a second
// Print Log cannot open behind the first.
TEST_F(CopierDesktop, OwnedDialogsStayAboveTheMainDialogAndTheirOwnModalOnesAboveThem)
{
    ASSERT_NO_FATAL_FAILURE(ShowMain());
    JOBATTR *pja = static_cast<JOBATTR *>(calloc(1, sizeof(JOBATTR)));
    pja->chInput = JOBIN_SCANNER;
    pja->chOutput = JOBOUT_FAX;
    pja->fAskMore = 1;
    pja->cPages = pja->cCopies = pja->cPasses = 1;
    pja->usCommand = CMD_FAX;
    pjaPending = pja;
    RunNextPageDlg(hwndMain);
    ASSERT_TRUE(hwndNextPage);
    HWND hwndLog = OpenViewLogDlg(hwndMain);
    ASSERT_TRUE(hwndLog);
    unsigned long xDone = PmDesktopWindowId(hwndNextPage), xLog = PmDesktopWindowId(hwndLog);
    ASSERT_TRUE(WaitFor([&] { return screen.Viewable(xDone) && screen.Viewable(xLog); }));
    EXPECT_EQ(screen.TransientFor(xDone), xMain);
    EXPECT_EQ(screen.TransientFor(xLog), xMain);
    Rect title = ScreenRect(WinWindowFromID(hwndMain, FID_TITLEBAR)), done, log;
    ASSERT_TRUE(screen.Geometry(xDone, &done) && screen.Geometry(xLog, &log));
    int x, y;
    // Clear of both dialogs.
    Rect both{std::min(done.x, log.x), std::min(done.y, log.y), 0, 0};
    both.cx = std::max(done.x + done.cx, log.x + log.cx) - both.x;
    both.cy = std::max(done.y + done.cy, log.y + log.cy) - both.y;
    ASSERT_TRUE(Uncovered(title, both, &x, &y));
    desk::ClickAt(x, y);
    ASSERT_TRUE(WaitFor([&] { return WinQueryActiveWindow(HWND_DESKTOP) == hwndMain && screen.ActiveWindow() == xMain; }));
    std::vector<unsigned long> z = screen.Stacking();
    EXPECT_GT(StackIndex(z, xDone), StackIndex(z, xMain));
    EXPECT_GT(StackIndex(z, xLog), StackIndex(z, xMain));
    EXPECT_LT(StackIndex(z, xDone), z.size());

    // View Log's Print while its Print Log runs: nothing more opens.  The
    // Escape typed after the click ends the one Print Log; had the click
    // come through, a second would have opened first.
    recorder.Watch(hwndLog);
    Rect print = ScreenRect(WinWindowFromID(hwndLog, DID_LOGPRINT));
    bool logDisabled = false;
    desk::User user({
        {"Print Log opens", [](Screen &s) { return s.FindTitled("Print Quillmar.Log") != 0; },
         [&](Screen &s) {
             logDisabled = desk::ProgramThread::Ask([&] { return !WinIsWindowEnabled(hwndLog); });
             Rect d;
             int px, py;
             if (s.Geometry(s.FindTitled("Print Quillmar.Log"), &d) && Uncovered(print, d, &px, &py))
                 desk::ClickAt(px, py);
             desk::Xdotool("key Escape");
         }},
        {"Print Log closes", [](Screen &s) { return !s.FindTitled("Print Quillmar.Log"); }, [](Screen &) {}},
    });
    WinSendMsg(hwndLog, WM_COMMAND, MPFROMSHORT(DID_LOGPRINT), MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
    user.Join();
    EXPECT_EQ(user.Failed(), "");
    EXPECT_TRUE(logDisabled);
    EXPECT_EQ(recorder.Commands(hwndLog), std::vector<USHORT>{DID_LOGPRINT});
    WinDestroyWindow(hwndLog);
    WinDestroyWindow(hwndNextPage);
    hwndNextPage = NULLHANDLE;
    free(pjaPending);
    pjaPending = nullptr;
}

// A worker's report posted while "Stop the current job?" is open is handled
// then, not after the answer.
TEST_F(CopierDesktop, PostedMessagesAreHandledWhileAMessageBoxIsOpen)
{
    ASSERT_NO_FATAL_FAILURE(ShowMain());
    PmSetMessageBoxAnswerer(nullptr);
    usScanXRes = usScanYRes = 0;
    unsigned long xBox = 0;
    bool ownerDisabled = false;
    desk::User user({
        {"the box opens", [&](Screen &s) { return (xBox = s.FindTitled("Quillmar")) != 0; },
         [&](Screen &s) {
             EXPECT_EQ(s.TransientFor(xBox), xMain);
             ownerDisabled = desk::ProgramThread::Ask([] { return !WinIsWindowEnabled(hwndMain); });
             // As the scan thread reports it.
             WinPostMsg(hwndMain, UM_SCANRESOLUTION, MPFROM2SHORT(150, 300), MPVOID);
         }},
        {"the report is handled with the box open",
         [](Screen &) { return desk::ProgramThread::Ask([] { return usScanXRes == 150 && usScanYRes == 300; }); },
         [](Screen &) { desk::Xdotool("key Return"); }},
    });
    ULONG answer = WinMessageBox(HWND_DESKTOP, hwndMain, "Stop the current job?", "Quillmar", 0, MB_YESNO | MB_QUERY);
    user.Join();
    EXPECT_EQ(user.Failed(), "");
    EXPECT_TRUE(ownerDisabled);
    EXPECT_EQ(answer, (ULONG)MBID_YES);
    EXPECT_TRUE(WinIsWindowEnabled(hwndMain));
}

// The compact window keeps the place the window manager moved it to, as it
// keeps the place its own title bar is dragged to.
TEST_F(CopierDesktop, TheCompactWindowRemembersWhereTheUserMovedIt)
{
    ASSERT_TRUE(OpenMiniDlg());
    unsigned long xMini = PmDesktopWindowId(hwndMini);
    ASSERT_TRUE(WaitFor([&] { return screen.Viewable(xMini); }));
    LONG cyScreen = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    const struct {
        const char *how;
        int dx, dy;
        bool dragged;
    } moves[] = {{"the window manager", 300, -200, false}, {"its title bar", 60, 40, true}};
    for (const auto &m : moves) {
        SCOPED_TRACE(m.how);
        Rect before;
        ASSERT_TRUE(screen.Geometry(xMini, &before));
        Rect to{before.x + m.dx, before.y + m.dy, before.cx, before.cy};
        if (m.dragged) {
            Rect t = ScreenRect(WinWindowFromID(hwndMini, FID_TITLEBAR));
            int x = t.x + t.cx / 2, y = t.y + t.cy / 2;
            desk::Xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " mousedown 1");
            for (int step = 1; step <= 4; ++step)
                desk::Xdotool("mousemove " + std::to_string(x + m.dx * step / 4) + " " + std::to_string(y + m.dy * step / 4));
            desk::Xdotool("mouseup 1");
        } else {
            screen.MoveResize(xMini, to);
        }
        Rect now;
        EXPECT_TRUE(WaitFor([&] {
            return screen.Geometry(xMini, &now) && now == to && settingsLive.lMiniX == to.x &&
                   settingsLive.lMiniY == cyScreen - (to.y + to.cy);
        })) << "at " << now.x << "," << now.y << ", stored " << settingsLive.lMiniX << "," << settingsLive.lMiniY;
    }
}

// Started in compact mode, the main dialog was never on the screen: the
// compact window's hide button still leaves the program in the window list,
// and choosing it there shows the main dialog.
class CompactStartDesktop : public CopierDesktop {
protected:
    void EditSettings(SETTINGS &s) override
    {
        CopierDesktop::EditSettings(s);
        s.fMiniWindow = 1;
    }
};

bool Listed(Screen &s, unsigned long win)
{
    std::vector<unsigned long> l = s.ClientList();
    return std::find(l.begin(), l.end(), win) != l.end();
}

TEST_F(CompactStartDesktop, TheHideButtonLeavesTheProgramInTheWindowList)
{
    ASSERT_TRUE(hwndMini);
    ASSERT_FALSE(WinIsWindowVisible(hwndMain));
    unsigned long xMini = PmDesktopWindowId(hwndMini);
    ASSERT_TRUE(WaitFor([&] { return screen.Viewable(xMini); }));
    Rect buttons = ScreenRect(WinWindowFromID(hwndMini, FID_MINMAX));
    desk::ClickAt(buttons.x + buttons.cy / 2, buttons.y + buttons.cy / 2);  // Hide, the first
    EXPECT_TRUE(WaitFor([&] {
        return !hwndMiniOwner && Listed(screen, xMain) && screen.HasState(xMain, "_NET_WM_STATE_HIDDEN") &&
               !WinIsWindowVisible(hwndMain);
    })) << "the main dialog waits in the list, iconified";
    screen.Activate(xMain);  // chosen in the task bar
    EXPECT_TRUE(WaitFor([&] { return WinIsWindowVisible(hwndMain) && screen.Viewable(xMain); }));
}

// The viewer hidden from its window menu stays in the window list and comes
// back with the main dialog's Viewer....
TEST_F(CopierDesktop, TheViewerHiddenFromItsWindowMenuComesBackWithViewer)
{
    ASSERT_NO_FATAL_FAILURE(ShowMain());
    OpenViewer();
    unsigned long xView = PmDesktopWindowId(hwndView);
    ASSERT_TRUE(WaitFor([&] { return screen.Viewable(xView); }));
    std::vector<unsigned long> before = screen.Popups();
    desk::User user({{"the window menu opens", [&](Screen &s) { return s.NewPopup(before) != 0; },
                      [](Screen &) { desk::Xdotool("key h"); }}});
    Rect sys = ScreenRect(WinWindowFromID(hwndView, FID_SYSMENU));
    desk::ClickAt(sys.x + sys.cx / 2, sys.y + sys.cy / 2);
    EXPECT_TRUE(WaitFor([&] { return !WinIsWindowVisible(hwndView) && !screen.Viewable(xView) && Listed(screen, xView); }));
    user.Join();
    EXPECT_EQ(user.Failed(), "");
    PmChooseMenuItem(hwndMain, CMD_OPENVIEWER);
    EXPECT_TRUE(WaitFor([&] {
        return WinIsWindowVisible(hwndView) && screen.Viewable(xView) && WinQueryActiveWindow(HWND_DESKTOP) == hwndView;
    }));
}

// Each item of the main dialog's, the compact window's and the viewer's
// system menus does its part on the desktop; Restore is off while a frame
// is neither minimised nor maximised.
TEST_F(CopierDesktop, TheSystemMenuItemsOfEachFrameDoTheirPart)
{
    ASSERT_NO_FATAL_FAILURE(ShowMain());
    OpenViewer();
    unsigned long xView = PmDesktopWindowId(hwndView);
    ASSERT_TRUE(WaitFor([&] { return screen.Viewable(xView); }));
    auto restoreOff = [](HWND hwndFrame) {
        return SHORT1FROMMR(WinSendMsg(WinWindowFromID(hwndFrame, FID_SYSMENU), MM_QUERYITEMATTR, MPFROM2SHORT(SC_RESTORE, TRUE),
                                       MPFROMSHORT(MIA_DISABLED))) != 0;
    };
    auto iconified = [&](unsigned long w) { return Listed(screen, w) && screen.HasState(w, "_NET_WM_STATE_HIDDEN"); };
    auto backFromTheList = [&](unsigned long w, HWND hwnd) {
        screen.Activate(w);
        EXPECT_TRUE(WaitFor([&] { return WinIsWindowVisible(hwnd) && screen.Viewable(w) && !iconified(w); }));
    };
    unsigned long xAbout = 0, xMini = 0;
    Rect miniButtons;
    const struct Item {
        const char *what;
        HWND *frame;
        USHORT id;
        std::vector<desk::User::Step> user;
        std::function<bool()> done;
        std::function<void()> after;
    } items[] = {
        {"main dialog: About...", &hwndMain, CMD_ABOUT,
         {{"the About box opens",
           [&](Screen &s) {
               unsigned long a = s.ActiveWindow();
               return a && a != xMain && s.TransientFor(a) == xMain && (xAbout = a) != 0;
           },
           [](Screen &) { desk::Xdotool("key Return"); }},
          {"the About box closes", [&](Screen &s) { return !s.Viewable(xAbout); }, [](Screen &) {}}},
         [] { return true; }, {}},
        {"main dialog: Minimize is compact mode", &hwndMain, SC_MINIMIZE,
         {{"the compact window opens",
           [&](Screen &) {
               return desk::ProgramThread::Ask([&] {
                   xMini = hwndMini ? PmDesktopWindowId(hwndMini) : 0;
                   return xMini && screen.Viewable(xMini) && desk::ScreenRectOf(screen, WinWindowFromID(hwndMini, FID_MINMAX), &miniButtons);
               });
           },
           // Its maximise button, the last, goes back to the main dialog.
           [&](Screen &) { desk::ClickAt(miniButtons.x + miniButtons.cx - miniButtons.cy / 2, miniButtons.y + miniButtons.cy / 2); }}},
         [&] { return !hwndMini && WinIsWindowVisible(hwndMain) && screen.Viewable(xMain); }, {}},
        {"main dialog: Hide", &hwndMain, SC_HIDE, {}, [&] { return !WinIsWindowVisible(hwndMain) && iconified(xMain); },
         [&] { backFromTheList(xMain, hwndMain); }},
        {"viewer: Minimize", &hwndView, SC_MINIMIZE, {}, [&] { return iconified(xView); }, [&] { backFromTheList(xView, hwndView); }},
        {"viewer: Close", &hwndView, SC_CLOSE, {}, [] { return !fViewerOpen; }, {}},
    };
    for (const Item &it : items) {
        SCOPED_TRACE(it.what);
        EXPECT_TRUE(restoreOff(*it.frame));
        std::unique_ptr<desk::User> user;
        if (!it.user.empty())
            user = std::make_unique<desk::User>(it.user);
        PmChooseMenuItem(*it.frame, it.id);
        EXPECT_TRUE(WaitFor([&] { return (!user || user->StepsDone() == (int)it.user.size() || !user->Failed().empty()) && it.done(); }));
        if (user) {
            user->Join();
            EXPECT_EQ(user->Failed(), "");
        }
        if (it.after)
            it.after();
    }
    // The compact window's Minimize keeps it in the window list.
    ASSERT_TRUE(OpenMiniDlg());
    xMini = PmDesktopWindowId(hwndMini);
    ASSERT_TRUE(WaitFor([&] { return screen.Viewable(xMini); }));
    EXPECT_TRUE(restoreOff(hwndMini));
    PmChooseMenuItem(hwndMini, SC_MINIMIZE);
    EXPECT_TRUE(WaitFor([&] { return iconified(xMini); }));
    EXPECT_FALSE(restoreOff(hwndMini));
    backFromTheList(xMini, hwndMini);
}

}  // namespace
