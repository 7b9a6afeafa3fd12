// The main dialog loaded as the program loads it, in a scratch folder with
// a settings file, and helpers to read its controls.
#pragma once

#include "copier_fixture.h"

#include "copier/copier.h"
#include "copier/mainctl.h"
#include "copier/printers.h"
#include "copier/settings.h"

#include "pm/pm.h"
#include "pm/pm_test.h"

#include <cstring>
#include <functional>

// Each test gets a fresh message queue and a newly loaded main dialog. The scratch folder and box
// script are members, so they exist before SetUp runs and outlast TearDown; the settings file can
// be written before loading, and boxes shown during load or destruction still get answers.
class MainDlgTest : public ::testing::Test {
protected:
    // Adjusts the settings file before the dialog is loaded.
    virtual void EditSettings(SETTINGS &s) { s.usDefaultJobType = JT_COPY; }

    void SetUp() override
    {
        // These globals outlive a test, so they are reset both here and in TearDown.
        fAbort = 0;
        cJobThreads = 0;
        SETTINGS s = settingsBuiltIn;
        s.fFirstRun = 0;
        // Called after the defaults are set, so an override can also turn fFirstRun back on.
        EditSettings(s);
        // The file is the raw bytes of SETTINGS, so its layout follows the structure as compiled.
        dir.Write(SETTINGS_FILE, std::string(reinterpret_cast<const char *>(&s), sizeof(s)));
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        memset(&prnCopy, 0, sizeof(prnCopy));
        memset(&prnFax, 0, sizeof(prnFax));
        hwndMain = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, MainDlgProc, NULLHANDLE, 1, nullptr);
        // A failure here skips the test body, but GoogleTest still calls TearDown, which therefore
        // checks each handle.
        ASSERT_TRUE(hwndMain);
        // Handles messages posted while loading, so the test does not start with them still
        // queued.
        PmPumpMessages();
    }
    void TearDown() override
    {
        if (hwndPanel)
            WinDestroyWindow(hwndPanel);
        if (hwndMain)
            WinDestroyWindow(hwndMain);
        hwndPanel = hwndPanelFrame = hwndMain = NULLHANDLE;
        fMainDlgReady = FALSE;
        fAbort = 0;
        cJobThreads = 0;
        // The windows depend on the queue and the queue on hab, so they are released in that
        // order.
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    }

    HWND Ctl(ULONG id) const { return WinWindowFromID(hwndMain, id); }
    HWND PanelCtl(ULONG id) const { return WinWindowFromID(hwndPanel, id); }
    static LONG SpinValue(HWND hwndSpin)
    {
        LONG l = 0;
        // A text length of 0 asks for the value as a LONG instead of a string.
        WinSendMsg(hwndSpin, SPBM_QUERYVALUE, MPFROMP(&l), MPFROM2SHORT(0, SPBQ_DONOTUPDATE));
        return l;
    }
    static LONG ArmPosition(HWND hwndSlider)
    {
        return SHORT1FROMMR(WinSendMsg(hwndSlider, SLM_QUERYSLIDERINFO,
                                       MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE), MPVOID));
    }
    static BOOL Checked(HWND hwndButton) { return SHORT1FROMMR(WinSendMsg(hwndButton, BM_QUERYCHECK, MPVOID, MPVOID)); }
    static LONG Selection(HWND hwndList)
    {
        // The cast to SHORT keeps the sign: an empty selection is LIT_NONE, -1, and would
        // otherwise read as 65535.
        return (SHORT)SHORT1FROMMR(WinSendMsg(hwndList, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), MPVOID));
    }
    static std::string Text(HWND hwnd)
    {
        char sz[400] = "";
        WinQueryWindowText(hwnd, sizeof(sz), sz);
        return sz;
    }
    BOOL MenuItemDisabled(USHORT id) const
    {
        HWND hwndMenu = WinWindowFromID(hwndMain, FID_MENU);
        // TRUE makes the query search submenus too, as most commands do not sit on the bar itself.
        return SHORT1FROMMR(WinSendMsg(hwndMenu, MM_QUERYITEMATTR, MPFROM2SHORT(id, TRUE), MPFROMSHORT(MIA_DISABLED))) != 0;
    }

    ScratchDir dir;
    BoxScript boxes;
    HMQ hmq = NULLHANDLE;
};
