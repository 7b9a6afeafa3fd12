// Menus, frames and their layout.
#include "pm/model.h"
#include "pm/view.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace pm {

namespace {
using Lock = std::lock_guard<std::recursive_mutex>;

// Finds the item with that id in the menu, or in its submenus when asked.
bool FindItem(HWND menu, USHORT id, bool sub, HWND *owner, size_t *index) {
    Window *w = Get(menu);
    if (!w) return false;
    // The menu's own items are all checked before any submenu, so an id that occurs at both levels
    // resolves to the outer item.
    for (size_t i = 0; i < w->menu.size(); ++i)
        if (w->menu[i].id == id) { *owner = menu; *index = i; return true; }
    // The recursion passes true again, so it reaches every depth. The owner handed back is the
    // menu that really holds the item, and the index counts within that menu only. When nothing is
    // found, both are left unset.
    if (sub)
        for (auto &mi : w->menu)
            if (mi.hwndSubMenu && FindItem(mi.hwndSubMenu, id, true, owner, index)) return true;
    return false;
}
}  // namespace

// Besides being the menu's window procedure, this is called directly by BuildMenu and
// UpdateSysMenu. The model lock is held for the whole message, which keeps the item references and
// indexes from FindItem valid between lookup and use. It is recursive, so nested calls on this
// thread may take it again.
MRESULT MenuProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    Lock g(ModelLock());
    Window *w = Get(hwnd);
    if (!w) return 0;
    // Most messages carry the item id in the low half of mp1 and the search-submenus flag in the
    // high half. MM_INSERTITEM passes a pointer there instead, and its case uses neither value.
    USHORT id = SHORT1FROMMP(mp1);
    bool sub = SHORT2FROMMP(mp1) != 0;
    HWND m;
    size_t i;
    switch (msg) {
    case MM_INSERTITEM: {
        auto *p = (PMENUITEM)mp1;
        if (!p) return MRFROMSHORT(MIT_ERROR);
        MenuItem it;
        it.afStyle = p->afStyle; it.afAttribute = p->afAttribute; it.id = p->id; it.hwndSubMenu = p->hwndSubMenu; it.hItem = p->hItem;
        // For separators, bitmaps and owner-drawn items mp2 is not read as a string, so their text
        // stays empty.
        if ((p->afStyle & (MIS_SEPARATOR | MIS_BITMAP | MIS_OWNERDRAW)) == 0 && mp2) it.text = (const char *)mp2;
        // A negative position or one past the end appends. In a menu of 3 items, position 1
        // inserts before the second item, while -1, 3 and 7 all give index 3.
        size_t at = (p->iPosition < 0 || (size_t)p->iPosition > w->menu.size()) ? w->menu.size() : (size_t)p->iPosition;
        w->menu.insert(w->menu.begin() + at, it);
        // The submenu's owner becomes this menu. UserMenu climbs these owner links to find
        // disabled parents and the window to notify.
        if (it.hwndSubMenu)
            if (Window *s = Get(it.hwndSubMenu)) s->owner = hwnd;
        view::Sync(TopLevelOf(hwnd) ? hwnd : hwnd);
        return MRFROMSHORT((SHORT)at);
    }
    case MM_DELETEITEM:
    case MM_REMOVEITEM: {
        // An unknown id changes nothing, and the answer is the current item count of the menu
        // addressed.
        if (!FindItem(hwnd, id, sub, &m, &i)) return MRFROMSHORT(Get(hwnd)->menu.size());
        Window *mw = Get(m);
        // The handle is copied out first, because the erase destroys the item that holds it.
        // MM_DELETEITEM then destroys the submenu window too, while MM_REMOVEITEM leaves it alive
        // for the program.
        HWND subm = mw->menu[i].hwndSubMenu;
        mw->menu.erase(mw->menu.begin() + i);
        if (msg == MM_DELETEITEM && subm) WinDestroyWindow(subm);
        view::Sync(hwnd);
        return MRFROMSHORT(mw->menu.size());
    }
    case MM_QUERYITEM:
    case MM_SETITEM: {
        if (!FindItem(hwnd, id, sub, &m, &i) || !mp2) return MRFROMLONG(FALSE);
        auto *p = (PMENUITEM)mp2;
        MenuItem &it = Get(m)->menu[i];
        if (msg == MM_QUERYITEM) {
            p->iPosition = (SHORT)i; p->afStyle = it.afStyle; p->afAttribute = it.afAttribute; p->id = it.id;
            p->hwndSubMenu = it.hwndSubMenu; p->hItem = it.hItem;
        } else {
            // Only style, attributes, submenu and handle are replaced. The item keeps its id, text
            // and position, whatever the structure says.
            it.afStyle = p->afStyle; it.afAttribute = p->afAttribute; it.hwndSubMenu = p->hwndSubMenu; it.hItem = p->hItem;
            view::Sync(hwnd);
        }
        return MRFROMLONG(TRUE);
    }
    case MM_QUERYITEMCOUNT: return MRFROMSHORT(w->menu.size());
    case MM_ITEMIDFROMPOSITION: {
        SHORT pos = (SHORT)SHORT1FROMMP(mp1);
        if (pos < 0 || (size_t)pos >= w->menu.size()) return MRFROMSHORT(MIT_ERROR);
        return MRFROMSHORT(w->menu[pos].id);
    }
    case MM_ITEMPOSITIONFROMID:
        // Only the menu's direct items are searched, since a position counts within one menu.
        for (size_t k = 0; k < w->menu.size(); ++k)
            if (w->menu[k].id == id) return MRFROMSHORT(k);
        return MRFROMSHORT(MIT_NONE);
    case MM_QUERYITEMATTR:
        if (!FindItem(hwnd, id, sub, &m, &i)) return 0;
        return MRFROMSHORT(Get(m)->menu[i].afAttribute & SHORT1FROMMP(mp2));
    case MM_SETITEMATTR: {
        if (!FindItem(hwnd, id, sub, &m, &i)) return MRFROMLONG(FALSE);
        USHORT mask = SHORT1FROMMP(mp2), data = SHORT2FROMMP(mp2);
        MenuItem &it = Get(m)->menu[i];
        // Bits outside the mask survive. With attributes 5, mask 6 and data 2, bit 1 is kept from
        // the old value and 2 is taken from the data, giving 3.
        it.afAttribute = (USHORT)((it.afAttribute & ~mask) | (data & mask));
        view::Sync(hwnd);
        return MRFROMLONG(TRUE);
    }
    case MM_QUERYITEMTEXT:
    case MM_QUERYITEMTEXTLENGTH: {
        // Submenus are always searched here, because the high half of mp1 holds the buffer size
        // for MM_QUERYITEMTEXT and not the submenu flag.
        if (!FindItem(hwnd, id, true, &m, &i)) return 0;
        const std::string &t = Get(m)->menu[i].text;
        if (msg == MM_QUERYITEMTEXTLENGTH) return MRFROMSHORT(t.size());
        LONG cch = SHORT2FROMMP(mp1);
        if (!mp2 || cch <= 0) return 0;
        // One byte is reserved for the terminator: a 10-character text and a 5-byte buffer copy 4
        // characters and return 4.
        LONG n = std::min<LONG>((LONG)t.size(), cch - 1);
        memcpy(mp2, t.data(), n);
        ((char *)mp2)[n] = 0;
        return MRFROMSHORT(n);
    }
    case MM_SETITEMTEXT:
        if (!FindItem(hwnd, id, true, &m, &i)) return MRFROMLONG(FALSE);
        Get(m)->menu[i].text = mp2 ? (const char *)mp2 : "";
        view::Sync(hwnd);
        return MRFROMLONG(TRUE);
    case MM_ISITEMVALID: {
        if (!FindItem(hwnd, id, sub, &m, &i)) return MRFROMLONG(FALSE);
        // Only the item's own attribute counts here; UserMenu also looks at the submenus leading
        // to it.
        return MRFROMLONG((Get(m)->menu[i].afAttribute & MIA_DISABLED) ? FALSE : TRUE);
    }
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Creates the menu window, then feeds each template entry through MM_INSERTITEM, so built and
// program-inserted items follow the same path. Submenus are built by recursion, as invisible
// children of HWND_OBJECT owned by the menu that opens them.
HWND BuildMenu(HWND hwndParent, HWND hwndOwner, const PMRES_MENUITEM *items, ULONG count, USHORT id) {
    HWND menu = WinCreateWindow(hwndParent, WC_MENU, nullptr, hwndParent == HWND_OBJECT ? 0 : WS_VISIBLE, 0, 0, 0, 0,
                                hwndOwner, HWND_TOP, id, nullptr, nullptr);
    if (!menu) return 0;
    for (ULONG k = 0; k < count; ++k) {
        const PMRES_MENUITEM &r = items[k];
        MENUITEM mi{};
        mi.iPosition = MIT_END;
        mi.afStyle = r.afStyle | (r.pszText ? MIS_TEXT : 0) | (r.aSub ? MIS_SUBMENU : 0);
        // An entry without text is turned into a separator even when its template does not say so.
        if (!r.pszText && !(r.afStyle & MIS_SEPARATOR)) mi.afStyle |= MIS_SEPARATOR;
        mi.afAttribute = r.afAttribute;
        mi.id = r.id;
        // The submenu must exist before the insert, because the item carries its handle and
        // MenuProc sets its owner. It shares the id of the item that opens it.
        if (r.aSub) mi.hwndSubMenu = BuildMenu(HWND_OBJECT, menu, r.aSub, r.cSub, r.id);
        MenuProc(menu, MM_INSERTITEM, &mi, (MPARAM)r.pszText);
    }
    return menu;
}

// Carries out the user's choice of an item in two steps: under the lock it finds the item, checks
// that it may act, and picks receiver and message; after the lock is released it posts the
// message.
void UserMenu(HWND hwndMenu, USHORT id) {
    HWND target = 0;
    ULONG msg = WM_COMMAND;
    {
        Lock g(ModelLock());
        HWND m;
        size_t i;
        if (!FindItem(hwndMenu, id, true, &m, &i)) return;
        // A disabled item, or an item under a disabled submenu, does nothing.
        for (HWND cur = m;;) {
            Window *cw = Get(cur);
            if (!cw) return;
            // Each round looks from a menu to the menu owning it and finds the item there that
            // opens it. The climb ends at the first owner that is not a menu, so a disabled entry
            // at any level stops the command.
            HWND up = cw->owner;
            Window *uw = Get(up);
            if (!uw || uw->kind != Kind::Menu) break;
            for (auto &it : uw->menu)
                if (it.hwndSubMenu == cur && (it.afAttribute & MIA_DISABLED)) return;
            cur = up;
        }
        const MenuItem &it = Get(m)->menu[i];
        if (it.afAttribute & MIA_DISABLED) return;
        // Climbs to the outermost menu, whose owner is the window that gets the message, however
        // deep the chosen item sits.
        HWND top = m;
        while (Get(Get(top)->owner) && Get(Get(top)->owner)->kind == Kind::Menu) top = Get(top)->owner;
        target = Get(top)->owner;
        // Membership of a system menu comes before the item's own help style. An item with neither
        // system nor help style in an ordinary menu stays WM_COMMAND.
        if (Get(top)->sysMenu || (it.afStyle & MIS_SYSCOMMAND)) msg = WM_SYSCOMMAND;
        else if (it.afStyle & MIS_HELP) msg = WM_HELP;
    }
    // The target is looked up again because the lock was released in between and the window may be
    // gone.
    if (target && Get(target)) WinPostMsg(target, msg, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_MENU, TRUE));
}

