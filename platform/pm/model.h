// Inside pm: the toolkit-neutral model of every window, its handle table
// and the message queues.  The Qt view (view.h) mirrors it.
#pragma once

#include "pm/pm.h"
#include "pm/resource.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class QObject;
class QWidget;
#include <QImage>

namespace pm {

enum class Kind { Desktop, Object, User, Frame, Button, Static, Entry, List, Combo, Spin, Slider, Scroll, Menu, TitleBar, MinMax, Help };

struct MenuItem {
    SHORT iPosition = 0;
    USHORT afStyle = 0;
    USHORT afAttribute = 0;
    USHORT id = 0;
    HWND hwndSubMenu = 0;
    ULONG hItem = 0;
    std::string text;
};

struct ListItem {
    std::string text;
    ULONG handle = 0;
    bool selected = false;
};

struct Window {
    HWND hwnd = 0;
    Kind kind = Kind::User;
    std::string className;
    PFNWP proc = nullptr;      // current procedure (dialog or subclass)
    PFNWP classProc = nullptr; // the class's own procedure
    HWND parent = 0, owner = 0;
    std::vector<HWND> children;  // z order: front = top
    USHORT id = 0;
    ULONG style = 0;
    std::string text;
    LONG x = 0, y = 0, cx = 0, cy = 0;  // PM rectangle in the parent
    std::map<LONG, uintptr_t> words;
    std::map<ULONG, std::vector<BYTE>> pp;
    struct Queue *queue = nullptr;
    bool destroying = false;

    // frames and dialogs
    ULONG flFrame = 0;
    HPOINTER icon = 0;
    bool isDialog = false, modal = false, dismissed = false;
    ULONG dlgResult = 0;
    bool minimized = false, maximized = false;
    bool everShown = false;  // a window-list entry lists the frame from its first show on
    bool awayByUser = false;  // hidden or minimised by its own command: listed until back
    bool embedded = false;  // drawn inside its owner's top-level window
    HWND focusSave = 0;     // the window in this frame that had the focus last
    bool hasRestore = false;  // the rectangle Restore goes back to, once maximised
    LONG restoreX = 0, restoreY = 0, restoreCx = 0, restoreCy = 0;

    // controls
    USHORT check = 0;          // buttons
    bool hilite = false;
    std::vector<ListItem> items;  // list / combo
    LONG limitLo = 0, limitHi = 0, spinValue = 0;
    std::string typed;         // spin: the text in the field
    LONG textLimit = 32;       // entry / spin
    bool changed = false;      // entry: EM_QUERYCHANGED
    USHORT positions = 0, arm = 0, tickSize = 0;  // slider
    std::vector<std::string> scaleText;
    SHORT sbPos = 0, sbFirst = 0, sbLast = 0, sbVisible = 0, sbTotal = 0;  // scroll bar
    std::vector<MenuItem> menu;
    bool sysMenu = false;

