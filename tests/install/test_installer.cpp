// The install dialog and the install procedure, on scratch drives: A: holds
// the kit, C: is the program's disk and the OS/2 drive.
#include "install/configsys.h"
#include "install/install.h"
#include "install_fixture.h"
#include "../support/keyboard.h"

#include "common/common.h"
#include "dos/dos.h"
#include "pm/pm.h"
#include "pm/pm_test.h"
#include "resources/install_res.h"
#include "shell/shell.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

// Drives the installer's dialog through window messages, then compares the files, CONFIG.SYS, the
// message boxes and the desktop entry with fixed expectations. The tests that install lay out the
// kit, open the dialog, adjust fields or answers, run the install and read the drives back. The
// kit must be in place before the dialog opens, because the source folder and the driver controls
// are settled from what is found then. The dialog's window handles are globals, so a loop that
// opens it again first destroys the frame and clears its handle. The last tests cover the system
// menu, the keyboard and a start without the help library.
TEST_F(InstallerTest, OpensWithTheSourceFoundAndTheDefaultsShown)
{
    ScratchDrives d("DC");
    LayOut(d, kKit);
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(Text(IDC_SOURCEDIR), "D:");
    EXPECT_EQ(Text(IDC_TARGETDIR), "C:\\Quillmar");
    EXPECT_EQ(Text(IDC_DRIVERDIR), "C:\\OS2\\BOOT");
    EXPECT_EQ(Text(IDC_OS2DRIVE), "C:");
    EXPECT_EQ(Text(IDC_INSTALLSTATUS), " Make any changes, then select Install.");
    CHAR szRow[80] = "";
    // The list gives the selection as an index, and the text is then asked for by that index, with
    // the buffer's size to bound the copy.
    SHORT iRow = SHORT1FROMMR(WinSendDlgItemMsg(hwndInstallDlg, IDC_DRIVERLIST, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), 0));
    WinSendDlgItemMsg(hwndInstallDlg, IDC_DRIVERLIST, LM_QUERYITEMTEXT, MPFROM2SHORT(iRow, sizeof(szRow)), MPFROMP(szRow));
    EXPECT_EQ(iRow, 0);
    EXPECT_STREQ(szRow, "ScanJet II, 3, 4 series with HP SCSI Card");
    // Other tests select drivers by row number, so the order of the rows matters as much as their
    // count: row 1 must lead to SCANOS2D.SYS and row 2 to SCANJET.SYS.
    EXPECT_EQ(SHORT1FROMMR(WinSendDlgItemMsg(hwndInstallDlg, IDC_DRIVERLIST, LM_QUERYITEMCOUNT, 0, 0)), 4);
    for (ULONG id : {IDC_INSTALLPROGRAM, IDC_INSTALLDRIVER, IDC_MODIFYCONFIG, IDC_CREATEICON}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(Checked(id));
        EXPECT_TRUE(Enabled(id));
    }
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), WinWindowFromID(hwndInstallDlg, IDC_TARGETDIR));
    // The picture goes to the folder named by QM_TEST_OUT, which must be set in the environment
    // before this test runs.
    BOOL fGrabbed = PmGrabWindow(hwndInstallFrame, (std::string(getenv("QM_TEST_OUT")) + "/installer.png").c_str());
    EXPECT_TRUE(fGrabbed);
}

