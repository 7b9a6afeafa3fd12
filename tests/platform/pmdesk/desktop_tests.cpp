// The windowing layer under a real X server and window manager: the wait
// pointer set before a long operation is on the screen while the operation
// blocks, and the installer's help window opens beside the installer, not
// over its fields.
#include <gtest/gtest.h>

#include "install/install.h"
#include "pm/pm.h"
#include "pm/pm_test.h"
#include "resources/install_res.h"

// Last: Xlib's macros (None, True, Status) would rename the others' names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kScreenCx = 1280, kScreenCy = 1024;

// Xvfb and openbox on a display of their own for the whole program.
class Desktop {
public:
    bool Start()
    {
        for (int n = 90; n < 120; n++) {
            std::string sock = "/tmp/.X11-unix/X" + std::to_string(n), lock = "/tmp/.X" + std::to_string(n) + "-lock";
            struct stat st;
            if (stat(sock.c_str(), &st) == 0 || stat(lock.c_str(), &st) == 0)
                continue;
            display = ":" + std::to_string(n);
            std::string screen = std::to_string(kScreenCx) + "x" + std::to_string(kScreenCy) + "x24";
            xvfb = Spawn({"Xvfb", display, "-screen", "0", screen, "-nolisten", "tcp"});
            if (WaitFor([&] { return Alive(xvfb) && Connects(); }, [&] { return !Alive(xvfb); }))
                break;
            Stop();
        }
        if (!xvfb)
            return false;
        setenv("DISPLAY", display.c_str(), 1);
        wm = Spawn({"openbox"});
        return WaitFor([&] { return HasWindowManager(); }, [&] { return !Alive(wm); });
    }
    void Stop()
    {
        for (pid_t *p : {&wm, &xvfb})
            if (*p > 0) {
                kill(*p, SIGTERM);
                waitpid(*p, nullptr, 0);
                *p = 0;
            }
    }
    std::string display;

private:
    static pid_t Spawn(const std::vector<std::string> &args)
    {
        pid_t pid = fork();
        if (pid == 0) {
            std::vector<char *> argv;
            for (const std::string &a : args)
                argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        return pid;
    }
    static bool Alive(pid_t pid) { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }
    // Polls the server's state until it is reached, the process gave up, or
    // a generous deadline that only a broken set-up reaches passed.
    template <class Ready, class Failed>
    static bool WaitFor(Ready ready, Failed failed)
    {
        for (auto end = Clock::now() + std::chrono::seconds(60); Clock::now() < end;) {
            if (ready())
                return true;
            if (failed())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    bool Connects() const
    {
        Display *d = XOpenDisplay(display.c_str());
        if (d)
            XCloseDisplay(d);
        return d != nullptr;
    }
    bool HasWindowManager() const
    {
        Display *d = XOpenDisplay(display.c_str());
        if (!d)
            return false;
        Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True), type;
        int format;
        unsigned long n = 0, after;
        unsigned char *data = nullptr;
        bool ok = check != None &&
                  XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &n, &after, &data) ==
                      Success &&
                  n == 1;
        if (data)
            XFree(data);
        XCloseDisplay(d);
        return ok;
    }
    pid_t xvfb = 0, wm = 0;
};

Desktop gDesktop;

std::vector<unsigned long> CursorPixels(Display *d)
{
    std::vector<unsigned long> v;
    if (XFixesCursorImage *c = XFixesGetCursorImage(d)) {
        v.assign(c->pixels, c->pixels + size_t(c->width) * c->height);
        XFree(c);
    }
    return v;
}

// Where the server shows a top-level window of that title: the rectangle of
// its window manager's frame (or of the window itself when it has none), in
// screen coordinates from the top left; false while it is not viewable.
bool ScreenRectOf(Display *d, const std::string &title, XRectangle *pr, Window w = 0)
{
    if (!w)
        w = DefaultRootWindow(d);
    char *name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        bool match = title == name;
        XFree(name);
        XWindowAttributes wa;
        if (match && XGetWindowAttributes(d, w, &wa) && wa.map_state == IsViewable) {
            // Up to the window that the root holds: the frame.
            Window top = w, root, parent, *kids = nullptr;
            unsigned n;
            while (XQueryTree(d, top, &root, &parent, &kids, &n) && parent != root) {
                if (kids)
                    XFree(kids);
                top = parent;
            }
            if (kids)
                XFree(kids);
            XWindowAttributes fa;
            XGetWindowAttributes(d, top, &fa);
            *pr = XRectangle{short(fa.x), short(fa.y), (unsigned short)(fa.width + 2 * fa.border_width),
                             (unsigned short)(fa.height + 2 * fa.border_width)};
            return true;
        }
    }
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    bool found = false;
    if (XQueryTree(d, w, &root, &parent, &kids, &n))
        for (unsigned i = 0; i < n && !found; i++)
            found = ScreenRectOf(d, title, pr, kids[i]);
    if (kids)
        XFree(kids);
    return found;
}