    // painting
    HPS paintPs = 0;           // during WM_PAINT
    std::unique_ptr<QImage> overlay;  // WinGetPS drawing, shown on paint
    QWidget *widget = nullptr;
};

struct SentCall {
    std::function<void()> fn;
    bool done = false;
};

struct Queue {
    HMQ hmq = 0;
    std::thread::id tid;
    std::mutex m;
    std::condition_variable cv;
    std::deque<QMSG> posted;
    std::deque<std::shared_ptr<SentCall>> sent;
    QObject *pump = nullptr;  // lives in the queue's thread; wakes its loop
    int inSend = 0;
};

// ---- table ----
std::recursive_mutex &ModelLock();
Window *Get(HWND hwnd);  // nullptr when stale; desktop and object windows included
HWND Register(std::unique_ptr<Window> w);
void Unregister(HWND hwnd);
Window *Desktop();
void SetLastError(ULONG err);
Queue *CurrentQueue();
Queue *MainQueue();
Queue *QueueOf(HMQ hmq);
std::vector<HWND> AllWindows();

// ---- messages ----
MRESULT Call(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);  // on this thread
void RunOn(Queue *q, const std::function<void()> &fn);       // carries fn and waits
void ProcessSent(Queue *q);
void Wake(Queue *q);
bool RunWaitingScript();  // the test's PmWhenWaiting script; true when it ended
void WatchPost(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);  // the test's PmWatchPostedMessages
// A modal loop over the thread's queue, as PM's dialogs and boxes run one:
// every posted message of the thread is dispatched until done() holds.
// FALSE when WM_QUIT ended it first (WM_QUIT stays queued for the outer loop).
bool ModalLoop(const std::function<bool()> &done);
// The owner's frame is disabled while its modal dialog or box runs: the
// frame this call disabled (0 for none), to enable again after the loop.
HWND DisableOwnerFrame(HWND hwndOwner, HWND hwndModal);
void EnableOwnerFrame(HWND hwndFrame);

// ---- controls ----
PFNWP ClassProc(Kind k);
Kind KindOfClass(PCSZ cls, std::string *name);
void InitControl(Window *w, PVOID pCtlData);
void Notify(Window *w, USHORT code, MPARAM mp2);  // WM_CONTROL to the owner
void UserClick(HWND hwnd);                         // a user click on a button
void UserSpinText(HWND hwnd, const std::string &text);
void UserSpinArrow(HWND hwnd, int dir);
void UserSlider(HWND hwnd, int pos, bool tracking);
void UserListSelect(HWND hwnd, int index, bool enter);
void UserEntryText(HWND hwnd, const std::string &text);
void ProgramEntryText(HWND hwnd, const std::string &text);  // WinSetWindowText: not cut to the limit
void UserMenu(HWND hwndMenu, USHORT id);
void UserScroll(HWND hwnd, USHORT code, SHORT pos);
void LayoutFrame(HWND hwndFrame);
// LayoutFrame, then WM_SIZE to the client when its size changed.
void LayoutFrameNotify(HWND hwndFrame);
void ForgetWindowDC(HWND hwnd);  // windowdc.cpp
// The title bar, system menu and min/max buttons the frame flags ask for;
// a dialog's system menu has no Maximize.
void CreateFrameControls(HWND hwndFrame, ULONG flFrame, PCSZ pszTitle, bool fMaximize);
MRESULT FrameProc(HWND, ULONG, MPARAM, MPARAM);
// The system menu's Restore, Minimize and Maximize as the frame's state allows.
void UpdateSysMenu(HWND hwndFrame);

// ---- resources ----
const PMRES_PROGRAM *Resources();
const PMRES_DIALOG *FindDialog(ULONG id);
const PMRES_HELPTABLE *FindHelpTable(ULONG id);
const PMRES_HELPSUBTABLE *FindHelpSubTable(ULONG id);
HWND BuildMenu(HWND hwndParent, HWND hwndOwner, const PMRES_MENUITEM *items, ULONG count, USHORT id);

// ---- the dialog keyboard (dlgkeys.cpp) ----
HWND DialogOf(HWND hwnd);  // the nearest dialog the window is in, 0 for none
// Where the keyboard lands on a Tab stop: on a radio button, the checked
// button of its group when it can be reached.
HWND TabLanding(HWND hwnd);
// The window Tab (Shift+Tab) goes to from a dialog's window, and the one an
// arrow key on a button goes to within its group; 0: the focus stays.
HWND DialogTabTarget(HWND from, bool forward);
HWND DialogArrowTarget(HWND from, bool forward);

// ---- help ----
bool HelpForWindow(HWND hwnd, USHORT idControl);  // F1 / WM_HELP; true when shown
bool HelpForMessage(HWND hwnd, MPARAM mp1, MPARAM mp2);  // WM_HELP as sent: a help button's is for the focus

// helpers
std::string FontOf(HWND hwnd);      // PP_FONTNAMESIZE, inherited; "8.Helv" by default
bool ColorOf(HWND hwnd, ULONG ppRgb, ULONG ppIndex, ULONG *rgb);  // own or inherited
ULONG IndexToRgb(LONG index);
HWND TopLevelOf(HWND hwnd);
// A top-level frame with a window-list entry that is hidden or minimised:
// the desktop keeps listing it (iconified) so the user can bring it back.
// A frame the user hid or minimised with its own command counts as listed.
bool AwayButListed(const Window *w);
// The user chose the listed frame in the desktop's window list.
void UserSwitchTo(HWND hwndFrame);

// ---- what the desktop does to top-level frames (desktop.cpp reports it) ----
// The frame that shows hwnd on the desktop: its top-level window, or for an
// embedded dialog the frame it is drawn in.
HWND DesktopFrameOf(HWND hwnd);
// The desktop (window manager, a click, Alt+Tab) made the frame active, or
// made a window that is none of ours active (hwndFrame 0).
void UserActivated(HWND hwndFrame);
// The keyboard focus went to hwnd (a control's widget took it).
void UserFocused(HWND hwnd);
// The desktop moved or sized the frame to this PM rectangle.
void UserMovedOrSized(HWND hwndFrame, LONG x, LONG y, LONG cx, LONG cy);
// The desktop maximised (TRUE) or restored (FALSE) the frame.
void UserMaximized(HWND hwndFrame, bool fMaximized);
// Input may reach hwnd: it, its parents and the frame showing it are enabled.
bool InputEnabled(HWND hwnd);
// Focus back to the window of the frame that had it last, else its client,
// else its first tab stop: what a frame does as it becomes active.
void RestoreFocus(HWND hwndFrame);
// The frame rectangle the work area gives a maximised frame.
void MaximizedRect(HWND hwndFrame, LONG *x, LONG *y, LONG *cx, LONG *cy);
void DesktopOrigin(HWND hwnd, LONG *x, LONG *y);  // window origin in desktop coordinates

}  // namespace pm
