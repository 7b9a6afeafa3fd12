// The viewer's frame on a desktop with a window manager: activation gives its
// image area the keyboard, the window manager's moves, sizes, maximise and
// restore reach the frame as PM's messages and the whole window paints, and a
// range box gives the focus back to the field it came from.
#include "desktop.h"
#include "recorder.h"
#include "viewer_fixture.h"

#include "resources/imagedlg_res.h"

#include <gtest/gtest.h>

namespace {

using desk::Rect;
using desk::Screen;
using desk::WaitFor;

class ViewerDesktop : public ViewerTest {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        program = std::make_unique<desk::ProgramThread>();
        settingsLive.usViewerX = 40;
        settingsLive.usViewerY = 300;
        // The main dialog stays on the screen beside the viewer, as the user has it.
        WinSetWindowPos(hwndMain, HWND_TOP, 760, 300, 0, 0, SWP_MOVE | SWP_SHOW);
        // A page larger than the image area: the keys have somewhere to scroll.
        IMGBITMAP bmp;
        MakeImage(&bmp, 900, 1100);
        ASSERT_EQ(L_SaveBitmap("BIG.TIF", &bmp, LFMT_TIF, 0, 0), LSUCCESS);
        L_FreeBitmap(&bmp);
        OpenFile("BIG.TIF");
        ASSERT_TRUE(fViewerOpen);
        xView = PmDesktopWindowId(hwndView);
        xMain = PmDesktopWindowId(hwndMain);
        ASSERT_TRUE(WaitFor([&] { return screen.Viewable(xView) && screen.Viewable(xMain); }));
    }
    void TearDown() override
    {
        recorder.Clear();
        program.reset();
        ViewerTest::TearDown();
    }
    // The frame's PM rectangle for a rectangle on the screen.
    static SWP Pm(const Rect &r)
    {
        SWP swp{};
        swp.x = r.x;
        swp.y = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN) - (r.y + r.cy);
        swp.cx = r.cx;
        swp.cy = r.cy;
        return swp;
    }
    static bool SameRect(HWND hwnd, const SWP &want)
    {
        SWP swp;
        return WinQueryWindowPos(hwnd, &swp) && swp.x == want.x && swp.y == want.y && swp.cx == want.cx &&
               swp.cy == want.cy;
    }
    // The screen shows the window as it draws itself: no part unpainted.
    bool ShowsItsPicture(HWND hwnd)
    {
        Rect r;
        std::vector<ULONG> drawn;
        LONG cx, cy;
        if (!desk::ScreenRectOf(screen, hwnd, &r) || !PmRenderWindow(hwnd, &drawn, &cx, &cy) || cx != r.cx || cy != r.cy)
            return false;
        return desk::Differences(screen.Pixels(r), drawn) == 0;
    }
    bool ClientHasTheKeyboard()
    {
        return WinQueryFocus(HWND_DESKTOP) == hwndViewClient && PmHasKeyboard(hwndViewClient) &&
               screen.ActiveWindow() == xView;
    }

    Screen screen;
    Recorder recorder;
    std::unique_ptr<desk::ProgramThread> program;
    unsigned long xView = 0, xMain = 0;
};

Rect Centre(Screen &s, HWND hwnd)
{
    Rect r;
    EXPECT_TRUE(desk::ScreenRectOf(s, hwnd, &r));
    return Rect{r.x + r.cx / 2, r.y + r.cy / 2, 1, 1};
}

