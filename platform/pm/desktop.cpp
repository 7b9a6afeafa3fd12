// The view's side of the desktop: what the window manager does to our
// top-level windows goes to the model, and what the model holds (owner,
// modality, maximised, a disabled frame) goes to the window manager.
#include "pm/pm_platform.h"
#include "pm/view.h"

#include <QApplication>
#include <QDialog>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

#ifdef QM_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace pm::view {
namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Qt's offscreen platform has no window manager to give hints to or to
// raise a window with (and warns at each try).
bool HasWindowManager() {
    static const bool has = QGuiApplication::platformName() != "offscreen" && QGuiApplication::platformName() != "minimal";
    return has;
}

bool IsOurFrame(const Window *w) {
    return w && w->kind == Kind::Frame && w->parent == HWND_DESKTOP && !w->embedded;
}

// PM's rectangle (origin bottom left) of a top-level widget.
void PmRectOf(const QWidget *top, LONG *x, LONG *y, LONG *cx, LONG *cy) {
    QRect g = top->geometry();
    *x = g.x();
    *y = ScreenCy() - (g.y() + g.height());
    *cx = g.width();
    *cy = g.height();
}

// The desktop changed a top-level window: the model takes it over once the
// events of this change are all in.
std::set<HWND> gPendingDesktop;

void ApplyDesktopChange(HWND hwnd) {
    gPendingDesktop.erase(hwnd);
    QWidget *pw = HostWidget(hwnd);
    bool sizeable;
    {
        Lock g(ModelLock());
        Window *w = Get(hwnd);
        if (!pw || !IsOurFrame(w) || w->destroying) return;
        // Hidden or iconified: nothing the desktop placed.
        if (!pw->isVisible() || pw->isMinimized() || !(w->style & WS_VISIBLE) || w->minimized) return;
        sizeable = (w->flFrame & FCF_SIZEBORDER) != 0;
    }
    if (sizeable) UserMaximized(hwnd, pw->isMaximized());
    if (!Get(hwnd) || HostWidget(hwnd) != pw) return;
    LONG x, y, cx, cy;
    PmRectOf(pw, &x, &y, &cx, &cy);
    UserMovedOrSized(hwnd, x, y, cx, cy);
    // Where the model would not follow, the desktop is told again.
    Sync(hwnd);
}

// Activation is read once Qt has settled which window is active.
bool gActivationPending = false;

void ApplyActivation() {
    gActivationPending = false;
    QWidget *aw = QApplication::activeWindow();
    HWND h = WindowOfWidget(aw);
    {
        Lock g(ModelLock());
        Window *w = Get(h);
        if (!aw || !w || w->kind != Kind::Frame || HostWidget(h) != aw) h = 0;
    }
    // Chosen in the task bar, a listed frame that the model holds hidden or
    // minimised comes back first.
    if (h && AwayButListed(Get(h)) && !aw->property("qmIconifying").toBool()) UserSwitchTo(h);
    // 0: a box, a file dialog, the help window or another program is active.
    UserActivated(h);
}

// No input reaches a window whose frame is disabled; its controls keep
// their own look, as in PM.
class DisabledFrameFilter : public QObject {
public:
    bool eventFilter(QObject *o, QEvent *e) override {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
            break;
        default:
            return false;
        }
        HWND h = WindowOfWidget(o);
        return h && !InputEnabled(h);
    }
};

}  // namespace

void InstallDesktopHooks(QApplication *app) {
    app->installEventFilter(new DisabledFrameFilter);
    QObject::connect(app, &QGuiApplication::focusWindowChanged, app, [app](QWindow *) {
        if (gActivationPending) return;
        gActivationPending = true;
        QMetaObject::invokeMethod(app, [] { ApplyActivation(); }, Qt::QueuedConnection);
    });
    QObject::connect(app, &QApplication::focusChanged, app, [](QWidget *, QWidget *now) {
        HWND h = WindowOfWidget(now);
        if (h && WinIsWindow(0, h)) UserFocused(h);
    });
}

void DesktopChanged(QWidget *top, HWND hwnd) {
    if (!top->isWindow() || gPendingDesktop.count(hwnd)) return;
    gPendingDesktop.insert(hwnd);
    QMetaObject::invokeMethod(qApp, [hwnd] { ApplyDesktopChange(hwnd); }, Qt::QueuedConnection);
}

