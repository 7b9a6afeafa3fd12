// Folders as a user on Linux has them: deep, long, at a drive's root, with
// any character in their names; and the help for the field in use.
#include "install/install.h"
#include "install_fixture.h"
#include "../support/help.h"

#include "dos/dos.h"
#include "dos/dos_test.h"
#include "pm/pm.h"
#include "pm/pm_test.h"
#include "resources/install_res.h"
#include "shell/shell.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

const char *const kSuccess = "Successfully completed.  Make sure the scanner is ON, then shut down system and re-boot.";

// The installer started in its kit's folder, more than 100 characters deep:
// the source is shown whole, the driver folder found, and the install runs.
TEST_F(InstallerTest, AKitInADeepFolderIsFoundWholeAndInstalls)
{
    ScratchDrives d("DC");
    const std::string rel = "home\\someone\\projects\\scanning\\quillmar-linux-checkout\\build-relwithdebinfo-for-this-machine\\install-kit";
    ASSERT_GT(rel.size(), 100u);
    LayOut(d, {});
    for (const std::string &f : kKit)
        d.Write('D', rel + "\\" + f, "bytes of " + f);
    d.SetCurrentDir("\\" + rel);
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(Text(IDC_SOURCEDIR), "D:\\" + rel);
    EXPECT_EQ(Text(IDC_DRIVERDIR), "C:\\OS2\\BOOT");
    EXPECT_TRUE(Checked(IDC_INSTALLDRIVER));
    EXPECT_EQ(dos::CurrentOs2Dir(), "D:\\" + rel);  // the probes put the current folder back

    Boxes boxes;
    Install();
    ASSERT_EQ(boxes.Titles(), std::vector<std::string>{"INSTALL STATUS"});
    EXPECT_EQ(boxes.shown[0].text, kSuccess);
    for (const char *f : {"Quillmar.EXE", "Quillmar.HLP", "LEAD52.DLL"})
        EXPECT_EQ(d.Read('C', std::string("Quillmar/") + f), std::string("bytes of ") + f) << f;
    EXPECT_EQ(d.Read('C', "OS2/BOOT/SCANHP1D.SYS"), "bytes of SCANHP1D.SYS");
}

// Folders typed into the fields reach the install whole, up to what the
// buffers that read them hold.
TEST_F(InstallerTest, TypedFoldersReachTheInstallWhole)
{
    ScratchDrives d("DC");
    LayOut(d, kKit);
    fs::create_directories(d.Host('C', "Users folder/Programs for scanning and copying"));
    fs::create_directories(d.Host('C', "Drivers for the scanners of this machine"));
    ASSERT_NO_FATAL_FAILURE(Open());
    const std::string target = "C:\\Users folder\\Programs for scanning and copying\\Quillmar for Linux";
    const std::string drivers = "C:\\Drivers for the scanners of this machine\\ScanJet";
    PmTypeIntoEntry(WinWindowFromID(hwndInstallDlg, IDC_TARGETDIR), target.c_str());
    PmTypeIntoEntry(WinWindowFromID(hwndInstallDlg, IDC_DRIVERDIR), drivers.c_str());
    EXPECT_EQ(Text(IDC_TARGETDIR), target);
    EXPECT_EQ(Text(IDC_DRIVERDIR), drivers);

    Boxes boxes;
    Install();
    ASSERT_EQ(boxes.Titles(), std::vector<std::string>{"INSTALL STATUS"});
    EXPECT_EQ(d.Read('C', "Users folder/Programs for scanning and copying/Quillmar for Linux/Quillmar.EXE"),
              "bytes of Quillmar.EXE");
    EXPECT_EQ(d.Read('C', "Drivers for the scanners of this machine/ScanJet/SCANHP1D.SYS"), "bytes of SCANHP1D.SYS");
    const std::string config = d.Read('C', "CONFIG.SYS");
    EXPECT_NE(config.find("SET PATH=C:\\OS2;C:\\OS2\\SYSTEM;" + target + ";\r\n"), std::string::npos) << config;
    EXPECT_NE(config.find("DEVICE=" + drivers + "\\SCANHP1D.SYS\r\n"), std::string::npos) << config;

    // The field takes as much as its buffer holds, and no more.
    const std::string longest = "C:\\" + std::string(300, 'x');
    PmTypeIntoEntry(WinWindowFromID(hwndInstallDlg, IDC_SOURCEDIR), longest.c_str());
    EXPECT_EQ(Text(IDC_SOURCEDIR), longest.substr(0, INSTALL_PATH_MAX - 1));
}

