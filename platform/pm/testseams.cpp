// The test seams: pictures and simulated input through the Qt widgets.
#include "pm/model.h"
#include "pm/pm_test.h"
#include "pm/view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

using namespace pm;

BOOL PmGrabWindow(HWND hwnd, const char *pngPath) { return view::Grab(hwnd, pngPath) ? TRUE : FALSE; }

void PmClickButton(HWND h) {
    if (auto *b = qobject_cast<QAbstractButton *>(view::InnerWidget(h))) b->click();
}

int PmShownCheck(HWND h) {
    if (auto *c = qobject_cast<QCheckBox *>(view::InnerWidget(h))) return c->checkState() == Qt::PartiallyChecked ? 2 : c->isChecked() ? 1 : 0;
    if (auto *b = qobject_cast<QAbstractButton *>(view::InnerWidget(h))) return b->isChecked() ? 1 : 0;
    return -1;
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

// ---- the real file dialog ----
static QFileDialog *OpenFileDialog() { return qobject_cast<QFileDialog *>(QApplication::activeModalWidget()); }

static QPushButton *OpenButton(QFileDialog *d) {
    auto *box = d ? d->findChild<QDialogButtonBox *>("buttonBox") : nullptr;
    if (!box) return nullptr;
    return box->button(d->acceptMode() == QFileDialog::AcceptOpen ? QDialogButtonBox::Open : QDialogButtonBox::Save);
}

static void RunWhenFileDialogShown(std::function<void()> script, int triesLeft) {
    QTimer::singleShot(0, [script, triesLeft] {
        if (OpenFileDialog() && OpenFileDialog()->isVisible()) script();
        else if (triesLeft > 0) RunWhenFileDialogShown(script, triesLeft - 1);
    });
}

void PmOnRealFileDialog(std::function<void()> script) { RunWhenFileDialogShown(std::move(script), 1000); }

void PmFileDialogType(const char *text) {
    if (QFileDialog *d = OpenFileDialog()) TypeInto(d->findChild<QLineEdit *>("fileNameEdit"), text);
}

BOOL PmFileDialogOpenEnabled() {
    QPushButton *b = OpenButton(OpenFileDialog());
    return b && b->isEnabled() ? TRUE : FALSE;
}

void PmFileDialogPressOpen() {
    if (QPushButton *b = OpenButton(OpenFileDialog())) b->click();
}

void PmFileDialogCancel() {
    if (QFileDialog *d = OpenFileDialog()) d->reject();
}

BOOL PmFileDialogIsOpen() { return OpenFileDialog() ? TRUE : FALSE; }

std::vector<std::string> PmFileDialogFilters() {
    std::vector<std::string> v;
    if (QFileDialog *d = OpenFileDialog())
        for (const QString &f : d->nameFilters()) v.push_back(f.toStdString());
    return v;
}

BOOL PmGrabFileDialog(const char *pngPath) {
    QFileDialog *d = OpenFileDialog();
    return d && d->grab().save(QString::fromUtf8(pngPath), "PNG") ? TRUE : FALSE;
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
