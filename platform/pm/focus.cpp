// Activation and the keyboard focus, the owner's frame during a modal loop,
// and what the desktop reports it did to a frame.
#include "pm/model.h"
#include "pm/view.h"

namespace pm {
namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

HWND gActive = 0, gFocus = 0;

bool IsWithin(HWND hwnd, HWND hwndTop) {
    Lock g(ModelLock());
    for (Window *w = Get(hwnd); w; w = Get(w->parent))
        if (w->hwnd == hwndTop) return true;
    return false;
}

bool CanTakeFocus(HWND hwnd, HWND hwndFrame) {
    return hwnd && WinIsWindow(0, hwnd) && IsWithin(hwnd, hwndFrame) && WinIsWindowVisible(hwnd) && InputEnabled(hwnd);
}

// The active frame's title bar shows it.
void RepaintTitle(HWND hwnd) {
    if (HWND title = WinWindowFromID(DesktopFrameOf(hwnd), FID_TITLEBAR)) view::Invalidate(title);
}

// WM_ACTIVATE to the frame losing and the frame gaining; the frame's default
// processing gives the focus back.
void Activate(HWND top, bool fromDesktop) {
    HWND old = gActive;
    if (old == top) return;
    gActive = top;
    RepaintTitle(old);
    RepaintTitle(top);
    if (Get(old)) Call(old, WM_ACTIVATE, MPFROMSHORT(0), MPFROMHWND(old));
    if (Get(top)) {
        Call(top, WM_ACTIVATE, MPFROMSHORT(1), MPFROMHWND(top));
        if (!fromDesktop) view::Activate(top);
    }
}

// The focus moves to hwnd; the view follows unless it is where it came from.
void SetFocusTo(HWND hwnd, bool fromDesktop) {
    HWND top = hwnd == HWND_DESKTOP ? 0 : TopLevelOf(hwnd);
    if (top) {
        {
            Lock g(ModelLock());
            if (Window *t = Get(top)) t->focusSave = hwnd;
        }
        // As in PM, the frame of the window that gets the focus becomes active.
        if (top != gActive && WinIsWindowVisible(top)) Activate(top, fromDesktop);
    }
    HWND old = gFocus;
    if (old != hwnd) {
        gFocus = hwnd;
        if (Get(old)) Call(old, WM_SETFOCUS, MPFROMHWND(hwnd), MPFROMSHORT(0));
        if (hwnd != HWND_DESKTOP && Get(hwnd)) Call(hwnd, WM_SETFOCUS, MPFROMHWND(old), MPFROMSHORT(1));
    }
    // Also when the model had it already: the keyboard may be elsewhere
    // (a push button the user clicked, a box that has gone).
    if (!fromDesktop && hwnd != HWND_DESKTOP && gFocus == hwnd) view::Focus(hwnd);
}

}  // namespace

HWND DesktopFrameOf(HWND hwnd) {
    HWND top = TopLevelOf(hwnd);
    for (int depth = 0; depth < 32; ++depth) {
        Lock g(ModelLock());
        Window *w = Get(top);
        if (!w || !w->embedded) break;
        top = TopLevelOf(w->owner);
    }
    return top;
}

bool InputEnabled(HWND hwnd) {
    Lock g(ModelLock());
    for (int depth = 0; depth < 32 && hwnd; ++depth) {
        Window *w = Get(hwnd);
        while (w && w->kind != Kind::Desktop && w->kind != Kind::Object) {
            if (w->style & WS_DISABLED) return false;
            if (w->parent == HWND_DESKTOP || w->parent == HWND_OBJECT) break;
            w = Get(w->parent);
        }
        // An embedded dialog takes input only while the frame it is drawn
        // in does.
        hwnd = w && w->embedded ? w->owner : 0;
    }
    return true;
}

void RestoreFocus(HWND hwndFrame) {
    HWND target = 0;
    if (gFocus && IsWithin(gFocus, hwndFrame)) {
        target = gFocus;
    } else {
        HWND saved = 0, client = WinWindowFromID(hwndFrame, FID_CLIENT), tab = 0;
        {
            Lock g(ModelLock());
            Window *f = Get(hwndFrame);
            if (!f) return;
            saved = f->focusSave;
            // Children are kept front first; the first tab stop is the one
            // created first.
            for (auto it = f->children.rbegin(); it != f->children.rend() && !tab; ++it)
                if (Window *c = Get(*it); c && (c->style & WS_TABSTOP)) tab = c->hwnd;
        }
        for (HWND h : {saved, client, tab})
            if (CanTakeFocus(h, hwndFrame)) { target = h; break; }
        if (!target) {
            Lock g(ModelLock());
            Window *f = Get(hwndFrame);
            for (auto it = f->children.rbegin(); it != f->children.rend() && !target; ++it)
                if (Window *c = Get(*it); c && (c->style & WS_TABSTOP) && CanTakeFocus(c->hwnd, hwndFrame)) target = c->hwnd;
        }
        if (!target) target = hwndFrame;
    }
    SetFocusTo(target, false);
}

