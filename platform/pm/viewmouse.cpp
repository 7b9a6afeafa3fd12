// The pointer on the window widget: clicks and drags of the frame controls
// (title bar, title bar buttons, system menu, sizing border), the title bar
// buttons' tool tips, and the pointer messages of painted windows.
#include "pm/viewwidget.h"

#include <QMenu>
#include <QMouseEvent>
#include <QToolTip>

#include <algorithm>

namespace pm::view {

// Turns Qt pointer events on a window's widget into PM actions. A press is sorted by window kind:
// frame borders may start sizing, title bars start a drag that mouseMoveEvent continues through
// dragStart, title bar buttons post WM_SYSCOMMAND, and the system menu pops up. Painted windows
// get button and move messages instead. MinMaxCommands supplies the button order that tool tips,
// clicks and painting share, so the three agree on what each button is.
std::vector<USHORT> MinMaxCommands(HWND hwndMinMax) {
    Window *w = Get(hwndMinMax);
    return w ? TitleButtons(w->parent) : std::vector<USHORT>{};
}

namespace {
// PM counts y upwards from the bottom edge, Qt downwards from the top: in a widget 100 high, Qt's
// 0 becomes 99 and 99 becomes 0.
LONG PmPointY(PmWidget *pw, LONG qy) { return pw->height() - 1 - qy; }
}  // namespace

bool PmWidget::event(QEvent *e) {
    if (e->type() == QEvent::ToolTip) {
        Window *w = Get(hwnd);
        std::vector<USHORT> cmds = w && w->kind == Kind::MinMax ? MinMaxCommands(hwnd) : std::vector<USHORT>{};
        if (cmds.empty()) return QWidget::event(e);
        auto *he = static_cast<QHelpEvent *>(e);
        // The width is shared equally: with three buttons in 60 pixels, x 45 gives index 2. The
        // clamp keeps x 60 at 2 as well, and the inner max avoids dividing by zero.
        size_t i = std::min<size_t>(he->pos().x() * cmds.size() / std::max(width(), 1), cmds.size() - 1);
        QToolTip::showText(he->globalPos(), cmds[i] == SC_HIDE ? "Hide" : cmds[i] == SC_MINIMIZE ? "Minimize" : cmds[i] == SC_RESTORE ? "Restore" : "Maximize", this);
        return true;
    }
    return QWidget::event(e);
}

// The frame's system menu as a popup at the point; opened from the keyboard,
// its first item is highlighted, as PM's is.  The menu's items carry their
// ids, so that F1 on one asks for its help.
void PopUpSystemMenu(PmWidget *sysw, QPoint at, bool fromKeyboard) {
    Window *w = Get(sysw->hwnd);
    // The commands are in the submenu of the system menu's first item, not in the menu itself.
    Window *sw = w && !w->menu.empty() ? Get(w->menu[0].hwndSubMenu) : nullptr;
    if (!sw) return;
    // MenuHelp climbs from the popup through its parents to find the menu's window, so sysw must
    // be the parent.
    QMenu m(sysw);
    QAction *first = nullptr;
    for (auto &it : sw->menu) {
        if (it.afStyle & MIS_SEPARATOR) { m.addSeparator(); continue; }
        QAction *a = m.addAction(Mnemonic(it.text, true));
        a->setEnabled(!(it.afAttribute & MIA_DISABLED));
        a->setData((int)it.id);
        if (!first && a->isEnabled()) first = a;
        USHORT id = it.id;
        HWND mh = sysw->hwnd;
        QObject::connect(a, &QAction::triggered, [mh, id] { UserMenu(mh, id); });
    }
    // exec blocks until the menu closes, so the highlight is queued beforehand and runs inside its
    // event loop.
    if (fromKeyboard && first) QMetaObject::invokeMethod(&m, [&m, first] { m.setActiveAction(first); }, Qt::QueuedConnection);
    m.exec(at);
}

void PmWidget::mousePressEvent(QMouseEvent *e) {
    Window *w = Get(hwnd);
    if (!w) return;
    QPoint p = e->position().toPoint();
    if (w->kind == Kind::Frame && e->button() == Qt::LeftButton && BorderPressed(this, hwnd, p)) return;
    // Global coordinates are needed because the title bar moves along with the frame being
    // dragged.
    if (w->kind == Kind::TitleBar) { dragStart = e->globalPosition().toPoint(); return; }
    if (w->kind == Kind::MinMax) {
        std::vector<USHORT> cmds = MinMaxCommands(hwnd);
        if (cmds.empty()) return;
        size_t i = std::min<size_t>(p.x() * cmds.size() / std::max(width(), 1), cmds.size() - 1);
        // Posting lets this handler finish before the frame acts on the command.
        WinPostMsg(w->parent, WM_SYSCOMMAND, MPFROMSHORT(cmds[i]), MPFROM2SHORT(CMDSRC_MENU, TRUE));
        return;
    }
    if (w->kind == Kind::Menu && w->sysMenu) {
        PopUpSystemMenu(this, e->globalPosition().toPoint(), false);
        return;
    }
    if (w->kind == Kind::User)
        WinSendMsg(hwnd, e->button() == Qt::RightButton ? WM_BUTTON2DOWN : WM_BUTTON1DOWN, MPFROM2SHORT(p.x(), PmPointY(this, p.y())), 0);
}

void PmWidget::mouseMoveEvent(QMouseEvent *e) {
    Window *w = Get(hwnd);
    if (!w) return;
    if (w->kind == Kind::TitleBar && (e->buttons() & Qt::LeftButton)) {
        QPoint g = e->globalPosition().toPoint(), d = g - dragStart;
        dragStart = g;
        SWP swp;
        HWND frame = w->parent;
        // The vertical sign flips: five pixels down takes a frame from y 200 to 195.
        if (WinQueryWindowPos(frame, &swp)) WinSetWindowPos(frame, 0, swp.x + d.x(), swp.y - d.y(), 0, 0, SWP_MOVE);
        return;
    }
    QPoint p = e->position().toPoint();
    if (w->kind == Kind::Frame && !e->buttons()) BorderHover(this, hwnd, p);
    if (w->kind == Kind::User) WinSendMsg(hwnd, WM_MOUSEMOVE, MPFROM2SHORT(p.x(), PmPointY(this, p.y())), 0);
}

void PmWidget::mouseReleaseEvent(QMouseEvent *e) {
    Window *w = Get(hwnd);
    QPoint p = e->position().toPoint();
    if (w && w->kind == Kind::User)
        WinSendMsg(hwnd, e->button() == Qt::RightButton ? WM_BUTTON2UP : WM_BUTTON1UP, MPFROM2SHORT(p.x(), PmPointY(this, p.y())), 0);
}

}  // namespace pm::view