// The boxes start ticked and a click toggles, so each step builds on the state the one before it
// left. Moving a click changes what the later lines must expect.
TEST_F(InstallerTest, CheckBoxesCoupleAsTheUserClicksThem)
{
    ScratchDrives d("DC");
    LayOut(d, kKit);
    ASSERT_NO_FATAL_FAILURE(Open());
    Click(IDC_INSTALLDRIVER);  // off: list, folder and CONFIG.SYS go with it
    EXPECT_FALSE(Enabled(IDC_DRIVERLIST));
    EXPECT_FALSE(Enabled(IDC_DRIVERDIR));
    EXPECT_FALSE(Checked(IDC_MODIFYCONFIG));
    EXPECT_FALSE(Enabled(IDC_MODIFYCONFIG));
    Click(IDC_INSTALLDRIVER);
    EXPECT_TRUE(Checked(IDC_MODIFYCONFIG));
    EXPECT_TRUE(Enabled(IDC_MODIFYCONFIG));
    Click(IDC_INSTALLPROGRAM);
    EXPECT_FALSE(Enabled(IDC_SOURCEDIR));
    EXPECT_TRUE(Enabled(IDC_TARGETDIR));  // the icon still needs it
    // The program box is already off, so clearing the icon box leaves nothing that needs the
    // target folder.
    Click(IDC_CREATEICON);
    EXPECT_FALSE(Enabled(IDC_TARGETDIR));
    // The icon box is still off here, so the program box alone has to bring back both folders.
    Click(IDC_INSTALLPROGRAM);
    EXPECT_TRUE(Enabled(IDC_SOURCEDIR));
    EXPECT_TRUE(Enabled(IDC_TARGETDIR));
}

// The kit has the three program files but no driver SYS file. The controls must be off from the
// start, with no click, and the two boxes unticked as well as disabled.
TEST_F(InstallerTest, WithoutDriverFilesTheDriverControlsAreOff)
{
    ScratchDrives d("DC");
    LayOut(d, {"Quillmar.EXE", "Quillmar.HLP", "LEAD52.DLL"});
    ASSERT_NO_FATAL_FAILURE(Open());
    for (ULONG id : {IDC_INSTALLDRIVER, IDC_DRIVERLIST, IDC_DRIVERDIR, IDC_MODIFYCONFIG})
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_FALSE(Checked(IDC_INSTALLDRIVER));
    EXPECT_FALSE(Checked(IDC_MODIFYCONFIG));
}

