// The settings panel's handling, CheckDirectory, and the layout of the
// dialogs 1 (with the panel), 116 and 10000.
#include "dlg_fixture.h"
#include "main_fixture.h"

#include "common/common.h"
#include "copier/status.h"
#include "dos/dos.h"
#include "dos/dos_test.h"

#include <filesystem>

namespace {

// Runs the presets with the width tied to the length and untied. An untied Legal preset gives 78
// by 100, a tied one 78 by 78, as the width then takes the length's value. Each result is checked
// both in the spin buttons and in settingsLive, which must agree.
TEST_F(MainDlgTest, PresetsSetTheSpinsAndStayChecked)
{
    struct Case {
        BOOL fTied;
        ULONG idPreset;
        LONG lLength;
        LONG lWidth;
    };
    const Case cases[] = {{FALSE, DID_PRESETLEGAL, 78, 100}, {TRUE, DID_PRESETLEGAL, 78, 78}, {FALSE, DID_PRESETA4, 94, 100},
                          {TRUE, DID_PRESET1 + 1, 90, 90},    {TRUE, DID_PRESETNOCHANGE, 100, 100}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.idPreset) + (c.fTied ? " tied" : ""));
        // A click toggles the box, so it is clicked just when its state differs from the one
        // wanted. The last case leaves the sizes tied, and the typing after the loop depends on
        // that.
        if (Checked(PanelCtl(DID_WIDTHEQLENGTH)) != c.fTied)
            PmClickButton(PanelCtl(DID_WIDTHEQLENGTH));
        PmClickButton(PanelCtl(c.idPreset));
        PmPumpMessages();
        EXPECT_EQ(SpinValue(PanelCtl(DID_LENGTHPCT)), c.lLength);
        EXPECT_EQ(SpinValue(PanelCtl(DID_WIDTHPCT)), c.lWidth);
        EXPECT_EQ(settingsLive.cur.scan.usLengthPct, c.lLength);
        EXPECT_EQ(settingsLive.cur.scan.usWidthPct, c.lWidth);
        EXPECT_TRUE(Checked(PanelCtl(c.idPreset)));
    }
    // Typing a width unchecks every preset; the tied length follows.
    PmTypeIntoSpin(PanelCtl(DID_WIDTHPCT), "85");
    PmPumpMessages();
    EXPECT_EQ(settingsLive.cur.scan.usWidthPct, 85);
    EXPECT_EQ(SpinValue(PanelCtl(DID_LENGTHPCT)), 85);
    for (ULONG id : {180, 181, 182, 183, 184, 185, 186})
        EXPECT_FALSE(Checked(PanelCtl(id))) << id;
    // While tied, the length cannot be edited and follows the width. Untying enables it again but
    // keeps the 85 it had taken over.
    EXPECT_FALSE(WinIsWindowEnabled(PanelCtl(DID_LENGTHPCT)));
    PmClickButton(PanelCtl(DID_WIDTHEQLENGTH));
    PmPumpMessages();
    EXPECT_TRUE(WinIsWindowEnabled(PanelCtl(DID_LENGTHPCT)));
    EXPECT_EQ(SpinValue(PanelCtl(DID_LENGTHPCT)), 85);
}

TEST_F(MainDlgTest, PanelListsAndBoxesStoreIntoTheCurrentBlock)
{
    PmSelectListItem(PanelCtl(DID_IMAGETYPE), 2);
    // List positions are not stored alike: position 2 of this list is stored as the resolution
    // 150, while the image type and scan area store the position itself.
    PmSelectListItem(PanelCtl(DID_YRES), 2);
    PmSelectListItem(PanelCtl(DID_SCANAREA), 5);
    PmPumpMessages();
    EXPECT_EQ(settingsLive.cur.scan.usImageType, 2);
    EXPECT_EQ(settingsLive.cur.scan.usYRes, 150);
    EXPECT_EQ(settingsLive.cur.scan.usScanArea, 5);
    for (ULONG id : {DID_NEGATIVE, DID_MIRROR, DID_PCL5}) {
        // A reference to the field that belongs to the box, so that one loop body can read it
        // before the click and after it.
        ULONG &f = id == DID_NEGATIVE ? settingsLive.cur.fNegative
                   : id == DID_MIRROR ? settingsLive.cur.fMirror : settingsLive.cur.fPcl5;
        // The boxes may start in either state; the check is that a click flips the stored flag,
        // and that a set flag is exactly 1.
        ULONG before = f;
        PmClickButton(PanelCtl(id));
        PmPumpMessages();
        EXPECT_EQ(f, before ? 0u : 1u) << id;
    }
}