// Opened by the program, chosen by the window manager (wmctrl -a, Alt+Tab) or
// clicked, the viewer's frame gives the focus to its image area, which then
// takes the user's keys.
TEST_F(ViewerDesktop, ActivationGivesTheImageAreaTheFocusAndTheKeys)
{
    recorder.Watch(hwndViewClient);
    ASSERT_TRUE(WaitFor([&] { return ClientHasTheKeyboard(); })) << "opened by the program";
    const struct {
        const char *how;
        std::function<void()> activate;
    } ways[] = {
        {"the window manager", [&] { screen.Activate(xView); }},
        {"a click", [&] {
             Rect c = Centre(screen, hwndViewClient);
             desk::ClickAt(c.x, c.y);
         }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.how);
        Rect t = Centre(screen, WinWindowFromID(hwndMain, FID_TITLEBAR));
        desk::ClickAt(t.x, t.y);
        ASSERT_TRUE(WaitFor([&] { return WinQueryActiveWindow(HWND_DESKTOP) == hwndMain && screen.ActiveWindow() == xMain; }));
        EXPECT_FALSE(PmHasKeyboard(hwndViewClient));
        size_t gained = recorder.Count(hwndViewClient, WM_SETFOCUS, 1);
        size_t activated = recorder.Count(hwndViewClient, WM_ACTIVATE, 1);
        way.activate();
        ASSERT_TRUE(WaitFor([&] { return ClientHasTheKeyboard(); }));
        EXPECT_GT(recorder.Count(hwndViewClient, WM_SETFOCUS, 1), gained);
        EXPECT_GT(recorder.Count(hwndViewClient, WM_ACTIVATE, 1), activated);
    }
    // The image area's keys, typed on the keyboard.
    const struct {
        const char *key;
        std::function<LONG()> state;
    } keys[] = {
        {"Page_Up", [] { return docImage.lScrollY; }},
        {"Page_Down", [] { return docImage.lScrollY; }},
        {"Up", [] { return docImage.lScrollY; }},
        {"Down", [] { return docImage.lScrollY; }},
        {"Right", [] { return docImage.lScrollX; }},
        {"Tab", [] { return docImage.lScrollX; }},
        {"KP_Add", [] { return lZoomPercent; }},
        {"KP_Subtract", [] { return lZoomPercent; }},
    };
    for (const auto &k : keys) {
        SCOPED_TRACE(k.key);
        LONG before = k.state();
        ASSERT_TRUE(desk::Xdotool(std::string("key ") + k.key));
        ASSERT_TRUE(WaitFor([&] { return k.state() != before; }));
    }
    ASSERT_TRUE(desk::Xdotool("key Escape"));
    EXPECT_TRUE(WaitFor([] { return !fViewerOpen; })) << "Escape closes the viewer";
}

