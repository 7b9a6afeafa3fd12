#include "dlg_fixture.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::function<void(HWND)>> *pSteps;

MRESULT EXPENTRY StepProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_USER + 1 && pSteps && !pSteps->empty()) {
        auto step = pSteps->front();
        pSteps->erase(pSteps->begin());
        step(WinQueryActiveWindow(HWND_DESKTOP));
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace

void ExpectLayout(HWND hwndDlg, const LayoutItem *aItems, size_t cItems)
{
    for (size_t i = 0; i < cItems; i++) {
        const LayoutItem &it = aItems[i];
        SCOPED_TRACE(it.id);
        POINTL apt[2] = {{it.x, it.y}, {it.cx, it.cy}};
        WinMapDlgPoints(hwndDlg, apt, 2, TRUE);
        SWP swp;
        ASSERT_TRUE(WinQueryWindowPos(WinWindowFromID(hwndDlg, it.id), &swp));
        EXPECT_EQ(swp.x, apt[0].x);
        EXPECT_EQ(swp.y, apt[0].y);
        EXPECT_EQ(swp.cx, apt[1].x);
        EXPECT_EQ(swp.cy, apt[1].y);
    }
}

HWND CreateStepWindow(HAB hab, ULONG id)
{
    WinRegisterClass(hab, "QmTestSteps", StepProc, 0, 0);
    return WinCreateWindow(HWND_OBJECT, "QmTestSteps", "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, id, nullptr,
                           nullptr);
}

void RunSteps(HWND hwndSteps, std::vector<std::function<void(HWND)>> steps, const std::function<void()> &act)
{
    pSteps = &steps;
    WinPostMsg(hwndSteps, WM_USER + 1, 0, 0);
    act();
    pSteps = nullptr;
    EXPECT_TRUE(steps.empty());
}
