// The Qt widgets inside the control windows (buttons, entry fields, spin
// buttons, sliders, lists, combination boxes, scroll bars, menu bars) and
// the menus built from the model's items.
#include "pm/viewwidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>

#include <algorithm>

namespace pm::view {

// Gives each model window its live Qt control and passes what the user does back to the model.
// MakeInner picks the Qt class from the window's kind and style and connects its signals; the
// lambdas keep the handle, not the Window pointer, because the record can be gone by the time a
// signal arrives. AddItems builds menus recursively, and TopMenuOf climbs from a submenu to its
// root. InnerRect gives the control's area: the whole host, except that a combination box gets
// only a top strip, 24 pixels high for a 16-pixel font.
QRect PmWidget::InnerRect() {
    Window *w = Get(hwnd);
    if (w && w->kind == Kind::Combo) {
        int h = QFontMetrics(font()).height() + 8;
        return QRect(0, 0, width(), std::min(h, height()));
    }
    return rect();
}

namespace {
// A push button that shows the keyboard's focus as PM's do, with a dotted
// rectangle inside its edge: the style's own frame is lost on the coloured
// buttons.
class PmPushButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent *e) override {
        QPushButton::paintEvent(e);
        // The attribute sits on the top-level window and is set when the focus moves by keyboard,
        // KeyFocus included, so a button focused by a click alone shows no rectangle.
        if (!hasFocus() || !window()->testAttribute(Qt::WA_KeyboardFocusChange)) return;
        QPainter p(this);
        QPen pen(palette().color(QPalette::ButtonText), 1, Qt::DotLine);
        p.setPen(pen);
        // A one-pixel outline reaches one pixel past the rectangle's size, hence the unequal
        // insets: on an 80 by 24 button it covers x 4 to 75 and y 4 to 19, four pixels in on each
        // side.
        p.drawRect(rect().adjusted(4, 4, -5, -5));
    }
};
}  // namespace

// The host is the Qt parent and so owns the result; null means that the host has no inner control.
QWidget *MakeInner(Window *w, PmWidget *host) {
    HWND h = w->hwnd;
    switch (w->kind) {
    case Kind::Button: {
        ULONG prim = w->style & BS_PRIMARYSTYLES;
        QAbstractButton *b;
        // Qt's own exclusion is switched off for radio buttons, so that checking one does not make
        // Qt uncheck its siblings.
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
        // textEdited is not emitted for setText, so text set by the program does not come back as
        // typing.
        QObject::connect(e, &QLineEdit::textEdited, [h](const QString &t) { UserEntryText(h, t.toStdString()); });
        return e;
    }
    case Kind::Spin: {
        auto *box = new QWidget(host);
        auto *e = new QLineEdit(box);
        // KeyFocus finds the field by this name to select its text.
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
        // The last argument tells a drag still in progress from a settled value. Releasing the
        // slider need not change the value, so the release is reported separately with false.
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
        // The signal arrives after sliderPosition has moved but before value has: a line down from
        // 10 with a step of 1 shows 11 in the former and still 10 in the latter. That is why the
        // position is read here.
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
        // The system menu gets no menu bar because paintEvent draws it and PopUpSystemMenu opens
        // it.
        if (!w->sysMenu && w->parent != HWND_OBJECT) return new QMenuBar(host);
        return nullptr;
    default: return nullptr;
    }
}

namespace {
void FillMenu(QMenu *qm, HWND menu, HWND top) { AddItems(qm, menu, top); }
}  // namespace

void AddItems(QWidget *target, HWND menu, HWND top) {
    Window *w = Get(menu);
    if (!w) return;
    for (auto &it : w->menu) {
        QAction *a = nullptr;
        if (it.afStyle & MIS_SEPARATOR) {
            // Only a popup menu receives the separator; on a menu bar it is dropped.
            if (auto *m = qobject_cast<QMenu *>(target)) m->addSeparator();
            continue;
        }
        if (it.hwndSubMenu) {
            // The same top is handed down, so an item at any depth reports its id to the root
            // menu, not to the submenu holding it.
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
        // MenuHelp reads this id back when F1 is pressed on the item.
        a->setData((int)it.id);
        target->addAction(a);
    }
}

// A menu whose owner is not a menu is its own top, and an unknown handle comes back unchanged.
HWND TopMenuOf(HWND menu) {
    HWND top = menu;
    while (Get(top) && Get(Get(top)->owner) && Get(Get(top)->owner)->kind == Kind::Menu) top = Get(top)->owner;
    return top;
}

}  // namespace pm::view
