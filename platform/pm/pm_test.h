// Test seams of the windowing layer.  Tests (and only tests) include this.
#pragma once

#include "pm/pm.h"

#include <functional>
#include <string>
#include <vector>

// ---- message boxes ----
struct PmMsgBoxCall {
    HWND hwndOwner;
    std::string title;
    std::string text;
    ULONG flStyle;
};
// Installed answerer: every WinMessageBox calls it (on the PM thread)
// instead of showing a Qt box and returns its answer (MBID_*).  Pass nullptr
// to go back to real boxes.
using PmMsgBoxAnswerer = std::function<ULONG(const PmMsgBoxCall &)>;
void PmSetMessageBoxAnswerer(PmMsgBoxAnswerer answerer);
// Every box shown since the last clear, answered or real, in order.
std::vector<PmMsgBoxCall> PmMessageBoxLog();
void PmClearMessageBoxLog();

// ---- file dialog ----
struct PmFileDlgCall {
    HWND hwndOwner;
    ULONG fl;             // FDS_*
    std::string title;
    std::string fullFile;  // szFullFile on entry (OS/2 path or filter)
};
// Returns false for Cancel; otherwise fills the chosen OS/2 paths.
using PmFileDlgAnswerer = std::function<bool(const PmFileDlgCall &, std::vector<std::string> *os2Paths)>;
void PmSetFileDialogAnswerer(PmFileDlgAnswerer answerer);

// The real file dialog (no answerer installed), looked at once it has
// listed its folder: each detail column's width and the widest text of its
// rows (no columns while it shows a plain list).  The dialog is then
// written as PNG when a path is given, and cancelled.
struct PmFileDlgColumn {
    std::string title;
    LONG cx;
    LONG cxWidestText;
};
using PmFileDlgInspector = std::function<void(const std::vector<PmFileDlgColumn> &)>;
void PmInspectNextFileDialog(PmFileDlgInspector inspector, const char *pngPath);
// Qt keeps the user's dialog state (the file dialog's columns among it) in
// this folder from now on, so that tests leave the user's own alone.
void PmSetQtSettingsFolder(const char *dir);
// Stores column widths as the file dialog's state, as a user who narrowed
// them leaves it.
void PmStoreFileDialogColumnWidths(const std::vector<LONG> &widths);

// ---- pictures ----
// Renders the window (a frame with all its children, or one control) and
// writes it as PNG.  TRUE on success.
BOOL PmGrabWindow(HWND hwnd, const char *pngPath);
// The window's pixels (0xAARRGGBB, top row first) as its top-level window
// shows them, overlapping siblings included.  TRUE on success.
BOOL PmWindowPixels(HWND hwnd, std::vector<ULONG> *argb, LONG *cx, LONG *cy);

// ---- simulated user input; each goes through the control's Qt widget ----
void PmClickButton(HWND hwndButton);             // push, check or radio button
void PmTypeIntoSpin(HWND hwndSpin, const char *text);  // replaces the field's text
void PmSpinArrow(HWND hwndSpin, int direction);  // +1 up arrow, -1 down arrow
void PmMoveSlider(HWND hwndSlider, int position);
void PmSelectListItem(HWND hwndList, int index);
void PmTypeIntoEntry(HWND hwndEntry, const char *text);
void PmChooseMenuItem(HWND hwndFrame, USHORT id);  // FID_MENU or FID_SYSMENU item
void PmPressKey(HWND hwnd, int vk);              // VK_ENTER, VK_ESC, VK_F1 on a window

// Runs Qt's pending events and dispatches the posted messages of this
// thread's queue until it is empty (never past WM_QUIT, which stays queued).
void PmPumpMessages();

// ---- help ----
// The id of the panel the help manager showed last, 0 for none.
USHORT PmLastHelpPanel();
// Where the help window lies on the desktop (its frame included); FALSE
// while it is not shown.
BOOL PmQueryHelpWindowPos(PSWP pswp);
