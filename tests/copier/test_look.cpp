// What the user sees of the program's windows: the dialogs' layouts clear
// their frames, and painted controls show their state.
#include "dlg_fixture.h"
#include "main_fixture.h"
#include "../support/help.h"

#include "copier/minidlg.h"
#include "copier/status.h"
#include "pm/pm.h"
#include "pm/pm_test.h"
#include "pm/resource.h"
#include "resources/quillmar_res.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Every dialog of the program as WinLoadDlg makes it; the main dialog gets
// its menu bar as at start.  The compact window and its Stop window make
// room for their title bars themselves (the compact mode tests check them).
TEST(LookTest, EveryDialogsControlsClearItsFrame)
{
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    for (ULONG i = 0; i < resQuillmar.cDialogs; i++) {
        const PMRES_DIALOG &t = resQuillmar.aDialogs[i];
        if (t.id == DLG_MINI || t.id == DLG_MINISTOP)
            continue;
        SCOPED_TRACE("dialog " + std::to_string(t.id));
        HWND hwndDlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, NULLHANDLE, t.id, nullptr);
        ASSERT_TRUE(hwndDlg);
        if (t.id == DLG_MAIN) {
            WinLoadMenu(hwndDlg, NULLHANDLE, MENU_MAIN);
            WinSendMsg(hwndDlg, WM_UPDATEFRAME, MPFROMLONG(FCF_MENU), 0);
        }
        ExpectControlsClearFrame(hwndDlg, t);
        WinDestroyWindow(hwndDlg);
    }
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
}

std::vector<ULONG> Pixels(HWND hwnd)
{
    std::vector<ULONG> px;
    LONG cx = 0, cy = 0;
    EXPECT_TRUE(PmWindowPixels(hwnd, &px, &cx, &cy));
    EXPECT_GT(cx * cy, 0);
    return px;
}

LONG ColourDistance(ULONG a, ULONG b)
{
    LONG d = 0;
    for (int shift : {0, 8, 16})
        d += std::abs((LONG)((a >> shift) & 0xff) - (LONG)((b >> shift) & 0xff));
    return d;
}

// The label's strongest pixel (the one farthest from the background at the
// start of its row) takes another colour when the button is disabled.
TEST_F(MainDlgTest, DisabledButtonsShowTheirLabelsFaded)
{
    WinShowWindow(hwndMain, TRUE);
    for (ULONG id : {CMD_COPY, CMD_FAX, CMD_STOP, CMD_PREVIEW}) {
        SCOPED_TRACE(id);
        WinEnableWindow(Ctl(id), TRUE);
        std::vector<ULONG> px;
        LONG cx = 0, cy = 0;
        ASSERT_TRUE(PmWindowPixels(Ctl(id), &px, &cx, &cy));
        size_t iLabel = 0;
        LONG lMax = 0;
        for (LONG y = cy / 4; y < cy * 3 / 4; y++)
            for (LONG x = 4; x < cx - 4; x++) {
                LONG d = ColourDistance(px[y * cx + x], px[y * cx + 4]);
                if (d > lMax)
                    lMax = d, iLabel = (size_t)(y * cx + x);
            }
        ASSERT_GT(lMax, 100);
        WinEnableWindow(Ctl(id), FALSE);
        std::vector<ULONG> pxDisabled = Pixels(Ctl(id));
        ASSERT_EQ(pxDisabled.size(), px.size());
        EXPECT_GT(ColourDistance(pxDisabled[iLabel], px[iLabel]), 60);
    }
}

// The info line lies over the left half of the progress bar: whichever was
// drawn last shows there alone, nothing of the other.
TEST_F(MainDlgTest, ProgressBarAndInfoLineShowOnlyTheLastDrawn)
{
    WinShowWindow(hwndMain, TRUE);
    const char *pszSheet = "Scanning sheet 1 side 1 - 300x300 dpi 2550x3300 pixels @ 1 bpp.";
    HWND hwndInfo = Ctl(DID_INFOLINE);

    SetInfoText(STATUSCOLOR_INFO, "");
    DrawProgressBar(hwndMain, 0, TRUE, pszSheet);
    std::vector<ULONG> barAlone = Pixels(hwndInfo);
    SetInfoText(STATUSCOLOR_INFO, "Black & White 300x300 dpi");
    DrawProgressBar(hwndMain, 0, TRUE, pszSheet);
    EXPECT_EQ(Pixels(hwndInfo), barAlone);

    DrawProgressBar(hwndMain, 0, TRUE, "");
    SetInfoText(STATUSCOLOR_INFO, "Start next job");
    std::vector<ULONG> infoAlone = Pixels(hwndInfo);
    DrawProgressBar(hwndMain, 0, TRUE, pszSheet);
    SetInfoText(STATUSCOLOR_INFO, "Start next job");
    EXPECT_EQ(Pixels(hwndInfo), infoAlone);
    EXPECT_NE(infoAlone, barAlone);
}

