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
// Without an answerer the real Qt dialog runs.  The script runs inside its
// modal loop once it is on screen, and drives it with the calls below; it
// must end the dialog.
void PmOnRealFileDialog(std::function<void()> script);
void PmFileDialogType(const char *text);  // replaces the name field's text, key by key
BOOL PmFileDialogOpenEnabled();           // the Open (Save) button
void PmFileDialogPressOpen();             // clicks it; a disabled button does nothing
void PmFileDialogCancel();
BOOL PmFileDialogIsOpen();
std::vector<std::string> PmFileDialogFilters();  // the name filters in force
BOOL PmGrabFileDialog(const char *pngPath);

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

// ---- the keyboard as the platform delivers it ----
// Runs the script once, inside the nested loop of the next real message box
// or file dialog, after that dialog has become the active window.
void PmWhenDialogInFront(std::function<void()> script);
// A key typed by the user (VK_ENTER, VK_ESC, VK_DOWN, VK_F1): it goes to the
// open menu, else to the widget that has the keyboard focus.  FALSE when
// nothing has the keyboard.
BOOL PmTypeKey(int vk);
// The same with Shift held (VK_TAB gives Shift+Tab, VK_ESC Shift+Esc).
BOOL PmTypeShiftKey(int vk);
// The window whose widget has the keyboard focus, 0 for none (a message box,
// the help window, a part of a control such as a spin button's arrow, or
// nothing).
HWND PmKeyboardFocus();
// Runs the script once, inside the loop of the next menu that pops up (a
// system menu opens in a loop of its own), once it is shown.
void PmWhenMenuOpens(std::function<void()> script);
// Closes the real message box or file dialog in front, as its Cancel would;
// nothing when none is open.
void PmCancelDialogInFront();
// Opens the submenu idSubmenu of the frame's menu bar and highlights its item
// idItem, as the pointer does, opening the submenus on the way to an item
// deeper down; PmMenuIsOpen tells whether a menu is still up.
BOOL PmOpenMenu(HWND hwndFrame, USHORT idSubmenu, USHORT idItem);
BOOL PmMenuIsOpen();

// ---- the title bar and the desktop's window list ----
// Clicks the frame's title bar button that sends sc (SC_HIDE, SC_MINIMIZE,
// SC_MAXIMIZE); FALSE when the frame has no such button.
BOOL PmClickFrameButton(HWND hwndFrame, USHORT sc);
// TRUE while the desktop lists the frame (its window is mapped, iconified or
// not); PmIsIconified while it is listed but off the screen.
BOOL PmIsListed(HWND hwndFrame);
BOOL PmIsIconified(HWND hwndFrame);
// The user picks the frame in the task bar: the desktop un-iconifies it.
void PmChooseInWindowList(HWND hwndFrame);

// Queues a mouse move (fRelease FALSE) or a button-1 release (TRUE) at
// (x, y) in window coordinates for the window's widget; it is delivered the
// next time the window's thread runs its event loop (WinTrackRect does).
void PmQueueMouse(HWND hwnd, LONG x, LONG y, BOOL fRelease);
// Queues a key press (and its release) for the window's widget: Qt key code
// and modifiers as Qt gives them (keypad keys carry Qt::KeypadModifier).
void PmQueueKey(HWND hwnd, int qtKey, unsigned qtModifiers);

// Runs Qt's pending events and dispatches the posted messages of this
// thread's queue until it is empty (never past WM_QUIT, which stays queued).
void PmPumpMessages();

// ---- the desktop (a real X server with a window manager) ----
// The desktop's window (an X window id) that shows hwnd: its frame's
// top-level window; 0 when it has none.
unsigned long PmDesktopWindowId(HWND hwnd);
// The window as its top-level window draws it now, into memory: no event
// runs and nothing reaches the screen (0xAARRGGBB, top row first).
BOOL PmRenderWindow(HWND hwnd, std::vector<ULONG> *argb, LONG *cx, LONG *cy);
// TRUE while the keyboard focus of the active window is in hwnd's widget.
BOOL PmHasKeyboard(HWND hwnd);

// ---- the desktop's clipboard ----
// Another program's copy of a text: the clipboard then holds no bitmap.
void PmPutTextOnClipboard(const char *text);

// Runs the script on the main queue's thread each time that thread's
// WinGetMsg has nothing to deliver and would wait (the program is up and
// waits for its user), until the script returns true.  nullptr removes it.
void PmWhenWaiting(std::function<bool()> script);

// Runs the watcher in the posting thread for every message posted, before
// it is queued: a test can act at the moment a worker reports something,
// whatever the threads' speeds.  nullptr removes it.
using PmPostWatcher = std::function<void(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)>;
void PmWatchPostedMessages(PmPostWatcher watcher);

// ---- help ----
// The id of the panel the help manager showed last, 0 for none.
USHORT PmLastHelpPanel();
// Where the help window lies on the desktop (its frame included); FALSE
// while it is not shown.
BOOL PmQueryHelpWindowPos(PSWP pswp);
// What the help window shows: its panel's text, and its links in order.
std::string PmHelpWindowText();
std::vector<std::string> PmHelpWindowLinks();
// Clicks the link with that text where the window shows it; FALSE when the
// window shows no such link.
BOOL PmHelpWindowClickLink(const char *text);
// Clicks the help window's button ("Back", "Contents", "Close"); FALSE when
// there is none or it is disabled.
BOOL PmHelpWindowPressButton(const char *label);
BOOL PmHelpWindowButtonEnabled(const char *label);
// A key typed while the help window is the active window (VK_ESC, VK_TAB,
// VK_ENTER); FALSE while it is not shown.
BOOL PmHelpWindowTypeKey(int vk);

// ---- what the widgets show ----
// The check state that a button's Qt widget shows (0, 1, 2), -1 without one.
int PmShownCheck(HWND hwndButton);
// The rows a list box's Qt widget shows, and how many rows it was given
// (inserted or rewritten) since it was made.
std::vector<std::string> PmShownListItems(HWND hwndList);
unsigned long long PmListRowsWritten(HWND hwndList);