TEST_F(InstallerTest, AFullInstallCopiesEditsConfigSysAndMakesTheDesktopEntry)
{
    ScratchDrives d("DC");
    LayOut(d, kKit);
    ASSERT_NO_FATAL_FAILURE(Open());
    chmod(d.Host('D', "Quillmar.HLP").c_str(), 0444);  // a read-only source file arrives writable
    Boxes boxes;
    Install();
    ASSERT_EQ(boxes.Titles(), std::vector<std::string>{"INSTALL STATUS"});
    EXPECT_EQ(boxes.shown[0].text, "Successfully completed.  Make sure the scanner is ON, then shut down system and re-boot.");
    EXPECT_EQ(Text(IDC_INSTALLSTATUS), " Install completed.  Exit and reboot.");
    // A completed install leaves Exit as the way out. A test that installs twice in one dialog
    // therefore has to enable DID_OK again before the second run.
    EXPECT_FALSE(Enabled(DID_OK));
    EXPECT_FALSE(Enabled(DID_CANCEL));
    EXPECT_TRUE(Enabled(IDC_INSTALLEXIT));

    for (const char *f : {"Quillmar.EXE", "Quillmar.HLP", "Quillmar.ICO", "LEAD52.DLL"})
        EXPECT_EQ(d.Read('C', std::string("Quillmar/") + f), std::string("bytes of ") + f) << f;
    FILESTATUS3 fs;
    ASSERT_EQ(DosQueryPathInfo("C:\\Quillmar\\Quillmar.HLP", FIL_STANDARD, &fs, sizeof(fs)), NO_ERROR);
    EXPECT_EQ(fs.attrFile & FILE_READONLY, 0u);
    EXPECT_TRUE(d.Exists('C', "OS2/BOOT/SCANHP1D.SYS"));
    EXPECT_TRUE(d.Exists('C', "OS2/BOOT/SCANOS2D.SYS"));  // every driver file found goes along

    EXPECT_EQ(d.Read('C', "CONFIG.QM$"), kConfig);
    // The program folder is appended to both PATH and HELP with its own semicolon, the driver
    // block comes after the existing lines, and the Ctrl-Z (0x1a) must be the last byte.
    EXPECT_EQ(d.Read('C', "CONFIG.SYS"),
              "PROTSHELL=C:\\OS2\\PMSHELL.EXE\r\nSET PATH=C:\\OS2;C:\\OS2\\SYSTEM;C:\\Quillmar;\r\n"
              "SET HELP=C:\\OS2\\HELP;C:\\Quillmar;\r\n\r\nREM --- Quillmar/2 ScanJet driver\r\n"
              "DEVICE=C:\\OS2\\BOOT\\SCANHP1D.SYS\r\n\x1a");

    std::ifstream entry(shell::DesktopEntryPath("Quillmar/2"));
    std::string text((std::istreambuf_iterator<char>(entry)), std::istreambuf_iterator<char>());
    // The Linux desktop knows no drive letters, so the entry must hold host paths: this is where
    // C:\Quillmar really lies.
    const std::string folder = d.Host('C', "Quillmar");
    EXPECT_NE(text.find("Name=Quillmar/2\n"), std::string::npos) << text;
    // Exec is a command line, so the program is in double quotes there. Path and Icon are plain
    // values and carry none.
    EXPECT_NE(text.find("Exec=\"" + folder + "/Quillmar.EXE\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Path=" + folder + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Icon=" + folder + "/Quillmar.ICO\n"), std::string::npos) << text;
}

// Between the installs the user adds a driver line of his own and, with an
// editor of another system, a line after the final Ctrl-Z.
TEST_F(InstallerTest, ASecondInstallLeavesOneDriverLineAndBacksUpWhatItChanges)
{
    ScratchDrives d("DC");
    LayOut(d, kKit);
    ASSERT_NO_FATAL_FAILURE(Open());
    Boxes boxes;
    // Just the second install uses this answer: C:\Quillmar does not exist at the first one, so no
    // warning comes up then.
    boxes.answers["WARNING"] = MBID_YES;
    Install();
    EXPECT_EQ(d.Read('C', "CONFIG.QM$"), kConfig);
    std::string edited = d.Read('C', "CONFIG.SYS");
    // The first line, PROTSHELL=C:\OS2\PMSHELL.EXE, is 28 characters long, so find gives 28 and
    // adding 2 steps over CR and LF to offset 30, the start of the second line.
    edited.insert(edited.find("\r\n") + 2, "DEVICE=C:\\MINE\\SJII.SYS /MYOPTS\r\n");
    edited += "SET MYSCANS=C:\\SCANS\n";
    d.Write('C', "CONFIG.SYS", edited);

    WinEnableControl(hwndInstallDlg, DID_OK, TRUE);
    // Another driver than the first time: a SCANHP1D.SYS line left behind would show up as a
    // second DEVICE= line next to the new SCANJET.SYS one.
    WinSendDlgItemMsg(hwndInstallDlg, IDC_DRIVERLIST, LM_SELECTITEM, MPFROMSHORT(2), MPFROMSHORT(TRUE));
    Install();
    ASSERT_EQ(boxes.Titles(), (std::vector<std::string>{"INSTALL STATUS", "WARNING", "INSTALL STATUS"}));
    EXPECT_EQ(boxes.shown[1].text, "Program directory C:\\Quillmar already exists.  Overwrite files?");
    const std::string config = d.Read('C', "CONFIG.SYS");
    EXPECT_EQ(Count(config, "REM --- Quillmar"), 1u);
    EXPECT_EQ(Count(config, "DEVICE="), 1u);  // the old driver lines go, the user's SJII.SYS among them
    EXPECT_EQ(Count(config, "C:\\Quillmar;"), 2u);  // PATH and HELP, once each
    // The line added behind the Ctrl-Z with a bare LF must survive: it now stands before the
    // driver block, ends in CR LF, and the single Ctrl-Z follows everything.
    EXPECT_NE(config.find("\r\nSET HELP=C:\\OS2\\HELP;C:\\Quillmar;\r\nSET MYSCANS=C:\\SCANS\r\n\r\n"
                          "REM --- Quillmar/2 ScanJet driver\r\nDEVICE=C:\\OS2\\BOOT\\SCANJET.SYS\r\n\x1a"),
              std::string::npos)
        << config;
    EXPECT_EQ(Count(config, "\x1a"), 1u);
    // What this install changed, byte for byte, the user's lines with it.
    EXPECT_EQ(d.Read('C', "CONFIG.QM$"), edited);
}

// Installs that stop early or have nothing to do. The order of the steps shows in what is left
// behind: a missing help file stops the install before the program is copied, while a missing
// library, driver, CONFIG.SYS or OS2ASPI.DMD is reported after it.
TEST_F(InstallerTest, ResultsAndTheirBoxes)
{
    // prepare may be null and otherwise changes the opened dialog. titles lists the boxes in
    // order, while lastText is compared with the last one alone, so the text of an earlier error
    // box is not checked. programCopied tells whether Quillmar.EXE reached C: before the install
    // ended.
    struct Case {
        const char *name;
        std::vector<std::string> kit;
        std::function<void(InstallerTest *)> prepare;
        std::map<std::string, ULONG> answers;
        std::vector<std::string> titles;
        std::string lastText;
        bool programCopied;
    } cases[] = {
        {"nothing checked", kKit,
         [](InstallerTest *t) {
             // Three clicks clear four boxes, since the CONFIG.SYS box goes off with the driver
             // box.
             for (ULONG id : {IDC_INSTALLPROGRAM, IDC_INSTALLDRIVER, IDC_CREATEICON})
                 t->Click(id);
         },
         {}, {"INSTALL STATUS"}, "No installation options selected.  Nothing done.", false},
        {"help file missing", {"Quillmar.EXE", "LEAD52.DLL", "SCANHP1D.SYS"}, nullptr, {}, {"INSTALL ERROR"},
         "Quillmar.HLP program file not found in the D: directory.  Change the Install program drive and/or "
         "directory to where the Quillmar.EXE, Quillmar.HLP and LEAD52.DLL files are.  If installing drivers, "
         "make sure the driver SYS files are also in that same directory.",
         false},
        {"library missing", {"Quillmar.EXE", "Quillmar.HLP", "SCANHP1D.SYS"}, nullptr, {}, {"INSTALL ERROR"},
         "LEAD52.DLL program file not found in the D: directory.  Change the Install program drive and/or "
         "directory to where the Quillmar.EXE, Quillmar.HLP and LEAD52.DLL files are.  If installing drivers, "
         "make sure the driver SYS files are also in that same directory.",
         true},
        {"chosen driver missing", {"Quillmar.EXE", "Quillmar.HLP", "LEAD52.DLL", "SCANHP1D.SYS"},
         [](InstallerTest *t) {
             // This kit has SCANHP1D.SYS, which keeps the driver controls on, but not the file
             // that row 3 needs.
             WinSendDlgItemMsg(hwndInstallDlg, IDC_DRIVERLIST, LM_SELECTITEM, MPFROMSHORT(3), MPFROMSHORT(TRUE));
         },
         {}, {"INSTALL ERROR", "INSTALL STATUS"}, "Cancelled or incomplete.", true},
        {"OS/2 drive without CONFIG.SYS", kKit, [](InstallerTest *t) { t->SetText(IDC_OS2DRIVE, "a:"); }, {},
         {"FATAL ERROR", "INSTALL STATUS"}, "Cancelled or incomplete.", true},
        {"other SCSI card without OS2ASPI.DMD", kKit,
         [](InstallerTest *t) {
             // Row 1 needs OS2ASPI.DMD on the OS/2 drive. The same choice succeeds in
             // OtherScsiCardAddsOneBasedevLine, which writes that file to OS2/BOOT first.
             WinSendDlgItemMsg(hwndInstallDlg, IDC_DRIVERLIST, LM_SELECTITEM, MPFROMSHORT(1), MPFROMSHORT(TRUE));
         },
         {}, {"FATAL ERROR", "INSTALL STATUS"}, "Cancelled or incomplete.", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDrives d("DC");
        LayOut(d, c.kit);
        ASSERT_NO_FATAL_FAILURE(Open());
        // Calling an empty std::function throws, so the cases with nullptr are passed over. The
        // step has to follow Open because it works on the dialog's controls.
        if (c.prepare)
            c.prepare(this);
        Boxes boxes;
        boxes.answers = c.answers;
        Install();
        EXPECT_EQ(boxes.Titles(), c.titles);
        // The check of the titles does not end the test when it fails, so the list can be empty
        // here, and back() on an empty vector is undefined.
        if (!boxes.shown.empty())
            EXPECT_EQ(boxes.shown.back().text, c.lastText);
        EXPECT_EQ(d.Exists('C', "Quillmar/Quillmar.EXE"), c.programCopied);
        // Holds for the cases that copied the program too: none of them gets as far as changing
        // CONFIG.SYS.
        EXPECT_EQ(d.Read('C', "CONFIG.SYS"), kConfig);
        // Unlike after a completed install, the button stays on, so the user can correct the
        // fields and try again.
        EXPECT_TRUE(Enabled(DID_OK));
        WinDestroyWindow(hwndInstallFrame);
        hwndInstallFrame = NULLHANDLE;
    }
}

// With the kit on B: instead of D:, the install stops to ask for the second diskette before it
// copies the library. Cancel loses the library but does not undo the driver copied earlier, and
// the result is then reported as incomplete.
TEST_F(InstallerTest, FromDiskettesTheLibraryWaitsForTheSecondOne)
{
    for (ULONG answer : {MBID_OK, MBID_CANCEL}) {
        SCOPED_TRACE(answer);
        ScratchDrives d("BC");
        LayOut(d, kKit, 'B');
        ASSERT_NO_FATAL_FAILURE(Open());
        EXPECT_EQ(Text(IDC_SOURCEDIR), "B:");
        Boxes boxes;
        boxes.answers["Quillmar/2 Install"] = answer;
        Install();
        ASSERT_EQ(boxes.Titles(), (std::vector<std::string>{"Quillmar/2 Install", "INSTALL STATUS"}));
        EXPECT_EQ(boxes.shown[0].text, "Please insert second diskette.");
        EXPECT_EQ(d.Exists('C', "Quillmar/LEAD52.DLL"), answer == MBID_OK);
        EXPECT_TRUE(d.Exists('C', "OS2/BOOT/SCANHP1D.SYS"));  // the driver came before the question
        EXPECT_EQ(boxes.shown[1].text, answer == MBID_OK ? "Successfully completed.  Make sure the scanner is ON, "
                                                           "then shut down system and re-boot."
                                                         : "Cancelled or incomplete.");
        WinDestroyWindow(hwndInstallFrame);
        hwndInstallFrame = NULLHANDLE;
    }
}

// The source is shown as "D:" and the target typed as "d:\", so the two must be recognised as one
// folder despite the case and the final backslash. No overwrite warning may appear, though the
// folder exists.
TEST_F(InstallerTest, SourceAndProgramFolderTheSameCopiesNothing)
{
    ScratchDrives d("DC");
    LayOut(d, kKit);
    ASSERT_NO_FATAL_FAILURE(Open());
    SetText(IDC_TARGETDIR, "d:\\");
    Boxes boxes;
    Install();
    ASSERT_EQ(boxes.Titles(), std::vector<std::string>{"INSTALL STATUS"});
    // PATH gets the folder exactly as typed, lower case and backslash included.
    EXPECT_NE(d.Read('C', "CONFIG.SYS").find("SET PATH=C:\\OS2;C:\\OS2\\SYSTEM;d:\\;"), std::string::npos);
    EXPECT_EQ(d.Read('D', "Quillmar.EXE"), "bytes of Quillmar.EXE");
}

TEST_F(InstallerTest, NoToOverwriteSkipsTheProgramAndTheLibrary)
{
    ScratchDrives d("DC");
    LayOut(d, kKit);
    // This also creates the program folder, which is what brings up the warning, and its content
    // differs from the kit's, so an overwrite would be noticed.
    d.Write('C', "Quillmar/Quillmar.EXE", "old");
    ASSERT_NO_FATAL_FAILURE(Open());
    Boxes boxes;
    boxes.answers["WARNING"] = MBID_NO;
    Install();
    EXPECT_EQ(boxes.Titles(), (std::vector<std::string>{"WARNING", "INSTALL STATUS"}));
    EXPECT_EQ(d.Read('C', "Quillmar/Quillmar.EXE"), "old");
    EXPECT_FALSE(d.Exists('C', "Quillmar/LEAD52.DLL"));
    EXPECT_TRUE(d.Exists('C', "OS2/BOOT/SCANHP1D.SYS"));
    // Declining the overwrite is no cancellation: the driver is still installed and the run counts
    // as completed.
    EXPECT_EQ(Text(IDC_INSTALLSTATUS), " Install completed.  Exit and reboot.");
}

TEST_F(InstallerTest, OtherScsiCardAddsOneBasedevLine)
{
    for (const char *existing : {"", "basedev=os2aspi.dmd\r\n"}) {
        SCOPED_TRACE(existing);
        ScratchDrives d("DC");
        LayOut(d, kKit);
        d.Write('C', "CONFIG.SYS", std::string(existing) + kConfig);
        d.Write('C', "OS2/BOOT/OS2ASPI.DMD", "x");
        ASSERT_NO_FATAL_FAILURE(Open());
        WinSendDlgItemMsg(hwndInstallDlg, IDC_DRIVERLIST, LM_SELECTITEM, MPFROMSHORT(1), MPFROMSHORT(TRUE));
        Boxes boxes;
        Install();
        EXPECT_EQ(boxes.Titles(), std::vector<std::string>{"INSTALL STATUS"});
        std::string config = d.Read('C', "CONFIG.SYS");
        // One spelling is counted in each round: 1 + 0 when the installer adds the line, 0 + 1
        // when the user's lower-case line is already there. A line added beside the user's would
        // give 2.
        EXPECT_EQ(Count(config, "BASEDEV=OS2ASPI.DMD") + Count(config, "basedev=os2aspi.dmd"), 1u) << config;
        EXPECT_NE(config.find("DEVICE=C:\\OS2\\BOOT\\SCANOS2D.SYS\r\n"), std::string::npos);
        WinDestroyWindow(hwndInstallFrame);
        hwndInstallFrame = NULLHANDLE;
    }
}

TEST_F(InstallerTest, SystemMenuEndsWithAbout)
{
    ScratchDrives d("DC");
    LayOut(d, kKit);
    ASSERT_NO_FATAL_FAILURE(Open());
    HWND hwndSys = WinWindowFromID(hwndInstallFrame, FID_SYSMENU);
    // The system menu window is a bar with one item, and the commands are in that item's submenu.
    // The item's id is asked for by position, and MM_QUERYITEM then gives the submenu's handle.
    SHORT idFirst = SHORT1FROMMR(WinSendMsg(hwndSys, MM_ITEMIDFROMPOSITION, MPFROMSHORT(0), MPVOID));
    MENUITEM mi = {};
    ASSERT_TRUE(WinSendMsg(hwndSys, MM_QUERYITEM, MPFROM2SHORT(idFirst, FALSE), MPFROMP(&mi)));
    HWND hwndPull = mi.hwndSubMenu;
    SHORT c = SHORT1FROMMR(WinSendMsg(hwndPull, MM_QUERYITEMCOUNT, 0, 0));
    ASSERT_GE(c, 2);
    // Positions count from 0, so c - 1 is the last item. The check for at least 2 makes sure
    // About... was added to a menu that has other items.
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(hwndPull, MM_ITEMIDFROMPOSITION, MPFROMSHORT(c - 1), 0)), CMD_INSTALLABOUT);
    CHAR sz[40] = "";
    WinSendMsg(hwndPull, MM_QUERYITEMTEXT, MPFROM2SHORT(CMD_INSTALLABOUT, sizeof(sz)), MPFROMP(sz));
    EXPECT_STREQ(sz, "About...");
}

// A window procedure gets no context of the test's own, so the record and the replaced procedure
// are kept in globals.
std::vector<USHORT> gFrameCommands;
PFNWP pfnFrame;
// Notes the command first and then passes every message on unchanged, so the frame behaves as it
// does without the recorder.
MRESULT EXPENTRY RecordFrameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_SYSCOMMAND)
        gFrameCommands.push_back(SHORT1FROMMP(mp1));
    return pfnFrame(hwnd, msg, mp1, mp2);
}

