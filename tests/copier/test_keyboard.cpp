// PM's keyboard in the main program's dialogs, with real keys: Tab stops,
// one stop per radio group, the arrow keys within a group, a spin button as
// one stop that its keys spin, Shift+Esc for the system menu, and F1 on
// controls and on highlighted menu items.
#include "main_fixture.h"
#include "dlg_fixture.h"
#include "../support/help.h"
#include "../support/keyboard.h"

#include "common/common.h"
#include "copier/gensetdlg.h"
#include "copier/jobsetdlg.h"
#include "copier/logdlg.h"
#include "copier/logprint.h"
#include "copier/mainctl.h"
#include "copier/nextpage.h"
#include "copier/panel.h"
#include "copier/saveformat.h"
#include "resources/quillmar_res.h"

#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace {

// The main program's help subtable of that id; nullptr for none.
const PMRES_HELPSUBTABLE *HelpSubTable(ULONG id)
{
    const PMRES_HELPSUBTABLE *pst = nullptr;
    for (ULONG i = 0; i < resQuillmar.cHelpSubTables; i++)
        if (resQuillmar.aHelpSubTables[i].id == id)
            pst = &resQuillmar.aHelpSubTables[i];
    return pst;
}

class KeyboardTest : public MainDlgTest {
protected:
    void EditSettings(SETTINGS &s) override
    {
        s.usDefaultJobType = JT_COPY;
        s.usJobType = JT_COPY;  // the settings panel is shown
    }
    void SetUp() override
    {
        MainDlgTest::SetUp();
        WinLoadString(hab, NULLHANDLE, STR_APPTITLE, sizeof(szAppTitle), szAppTitle);  // as start-up does
        InstallHelpLibrary(dir);
        hwndHelpInst = CreateProgramHelp(hab);
        ASSERT_TRUE(hwndHelpInst);
        WinAssociateHelpInstance(hwndHelpInst, hwndMain);
        WinShowWindow(hwndMain, TRUE);
        PmPumpMessages();
    }
    void TearDown() override
    {
        PmWhenWaiting(nullptr);
        WinDestroyHelpInstance(hwndHelpInst);
        MainDlgTest::TearDown();
    }

    void InDialog(ULONG idDlg, const std::function<void()> &open, const std::function<void(HWND)> &check)
    {
        RunInDialog(idDlg, open, check);
    }
    void ChooseMenuItem(USHORT id)
    {
        PmChooseMenuItem(hwndMain, id);
        PmPumpMessages();
    }

    HWND hwndHelpInst = NULLHANDLE;
};

// Every dialog the main dialog leads to keeps PM's rules for Tab.
TEST_F(KeyboardTest, TabGoesRoundEachDialogByPmRules)
{
    {
        SCOPED_TRACE("main dialog with its settings panel");
        ASSERT_TRUE(hwndPanel && WinIsWindowVisible(hwndPanel));
        WinSetFocus(HWND_DESKTOP, Ctl(CMD_COPY));
        ExpectPmTabRounds({{hwndMain, &ProgramDialog(DLG_MAIN)}, {hwndPanel, &ProgramDialog(DLG_PANEL)}});
    }
    struct {
        ULONG idDlg;
        std::function<void()> open;
    } dialogs[] = {
        {DLG_ALLJOBSETTINGS, [&] { ChooseMenuItem(IDM_ALLJOBS); }},
        {DLG_COPYSETTINGS, [&] { ChooseMenuItem(IDM_COPYING); }},
        {DLG_FAXSETTINGS, [&] { ChooseMenuItem(IDM_FAXING); }},
        {DLG_FILESETTINGS, [&] { ChooseMenuItem(IDM_SCANTOFILE); }},
        {DLG_USERSETTINGS, [&] { ChooseMenuItem(IDM_USER); }},
        {DLG_VIEWSETTINGS, [&] { ChooseMenuItem(IDM_VIEWING); }},
        {DLG_GENERALSETTINGS, [&] { ChooseMenuItem(IDM_GENERAL); }},
        {DLG_VIEWERSETTINGS, [&] { ChooseMenuItem(IDM_VIEWERSETTINGS); }},
        {DLG_LOGNOTE, [&] { ChooseMenuItem(IDM_LOGNOTE); }},
        {DLG_LEADVERSION, [&] { ChooseMenuItem(IDM_LEADVERSION); }},
        {DLG_ABOUT, [&] { ChooseMenuItem(IDM_ABOUT); }},
        {DLG_SAVEFORMAT, [&] { RunSaveFormatDlg(hwndMain); }},
    };
    for (auto &d : dialogs) {
        SCOPED_TRACE(d.idDlg);
        InDialog(d.idDlg, d.open, [&](HWND hwndDlg) { ExpectPmTabRounds({{hwndDlg, &ProgramDialog(d.idDlg)}}); });
    }
    {
        SCOPED_TRACE("View Log and its Print Log");
        dir.Write("Quillmar.LOG", "  1 01-02-95 10:00 Copy 1 page\r\n");
        HWND hwndView = OpenViewLogDlg(hwndMain);
        ASSERT_TRUE(hwndView);
        PmPumpMessages();
        ExpectPmTabRounds({{hwndView, &ProgramDialog(DLG_VIEWLOG)}});
        InDialog(DLG_PRINTLOG, [&] { PmClickButton(WinWindowFromID(hwndView, 169)); },
                 [&](HWND hwndDlg) { ExpectPmTabRounds({{hwndDlg, &ProgramDialog(DLG_PRINTLOG)}}); });
        WinDestroyWindow(hwndView);
    }
}

