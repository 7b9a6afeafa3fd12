// The control classes: their window procedures, the notifications they send
// and the user actions the view reports.
#include "pm/model.h"
#include "pm/view.h"

#include <algorithm>
#include <cstring>

namespace pm {

// Declared ahead of the anonymous namespace: inside it, the same line would declare a separate
// function with internal linkage.
MRESULT MenuProc(HWND, ULONG, MPARAM, MPARAM);

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Looks the window up and runs f on it under the model lock. If the handle no longer names a
// window, f is not run and the result is a zero of its return type, so callers get 0, false or an
// empty value without a test. The callers in these procedures leave view::Sync and Notify until it
// has returned, so that neither runs under this lock.
template <class F>
auto WithWindow(HWND h, F f) -> decltype(f((Window *)nullptr)) {
    Lock g(ModelLock());
    Window *w = Get(h);
    if (!w) return decltype(f(w))();
    return f(w);
}

ULONG Prim(const Window *w) { return w->style & BS_PRIMARYSTYLES; }

// len gets the full length when there is no buffer, and otherwise the number of characters copied.
// "Hello" with cch 4 stores "Hel" and a terminator and gives 3.
void CopyOut(const std::string &s, LONG cch, char *buf, LONG *len) {
    *len = (LONG)s.size();
    if (!buf || cch <= 0) return;
    LONG n = std::min<LONG>((LONG)s.size(), cch - 1);
    memcpy(buf, s.data(), n);
    buf[n] = 0;
    *len = n;
}

// ---- buttons ----
MRESULT ButtonProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case BM_SETCHECK: {
        // The old state is fetched and replaced under one lock. No notification follows, unlike a
        // click.
        USHORT old = WithWindow(hwnd, [&](Window *w) { USHORT o = w->check; w->check = SHORT1FROMMP(mp1); return o; });
        view::Sync(hwnd);
        return MRFROMSHORT(old);
    }
    case BM_QUERYCHECK: return MRFROMSHORT(WithWindow(hwnd, [](Window *w) { return w->check; }));
    case BM_QUERYCHECKINDEX: {
        HWND parent = WinQueryWindow(hwnd, QW_PARENT);
        Lock g(ModelLock());
        Window *p = Get(parent);
        if (!p) return MRFROMSHORT(-1);
        SHORT idx = 0;
        // Walking the children backwards gives creation order. The index counts only automatic
        // radio buttons: with a check box, radio A and a checked radio B, the answer is 1. Groups
        // are not told apart, and -1 means that none is checked.
        for (auto it = p->children.rbegin(); it != p->children.rend(); ++it) {
            Window *c = Get(*it);
            if (!c || c->kind != Kind::Button || Prim(c) != BS_AUTORADIOBUTTON) continue;
            if (c->check) return MRFROMSHORT(idx);
            ++idx;
        }
        return MRFROMSHORT(-1);
    }
    case BM_SETHILITE: WithWindow(hwnd, [&](Window *w) { w->hilite = SHORT1FROMMP(mp1) != 0; return 0; }); view::Sync(hwnd); return 0;
    case BM_QUERYHILITE: return MRFROMSHORT(WithWindow(hwnd, [](Window *w) { return (USHORT)w->hilite; }));
    case BM_SETDEFAULT:
        WithWindow(hwnd, [&](Window *w) { if (SHORT1FROMMP(mp1)) w->style |= BS_DEFAULT; else w->style &= ~BS_DEFAULT; return 0; });
        view::Sync(hwnd);
        return MRFROMLONG(TRUE);
    // Takes the same route as a real click, so a disabled button ignores it and the owner gets the
    // usual messages.
    case BM_CLICK: UserClick(hwnd); return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// ---- statics ----
MRESULT StaticProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case SM_SETHANDLE: WithWindow(hwnd, [&](Window *w) { w->icon = LONGFROMMP(mp1); return 0; }); view::Sync(hwnd); return 0;
    case SM_QUERYHANDLE: return MRFROMLONG(WithWindow(hwnd, [](Window *w) { return w->icon; }));
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// ---- entry fields ----
MRESULT EntryProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case EM_SETTEXTLIMIT:
        // A lower limit also cuts text that is already there, without setting the changed flag or
        // sending EN_CHANGE.
        WithWindow(hwnd, [&](Window *w) { w->textLimit = SHORT1FROMMP(mp1); if ((LONG)w->text.size() > w->textLimit) w->text.resize(w->textLimit); return 0; });
        view::Sync(hwnd);
        return MRFROMLONG(TRUE);
    // Asking clears the flag, so the next query reports only later changes.
    case EM_QUERYCHANGED: return MRFROMLONG(WithWindow(hwnd, [](Window *w) { bool c = w->changed; w->changed = false; return (ULONG)c; }));
    case EM_SETREADONLY:
        WithWindow(hwnd, [&](Window *w) { if (SHORT1FROMMP(mp1)) w->style |= ES_READONLY; else w->style &= ~ES_READONLY; return 0; });
        view::Sync(hwnd);
        return MRFROMLONG(TRUE);
    case EM_QUERYREADONLY: return MRFROMLONG(WithWindow(hwnd, [](Window *w) { return (ULONG)((w->style & ES_READONLY) != 0); }));
    case EM_SETSEL: return MRFROMLONG(TRUE);
    case EM_QUERYSEL: return MRFROM2SHORT(0, WithWindow(hwnd, [](Window *w) { return (USHORT)w->text.size(); }));
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// ---- spin buttons ----
bool ParseLong(const std::string &s, LONG *v) {
    if (s.empty()) return false;
    char *end = nullptr;
    // strtol skips leading blanks and the loop below skips trailing ones; anything else left over
    // fails. "12 " is 12, "12a" is refused, and *v is then left unset.
    long r = strtol(s.c_str(), &end, 10);
    while (end && *end == ' ') ++end;
    if (!end || *end) return false;
    *v = (LONG)r;
    return true;
}

// The common way to set a spin button's value: SpinProc and UserSpinArrow both end here. It brings
// value and text into step and sends SPBN_CHANGE after the lock is released, and only if something
// changed.
void SpinSet(HWND hwnd, LONG v, bool notify) {
    bool changed = WithWindow(hwnd, [&](Window *w) {
        if (w->limitLo < w->limitHi || w->limitLo == w->limitHi) v = std::clamp(v, std::min(w->limitLo, w->limitHi), std::max(w->limitLo, w->limitHi));
        std::string t = std::to_string(v);
        // The text is compared as well as the number: with value 7 and "007" typed, setting 7
        // rewrites the text to "7" and counts as a change.
        bool c = w->spinValue != v || w->typed != t;
        w->spinValue = v;
        w->typed = t;
        return c;
    });
    view::Sync(hwnd);
    // The handle is looked up again rather than kept from above, and Notify ignores a null window.
    if (changed && notify) Notify(Get(hwnd), SPBN_CHANGE, MPFROMHWND(hwnd));
}

MRESULT SpinProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case SPBM_SETLIMITS:
    case SPBM_OVERRIDESETLIMITS: {
        // The upper limit comes first, in mp1. Setting the current value again applies the new
        // limits: a value of 50 under limits 0 to 10 becomes 10 and is reported.
        LONG cur = WithWindow(hwnd, [&](Window *w) { w->limitHi = LONGFROMMP(mp1); w->limitLo = LONGFROMMP(mp2); return w->spinValue; });
        SpinSet(hwnd, cur, true);
        return MRFROMLONG(TRUE);
    }
    case SPBM_QUERYLIMITS:
        WithWindow(hwnd, [&](Window *w) {
            // Either pointer may be null when the caller wants one limit only.
            if (mp1) *(LONG *)mp1 = w->limitHi;
            if (mp2) *(LONG *)mp2 = w->limitLo;
            return 0;
        });
        return MRFROMLONG(TRUE);
    case SPBM_SETTEXTLIMIT:
        WithWindow(hwnd, [&](Window *w) { w->textLimit = SHORT1FROMMP(mp1); return 0; });
        view::Sync(hwnd);
        return MRFROMLONG(TRUE);
    case SPBM_SETCURRENTVALUE: SpinSet(hwnd, LONGFROMMP(mp1), true); return MRFROMLONG(TRUE);
    case SPBM_SPINUP:
    case SPBM_SPINDOWN: {
        LONG d = (LONG)LONGFROMMP(mp1);
        // A step of 0 is taken as 1.
        if (!d) d = 1;
        LONG cur = WithWindow(hwnd, [](Window *w) { return w->spinValue; });
        SpinSet(hwnd, msg == SPBM_SPINUP ? cur + d : cur - d, true);
        return MRFROMLONG(TRUE);
    }
    case SPBM_QUERYVALUE: {
        // The flag decides what happens to typed text that is not yet the value. With limits 0 to
        // 100, value 20 and "150" typed, SPBQ_DONOTUPDATE gives 150 and changes nothing,
        // SPBQ_ALWAYSUPDATE gives 100 and stores it as value and text, and any other flag gives 20
        // and leaves the text alone. The return is FALSE in all three, because it tells whether
        // the typed text was a number within the limits.
        USHORT flag = SHORT2FROMMP(mp2);
        LONG out = 0, lo = 0, hi = 0, cur = 0;
        std::string typed;
        WithWindow(hwnd, [&](Window *w) { lo = std::min(w->limitLo, w->limitHi); hi = std::max(w->limitLo, w->limitHi); cur = w->spinValue; typed = w->typed; return 0; });
        LONG v = 0;
        bool parsed = ParseLong(typed, &v);
        bool valid = parsed && v >= lo && v <= hi;
        if (flag == SPBQ_DONOTUPDATE) {
            out = parsed ? v : cur;
        } else if (flag == SPBQ_ALWAYSUPDATE) {
            out = parsed ? std::clamp(v, lo, hi) : cur;
            WithWindow(hwnd, [&](Window *w) { w->spinValue = out; w->typed = std::to_string(out); return 0; });
            view::Sync(hwnd);
        } else {
            out = valid ? v : cur;
            // Only the value is taken over; the text stays as it was typed.
            if (valid) WithWindow(hwnd, [&](Window *w) { w->spinValue = v; return 0; });
        }
        if (mp1) *(LONG *)mp1 = out;
        return MRFROMLONG(valid ? TRUE : FALSE);
    }
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// ---- sliders ----
MRESULT SliderProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case SLM_SETSLIDERINFO: {
        USHORT what = SHORT1FROMMP(mp1), how = SHORT2FROMMP(mp1);
        if (what != SMA_SLIDERARMPOSITION) return MRFROMLONG(TRUE);
        LONG pos = (LONG)LONGFROMMP(mp2);
        bool changed = WithWindow(hwnd, [&](Window *w) {
            LONG n = std::max<LONG>(w->positions, 1);
            LONG p = pos;
            if (how == SMA_RANGEVALUE) {
                // Turns a pixel offset into the nearest position. With cx 101 and 11 positions the
                // shaft is 100, so pixel 47 gives (470 + 50) / 100 = 5. The lower bound of 1
                // prevents a division by zero.
                LONG shaft = std::max<LONG>(w->cx - 1, 1);
                p = (pos * (n - 1) + shaft / 2) / shaft;
            }
            p = std::clamp<LONG>(p, 0, n - 1);
            bool c = w->arm != p;
            w->arm = (USHORT)p;
            return c;
        });
        view::Sync(hwnd);
        // The arm is read back from the window, so the owner hears the clamped position and not
        // the one asked for.
        if (changed) Notify(Get(hwnd), SLN_CHANGE, MPFROMLONG(WithWindow(hwnd, [](Window *w) { return (ULONG)w->arm; })));
        return MRFROMLONG(TRUE);
    }
    case SLM_QUERYSLIDERINFO: {
        USHORT what = SHORT1FROMMP(mp1), how = SHORT2FROMMP(mp1);
        return WithWindow(hwnd, [&](Window *w) -> MRESULT {
            LONG n = std::max<LONG>(w->positions, 1);
            switch (what) {
            case SMA_SLIDERARMPOSITION:
                if (how == SMA_INCREMENTVALUE) return MRFROMLONG(w->arm);
                // The reverse of the pixel conversion above: with cx 101 and 11 positions, arm 5
                // is at 5 * 100 / 10 = 50. A single position has no interval to divide by and sits
                // at 0.
                return MRFROM2SHORT(n > 1 ? w->arm * (w->cx - 1) / (n - 1) : 0, w->cx);
            case SMA_SHAFTDIMENSIONS: return MRFROM2SHORT(w->cx, w->cy);
            case SMA_SHAFTPOSITION: return MRFROM2SHORT(0, 0);
            case SMA_SLIDERARMDIMENSIONS: return MRFROM2SHORT(std::max<LONG>(w->cy / 2, 4), w->cy);
            }
            return 0;
        });
    }
    case SLM_SETTICKSIZE:
        WithWindow(hwnd, [&](Window *w) { w->tickSize = SHORT2FROMMP(mp1); return 0; });
        view::Sync(hwnd);
        return MRFROMLONG(TRUE);
    case SLM_QUERYTICKSIZE: return MRFROMLONG(WithWindow(hwnd, [](Window *w) { return (ULONG)w->tickSize; }));
    case SLM_SETSCALETEXT: {
        USHORT pos = SHORT1FROMMP(mp1);
        std::string t = mp2 ? (const char *)mp2 : "";
        return MRFROMLONG(WithWindow(hwnd, [&](Window *w) {
            if (pos >= w->positions) return (ULONG)FALSE;
            // The texts are allocated on first use, so the query below has to test pos against
            // scaleText and not against positions.
            if (w->scaleText.size() < w->positions) w->scaleText.resize(w->positions);
            w->scaleText[pos] = t;
            return (ULONG)TRUE;
        }));
    }
    case SLM_QUERYSCALETEXT: {
        USHORT pos = SHORT1FROMMP(mp1);
        LONG len = 0;
        WithWindow(hwnd, [&](Window *w) {
            std::string t = pos < w->scaleText.size() ? w->scaleText[pos] : "";
            CopyOut(t, SHORT1FROMMP(mp2), nullptr, &len);
            return 0;
        });
        return MRFROMLONG(len);
    }
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// ---- list boxes and drop-down lists ----
void ListSelect(HWND hwnd, LONG index, bool select, bool user, bool enter) {
    // Messages and user actions both select through here; user and enter only decide which
    // notifications follow. LIT_NONE clears the whole selection, and another index outside the
    // list changes nothing.
    bool changed = false;
    Kind kind = Kind::List;
    WithWindow(hwnd, [&](Window *w) {
        kind = w->kind;
        bool multi = w->kind == Kind::List && (w->style & (LS_MULTIPLESEL | LS_EXTENDEDSEL));
        if (index == LIT_NONE) {
            for (auto &it : w->items) { changed |= it.selected; it.selected = false; }
            return 0;
        }
        if (index < 0 || index >= (LONG)w->items.size()) return 0;
        // With single selection the other items are cleared first, so at most one stays selected.
        // A drop-down list counts as single whatever its style bits.
        if (!multi && select)
            for (size_t i = 0; i < w->items.size(); ++i)
                if ((LONG)i != index && w->items[i].selected) { w->items[i].selected = false; changed = true; }
        if (w->items[index].selected != select) { w->items[index].selected = select; changed = true; }
        return 0;
    });
    view::Sync(hwnd);
    // A user action is reported even when the item was already selected; a program's selection
    // only when it changed something. Both notifications go out after the lock is released, the
    // selection before the enter.
    if (changed || user) Notify(Get(hwnd), kind == Kind::Combo ? CBN_LBSELECT : LN_SELECT, MPFROMHWND(hwnd));
    if (enter) Notify(Get(hwnd), kind == Kind::Combo ? CBN_ENTER : LN_ENTER, MPFROMHWND(hwnd));
}

MRESULT ListProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case LM_INSERTITEM: {
        SHORT at = (SHORT)SHORT1FROMMP(mp1);
        std::string t = mp2 ? (const char *)mp2 : "";
        SHORT r = WithWindow(hwnd, [&](Window *w) -> SHORT {
            // The end of the list is the default place, also for an index past the last item.
            size_t i = w->items.size();
            if (at == LIT_SORTASCENDING || at == LIT_SORTDESCENDING) {
                // Stops at the first item that sorts after the new one, so equal texts keep their
                // order of insertion. The list must already be in that order. Ascending, "b" goes
                // between "a" and "c" at index 1.
                for (i = 0; i < w->items.size(); ++i) {
                    int c = strcasecmp(t.c_str(), w->items[i].text.c_str());
                    if (at == LIT_SORTASCENDING ? c < 0 : c > 0) break;
                }
            } else if (at >= 0 && (size_t)at < w->items.size()) {
                i = at;
            }
            // Indexes travel as signed 16-bit values, so the list stops growing at 32767 items.
            if (w->items.size() >= 32767) return LIT_MEMERROR;
            w->items.insert(w->items.begin() + i, ListItem{t, 0, false});
            return (SHORT)i;
        });
        if (r >= 0)
            view::ListInserted(hwnd, r);
        return MRFROMSHORT(r);
    }
    case LM_DELETEITEM: {
        SHORT i = SHORT1FROMMP(mp1);
        SHORT n = WithWindow(hwnd, [&](Window *w) {
            // An index outside the list deletes nothing; the count returned is then unchanged.
            if (i >= 0 && (size_t)i < w->items.size()) w->items.erase(w->items.begin() + i);
            return (SHORT)w->items.size();
        });
        view::Sync(hwnd);
        return MRFROMSHORT(n);
    }
    case LM_DELETEALL:
        WithWindow(hwnd, [](Window *w) { w->items.clear(); return 0; });
        view::Sync(hwnd);
        return MRFROMLONG(TRUE);
    case LM_QUERYITEMCOUNT: return MRFROMSHORT(WithWindow(hwnd, [](Window *w) { return (USHORT)w->items.size(); }));
    case LM_SELECTITEM: ListSelect(hwnd, (SHORT)SHORT1FROMMP(mp1), LONGFROMMP(mp2) != 0, false, false); return MRFROMLONG(TRUE);
    case LM_QUERYSELECTION: {
        SHORT after = (SHORT)SHORT1FROMMP(mp1);
        return MRFROMSHORT(WithWindow(hwnd, [&](Window *w) -> SHORT {
            // The search starts after the given item, so a caller can walk a multiple selection by
            // passing each result back in until it gets LIT_NONE.
            for (LONG i = after == LIT_FIRST ? 0 : after + 1; i < (LONG)w->items.size(); ++i)
                if (w->items[i].selected) return (SHORT)i;
            return LIT_NONE;
        }));
    }
    case LM_QUERYITEMTEXT:
    case LM_QUERYITEMTEXTLENGTH: {
        SHORT i = SHORT1FROMMP(mp1);
        LONG len = 0;
        WithWindow(hwnd, [&](Window *w) {
            // For an index outside the list a text query gives an empty string, if the buffer has
            // room for one, and length 0; a length query gives LIT_ERROR.
            if (i < 0 || (size_t)i >= w->items.size()) { if (mp2 && msg == LM_QUERYITEMTEXT && SHORT2FROMMP(mp1)) *(char *)mp2 = 0; len = msg == LM_QUERYITEMTEXT ? 0 : LIT_ERROR; return 0; }
            if (msg == LM_QUERYITEMTEXT) CopyOut(w->items[i].text, SHORT2FROMMP(mp1), (char *)mp2, &len);
            else len = (LONG)w->items[i].text.size();
            return 0;
        });
        return MRFROMSHORT(len);
    }
    case LM_SETITEMTEXT: {
        SHORT i = SHORT1FROMMP(mp1);
        BOOL ok = WithWindow(hwnd, [&](Window *w) -> BOOL {
            if (i < 0 || (size_t)i >= w->items.size()) return FALSE;
            w->items[i].text = mp2 ? (const char *)mp2 : "";
            return TRUE;
        });
        view::Sync(hwnd);
        return MRFROMLONG(ok);
    }
    case LM_SETITEMHANDLE:
    case LM_QUERYITEMHANDLE: {
        SHORT i = SHORT1FROMMP(mp1);
        return MRFROMLONG(WithWindow(hwnd, [&](Window *w) -> ULONG {
            if (i < 0 || (size_t)i >= w->items.size()) return 0;
            if (msg == LM_SETITEMHANDLE) { w->items[i].handle = LONGFROMMP(mp2); return TRUE; }
            return w->items[i].handle;
        }));
    }
    case LM_SEARCHSTRING: {
        USHORT fl = SHORT1FROMMP(mp1);
        SHORT start = SHORT2FROMMP(mp1);
        std::string t = mp2 ? (const char *)mp2 : "";
        return MRFROMSHORT(WithWindow(hwnd, [&](Window *w) -> SHORT {
            size_t n = w->items.size();
            for (size_t k = 0; k < n; ++k) {
                // The search begins after start and wraps round, testing start itself last: with 4
                // items and start 2 the order is 3, 0, 1, 2.
                size_t i = (start == LIT_FIRST) ? k : (start + 1 + k) % n;
                const std::string &s = w->items[i].text;
                auto eq = [&](const std::string &a, const std::string &b) { return (fl & LSS_CASESENSITIVE) ? a == b : strcasecmp(a.c_str(), b.c_str()) == 0; };
                bool hit = (fl & LSS_PREFIX) ? s.size() >= t.size() && eq(s.substr(0, t.size()), t)
                         : (fl & LSS_SUBSTRING) ? s.find(t) != std::string::npos
                                                : eq(s, t);
                if (hit) return (SHORT)i;
            }
            return LIT_NONE;
        }));
    }
    case LM_SETTOPINDEX: return MRFROMLONG(TRUE);
    case LM_QUERYTOPINDEX: return MRFROMSHORT(0);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// ---- scroll bars ----
MRESULT ScrollProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case SBM_SETSCROLLBAR:
        WithWindow(hwnd, [&](Window *w) {
            w->sbFirst = SHORT1FROMMP(mp2); w->sbLast = SHORT2FROMMP(mp2);
            // std::clamp needs a range in order, so an inverted one is reduced to its first value
            // before the position is fitted in.
            if (w->sbLast < w->sbFirst) w->sbLast = w->sbFirst;
            w->sbPos = std::clamp<SHORT>(SHORT1FROMMP(mp1), w->sbFirst, w->sbLast);
            return 0;
        });
        view::Sync(hwnd);
        return MRFROMLONG(TRUE);
    case SBM_SETPOS:
        WithWindow(hwnd, [&](Window *w) { w->sbPos = std::clamp<SHORT>(SHORT1FROMMP(mp1), w->sbFirst, w->sbLast); return 0; });
        view::Sync(hwnd);
        return MRFROMLONG(TRUE);
    case SBM_QUERYPOS: return MRFROMSHORT(WithWindow(hwnd, [](Window *w) { return (USHORT)w->sbPos; }));
    case SBM_QUERYRANGE: return WithWindow(hwnd, [](Window *w) { return MRFROM2SHORT(w->sbFirst, w->sbLast); });
    case SBM_SETTHUMBSIZE:
        WithWindow(hwnd, [&](Window *w) { w->sbVisible = SHORT1FROMMP(mp1); w->sbTotal = SHORT2FROMMP(mp1); return 0; });
        view::Sync(hwnd);
        return MRFROMLONG(TRUE);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

MRESULT TitleBarProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) { return WinDefWindowProc(hwnd, msg, mp1, mp2); }

}  // namespace

