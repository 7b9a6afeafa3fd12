// Window device contexts: a presentation space that the program creates once
// for a window and paints with between WinBeginPaint and WinEndPaint.
#include "pm/model.h"
#include "pm/view.h"

#include <QPainter>

#ifdef QM_HAVE_GPI
#include "gpi/gpi.h"
#include "gpi/painter_ps.h"
#endif

#include <map>

namespace pm::view {

namespace {
struct Lent {
    HWND hwnd;
    HDC hdc;
    bool outsidePaint;
};
std::mutex gDcLock;
std::map<HWND, HDC> gWindowDcs;
std::map<HPS, Lent> gLent;
}  // namespace

HDC WindowDcOf(HWND hwnd) {
    std::lock_guard<std::mutex> g(gDcLock);
    auto it = gWindowDcs.find(hwnd);
    return it == gWindowDcs.end() ? 0 : it->second;
}

// hpsPaint is the space of the paint under way, 0 outside a paint.
bool LendWindowDC(HWND hwnd, HPS hpsAssoc, HPS hpsPaint) {
#ifdef QM_HAVE_GPI
    HDC hdc = WindowDcOf(hwnd);
    if (!hdc || !hpsAssoc || GpiQueryDevice(hpsAssoc) != hdc) return false;
    LONG cx = 0, cy = 0;
    {
        std::lock_guard<std::recursive_mutex> g(ModelLock());
        Window *w = Get(hwnd);
        if (!w) return false;
        cx = w->cx;
        cy = w->cy;
        // What was drawn straight onto the window is painted over now.
        if (hpsPaint && w->overlay) w->overlay->fill(Qt::transparent);
    }
    QPainter *p = hpsPaint ? PsPainter(hpsPaint, &cy) : nullptr;
    gpi::SetWindowDCSize(hdc, cx, cy);
    gpi::SetWindowDCPainter(hdc, p, cy);
    std::lock_guard<std::mutex> g(gDcLock);
    gLent[hpsAssoc] = Lent{hwnd, hdc, hpsPaint == 0};
    return true;
#else
    return false;
#endif
}

bool ReturnWindowDC(HPS hps) {
#ifdef QM_HAVE_GPI
    Lent l;
    {
        std::lock_guard<std::mutex> g(gDcLock);
        auto it = gLent.find(hps);
        if (it == gLent.end()) return false;
        l = it->second;
        gLent.erase(it);
    }
    gpi::SetWindowDCPainter(l.hdc, nullptr, 0);
    // Painting asked for outside WM_PAINT happens in the paint that follows.
    if (l.outsidePaint && Get(l.hwnd)) Invalidate(l.hwnd);
    return true;
#else
    return false;
#endif
}

}  // namespace pm::view

HDC WinOpenWindowDC(HWND hwnd) {
#ifdef QM_HAVE_GPI
    LONG cx = 0, cy = 0;
    {
        std::lock_guard<std::recursive_mutex> g(pm::ModelLock());
        pm::Window *w = pm::Get(hwnd);
        if (!w || w->kind == pm::Kind::Desktop || w->kind == pm::Kind::Object) {
            pm::SetLastError(PMERR_INVALID_HWND);
            return 0;
        }
        cx = w->cx;
        cy = w->cy;
    }
    std::lock_guard<std::mutex> g(pm::view::gDcLock);
    auto it = pm::view::gWindowDcs.find(hwnd);
    if (it != pm::view::gWindowDcs.end()) return it->second;
    HDC hdc = gpi::OpenWindowDC(cx, cy);
    if (hdc) pm::view::gWindowDcs[hwnd] = hdc;
    return hdc;
#else
    pm::SetLastError(PMERR_INVALID_PARAMETER);
    return 0;
#endif
}

namespace pm {
// The window's DC goes with it.
void ForgetWindowDC(HWND hwnd) {
#ifdef QM_HAVE_GPI
    HDC hdc = 0;
    {
        std::lock_guard<std::mutex> g(view::gDcLock);
        auto it = view::gWindowDcs.find(hwnd);
        if (it == view::gWindowDcs.end()) return;
        hdc = it->second;
        view::gWindowDcs.erase(it);
        for (auto l = view::gLent.begin(); l != view::gLent.end();)
            l = l->second.hwnd == hwnd ? view::gLent.erase(l) : std::next(l);
    }
    gpi::SetWindowDCPainter(hdc, nullptr, 0);
#endif
}
}  // namespace pm