// The settings panel's stops lie where the panel lies in the main dialog:
// after the Two Sides boxes, before the column of job buttons.
TEST_F(KeyboardTest, TheSettingsPanelsStopsComeWhereItLies)
{
    WinSetFocus(HWND_DESKTOP, Ctl(CMD_COPY));
    std::vector<HWND> round = TabRound(true);
    auto at = [&](HWND h) { return std::find(round.begin(), round.end(), h) - round.begin(); };
    long last = at(Ctl(IDC_TWOSIDEDPRINT)), next = at(Ctl(CMD_PREVIEW));
    ASSERT_LT(last, (long)round.size());
    ASSERT_LT(next, (long)round.size());
    std::vector<USHORT> between;
    for (long i = last + 1; i < next; i++)
        between.push_back(WinQueryWindowUShort(round[size_t(i)], QWS_ID));
    ASSERT_FALSE(between.empty());
    for (long i = last + 1; i < next; i++)
        EXPECT_EQ(WinQueryWindow(round[size_t(i)], QW_PARENT), hwndPanel) << between[size_t(i - last - 1)];
    // The presets are one stop, the checked one: no change for 100 %.
    EXPECT_EQ(between.front(), DID_PRESETNOCHANGE);
}

// The job types are one stop; the arrow keys choose among them, as a click
// does, around the group's ends.
TEST_F(KeyboardTest, ArrowKeysChooseTheJobType)
{
    WinSetFocus(HWND_DESKTOP, Ctl(IDC_TWOSIDEDSCAN));
    PmTypeShiftKey(VK_TAB);
    EXPECT_EQ(PmKeyboardFocus(), Ctl(JT_COPY));
    struct {
        int vk;
        USHORT usJobType;
    } steps[] = {{VK_DOWN, JT_FAX}, {VK_RIGHT, JT_FILE}, {VK_UP, JT_FAX}, {VK_UP, JT_COPY}, {VK_LEFT, JT_AUTOMATIC},
                 {VK_UP, JT_VIEW}, {VK_DOWN, JT_AUTOMATIC}};
    for (auto &s : steps) {
        SCOPED_TRACE(s.usJobType);
        PmTypeKey(s.vk);
        PmPumpMessages();
        EXPECT_EQ(PmKeyboardFocus(), Ctl(s.usJobType));
        EXPECT_EQ(settingsLive.usJobType, s.usJobType);
        for (USHORT id = JT_AUTOMATIC; id <= JT_VIEW; id++)
            EXPECT_EQ(Checked(Ctl(id)) != 0, id == s.usJobType) << id;
    }
    EXPECT_FALSE(WinIsWindowVisible(hwndPanel));  // Automatic has no panel
    // Among push buttons the arrows move the focus and press nothing.
    WinSetFocus(HWND_DESKTOP, Ctl(CMD_PREVIEW));
    PmTypeKey(VK_DOWN);
    PmPumpMessages();
    EXPECT_EQ(PmKeyboardFocus(), Ctl(CMD_SCANVIEW));
    EXPECT_EQ(cJobThreads, 0u);
}