HWND WinLoadMenuImpl(HWND hwndFrame, ULONG idMenu) {
    const PMRES_PROGRAM *res = Resources();
    if (!res) { SetLastError(PMERR_RESOURCE_NOT_FOUND); return 0; }
    for (ULONG k = 0; k < res->cMenus; ++k) {
        const PMRES_MENU &m = res->aMenus[k];
        if (m.id != idMenu) continue;
        // A frame's menu gets the fixed id FID_MENU, by which LayoutFrame finds it. The old one is
        // destroyed first so that two children never answer to that id.
        if (Get(hwndFrame) && Get(hwndFrame)->kind == Kind::Frame) {
            if (HWND old = WinWindowFromID(hwndFrame, FID_MENU)) WinDestroyWindow(old);
            return BuildMenu(hwndFrame, hwndFrame, m.aItems, m.cItems, FID_MENU);
        }
        // Outside a frame the menu keeps its resource id. Without a window it goes under
        // HWND_OBJECT, where BuildMenu creates it without WS_VISIBLE.
        return BuildMenu(hwndFrame ? hwndFrame : HWND_OBJECT, hwndFrame, m.aItems, m.cItems, (USHORT)idMenu);
    }
    SetLastError(PMERR_RESOURCE_NOT_FOUND);
    return 0;
}