class HelpTest : public MainDlgTest {
protected:
    void SetUp() override
    {
        MainDlgTest::SetUp();
        InstallHelpLibrary(dir);
        hwndHelpInst = CreateProgramHelp(hab);
        ASSERT_TRUE(hwndHelpInst);
        WinAssociateHelpInstance(hwndHelpInst, hwndMain);
        WinShowWindow(hwndMain, TRUE);
    }
    void TearDown() override
    {
        WinDestroyHelpInstance(hwndHelpInst);
        MainDlgTest::TearDown();
    }
    HWND hwndHelpInst = NULLHANDLE;
};

// The main dialog's own panel in the help table: its general help.
USHORT MainDialogHelpPanel()
{
    const PMRES_HELPTABLE &t = resQuillmar.aHelpTables[0];
    for (ULONG i = 0; i < t.cItems; i++)
        if (t.aItems[i].idWindow == DLG_MAIN)
            return t.aItems[i].idExtPanel;
    return 0;
}

TEST_F(HelpTest, HelpMenuItemShowsTheGeneralHelpWhateverHadHelpBefore)
{
    for (ULONG idBefore : {0u, (ULONG)CMD_COPY, (ULONG)DID_COPIES}) {
        SCOPED_TRACE(idBefore);
        if (idBefore) {
            PmPressKey(Ctl(idBefore), VK_F1);
            PmPumpMessages();
            EXPECT_NE(PmLastHelpPanel(), MainDialogHelpPanel());
        }
        PmChooseMenuItem(hwndMain, IDM_HELPHELP);
        PmPumpMessages();
        EXPECT_EQ(PmLastHelpPanel(), MainDialogHelpPanel());
    }
}

// The help window opens on the screen, beside the window it helps where
// there is room for it, wherever that window lies.
TEST_F(HelpTest, HelpWindowOpensOnTheScreen)
{
    const LONG cxScreen = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
    const LONG cyScreen = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    SWP swpMain;
    ASSERT_TRUE(WinQueryWindowPos(hwndMain, &swpMain));
    const POINTL aptl[] = {{0, 0}, {cxScreen - swpMain.cx, 0}, {cxScreen - swpMain.cx, cyScreen - swpMain.cy},
                           {0, cyScreen - swpMain.cy}, {(cxScreen - swpMain.cx) / 2, (cyScreen - swpMain.cy) / 2}};
    for (const POINTL &ptl : aptl) {
        SCOPED_TRACE(testing::Message() << ptl.x << "," << ptl.y);
        WinSetWindowPos(hwndMain, NULLHANDLE, ptl.x, ptl.y, 0, 0, SWP_MOVE);
        PmPressKey(Ctl(CMD_COPY), VK_F1);
        PmPumpMessages();
        SWP swp;
        ASSERT_TRUE(PmQueryHelpWindowPos(&swp));
        EXPECT_GE(swp.x, 0);
        EXPECT_GE(swp.y, 0);
        EXPECT_LE(swp.x + swp.cx, cxScreen);
        EXPECT_LE(swp.y + swp.cy, cyScreen);
        bool fRoom = ptl.x >= swp.cx || cxScreen - (ptl.x + swpMain.cx) >= swp.cx || ptl.y >= swp.cy ||
                     cyScreen - (ptl.y + swpMain.cy) >= swp.cy;
        if (fRoom)
            EXPECT_TRUE(swp.x + swp.cx <= ptl.x || swp.x >= ptl.x + swpMain.cx || swp.y + swp.cy <= ptl.y ||
                        swp.y >= ptl.y + swpMain.cy)
                << "help at " << swp.x << "," << swp.y << " " << swp.cx << "x" << swp.cy;
        WinSendMsg(hwndHelpInst, HM_DISMISS_WINDOW, MPVOID, MPVOID);
    }
}

}  // namespace
