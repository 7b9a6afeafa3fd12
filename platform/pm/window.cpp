// Window creation, destruction and the state calls of the model.
#include "pm/model.h"
#include "pm/view.h"

#include <cstring>

namespace pm {

namespace {

// What WinCreateWindow copies into a window made from a registered class: proc becomes its
// procedure, and some of the style bits are carried over.
struct ClassInfo {
    PFNWP proc;
    ULONG style;
    ULONG cb;
};
// Filled by WinRegisterClass and read by WinCreateWindow, both under ModelLock. Registering a name
// again replaces its entry; windows already made keep the procedure they copied.
std::map<std::string, ClassInfo> gClasses;

}  // namespace

// A class argument is either a string or, for PM's own classes, a small number dressed up as a
// pointer: 0xffff0003 gives Kind::Button and the name "#3". Any other value is read as a string.
Kind KindOfClass(PCSZ cls, std::string *name) {
    uintptr_t v = (uintptr_t)cls;
    // The second test protects real 64-bit addresses. 0x7fffffff0010 also has 0xffff in bits 16 to
    // 31, but lies above 0xffffffff and so stays a string pointer.
    if ((v & 0xffff0000u) == 0xffff0000u && v <= 0xffffffffu) {
        switch (v & 0xffff) {
        case 0x01: *name = "#1"; return Kind::Frame;
        case 0x02: *name = "#2"; return Kind::Combo;
        case 0x03: *name = "#3"; return Kind::Button;
        case 0x04: *name = "#4"; return Kind::Menu;
        case 0x05: *name = "#5"; return Kind::Static;
        case 0x06: *name = "#6"; return Kind::Entry;
        case 0x07: *name = "#7"; return Kind::List;
        case 0x08: *name = "#8"; return Kind::Scroll;
        case 0x09: *name = "#9"; return Kind::TitleBar;
        // The cases are in hex and the names in decimal, so 0x20 is "#32" and 0x26 is "#38".
        case 0x20: *name = "#32"; return Kind::Spin;
        case 0x26: *name = "#38"; return Kind::Slider;
        case 0x30: *name = "#minmax"; return Kind::MinMax;
        // An unknown number does not make creation fail; the window behaves as a static.
        default: *name = "#?"; return Kind::Static;
        }
    }
    *name = cls ? cls : "";
    return Kind::User;
}

// Climbs the parents until one hangs directly under the desktop or the object window, so a
// top-level window gives itself. The result is 0 when the handle, or a parent on the way up, no
// longer resolves.
HWND TopLevelOf(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> g(ModelLock());
    Window *w = Get(hwnd);
    while (w && w->parent != HWND_DESKTOP && w->parent != HWND_OBJECT && w->parent) w = Get(w->parent);
    return w ? w->hwnd : 0;
}

// Adds up positions from the window to its top-level parent: a child at (10, 5) in a frame at
// (100, 200) gives (110, 205). An unknown handle gives (0, 0), with no error set.
void DesktopOrigin(HWND hwnd, LONG *x, LONG *y) {
    std::lock_guard<std::recursive_mutex> g(ModelLock());
    *x = *y = 0;
    for (Window *w = Get(hwnd); w && w->kind != Kind::Desktop && w->kind != Kind::Object; w = Get(w->parent)) {
        *x += w->x;
        *y += w->y;
    }
}

std::string FontOf(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> g(ModelLock());
    for (Window *w = Get(hwnd); w; w = w->parent ? Get(w->parent) : nullptr) {
        // The nearest window that has a font decides, so a font set on a frame reaches controls
        // without one of their own.
        auto it = w->pp.find(PP_FONTNAMESIZE);
        // Reading the bytes as a C string relies on the closing zero that WinSetPresParam adds
        // when the caller left it out.
        if (it != w->pp.end() && !it->second.empty()) return std::string((const char *)it->second.data());
        if (w->kind == Kind::Desktop) break;
        if (w->embedded) w = Get(w->owner) ? Get(w->owner) : w;
    }
    return "8.Helv";
}

// Turns a PM colour index into 0xRRGGBB. Callers pass what a presentation parameter holds, so an
// unknown number must still give a colour.
ULONG IndexToRgb(LONG index) {
    switch (index) {
    case CLR_WHITE: return 0xffffff;
    case CLR_BLACK: return 0x000000;
    case CLR_BACKGROUND: return 0xffffff;
    case CLR_BLUE: return 0x0000ff;
    case CLR_RED: return 0xff0000;
    case CLR_PINK: return 0xff00ff;
    case CLR_GREEN: return 0x00ff00;
    case CLR_CYAN: return 0x00ffff;
    case CLR_YELLOW: return 0xffff00;
    case CLR_NEUTRAL: return 0x000000;
    case CLR_DARKGRAY: return 0x808080;
    case CLR_DARKBLUE: return 0x000080;
    case CLR_DARKRED: return 0x800000;
    case CLR_DARKPINK: return 0x800080;
    case CLR_DARKGREEN: return 0x008000;
    case CLR_DARKCYAN: return 0x008080;
    case CLR_BROWN: return 0x808000;
    case CLR_PALEGRAY: return 0xcccccc;
    case SYSCLR_BUTTONLIGHT: return 0xffffff;
    case SYSCLR_BUTTONMIDDLE: return 0xcccccc;
    case SYSCLR_BUTTONDARK: return 0x808080;
    case SYSCLR_DIALOGBACKGROUND: return 0xcccccc;
    case SYSCLR_ACTIVETITLE: return 0x000080;
    case SYSCLR_INACTIVETITLE: return 0x808080;
    case SYSCLR_WINDOWTEXT: return 0x000000;
    case SYSCLR_WINDOW: return 0xffffff;
    case SYSCLR_BACKGROUND: return 0xcccccc;
    // Black here cannot be told from a real CLR_BLACK or CLR_NEUTRAL.
    default: return 0x000000;
    }
}

// Looks at this window alone, without asking its parents, and takes the RGB form before the index
// form. On false *rgb is left as it was, so a caller can put its default there first.
bool ColorOf(HWND hwnd, ULONG ppRgb, ULONG ppIndex, ULONG *rgb) {
    std::lock_guard<std::recursive_mutex> g(ModelLock());
    Window *w = Get(hwnd);
    if (!w) return false;
    auto it = w->pp.find(ppRgb);
    // A value shorter than four bytes counts as not set, and the search goes on with the index
    // form.
    if (it != w->pp.end() && it->second.size() >= 4) {
        ULONG v;
        memcpy(&v, it->second.data(), 4);
        *rgb = v & 0xffffff;
        return true;
    }
    it = w->pp.find(ppIndex);
    if (it != w->pp.end() && it->second.size() >= 4) {
        // Signed, because PM's colour indexes include negative numbers.
        LONG v;
        memcpy(&v, it->second.data(), 4);
        *rgb = IndexToRgb(v);
        return true;
    }
    return false;
}

// Says that a frame belongs on the desktop, not that it can be seen: a hidden one passes too. Null
// is accepted, so the result of Get can be passed straight in.
static bool OnTheDesktop(const Window *w) {
    return w && w->kind == Kind::Frame && w->parent == HWND_DESKTOP && !w->embedded && !w->destroying;
}

// A program whose last window left the screen keeps a way back: its hidden
// frames with a window-list entry are listed (iconified), as PM's window
// list holds them from their creation on.
static void KeepReachable() {
    // Collected first and changed afterwards: one frame that is still reachable ends the search
    // with nothing altered.
    std::vector<HWND> listable;
    {
        std::lock_guard<std::recursive_mutex> g(ModelLock());
        for (HWND h : AllWindows()) {
            Window *w = Get(h);
            if (!OnTheDesktop(w)) continue;
            // A visible frame with no width or height gives the user nothing to click, so it does
            // not count as reachable.
            if (((w->style & WS_VISIBLE) && w->cx > 0 && w->cy > 0) || AwayButListed(w)) return;
            if (w->flFrame & FCF_TASKLIST) listable.push_back(h);
        }
        // With FCF_TASKLIST, everShown is what makes AwayButListed true for a hidden frame.
        // WS_VISIBLE stays off, so the program still sees its window as hidden.
        for (HWND h : listable) Get(h)->everShown = true;
    }
    for (HWND h : listable) view::Sync(h);
}

// Takes the window out of its parent's list but leaves w->parent as it is. Callers hold ModelLock
// and call this before they change w->parent, since that is how the list is found.
static void Unlink(Window *w) {
    Window *p = Get(w->parent);
    if (!p) return;
    auto &c = p->children;
    for (auto it = c.begin(); it != c.end(); ++it)
        if (*it == w->hwnd) { c.erase(it); break; }
}

}  // namespace pm

