// The windowing layer's own windows on a desktop with a window manager: the
// wait pointer set before a long operation is on the screen while the
// operation blocks the window thread.
#include "desktop.h"

#include "pm/pm.h"
#include "pm/pm_test.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <unistd.h>

namespace {

using desk::Rect;
using desk::Screen;
using desk::WaitFor;

class PmDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
    }
    void TearDown() override { WinDestroyMsgQueue(hmq); }

    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
    Screen screen;
};

// The wait pointer that a long operation sets (WinSetPointer, then the work
// on the window thread) is on the screen while the work blocks the thread,
// and the arrow comes back after it.
TEST_F(PmDesktop, WaitPointerIsOnTheScreenWhileTheThreadBlocks)
{
    ASSERT_TRUE(screen.HasCursorImages());
    WinRegisterClass(hab, "QmPointerClient", WinDefWindowProc, 0, 0);
    ULONG fl = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER;
    HWND hwndClient = NULLHANDLE;
    HWND hwndFrame = WinCreateStdWindow(HWND_DESKTOP, 0, &fl, "QmPointerClient", "Pointer", 0, NULLHANDLE, 1, &hwndClient);
    ASSERT_TRUE(hwndFrame);
    WinSetWindowPos(hwndFrame, HWND_TOP, 100, 300, 400, 300, SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE);
    WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE));
    // The pointer over the client, once the window is on the screen.
    unsigned long xFrame = PmDesktopWindowId(hwndFrame);
    ASSERT_TRUE(WaitFor([&] { return PmIsListed(hwndFrame) && screen.Viewable(xFrame); }));
    Rect client;
    ASSERT_TRUE(desk::ScreenRectOf(screen, hwndClient, &client));
    ASSERT_TRUE(desk::Xdotool("mousemove --sync " + std::to_string(client.x + client.cx / 2) + " " +
                              std::to_string(client.y + client.cy / 2)));
    std::vector<unsigned long> arrow;
    ASSERT_TRUE(WaitFor([&] {
        arrow = screen.CursorPixels();
        return !arrow.empty() && screen.CursorPixels() == arrow;
    }));

    WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, SPTR_WAIT, FALSE));
    // The long operation: this thread does nothing else until another
    // client of the server has seen the pointer change (or a deadline only
    // a fault reaches).
    std::atomic<bool> fWaitShown{false};
    std::thread look([&] {
        Screen other;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(desk::kWaitSeconds);
        while (std::chrono::steady_clock::now() < end && !fWaitShown) {
            std::vector<unsigned long> now = other.CursorPixels();
            fWaitShown = !now.empty() && now != arrow;
            if (!fWaitShown)
                usleep(20000);
        }
    });
    look.join();
    EXPECT_TRUE(fWaitShown) << "the wait pointer was not on the screen while the thread was busy";

    WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE));
    EXPECT_TRUE(WaitFor([&] { return screen.CursorPixels() == arrow; }));
    WinDestroyWindow(hwndFrame);
}

}  // namespace
