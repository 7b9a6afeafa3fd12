// The test seams: pictures and simulated input through the Qt widgets.
#include "pm/model.h"
#include "pm/pm_test.h"
#include "pm/view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QSettings>
#include <QSlider>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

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

BOOL PmQueryHelpWindowPos(PSWP pswp) {
    if (!pswp) return FALSE;
    *pswp = SWP{};
    return view::HelpWindowRect(&pswp->x, &pswp->y, &pswp->cx, &pswp->cy) ? TRUE : FALSE;
}

void PmInspectNextFileDialog(PmFileDlgInspector inspector, const char *pngPath) {
    QString png = pngPath ? QString::fromLocal8Bit(pngPath) : QString();
    QTimer::singleShot(0, [inspector, png] {
        auto *dlg = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dlg) return;
        auto *tree = dlg->findChild<QTreeView *>("treeView");
        auto *model = dlg->findChild<QFileSystemModel *>();
        auto done = std::make_shared<bool>(false);
        auto look = [=] {
            if (*done || (model && tree && model->rowCount(tree->rootIndex()) == 0)) return;
            *done = true;
            QApplication::processEvents();
            std::vector<PmFileDlgColumn> columns;
            if (tree && model && tree->isVisible())
                for (int c = 0; c < tree->header()->count(); ++c) {
                    PmFileDlgColumn col{model->headerData(c, Qt::Horizontal).toString().toStdString(),
                                        tree->header()->sectionSize(c), 0};
                    for (int r = 0; r < model->rowCount(tree->rootIndex()); ++r)
                        col.cxWidestText = std::max<LONG>(
                            col.cxWidestText, tree->fontMetrics().horizontalAdvance(model->index(r, c, tree->rootIndex()).data().toString()));
                    columns.push_back(col);
                }
            inspector(columns);
            if (!png.isEmpty()) dlg->grab().save(png, "PNG");
            dlg->reject();
        };
        if (model) QObject::connect(model, &QFileSystemModel::directoryLoaded, dlg, look, Qt::QueuedConnection);
        look();
    });
}

void PmSetQtSettingsFolder(const char *dir) {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromLocal8Bit(dir));
}

void PmStoreFileDialogColumnWidths(const std::vector<LONG> &widths) {
    QStandardItemModel columns(1, (int)widths.size());
    QHeaderView header(Qt::Horizontal);
    header.setModel(&columns);
    for (size_t c = 0; c < widths.size(); ++c) header.resizeSection((int)c, widths[c]);
    QSettings(QSettings::UserScope, "QtProject").setValue("FileDialog/treeViewHeader", header.saveState());
}