using namespace pm;

BOOL WinRegisterClass(HAB, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle, ULONG cbWindowData) {
    if (!pszClassName || !pfnWndProc) { SetLastError(PMERR_INVALID_PARAMETER); return FALSE; }
    std::lock_guard<std::recursive_mutex> g(ModelLock());
    gClasses[pszClassName] = ClassInfo{pfnWndProc, flStyle, cbWindowData};
    return TRUE;
}

// Fills in the window under the lock, then registers it, links it to its parent, gives it a widget
// and sends WM_CREATE. A refusal before Register leaves nothing to undo, as the unique_ptr still
// owns the window.
HWND WinCreateWindow(HWND hwndParent, PCSZ pszClass, PCSZ pszName, ULONG flStyle, LONG x, LONG y, LONG cx, LONG cy,
                     HWND hwndOwner, HWND hwndInsertBehind, ULONG id, PVOID pCtlData, PVOID pPresParams) {
    auto w = std::make_unique<Window>();
    {
        std::lock_guard<std::recursive_mutex> g(ModelLock());
        Window *parent = Get(hwndParent);
        if (!parent) { SetLastError(PMERR_INVALID_HWND); return 0; }
        if (hwndOwner && !Get(hwndOwner)) { SetLastError(PMERR_INVALID_HWND); return 0; }
        w->kind = KindOfClass(pszClass, &w->className);
        if (w->kind == Kind::User) {
            auto it = gClasses.find(w->className);
            if (it == gClasses.end()) { SetLastError(PMERR_INVALID_PARAMETER); return 0; }
            w->classProc = it->second.proc;
            // These class bits are added to what the caller asked for; a class registered with
            // WS_VISIBLE, for example, does not make its windows visible.
            flStyle |= it->second.style & (WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_PARENTCLIP | WS_SAVEBITS | WS_SYNCPAINT);
        } else {
            w->classProc = ClassProc(w->kind);
        }
        // classProc keeps the class's own procedure, while proc is the one WinSubclassWindow
        // replaces.
        w->proc = w->classProc;
        w->parent = hwndParent;
        w->owner = hwndOwner;
        // Cut to 16 bits. WinWindowFromID cuts its argument the same way, so both sides agree:
        // 0x10005 is stored and found as 5.
        w->id = (USHORT)id;
        w->style = flStyle;
        w->text = pszName ? pszName : "";
        w->x = x; w->y = y; w->cx = cx; w->cy = cy;
        w->queue = CurrentQueue() ? CurrentQueue() : MainQueue();
        if (w->kind == Kind::Menu) w->sysMenu = (id == FID_SYSMENU);
        (void)hwndInsertBehind;
    }
    Window *raw = w.get();
    // Set up through the raw pointer, as the window gets its handle from Register just below.
    InitControl(raw, pCtlData);
    (void)pPresParams;
    HWND h = Register(std::move(w));
    if (!h) return 0;
    {
        std::lock_guard<std::recursive_mutex> g(ModelLock());
        // The front of children is the top of the z-order; QW_TOP, QW_NEXT and SWP_ZORDER rely on
        // this. The link is made before WM_CREATE, so a handler can already find the window
        // through its parent.
        Get(hwndParent)->children.insert(Get(hwndParent)->children.begin(), h);
    }
    view::Created(h);
    // Sent after the lock block has ended and the widget is announced, so the handler can create
    // children of its own. A non-zero answer refuses the window.
    if (LONGFROMMR(Call(h, WM_CREATE, pCtlData, 0))) {
        // The full destruction also removes children the handler made before it refused, and sends
        // WM_DESTROY.
        WinDestroyWindow(h);
        return 0;
    }
    if (flStyle & WS_VISIBLE) view::Sync(h);
    return h;
}