// The controls are created with empty rectangles. LayoutFrame places them later and finds them by
// their FID ids.
void CreateFrameControls(HWND frame, ULONG fcf, PCSZ pszTitle, bool fMaximize) {
    if (fcf & FCF_TITLEBAR)
        WinCreateWindow(frame, WC_TITLEBAR, pszTitle, WS_VISIBLE, 0, 0, 0, 0, frame, HWND_TOP, FID_TITLEBAR, nullptr, nullptr);
    if (fcf & FCF_SYSMENU) {
        // Restore starts disabled, which is what UpdateSysMenu sets for a frame that is neither
        // minimised nor maximised.
        static const PMRES_MENUITEM sysItems[] = {
            {"~Restore", SC_RESTORE, MIS_SYSCOMMAND, MIA_DISABLED, nullptr, 0},
            {"~Move", SC_MOVE, MIS_SYSCOMMAND, 0, nullptr, 0},
            {"~Size", SC_SIZE, MIS_SYSCOMMAND, 0, nullptr, 0},
            {"Mi~nimize", SC_MINIMIZE, MIS_SYSCOMMAND, 0, nullptr, 0},
            {"Ma~ximize", SC_MAXIMIZE, MIS_SYSCOMMAND, 0, nullptr, 0},
            {"~Hide", SC_HIDE, MIS_SYSCOMMAND, 0, nullptr, 0},
            {nullptr, 0, MIS_SEPARATOR, 0, nullptr, 0},
            {"~Close", SC_CLOSE, MIS_SYSCOMMAND, 0, nullptr, 0},
        };
        // The list handed to BuildMenu is filtered from the table. A frame without a sizing border
        // and without Maximize keeps 6 of the 8 entries.
        std::vector<PMRES_MENUITEM> items;
        // Size for a frame with a sizing border only.
        for (const PMRES_MENUITEM &it : sysItems)
            if ((fMaximize || it.id != SC_MAXIMIZE) && ((fcf & FCF_SIZEBORDER) || it.id != SC_SIZE)) items.push_back(it);
        // The bar holds a single item whose submenu is the filtered list. The vector only has to
        // live until BuildMenu returns, since MenuProc copies the fields and text of each item.
        const PMRES_MENUITEM sysBar[] = {{"", SC_SYSMENU, MIS_SYSCOMMAND | MIS_SUBMENU, 0, items.data(), (ULONG)items.size()}};
        BuildMenu(frame, frame, sysBar, 1, FID_SYSMENU);
    }
    if (fcf & (FCF_MINMAX | FCF_HIDEBUTTON))
        WinCreateWindow(frame, (PCSZ)0xffff0030, "", WS_VISIBLE, 0, 0, 0, 0, frame, HWND_TOP, FID_MINMAX, nullptr, nullptr);
}

