// Dialog helpers shared by the copier tests: where a dialog's controls lie,
// and scripted steps run inside the modal loop a test enters.
#pragma once

#include "base/os2def.h"
#include "pm/pm.h"
#include "pm/resource.h"

#include <cstddef>
#include <functional>
#include <vector>

struct LayoutItem {
    ULONG id;
    LONG x, y, cx, cy;  // dialog units
};

// Every named control of a dialog is where its layout table puts it.
// Call it under ASSERT_NO_FATAL_FAILURE where a missing control ends the test.
void ExpectLayout(HWND hwndDlg, const LayoutItem *aItems, size_t cItems);
inline void ExpectLayout(HWND hwndDlg, const std::vector<LayoutItem> &items)
{
    ExpectLayout(hwndDlg, items.data(), items.size());
}

// No visible control of the dialog's template lies under its title bar,
// system menu, min/max buttons or menu bar, or outside the window.  An
// entry field counts with the margin it draws around itself.
void ExpectControlsClearFrame(HWND hwndDlg, const PMRES_DIALOG &t);
// The program's template of a dialog.
const PMRES_DIALOG &ProgramDialog(ULONG id);

// An object window on which each WM_USER + 1 runs the next step of RunSteps;
// a step that opens a further modal loop posts it again first.
HWND CreateStepWindow(HAB hab, ULONG id);
// Posts the first step to hwndSteps and runs act, which enters a modal loop;
// each step runs on the window active at the time.  Every step must have run.
void RunSteps(HWND hwndSteps, std::vector<std::function<void(HWND)>> steps, const std::function<void()> &act);