// Builds the frame hidden, adds its controls and the client, lays them out and shows the result
// last, so that no half-built frame appears.
HWND WinCreateStdWindow(HWND hwndParent, ULONG flStyle, PULONG pflCreateFlags, PCSZ pszClientClass, PCSZ pszTitle,
                        ULONG flClientStyle, HMODULE hmod, ULONG idResources, PHWND phwndClient) {
    ULONG fcf = pflCreateFlags ? *pflCreateFlags : 0;
    LONG x = 0, y = 0, cx = 0, cy = 0;
    if (fcf & FCF_SHELLPOSITION) {
        // Three quarters of the screen, centred: on 1600 by 1200 the frame is 1200 by 900 at (200,
        // 150). Without FCF_SHELLPOSITION it starts with no size, and the program has to give it
        // one.
        LONG sx = view::ScreenCx(), sy = view::ScreenCy();
        cx = sx * 3 / 4; cy = sy * 3 / 4; x = sx / 8; y = sy / 8;
    }
    HWND frame = WinCreateWindow(hwndParent, WC_FRAME, pszTitle, flStyle & ~WS_VISIBLE, x, y, cx, cy, 0, HWND_TOP,
                                 idResources, nullptr, nullptr);
    if (!frame) return 0;
    {
        std::lock_guard<std::recursive_mutex> g(ModelLock());
        // Kept on the window because AwayButListed and KeepReachable later test it for
        // FCF_TASKLIST.
        Get(frame)->flFrame = fcf;
    }
    CreateFrameControls(frame, fcf, pszTitle, true);
    // The scroll bars and the client are made without a size; LayoutFrame runs once they all
    // exist.
    if (fcf & FCF_VERTSCROLL) WinCreateWindow(frame, WC_SCROLLBAR, "", WS_VISIBLE | SBS_VERT, 0, 0, 0, 0, frame, HWND_TOP, FID_VERTSCROLL, nullptr, nullptr);
    if (fcf & FCF_HORZSCROLL) WinCreateWindow(frame, WC_SCROLLBAR, "", WS_VISIBLE | SBS_HORZ, 0, 0, 0, 0, frame, HWND_TOP, FID_HORZSCROLL, nullptr, nullptr);
    // The menu and the icon are loaded under idResources, which is also the frame's own id.
    if (fcf & FCF_MENU) WinLoadMenu(frame, hmod, idResources);
    if (fcf & FCF_ICON) WinSendMsg(frame, WM_SETICON, MPFROMLONG(WinLoadPointer(HWND_DESKTOP, hmod, idResources)), 0);
    HWND client = 0;
    if (pszClientClass && *pszClientClass) {
        client = WinCreateWindow(frame, pszClientClass, nullptr, flClientStyle | WS_VISIBLE, 0, 0, 0, 0, frame, HWND_BOTTOM,
                                 FID_CLIENT, nullptr, nullptr);
        // A client that cannot be made takes the frame and the controls made so far with it, so
        // the caller has nothing to clean up.
        if (!client) { WinDestroyWindow(frame); return 0; }
    }
    LayoutFrame(frame);
    if (phwndClient) *phwndClient = client;
    // WS_VISIBLE was held back above, so this is a real change and WM_SHOW goes out with the
    // client in place.
    if (flStyle & WS_VISIBLE) WinShowWindow(frame, TRUE);
    return frame;
}

// Works from the outside in: owned frames and menus, children, then WM_DESTROY to the window
// itself, its submenus, and last the view and the handle. Messages go out without the lock taken
// here, so the window is looked up again afterwards.
BOOL WinDestroyWindow(HWND hwnd) {
    std::vector<HWND> kids;
    std::vector<HWND> owned;
    bool wasShown = false;
    {
        std::lock_guard<std::recursive_mutex> g(ModelLock());
        Window *w = Get(hwnd);
        if (!w || w->kind == Kind::Desktop || w->kind == Kind::Object) { SetLastError(PMERR_INVALID_HWND); return FALSE; }
        // Reached when a handler destroys a window that is already on its way out. The outer call
        // finishes the work.
        if (w->destroying) return TRUE;
        // Must be read before destroying is set, since OnTheDesktop is false from then on.
        wasShown = OnTheDesktop(w) && (w->style & WS_VISIBLE);
        w->destroying = true;
        // A copy, because each child takes itself out of w->children as it goes.
        kids = w->children;
        // Owned frames and menus go with their owner, as in PM.
        for (HWND h : AllWindows()) {
            Window *o = Get(h);
            // Owned windows that are also children are left out here, as they are in kids already.
            if (o && o->owner == hwnd && o->parent != hwnd && (o->kind == Kind::Frame || o->kind == Kind::Menu)) owned.push_back(h);
        }
    }
    for (HWND h : owned) WinDestroyWindow(h);
    for (HWND h : kids) WinDestroyWindow(h);
    // The handle still resolves, so the handler can read its window words and text, although
    // WinIsWindow already answers FALSE.
    Call(hwnd, WM_DESTROY, 0, 0);
    std::vector<HWND> subs;
    {
        std::lock_guard<std::recursive_mutex> g(ModelLock());
        Window *w = Get(hwnd);
        if (!w) return TRUE;
        // Submenus hang on the menu's items, so they are gathered here while the window still
        // exists and destroyed outside the lock.
        for (auto &mi : w->menu)
            if (mi.hwndSubMenu) subs.push_back(mi.hwndSubMenu);
        Unlink(w);
    }
    for (HWND h : subs) WinDestroyWindow(h);
    // The window's device context and its widget are dropped while the handle still resolves;
    // Unregister has to come after both.
    ForgetWindowDC(hwnd);
    view::Destroyed(hwnd);
    Unregister(hwnd);
    // Runs when a visible desktop frame is gone, since it may have been the last one the user
    // could reach.
    if (wasShown) KeepReachable();
    return TRUE;
}