bool Meet(const XRectangle &a, const XRectangle &b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Runs the program's loop (Qt's events and the posted messages) until the
// condition holds or a deadline that only a fault reaches.
template <class F>
bool PumpUntil(F done)
{
    for (auto end = Clock::now() + std::chrono::seconds(30); Clock::now() < end;) {
        PmPumpMessages();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class DesktopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        PmSetProgramResources(&resInstaller);
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
    }
    static HAB hab;
    static HMQ hmq;
};
HAB DesktopTest::hab;
HMQ DesktopTest::hmq;

// The wait pointer that a long operation sets (WinSetPointer, then the work
// on the window thread) is on the screen while the work blocks the thread,
// and the arrow comes back after it.
TEST_F(DesktopTest, WaitPointerIsOnTheScreenWhileTheThreadBlocks)
{
    Display *d = XOpenDisplay(gDesktop.display.c_str());
    ASSERT_TRUE(d);
    int ev, err;
    ASSERT_TRUE(XFixesQueryExtension(d, &ev, &err));
    WinRegisterClass(hab, "QmPointerClient", WinDefWindowProc, 0, 0);
    ULONG fl = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER;
    HWND hwndClient = NULLHANDLE;
    HWND hwndFrame = WinCreateStdWindow(HWND_DESKTOP, 0, &fl, "QmPointerClient", "Pointer", 0, NULLHANDLE, 1, &hwndClient);
    ASSERT_TRUE(hwndFrame);
    WinSetWindowPos(hwndFrame, HWND_TOP, 100, 300, 400, 300, SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE);
    WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE));
    // The pointer over the client, once the window is on the screen.
    ASSERT_TRUE(PumpUntil([&] {
        XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, 300, kScreenCy - 450);
        Window root, child;
        int rx, ry, wx, wy;
        unsigned mask;
        XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask);
        return PmIsListed(hwndFrame) && child != None;
    }));
    std::vector<unsigned long> arrow;
    ASSERT_TRUE(PumpUntil([&] {
        arrow = CursorPixels(d);
        return !arrow.empty() && CursorPixels(d) == arrow;
    }));

    WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, SPTR_WAIT, FALSE));
    // The long operation: this thread does nothing else until another
    // client of the server has seen the pointer change (or a deadline only
    // a fault reaches).
    std::atomic<bool> fWaitShown{false};
    std::thread look([&] {
        Display *d2 = XOpenDisplay(gDesktop.display.c_str());
        for (auto end = Clock::now() + std::chrono::seconds(20); d2 && Clock::now() < end && !fWaitShown;) {
            std::vector<unsigned long> now = CursorPixels(d2);
            fWaitShown = !now.empty() && now != arrow;
            if (!fWaitShown)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (d2)
            XCloseDisplay(d2);
    });
    look.join();
    EXPECT_TRUE(fWaitShown) << "the wait pointer was not on the screen while the thread was busy";

    WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE));
    EXPECT_TRUE(PumpUntil([&] { return CursorPixels(d) == arrow; }));
    WinDestroyWindow(hwndFrame);
    XCloseDisplay(d);
}