void UpdateSysMenu(HWND hwndFrame) {
    bool min = false, max = false;
    {
        Lock g(ModelLock());
        Window *f = Get(hwndFrame);
        if (!f) return;
        min = f->minimized;
        max = f->maximized;
    }
    // The state was copied under the lock, so a frame without a system menu simply ends here.
    HWND sys = WinWindowFromID(hwndFrame, FID_SYSMENU);
    if (!sys) return;
    // What the frame's state allows, as PM greys its system menu.
    const std::pair<USHORT, bool> off[] = {{SC_RESTORE, !min && !max}, {SC_MINIMIZE, min}, {SC_MAXIMIZE, max}};
    // TRUE beside the id asks for a search of submenus, which is needed because these commands sit
    // one level below the bar. The mask limits the change to MIA_DISABLED. For a maximised frame,
    // Restore and Minimize become enabled and Maximize disabled.
    for (auto [id, disabled] : off)
        MenuProc(sys, MM_SETITEMATTR, MPFROM2SHORT(id, TRUE), MPFROM2SHORT(MIA_DISABLED, disabled ? MIA_DISABLED : 0));
}

// Cuts the frame's rectangle into strips, title row and menu from the top and scroll bars from the
// bottom and right, and leaves the rest to the client. It only stores rectangles in the model;
// LayoutFrameNotify tells the client.
void LayoutFrame(HWND hwndFrame) {
    Lock g(ModelLock());
    Window *f = Get(hwndFrame);
    if (!f || f->kind != Kind::Frame) return;
    ULONG fl = f->flFrame;
    // The first matching flag decides: a sizing border wins over a dialog border, and that over
    // the one-unit plain border.
    LONG b = (fl & FCF_SIZEBORDER) ? WinQuerySysValue(HWND_DESKTOP, SV_CXSIZEBORDER)
           : (fl & FCF_DLGBORDER) ? WinQuerySysValue(HWND_DESKTOP, SV_CXDLGFRAME)
           : (fl & FCF_BORDER) ? 1 : 0;
    LONG T = WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR);
    LONG M = WinQuerySysValue(HWND_DESKTOP, SV_CYMENU);
    HWND menu = WinWindowFromID(hwndFrame, FID_MENU);
    // The extra height makes up for the menu strip taken off below, so the client keeps its
    // height. Without the marker in words every later layout would add M again.
    if (menu && f->isDialog && !f->words.count(-100)) {
        f->words[-100] = 1;  // grown once for its menu
        f->cy += M;
    }
    // PM coordinates grow upward from the bottom left, so top is the upper edge of the space still
    // free, and each strip lowers it.
    LONG top = f->cy - b;
    bool hasTitle = WinWindowFromID(hwndFrame, FID_TITLEBAR) || WinWindowFromID(hwndFrame, FID_SYSMENU);
    // A child that does not exist is skipped, and sizes that turn negative in a very small frame
    // become 0.
    auto place = [&](USHORT id, LONG x, LONG y, LONG cx, LONG cy) {
        if (HWND h = WinWindowFromID(hwndFrame, id)) {
            Window *c = Get(h);
            c->x = x; c->y = y; c->cx = std::max<LONG>(cx, 0); c->cy = std::max<LONG>(cy, 0);
        }
    };
    LONG left = b, right = f->cx - b;
    if (hasTitle) {
        if (WinWindowFromID(hwndFrame, FID_SYSMENU)) { place(FID_SYSMENU, left, top - T, T, T); left += T; }
        if (HWND mm = WinWindowFromID(hwndFrame, FID_MINMAX)) {
            // One square of side T per button; the hide button counts only when all bits of its
            // flag are set. With cx 400, border 4, T 20, a system menu and min and max buttons,
            // the buttons take x 356 to 396, and the title bar gets x 24 with width 332.
            int n = ((fl & FCF_MINBUTTON) ? 1 : 0) + ((fl & FCF_MAXBUTTON) ? 1 : 0) + ((fl & FCF_HIDEBUTTON) == FCF_HIDEBUTTON ? 1 : 0);
            n = std::max(n, 1);
            place(FID_MINMAX, right - n * T, top - T, n * T, T);
            right -= n * T;
            (void)mm;
        }
        place(FID_TITLEBAR, left, top - T, right - left, T);
        top -= T;
    }
    if (menu) { place(FID_MENU, b, top - M, f->cx - 2 * b, M); top -= M; }
    LONG bottom = b, cright = f->cx - b;
    LONG sv = WinQuerySysValue(HWND_DESKTOP, SV_CXVSCROLL), sh = WinQuerySysValue(HWND_DESKTOP, SV_CYHSCROLL);
    bool hv = WinWindowFromID(hwndFrame, FID_VERTSCROLL), hh = WinWindowFromID(hwndFrame, FID_HORZSCROLL);
    // The horizontal bar goes first and raises bottom, so the vertical one starts above it; it
    // also stops short of the vertical bar, leaving the corner free. With cx 400, border 4 and
    // bars 16 thick, it is 376 wide and the vertical bar stands at x 380, y 20.
    if (hh) { place(FID_HORZSCROLL, b, b, cright - b - (hv ? sv : 0), sh); bottom += sh; }
    if (hv) { place(FID_VERTSCROLL, cright - sv, bottom, sv, top - bottom); cright -= sv; }
    place(FID_CLIENT, b, bottom, cright - b, top - bottom);
}