// Stricter than Get: a window being destroyed still resolves there but is no longer a window here.
BOOL WinIsWindow(HAB, HWND hwnd) {
    Window *w = Get(hwnd);
    return w && !w->destroying;
}

// Returns the procedure in force until now, which the new one should call for messages it does not
// handle. That may itself be an earlier subclass, so stacked subclasses have to be taken off in
// reverse order.
PFNWP WinSubclassWindow(HWND hwnd, PFNWP pfnwp) {
    std::lock_guard<std::recursive_mutex> g(ModelLock());
    Window *w = Get(hwnd);
    if (!w || !pfnwp) { SetLastError(PMERR_INVALID_HWND); return nullptr; }
    PFNWP old = w->proc;
    w->proc = pfnwp;
    return old;
}

HWND WinQueryWindow(HWND hwnd, LONG lCode) {
    std::lock_guard<std::recursive_mutex> g(ModelLock());
    Window *w = Get(hwnd);
    if (!w) { SetLastError(PMERR_INVALID_HWND); return 0; }
    Window *p = Get(w->parent);
    // Steps through the parent's list from top to bottom. With children A, B, C the next of A is
    // B; the previous of A is 0, with no error set.
    auto sibling = [&](int d) -> HWND {
        if (!p) return 0;
        auto &c = p->children;
        for (size_t i = 0; i < c.size(); ++i)
            if (c[i] == hwnd) {
                // Signed, so that one step before the first child gives -1 and fails the range
                // test instead of wrapping round.
                long j = (long)i + d;
                return (j >= 0 && j < (long)c.size()) ? c[j] : 0;
            }
        return 0;
    };
    switch (lCode) {
    case QW_PARENT: return w->parent;
    case QW_OWNER: return w->owner;
    case QW_NEXT: return sibling(1);
    case QW_PREV: return sibling(-1);
    case QW_TOP: return w->children.empty() ? 0 : w->children.front();
    case QW_BOTTOM: return w->children.empty() ? 0 : w->children.back();
    case QW_FRAMEOWNER: return w->owner;
    default: SetLastError(PMERR_PARAMETER_OUT_OF_RANGE); return 0;
    }
}

// Searches direct children from the top down, so of two with the same id the upper one is found.
// Having no such child is not an error: 0 comes back and the last error stays unchanged.
HWND WinWindowFromID(HWND hwndParent, ULONG id) {
    std::lock_guard<std::recursive_mutex> g(ModelLock());
    Window *p = Get(hwndParent);
    if (!p) { SetLastError(PMERR_INVALID_HWND); return 0; }
    for (HWND h : p->children) {
        Window *c = Get(h);
        if (c && c->id == (USHORT)id && !c->destroying) return h;
    }
    return 0;
}

BOOL WinSetParent(HWND hwnd, HWND hwndNewParent, BOOL) {
    {
        std::lock_guard<std::recursive_mutex> g(ModelLock());
        Window *w = Get(hwnd);
        Window *np = Get(hwndNewParent);
        if (!w || !np) { SetLastError(PMERR_INVALID_HWND); return FALSE; }
        // Has to come before w->parent changes, or the old parent would keep the handle in its
        // list.
        Unlink(w);
        w->parent = hwndNewParent;
        np->children.insert(np->children.begin(), hwnd);
    }
    // The view is told that the window went and came back, as its widget depends on the parent;
    // SyncTree then brings the whole subtree up to date.
    view::Destroyed(hwnd);
    view::Created(hwnd);
    view::SyncTree(hwnd);
    return TRUE;
}

BOOL WinSetOwner(HWND hwnd, HWND hwndNewOwner) {
    std::lock_guard<std::recursive_mutex> g(ModelLock());
    Window *w = Get(hwnd);
    if (!w) { SetLastError(PMERR_INVALID_HWND); return FALSE; }
    w->owner = hwndNewOwner;
    return TRUE;
}

// ULONG and pointer calls share one store. A pointer should be read back with WinQueryWindowPtr,
// as the cast here keeps no more than a ULONG holds.
ULONG WinQueryWindowULong(HWND hwnd, LONG index) { return (ULONG)(uintptr_t)WinQueryWindowPtr(hwnd, index); }

// A new style replaces the old one whole. Unlike WinShowWindow and WinEnableWindow, this sends no
// WM_SHOW or WM_ENABLE when those bits change.
BOOL WinSetWindowULong(HWND hwnd, LONG index, ULONG ul) {
    if (index == QWL_STYLE) {
        {
            std::lock_guard<std::recursive_mutex> g(ModelLock());
            Window *w = Get(hwnd);
            if (!w) { SetLastError(PMERR_INVALID_HWND); return FALSE; }
            w->style = ul;
        }
        view::Sync(hwnd);
        return TRUE;
    }
    return WinSetWindowPtr(hwnd, index, (PVOID)(uintptr_t)ul);
}

USHORT WinQueryWindowUShort(HWND hwnd, LONG index) {
    if (index == QWS_ID) {
        Window *w = Get(hwnd);
        if (!w) { SetLastError(PMERR_INVALID_HWND); return 0; }
        return w->id;
    }
    return (USHORT)WinQueryWindowULong(hwnd, index);
}

BOOL WinSetWindowUShort(HWND hwnd, LONG index, USHORT us) {
    if (index == QWS_ID) {
        std::lock_guard<std::recursive_mutex> g(ModelLock());
        Window *w = Get(hwnd);
        if (!w) { SetLastError(PMERR_INVALID_HWND); return FALSE; }
        w->id = us;
        return TRUE;
    }
    return WinSetWindowULong(hwnd, index, us);
}

PVOID WinQueryWindowPtr(HWND hwnd, LONG index) {
    std::lock_guard<std::recursive_mutex> g(ModelLock());
    Window *w = Get(hwnd);
    if (!w) { SetLastError(PMERR_INVALID_HWND); return nullptr; }
    if (index == QWL_STYLE) return (PVOID)(uintptr_t)w->style;
    if (index == QWS_ID) return (PVOID)(uintptr_t)w->id;
    if (index == QWP_PFNWP) return (PVOID)w->proc;
    // Words are kept by index, not as bytes in a block: a value stored at 0 does not show through
    // at 2. One that was never set reads as null, with no error.
    auto it = w->words.find(index);
    return it == w->words.end() ? nullptr : (PVOID)it->second;
}