// Copies owner and id under the lock and sends after releasing it. The message is sent, not
// posted, so the owner has dealt with it by the time this returns. Its handler may change or
// destroy the control, and callers that go on afterwards look the handle up again.
void Notify(Window *w, USHORT code, MPARAM mp2) {
    if (!w) return;
    HWND owner;
    USHORT id;
    {
        Lock g(ModelLock());
        owner = w->owner;
        id = w->id;
    }
    if (owner && owner != HWND_DESKTOP && Get(owner)) WinSendMsg(owner, WM_CONTROL, MPFROM2SHORT(id, code), mp2);
}

// Sets the starting state of each kind of control. A slider without control data gets two
// positions, and one with data at least one, which keeps its highest arm position, positions - 1,
// from going below zero.
void InitControl(Window *w, PVOID pCtlData) {
    switch (w->kind) {
    case Kind::Slider:
        w->positions = 2;
        if (pCtlData) {
            auto *d = (SLDCDATA *)pCtlData;
            w->positions = std::max<USHORT>(d->usScale1Increments, 1);
        }
        break;
    case Kind::Spin:
        w->limitLo = 0;
        w->limitHi = 100;
        w->typed = "0";
        w->textLimit = 11;
        break;
    case Kind::Static:
        // An icon's text of the form "#12" names a resource: pointer 12 is loaded and its handle
        // kept in the window.
        if ((w->style & 0x7f) == SS_ICON && !w->text.empty() && w->text[0] == '#') w->icon = WinLoadPointer(HWND_DESKTOP, 0, atoi(w->text.c_str() + 1));
        break;
    default: break;
    }
}

