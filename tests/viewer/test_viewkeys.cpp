// The viewer with PM's keyboard and help, real keys through its menus and
// dialogs: F1 on a highlighted menu item and in its dialogs, Tab and the
// arrow keys in its dialogs, Shift+Esc for its system menu.
#include "viewer_fixture.h"

#include "dlg_fixture.h"
#include "help.h"
#include "keyboard.h"

#include "copier/copier.h"
#include "resources/imagedlg_res.h"
#include "resources/quillmar_res.h"
#include "resources/viewer_res.h"
#include "viewer/imagecmds.h"

#include <set>

namespace {

class ViewerKeysTest : public ViewerTest {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        InstallHelpLibrary(dir);
        hwndOldHelp = hwndHelp;
        hwndHelp = CreateProgramHelp(hab);
        ASSERT_TRUE(hwndHelp);
        SavePages("PAGES.TIF", {400});
        OpenFile("PAGES.TIF");  // the viewer, active, with an image: its menus enabled
        ASSERT_TRUE(fViewerOpen);
    }
    void TearDown() override
    {
        PmWhenWaiting(nullptr);
        if (fViewerOpen)
            CloseViewer();
        WinDestroyHelpInstance(hwndHelp);
        hwndHelp = hwndOldHelp;
        ViewerTest::TearDown();
    }
    // F1 where the keyboard is; the panel shown, and the help window closed
    // again with the keyboard back.
    USHORT F1()
    {
        PmTypeKey(VK_F1);
        PmPumpMessages();
        USHORT idPanel = PmLastHelpPanel();
        WinSendMsg(hwndHelp, HM_DISMISS_WINDOW, MPVOID, MPVOID);
        PmPumpMessages();
        return idPanel;
    }
    HWND hwndOldHelp = NULLHANDLE;
};

// Every item of the viewer's menus that the help subtable maps, highlighted
// where the user reaches it (down the submenus), shows its own panel on F1.
TEST_F(ViewerKeysTest, F1OnAHighlightedMenuItemShowsItsOwnPanel)
{
    SHORT cTop = SHORT1FROMMR(WinSendMsg(hwndViewMenu, MM_QUERYITEMCOUNT, MPVOID, MPVOID));
    std::set<USHORT> tried;
    for (ULONG k = 0; k < cViewerHelpItems; k++) {
        const PMRES_HELPSUBITEM &it = aViewerHelpItems[k];
        if (ItemDisabled(it.idControl))
            continue;
        bool fOpen = false;
        for (SHORT i = 0; i < cTop && !fOpen; i++) {
            USHORT idTop = SHORT1FROMMR(WinSendMsg(hwndViewMenu, MM_ITEMIDFROMPOSITION, MPFROMSHORT(i), MPVOID));
            fOpen = PmOpenMenu(hwndView, idTop, it.idControl);
        }
        if (!fOpen)
            continue;  // an item of the bar itself
        SCOPED_TRACE(it.idControl);
        tried.insert(it.idControl);
        EXPECT_EQ(F1(), it.idPanel);
        EXPECT_FALSE(PmMenuIsOpen());
        EXPECT_TRUE(fViewerOpen);
    }
    EXPECT_TRUE(tried.count(CMD_IMAGEINFO));
    EXPECT_TRUE(tried.count(604));  // Rotate...
    EXPECT_GE(tried.size(), 80u);
}

