// The installer's window on a desktop with a window manager: the About...
// that the program adds to the frame's system menu reaches its client, each
// progress text is on the screen while the procedure pauses on the window
// thread, and the help window opens beside the installer, not over its
// fields.
#include "desktop.h"
#include "help.h"
#include "installer.h"
#include "recorder.h"

#include "dos/dos_test.h"
#include "install/install.h"
#include "pm/pm.h"
#include "pm/pm_test.h"
#include "resources/install_res.h"
#include "resources/quillmar_res.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using desk::Rect;
using desk::Screen;
using desk::WaitFor;

class InstallerDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        PmSetProgramResources(&resInstaller);
        WinRegisterClass(hab, "CLIENT", InstallerClientWndProc, 0, 0);
        program = std::make_unique<desk::ProgramThread>();
        // The kit on D:, the program's disk and the OS/2 drive C:.
        before = fs::current_path();
        std::string tmpl = std::string(getenv("QM_TEST_OUT")) + "/desktop-installXXXXXX";
        root = mkdtemp(tmpl.data());
        fs::create_directories(root + "/D");
        for (const char *f : {"Quillmar.EXE", "Quillmar.HLP", "Quillmar.ICO", "LEAD52.DLL"})
            std::ofstream(root + "/D/" + f) << "bytes of " << f;
        fs::create_directories(root + "/C/OS2/BOOT");
        std::ofstream(root + "/C/CONFIG.SYS") << "SET PATH=C:\\OS2;\r\n\x1a";
        dos::test::SetDriveMap({{'D', root + "/D"}, {'C', root + "/C"}}, 'D');
        setenv("XDG_DATA_HOME", (root + "/xdg").c_str(), 1);
        PmSetMessageBoxAnswerer([this](const PmMsgBoxCall &box) {
            boxes.push_back(box.title);
            return ULONG(MBID_OK);
        });
        ASSERT_NO_FATAL_FAILURE(OpenInstaller());
        xFrame = PmDesktopWindowId(hwndInstallFrame);
        ASSERT_TRUE(WaitFor([&] { return screen.Viewable(xFrame) && screen.ActiveWindow() == xFrame; }));
    }
    void TearDown() override
    {
        recorder.Clear();
        dos::test::SetClock({}, {});
        if (hwndInstallFrame)
            WinDestroyWindow(hwndInstallFrame);
        hwndInstallFrame = hwndInstallClient = hwndInstallDlg = NULLHANDLE;
        program.reset();
        PmSetMessageBoxAnswerer(nullptr);
        PmSetProgramResources(&resQuillmar);
        dos::test::ResetDriveState();
        WinDestroyMsgQueue(hmq);
        std::error_code ec;
        fs::current_path(before, ec);
        fs::remove_all(root, ec);
    }

    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
    fs::path before;
    std::string root;
    std::vector<std::string> boxes;
    Screen screen;
    Recorder recorder;
    std::unique_ptr<desk::ProgramThread> program;
    unsigned long xFrame = 0;
};

// About... at the end of the frame's system menu, chosen on the desktop,
// reaches the client, which shows the About box.
TEST_F(InstallerDesktop, TheSystemMenusAboutReachesTheClient)
{
    recorder.Watch(hwndInstallClient);
    std::vector<unsigned long> before = screen.Popups();
    unsigned long xAbout = 0;
    desk::User user({
        // Up from no item is the last one: About....
        {"the system menu opens", [&](Screen &s) { return s.NewPopup(before) != 0; },
         [](Screen &) { desk::Xdotool("key Up Return"); }},
        {"the About box opens over the installer",
         [&](Screen &s) {
             unsigned long a = s.ActiveWindow();
             if (!a || a == xFrame || !s.Viewable(a) || s.TransientFor(a) != xFrame)
                 return false;
             xAbout = a;
             return true;
         },
         [](Screen &) { desk::Xdotool("key Return"); }},
        {"the About box closes", [&](Screen &s) { return !s.Viewable(xAbout); }, [](Screen &) {}},
    });
    Rect sys;
    ASSERT_TRUE(desk::ScreenRectOf(screen, WinWindowFromID(hwndInstallFrame, FID_SYSMENU), &sys));
    desk::ClickAt(sys.x + sys.cx / 2, sys.y + sys.cy / 2);
    EXPECT_TRUE(WaitFor([&] { return user.StepsDone() == 3 || !user.Failed().empty(); }));
    user.Join();
    EXPECT_EQ(user.Failed(), "");
    EXPECT_EQ(recorder.Commands(hwndInstallClient, WM_SYSCOMMAND), std::vector<USHORT>{CMD_INSTALLABOUT});
}

