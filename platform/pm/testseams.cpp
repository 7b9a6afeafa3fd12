// The test seams: pictures and simulated input through the Qt widgets.
#include "pm/model.h"
#include "pm/pm_test.h"
#include "pm/view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>
#include <QToolButton>

using namespace pm;

BOOL PmGrabWindow(HWND hwnd, const char *pngPath) { return view::Grab(hwnd, pngPath) ? TRUE : FALSE; }
BOOL PmWindowPixels(HWND hwnd, std::vector<ULONG> *argb, LONG *cx, LONG *cy) {
    return view::Pixels(hwnd, argb, cx, cy) ? TRUE : FALSE;
}

void PmClickButton(HWND h) {
    if (auto *b = qobject_cast<QAbstractButton *>(view::InnerWidget(h))) b->click();
}

static void TypeInto(QLineEdit *e, const char *text) {
    if (!e) return;
    e->setFocus();
    e->selectAll();
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(e, &del);
    for (const char *p = text; p && *p; ++p) {
        QKeyEvent k(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar::fromLatin1(*p)));
        QApplication::sendEvent(e, &k);
    }
}

void PmTypeIntoSpin(HWND h, const char *text) {
    if (QWidget *in = view::InnerWidget(h)) TypeInto(in->findChild<QLineEdit *>("field"), text);
}

void PmSpinArrow(HWND h, int dir) {
    if (QWidget *in = view::InnerWidget(h))
        if (auto *b = in->findChild<QToolButton *>(dir > 0 ? "up" : "down")) b->click();
}

void PmMoveSlider(HWND h, int pos) {
    if (auto *s = qobject_cast<QSlider *>(view::InnerWidget(h))) s->setValue(pos);
}

void PmSelectListItem(HWND h, int index) {
    QWidget *in = view::InnerWidget(h);
    if (auto *l = qobject_cast<QListWidget *>(in)) l->setCurrentRow(index);
    else if (auto *c = qobject_cast<QComboBox *>(in)) c->setCurrentIndex(index);
}

void PmTypeIntoEntry(HWND h, const char *text) { TypeInto(qobject_cast<QLineEdit *>(view::InnerWidget(h)), text); }

void PmChooseMenuItem(HWND hwndFrame, USHORT id) {
    // Menus pop up modally in Qt; the seam takes the same path as a
    // triggered action.
    HWND bar = WinWindowFromID(hwndFrame, FID_MENU);
    MENUITEM mi;
    if (bar && WinSendMsg(bar, MM_QUERYITEM, MPFROM2SHORT(id, TRUE), &mi)) { UserMenu(bar, id); return; }
    HWND sys = WinWindowFromID(hwndFrame, FID_SYSMENU);
    if (sys) UserMenu(sys, id);
}

void PmPressKey(HWND h, int vk) {
    QWidget *w = view::InnerWidget(h) ? view::InnerWidget(h) : view::HostWidget(h);
    if (!w) return;
    int key = vk == VK_ENTER || vk == VK_NEWLINE ? Qt::Key_Return : vk == VK_ESC ? Qt::Key_Escape : vk == VK_F1 ? Qt::Key_F1 : 0;
    QKeyEvent k(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &k);
}

void PmPumpMessages() {
    QMSG q;
    for (int guard = 0; guard < 100000; ++guard) {
        QApplication::processEvents();
        if (!WinPeekMsg(0, &q, 0, 0, 0, PM_NOREMOVE) || q.msg == WM_QUIT) return;
        WinPeekMsg(0, &q, 0, 0, 0, PM_REMOVE);
        WinDispatchMsg(0, &q);
    }
}
