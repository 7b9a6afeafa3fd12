/*
 * Checks where dialog controls lie and drives modal dialogs from inside their own message loops.
 * The layout checks map template units to window units and compare them with the real windows or
 * with the frame controls. For scripted runs, RunSteps publishes its list through pSteps and posts
 * a message; the loop entered by act delivers it to StepProc, which takes one step off the list.
 * The step window must therefore belong to the thread that runs the loop.
 */
#include "dlg_fixture.h"

#include "resources/quillmar_res.h"

#include <gtest/gtest.h>

namespace {

// Points at the list of the running RunSteps call. It is null between calls, so a late step
// message falls through to the default procedure.
std::vector<std::function<void(HWND)>> *pSteps;

MRESULT EXPENTRY StepProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_USER + 1 && pSteps && !pSteps->empty()) {
        // The step is copied and erased before it runs. It may enter a nested modal loop that
        // delivers another step message, which must find the next step at the front.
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
        // Position and size go through the same mapping, one point each, as it scales both alike.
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

static bool Overlap(const SWP &a, const SWP &b)
{
    // The comparisons are strict, so rectangles that only touch do not overlap: with a from 0 to
    // 10 and b starting at 10, 10 < 10 fails.
    return a.x < b.x + b.cx && b.x < a.x + a.cx && a.y < b.y + b.cy && b.y < a.y + a.cy;
}

void ExpectControlsClearFrame(HWND hwndDlg, const PMRES_DIALOG &t)
{
    SWP swpDlg;
    ASSERT_TRUE(WinQueryWindowPos(hwndDlg, &swpDlg));
    std::vector<SWP> aFrameCtls;
    for (ULONG id : {FID_SYSMENU, FID_TITLEBAR, FID_MINMAX, FID_MENU}) {
        SWP swp;
        HWND hwnd = WinWindowFromID(hwndDlg, id);
        // A dialog without a menu bar or min/max buttons has no such window, and that entry is
        // skipped.
        if (hwnd && WinQueryWindowPos(hwnd, &swp))
            aFrameCtls.push_back(swp);
    }
    for (ULONG i = 0; i < t.cItems; i++) {
        const PMRES_DLGITEM &it = t.aItems[i];
        if (!(it.flStyle & WS_VISIBLE))
            continue;
        SCOPED_TRACE(testing::Message() << "control " << it.id << " \"" << (it.pszText ? it.pszText : "") << "\"");
        LONG x = it.x, y = it.y, cx = it.cx, cy = it.cy;
        // The template rectangle leaves out the margin, so it grows by 2 on each side: x 10 and cx
        // 40 become x 8 and cx 44.
        if (it.pszClass == WC_ENTRYFIELD && (it.flStyle & ES_MARGIN))
            x -= 2, cx += 4, y -= 2, cy += 4;  // half a character wide, a quarter high
        POINTL apt[2] = {{x, y}, {cx, cy}};
        WinMapDlgPoints(hwndDlg, apt, 2, TRUE);
        SWP swp = {};
        swp.x = apt[0].x, swp.y = apt[0].y, swp.cx = apt[1].x, swp.cy = apt[1].y;
        // Coordinates start at the bottom left, so this skips controls wholly above or to the
        // right of the window.
        if (swp.y >= swpDlg.cy || swp.x >= swpDlg.cx)
            continue;  // placed outside on purpose, never seen
        for (const SWP &f : aFrameCtls)
            EXPECT_FALSE(Overlap(swp, f)) << "top " << swp.y + swp.cy << ", frame control from " << f.y;
        // Controls may cover the border (the statics of the compact strip
        // do), but lie within the window.
        EXPECT_GE(swp.x, 0);
        EXPECT_LE(swp.x + swp.cx, swpDlg.cx);
        EXPECT_LE(swp.y + swp.cy, swpDlg.cy);
        // A drop-down list's window reaches down over its list.
        if (it.pszClass != WC_COMBOBOX)
            EXPECT_GE(swp.y, 0);
    }
}

const PMRES_DIALOG &ProgramDialog(ULONG id)
{
    for (ULONG i = 0; i < resQuillmar.cDialogs; i++)
        if (resQuillmar.aDialogs[i].id == id)
            return resQuillmar.aDialogs[i];
    // Records a failure without stopping the test, so some valid template must still be returned.
    ADD_FAILURE() << "no dialog " << id;
    return resQuillmar.aDialogs[0];
}

HWND CreateStepWindow(HAB hab, ULONG id)
{
    WinRegisterClass(hab, "QmTestSteps", StepProc, 0, 0);
    return WinCreateWindow(HWND_OBJECT, "QmTestSteps", "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, id, nullptr,
                           nullptr);
}

void RunSteps(HWND hwndSteps, std::vector<std::function<void(HWND)>> steps, const std::function<void()> &act)
{
    // The list is this call's own copy and is alive only until it returns, so the pointer is
    // cleared as soon as act is done.
    pSteps = &steps;
    // Posted rather than sent, so that it waits in the queue until act's modal loop fetches it.
    WinPostMsg(hwndSteps, WM_USER + 1, 0, 0);
    act();
    pSteps = nullptr;
    EXPECT_TRUE(steps.empty());
}