// A move and a size from outside (wmctrl -e, xdotool windowsize, a drag of
// the border) reach the frame as WM_ADJUSTWINDOWPOS, WM_SIZE and WM_MOVE, its
// title bar, menu, scroll bars and image area follow, the whole window
// paints, and the next update leaves it where the user put it.
TEST_F(ViewerDesktop, TheWindowManagersMoveAndSizeReachTheFrame)
{
    recorder.Watch(hwndView);
    recorder.Watch(hwndViewClient);
    // The frame's own sizing border, dragged at its lower right corner: the
    // window manager sizes the window once it holds the pointer.
    auto dragCorner = [&](const Rect &to) {
        Rect g, now;
        ASSERT_TRUE(screen.Geometry(xView, &g));
        int x = g.x + g.cx - 2, y = g.y + g.cy - 2, dx = to.cx - g.cx, dy = to.cy - g.cy;
        auto at = [](int px, int py) { return "mousemove " + std::to_string(px) + " " + std::to_string(py); };
        desk::Xdotool(at(x, y) + " mousedown 1");
        for (int i = 0; i < desk::kWaitSeconds && !WaitFor([&] { return screen.Geometry(xView, &now) && !(now == g); }, 1); ++i)
            desk::Xdotool(at(x + dx - i % 2, y + dy));
        desk::Xdotool(at(x + dx, y + dy));
        WaitFor([&] { return screen.Geometry(xView, &now) && now == to; });
        desk::Xdotool("mouseup 1");
    };
    const struct {
        const char *how;
        Rect to;
        std::function<void(const Rect &)> act;
    } cases[] = {
        {"wmctrl -e", Rect{120, 90, 700, 560}, [&](const Rect &to) { screen.MoveResize(xView, to); }},
        {"xdotool windowsize", Rect{120, 90, 520, 640}, [&](const Rect &to) { screen.Resize(xView, to.cx, to.cy); }},
        {"a drag of the sizing border", Rect{120, 90, 610, 700}, dragCorner},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        recorder.Clear(false);
        SWP old;
        WinQueryWindowPos(hwndView, &old);
        c.act(c.to);
        SWP want = Pm(c.to);
        Rect now;
        ASSERT_TRUE(WaitFor([&] { return screen.Geometry(xView, &now) && now == c.to && SameRect(hwndView, want); }))
            << "at " << now.x << "," << now.y << " " << now.cx << "x" << now.cy;
        EXPECT_GT(recorder.Count(hwndView, WM_ADJUSTWINDOWPOS), 0u);
        EXPECT_TRUE(recorder.Saw(hwndView, WM_SIZE, MPFROM2SHORT(c.to.cx, c.to.cy)));
        // PM's origin is the lower left corner: a new height with the top
        // kept moves it.
        EXPECT_EQ(recorder.Count(hwndView, WM_MOVE) > 0, old.x != want.x || old.y != want.y);
        // The frame's parts lie where its new size puts them.
        LONG b = WinQuerySysValue(HWND_DESKTOP, SV_CXSIZEBORDER);
        SWP title, menu, vert, horz, client;
        WinQueryWindowPos(WinWindowFromID(hwndView, FID_TITLEBAR), &title);
        WinQueryWindowPos(WinWindowFromID(hwndView, FID_MENU), &menu);
        WinQueryWindowPos(hwndViewVScroll, &vert);
        WinQueryWindowPos(hwndViewHScroll, &horz);
        WinQueryWindowPos(hwndViewClient, &client);
        EXPECT_EQ(title.y + title.cy, c.to.cy - b);
        EXPECT_EQ(menu.cx, c.to.cx - 2 * b);
        EXPECT_EQ(vert.x + vert.cx, c.to.cx - b);
        EXPECT_EQ(horz.y, b);
        EXPECT_EQ(client.x + client.cx, vert.x);
        EXPECT_EQ(client.y + client.cy, menu.y);
        EXPECT_TRUE(recorder.Saw(hwndViewClient, WM_SIZE, MPFROM2SHORT(client.cx, client.cy)));
        EXPECT_EQ(cxViewClient, client.cx);
        EXPECT_EQ(cyViewClient, client.cy);
        EXPECT_TRUE(WaitFor([&] { return ShowsItsPicture(hwndView); })) << "the whole window paints";
        // An update of the window (its title, a repaint) keeps the new place.
        WinSetWindowText(hwndView, "Moved by the user");
        WinInvalidateRect(hwndViewClient, nullptr, FALSE);
        ASSERT_TRUE(WaitFor([&] { return screen.Title(xView) == "Moved by the user"; }));
        EXPECT_TRUE(screen.Geometry(xView, &now) && now == c.to);
        EXPECT_TRUE(SameRect(hwndView, want));
    }
}