BOOL WinSetWindowPtr(HWND hwnd, LONG index, PVOID p) {
    std::lock_guard<std::recursive_mutex> g(ModelLock());
    Window *w = Get(hwnd);
    if (!w) { SetLastError(PMERR_INVALID_HWND); return FALSE; }
    // Negative indexes belong to the system, such as the style and the procedure, and are changed
    // by their own calls.
    if (index < 0) { SetLastError(PMERR_PARAMETER_OUT_OF_RANGE); return FALSE; }
    w->words[index] = (uintptr_t)p;
    return TRUE;
}

BOOL WinQueryWindowPos(HWND hwnd, PSWP pswp) {
    std::lock_guard<std::recursive_mutex> g(ModelLock());
    Window *w = Get(hwnd);
    if (!w || !pswp) { SetLastError(PMERR_INVALID_HWND); return FALSE; }
    memset(pswp, 0, sizeof(*pswp));
    pswp->x = w->x; pswp->y = w->y; pswp->cx = w->cx; pswp->cy = w->cy;
    pswp->hwnd = hwnd;
    // Both state bits can be set together: minimising a maximised frame leaves maximized on.
    pswp->fl = (w->minimized ? SWP_MINIMIZE : 0) | (w->maximized ? SWP_MAXIMIZE : 0) |
               ((w->style & WS_VISIBLE) ? SWP_SHOW : SWP_HIDE);
    return TRUE;
}

BOOL WinQueryWindowRect(HWND hwnd, PRECTL prcl) {
    // The desktop's size comes from the view, not from the model's window.
    if (hwnd == HWND_DESKTOP && prcl) {
        *prcl = RECTL{0, 0, view::ScreenCx(), view::ScreenCy()};
        return TRUE;
    }
    std::lock_guard<std::recursive_mutex> g(ModelLock());
    Window *w = Get(hwnd);
    if (!w || !prcl) { SetLastError(PMERR_INVALID_HWND); return FALSE; }
    *prcl = RECTL{0, 0, w->cx, w->cy};
    return TRUE;
}

// Goes through desktop coordinates. From a window at (100, 200) to one at (30, 50), the point (5,
// 5) becomes (75, 155).
BOOL WinMapWindowPoints(HWND hwndFrom, HWND hwndTo, PPOINTL prgptl, LONG cwpt) {
    LONG fx, fy, tx, ty;
    if (!Get(hwndFrom) || !Get(hwndTo)) { SetLastError(PMERR_INVALID_HWND); return FALSE; }
    DesktopOrigin(hwndFrom, &fx, &fy);
    DesktopOrigin(hwndTo, &tx, &ty);
    for (LONG i = 0; i < cwpt; ++i) {
        prgptl[i].x += fx - tx;
        prgptl[i].y += fy - ty;
    }
    return TRUE;
}

// Shifts embedded frames along with the top-level window they belong to, so they keep their place
// relative to it. The owner may be a control deep inside, hence TopLevelOf. The caller holds
// ModelLock.
static void MoveOwned(HWND owner, LONG dx, LONG dy) {
    if (!dx && !dy) return;
    for (HWND h : AllWindows()) {
        Window *o = Get(h);
        if (!o || !o->embedded) continue;
        if (TopLevelOf(o->owner) != owner) continue;
        o->x += dx;
        o->y += dy;
    }
}

BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl) {
    if (!Get(hwnd)) { SetLastError(PMERR_INVALID_HWND); return FALSE; }
    // As in PM, the window may adjust a change of its place, size or state
    // first (a frame puts a maximised or restored rectangle in).
    SWP swp{fl, cy, cx, y, x, hwndInsertBehind, hwnd, 0, 0};
    if (!(fl & SWP_NOADJUST) && (fl & (SWP_MOVE | SWP_SIZE | SWP_MINIMIZE | SWP_MAXIMIZE | SWP_RESTORE)))
        Call(hwnd, WM_ADJUSTWINDOWPOS, MPFROMP(&swp), 0);
    // The handler edits swp in place, flags included, so the steps below go by its values and not
    // by the caller's.
    fl = swp.fl;
    x = swp.x; y = swp.y; cx = swp.cx; cy = swp.cy;
    bool sized = false, moved = false, frame = false, stateChanged = false;
    LONG ocx = 0, ocy = 0;
    HWND client = 0;
    LONG ccx = 0, ccy = 0;
    {
        std::lock_guard<std::recursive_mutex> g(ModelLock());
        Window *w = Get(hwnd);
        // Looked up again, as the handler may have destroyed the window.
        if (!w) { SetLastError(PMERR_INVALID_HWND); return FALSE; }
        frame = w->kind == Kind::Frame;
        ocx = w->cx; ocy = w->cy;
        // The place to restore is saved when coming from the normal state alone; a second maximise
        // would otherwise overwrite it with the maximised rectangle. It must be saved before x, y,
        // cx and cy change below.
        if (fl & SWP_MAXIMIZE && !w->maximized && !w->minimized) {
            w->hasRestore = true;
            w->restoreX = w->x; w->restoreY = w->y; w->restoreCx = w->cx; w->restoreCy = w->cy;
        }
        if (fl & SWP_MOVE && (w->x != x || w->y != y)) {
            // Needs the old position, so it runs before w->x is set: from 100 to 130 the owned
            // frames move by 30.
            if (w->parent == HWND_DESKTOP && !w->embedded) MoveOwned(hwnd, x - w->x, y - w->y);
            w->x = x; w->y = y; moved = true;
        }
        if (fl & SWP_SIZE && (w->cx != cx || w->cy != cy)) { w->cx = cx; w->cy = cy; sized = true; }
        bool wasMin = w->minimized, wasMax = w->maximized;
        // Restore is applied first and maximise last, so with several flags at once the later ones
        // win: minimise with maximise ends up maximised.
        if (fl & SWP_RESTORE) w->minimized = w->maximized = w->awayByUser = false;
        if (fl & SWP_MINIMIZE) w->minimized = true;
        if (fl & SWP_MAXIMIZE) w->maximized = true, w->minimized = false;
        stateChanged = wasMin != w->minimized || wasMax != w->maximized;
        if (fl & SWP_ZORDER && hwndInsertBehind == HWND_TOP) {
            Unlink(w);
            if (Window *p = Get(w->parent)) p->children.insert(p->children.begin(), hwnd);
        }
        if (frame && sized) {
            // The client's size is noted before LayoutFrame, to tell afterwards whether the layout
            // changed it.
            client = WinWindowFromID(hwnd, FID_CLIENT);
            if (Window *c = Get(client)) { ccx = c->cx; ccy = c->cy; }
        }
    }
    // The new place and size are in the model by now, so a WM_SHOW handler reads the right ones.
    if (fl & SWP_SHOW) WinShowWindow(hwnd, TRUE);
    if (fl & SWP_HIDE) WinShowWindow(hwnd, FALSE);
    if (frame && sized) LayoutFrame(hwnd);
    if (frame && stateChanged) UpdateSysMenu(hwnd);
    // The desktop shows the new place before the window hears of it, so that
    // a box opened on WM_SIZE finds the window where the model has it.
    view::SyncTree(hwnd);
    if (sized) {
        // The client hears of its size before the frame does, and only if the layout really
        // changed it. The old size goes in mp1, the new one in mp2.
        if (Window *c = Get(client); c && (c->cx != ccx || c->cy != ccy))
            Call(client, WM_SIZE, MPFROM2SHORT(ccx, ccy), MPFROM2SHORT(c->cx, c->cy));
        Call(hwnd, WM_SIZE, MPFROM2SHORT(ocx, ocy), MPFROM2SHORT(cx, cy));
    }
    if (moved) Call(hwnd, WM_MOVE, 0, 0);
    // WM_SIZE handlers commonly move child windows, so the tree is brought up to date a second
    // time.
    if (sized) view::SyncTree(hwnd);
    if (fl & SWP_ACTIVATE) WinSetActiveWindow(HWND_DESKTOP, hwnd);
    return TRUE;
}