void SyncTopLevel(QWidget *pw, HWND hwnd, const QRect &geo) {
    Window *w = Get(hwnd);
    if (!w) return;
    // Owned windows stay above their owner's frame: the desktop's "transient
    // for".  A frame that was never on the screen cannot hold one above it.
    QWindow *owner = nullptr;
    bool desktopOwned = !w->owner || w->owner == HWND_DESKTOP || w->owner == HWND_OBJECT;
    if (!desktopOwned) {
        HWND of = DesktopFrameOf(w->owner);
        Window *o = Get(of);
        QWidget *ow = of && of != hwnd ? HostWidget(of) : nullptr;
        if (o && ow && o->everShown && ow->window()->windowHandle()) owner = ow->window()->windowHandle();
    }
    for (QWindow *p = owner; p; p = p->transientParent())
        if (p == pw->windowHandle()) { owner = nullptr; break; }  // no cycles
    // Qt gives X's WM_TRANSIENT_FOR to dialog windows only; a new type is
    // taken while the window is hidden (the end of Sync shows it again).
    Qt::WindowFlags type = owner ? Qt::Dialog : Qt::Window;
    if (pw->windowType() != type) {
        pw->hide();
        pw->setWindowFlags((pw->windowFlags() & ~Qt::WindowType_Mask) | type);
    }
    if (!pw->windowHandle()) pw->winId();
    QWindow *self = pw->windowHandle();
    if (self && self->transientParent() != owner) self->setTransientParent(owner);
    // A modal dialog blocks its owner's window; one owned by the desktop the
    // whole program, as before.
    Qt::WindowModality modality = !w->modal ? Qt::NonModal : owner ? Qt::WindowModal : desktopOwned ? Qt::ApplicationModal : Qt::NonModal;
    if (pw->windowModality() != modality) {
        // Qt takes a new modality at the next show.
        if (pw->isVisible()) pw->hide();
        pw->setWindowModality(modality);
    }
    // A frame without a sizing border is not sized by the user: the desktop
    // offers neither sizing nor maximising.
    bool sizeable = (w->flFrame & FCF_SIZEBORDER) != 0;
    if (HasWindowManager() && !sizeable) {
        if (pw->minimumSize() != geo.size() || pw->maximumSize() != geo.size()) pw->setFixedSize(geo.size());
    } else if (HasWindowManager() &&
               (pw->minimumSize() != QSize(0, 0) || pw->maximumSize() != QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX))) {
        pw->setMinimumSize(0, 0);
        pw->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    if (sizeable != pw->hasMouseTracking()) pw->setMouseTracking(sizeable);  // the sizing border's pointer
    bool maximized = sizeable && w->maximized && !w->minimized;
    if (maximized != pw->isMaximized())
        pw->setWindowState(maximized ? (pw->windowState() | Qt::WindowMaximized) : (pw->windowState() & ~Qt::WindowMaximized));
    // The desktop places a maximised window itself.
    if (!maximized && pw->geometry() != geo) pw->setGeometry(geo);
}

namespace {
// The edges of a sizeable frame's sizing border under p; near a corner, both.
Qt::Edges BorderEdges(const QWidget *pw, HWND hwnd, QPoint p) {
    {
        Lock g(ModelLock());
        Window *w = Get(hwnd);
        if (!pw->isWindow() || !IsOurFrame(w) || !(w->flFrame & FCF_SIZEBORDER) || w->maximized) return {};
    }
    int b = WinQuerySysValue(HWND_DESKTOP, SV_CXSIZEBORDER), corner = WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR);
    bool left = p.x() < b, right = p.x() >= pw->width() - b, top = p.y() < b, bottom = p.y() >= pw->height() - b;
    if (!left && !right && !top && !bottom) return {};
    if (left || right) top |= p.y() < corner, bottom |= p.y() >= pw->height() - corner;
    if (top || bottom) left |= p.x() < corner, right |= p.x() >= pw->width() - corner;
    Qt::Edges e;
    if (left) e |= Qt::LeftEdge;
    if (right) e |= Qt::RightEdge;
    if (top) e |= Qt::TopEdge;
    if (bottom) e |= Qt::BottomEdge;
    return e;
}
}  // namespace

bool BorderPressed(QWidget *pw, HWND hwnd, QPoint p) {
    Qt::Edges e = BorderEdges(pw, hwnd, p);
    // The window manager sizes the window; what it does comes back as any
    // size from outside.
    return e && pw->windowHandle() && pw->windowHandle()->startSystemResize(e);
}