// A spin button is one stop; its up and down keys spin it, as its arrows do.
TEST_F(KeyboardTest, SpinButtonIsOneStopThatItsKeysSpin)
{
    WinSetFocus(HWND_DESKTOP, Ctl(CMD_FAX));
    PmTypeKey(VK_TAB);
    EXPECT_EQ(PmKeyboardFocus(), Ctl(IDC_COPIES));
    EXPECT_EQ(SpinValue(Ctl(IDC_COPIES)), 1);
    for (int vk : {VK_UP, VK_UP, VK_UP, VK_DOWN})
        PmTypeKey(vk);
    PmPumpMessages();
    EXPECT_EQ(SpinValue(Ctl(IDC_COPIES)), 3);
    EXPECT_EQ(settingsLive.usCopies, 3);
    PmTypeKey(VK_TAB);
    EXPECT_EQ(PmKeyboardFocus(), Ctl(IDC_COLLATE));
    PmTypeShiftKey(VK_TAB);
    EXPECT_EQ(PmKeyboardFocus(), Ctl(IDC_COPIES));
}

// Shift+Esc opens the main dialog's system menu with its first item
// highlighted; About... at its end runs the About box, titled for the
// desktop's window list.
TEST_F(KeyboardTest, ShiftEscOpensTheSystemMenuAndReachesAbout)
{
    WinSetFocus(HWND_DESKTOP, Ctl(IDC_COLLATE));
    bool fMenu = false;
    PmWhenMenuOpens([&] {
        fMenu = PmMenuIsOpen();
        PmTypeKey(VK_UP);  // from the first item around to the last
        PmTypeKey(VK_ENTER);
    });
    std::string title, text;
    PmWhenWaiting([&] {
        HWND hwndAbout = WinQueryActiveWindow(HWND_DESKTOP);
        if (WinQueryWindowUShort(hwndAbout, QWS_ID) != DLG_ABOUT)
            return false;
        title = Text(hwndAbout);
        text = Text(WinWindowFromID(hwndAbout, DID_ABOUTTEXT));
        WinPostMsg(hwndAbout, WM_COMMAND, MPFROMSHORT(DID_OK), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        return true;
    });
    EXPECT_TRUE(PmTypeShiftKey(VK_ESC));
    PmPumpMessages();
    EXPECT_TRUE(fMenu);
    EXPECT_FALSE(PmMenuIsOpen());
    EXPECT_EQ(title, "About Quillmar/2");
    EXPECT_EQ(text, "Quillmar/2");
    EXPECT_EQ(cJobThreads, 0u);  // the Esc never reached the main dialog's buttons
}

// F1 on the system menu's highlighted About... shows the About panel.
TEST_F(KeyboardTest, F1OnTheSystemMenusAboutShowsItsPanel)
{
    WinSetFocus(HWND_DESKTOP, Ctl(IDC_COLLATE));
    PmWhenMenuOpens([&] {
        PmTypeKey(VK_UP);
        PmTypeKey(VK_F1);
    });
    EXPECT_TRUE(PmTypeShiftKey(VK_ESC));
    PmPumpMessages();
    EXPECT_FALSE(PmMenuIsOpen());
    EXPECT_EQ(PmLastHelpPanel(), 20829);
    WinSendMsg(hwndHelpInst, HM_DISMISS_WINDOW, MPVOID, MPVOID);
}

// F1 on a highlighted item of the main dialog's menus shows the item's own
// panel, as its help subtable maps it, and closes the menu.
TEST_F(KeyboardTest, F1OnAHighlightedMenuItemShowsItsPanel)
{
    const PMRES_HELPSUBTABLE *pst = HelpSubTable(2500);
    ASSERT_TRUE(pst);
    HWND hwndMenu = WinWindowFromID(hwndMain, FID_MENU);
    SHORT cTop = SHORT1FROMMR(WinSendMsg(hwndMenu, MM_QUERYITEMCOUNT, MPVOID, MPVOID));
    int cTried = 0;
    for (ULONG k = 0; k < pst->cItems; k++) {
        const PMRES_HELPSUBITEM &it = pst->aItems[k];
        bool fOpen = false;
        for (SHORT i = 0; i < cTop && !fOpen; i++) {
            USHORT idTop = SHORT1FROMMR(WinSendMsg(hwndMenu, MM_ITEMIDFROMPOSITION, MPFROMSHORT(i), MPVOID));
            fOpen = PmOpenMenu(hwndMain, idTop, it.idControl);
        }
        if (!fOpen)
            continue;  // a control of the dialog, not a menu item
        SCOPED_TRACE(it.idControl);
        cTried++;
        EXPECT_TRUE(PmTypeKey(VK_F1));
        PmPumpMessages();
        EXPECT_EQ(PmLastHelpPanel(), it.idPanel);
        EXPECT_FALSE(PmMenuIsOpen());
        WinSendMsg(hwndHelpInst, HM_DISMISS_WINDOW, MPVOID, MPVOID);
    }
    EXPECT_GE(cTried, 15);
}

// F1 in a settings dialog, which the main dialog owns, shows the panel its
// help table gives the control with the keyboard, else the dialog's own;
// the help window closed, the keyboard is back on that control.
TEST_F(KeyboardTest, F1InAnOwnedDialogShowsItsPanel)
{
    const PMRES_HELPSUBTABLE *pst = HelpSubTable(2501);
    ASSERT_TRUE(pst);
    InDialog(DLG_COPYSETTINGS, [&] { ChooseMenuItem(IDM_COPYING); }, [&](HWND hwndDlg) {
        std::set<USHORT> panels;
        for (int i = 0; i < 30; i++) {
            HWND hwnd = PmKeyboardFocus();
            USHORT id = WinQueryWindowUShort(hwnd, QWS_ID), idPanel = 20915;
            for (ULONG k = 0; k < pst->cItems; k++)
                if (pst->aItems[k].idControl == id)
                    idPanel = pst->aItems[k].idPanel;
            SCOPED_TRACE(id);
            EXPECT_EQ(WinQueryWindow(hwnd, QW_PARENT), hwndDlg);
            PmTypeKey(VK_F1);
            PmPumpMessages();
            EXPECT_EQ(PmLastHelpPanel(), idPanel);
            panels.insert(idPanel);
            // Closed, the help window gives the keyboard back where it was.
            WinSendMsg(hwndHelpInst, HM_DISMISS_WINDOW, MPVOID, MPVOID);
            PmPumpMessages();
            EXPECT_EQ(PmKeyboardFocus(), hwnd);
            PmTypeKey(VK_TAB);
        }
        EXPECT_TRUE(panels.count(20915));  // the dialog's own, for its other controls
        EXPECT_GE(panels.size(), 2u);
    });
}

// Every window and control of the help table leads to a panel of the help
// library, and every link of the library to a panel.
TEST_F(KeyboardTest, EveryHelpTableEntryAndLinkLeadsToAPanel)
{
    auto shows = [&](USHORT idPanel) {
        return LONGFROMMR(WinSendMsg(hwndHelpInst, HM_DISPLAY_HELP, MPFROMSHORT(idPanel), MPFROMSHORT(HM_RESOURCEID))) == 0;
    };
    const PMRES_HELPTABLE &t = resQuillmar.aHelpTables[0];
    for (ULONG i = 0; i < t.cItems; i++) {
        SCOPED_TRACE(t.aItems[i].idWindow);
        EXPECT_TRUE(shows(t.aItems[i].idExtPanel));
        for (ULONG k = 0; k < resQuillmar.cHelpSubTables; k++) {
            const PMRES_HELPSUBTABLE &st = resQuillmar.aHelpSubTables[k];
            if (st.id != t.aItems[i].idSubTable)
                continue;
            for (ULONG j = 0; j < st.cItems; j++)
                EXPECT_TRUE(shows(st.aItems[j].idPanel)) << st.aItems[j].idControl;
        }
    }
    std::ifstream lib(std::string(QM_SOURCE_DIR) + "/resources/Quillmar.hlp");
    std::string line;
    int cLinks = 0;
    while (std::getline(lib, line)) {
        if (line.rfind(":link", 0) != 0)
            continue;
        std::istringstream is(line.substr(5));
        int id = 0;
        is >> id;
        EXPECT_TRUE(shows(USHORT(id))) << line;
        cLinks++;
    }
    EXPECT_GT(cLinks, 50);
    WinSendMsg(hwndHelpInst, HM_DISMISS_WINDOW, MPVOID, MPVOID);
}

}  // namespace