// Install pauses after each progress text on the window thread; during each
// pause the screen shows the text as the window draws it.
TEST_F(InstallerDesktop, EachProgressTextIsOnTheScreenDuringItsPause)
{
    struct Pause {
        std::string text;
        bool shown;
    };
    std::vector<Pause> pauses;
    dos::test::SetClock({}, [&](ULONG) {
        // The window thread is in its pause here: nothing but what was
        // painted before it can be on the screen.
        HWND hwndStatus = WinWindowFromID(hwndInstallDlg, IDC_INSTALLSTATUS);
        CHAR sz[200] = "";
        WinQueryWindowText(hwndStatus, sizeof sz, sz);
        std::vector<ULONG> drawn;
        LONG cx, cy;
        Rect r;
        bool shown = false;
        bool wait = pauses.empty() || pauses.back().shown;  // one failure is enough
        if (PmRenderWindow(hwndStatus, &drawn, &cx, &cy) && desk::ScreenRectOf(screen, hwndStatus, &r)) {
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(wait ? desk::kWaitSeconds : 0);
            while (!(shown = desk::Differences(screen.Pixels(r), drawn) == 0) && std::chrono::steady_clock::now() < until)
                usleep(10000);
        }
        pauses.push_back({sz, shown});
    });
    Rect install;
    ASSERT_TRUE(desk::ScreenRectOf(screen, WinWindowFromID(hwndInstallDlg, DID_OK), &install));
    desk::ClickAt(install.x + install.cx / 2, install.y + install.cy / 2);
    EXPECT_TRUE(WaitFor([&] { return std::find(boxes.begin(), boxes.end(), "INSTALL STATUS") != boxes.end(); }));
    EXPECT_GE(pauses.size(), 4u);
    for (const Pause &p : pauses) {
        SCOPED_TRACE(p.text);
        EXPECT_TRUE(p.shown);
    }
}

// Whether two rectangles on the screen overlap.
bool Meet(const Rect &a, const Rect &b)
{
    return a.x < b.x + b.cx && b.x < a.x + a.cx && a.y < b.y + b.cy && b.y < a.y + a.cy;
}

// On a 1280 x 1024 screen the installer's help window opens beside the
// installer's window, within the screen, and covers none of it: not its
// fields, not its Help button.
TEST_F(InstallerDesktop, InstallersHelpWindowLeavesTheInstallerUncovered)
{
    static_assert(desk::kScreenCx == 1280 && desk::kScreenCy == 1024);
    // The help library on the kit's drive, beside the installer.
    fs::copy_file(QM_SOURCE_DIR "/resources/QM_NSTLL.hlp", root + "/D/QM_NSTLL.HLP");
    HWND hwndHelpInst = CreateInstallerHelp(hab, "D:\\QM_NSTLL.HLP");
    ASSERT_TRUE(hwndHelpInst);
    ASSERT_TRUE(WinAssociateHelpInstance(hwndHelpInst, hwndInstallFrame));
    ASSERT_TRUE(WaitFor([&] { return PmIsListed(hwndInstallFrame) && PmKeyboardFocus() != NULLHANDLE; }));
    Rect installer;
    ASSERT_TRUE(WaitFor([&] { return screen.FrameRect(xFrame, &installer); }));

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
        Rect help, last;
        ASSERT_TRUE(WaitFor([&] {
            last = help;
            unsigned long xHelp = screen.FindTitled("Quillmar/2 Installation Help");
            return screen.FrameRect(xHelp, &help) && help.cx > 0 && help == last;
        }));
        if (a.idPanel) {
            EXPECT_EQ(PmLastHelpPanel(), a.idPanel);
        }
        EXPECT_GE(help.x, 0);
        EXPECT_GE(help.y, 0);
        EXPECT_LE(help.x + help.cx, desk::kScreenCx);
        EXPECT_LE(help.y + help.cy, desk::kScreenCy);
        EXPECT_FALSE(Meet(help, installer)) << "help at " << help.x << "," << help.y << " " << help.cx << "x"
                                            << help.cy << ", installer at " << installer.x << "," << installer.y
                                            << " " << installer.cx << "x" << installer.cy;
        EXPECT_GE(help.cx, 320);
        EXPECT_GE(help.cy, 240);
        PmHelpWindowTypeKey(VK_ESC);
        EXPECT_TRUE(WaitFor([&] { return !screen.FindTitled("Quillmar/2 Installation Help"); }));
    }
    WinDestroyHelpInstance(hwndHelpInst);
}

}  // namespace