// On a 1280 x 1024 screen the installer's help window opens beside the
// installer's window, within the screen, and covers none of it: not its
// fields, not its Help button.
TEST_F(DesktopTest, InstallersHelpWindowLeavesTheInstallerUncovered)
{
    PmSetMessageBoxAnswerer([](const PmMsgBoxCall &) { return ULONG(MBID_OK); });
    WinRegisterClass(hab, "CLIENT", InstallerClientWndProc, 0, 0);
    WinLoadString(hab, NULLHANDLE, STR_INSTALLTITLE, sizeof(szInstallTitle), szInstallTitle);
    ULONG fl = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINBUTTON | FCF_MAXBUTTON | FCF_SHELLPOSITION |
               FCF_TASKLIST | FCF_ICON;
    hwndInstallFrame = WinCreateStdWindow(HWND_DESKTOP, 0, &fl, "CLIENT", szInstallTitle, 0, NULLHANDLE,
                                          FRAME_INSTALLER, &hwndInstallClient);
    ASSERT_TRUE(hwndInstallFrame);
    std::string lib = std::string(QM_SOURCE_DIR) + "/resources/QM_NSTLL.hlp";
    HELPINIT hinit = {};
    hinit.cb = sizeof(HELPINIT);
    hinit.phtHelpTable = PMHELPTABLE_FROM_ID(HELPTABLE_INSTALL);
    hinit.pszHelpWindowTitle = (PSZ) "Quillmar/2 Installation Help";
    hinit.pszHelpLibraryName = (PSZ)lib.c_str();
    HWND hwndHelpInst = WinCreateHelpInstance(hab, &hinit);
    ASSERT_TRUE(hwndHelpInst);
    ASSERT_TRUE(WinAssociateHelpInstance(hwndHelpInst, hwndInstallFrame));
    OpenInstallDlg(hwndInstallClient);
    ASSERT_TRUE(hwndInstallDlg);
    ASSERT_TRUE(PumpUntil([&] { return PmIsListed(hwndInstallFrame) && PmKeyboardFocus() != NULLHANDLE; }));
    Display *d = XOpenDisplay(gDesktop.display.c_str());
    ASSERT_TRUE(d);
    XRectangle installer;
    ASSERT_TRUE(PumpUntil([&] { return ScreenRectOf(d, szInstallTitle, &installer); }));

    // F1 on a field and the Help button, each as the user gives them.
    struct {
        const char *what;
        std::function<void()> ask;
        USHORT idPanel;
    } asks[] = {
        {"F1 on Install program to", [] { PmPressKey(WinWindowFromID(hwndInstallDlg, IDC_TARGETDIR), VK_F1); }, 25111},
        {"the Help button", [] { PmClickButton(WinWindowFromID(hwndInstallDlg, IDC_INSTALLHELP)); }, 0},
    };
    for (auto &a : asks) {
        SCOPED_TRACE(a.what);
        a.ask();
        // Shown, framed and placed: the same on the server twice running.
        XRectangle help = {}, last = {};
        ASSERT_TRUE(PumpUntil([&] {
            last = help;
            return ScreenRectOf(d, "Quillmar/2 Installation Help", &help) && help.width > 0 && help.x == last.x &&
                   help.y == last.y && help.width == last.width && help.height == last.height;
        }));
        if (a.idPanel)
            EXPECT_EQ(PmLastHelpPanel(), a.idPanel);
        EXPECT_GE(help.x, 0);
        EXPECT_GE(help.y, 0);
        EXPECT_LE(help.x + help.width, kScreenCx);
        EXPECT_LE(help.y + help.height, kScreenCy);
        EXPECT_FALSE(Meet(help, installer)) << "help at " << help.x << "," << help.y << " " << help.width << "x"
                                            << help.height << ", installer at " << installer.x << "," << installer.y
                                            << " " << installer.width << "x" << installer.height;
        EXPECT_GE(help.width, 320);
        EXPECT_GE(help.height, 240);
        PmHelpWindowTypeKey(VK_ESC);
        EXPECT_TRUE(PumpUntil([&] { return !ScreenRectOf(d, "Quillmar/2 Installation Help", &help); }));
    }
    XCloseDisplay(d);
    WinDestroyHelpInstance(hwndHelpInst);
    WinDestroyWindow(hwndInstallFrame);
    hwndInstallFrame = hwndInstallClient = hwndInstallDlg = NULLHANDLE;
    PmSetMessageBoxAnswerer(nullptr);
}

}  // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("QM_TEST_OUT", QM_BINARY_DIR "/test-out", 0);
    if (!gDesktop.Start()) {
        gDesktop.Stop();
        fprintf(stderr, "could not start Xvfb and openbox\n");
        return 1;
    }
    int rc = RUN_ALL_TESTS();
    gDesktop.Stop();
    return rc;
}