// "D:" is the drive's root wherever the drive's current folder is: the
// second install from D: into D:\Prog (which makes D:\Prog the current
// folder of D:) copies the kit again, and boxes name the kit's files.
TEST_F(InstallerTest, AKitAtADriveRootInstallsAgain)
{
    ScratchDrives d("DC");
    LayOut(d, kKit);
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(Text(IDC_SOURCEDIR), "D:");
    SetText(IDC_TARGETDIR, "D:\\Prog");
    Boxes boxes;
    boxes.answers["WARNING"] = MBID_YES;
    Install();
    d.Write('D', "Quillmar.EXE", "a newer Quillmar.EXE");
    WinEnableControl(hwndInstallDlg, DID_OK, TRUE);
    Install();
    ASSERT_EQ(boxes.Titles(), (std::vector<std::string>{"INSTALL STATUS", "WARNING", "INSTALL STATUS"}));
    EXPECT_EQ(boxes.shown[2].text, kSuccess);
    EXPECT_EQ(d.Read('D', "Prog/Quillmar.EXE"), "a newer Quillmar.EXE");
    EXPECT_EQ(d.Read('D', "Prog/LEAD52.DLL"), "bytes of LEAD52.DLL");

    WinEnableControl(hwndInstallDlg, DID_OK, TRUE);
    boxes.shown.clear();
    dos::test::InjectFailure("DosCopy", ERROR_DISK_FULL);
    Install();
    ASSERT_EQ(boxes.Titles(), (std::vector<std::string>{"WARNING", "FATAL ERROR", "INSTALL STATUS"}));
    EXPECT_EQ(boxes.shown[1].text, "Error copying D:\\Quillmar.EXE file: return code = 112");
}

std::string ReadHost(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

std::string Quoted(const std::string &s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The desktop entry is valid and GLib's launcher starts the installed
// program in its folder, whatever characters the folder's name holds.
TEST_F(InstallerTest, TheDesktopEntryStartsTheProgramFromAnyFolder)
{
    for (const char *name : {"Scan;Tools", "100% Scans", "Caret^Folder", "It's `x` $HOME & more"}) {
        SCOPED_TRACE(name);
        ScratchDrives d("DC");
        LayOut(d, kKit);
        // The program: a script that says where and as what it was started.
        const std::string marker = d.Host(0, "started.txt");
        d.Write('D', "Quillmar.EXE", "#!/bin/sh\n{ pwd; echo \"$0\"; } > " + Quoted(marker) + "\n");
        chmod(d.Host('D', "Quillmar.EXE").c_str(), 0755);
        ASSERT_NO_FATAL_FAILURE(Open());
        SetText(IDC_TARGETDIR, (std::string("C:\\") + name).c_str());
        Boxes boxes;
        Install();
        ASSERT_EQ(boxes.Titles(), std::vector<std::string>{"INSTALL STATUS"});
        EXPECT_EQ(boxes.shown[0].text, kSuccess);

        const std::string entry = shell::DesktopEntryPath("Quillmar/2");
        const std::string text = ReadHost(entry);
        const std::string folder = fs::canonical(d.Host('C', name)).string();
        EXPECT_NE(text.find("\nPath=" + folder + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\nIcon=" + folder + "/Quillmar.ICO\n"), std::string::npos) << text;
        EXPECT_EQ(system(("desktop-file-validate " + Quoted(entry)).c_str()), 0) << text;
        ASSERT_EQ(system(("gio launch " + Quoted(entry)).c_str()), 0) << text;
        // The launcher starts the program on its own; wait until it has run.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (ReadHost(marker).find('\n', ReadHost(marker).find('\n') + 1) == std::string::npos &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(ReadHost(marker), folder + "\n" + folder + "/Quillmar.EXE\n") << text;
        WinDestroyWindow(hwndInstallFrame);
        hwndInstallFrame = NULLHANDLE;
    }
}

// The Help button shows the help for the field that has the focus, as F1
// in that field does.
TEST_F(InstallerTest, HelpIsForTheFieldThatHasTheFocus)
{
    ScratchDrives d("DC");
    LayOut(d, kKit);
    d.Write('D', "QM_NSTLL.HLP", ReadHost(QM_SOURCE_DIR "/resources/QM_NSTLL.hlp"));
    ASSERT_NO_FATAL_FAILURE(Open());
    ULONG ulReturnCode = 0;
    HWND hwndHelp = CreateInstallerHelp(hab, "D:\\QM_NSTLL.HLP", &ulReturnCode);
    ASSERT_TRUE(hwndHelp);
    ASSERT_EQ(ulReturnCode, 0u);
    ASSERT_TRUE(WinAssociateHelpInstance(hwndHelp, hwndInstallFrame));
    const struct {
        ULONG id;
        USHORT panel;
    } fields[] = {{IDC_SOURCEDIR, 25110}, {IDC_TARGETDIR, 25111}, {IDC_DRIVERDIR, 25112}, {IDC_DRIVERLIST, 25116},
                  {IDC_CREATEICON, 25117}, {IDC_OS2DRIVE, 25119}, {DID_OK, 25120}};
    for (const auto &f : fields) {
        SCOPED_TRACE(f.id);
        HWND hwnd = WinWindowFromID(hwndInstallDlg, f.id);
        WinSetFocus(HWND_DESKTOP, hwnd);
        PmClickButton(WinWindowFromID(hwndInstallDlg, IDC_INSTALLHELP));
        PmPumpMessages();
        EXPECT_EQ(PmLastHelpPanel(), f.panel);
        WinSendMsg(hwndHelp, HM_DISMISS_WINDOW, MPVOID, MPVOID);
        PmPressKey(hwnd, VK_F1);
        PmPumpMessages();
        EXPECT_EQ(PmLastHelpPanel(), f.panel);
        WinSendMsg(hwndHelp, HM_DISMISS_WINDOW, MPVOID, MPVOID);
    }
    WinAssociateHelpInstance(NULLHANDLE, hwndInstallFrame);
    WinDestroyHelpInstance(hwndHelp);
}

}  // namespace
