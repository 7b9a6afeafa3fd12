// The keyboard round a dialog as the user presses Tab, and PM's rules for it.
#pragma once

#include "pm/pm.h"
#include "pm/pm_test.h"
#include "pm/resource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <vector>

// Presses Tab (Shift+Tab) until the keyboard is back where it was: the
// windows it stopped at, the starting one last (0 where it left the dialog's
// controls).  At most `limit` presses.
inline std::vector<HWND> TabRound(bool fForward, int limit = 80)
{
    std::vector<HWND> stops;
    HWND hwndStart = PmKeyboardFocus();
    for (int i = 0; i < limit; i++) {
        fForward ? PmTypeKey(VK_TAB) : PmTypeShiftKey(VK_TAB);
        PmPumpMessages();
        HWND hwnd = PmKeyboardFocus();
        stops.push_back(hwnd);
        if (hwnd == hwndStart || !hwnd)
            break;
    }
    return stops;
}

// A dialog on screen and its template (an embedded dialog counts as part of
// the dialog it lies in).
struct KeyDialog {
    HWND hwnd;
    const PMRES_DIALOG *pt;
};

inline bool IsRadioItem(const PMRES_DLGITEM &it)
{
    ULONG prim = it.flStyle & BS_PRIMARYSTYLES;
    return it.pszClass == WC_BUTTON && (prim == BS_AUTORADIOBUTTON || prim == BS_RADIOBUTTON);
}

// What the keyboard can reach: shown, enabled (its dialog too) and inside
// its dialog.
inline bool KeyReachable(HWND hwndDlg, HWND hwnd)
{
    SWP swp;
    RECTL rcl;
    if (!WinIsWindowVisible(hwnd) || !WinIsWindowEnabled(hwnd) || !WinIsWindowEnabled(hwndDlg) ||
        !WinQueryWindowPos(hwnd, &swp) || !WinQueryWindowRect(hwndDlg, &rcl))
        return false;
    return swp.x < rcl.xRight && swp.x + swp.cx > 0 && swp.y < rcl.yTop && swp.y + swp.cy > 0;
}

// PM's rules for one round of Tab: every stop is a control of the dialogs
// with WS_TABSTOP, or a radio button of a group that has a stop, the checked
// one when one is checked; a radio group is one stop; no control is stopped
// at twice (a spin button is one stop, its arrows none); every control with
// WS_TABSTOP that the keyboard can reach is a stop or in a group that is;
// the round ends where it began.
inline void ExpectPmTabRound(const std::vector<KeyDialog> &dlgs, HWND hwndStart, const std::vector<HWND> &round)
{
    struct Info {
        const PMRES_DLGITEM *pit;
        int group;
        HWND hwndDlg;
    };
    std::map<HWND, Info> info;
    std::map<int, std::vector<HWND>> groups;
    int group = 0;
    for (const KeyDialog &d : dlgs)
        for (ULONG i = 0; i < d.pt->cItems; i++) {
            const PMRES_DLGITEM &it = d.pt->aItems[i];
            if (i == 0 || (it.flStyle & WS_GROUP))
                group++;
            HWND hwnd = it.id != 0xffff ? WinWindowFromID(d.hwnd, it.id) : NULLHANDLE;
            if (!hwnd)
                continue;
            info[hwnd] = {&it, group, d.hwnd};
            groups[group].push_back(hwnd);
        }
    ASSERT_FALSE(round.empty());
    EXPECT_EQ(round.back(), hwndStart) << "the round did not come back";
    std::set<HWND> seen;
    std::set<int> radioGroups;
    for (HWND hwnd : round) {
        ASSERT_TRUE(info.count(hwnd)) << "a stop that is no control of the dialog: " << hwnd;
        const Info &in = info[hwnd];
        SCOPED_TRACE(testing::Message() << "stop " << in.pit->id);
        EXPECT_TRUE(seen.insert(hwnd).second) << "stopped at twice";
        if (IsRadioItem(*in.pit)) {
            EXPECT_TRUE(radioGroups.insert(in.group).second) << "a second stop in a radio group";
            bool fChecked = false, fStop = false;
            for (HWND g : groups[in.group]) {
                fChecked |= IsRadioItem(*info[g].pit) && SHORT1FROMMR(WinSendMsg(g, BM_QUERYCHECK, 0, 0)) && KeyReachable(in.hwndDlg, g);
                fStop |= (info[g].pit->flStyle & WS_TABSTOP) != 0;
            }
            EXPECT_TRUE(fStop);
            if (fChecked) {
                EXPECT_TRUE(SHORT1FROMMR(WinSendMsg(hwnd, BM_QUERYCHECK, 0, 0))) << "not the checked button of its group";
            }
        } else {
            EXPECT_TRUE(in.pit->flStyle & WS_TABSTOP);
        }
    }
    for (auto &[hwnd, in] : info) {
        if (!(in.pit->flStyle & WS_TABSTOP) || !KeyReachable(in.hwndDlg, hwnd))
            continue;
        SCOPED_TRACE(testing::Message() << "control " << in.pit->id);
        if (IsRadioItem(*in.pit))
            EXPECT_TRUE(radioGroups.count(in.group)) << "its group is never reached";
        else
            EXPECT_TRUE(seen.count(hwnd)) << "never reached";
    }
}

// One round forward by the rules, and Shift+Tab the same stops backwards.
inline void ExpectPmTabRounds(const std::vector<KeyDialog> &dlgs)
{
    HWND hwndStart = PmKeyboardFocus();
    ASSERT_TRUE(hwndStart) << "no control has the keyboard";
    std::vector<HWND> forward = TabRound(true);
    ASSERT_NO_FATAL_FAILURE(ExpectPmTabRound(dlgs, hwndStart, forward));
    std::vector<HWND> back = TabRound(false);
    std::vector<HWND> want(forward.rbegin() + 1, forward.rend());
    want.push_back(hwndStart);
    EXPECT_EQ(back, want);
}

// Runs open, which enters the modal loop of dialog idDlg; check runs in it
// once the dialog is in front, has the keyboard and waits for its user, and
// the dialog is then cancelled.
inline void RunInDialog(ULONG idDlg, const std::function<void()> &open, const std::function<void(HWND)> &check)
{
    bool fRan = false;
    PmWhenWaiting([&] {
        HWND hwndDlg = WinQueryActiveWindow(HWND_DESKTOP);
        if (WinQueryWindowUShort(hwndDlg, QWS_ID) != idDlg)
            return false;
        PmPumpMessages();  // the desktop's activation of the dialog
        check(hwndDlg);
        fRan = true;
        WinPostMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        return true;
    });
    open();
    PmPumpMessages();
    PmWhenWaiting(nullptr);
    EXPECT_TRUE(fRan) << "dialog " << idDlg << " never waited for its user";
}