void LayoutFrameNotify(HWND hwndFrame) {
    HWND client = WinWindowFromID(hwndFrame, FID_CLIENT);
    LONG ocx = 0, ocy = 0, cx = 0, cy = 0;
    if (Window *c = Get(client)) { ocx = c->cx; ocy = c->cy; }
    LayoutFrame(hwndFrame);
    // The client is looked up again after the layout instead of keeping the earlier pointer. A
    // change of position alone sends nothing; WM_SIZE carries the old size in mp1 and the new one
    // in mp2.
    if (Window *c = Get(client)) { cx = c->cx; cy = c->cy; }
    if (client && (cx != ocx || cy != ocy)) Call(client, WM_SIZE, MPFROM2SHORT(ocx, ocy), MPFROM2SHORT(cx, cy));
}

namespace {
// Sends a message of the frame down to its client, unless it is on its way
// back up from that client: *routing is the frame it is going down from on
// this thread, one for each kind of message.
MRESULT SendToClientOnce(HWND hwnd, HWND client, HWND *routing, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (!client || *routing == hwnd) return 0;
    // The previous value is put back afterwards, so a frame nested inside another frame's client
    // can route its own message without wiping the outer frame's mark.
    HWND outer = *routing;
    *routing = hwnd;
    MRESULT mr = WinSendMsg(client, msg, mp1, mp2);
    *routing = outer;
    return mr;
}
}  // namespace

