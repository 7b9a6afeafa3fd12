// The Qt view: one widget per window, kept in step with the model.
#include "pm/view.h"
#include "pm/filedlg.h"
#include "pm/pm_platform.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <QWindow>

#include <algorithm>
#include <cstring>

namespace pm::view {

QImage PointerImage(HPOINTER h);

namespace {
using Lock = std::lock_guard<std::recursive_mutex>;

QColor Rgb(ULONG v) { return QColor((v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff); }
QColor Halftone(QColor fg, QColor bg) {
    return QColor((fg.red() + bg.red()) / 2, (fg.green() + bg.green()) / 2, (fg.blue() + bg.blue()) / 2);
}

QString Mnemonic(const std::string &s, bool qt) {
    QString r;
    for (char c : s) {
        if (c == '~') { if (qt) r += '&'; continue; }
        if (c == '&' && qt) r += '&';
        r += QChar::fromLatin1(c);
    }
    return r;
}

QFont FontFor(const std::string &pp) {
    int size = 8;
    std::string face = "Helv";
    size_t dot = pp.find('.');
    if (dot != std::string::npos) { size = atoi(pp.substr(0, dot).c_str()); face = pp.substr(dot + 1); }
    if (size <= 0) size = 8;
    QString family = QString::fromStdString(face);
    if (face == "Helv" || face == "Helvetica" || face == "System Proportional" || face == "WarpSans")
        family = QFontDatabase::hasFamily("Nimbus Sans") ? "Nimbus Sans" : "DejaVu Sans";
    else if (face == "System VIO" || face == "System Monospaced")  // sans-serif, as PM's own
        family = QFontDatabase::hasFamily("DejaVu Sans Mono") ? "DejaVu Sans Mono" : "Nimbus Mono PS";
    else if (face == "Courier")
        family = QFontDatabase::hasFamily("Nimbus Mono PS") ? "Nimbus Mono PS" : "DejaVu Sans Mono";
    else if (face == "Tms Rmn" || face == "Times New Roman")
        family = QFontDatabase::hasFamily("Nimbus Roman") ? "Nimbus Roman" : "DejaVu Serif";
    QFont f(family);
    f.setPointSize(size);
    return f;
}

class PmWidget;
PmWidget *WidgetOf(HWND h);
HWND TopMenuOf(HWND menu);

class PmWidget : public QWidget {
public:
    PmWidget(HWND h, QWidget *parent, Qt::WindowFlags fl) : QWidget(parent, fl), hwnd(h) {}
    HWND hwnd;
    QWidget *inner = nullptr;
    QPoint dragStart;

protected:
    void paintEvent(QPaintEvent *) override;
    void closeEvent(QCloseEvent *e) override {
        e->ignore();
        WinPostMsg(hwnd, WM_SYSCOMMAND, MPFROMSHORT(SC_CLOSE), MPFROM2SHORT(CMDSRC_MENU, TRUE));
    }
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void changeEvent(QEvent *e) override {
        QWidget::changeEvent(e);
        // Chosen in the task bar: the desktop un-iconified a listed frame
        // that pm still holds hidden or minimised.  Carried out after this
        // event, as the model's answer changes the widget's state again.
        // Until the desktop has mapped it as the icon asked for, a plain
        // state is not the user's.
        if (e->type() == QEvent::WindowStateChange && e->spontaneous() && isWindow() && isMinimized())
            setProperty("qmIconifying", false);
        if (e->type() == QEvent::WindowStateChange && isWindow() && !isMinimized() && AwayButListed(Get(hwnd))) {
            HWND h = hwnd;
            if (!property("qmIconifying").toBool())
                QMetaObject::invokeMethod(this, [h] { UserSwitchTo(h); }, Qt::QueuedConnection);
        } else if (e->type() == QEvent::WindowStateChange && isWindow()) {
            DesktopChanged(this, hwnd);
        }
    }
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *) override {
        if (inner) inner->setGeometry(InnerRect());
        if (isWindow()) DesktopChanged(this, hwnd);
    }
    void moveEvent(QMoveEvent *) override {
        if (isWindow()) DesktopChanged(this, hwnd);
    }
    // A painted window takes Tab as a key of its own (the viewer pages with it).
    bool focusNextPrevChild(bool next) override {
        Window *w = Get(hwnd);
        return w && w->kind == Kind::User ? false : QWidget::focusNextPrevChild(next);
    }

public:
    QRect InnerRect() {
        Window *w = Get(hwnd);
        if (w && w->kind == Kind::Combo) {
            int h = QFontMetrics(font()).height() + 8;
            return QRect(0, 0, width(), std::min(h, height()));
        }
        return rect();
    }
};

std::map<HWND, PmWidget *> gWidgets;

// Rows a list widget was given, for the tests that check how often.
void CountRowsWritten(QListWidget *l, int n) {
    l->setProperty("qmRowsWritten", l->property("qmRowsWritten").toULongLong() + (qulonglong)n);
}

PmWidget *WidgetOf(HWND h) {
    auto it = gWidgets.find(h);
    return it == gWidgets.end() ? nullptr : it->second;
}

// The title bar buttons from left to right, by the system command each sends.
std::vector<USHORT> MinMaxCommands(HWND hwndMinMax) {
    Window *w = Get(hwndMinMax);
    return w ? TitleButtons(w->parent) : std::vector<USHORT>{};
}

bool PmWidget::event(QEvent *e) {
    if (e->type() == QEvent::ToolTip) {
        Window *w = Get(hwnd);
        std::vector<USHORT> cmds = w && w->kind == Kind::MinMax ? MinMaxCommands(hwnd) : std::vector<USHORT>{};
        if (cmds.empty()) return QWidget::event(e);
        auto *he = static_cast<QHelpEvent *>(e);
        size_t i = std::min<size_t>(he->pos().x() * cmds.size() / std::max(width(), 1), cmds.size() - 1);
        QToolTip::showText(he->globalPos(), cmds[i] == SC_HIDE ? "Hide" : cmds[i] == SC_MINIMIZE ? "Minimize" : cmds[i] == SC_RESTORE ? "Restore" : "Maximize", this);
        return true;
    }
    return QWidget::event(e);
}

LONG PmPointY(PmWidget *pw, LONG qy) { return pw->height() - 1 - qy; }

// The frame's system menu as a popup at the point; opened from the keyboard,
// its first item is highlighted, as PM's is.  The menu's items carry their
// ids, so that F1 on one asks for its help.
void PopUpSystemMenu(PmWidget *sysw, QPoint at, bool fromKeyboard) {
    Window *w = Get(sysw->hwnd);
    Window *sw = w && !w->menu.empty() ? Get(w->menu[0].hwndSubMenu) : nullptr;
    if (!sw) return;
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
    if (fromKeyboard && first) QMetaObject::invokeMethod(&m, [&m, first] { m.setActiveAction(first); }, Qt::QueuedConnection);
    m.exec(at);
}

// Sibling statics do not clip each other: the one that paints last is seen
// where they overlap (the progress bar and the info line over it).
void PaintOverSiblingStatics(PmWidget *pw) {
    QWidget *parent = pw->parentWidget();
    if (!parent || !pw->isVisible()) return;
    for (QObject *o : parent->children()) {
        auto *s = dynamic_cast<PmWidget *>(o);
        Window *sw = s && s != pw && s->isVisible() ? Get(s->hwnd) : nullptr;
        if (sw && sw->kind == Kind::Static && s->geometry().intersects(pw->geometry())) {
            pw->raise();
            return;
        }
    }
}

void PmWidget::mousePressEvent(QMouseEvent *e) {
    Window *w = Get(hwnd);
    if (!w) return;
    QPoint p = e->position().toPoint();
    if (w->kind == Kind::Frame && e->button() == Qt::LeftButton && BorderPressed(this, hwnd, p)) return;
    if (w->kind == Kind::TitleBar) { dragStart = e->globalPosition().toPoint(); return; }
    if (w->kind == Kind::MinMax) {
        std::vector<USHORT> cmds = MinMaxCommands(hwnd);
        if (cmds.empty()) return;
        size_t i = std::min<size_t>(p.x() * cmds.size() / std::max(width(), 1), cmds.size() - 1);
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

void PmWidget::keyPressEvent(QKeyEvent *e) {
    Window *w = Get(hwnd);
    if (!w || w->kind != Kind::User) { QWidget::keyPressEvent(e); return; }
    USHORT vk = VkOf(e->key());
    USHORT fl = (USHORT)((vk ? KC_VIRTUALKEY : 0) | (!e->text().isEmpty() ? KC_CHAR : 0) | KC_SCANCODE |
                         ((e->modifiers() & Qt::ShiftModifier) ? KC_SHIFT : 0) | ((e->modifiers() & Qt::ControlModifier) ? KC_CTRL : 0));
    USHORT ch = e->text().isEmpty() ? 0 : (USHORT)e->text().at(0).toLatin1();
    WinSendMsg(hwnd, WM_CHAR, MPFROMSH2CH(fl, 1, PcScanCode(e)), MPFROM2SHORT(ch, vk));
}

ULONG GetColor(HWND h, ULONG rgbId, ULONG idxId, ULONG def) {
    ULONG v;
    return ColorOf(h, rgbId, idxId, &v) ? v : def;
}

void DrawBorder3D(QPainter &p, QRect r, QColor tl, QColor br, int width) {
    for (int i = 0; i < width; ++i) {
        QRect q = r.adjusted(i, i, -i - 1, -i - 1);
        p.setPen(tl);
        p.drawLine(q.topLeft(), q.topRight());
        p.drawLine(q.topLeft(), q.bottomLeft());
        p.setPen(br);
        p.drawLine(q.bottomLeft(), q.bottomRight());
        p.drawLine(q.topRight(), q.bottomRight());
    }
}

// Lends the painter to the window procedure for one WM_PAINT; the window
// may be gone afterwards, so its record is looked up again.
static Window *SendPaint(HWND hwnd, QPainter &p, int cy) {
    HPS hps = PsCreate(&p, cy);
    if (Window *w = Get(hwnd)) {
        Lock g(ModelLock());
        w->paintPs = hps;
    }
    Call(hwnd, WM_PAINT, 0, 0);
    Window *w = Get(hwnd);
    if (w) w->paintPs = 0;
    PsDestroy(hps);
    return w;
}

void PmWidget::paintEvent(QPaintEvent *) {
    Window *w = Get(hwnd);
    if (!w) return;
    QPainter p(this);
    QRect r = rect();
    p.setFont(font());
    ULONG fg = GetColor(hwnd, PP_FOREGROUNDCOLOR, PP_FOREGROUNDCOLORINDEX, 0x000000);
    switch (w->kind) {
    case Kind::Frame: {
        if (w->isDialog || !WinWindowFromID(hwnd, FID_CLIENT))
            p.fillRect(r, Rgb(GetColor(hwnd, PP_BACKGROUNDCOLOR, PP_BACKGROUNDCOLORINDEX, IndexToRgb(SYSCLR_DIALOGBACKGROUND))));
        if (w->flFrame & (FCF_DLGBORDER | FCF_SIZEBORDER))
            DrawBorder3D(p, r, QColor(255, 255, 255), QColor(128, 128, 128), WinQuerySysValue(HWND_DESKTOP, SV_CXDLGFRAME));
        else if (w->flFrame & FCF_BORDER) {
            p.setPen(Qt::black);
            p.drawRect(r.adjusted(0, 0, -1, -1));
        }
        break;
    }
    case Kind::TitleBar: {
        HWND active = WinQueryActiveWindow(HWND_DESKTOP);
        bool on = active && DesktopFrameOf(active) == DesktopFrameOf(w->parent);
        p.fillRect(r, Rgb(IndexToRgb(on ? SYSCLR_ACTIVETITLE : SYSCLR_INACTIVETITLE)));
        p.setPen(Qt::white);
        p.drawText(r, Qt::AlignCenter, Mnemonic(Get(w->parent) ? w->text : "", false));
        break;
    }
    case Kind::MinMax: {
        std::vector<USHORT> cmds = MinMaxCommands(hwnd);
        int n = std::max<int>(1, (int)cmds.size());
        int bw = width() / n;
        for (int i = 0; i < (int)cmds.size(); ++i) {
            QRect b(i * bw, 0, bw, height());
            p.fillRect(b, QColor(204, 204, 204));
            DrawBorder3D(p, b, Qt::white, QColor(128, 128, 128), 1);
            QRect in = b.adjusted(4, 4, -5, -5);
            p.setPen(Qt::black);
            // Hide: a bar on the bottom edge, the window gone to the task
            // bar.  Minimise: a small window in the corner, the compact
            // window.  Maximise: a window filling the button.
            if (cmds[i] == SC_HIDE) p.fillRect(QRect(in.left() + 1, in.bottom() - 1, in.width() - 1, 2), Qt::black);
            else if (cmds[i] == SC_MINIMIZE) {
                QRect s(in.left(), in.bottom() - in.height() / 2, in.width() / 2, in.height() / 2);
                p.drawRect(s);
                p.drawLine(s.topLeft() + QPoint(0, 1), s.topRight() + QPoint(0, 1));
            } else if (cmds[i] == SC_RESTORE) {
                // Restore: two windows, one behind the other.
                QRect back(in.left() + in.width() / 3, in.top(), in.width() * 2 / 3, in.height() * 2 / 3);
                QRect front(in.left(), in.top() + in.height() / 3, in.width() * 2 / 3, in.height() * 2 / 3);
                p.drawRect(back);
                p.fillRect(front, QColor(204, 204, 204));
                p.drawRect(front);
                p.drawLine(front.topLeft() + QPoint(0, 1), front.topRight() + QPoint(0, 1));
            } else {
                p.drawRect(in);
                p.drawLine(in.topLeft() + QPoint(0, 1), in.topRight() + QPoint(0, 1));
            }
        }
        break;
    }
    case Kind::Menu:
        if (w->sysMenu) {
            p.fillRect(r, QColor(204, 204, 204));
            DrawBorder3D(p, r, Qt::white, QColor(128, 128, 128), 1);
            p.fillRect(QRect(r.center().x() - 5, r.center().y() - 1, 10, 3), Qt::black);
        }
        break;
    case Kind::Static: {
        ULONG type = w->style & 0x7f;
        if (type == SS_GROUPBOX) {
            ULONG border = GetColor(hwnd, PP_BORDERCOLOR, PP_BORDERCOLORINDEX, 0x808080);
            QFontMetrics fm(font());
            int top = w->text.empty() ? 0 : fm.height() / 2;
            QRect b = r.adjusted(0, top, -1, -1);
            p.setPen(Rgb(border));
            p.drawRect(b);
            p.setPen(Qt::white);
            p.drawRect(b.adjusted(1, 1, 1, 1).intersected(r.adjusted(0, 0, -1, -1)));
            p.setPen(Rgb(border));
            p.drawRect(b);
            if (!w->text.empty()) {
                QString t = Mnemonic(w->text, false);
                QRect tr(6, 0, fm.horizontalAdvance(t) + 4, fm.height());
                p.fillRect(tr, Rgb(GetColor(w->parent, PP_BACKGROUNDCOLOR, PP_BACKGROUNDCOLORINDEX, IndexToRgb(SYSCLR_DIALOGBACKGROUND))));
                p.setPen(Rgb(fg));
                p.drawText(tr, Qt::AlignCenter, t);
            }
        } else if (type == SS_TEXT) {
            // The text erases what was drawn there before, a sibling's
            // drawing included: the last one painted is the one seen.
            ULONG bg;
            if (!ColorOf(hwnd, PP_BACKGROUNDCOLOR, PP_BACKGROUNDCOLORINDEX, &bg))
                bg = GetColor(w->parent, PP_BACKGROUNDCOLOR, PP_BACKGROUNDCOLORINDEX, IndexToRgb(SYSCLR_DIALOGBACKGROUND));
            p.fillRect(r, Rgb(bg));
            if (!isEnabled()) fg = Halftone(Rgb(fg), Rgb(bg)).rgb() & 0xffffff;
            int al = (w->style & DT_CENTER) ? Qt::AlignHCenter : (w->style & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
            al |= (w->style & DT_VCENTER) ? Qt::AlignVCenter : (w->style & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
            if (w->style & DT_WORDBREAK) al |= Qt::TextWordWrap;
            p.setPen(Rgb(fg));
            QRect tr = r;
            if (!(w->style & DT_WORDBREAK)) FitLine(QFontMetrics(font()), &tr, &al);
            p.drawText(tr, al, Mnemonic(w->text, false));
        } else if (type == SS_ICON || type == SS_SYSICON) {
            QImage img = PointerImage(w->icon);
            if (!img.isNull()) p.drawImage(QPoint(0, 0), img);
        } else if (type == SS_FGNDRECT || type == SS_HALFTONERECT) {
            p.fillRect(r, Rgb(fg));
        } else if (type == SS_FGNDFRAME || type == SS_HALFTONEFRAME) {
            p.setPen(Rgb(fg));
            p.drawRect(r.adjusted(0, 0, -1, -1));
        }
        break;
    }
    case Kind::User:
        w = SendPaint(hwnd, p, height());
        break;
    default: break;
    }
    // A dialog procedure, or a procedure that subclassed a static, paints
    // over the default look, as PM gives them WM_PAINT before the class does.
    if (w && (w->kind == Kind::Static || (w->kind == Kind::Frame && w->isDialog)) && w->proc &&
        w->proc != w->classProc)
        w = SendPaint(hwnd, p, height());
    if (w && w->overlay) p.drawImage(QPoint(0, 0), *w->overlay);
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

// Routes F1, Shift+Esc, Enter, Escape, Tab and the arrow keys the way PM's
// frames and dialogs do.
class KeyFilter : public QObject {
public:
    bool eventFilter(QObject *o, QEvent *e) override {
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
};

// A push button that shows the keyboard's focus as PM's do, with a dotted
// rectangle inside its edge: the style's own frame is lost on the coloured
// buttons.
class PmPushButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent *e) override {
        QPushButton::paintEvent(e);
        if (!hasFocus() || !window()->testAttribute(Qt::WA_KeyboardFocusChange)) return;
        QPainter p(this);
        QPen pen(palette().color(QPalette::ButtonText), 1, Qt::DotLine);
        p.setPen(pen);
        p.drawRect(rect().adjusted(4, 4, -5, -5));
    }
};

QWidget *MakeInner(Window *w, PmWidget *host) {
    HWND h = w->hwnd;
    switch (w->kind) {
    case Kind::Button: {
        ULONG prim = w->style & BS_PRIMARYSTYLES;
        QAbstractButton *b;
        if (prim == BS_CHECKBOX || prim == BS_AUTOCHECKBOX || prim == BS_3STATE || prim == BS_AUTO3STATE) b = new QCheckBox(host);
        else if (prim == BS_RADIOBUTTON || prim == BS_AUTORADIOBUTTON) { auto *r = new QRadioButton(host); r->setAutoExclusive(false); b = r; }
        else b = new PmPushButton(host);
        // Clicking such a button (a help button) leaves the focus where it was.
        if (w->style & BS_NOPOINTERFOCUS) b->setFocusPolicy(Qt::TabFocus);
        QObject::connect(b, &QAbstractButton::clicked, [h] { UserClick(h); });
        return b;
    }
    case Kind::Entry: {
        auto *e = new QLineEdit(host);
        QObject::connect(e, &QLineEdit::textEdited, [h](const QString &t) { UserEntryText(h, t.toStdString()); });
        return e;
    }
    case Kind::Spin: {
        auto *box = new QWidget(host);
        auto *e = new QLineEdit(box);
        e->setObjectName("field");
        auto *up = new QToolButton(box);
        up->setObjectName("up");
        up->setArrowType(Qt::UpArrow);
        auto *dn = new QToolButton(box);
        dn->setObjectName("down");
        dn->setArrowType(Qt::DownArrow);
        // The arrows never take the focus: the spin button is one stop.
        up->setFocusPolicy(Qt::NoFocus);
        dn->setFocusPolicy(Qt::NoFocus);
        box->setFocusProxy(e);
        QObject::connect(e, &QLineEdit::textEdited, [h](const QString &t) { UserSpinText(h, t.toStdString()); });
        QObject::connect(e, &QLineEdit::editingFinished, [h] { Notify(Get(h), SPBN_KILLFOCUS, MPFROMHWND(h)); });
        QObject::connect(up, &QToolButton::clicked, [h] { UserSpinArrow(h, 1); });
        QObject::connect(dn, &QToolButton::clicked, [h] { UserSpinArrow(h, -1); });
        return box;
    }
    case Kind::Slider: {
        auto *s = new QSlider(Qt::Horizontal, host);
        if (w->style & SLS_VERTICAL) s->setOrientation(Qt::Vertical);
        QObject::connect(s, &QSlider::valueChanged, [h, s](int v) { UserSlider(h, v, s->isSliderDown()); });
        QObject::connect(s, &QSlider::sliderReleased, [h, s] { UserSlider(h, s->value(), false); });
        return s;
    }
    case Kind::List: {
        auto *l = new QListWidget(host);
        // Every row of a list box has the font's height: no row needs measuring.
        l->setUniformItemSizes(true);
        if (w->style & (LS_MULTIPLESEL | LS_EXTENDEDSEL)) l->setSelectionMode(QAbstractItemView::MultiSelection);
        QObject::connect(l, &QListWidget::currentRowChanged, [h](int r) { if (r >= 0) UserListSelect(h, r, false); });
        QObject::connect(l, &QListWidget::itemActivated, [h, l](QListWidgetItem *it) { UserListSelect(h, l->row(it), true); });
        return l;
    }
    case Kind::Combo: {
        auto *c = new QComboBox(host);
        QObject::connect(c, &QComboBox::currentIndexChanged, [h](int i) { if (i >= 0) UserListSelect(h, i, false); });
        return c;
    }
    case Kind::Scroll: {
        auto *s = new QScrollBar((w->style & SBS_VERT) ? Qt::Vertical : Qt::Horizontal, host);
        bool vert = (w->style & SBS_VERT) != 0;
        QObject::connect(s, &QAbstractSlider::actionTriggered, [h, s, vert](int a) {
            USHORT code = 0;
            switch (a) {
            case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
            case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
            case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
            case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
            case QAbstractSlider::SliderMove: code = SB_SLIDERTRACK; break;
            default: return;
            }
            (void)vert;
            UserScroll(h, code, (SHORT)s->sliderPosition());
        });
        QObject::connect(s, &QAbstractSlider::sliderReleased, [h, s] { UserScroll(h, SB_SLIDERPOSITION, (SHORT)s->sliderPosition()); });
        return s;
    }
    case Kind::Menu:
        if (!w->sysMenu && w->parent != HWND_OBJECT) return new QMenuBar(host);
        return nullptr;
    default: return nullptr;
    }
}

void FillMenu(QMenu *qm, HWND menu, HWND top);
void AddItems(QWidget *target, HWND menu, HWND top) {
    Window *w = Get(menu);
    if (!w) return;
    for (auto &it : w->menu) {
        QAction *a = nullptr;
        if (it.afStyle & MIS_SEPARATOR) {
            if (auto *m = qobject_cast<QMenu *>(target)) m->addSeparator();
            continue;
        }
        if (it.hwndSubMenu) {
            auto *sub = new QMenu(Mnemonic(it.text, true), target);
            FillMenu(sub, it.hwndSubMenu, top);
            a = sub->menuAction();
        } else {
            a = new QAction(Mnemonic(it.text, true), target);
            USHORT id = it.id;
            QObject::connect(a, &QAction::triggered, [top, id] { UserMenu(top, id); });
        }
        a->setEnabled(!(it.afAttribute & MIA_DISABLED));
        a->setCheckable((it.afAttribute & MIA_CHECKED) != 0);
        a->setChecked((it.afAttribute & MIA_CHECKED) != 0);
        a->setData((int)it.id);
        target->addAction(a);
    }
}
void FillMenu(QMenu *qm, HWND menu, HWND top) { AddItems(qm, menu, top); }

HWND TopMenuOf(HWND menu) {
    HWND top = menu;
    while (Get(top) && Get(Get(top)->owner) && Get(Get(top)->owner)->kind == Kind::Menu) top = Get(top)->owner;
    return top;
}

QRect QtGeometry(Window *w) {
    if (w->parent == HWND_DESKTOP && !w->embedded) return QRect(w->x, ScreenCy() - (w->y + w->cy), w->cx, w->cy);
    if (w->embedded) {
        HWND top = TopLevelOf(w->owner);
        Window *t = Get(top);
        LONG tx, ty;
        DesktopOrigin(top, &tx, &ty);
        LONG x = w->x - tx, y = w->y - ty;
        return QRect(x, (t ? t->cy : 0) - (y + w->cy), w->cx, w->cy);
    }
    Window *p = Get(w->parent);
    return QRect(w->x, (p ? p->cy : 0) - (w->y + w->cy), w->cx, w->cy);
}

}  // namespace

void EnsureApp() {
    if (QApplication::instance()) return;
    static int argc = 1;
    static char arg0[] = "quillmar";
    static char *argv[] = {arg0, nullptr};
    // Kept to the end of the process: windows may outlive any scope here.
    auto *app = new QApplication(argc, argv);
    app->setStyle("Fusion");
    app->installEventFilter(new KeyFilter);
    app->setQuitOnLastWindowClosed(false);
    InstallDesktopHooks(app);
}

void Created(HWND hwnd) {
    Lock g(ModelLock());
    Window *w = Get(hwnd);
    if (!w || !QApplication::instance() || gWidgets.count(hwnd)) return;
    if (w->kind == Kind::Desktop || w->kind == Kind::Object || w->parent == HWND_OBJECT || w->parent == 0) return;
    QWidget *parent = nullptr;
    Qt::WindowFlags fl;
    if (w->parent == HWND_DESKTOP) {
        if (w->embedded) {
            parent = WidgetOf(TopLevelOf(w->owner));
            if (!parent) return;
        } else {
            fl = Qt::Window;
            if (w->kind == Kind::Frame) fl |= Qt::FramelessWindowHint;
        }
    } else {
        parent = WidgetOf(w->parent);
        if (!parent) return;
    }
    auto *pw = new PmWidget(hwnd, parent, fl);
    pw->setAttribute(Qt::WA_DeleteOnClose, false);
    // As in PM, a click on a static goes to the window under it.
    if (w->kind == Kind::Static) pw->setAttribute(Qt::WA_TransparentForMouseEvents);
    pw->hide();
    gWidgets[hwnd] = pw;
    pw->inner = MakeInner(w, pw);
    if (w->kind == Kind::Frame && w->parent == HWND_DESKTOP && !w->embedded) pw->setWindowTitle(Mnemonic(w->text, false));
    Sync(hwnd);
}

void ListInserted(HWND hwnd, LONG index) {
    Lock g(ModelLock());
    Window *w = Get(hwnd);
    PmWidget *pw = WidgetOf(hwnd);
    if (!w || !pw) return;
    auto *l = qobject_cast<QListWidget *>(pw->inner);
    // One new row, not a rebuild: filling a long list stays linear.
    if (!l || index < 0 || (size_t)index >= w->items.size() || l->count() + 1 != (int)w->items.size()) {
        Sync(hwnd);
        return;
    }
    QSignalBlocker blk(l);
    l->insertItem((int)index, QString::fromStdString(w->items[(size_t)index].text));
    l->item((int)index)->setSelected(w->items[(size_t)index].selected);
    CountRowsWritten(l, 1);
}

void Destroyed(HWND hwnd) {
    auto it = gWidgets.find(hwnd);
    if (it == gWidgets.end()) return;
    PmWidget *pw = it->second;
    gWidgets.erase(it);
    // Children's widgets die with this one; forget them first.
    for (auto i = gWidgets.begin(); i != gWidgets.end();)
        i = pw->isAncestorOf(i->second) ? gWidgets.erase(i) : std::next(i);
    // A box or file dialog over it goes, not with it: its loop ends first.
    for (QDialog *d : pw->findChildren<QDialog *>(Qt::FindDirectChildrenOnly)) {
        d->hide();
        d->setParent(nullptr, d->windowFlags());
    }
    pw->hide();
    pw->deleteLater();
    pw->setParent(nullptr);
}

void Sync(HWND hwnd) {
    Lock g(ModelLock());
    Window *w = Get(hwnd);
    PmWidget *pw = WidgetOf(hwnd);
    if (!w || !pw) return;
    pw->setFont(FontFor(FontOf(hwnd)));
    QRect geo = QtGeometry(w);
    bool topFrame = w->kind == Kind::Frame && !pw->parentWidget();
    if (topFrame) SyncTopLevel(pw, hwnd, geo);
    else if (pw->geometry() != geo) pw->setGeometry(geo);
    // A disabled frame takes no input (desktop.cpp) but keeps its controls'
    // own look, as in PM.
    pw->setEnabled(topFrame || !(w->style & WS_DISABLED));
    if (topFrame) {
        pw->setWindowTitle(Mnemonic(w->text, false));
        if (w->icon) {
            QImage img = PointerImage(w->icon);
            if (!img.isNull()) pw->setWindowIcon(QIcon(QPixmap::fromImage(img)));
        }
    }
    if (QWidget *in = pw->inner) {
        QSignalBlocker blk(in);
        in->setGeometry(pw->InnerRect());
        QPalette pal = in->palette();
        ULONG c;
        bool fgSet = ColorOf(hwnd, PP_FOREGROUNDCOLOR, PP_FOREGROUNDCOLORINDEX, &c);
        if (fgSet)
            for (auto group : {QPalette::Active, QPalette::Inactive})
                for (auto role : {QPalette::ButtonText, QPalette::WindowText, QPalette::Text}) pal.setColor(group, role, Rgb(c));
        bool bgSet = ColorOf(hwnd, PP_BACKGROUNDCOLOR, PP_BACKGROUNDCOLORINDEX, &c);
        if (bgSet) {
            pal.setColor(QPalette::Button, Rgb(c));
            pal.setColor(QPalette::Window, Rgb(c));
            // A disabled coloured control fades towards the plain dialog grey.
            QColor grey = Rgb(IndexToRgb(SYSCLR_DIALOGBACKGROUND));
            pal.setColor(QPalette::Disabled, QPalette::Button, Halftone(Rgb(c), grey));
            pal.setColor(QPalette::Disabled, QPalette::Window, Halftone(Rgb(c), grey));
        }
        if (fgSet || bgSet) {
            // A disabled control's text is halftoned into its background, as
            // PM draws it, whichever of its colours were given.
            const std::pair<QPalette::ColorRole, QPalette::ColorRole> textOn[] = {
                {QPalette::ButtonText, QPalette::Button}, {QPalette::WindowText, QPalette::Window}, {QPalette::Text, QPalette::Base}};
            for (auto [text, back] : textOn)
                pal.setColor(QPalette::Disabled, text, Halftone(pal.color(QPalette::Active, text), pal.color(QPalette::Disabled, back)));
        }
        in->setPalette(pal);
        in->setFont(pw->font());
        if (auto *b = qobject_cast<QAbstractButton *>(in)) {
            b->setText(Mnemonic(w->text, true));
            if ((w->style & BS_PRIMARYSTYLES) != BS_PUSHBUTTON) b->setChecked(w->check != 0);
            if (auto *cb = qobject_cast<QCheckBox *>(in)) cb->setTristate((w->style & BS_PRIMARYSTYLES) >= BS_3STATE), cb->setCheckState(w->check == 2 ? Qt::PartiallyChecked : w->check ? Qt::Checked : Qt::Unchecked);
            if (auto *pb = qobject_cast<QPushButton *>(in)) { pb->setDefault((w->style & BS_DEFAULT) != 0); pb->setDown(w->hilite); }
        } else if (auto *e = qobject_cast<QLineEdit *>(in)) {
            // A longer text that the program set stays whole in the widget.
            e->setMaxLength((int)std::max<size_t>((size_t)std::max<LONG>(w->textLimit, 1), w->text.size()));
            if (e->text().toStdString() != w->text) e->setText(QString::fromStdString(w->text));
            e->setReadOnly((w->style & ES_READONLY) != 0);
            e->setAlignment((w->style & ES_RIGHT) ? Qt::AlignRight : (w->style & ES_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft);
        } else if (auto *s = qobject_cast<QSlider *>(in)) {
            s->setRange(0, std::max<int>(w->positions, 1) - 1);
            s->setPageStep(1);
            s->setTickPosition(w->tickSize ? QSlider::TicksBelow : QSlider::NoTicks);
            s->setTickInterval(1);
            if (!s->isSliderDown()) s->setValue(w->arm);
        } else if (auto *l = qobject_cast<QListWidget *>(in)) {
            if (l->count() != (int)w->items.size()) {
                l->clear();
                for (auto &it : w->items) l->addItem(QString::fromStdString(it.text));
                CountRowsWritten(l, l->count());
            }
            int first = -1;
            for (int i = 0; i < l->count(); ++i) {
                QString text = QString::fromStdString(w->items[i].text);
                if (l->item(i)->text() != text) {
                    l->item(i)->setText(text);
                    CountRowsWritten(l, 1);
                }
                l->item(i)->setSelected(w->items[i].selected);
                if (w->items[i].selected && first < 0) first = i;
            }
            // The current row follows the selection, or taking the focus
            // would make Qt select row 0 as if the user had chosen it.
            if (first >= 0 && l->selectionMode() == QAbstractItemView::SingleSelection)
                l->setCurrentRow(first);
        } else if (auto *cbx = qobject_cast<QComboBox *>(in)) {
            if (cbx->count() != (int)w->items.size()) {
                cbx->clear();
                for (auto &it : w->items) cbx->addItem(QString::fromStdString(it.text));
            }
            int sel = -1;
            for (size_t i = 0; i < w->items.size(); ++i) {
                cbx->setItemText((int)i, QString::fromStdString(w->items[i].text));
                if (w->items[i].selected && sel < 0) sel = (int)i;
            }
            cbx->setCurrentIndex(sel);
        } else if (auto *sb = qobject_cast<QScrollBar *>(in)) {
            sb->setRange(w->sbFirst, w->sbLast);
            sb->setValue(w->sbPos);
            if (w->sbVisible > 0) sb->setPageStep(w->sbVisible);
        } else if (auto *mb = qobject_cast<QMenuBar *>(in)) {
            mb->clear();
            AddItems(mb, hwnd, hwnd);
        } else if (w->kind == Kind::Spin) {
            auto *f = in->findChild<QLineEdit *>("field");
            auto *up = in->findChild<QToolButton *>("up");
            auto *dn = in->findChild<QToolButton *>("down");
            QSignalBlocker b1(f);
            int aw = std::max(10, pw->height() * 2 / 3);
            f->setGeometry(0, 0, std::max(pw->width() - aw, 1), pw->height());
            up->setGeometry(pw->width() - aw, 0, aw, pw->height() / 2);
            dn->setGeometry(pw->width() - aw, pw->height() / 2, aw, pw->height() - pw->height() / 2);
            f->setMaxLength(std::max<LONG>(w->textLimit, 1));
            if (f->text().toStdString() != w->typed) f->setText(QString::fromStdString(w->typed));
            f->setAlignment((w->style & SPBS_JUSTRIGHT) && !(w->style & SPBS_JUSTLEFT) ? Qt::AlignRight : Qt::AlignLeft);
            f->setPalette(pal);
            f->setFont(pw->font());
            f->setTextMargins(0, 0, 0, 0);
            f->setStyleSheet("QLineEdit { padding: 0px; }");
        }
    }
    if (w->kind == Kind::Menu && w->parent == HWND_OBJECT) {
        // A submenu changed: rebuild the bar it hangs from.
        HWND top = TopMenuOf(hwnd);
        if (top != hwnd) Sync(top);
    }
    if (!pw->parentWidget() && AwayButListed(w)) {
        // Unmapped, it would drop out of the task bar and the program would
        // run on with no way back to it.
        if (pw->isHidden() && HasIconicMap()) {
            // An unmapped window goes on the screen as an icon from its map
            // on: Qt's minimise reaches only a mapped one.
            pw->setProperty("qmIconifying", true);
            MapAsIcon(pw, true);
            pw->show();
        } else if (pw->isHidden() || !pw->isMinimized()) {
            pw->showMinimized();
        }
    } else {
        bool visible = (w->style & WS_VISIBLE) != 0 && !(w->minimized && !pw->parentWidget());
        if (visible && pw->isMinimized()) pw->setWindowState(pw->windowState() & ~Qt::WindowMinimized);
        if (visible && pw->isHidden() && !pw->parentWidget()) MapAsIcon(pw, false);
        if (pw->isHidden() == visible) pw->setVisible(visible);
    }
    pw->update();
}

void SyncTree(HWND hwnd) {
    Sync(hwnd);
    std::vector<HWND> kids;
    {
        Lock g(ModelLock());
        if (Window *w = Get(hwnd)) kids = w->children;
    }
    for (HWND k : kids) SyncTree(k);
    // Windows embedded in this top-level follow it.
    for (auto &[h, pw] : std::map<HWND, PmWidget *>(gWidgets)) {
        Window *e = Get(h);
        if (e && e->embedded && TopLevelOf(e->owner) == hwnd && h != hwnd) SyncTree(h);
    }
}

void Invalidate(HWND hwnd) {
    PmWidget *pw = WidgetOf(hwnd);
    if (!pw) return;
    if (Window *w = Get(hwnd); w && w->kind == Kind::Static) PaintOverSiblingStatics(pw);
    pw->update();
}

void PaintNow(HWND hwnd) {
    PmWidget *pw = WidgetOf(hwnd);
    if (!pw) return;
    if (Window *w = Get(hwnd); w && w->kind == Kind::Static) PaintOverSiblingStatics(pw);
    pw->repaint();
}

void Focus(HWND hwnd) {
    PmWidget *pw = WidgetOf(hwnd);
    if (!pw) return;
    QWidget *to = pw->inner ? pw->inner : pw;
    // A spin button's keys go to its field.
    if (auto *field = to->findChild<QLineEdit *>("field")) to = field;
    to->setFocus();
}

HWND WindowOfWidget(const QObject *o) {
    PmWidget *pw = KeyTarget(const_cast<QObject *>(o));
    return pw ? pw->hwnd : 0;
}

HWND FocusIn(HWND hwnd) {
    PmWidget *pw = WidgetOf(hwnd);
    QWidget *f = pw ? pw->window()->focusWidget() : nullptr;
    PmWidget *target = f ? KeyTarget(f) : nullptr;
    return target ? target->hwnd : 0;
}

void DialogUnits(const std::string &font, int *cxChar, int *cyChar) {
    EnsureApp();
    QFontMetrics fm(FontFor(font));
    *cxChar = std::max(1, fm.averageCharWidth());
    *cyChar = std::max(1, fm.height());
}

LONG ScreenCx() {
    QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->geometry().width() : 800;
}
LONG ScreenCy() {
    QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->geometry().height() : 600;
}

bool Grab(HWND hwnd, const char *path) {
    PmWidget *pw = WidgetOf(hwnd);
    if (!pw || !path) return false;
    QApplication::processEvents();
    pw->ensurePolished();
    QPixmap pm = pw->grab();
    return pm.save(QString::fromLocal8Bit(path), "PNG");
}

void FitLine(const QFontMetrics &fm, QRect *r, int *align) {
    if (!(*align & Qt::AlignVCenter) || r->height() >= fm.height()) return;
    // A line lower than the font's line box: centre the letters themselves
    // (capitals to descenders), not the box, so that neither end is cut off.
    int descender = std::max(1, fm.tightBoundingRect("gjpqy").bottom() + 1);
    int baseline = r->top() + (r->height() - fm.capHeight() - descender) / 2 + fm.capHeight();
    *r = QRect(r->left(), baseline - fm.ascent(), r->width(), fm.height());
    *align = (*align & ~Qt::AlignVertical_Mask) | Qt::AlignTop;
}

bool Pixels(HWND hwnd, std::vector<ULONG> *argb, LONG *cx, LONG *cy) {
    PmWidget *pw = WidgetOf(hwnd);
    if (!pw || !argb) return false;
    QApplication::processEvents();
    QWidget *top = pw->window();
    QImage all = top->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QImage img = all.copy(QRect(pw->mapTo(top, QPoint(0, 0)), pw->size()));
    *cx = img.width();
    *cy = img.height();
    argb->clear();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) argb->push_back(img.pixel(x, y));
    return true;
}

void SetCursorShape(LONG sptr) {
    if (!QGuiApplication::instance()) return;
    Qt::CursorShape c = Qt::ArrowCursor;
    switch (sptr) {
    case SPTR_WAIT: c = Qt::WaitCursor; break;
    case SPTR_TEXT: c = Qt::IBeamCursor; break;
    case SPTR_MOVE: c = Qt::SizeAllCursor; break;
    case SPTR_SIZEWE: c = Qt::SizeHorCursor; break;
    case SPTR_SIZENS: c = Qt::SizeVerCursor; break;
    case SPTR_ILLEGAL: c = Qt::ForbiddenCursor; break;
    }
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
    if (c != Qt::ArrowCursor) QGuiApplication::setOverrideCursor(QCursor(c));
}

ULONG RealMessageBox(HWND owner, const std::string &caption, const std::string &text, ULONG style) {
    QMessageBox box(DesktopFrameOf(owner) ? WidgetOf(DesktopFrameOf(owner)) : nullptr);
    box.setWindowTitle(QString::fromStdString(caption));
    box.setText(QString::fromStdString(text));
    switch (style & 0x00f0) {
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONASTERISK: box.setIcon(QMessageBox::Information); break;
    case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    std::vector<std::pair<QMessageBox::StandardButton, ULONG>> b;
    switch (style & 0x000f) {
    case MB_OK: b = {{QMessageBox::Ok, MBID_OK}}; break;
    case MB_OKCANCEL: b = {{QMessageBox::Ok, MBID_OK}, {QMessageBox::Cancel, MBID_CANCEL}}; break;
    case MB_RETRYCANCEL: b = {{QMessageBox::Retry, MBID_RETRY}, {QMessageBox::Cancel, MBID_CANCEL}}; break;
    case MB_ABORTRETRYIGNORE: b = {{QMessageBox::Abort, MBID_ABORT}, {QMessageBox::Retry, MBID_RETRY}, {QMessageBox::Ignore, MBID_IGNORE}}; break;
    case MB_YESNO: b = {{QMessageBox::Yes, MBID_YES}, {QMessageBox::No, MBID_NO}}; break;
    case MB_YESNOCANCEL: b = {{QMessageBox::Yes, MBID_YES}, {QMessageBox::No, MBID_NO}, {QMessageBox::Cancel, MBID_CANCEL}}; break;
    case MB_CANCEL: b = {{QMessageBox::Cancel, MBID_CANCEL}}; break;
    case MB_ENTER: b = {{QMessageBox::Ok, MBID_ENTER}}; break;
    case MB_ENTERCANCEL: b = {{QMessageBox::Ok, MBID_ENTER}, {QMessageBox::Cancel, MBID_CANCEL}}; break;
    default: b = {{QMessageBox::Ok, MBID_OK}}; break;
    }
    QMessageBox::StandardButtons all;
    for (auto &p : b) all |= p.first;
    box.setStandardButtons(all);
    size_t def = (style & MB_DEFBUTTON3) ? 2 : (style & MB_DEFBUTTON2) ? 1 : 0;
    if (def < b.size()) box.setDefaultButton(b[def].first);
    if (b.size() == 1 || (all & QMessageBox::Cancel)) box.setEscapeButton(b.back().first);
    int shown = RunDialog(box);
    if (shown < 0) return MBID_ERROR;
    auto r = (QMessageBox::StandardButton)shown;
    for (auto &p : b)
        if (p.first == r) return p.second;
    return (all & QMessageBox::Cancel) ? MBID_CANCEL : b.front().second;
}

// Qt's own dialog opens with the column widths it stored last (for any Qt
// program of the user) or in its list view: here it shows the details, Size,
// Type and Date Modified as wide as their contents, the name taking the rest
// of a dialog wide enough for all four, within the screen.
void SizeFileDialog(QFileDialog &dlg) {
    dlg.setViewMode(QFileDialog::Detail);
    auto *tree = dlg.findChild<QTreeView *>("treeView");
    if (!tree) return;  // the desktop's own dialog
    QHeaderView *header = tree->header();
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column : {1, 2, 3}) header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    QScreen *scr = QGuiApplication::primaryScreen();
    QRect avail = scr ? scr->availableGeometry() : QRect(0, 0, ScreenCx(), ScreenCy());
    QSize size = dlg.sizeHint().expandedTo(QSize(760, 460)).boundedTo(avail.size() * 9 / 10);
    dlg.resize(size);
}

bool RealFileDialog(HWND owner, PFILEDLG pfild, std::vector<std::string> *hostPaths) {
    std::string full = pfild->szFullFile;
    size_t cut = full.find_last_of('\\');
    std::string dir = cut == std::string::npos ? "" : full.substr(0, cut + 1);
    std::string filter = cut == std::string::npos ? full : full.substr(cut + 1);
    TypedNameFileDialog dlg(DesktopFrameOf(owner) ? WidgetOf(DesktopFrameOf(owner)) : nullptr, owner);
    dlg.setWindowTitle(QString::fromStdString(pfild->pszTitle ? pfild->pszTitle : ""));
    if (!dir.empty()) dlg.setDirectory(QString::fromStdString(pm::Os2ToHost(dir)));
    if (filter.find_first_of("*?") != std::string::npos) dlg.setNameFilter(QString::fromStdString(filter));
    else if (!filter.empty()) dlg.selectFile(QString::fromStdString(filter));
    if (pfild->fl & FDS_SAVEAS_DIALOG) dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode((pfild->fl & FDS_MULTIPLESEL) ? QFileDialog::ExistingFiles
                    : (pfild->fl & FDS_SAVEAS_DIALOG) ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    SizeFileDialog(dlg);
    dlg.AcceptTypedNames();
    if (RunDialog(dlg) != QDialog::Accepted) return false;
    for (const QString &f : dlg.ChosenFiles()) hostPaths->push_back(f.toStdString());
    return !hostPaths->empty();
}

// Before WinInitialize there is no application to beep with.
void Beep() { if (qApp) QApplication::beep(); }

void Scroll(HWND hwnd, LONG, LONG) { Invalidate(hwnd); }

std::vector<USHORT> TitleButtons(HWND hwndFrame) {
    Window *f = Get(hwndFrame);
    ULONG fl = f ? f->flFrame : 0;
    std::vector<USHORT> cmds;
    if ((fl & FCF_HIDEBUTTON) == FCF_HIDEBUTTON) cmds.push_back(SC_HIDE);
    if (fl & FCF_MINBUTTON) cmds.push_back(SC_MINIMIZE);
    if (fl & FCF_MAXBUTTON) cmds.push_back(f->maximized ? SC_RESTORE : SC_MAXIMIZE);
    return cmds;
}

// Used by the test seams.
QWidget *InnerWidget(HWND hwnd) {
    PmWidget *pw = WidgetOf(hwnd);
    return pw ? pw->inner : nullptr;
}
QWidget *HostWidget(HWND hwnd) { return WidgetOf(hwnd); }

}  // namespace pm::view