// List boxes and drop-down lists share ListProc; ListSelect looks at the window's kind to choose
// between the LN_ and CBN_ codes.
PFNWP ClassProc(Kind k) {
    switch (k) {
    case Kind::Frame: return FrameProc;
    case Kind::Button: return ButtonProc;
    case Kind::Static: return StaticProc;
    case Kind::Entry: return EntryProc;
    case Kind::List:
    case Kind::Combo: return ListProc;
    case Kind::Spin: return SpinProc;
    case Kind::Slider: return SliderProc;
    case Kind::Scroll: return ScrollProc;
    case Kind::Menu: return MenuProc;
    case Kind::TitleBar:
    case Kind::MinMax: return TitleBarProc;
    default: return WinDefWindowProc;
    }
}

// ---- user actions (from the view or from the test seams) ----

void UserClick(HWND hwnd) {
    Window *w = Get(hwnd);
    if (!w || (w->style & WS_DISABLED)) return;
    // The fields are copied under the lock, so the messages below can be sent without it.
    ULONG prim;
    HWND owner, parent;
    USHORT id;
    ULONG style;
    {
        Lock g(ModelLock());
        prim = Prim(w);
        owner = w->owner;
        parent = w->parent;
        id = w->id;
        style = w->style;
    }
    if (w->kind != Kind::Button) return;
    switch (prim) {
    case BS_PUSHBUTTON:
    case BS_USERBUTTON:
        if (owner && Get(owner)) {
            // A push button posts its message, so the click returns before the owner acts on it.
            // It sends no BN_CLICKED, as this case returns early.
            if (style & BS_HELP) WinPostMsg(owner, WM_HELP, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
            else WinPostMsg(owner, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
        }
        return;
    case BS_AUTOCHECKBOX:
        WithWindow(hwnd, [](Window *x) { x->check = x->check ? 0 : 1; return 0; });
        break;
    case BS_AUTO3STATE:
        // The state runs 0, 1, 2 and back to 0.
        WithWindow(hwnd, [](Window *x) { x->check = (USHORT)((x->check + 1) % 3); return 0; });
        break;
    case BS_AUTORADIOBUTTON: {
        std::vector<HWND> group;
        {
            Lock g(ModelLock());
            Window *p = Get(parent);
            std::vector<HWND> order(p->children.rbegin(), p->children.rend());  // creation order
            auto me = std::find(order.begin(), order.end(), hwnd);
            auto isRadio = [&](HWND h) { Window *c = Get(h); return c && c->kind == Kind::Button && Prim(c) == BS_AUTORADIOBUTTON; };
            // The group is the run of neighbouring radio buttons around the clicked one. Going
            // back it stops on the button with WS_GROUP, which belongs to the group; going forward
            // it stops before the next such button. With A (WS_GROUP), B, C and D (WS_GROUP), a
            // click on C gives A, B and C. Any other control between them ends the run as well.
            auto b = me;
            while (b != order.begin() && isRadio(*(b - 1)) && !(Get(*b)->style & WS_GROUP)) --b;
            auto e = me + 1;
            while (e != order.end() && isRadio(*e) && !(Get(*e)->style & WS_GROUP)) ++e;
            group.assign(b, e);
            // One pass checks the clicked button and clears the rest under the same lock, so no
            // other thread can see two of them checked.
            for (HWND h : group) Get(h)->check = (h == hwnd) ? 1 : 0;
        }
        for (HWND h : group) view::Sync(h);
        break;
    }
    default: break;
    }
    view::Sync(hwnd);
    // Check boxes and radio buttons report after their state has changed, so an owner that queries
    // it in its handler sees the new one.
    Notify(Get(hwnd), BN_CLICKED, MPFROMHWND(hwnd));
}

// Only the text is stored, cut to the limit. The value stays as it was until a query or an arrow
// takes the text over, so half-typed or invalid text is allowed.
void UserSpinText(HWND hwnd, const std::string &text) {
    bool changed = WithWindow(hwnd, [&](Window *w) {
        std::string t = text.substr(0, std::max<LONG>(w->textLimit, 0));
        bool c = t != w->typed;
        w->typed = t;
        return c;
    });
    view::Sync(hwnd);
    if (changed) Notify(Get(hwnd), SPBN_CHANGE, MPFROMHWND(hwnd));
}

void UserSpinArrow(HWND hwnd, int dir) {
    if (!WinIsWindowEnabled(hwnd)) return;
    LONG cur = WithWindow(hwnd, [](Window *w) {
        LONG v;
        // An arrow counts from what is typed if that is a number: with value 20 and "30" typed, up
        // gives 31.
        return ParseLong(w->typed, &v) ? v : w->spinValue;
    });
    // The owner hears the arrow before the value moves, then SPBN_CHANGE from SpinSet, then the
    // end of the spin. With the value at its limit the middle one is missing.
    Notify(Get(hwnd), dir > 0 ? SPBN_UPARROW : SPBN_DOWNARROW, MPFROMHWND(hwnd));
    SpinSet(hwnd, cur + dir, true);
    Notify(Get(hwnd), SPBN_ENDSPIN, MPFROMHWND(hwnd));
}

void UserSlider(HWND hwnd, int pos, bool tracking) {
    if (!WinIsWindowEnabled(hwnd)) return;
    bool changed = WithWindow(hwnd, [&](Window *w) {
        LONG p = std::clamp<LONG>(pos, 0, std::max<LONG>(w->positions, 1) - 1);
        bool c = w->arm != p;
        w->arm = (USHORT)p;
        return c;
    });
    view::Sync(hwnd);
    // While the user drags, each report is sent on, whether or not the arm reached a new position;
    // without tracking only a real change is.
    if (tracking) Notify(Get(hwnd), SLN_SLIDERTRACK, MPFROMLONG((ULONG)pos));
    else if (changed) Notify(Get(hwnd), SLN_CHANGE, MPFROMLONG((ULONG)pos));
}

void UserListSelect(HWND hwnd, int index, bool enter) {
    if (!WinIsWindowEnabled(hwnd)) return;
    ListSelect(hwnd, index, true, true, enter);
}

// The text limit bounds what the user types; text the program sets reaches
// the field whole, and the user may then edit all of it.
static void SetEntryText(HWND hwnd, const std::string &text, bool byUser) {
    bool changed = WithWindow(hwnd, [&](Window *w) {
        // The limit is never below the present length. With a limit of 8 and 12 characters set by
        // the program, the user can edit within 12; once the text is down to 10, it can grow no
        // further than 10.
        size_t limit = std::max<size_t>((size_t)std::max<LONG>(w->textLimit, 0), w->text.size());
        std::string t = byUser ? text.substr(0, limit) : text;
        bool c = t != w->text;
        w->text = t;
        // The flag stays set until EM_QUERYCHANGED reads it; setting the same text again neither
        // sets it nor notifies.
        if (c) w->changed = true;
        return c;
    });
    view::Sync(hwnd);
    if (changed) Notify(Get(hwnd), EN_CHANGE, MPFROMHWND(hwnd));
}

void UserEntryText(HWND hwnd, const std::string &text) { SetEntryText(hwnd, text, true); }
void ProgramEntryText(HWND hwnd, const std::string &text) { SetEntryText(hwnd, text, false); }

// Only passes the action to the owner. sbPos is not moved here; it changes when SBM_SETPOS or
// SBM_SETSCROLLBAR arrives.
void UserScroll(HWND hwnd, USHORT code, SHORT pos) {
    HWND owner;
    USHORT id;
    bool vert;
    {
        Lock g(ModelLock());
        Window *w = Get(hwnd);
        if (!w) return;
        owner = w->owner;
        id = w->id;
        vert = (w->style & SBS_VERT) != 0;
    }
    if (owner && Get(owner)) WinSendMsg(owner, vert ? WM_VSCROLL : WM_HSCROLL, MPFROMSHORT(id), MPFROM2SHORT(pos, code));
}

}  // namespace pm