BOOL WinSetWindowText(HWND hwnd, PCSZ pszText) {
    Kind k;
    {
        std::lock_guard<std::recursive_mutex> g(ModelLock());
        Window *w = Get(hwnd);
        if (!w) { SetLastError(PMERR_INVALID_HWND); return FALSE; }
        k = w->kind;
    }
    if (k == Kind::Frame) {
        // A frame shows its text in its title bar.
        if (HWND tb = WinWindowFromID(hwnd, FID_TITLEBAR)) WinSetWindowText(tb, pszText);
    }
    // These two kinds return early, without touching w->text here. A spin button's text lives in
    // typed, where WinQueryWindowText looks for it.
    if (k == Kind::Entry || k == Kind::Spin) {
        if (k == Kind::Entry) ProgramEntryText(hwnd, pszText ? pszText : "");
        else {
            std::string s = pszText ? pszText : "";
            {
                std::lock_guard<std::recursive_mutex> g(ModelLock());
                Get(hwnd)->typed = s;
            }
            view::Sync(hwnd);
        }
        return TRUE;
    }
    {
        std::lock_guard<std::recursive_mutex> g(ModelLock());
        Window *w = Get(hwnd);
        w->text = pszText ? pszText : "";
    }
    view::Sync(hwnd);
    view::Invalidate(hwnd);  // a static's new text paints over its siblings
    return TRUE;
}

// Cuts the text to fit and returns the count without the closing zero: "Hello" into a buffer of 4
// gives "Hel" and 3. An unknown handle gives an empty string, so the buffer is still readable.
LONG WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PCH pchBuffer) {
    std::lock_guard<std::recursive_mutex> g(ModelLock());
    Window *w = Get(hwnd);
    if (!w) { SetLastError(PMERR_INVALID_HWND); if (pchBuffer && cchBufferMax > 0) *pchBuffer = 0; return 0; }
    const std::string &s = (w->kind == Kind::Spin) ? w->typed : w->text;
    if (!pchBuffer || cchBufferMax <= 0) return 0;
    LONG n = std::min<LONG>((LONG)s.size(), cchBufferMax - 1);
    memcpy(pchBuffer, s.data(), n);
    pchBuffer[n] = 0;
    return n;
}

// The closing zero is not counted; a buffer for the full text needs one more.
LONG WinQueryWindowTextLength(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> g(ModelLock());
    Window *w = Get(hwnd);
    if (!w) { SetLastError(PMERR_INVALID_HWND); return 0; }
    return (LONG)((w->kind == Kind::Spin) ? w->typed : w->text).size();
}

BOOL WinSetDlgItemText(HWND hwndDlg, ULONG idItem, PCSZ pszText) {
    HWND h = WinWindowFromID(hwndDlg, idItem);
    return h ? WinSetWindowText(h, pszText) : FALSE;
}

ULONG WinQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG lMaxText, PSZ pszText) {
    HWND h = WinWindowFromID(hwndDlg, idItem);
    if (!h) { if (pszText && lMaxText > 0) *pszText = 0; return 0; }
    return (ULONG)WinQueryWindowText(h, lMaxText, pszText);
}

BOOL WinSetDlgItemShort(HWND hwndDlg, ULONG idItem, USHORT usValue, BOOL fSigned) {
    char buf[16];
    // The same 16 bits read two ways: 65535 is shown as "-1" when signed and as "65535" when not.
    if (fSigned) snprintf(buf, sizeof buf, "%d", (int)(SHORT)usValue);
    else snprintf(buf, sizeof buf, "%u", (unsigned)usValue);
    return WinSetDlgItemText(hwndDlg, idItem, buf);
}