// Maximise and restore, by the window manager, by the frame's own button and
// by the window menu: the frame fills the work area and comes back.
TEST_F(ViewerDesktop, MaximiseAndRestoreByTheWindowManagerTheButtonAndTheMenu)
{
    recorder.Watch(hwndViewClient);
    Rect screenRect{0, 0, (int)WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), (int)WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN)};
    // The last title bar button: Maximize, and Restore while maximised.
    auto button = [&] {
        Rect r;
        EXPECT_TRUE(desk::ScreenRectOf(screen, WinWindowFromID(hwndView, FID_MINMAX), &r));
        desk::ClickAt(r.x + r.cx - r.cy / 2, r.y + r.cy / 2);
    };
    // The system menu's item, chosen with its mnemonic once the menu is up.
    auto menu = [&](const char *mnemonic) {
        std::vector<unsigned long> before = screen.Popups();
        desk::User user({{"the system menu opens", [&](Screen &s) { return s.NewPopup(before) != 0; },
                          [&](Screen &) { desk::Xdotool(std::string("key ") + mnemonic); }}});
        Rect r;
        EXPECT_TRUE(desk::ScreenRectOf(screen, WinWindowFromID(hwndView, FID_SYSMENU), &r));
        desk::ClickAt(r.x + r.cx / 2, r.y + r.cy / 2);
        WaitFor([&] { return user.StepsDone() == 1 || !user.Failed().empty(); });
        user.Join();
        EXPECT_EQ(user.Failed(), "");
    };
    const struct {
        const char *how;
        std::function<void()> maximise, restore;
    } ways[] = {
        {"the window manager", [&] { screen.Maximize(xView, true); }, [&] { screen.Maximize(xView, false); }},
        {"the frame's button", button, button},
        {"the window menu", [&] { menu("x"); }, [&] { menu("r"); }},
    };
    SWP normal;
    WinQueryWindowPos(hwndView, &normal);
    Rect normalRect;
    ASSERT_TRUE(screen.Geometry(xView, &normalRect));
    for (const auto &way : ways) {
        SCOPED_TRACE(way.how);
        recorder.Clear(false);
        way.maximise();
        SWP swp;
        Rect now;
        EXPECT_TRUE(WaitFor([&] {
            return WinQueryWindowPos(hwndView, &swp) && (swp.fl & SWP_MAXIMIZE) && SameRect(hwndView, Pm(screenRect)) &&
                   screen.Geometry(xView, &now) && now == screenRect &&
                   screen.HasState(xView, "_NET_WM_STATE_MAXIMIZED_VERT") && screen.HasState(xView, "_NET_WM_STATE_MAXIMIZED_HORZ");
        }));
        SWP client;
        WinQueryWindowPos(hwndViewClient, &client);
        EXPECT_TRUE(recorder.Saw(hwndViewClient, WM_SIZE, MPFROM2SHORT(client.cx, client.cy)));
        EXPECT_TRUE(WaitFor([&] { return ShowsItsPicture(hwndView); }));
        way.restore();
        EXPECT_TRUE(WaitFor([&] {
            return WinQueryWindowPos(hwndView, &swp) && !(swp.fl & SWP_MAXIMIZE) && SameRect(hwndView, normal) &&
                   screen.Geometry(xView, &now) && now == normalRect && !screen.HasState(xView, "_NET_WM_STATE_MAXIMIZED_VERT");
        }));
        EXPECT_TRUE(WaitFor([&] { return ShowsItsPicture(hwndView); }));
    }
}

// "Value 100 is out of range" after a click on OK: once the box is answered,
// the keys go to the value field again.
TEST_F(ViewerDesktop, AfterARangeBoxTheFocusIsBackInTheField)
{
    PmSetMessageBoxAnswerer(nullptr);
    HWND hwndSpin = 0;
    Rect ok;
    auto spinText = [&] {
        CHAR sz[32] = "";
        WinQueryWindowText(hwndSpin, sizeof sz, sz);
        return std::string(sz);
    };
    desk::User user({
        {"the value dialog opens", [](Screen &s) { return s.FindTitled("Posterize") != 0; },
         [&](Screen &) {
             desk::ProgramThread::Ask([&] {
                 HWND hwndDlg = WinQueryActiveWindow(HWND_DESKTOP);
                 hwndSpin = WinWindowFromID(hwndDlg, IDC_VAL_SPIN);
                 return hwndSpin && desk::ScreenRectOf(screen, WinWindowFromID(hwndDlg, DID_OK), &ok);
             });
             desk::Xdotool("key ctrl+a type 100");
         }},
        {"the field takes the typed value", [&](Screen &) { return desk::ProgramThread::Ask([&] { return spinText() == "100"; }); },
         [&](Screen &) { desk::ClickAt(ok.x + ok.cx / 2, ok.y + ok.cy / 2); }},
        {"the range box opens", [](Screen &s) { return s.FindTitled("ERROR") != 0; },
         [](Screen &) { desk::Xdotool("key Return"); }},
        {"the box is gone and the field has the keyboard",
         [&](Screen &s) {
             return !s.FindTitled("ERROR") && desk::ProgramThread::Ask([&] {
                 return WinQueryFocus(HWND_DESKTOP) == hwndSpin && PmHasKeyboard(hwndSpin);
             });
         },
         [](Screen &) { desk::Xdotool("key ctrl+a type 7"); }},
        {"the typed key reaches the field", [&](Screen &) { return desk::ProgramThread::Ask([&] { return spinText() == "7"; }); },
         [](Screen &) { desk::Xdotool("key Escape"); }},
    });
    Command(609);  // Posterize: its value dialog
    user.Join();
    EXPECT_EQ(user.Failed(), "");
    EXPECT_EQ(user.StepsDone(), 5);
}

}  // namespace