void UserActivated(HWND hwndFrame) {
    if (!hwndFrame) {
        // A window that is none of ours is active: ours are all inactive.
        HWND old = gActive;
        gActive = 0;
        RepaintTitle(old);
        if (Get(old)) Call(old, WM_ACTIVATE, MPFROMSHORT(0), MPFROMHWND(old));
        return;
    }
    if (!Get(hwndFrame)) return;
    if (!InputEnabled(hwndFrame)) {
        // A disabled frame is not made active: its modal dialog is.
        HWND modal = 0;
        for (HWND h : AllWindows()) {
            Lock g(ModelLock());
            Window *w = Get(h);
            if (w && w->kind == Kind::Frame && w->modal && !w->dismissed && (w->style & WS_VISIBLE) &&
                DesktopFrameOf(w->owner) == hwndFrame)
                modal = h;
        }
        if (modal) WinSetActiveWindow(HWND_DESKTOP, modal);
        return;
    }
    // The window the desktop activated may show an embedded dialog that the
    // model holds active: that is the same frame.
    if (gActive && DesktopFrameOf(gActive) == hwndFrame) return;
    Activate(hwndFrame, true);
}

void UserFocused(HWND hwnd) {
    if (!Get(hwnd) || gFocus == hwnd) return;
    SetFocusTo(hwnd, true);
}

void UserMovedOrSized(HWND hwndFrame, LONG x, LONG y, LONG cx, LONG cy) {
    SWP swp;
    if (!WinQueryWindowPos(hwndFrame, &swp)) return;
    ULONG fl = 0;
    if (swp.x != x || swp.y != y) fl |= SWP_MOVE;
    if (swp.cx != cx || swp.cy != cy) fl |= SWP_SIZE;
    if (fl) WinSetWindowPos(hwndFrame, 0, x, y, cx, cy, fl);
}

void UserMaximized(HWND hwndFrame, bool fMaximized) {
    SWP swp;
    if (!WinQueryWindowPos(hwndFrame, &swp) || ((swp.fl & SWP_MAXIMIZE) != 0) == fMaximized) return;
    // The user's command, as the frame's own button gives it.
    WinSendMsg(hwndFrame, WM_SYSCOMMAND, MPFROMSHORT(fMaximized ? SC_MAXIMIZE : SC_RESTORE), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
}

void MaximizedRect(HWND, LONG *x, LONG *y, LONG *cx, LONG *cy) { view::WorkArea(x, y, cx, cy); }

HWND DisableOwnerFrame(HWND hwndOwner, HWND hwndModal) {
    if (!hwndOwner || hwndOwner == HWND_DESKTOP || hwndOwner == HWND_OBJECT || !Get(hwndOwner)) return 0;
    HWND frame = DesktopFrameOf(hwndOwner);
    if (!frame || frame == hwndModal || !WinIsWindowEnabled(frame)) return 0;
    WinEnableWindow(frame, FALSE);
    return frame;
}

void EnableOwnerFrame(HWND hwndFrame) {
    if (hwndFrame && Get(hwndFrame)) WinEnableWindow(hwndFrame, TRUE);
}

}  // namespace pm

using namespace pm;

BOOL WinSetActiveWindow(HWND, HWND hwnd) {
    if (!Get(hwnd)) { SetLastError(PMERR_INVALID_HWND); return FALSE; }
    HWND top = TopLevelOf(hwnd);
    if (top == gActive) {
        // Already active in the model; the desktop may have another window
        // in front (a box that has just gone).
        view::Activate(top);
        if (!gFocus || !Get(gFocus) || TopLevelOf(gFocus) != top) RestoreFocus(top);
        return TRUE;
    }
    Activate(top, false);
    return TRUE;
}

HWND WinQueryActiveWindow(HWND) { return Get(gActive) ? gActive : 0; }

BOOL WinSetFocus(HWND, HWND hwnd) {
    if (hwnd != HWND_DESKTOP && !Get(hwnd)) { SetLastError(PMERR_INVALID_HWND); return FALSE; }
    SetFocusTo(hwnd, false);
    return TRUE;
}

HWND WinQueryFocus(HWND) { return Get(gFocus) ? gFocus : 0; }