void BorderHover(QWidget *pw, HWND hwnd, QPoint p) {
    Qt::Edges e = BorderEdges(pw, hwnd, p);
    bool h = e & (Qt::LeftEdge | Qt::RightEdge), v = e & (Qt::TopEdge | Qt::BottomEdge);
    bool falling = (e & Qt::LeftEdge && e & Qt::TopEdge) || (e & Qt::RightEdge && e & Qt::BottomEdge);
    if (h && v) pw->setCursor(falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
    else if (h) pw->setCursor(Qt::SizeHorCursor);
    else if (v) pw->setCursor(Qt::SizeVerCursor);
    else pw->unsetCursor();
}

#ifdef QM_HAVE_XCB
// The X server Qt's X11 platform talks to; none elsewhere (the offscreen
// platform may answer the X11 interface without a connection).
static xcb_connection_t *XConnection() {
    if (QGuiApplication::platformName() != "xcb") return nullptr;
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}
#endif

bool HasIconicMap() {
#ifdef QM_HAVE_XCB
    return XConnection() != nullptr;
#else
    return false;
#endif
}

void MapAsIcon(QWidget *pw, bool fIcon) {
    if (pw->property("qmMapIcon").toBool() == fIcon) return;
    pw->setProperty("qmMapIcon", fIcon);
#ifdef QM_HAVE_XCB
    xcb_connection_t *c = XConnection();
    if (!c) return;
    // ICCCM's WM_HINTS: flags, input, initial_state, then six more words;
    // the rest of what Qt put there is kept.
    auto win = (xcb_window_t)pw->winId();
    uint32_t hints[9] = {0, 0, 1, 0, 0, 0, 0, 0, 0};
    xcb_get_property_reply_t *r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, win, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9), nullptr);
    if (r) {
        int n = std::min(9, xcb_get_property_value_length(r) / 4);
        memcpy(hints, xcb_get_property_value(r), size_t(n) * 4);
        free(r);
    }
    hints[0] |= 2;  // StateHint
    hints[2] = fIcon ? 3 : 1;  // IconicState : NormalState
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
    xcb_flush(c);
#endif
}

void StartMoveOrSize(HWND hwndFrame, bool fSize) {
#ifdef QM_HAVE_XCB
    QWidget *pw = HostWidget(hwndFrame);
    xcb_connection_t *c = XConnection();
    if (!pw || !pw->isWindow() || !pw->isVisible() || !c) return;
    // EWMH's keyboard move and size: the arrow keys move or size the window
    // until Enter, Escape puts it back.
    const char name[] = "_NET_WM_MOVERESIZE";
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    if (!atom) return;
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = (xcb_window_t)pw->winId();
    ev.type = atom->atom;
    QPoint at = pw->mapToGlobal(QPoint(pw->width() / 2, pw->height() / 2));
    ev.data.data32[0] = at.x();
    ev.data.data32[1] = at.y();
    ev.data.data32[2] = fSize ? 9 : 10;  // _NET_WM_MOVERESIZE_SIZE_KEYBOARD, _MOVE_KEYBOARD
    ev.data.data32[3] = 0;
    ev.data.data32[4] = 1;  // from an application
    free(atom);
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, (const char *)&ev);
    xcb_flush(c);
#else
    (void)hwndFrame;
    (void)fSize;
#endif
}

void Activate(HWND hwndFrame) {
    QWidget *pw = HostWidget(DesktopFrameOf(hwndFrame));
    if (!pw || !pw->isWindow() || !pw->isVisible() || pw->isMinimized()) return;
    if (HasWindowManager()) pw->raise();
    pw->activateWindow();
}

void WorkArea(LONG *x, LONG *y, LONG *cx, LONG *cy) {
    QScreen *s = QGuiApplication::primaryScreen();
    QRect a = s ? s->availableGeometry() : QRect(0, 0, ScreenCx(), ScreenCy());
    *x = a.x();
    *y = ScreenCy() - (a.y() + a.height());
    *cx = a.width();
    *cy = a.height();
}

int RunDialog(QDialog &dlg) {
    dlg.setWindowModality(dlg.parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    QPointer<QDialog> alive(&dlg);
    bool finished = false;
    int result = 0;
    QObject::connect(&dlg, &QDialog::finished, &dlg, [&](int r) { finished = true; result = r; });
    dlg.show();
    // The owner's frame going away takes the dialog with it (Destroyed).
    ModalLoop([&] { return finished || !alive || !alive->isVisible(); });
    if (!finished) {
        if (alive) alive->hide();
        return -1;
    }
    return result;
}

void PaintPending() {
    if (!qApp || QThread::currentThread() != qApp->thread()) return;
    // Not from inside a paint (a pause in WM_PAINT): Qt paints one at a time.
    for (QWidget *w : QApplication::allWidgets())
        if (w->paintingActive()) return;
    // The paints that are due, now: a text set just before a pause of this
    // thread is then on the screen during it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

}  // namespace pm::view

void pm::PaintPending() { view::PaintPending(); }