BOOL WinQueryDlgItemShort(HWND hwndDlg, ULONG idItem, PSHORT pResult, BOOL fSigned) {
    char buf[32];
    if (!WinWindowFromID(hwndDlg, idItem) || !pResult) return FALSE;
    WinQueryDlgItemText(hwndDlg, idItem, sizeof buf, buf);
    char *end = nullptr;
    long v = strtol(buf, &end, 10);
    // Refuses text with no digits and text with something after the number, such as "12a". On
    // failure *pResult keeps its old value.
    if (end == buf || *end) return FALSE;
    // The range follows fSigned, but the result is a SHORT either way: 40000 unsigned arrives as
    // -25536, and the caller casts it back to USHORT.
    if (fSigned ? (v < -32768 || v > 32767) : (v < 0 || v > 65535)) return FALSE;
    *pResult = (SHORT)v;
    return TRUE;
}

BOOL WinEnableWindow(HWND hwnd, BOOL fEnable) {
    bool changed;
    {
        std::lock_guard<std::recursive_mutex> g(ModelLock());
        Window *w = Get(hwnd);
        if (!w) { SetLastError(PMERR_INVALID_HWND); return FALSE; }
        bool was = !(w->style & WS_DISABLED);
        if (fEnable) w->style &= ~WS_DISABLED;
        else w->style |= WS_DISABLED;
        changed = was != (fEnable != 0);
    }
    // WM_ENABLE goes out on a real change alone, and the style is already new when the handler
    // runs.
    if (changed) {
        Call(hwnd, WM_ENABLE, MPFROMSHORT(fEnable ? 1 : 0), 0);
        view::Sync(hwnd);
    }
    return TRUE;
}

BOOL WinIsWindowEnabled(HWND hwnd) {
    Window *w = Get(hwnd);
    return w && !(w->style & WS_DISABLED);
}

BOOL WinShowWindow(HWND hwnd, BOOL fShow) {
    bool changed;
    {
        std::lock_guard<std::recursive_mutex> g(ModelLock());
        Window *w = Get(hwnd);
        if (!w) { SetLastError(PMERR_INVALID_HWND); return FALSE; }
        bool was = (w->style & WS_VISIBLE) != 0;
        // everShown stays set when the window is hidden later; together with FCF_TASKLIST it keeps
        // the frame in the window list.
        if (fShow) w->style |= WS_VISIBLE, w->everShown = true, w->awayByUser = false;
        else w->style &= ~WS_VISIBLE;
        changed = was != (fShow != 0);
    }
    if (changed) {
        Call(hwnd, WM_SHOW, MPFROMSHORT(fShow ? 1 : 0), 0);
        view::SyncTree(hwnd);
        // Looked up again because the WM_SHOW handler may have destroyed the window; OnTheDesktop
        // accepts the null.
        if (!fShow && OnTheDesktop(Get(hwnd))) KeepReachable();
    }
    return TRUE;
}

// The window and its parents up to the desktop must have WS_VISIBLE. A minimised frame still
// counts as visible, since its style bit stays on.
BOOL WinIsWindowVisible(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> g(ModelLock());
    for (Window *w = Get(hwnd); w; w = Get(w->parent)) {
        if (w->kind == Kind::Desktop) return TRUE;
        if (!(w->style & WS_VISIBLE)) return FALSE;
        // An embedded frame is seen through its owner, not its parent. If the owner leads to no
        // top-level window, the frame's own style bit decides.
        if (w->embedded) return WinIsWindowVisible(w->owner) || TopLevelOf(w->owner) == 0;
    }
    return FALSE;
}

namespace pm {
// True for a desktop frame that is hidden or minimised but that the user can still call back: it
// has a list entry and was shown once, or the user put it away.
bool AwayButListed(const Window *w) {
    return w && w->kind == Kind::Frame && w->parent == HWND_DESKTOP && !w->embedded &&
           (((w->flFrame & FCF_TASKLIST) && w->everShown) || w->awayByUser) &&
           (!(w->style & WS_VISIBLE) || w->minimized);
}

void UserSwitchTo(HWND hwnd) {
    ULONG fl = SWP_SHOW | SWP_ACTIVATE | SWP_ZORDER;
    {
        std::lock_guard<std::recursive_mutex> g(ModelLock());
        Window *w = Get(hwnd);
        // The call comes through Qt's event queue, so the frame may have come back or gone since
        // it was posted.
        if (!AwayButListed(w)) return;
        // Asked for a minimised frame alone: SWP_RESTORE also clears maximized, which a frame that
        // was merely hidden should keep.
        if (w->minimized) fl |= SWP_RESTORE;
    }
    // The zeros are not a position, as neither SWP_MOVE nor SWP_SIZE is set.
    WinSetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, fl);
}
}  // namespace pm


// PM's y axis points up, so a rectangle with an area has yTop above yBottom. Null counts as empty.
BOOL WinIsRectEmpty(HAB, const RECTL *p) { return !p || p->xRight <= p->xLeft || p->yTop <= p->yBottom; }
BOOL WinSetRect(HAB, PRECTL p, LONG l, LONG b, LONG r, LONG t) {
    if (!p) return FALSE;
    *p = RECTL{l, b, r, t};
    return TRUE;
}
BOOL WinInflateRect(HAB, PRECTL p, LONG cx, LONG cy) {
    if (!p) return FALSE;
    p->xLeft -= cx; p->xRight += cx; p->yBottom -= cy; p->yTop += cy;
    return TRUE;
}
// The left and bottom edges belong to the rectangle, the right and top do not: from 0 to 10, 0 is
// inside and 10 is not. Rectangles side by side thus share no point.
BOOL WinPtInRect(HAB, const RECTL *p, const POINTL *pt) {
    return p && pt && pt->x >= p->xLeft && pt->x < p->xRight && pt->y >= p->yBottom && pt->y < p->yTop;
}