// The install dialog by the keyboard: Tab round its fields and buttons by
// PM's rules, and Shift+Esc opens the window's system menu, whose last item,
// About..., the keyboard chooses.
TEST_F(InstallerTest, KeyboardGoesRoundTheDialogAndReachesAbout)
{
    ScratchDrives d("DC");
    LayOut(d, kKit);
    ASSERT_NO_FATAL_FAILURE(Open());
    WinShowWindow(hwndInstallFrame, TRUE);
    WinSetActiveWindow(HWND_DESKTOP, hwndInstallFrame);
    PmPumpMessages();
    const PMRES_DIALOG *pt = nullptr;
    // Finds the dialog's resource template by its id; the Tab check takes it together with the
    // live window.
    for (ULONG i = 0; i < resInstaller.cDialogs; i++)
        if (resInstaller.aDialogs[i].id == DLG_INSTALL)
            pt = &resInstaller.aDialogs[i];
    ASSERT_TRUE(pt);
    EXPECT_EQ(PmKeyboardFocus(), WinWindowFromID(hwndInstallDlg, IDC_TARGETDIR));
    ExpectPmTabRounds({{hwndInstallDlg, pt}});

    gFrameCommands.clear();
    pfnFrame = WinSubclassWindow(hwndInstallFrame, RecordFrameProc);
    bool fMenu = false;
    // Both callbacks are set before Shift+Esc is typed, because the menu and the About box open
    // while that key and the messages after it are being handled.
    PmWhenMenuOpens([&] {
        fMenu = PmMenuIsOpen();
        PmTypeKey(VK_UP);  // around to the last item
        PmTypeKey(VK_ENTER);
    });
    std::string title;
    PmWhenWaiting([&] {
        HWND hwndAbout = WinQueryActiveWindow(HWND_DESKTOP);
        // Returning false means the About box is not the active window yet, so nothing is read or
        // closed until it is.
        if (WinQueryWindowUShort(hwndAbout, QWS_ID) != DLG_ABOUT)
            return false;
        char sz[80] = "";
        WinQueryWindowText(hwndAbout, sizeof sz, sz);
        title = sz;
        // Posted, not sent, so that the box handles its OK button from its own message loop after
        // this callback has returned.
        WinPostMsg(hwndAbout, WM_COMMAND, MPFROMSHORT(DID_OK), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        return true;
    });
    EXPECT_TRUE(PmTypeShiftKey(VK_ESC));
    PmPumpMessages();
    // The callback refers to the local title, so it must be gone before the test's variables are.
    PmWhenWaiting(nullptr);
    WinSubclassWindow(hwndInstallFrame, pfnFrame);
    EXPECT_TRUE(fMenu);
    EXPECT_FALSE(PmMenuIsOpen());
    // A choice from the system menu arrives as WM_SYSCOMMAND, and exactly one may have come: a
    // second entry would mean the keys had chosen something else as well.
    EXPECT_EQ(gFrameCommands, std::vector<USHORT>{CMD_INSTALLABOUT});
    EXPECT_EQ(title, "About Quillmar/2 Installation");
}

// Without its help library the installer asks once; Cancel ends it with no window shown.
TEST(InstallerMainTest, MissingHelpAsksAndCancelEnds)
{
    // The drives stay empty, so QM_NSTLL.HLP cannot be found.
    ScratchDrives d("DC");
    Boxes boxes;
    boxes.answers["HELP PROBLEM"] = MBID_CANCEL;
    EXPECT_EQ(InstallerMain(), 0);
    ASSERT_EQ(boxes.Titles(), std::vector<std::string>{"HELP PROBLEM"});
    // rfind with position 0 can match at the start alone, which makes this a test of how the text
    // begins.
    EXPECT_EQ(boxes.shown[0].text.rfind("Setup failure [rc = ", 0), 0u);
    EXPECT_NE(boxes.shown[0].text.find("].  The QM_NSTLL.HLP file is missing or damaged.  Select OK to continue "
                                       "installation without the help facility or select Cancel to exit the program."),
              std::string::npos);
    // The code's exact value is left open; it just must not be 0, which would report success for a
    // failed setup.
    EXPECT_EQ(boxes.shown[0].text.find("[rc = 0]"), std::string::npos);
    EXPECT_FALSE(hwndInstallDlg);
}

}  // namespace