// CheckDirectory has to answer for other drives without leaving any trace: after each case the
// current drive and directory are asked for again. The drive letter may be in either case, an
// unmapped drive gives 0, and a path without a drive letter gives 0 even when the directory
// exists, as \WORK does here.
TEST(CheckDirectoryTest, TestsWithoutMovingTheCurrentDirectory)
{
    ScratchDir dir;
    std::filesystem::create_directories(dir.File("WORK"));
    std::filesystem::create_directories(dir.File("e/TEMP"));
    dos::test::SetDriveMap({{'C', dir.Path()}, {'E', dir.File("e")}}, 'C', "\\WORK");
    struct Case {
        const char *path;
        ULONG result;
    };
    const Case cases[] = {{"E:", 1}, {"E:\\TEMP", 1}, {"e:\\TEMP", 1}, {"E:\\NONE", 0}, {"Q:\\", 0}, {"\\WORK", 0}, {"C:\\WORK", 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        CHAR szCur[260] = "";
        EXPECT_EQ(CheckDirectory(c.path, szCur), c.result);
        // The second argument receives the full current directory, whatever the result for the
        // path was.
        EXPECT_STREQ(szCur, "C:\\WORK");
        ULONG ulDrive = 0, ulMap = 0;
        BYTE abDir[260];
        ULONG cb = sizeof(abDir);
        ASSERT_EQ(DosQueryCurrentDisk(&ulDrive, &ulMap), 0u);
        // Drive 0 means the current one. The name comes back without drive and leading backslash,
        // hence WORK and not C:\WORK. Drives are numbered from A = 1, so C is 3.
        ASSERT_EQ(DosQueryCurrentDir(0, abDir, &cb), 0u);
        EXPECT_EQ(ulDrive, 3u);
        EXPECT_STREQ((const char *)abDir, "WORK");
    }
    CHAR szSmall[4];
    CheckDirectory("E:", szSmall, sizeof(szSmall));
    EXPECT_STREQ(szSmall, "C:\\");
    // The drive map outlives this test, while the directories it points to belong to the local
    // ScratchDir.
    dos::test::ResetDriveState();
}

// Gives the path of a window picture, in the directory named by QM_TEST_OUT or else in /tmp. The
// directory is created first, so the grab can write there.
std::string OutFile(const char *name)
{
    const char *out = getenv("QM_TEST_OUT");
    std::string base = out ? out : "/tmp";
    std::filesystem::create_directories(base);
    return base + "/" + name;
}

TEST_F(MainDlgTest, PanelAndMainDialogKeepTheirLayout)
{
    // Each row starts with a control id, the presets 180 to 186 among them, followed by its place
    // in the dialog. Moving a control in the dialog means changing its row here.
    static const LayoutItem aPanel[] = {
        {184, 4, 84, 60, 10}, {180, 4, 74, 38, 10},  {181, 51, 74, 38, 10},  {182, 4, 64, 38, 10},
        {183, 51, 64, 38, 10}, {185, 4, 54, 70, 10}, {186, 4, 44, 60, 10},   {158, 4, 26, 80, 10},
        {118, 4, 2, 36, 10},  {119, 51, 2, 36, 10},  {116, 101, 44, 84, 50}, {114, 101, 20, 30, 60},
        {115, 140, 20, 30, 60}, {153, 101, 56, 36, 10}, {152, 138, 56, 48, 10}, {139, 101, -24, 84, 70},
        {156, 138, 20, 40, 10}, {157, 101, 10, 84, 10}, {159, 101, 2, 80, 10},
    };
    static const LayoutItem aMain[] = {
        {10, 4, 138, 40, 32},  {11, 51, 138, 40, 32}, {150, 104, 152, 36, 8}, {15, 284, 138, 40, 32},
        {461, 8, 114, 54, 10}, {17, 264, 114, 60, 14}, {902, 264, 30, 60, 14}, {126, 6, 17, 316, 6},
        {580, 6, 17, 158, 6},  {125, 6, 5, 316, 6},
    };
    ExpectLayout(hwndPanel, aPanel, sizeof(aPanel) / sizeof(aPanel[0]));
    ExpectLayout(hwndMain, aMain, sizeof(aMain) / sizeof(aMain[0]));
    // The panel sits at 71, 32 of the main dialog (its position is a
    // desktop position: it is the desktop's child).
    POINTL apt[1] = {{71, 32}};
    // Converts the point in place from dialog units to pixels. Both window positions are desktop
    // positions in pixels, so their difference can be compared with it directly.
    WinMapDlgPoints(hwndMain, apt, 1, TRUE);
    SWP swp, swpMain;
    ASSERT_TRUE(WinQueryWindowPos(hwndPanel, &swp));
    ASSERT_TRUE(WinQueryWindowPos(hwndMain, &swpMain));
    EXPECT_EQ(swp.x - swpMain.x, apt[0].x);
    EXPECT_EQ(swp.y - swpMain.y, apt[0].y);

    // These two calls just fill the status line and the progress bar for the picture; no check
    // depends on them.
    SetStatusText(12, "Next savefile name: C:\\Quill001.BMP.  Append OFF.");
    DrawProgressBar(hwndMain, 40, TRUE, "Scanning sheet 1 side 1 - 300x300 dpi 2550x3300 pixels @ 1 bpp.");
    EXPECT_TRUE(PmGrabWindow(hwndMain, OutFile("dlg1_panel.png").c_str()));
    EXPECT_TRUE(PmGrabWindow(hwndPanel, OutFile("dlg116.png").c_str()));
}

TEST_F(MainDlgTest, AboutBoxKeepsItsLayoutAndClosesOnAnyCommand)
{
    static const LayoutItem aAbout[] = {{10002, 8, 71, 202, 20}, {10003, 8, 23, 202, 41}, {1, 90, 4, 40, 14}};
    // The last argument is the text the box shows, which is checked in DID_ABOUTTEXT below.
    HWND hwndAbout = WinLoadDlg(HWND_DESKTOP, hwndMain, AboutDlgProc, NULLHANDLE, DLG_ABOUT, (PVOID) "Quillmar/2");
    ASSERT_TRUE(hwndAbout);
    ExpectLayout(hwndAbout, aAbout, 3);
    EXPECT_EQ(Text(WinWindowFromID(hwndAbout, DID_ABOUTTEXT)), "Quillmar/2");
    EXPECT_TRUE(PmGrabWindow(hwndAbout, OutFile("dlg10000.png").c_str()));
    WinDestroyWindow(hwndAbout);

    for (int vk : {VK_ENTER, VK_ESC}) {
        SCOPED_TRACE(vk);
        hwndAbout = WinLoadDlg(HWND_DESKTOP, hwndMain, AboutDlgProc, NULLHANDLE, DLG_ABOUT, (PVOID) "Quillmar/2");
        // The key must be queued before WinProcessDlg, which runs the dialog's own message loop
        // and returns when the dialog is dismissed. Enter and Esc both have to end it with 1.
        PmPressKey(hwndAbout, vk);
        EXPECT_EQ(WinProcessDlg(hwndAbout), 1u);
        // A dismissed dialog is merely hidden; its window exists until it is destroyed, so each
        // key gets a newly loaded one.
        WinDestroyWindow(hwndAbout);
    }
}

}  // namespace
