// The keyboard in the view: keys to painted windows as WM_CHAR, and the key
// filter that routes F1, Shift+Esc, Enter, Escape, Tab and the arrow keys the
// way PM's frames and dialogs do.
#include "pm/viewwidget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

namespace pm::view {

namespace {
USHORT VkOf(int key) {
    switch (key) {
    case Qt::Key_Return: return VK_NEWLINE;
    case Qt::Key_Enter: return VK_ENTER;
    case Qt::Key_Escape: return VK_ESC;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_PageUp: return VK_PAGEUP;
    case Qt::Key_PageDown: return VK_PAGEDOWN;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Tab: return VK_TAB;
    case Qt::Key_Backtab: return VK_BACKTAB;
    case Qt::Key_Backspace: return VK_BACKSPACE;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_F1: return VK_F1;
    default: return 0;
    }
}
}  // namespace

void PmWidget::keyPressEvent(QKeyEvent *e) {
    Window *w = Get(hwnd);
    if (!w || w->kind != Kind::User) { QWidget::keyPressEvent(e); return; }
    USHORT vk = VkOf(e->key());
    USHORT fl = (USHORT)((vk ? KC_VIRTUALKEY : 0) | (!e->text().isEmpty() ? KC_CHAR : 0) | KC_SCANCODE |
                         ((e->modifiers() & Qt::ShiftModifier) ? KC_SHIFT : 0) | ((e->modifiers() & Qt::ControlModifier) ? KC_CTRL : 0));
    USHORT ch = e->text().isEmpty() ? 0 : (USHORT)e->text().at(0).toLatin1();
    WinSendMsg(hwnd, WM_CHAR, MPFROMSH2CH(fl, 1, PcScanCode(e)), MPFROM2SHORT(ch, vk));
}

// A painted window takes Tab as a key of its own (the viewer pages with it).
bool PmWidget::focusNextPrevChild(bool next) {
    Window *w = Get(hwnd);
    return w && w->kind == Kind::User ? false : QWidget::focusNextPrevChild(next);
}

// The window whose widget (or a widget inside it) receives a key.  The search
// stops at the receiver's own top-level window: a file dialog, message box or
// menu popup is a window of its own whose parent widget is the window behind
// it, and the keys it gets are its own.
PmWidget *KeyTarget(QObject *o) {
    for (QWidget *x = qobject_cast<QWidget *>(o); x; x = x->parentWidget()) {
        if (auto *pw = dynamic_cast<PmWidget *>(x)) return pw;
        if (x->isWindow()) return nullptr;
    }
    return nullptr;
}

namespace {
void KeyFocus(HWND h) {
    WinSetFocus(HWND_DESKTOP, h);
    // An entry field reached by the keyboard has its text selected, and the
    // focus shows, as it does after Tab.
    if (PmWidget *pw = WidgetOf(h)) {
        pw->window()->setAttribute(Qt::WA_KeyboardFocusChange, true);
        (pw->inner ? pw->inner : pw)->update();
        QLineEdit *e = qobject_cast<QLineEdit *>(pw->inner);
        if (!e && pw->inner) e = pw->inner->findChild<QLineEdit *>("field");
        if (e) e->selectAll();
    }
}

// F1 on the highlighted item of an open menu (or of a menu bar in keyboard
// mode): the menu's owner hears WM_HELP for that item, as PM's menus send it,
// and the menu closes.
bool MenuHelp(QObject *o) {
    QWidget *m = qobject_cast<QMenu *>(o) ? static_cast<QWidget *>(o) : QApplication::activePopupWidget();
    if (!qobject_cast<QMenu *>(m)) m = qobject_cast<QMenuBar *>(o);
    // A submenu just opened has nothing highlighted yet: the help is for its
    // item in the menu it opened from.
    QAction *a = nullptr;
    for (QWidget *x = m; x && !a; x = x->parentWidget()) {
        if (auto *qm = qobject_cast<QMenu *>(x)) a = qm->activeAction();
        else if (auto *bar = qobject_cast<QMenuBar *>(x)) a = bar->activeAction();
        else break;
    }
    if (!a) return false;
    PmWidget *pw = nullptr;
    for (QWidget *x = m; x && !pw; x = x->parentWidget()) pw = dynamic_cast<PmWidget *>(x);
    Window *mw = pw ? Get(pw->hwnd) : nullptr;
    if (!mw || mw->kind != Kind::Menu) return false;
    HWND owner = Get(TopMenuOf(pw->hwnd)) ? Get(TopMenuOf(pw->hwnd))->owner : 0;
    USHORT id = (USHORT)a->data().toInt();
    while (QWidget *p = QApplication::activePopupWidget()) p->close();
    if (auto *bar = qobject_cast<QMenuBar *>(pw->inner)) bar->setActiveAction(nullptr);
    if (owner && Get(owner)) WinPostMsg(owner, WM_HELP, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_MENU, FALSE));
    return true;
}

// Shift+Esc opens the system menu of the frame the window is in (PM's
// Alt+Space, which the window manager keeps for itself).
bool OpenSystemMenu(HWND h) {
    HWND top = TopLevelOf(h);
    if (Window *t = Get(top); t && t->embedded) top = TopLevelOf(t->owner);
    PmWidget *sysw = WidgetOf(WinWindowFromID(top, FID_SYSMENU));
    if (!sysw || !sysw->isVisible()) return false;
    PopUpSystemMenu(sysw, sysw->mapToGlobal(QPoint(0, sysw->height())), true);
    return true;
}
}  // namespace

