// The dialog keyboard, as PM's dialog manager has it: Tab and Shift+Tab go
// from one WS_TABSTOP window to the next, a radio group is one stop (its
// checked button), and the arrow keys move within a WS_GROUP group.
#include "pm/model.h"

#include <algorithm>

namespace pm {
namespace {

bool IsControl(const Window *w) {
    switch (w->kind) {
    case Kind::Button: case Kind::Entry: case Kind::List: case Kind::Combo: case Kind::Spin: case Kind::Slider: return true;
    default: return false;
    }
}

bool IsRadio(const Window *w) {
    ULONG prim = w ? w->style & BS_PRIMARYSTYLES : 0;
    return w && w->kind == Kind::Button && (prim == BS_AUTORADIOBUTTON || prim == BS_RADIOBUTTON);
}

struct Rect {
    LONG x, y, cx, cy;
    bool Meets(const Rect &o) const { return x < o.x + o.cx && o.x < x + cx && y < o.y + o.cy && o.y < y + cy; }
};

Rect DesktopRect(HWND h) {
    Rect r{0, 0, 0, 0};
    DesktopOrigin(h, &r.x, &r.y);
    if (Window *w = Get(h)) r.cx = w->cx, r.cy = w->cy;
    return r;
}

// The windows of a dialog in the keyboard's order: the order they were made
// in, and each dialog embedded in it at the place of the first of its
// windows that the embedded dialog covers (the settings panel takes the
// place of the empty boxes it lies over).
void KeyOrder(HWND dlg, std::vector<HWND> *out, int depth = 0) {
    Window *d = Get(dlg);
    if (!d || depth > 8) return;
    std::vector<HWND> kids(d->children.rbegin(), d->children.rend());
    std::vector<HWND> embeds;
    for (HWND h : AllWindows()) {
        Window *e = Get(h);
        if (e && e->embedded && e->isDialog && h != dlg && TopLevelOf(e->owner) == dlg && (e->style & WS_VISIBLE))
            embeds.push_back(h);
    }
    for (HWND k : kids) {
        Rect kr = DesktopRect(k);
        for (auto it = embeds.begin(); it != embeds.end();) {
            if (DesktopRect(*it).Meets(kr)) {
                KeyOrder(*it, out, depth + 1);
                it = embeds.erase(it);
            } else {
                ++it;
            }
        }
        out->push_back(k);
    }
    for (HWND e : embeds) KeyOrder(e, out, depth + 1);
}

// A control the keyboard can go to: shown and enabled in a dialog that is
// enabled (shown or about to be), and inside it (a control placed outside
// it is never seen).
bool Reachable(HWND h) {
    Window *w = Get(h);
    if (!w || !IsControl(w)) return false;
    for (Window *x = w; x && x->kind != Kind::Desktop; x = Get(x->parent)) {
        if (x->style & WS_DISABLED) return false;
        if (x->isDialog) break;
        if (!(x->style & WS_VISIBLE)) return false;
    }
    Window *p = Get(w->parent);
    return p && Rect{0, 0, p->cx, p->cy}.Meets(Rect{w->x, w->y, w->cx, w->cy});
}

// The group a window belongs to: from the nearest window at or before it in
// its dialog that has WS_GROUP, to the next one that has it.
std::vector<HWND> GroupOf(HWND h) {
    Window *w = Get(h);
    Window *p = w ? Get(w->parent) : nullptr;
    if (!p) return {};
    std::vector<HWND> kids(p->children.rbegin(), p->children.rend());
    auto me = std::find(kids.begin(), kids.end(), h);
    if (me == kids.end()) return {};
    auto b = me;
    while (b != kids.begin() && !(Get(*b)->style & WS_GROUP)) --b;
    auto e = me + 1;
    while (e != kids.end() && !(Get(*e)->style & WS_GROUP)) ++e;
    return std::vector<HWND>(b, e);
}

}  // namespace

HWND DialogOf(HWND h) {
    std::lock_guard<std::recursive_mutex> g(ModelLock());
    for (Window *x = Get(h); x; x = Get(x->parent))
        if (x->isDialog) return x->hwnd;
    return 0;
}

HWND TabLanding(HWND h) {
    std::lock_guard<std::recursive_mutex> g(ModelLock());
    if (!IsRadio(Get(h))) return h;
    for (HWND c : GroupOf(h))
        if (IsRadio(Get(c)) && Get(c)->check && Reachable(c)) return c;
    return h;
}

HWND DialogTabTarget(HWND from, bool forward) {
    std::lock_guard<std::recursive_mutex> g(ModelLock());
    Window *d = Get(DialogOf(from));
    while (d && d->embedded && DialogOf(d->owner)) d = Get(DialogOf(d->owner));
    if (!d) return 0;
    std::vector<HWND> order;
    KeyOrder(d->hwnd, &order);
    auto me = std::find(order.begin(), order.end(), from);
    if (me == order.end()) return 0;
    // From a radio button the next stop lies outside its group.
    std::vector<HWND> myGroup = IsRadio(Get(from)) ? GroupOf(from) : std::vector<HWND>{};
    const long n = (long)order.size(), at = long(me - order.begin());
    for (long i = 1; i < n; ++i) {
        HWND c = order[size_t(((forward ? at + i : at - i) % n + n) % n)];
        Window *cw = Get(c);
        if (!cw || !(cw->style & WS_TABSTOP) || !Reachable(c)) continue;
        if (IsRadio(cw) && std::find(myGroup.begin(), myGroup.end(), c) != myGroup.end()) continue;
        HWND to = TabLanding(c);
        if (to != from) return to;
    }
    return 0;
}

HWND DialogArrowTarget(HWND from, bool forward) {
    std::lock_guard<std::recursive_mutex> g(ModelLock());
    std::vector<HWND> group = GroupOf(from);
    auto me = std::find(group.begin(), group.end(), from);
    if (me == group.end()) return 0;
    const long n = (long)group.size(), at = long(me - group.begin());
    for (long i = 1; i < n; ++i) {
        HWND c = group[size_t(((forward ? at + i : at - i) % n + n) % n)];
        Window *cw = Get(c);
        if (cw && cw->kind == Kind::Button && Reachable(c)) return c;
    }
    return 0;
}

}  // namespace pm