MRESULT FrameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    HWND client = WinWindowFromID(hwnd, FID_CLIENT);
    switch (msg) {
    case WM_ACTIVATE:
        // The client hears of its frame's activation, as in PM; an activated
        // frame gives the focus back.
        if (client) WinSendMsg(client, msg, mp1, mp2);
        // The frame is checked again because its client has just run code that may have destroyed
        // it.
        if (SHORT1FROMMP(mp1) && Get(hwnd)) RestoreFocus(hwnd);
        return 0;
    case WM_ADJUSTWINDOWPOS: {
        auto *pswp = (PSWP)mp1;
        if (!pswp) return 0;
        Lock g(ModelLock());
        Window *w = Get(hwnd);
        if (!w) return 0;
        // The caller's SWP is edited in place. Move and size are switched on because a plain
        // maximise request carries neither flag nor a usable rectangle.
        if (pswp->fl & SWP_MAXIMIZE) {
            pswp->fl |= SWP_MOVE | SWP_SIZE;
            MaximizedRect(hwnd, &pswp->x, &pswp->y, &pswp->cx, &pswp->cy);
        } else if ((pswp->fl & SWP_RESTORE) && w->maximized && w->hasRestore) {
            // The saved rectangle applies only when leaving the maximised state; restoring a frame
            // that is merely minimised leaves the request as it came.
            pswp->fl |= SWP_MOVE | SWP_SIZE;
            pswp->x = w->restoreX; pswp->y = w->restoreY; pswp->cx = w->restoreCx; pswp->cy = w->restoreCy;
        }
        return 0;
    }
    case WM_COMMAND:
    case WM_CONTROL:
    case WM_VSCROLL:
    case WM_HSCROLL:
        if (client) return WinSendMsg(client, msg, mp1, mp2);
        return 0;
    case WM_HELP: {
        // The frame's own help gets the first chance, and only a request it could not show goes to
        // the client.
        if (HelpForMessage(hwnd, mp1, mp2)) return 0;
        // A client's unhandled help comes back up here: it must not go down
        // to the client again.
        static thread_local HWND routing = 0;
        return SendToClientOnce(hwnd, client, &routing, msg, mp1, mp2);
    }
    case WM_SYSCOMMAND: {
        switch (SHORT1FROMMP(mp1)) {
        // The close request goes to the client when there is one, so the program can decide. It is
        // posted, and so handled after this message has finished.
        case SC_CLOSE: WinPostMsg(client ? client : hwnd, WM_CLOSE, 0, 0); return 0;
        case SC_HIDE:
        case SC_MINIMIZE: {
            // Whatever the user sent away stays within reach (listed).
            {
                Lock g(ModelLock());
                // The mark is set before the window goes away, so whatever runs during the hide or
                // minimise already sees it, and the lock is released before those calls.
                if (Window *w = Get(hwnd)) w->awayByUser = true;
            }
            if (SHORT1FROMMP(mp1) == SC_HIDE) WinShowWindow(hwnd, FALSE);
            else WinSetWindowPos(hwnd, 0, 0, 0, 0, 0, SWP_MINIMIZE);
            return 0;
        }
        // The zeros are not a rectangle: without SWP_MOVE and SWP_SIZE they are ignored, and
        // WM_ADJUSTWINDOWPOS above fills in the real one.
        case SC_MAXIMIZE: WinSetWindowPos(hwnd, 0, 0, 0, 0, 0, SWP_MAXIMIZE | SWP_SHOW); return 0;
        case SC_RESTORE: WinSetWindowPos(hwnd, 0, 0, 0, 0, 0, SWP_RESTORE | SWP_SHOW); return 0;
        case SC_MOVE:
        case SC_SIZE:
            // The desktop moves or sizes the window with the arrow keys and
            // the pointer until Enter, as PM's frame does; what it does
            // comes back as any move or size from outside.
            view::StartMoveOrSize(hwnd, SHORT1FROMMP(mp1) == SC_SIZE);
            return 0;
        case SC_NEXT: case SC_APPMENU: case SC_SYSMENU: return 0;
        }
        // Any other command (an item the program added to the system menu)
        // is the client's, as in PM.  The client's default sends it back up:
        // it must not come down again.
        static thread_local HWND routing = 0;
        // This mark is separate from the one for WM_HELP, so help requested while a system command
        // is being handled still reaches the client.
        return SendToClientOnce(hwnd, client, &routing, msg, mp1, mp2);
    }
    case WM_SETICON: {
        {
            Lock g(ModelLock());
            if (Window *w = Get(hwnd)) w->icon = LONGFROMMP(mp1);
        }
        view::Sync(hwnd);
        return MRFROMLONG(TRUE);
    }
    case WM_QUERYICON: {
        Lock g(ModelLock());
        Window *w = Get(hwnd);
        return MRFROMLONG(w ? w->icon : 0);
    }
    case WM_UPDATEFRAME:
        // Layout comes first, so that SyncTree passes the new rectangles on to the view.
        LayoutFrameNotify(hwnd);
        view::SyncTree(hwnd);
        return MRFROMLONG(TRUE);
    case WM_CLOSE:
        // With a client, its answer is final and the frame does nothing more; only a frame without
        // one falls through to the default handling.
        if (client) return WinSendMsg(client, msg, mp1, mp2);
        break;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace pm

// The module handle is ignored, as menus come from the program's one resource table.
HWND WinLoadMenu(HWND hwndFrame, HMODULE, ULONG idMenu) { return pm::WinLoadMenuImpl(hwndFrame, idMenu); }