BOOL WinSetPresParam(HWND hwnd, ULONG id, ULONG cbParam, PVOID pbParam) {
    {
        std::lock_guard<std::recursive_mutex> g(ModelLock());
        Window *w = Get(hwnd);
        if (!w || (cbParam && !pbParam)) { SetLastError(PMERR_INVALID_HWND); return FALSE; }
        std::vector<BYTE> v((BYTE *)pbParam, (BYTE *)pbParam + cbParam);
        // FontOf reads the value as a C string, so a missing closing zero is added.
        if (id == PP_FONTNAMESIZE && (v.empty() || v.back() != 0)) v.push_back(0);
        w->pp[id] = v;
        // The colour given last wins over its index / RGB twin.
        if (id == PP_FOREGROUNDCOLOR) w->pp.erase(PP_FOREGROUNDCOLORINDEX);
        // Without this an older RGB value would hide the new index, as ColorOf looks at RGB first.
        if (id == PP_FOREGROUNDCOLORINDEX) w->pp.erase(PP_FOREGROUNDCOLOR);
        if (id == PP_BACKGROUNDCOLOR) w->pp.erase(PP_BACKGROUNDCOLORINDEX);
        if (id == PP_BACKGROUNDCOLORINDEX) w->pp.erase(PP_BACKGROUNDCOLOR);
        if (id == PP_BORDERCOLOR) w->pp.erase(PP_BORDERCOLORINDEX);
        if (id == PP_BORDERCOLORINDEX) w->pp.erase(PP_BORDERCOLOR);
    }
    Call(hwnd, WM_PRESPARAMCHANGED, MPFROMLONG(id), 0);
    // The whole tree, because children without a font of their own take this window's.
    view::SyncTree(hwnd);
    return TRUE;
}

ULONG WinQueryPresParam(HWND hwnd, ULONG id1, ULONG id2, PULONG pulId, ULONG cbBuf, PVOID pbBuf, ULONG fs) {
    std::lock_guard<std::recursive_mutex> g(ModelLock());
    // The nearest window wins over the order of the ids: id2 set on the window itself is returned
    // before id1 set on its parent.
    for (Window *w = Get(hwnd); w && w->kind != Kind::Desktop; w = Get(w->parent)) {
        for (ULONG id : {id1, id2}) {
            if (!id) continue;
            auto it = w->pp.find(id);
            if (it == w->pp.end()) continue;
            // A copy, so that turning an index into RGB leaves the stored value alone.
            std::vector<BYTE> v = it->second;
            bool isIndex = id == PP_FOREGROUNDCOLORINDEX || id == PP_BACKGROUNDCOLORINDEX || id == PP_BORDERCOLORINDEX;
            bool wantIndex = (id == id1 && (fs & QPF_ID1COLORINDEX)) || (id == id2 && (fs & QPF_ID2COLORINDEX));
            if (isIndex && wantIndex && v.size() >= 4 && !(fs & QPF_PURERGBCOLOR)) {
                LONG idx;
                memcpy(&idx, v.data(), 4);
                ULONG rgb = IndexToRgb(idx);
                memcpy(v.data(), &rgb, 4);
            }
            // A buffer that is too small gets the first cbBuf bytes, and the return value is the
            // number copied, not the full size.
            ULONG n = std::min<ULONG>(cbBuf, (ULONG)v.size());
            if (pbBuf) memcpy(pbBuf, v.data(), n);
            if (pulId) *pulId = id;
            return n;
        }
        if (fs & QPF_NOINHERIT) break;
    }
    // A zero id tells the caller that nothing was found, as opposed to an empty value.
    if (pulId) *pulId = 0;
    return 0;
}

BOOL WinRemovePresParam(HWND hwnd, ULONG id) {
    {
        std::lock_guard<std::recursive_mutex> g(ModelLock());
        Window *w = Get(hwnd);
        if (!w) return FALSE;
        // Removing what was not set returns FALSE and spares the view an update.
        if (!w->pp.erase(id)) return FALSE;
    }
    view::SyncTree(hwnd);
    return TRUE;
}

BOOL WinInvalidateRect(HWND hwnd, const RECTL *, BOOL) {
    if (hwnd != HWND_DESKTOP && !Get(hwnd)) { SetLastError(PMERR_INVALID_HWND); return FALSE; }
    view::Invalidate(hwnd);
    return TRUE;
}

BOOL WinUpdateWindow(HWND hwnd) {
    if (!Get(hwnd)) { SetLastError(PMERR_INVALID_HWND); return FALSE; }
    view::PaintNow(hwnd);
    return TRUE;
}

LONG WinScrollWindow(HWND hwnd, LONG dx, LONG dy, const RECTL *, const RECTL *, LHANDLE, PRECTL, ULONG) {
    if (!Get(hwnd)) { SetLastError(PMERR_INVALID_HWND); return 0; }
    view::Scroll(hwnd, dx, dy);
    return 1;  // RGN_NULL stands in: the whole window is repainted
}

MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_CLOSE:
        // A window that leaves WM_CLOSE to this procedure ends its message loop. A program that
        // wants to stay open has to handle the message itself.
        WinPostMsg(hwnd, WM_QUIT, 0, 0);
        return 0;
    case WM_COMMAND:
    case WM_CONTROL:
    case WM_HELP: {
        // Unhandled notifications travel up to the owner, as in PM.
        Window *w = Get(hwnd);
        HWND owner = w ? w->owner : 0;
        // Help is tried at this window first; the message goes on to the owner only if nothing was
        // found here.
        if (msg == WM_HELP && w && HelpForMessage(hwnd, mp1, mp2)) return 0;
        // WM_COMMAND stops here. The others climb owner by owner while each leaves them to this
        // procedure, and end with 0 where an owner is missing.
        if (owner && owner != HWND_DESKTOP && Get(owner) && msg != WM_COMMAND) return WinSendMsg(owner, msg, mp1, mp2);
        return 0;
    }
    case WM_SYSCOMMAND: {
        Window *w = Get(hwnd);
        // Lets a frame's client or control pass a system command on to the frame. Frames
        // themselves are left out, so the command does not climb to an outer frame.
        if (w && w->kind != Kind::Frame && w->parent && Get(w->parent) && Get(w->parent)->kind == Kind::Frame)
            return WinSendMsg(w->parent, msg, mp1, mp2);
        return 0;
    }
    case WM_PAINT: {
        // Nothing is drawn, but in PM a paint message has to be answered with a begin and an end,
        // or the area stays invalid.
        HPS hps = WinBeginPaint(hwnd, 0, nullptr);
        WinEndPaint(hps);
        return 0;
    }
    case WM_ERASEBACKGROUND:
        return MRFROMLONG(FALSE);
    default:
        return 0;
    }
}