bool KeyFilter::eventFilter(QObject *o, QEvent *e) {
    if (e->type() != QEvent::KeyPress) return false;
    auto *k = static_cast<QKeyEvent *>(e);
    const auto mods = k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (k->key() == Qt::Key_F1 && MenuHelp(o)) return true;
    PmWidget *pw = KeyTarget(o);
    if (!pw || !Get(pw->hwnd)) return false;
    HWND h = pw->hwnd;
    if (k->key() == Qt::Key_F1) {
        HelpForWindow(h, Get(h)->id);
        return true;
    }
    if (k->key() == Qt::Key_Escape && mods == Qt::ShiftModifier && OpenSystemMenu(h)) return true;
    // A menu bar in keyboard mode runs its own items.
    if (Get(h)->kind == Kind::User || Get(h)->kind == Kind::Menu) return false;
    HWND dlg = DialogOf(h);
    if (!dlg) return false;
    if (k->key() == Qt::Key_Escape) {
        WinPostMsg(dlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
        return true;
    }
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
        if (Get(h)->kind == Kind::Button && (Get(h)->style & BS_PRIMARYSTYLES) == BS_PUSHBUTTON) { UserClick(h); return true; }
        for (HWND c : Get(dlg)->children)
            if (Window *cw = Get(c); cw && cw->kind == Kind::Button && (cw->style & BS_DEFAULT)) { UserClick(c); return true; }
    }
    if ((k->key() == Qt::Key_Tab && !mods) || k->key() == Qt::Key_Backtab) {
        if (HWND to = DialogTabTarget(h, k->key() == Qt::Key_Tab)) KeyFocus(to);
        return true;
    }
    const bool up = k->key() == Qt::Key_Up || k->key() == Qt::Key_Left;
    const bool down = k->key() == Qt::Key_Down || k->key() == Qt::Key_Right;
    if ((up || down) && !mods && Get(h)->kind == Kind::Button) {
        // An automatic radio button reached so is also checked.
        if (HWND to = DialogArrowTarget(h, down)) {
            KeyFocus(to);
            Window *t = Get(to);
            if (t && (t->style & BS_PRIMARYSTYLES) == BS_AUTORADIOBUTTON && !t->check) UserClick(to);
        }
        return true;
    }
    // The spin button's field spins with the up and down keys.
    if ((k->key() == Qt::Key_Up || k->key() == Qt::Key_Down) && !mods && Get(h)->kind == Kind::Spin) {
        UserSpinArrow(h, k->key() == Qt::Key_Up ? 1 : -1);
        return true;
    }
    return false;
}

}  // namespace pm::view