// F1 in the Rotate Image dialog shows the dialog's panels, not the viewer's:
// the control's where its subtable has one, else the dialog's own.
TEST_F(ViewerKeysTest, F1InTheRotateDialogShowsItsPanels)
{
    std::vector<USHORT> panels;
    std::string text;
    RunInDialog(DLG_ROTATE, [&] { Command(604); }, [&](HWND hwndDlg) {
        EXPECT_EQ(PmKeyboardFocus(), WinWindowFromID(hwndDlg, 210));
        for (int i = 0; i < 3; i++) {
            panels.push_back(F1());
            PmTypeKey(VK_TAB);
        }
        WinSendMsg(hwndDlg, WM_HELP, MPFROMSHORT(211), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        text = PmHelpWindowText();
    });
    EXPECT_EQ(panels, (std::vector<USHORT>{21101, 21102, 21100}));  // check box, angle, OK
    EXPECT_NE(text.find("Angle"), std::string::npos) << text;
    WinSendMsg(hwndHelp, HM_DISMISS_WINDOW, MPVOID, MPVOID);
}

// The Color Resolution dialog by the keyboard: each radio group one stop, on
// its checked button; the arrow keys choose within a group, with what a click
// does; check boxes the choice disabled are no stops.
TEST_F(ViewerKeysTest, ColorResolutionByTheKeyboard)
{
    RunInDialog(DLG_COLORRES, [&] { Command(792); }, [&](HWND hwndDlg) {
        auto at = [&](USHORT id) { return WinWindowFromID(hwndDlg, id); };
        auto focus = [&] { return WinQueryWindowUShort(PmKeyboardFocus(), QWS_ID); };
        // A 24-bit image: 8 bits, Fixed palette, Floyd Stein.
        EXPECT_EQ(focus(), 503);
        PmTypeKey(VK_DOWN);
        PmPumpMessages();
        EXPECT_EQ(focus(), 504);
        EXPECT_TRUE(Checked(at(504)));
        EXPECT_FALSE(Checked(at(503)));
        // As a click on 16 bits: no dithering, no palette options.
        EXPECT_TRUE(Checked(at(512)));
        EXPECT_FALSE(WinIsWindowEnabled(at(508)));
        std::vector<USHORT> stops;
        for (int i = 0; i < 6; i++) {
            PmTypeKey(VK_TAB);
            stops.push_back(focus());
        }
        EXPECT_EQ(stops, (std::vector<USHORT>{512, 509, 510, DID_OK, DID_CANCEL, 504}));
        ExpectPmTabRounds({{hwndDlg, &ProgramDialog(DLG_COLORRES)}});
        for (int vk : {VK_RIGHT, VK_DOWN, VK_DOWN}) {
            PmTypeKey(vk);
            PmPumpMessages();
        }
        EXPECT_EQ(focus(), 501);  // past the group's end, around to its start
        EXPECT_TRUE(Checked(at(501)));
        EXPECT_TRUE(WinIsWindowEnabled(at(508)));
        PmTypeKey(VK_UP);
        PmPumpMessages();
        EXPECT_EQ(focus(), 506);
        PmTypeKey(VK_ENTER);  // OK takes what the keys chose
    });
    EXPECT_EQ(lColorResBits, 32);
    EXPECT_EQ(docImage.bmp.lBitsPerPixel, 32);
}

// The viewer's dialogs keep PM's rules for Tab.
TEST_F(ViewerKeysTest, TabGoesRoundEachViewerDialogByPmRules)
{
    struct {
        ULONG idDlg;
        USHORT usCmd;
    } dialogs[] = {{DLG_ROTATE, 604}, {DLG_ROTATE, 605}, {DLG_RESIZE, 607}, {DLG_RESIZE, 608}, {DLG_VALUE, 609},
                   {DLG_COLORRES, 792}, {DLG_FILEINFO, CMD_IMAGEINFO}};
    for (auto &d : dialogs) {
        SCOPED_TRACE(d.usCmd);
        RunInDialog(d.idDlg, [&] { Command(d.usCmd); },
                    [&](HWND hwndDlg) { ExpectPmTabRounds({{hwndDlg, &ProgramDialog(d.idDlg)}}); });
    }
    SCOPED_TRACE("Unknown File Info");
    IMGLOADINFO li = {};
    HWND hwndDlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, UnknownFileDlgProc, NULLHANDLE, DLG_UNKNOWNFILE, &li);
    ASSERT_TRUE(hwndDlg);
    WinShowWindow(hwndDlg, TRUE);
    PmPumpMessages();
    ExpectPmTabRounds({{hwndDlg, &ProgramDialog(DLG_UNKNOWNFILE)}});
    WinDestroyWindow(hwndDlg);
}

// Shift+Esc in the image area opens the viewer's system menu; Esc there
// closes the menu and leaves the viewer open.
TEST_F(ViewerKeysTest, ShiftEscOpensTheSystemMenu)
{
    WinSetFocus(HWND_DESKTOP, hwndViewClient);
    PmPumpMessages();
    bool fOpen = false;
    PmWhenMenuOpens([&] {
        fOpen = PmMenuIsOpen();
        PmTypeKey(VK_ESC);
    });
    EXPECT_TRUE(PmTypeShiftKey(VK_ESC));
    PmPumpMessages();
    EXPECT_TRUE(fOpen);
    EXPECT_FALSE(PmMenuIsOpen());
    EXPECT_TRUE(fViewerOpen);
}

}  // namespace
