// The test seams: pictures and simulated input through the Qt widgets.
#include "pm/model.h"
#include "pm/pm_test.h"
#include "pm/view.h"
#include <memory>
#include <mutex>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QDialog>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QStandardItemModel>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

using namespace pm;

BOOL PmGrabWindow(HWND hwnd, const char *pngPath) { return view::Grab(hwnd, pngPath) ? TRUE : FALSE; }
BOOL PmWindowPixels(HWND hwnd, std::vector<ULONG> *argb, LONG *cx, LONG *cy) {
    return view::Pixels(hwnd, argb, cx, cy) ? TRUE : FALSE;
}

// setText replaces the clipboard's whole contents, so a picture put there earlier is gone too. The
// text is read as UTF-8, unlike the typing calls below, which read Latin-1 bytes.
void PmPutTextOnClipboard(const char *text) { QGuiApplication::clipboard()->setText(QString::fromUtf8(text)); }

// click() takes the button through the same toggling and signals as a real click, and does nothing
// on a disabled button. A window whose inner widget is no button is ignored.
void PmClickButton(HWND h) {
    if (auto *b = qobject_cast<QAbstractButton *>(view::InnerWidget(h))) b->click();
}

int PmShownCheck(HWND h) {
    // The check box must be tested before the general button, which it derives from, and the
    // partial state before isChecked(), which is also true for a partly checked box. Otherwise
    // state 2 would be reported as 1.
    if (auto *c = qobject_cast<QCheckBox *>(view::InnerWidget(h))) return c->checkState() == Qt::PartiallyChecked ? 2 : c->isChecked() ? 1 : 0;
    if (auto *b = qobject_cast<QAbstractButton *>(view::InnerWidget(h))) return b->isChecked() ? 1 : 0;
    return -1;
}

// The result is empty both for a list without rows and for a window whose inner widget is not a
// QListWidget, such as a combo box.
std::vector<std::string> PmShownListItems(HWND h) {
    std::vector<std::string> rows;
    if (auto *l = qobject_cast<QListWidget *>(view::InnerWidget(h)))
        for (int i = 0; i < l->count(); ++i) rows.push_back(l->item(i)->text().toStdString());
    return rows;
}

unsigned long long PmListRowsWritten(HWND h) {
    QWidget *in = view::InnerWidget(h);
    // The count is kept as a dynamic property on the widget itself, so a new widget starts again.
    // A widget without the property reads as 0.
    return in ? in->property("qmRowsWritten").toULongLong() : 0;
}

// Goes through key events rather than setText, so that the field's validator and its edit signals
// run as they do for a user. The events are sent directly and are handled before the call returns.
// A null or empty text just leaves the field empty.
static void TypeInto(QLineEdit *e, const char *text) {
    if (!e) return;
    e->setFocus();
    e->selectAll();
    // With everything selected, one Backspace empties the field.
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(e, &del);
    for (const char *p = text; p && *p; ++p) {
        // The key code is 0 because the line edit takes the character from the event's text. Each
        // byte becomes one Latin-1 character.
        QKeyEvent k(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar::fromLatin1(*p)));
        QApplication::sendEvent(e, &k);
    }
}

// ---- the real file dialog ----
static QFileDialog *OpenFileDialog() { return qobject_cast<QFileDialog *>(QApplication::activeModalWidget()); }

// Finds the button through the object name that Qt's own widget dialog gives its button box, so
// the result is nullptr without a dialog or without such a box. Which standard button exists
// depends on whether the dialog opens or saves.
static QPushButton *OpenButton(QFileDialog *d) {
    auto *box = d ? d->findChild<QDialogButtonBox *>("buttonBox") : nullptr;
    if (!box) return nullptr;
    return box->button(d->acceptMode() == QFileDialog::AcceptOpen ? QDialogButtonBox::Open : QDialogButtonBox::Save);
}

// Looks once per turn of the event loop and re-arms itself until the dialog is visible. The timer
// is needed because the dialog's modal loop blocks its caller, so the script can only run from
// inside that loop. Starting with triesLeft at 1000 gives 1001 looks (1000 down to 0); after that
// the script is dropped without a call.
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
    // The spin button's inner widget is a container. The text field and the two arrows are
    // children found by their object names, so renaming them in the view breaks this call and
    // PmSpinArrow.
    if (QWidget *in = view::InnerWidget(h)) TypeInto(in->findChild<QLineEdit *>("field"), text);
}

void PmSpinArrow(HWND h, int dir) {
    // Only the sign of dir counts: anything above 0 is the up arrow, and 0 counts as down.
    if (QWidget *in = view::InnerWidget(h))
        if (auto *b = in->findChild<QToolButton *>(dir > 0 ? "up" : "down")) b->click();
}

void PmMoveSlider(HWND h, int pos) {
    // Qt clamps the position to the slider's range and sends no change signal when the value stays
    // the same.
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
    // The TRUE makes the query search the submenus as well. Only the return value matters here; mi
    // is just the buffer the message needs. An id found in the menu bar never reaches the system
    // menu.
    if (bar && WinSendMsg(bar, MM_QUERYITEM, MPFROM2SHORT(id, TRUE), &mi)) { UserMenu(bar, id); return; }
    HWND sys = WinWindowFromID(hwndFrame, FID_SYSMENU);
    if (sys) UserMenu(sys, id);
}

// Sends a single press straight to this window's widget, whether or not it has the focus, and no
// release. PmTypeKey instead follows the keyboard focus. A key outside the three handled here is
// sent with key code 0.
void PmPressKey(HWND h, int vk) {
    QWidget *w = view::InnerWidget(h) ? view::InnerWidget(h) : view::HostWidget(h);
    if (!w) return;
    int key = vk == VK_ENTER || vk == VK_NEWLINE ? Qt::Key_Return : vk == VK_ESC ? Qt::Key_Escape : vk == VK_F1 ? Qt::Key_F1 : 0;
    QKeyEvent k(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &k);
}

namespace {
int QtKeyOf(int vk) {
    switch (vk) {
    case VK_ENTER: case VK_NEWLINE: return Qt::Key_Return;
    case VK_ESC: return Qt::Key_Escape;
    case VK_F1: return Qt::Key_F1;
    case VK_DOWN: return Qt::Key_Down;
    case VK_UP: return Qt::Key_Up;
    case VK_LEFT: return Qt::Key_Left;
    case VK_RIGHT: return Qt::Key_Right;
    case VK_TAB: return Qt::Key_Tab;
    case VK_SPACE: return Qt::Key_Space;
    default: return 0;
    }
}

QString TextOfKey(int key) {
    switch (key) {
    case Qt::Key_Return: return "\r";
    case Qt::Key_Escape: return "\x1b";
    case Qt::Key_Tab: return "\t";
    case Qt::Key_Space: return " ";
    default: return "";
    }
}

// A press and its release, as the platform delivers them: the release goes
// where the keyboard is after the press.
BOOL TypeTo(QWidget *to, int key, Qt::KeyboardModifiers mods) {
    if (!to) return FALSE;
    // Qt reports Shift+Tab as a key of its own, and backward focus travel listens for that one.
    if (key == Qt::Key_Tab && (mods & Qt::ShiftModifier)) key = Qt::Key_Backtab;
    QString text = mods & Qt::ShiftModifier ? QString() : TextOfKey(key);
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(to, &press);
    // The widget is looked up again because the press may have moved the focus, closed a menu or
    // even destroyed the first receiver, so that pointer must not be used after the press.
    QWidget *now = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : QApplication::focusWidget();
    if (now) {
        QKeyEvent release(QEvent::KeyRelease, key, mods, text);
        QApplication::sendEvent(now, &release);
    }
    return TRUE;
}

// A left click at the point of the widget: the press and its release.
void ClickAt(QWidget *w, QPointF at) {
    // The buttons argument is the state after the event: left is down for the press, nothing is
    // down for the release.
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// An open popup gets the keys before the focus widget, because Qt routes the keyboard to it while
// the ordinary focus stays where it was. Inside the popup, a child with the focus takes precedence
// over the popup itself.
QWidget *KeyboardWidget() {
    QWidget *to = QApplication::activePopupWidget();
    if (to && to->focusWidget()) to = to->focusWidget();
    return to ? to : QApplication::focusWidget();
}

// The real dialogs are QDialogs; pm's own windows never are.
QDialog *DialogInFront() {
    auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    return d && d->isVisible() ? d : nullptr;
}

// Runs the script once, after the first event of that type that an object
// of the class T gets.
template <class T> class WhenEventOf : public QObject {
public:
    WhenEventOf(QEvent::Type t, std::function<void()> s) : type(t), script(std::move(s)) {}
    // Installed on qApp, so it sees the events of all objects in that thread and must filter by
    // type and class. It always returns false, so the event itself goes on undisturbed.
    bool eventFilter(QObject *o, QEvent *e) override {
        if (e->type() == type && qobject_cast<T *>(o) && script) {
            auto run = std::move(script);
            // Cleared explicitly because a moved-from function has no defined content, and a
            // second matching event can arrive before the deferred deletion takes place.
            script = nullptr;
            // Queued, so that the script runs from the event loop after the dialog or menu has
            // handled the event, not in the middle of it.
            QMetaObject::invokeMethod(qApp, run, Qt::QueuedConnection);
            // The filter owns itself. It cannot be deleted while its own method runs, and its
            // destruction also uninstalls it.
            deleteLater();
        }
        return false;
    }
    QEvent::Type type;
    std::function<void()> script;
};
}  // namespace

void PmWhenDialogInFront(std::function<void()> script) {
    // The new filter stays installed until a dialog is activated. Message boxes and file dialogs
    // both match, as both derive from QDialog.
    qApp->installEventFilter(new WhenEventOf<QDialog>(QEvent::WindowActivate, std::move(script)));
}

BOOL PmTypeKey(int vk) { return TypeTo(KeyboardWidget(), QtKeyOf(vk), Qt::NoModifier); }

BOOL PmTypeShiftKey(int vk) { return TypeTo(KeyboardWidget(), QtKeyOf(vk), Qt::ShiftModifier); }

// Climbs from the focus widget to the nearest ancestor that hosts a window other than a frame, and
// decides there; windows further out are not considered.
HWND PmKeyboardFocus() {
    QWidget *f = QApplication::focusWidget();
    for (QWidget *x = f; x; x = x->parentWidget())
        for (HWND h : pm::AllWindows()) {
            if (view::HostWidget(h) != x || Get(h)->kind == Kind::Frame) continue;
            // The control itself, not a part of it (a spin button's arrow).
            QWidget *in = view::InnerWidget(h);
            // The focus counts as the control's own when it is on the host widget, the inner
            // widget or the inner widget's focus proxy. Any other child gives 0.
            return f == x || f == in || (in && in->focusProxy() == f) ? h : 0;
        }
    return 0;
}

void PmWhenMenuOpens(std::function<void()> script) {
    qApp->installEventFilter(new WhenEventOf<QMenu>(QEvent::Show, std::move(script)));
}

void PmCancelDialogInFront() {
    if (QDialog *d = DialogInFront()) d->reject();
}

namespace {
// The actions from a menu down to the item with that id, depth first.
bool PathTo(QMenu *m, int id, std::vector<QAction *> *path) {
    for (QAction *a : m->actions()) {
        if (a->isSeparator()) continue;
        // Pushed before the test and popped when the branch fails, so on success the path holds
        // exactly the actions from this menu down to the item. For item 12 inside submenu 10 it is
        // {10, 12}; the menu the search starts from is not in it.
        path->push_back(a);
        if (a->data().toInt() == id || (a->menu() && PathTo(a->menu(), id, path))) return true;
        path->pop_back();
    }
    return false;
}
}  // namespace

BOOL PmOpenMenu(HWND hwndFrame, USHORT idSubmenu, USHORT idItem) {
    auto *bar = qobject_cast<QMenuBar *>(view::InnerWidget(WinWindowFromID(hwndFrame, FID_MENU)));
    if (!bar) return FALSE;
    for (QAction *a : bar->actions()) {
        QMenu *m = a->menu();
        if (!m || a->data().toInt() != idSubmenu) continue;
        std::vector<QAction *> path;
        // The item is looked up before anything opens, so an unknown id leaves no menu on the
        // screen.
        if (!PathTo(m, idItem, &path)) return FALSE;
        // Activating the bar's action pops its menu up; the events must run before the menu can be
        // tested for visibility.
        bar->setActiveAction(a);
        QApplication::processEvents();
        // Down the submenus on the way as the Right key opens them.
        QMenu *cur = m;
        for (size_t i = 0; i < path.size(); ++i) {
            if (!cur->isVisible()) return FALSE;
            cur->setActiveAction(path[i]);
            // The last action is only highlighted. Its own submenu, if it has one, is not opened.
            if (i + 1 == path.size()) break;
            QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
            QApplication::sendEvent(cur, &right);
            QApplication::processEvents();
            cur = path[i]->menu();
        }
        // Checked at the end because a menu may have closed, or the highlight moved, while the
        // events ran.
        return cur->isVisible() && cur->activeAction() == path.back() ? TRUE : FALSE;
    }
    return FALSE;
}

BOOL PmMenuIsOpen() { return QApplication::activePopupWidget() != nullptr; }

BOOL PmClickFrameButton(HWND hwndFrame, USHORT sc) {
    QWidget *bw = view::HostWidget(WinWindowFromID(hwndFrame, FID_MINMAX));
    if (!bw) return FALSE;
    // The buttons share one widget and have no widgets of their own, so the click must be aimed by
    // position. The order must be the one in which they are drawn.
    std::vector<USHORT> order = view::TitleButtons(hwndFrame);
    for (size_t i = 0; i < order.size(); ++i) {
        if (order[i] != sc) continue;
        // Each button takes an equal share of the width. With 3 buttons in 60 pixels, each is 20
        // wide, and the second (i = 1) is clicked at 1 * 20 + 10 = 30. The division is reached
        // only when order is not empty.
        int bwidth = bw->width() / (int)order.size();
        ClickAt(bw, QPointF(i * bwidth + bwidth / 2.0, bw->height() / 2.0));
        return TRUE;
    }
    return FALSE;
}

BOOL PmIsListed(HWND hwndFrame) {
    QWidget *w = view::HostWidget(hwndFrame);
    // Qt keeps isVisible() true for a minimized window, which is why an iconified frame still
    // counts as listed.
    return w && w->isWindow() && w->isVisible();
}

BOOL PmIsIconified(HWND hwndFrame) { return PmIsListed(hwndFrame) && view::HostWidget(hwndFrame)->isMinimized(); }

void PmChooseInWindowList(HWND hwndFrame) {
    // Clears just the minimized bit, so a frame that was maximized before comes back maximized.
    if (QWidget *w = view::HostWidget(hwndFrame)) w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
}

void PmPumpMessages() {
    QMSG q;
    // The bound ends the loop even when handlers keep posting new messages.
    for (int guard = 0; guard < 100000; ++guard) {
        QApplication::processEvents();
        // Looks without removing first, so that WM_QUIT can be recognised and left in the queue
        // for the program's own message loop.
        if (!WinPeekMsg(0, &q, 0, 0, 0, PM_NOREMOVE) || q.msg == WM_QUIT) return;
        WinPeekMsg(0, &q, 0, 0, 0, PM_REMOVE);
        WinDispatchMsg(0, &q);
    }
}

namespace {
QTextBrowser *HelpText() {
    QWidget *w = view::HelpWidget();
    return w ? w->findChild<QTextBrowser *>("helpText") : nullptr;
}
QPushButton *HelpButton(const char *label) {
    QWidget *w = view::HelpWidget();
    if (!w || !label) return nullptr;
    for (QPushButton *b : w->findChildren<QPushButton *>())
        if (b->text().remove('&') == QString::fromUtf8(label)) return b;
    return nullptr;
}
// Each link of the shown page: its text and where its first letter lies.
std::vector<std::pair<std::string, int>> HelpAnchors(QTextBrowser *tb) {
    std::vector<std::pair<std::string, int>> v;
    // Walks the document's runs of equal format. The position is counted in characters from the
    // start of the document, and a link whose format changes midway yields several entries.
    for (QTextBlock b = tb->document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor()) v.push_back({it.fragment().text().toStdString(), it.fragment().position()});
    return v;
}
}  // namespace

std::string PmHelpWindowText() {
    QTextBrowser *tb = HelpText();
    return tb ? tb->toPlainText().toStdString() : "";
}

std::vector<std::string> PmHelpWindowLinks() {
    std::vector<std::string> v;
    if (QTextBrowser *tb = HelpText())
        for (auto &a : HelpAnchors(tb)) v.push_back(a.first);
    return v;
}

BOOL PmHelpWindowClickLink(const char *text) {
    QTextBrowser *tb = HelpText();
    if (!tb || !text) return FALSE;
    for (auto &a : HelpAnchors(tb)) {
        // Among links with equal text, the first one is clicked. TRUE says that the click was
        // sent, not that another panel came up.
        if (a.first != text) continue;
        QTextCursor c(tb->document());
        // The cursor goes behind the link's first letter, and the click lands one pixel to its
        // left, on that letter. For a link at position 40 the cursor stands at 41. The rectangle
        // is in viewport coordinates, so the click goes to the viewport.
        c.setPosition(a.second + 1);
        tb->ensureCursorVisible();
        QRect r = tb->cursorRect(c);
        ClickAt(tb->viewport(), QPointF(r.left() - 1, r.center().y()));
        return TRUE;
    }
    return FALSE;
}

BOOL PmHelpWindowPressButton(const char *label) {
    QPushButton *b = HelpButton(label);
    if (!b || !b->isEnabled()) return FALSE;
    b->click();
    return TRUE;
}

BOOL PmHelpWindowButtonEnabled(const char *label) {
    QPushButton *b = HelpButton(label);
    return b && b->isEnabled() ? TRUE : FALSE;
}

BOOL PmHelpWindowTypeKey(int vk) {
    QWidget *w = view::HelpWidget();
    if (!w) return FALSE;
    // Without a focus widget inside the help window, the key goes to the text browser.
    QWidget *to = w->isAncestorOf(QApplication::focusWidget()) ? QApplication::focusWidget() : w->findChild<QTextBrowser *>("helpText");
    return TypeTo(to, QtKeyOf(vk), Qt::NoModifier);
}

BOOL PmQueryHelpWindowPos(PSWP pswp) {
    if (!pswp) return FALSE;
    *pswp = SWP{};
    return view::HelpWindowRect(&pswp->x, &pswp->y, &pswp->cx, &pswp->cy) ? TRUE : FALSE;
}

void PmInspectNextFileDialog(PmFileDlgInspector inspector, const char *pngPath) {
    // Copied now, since the caller's string may be gone when the timer fires.
    QString png = pngPath ? QString::fromLocal8Bit(pngPath) : QString();
    // Must be called before the dialog is opened: the timer then fires inside the dialog's modal
    // loop. It looks for the dialog only once, and without one the inspector is not called.
    QTimer::singleShot(0, [inspector, png] {
        auto *dlg = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dlg) return;
        auto *tree = dlg->findChild<QTreeView *>("treeView");
        auto *model = dlg->findChild<QFileSystemModel *>();
        // Shared, because look is copied into the connection below and also called directly; both
        // copies must see the same flag.
        auto done = std::make_shared<bool>(false);
        auto look = [=] {
            // Zero rows count as not yet listed, so look returns and waits for the next
            // directoryLoaded.
            if (*done || (model && tree && model->rowCount(tree->rootIndex()) == 0)) return;
            *done = true;
            // Lets the layout settle before measuring. This may deliver another directoryLoaded,
            // which is why the flag is already set.
            QApplication::processEvents();
            std::vector<PmFileDlgColumn> columns;
            // In plain list mode the tree is hidden, and the inspector gets an empty vector.
            if (tree && model && tree->isVisible())
                for (int c = 0; c < tree->header()->count(); ++c) {
                    PmFileDlgColumn col{model->headerData(c, Qt::Horizontal).toString().toStdString(),
                                        tree->header()->sectionSize(c), 0};
                    // Keeps the maximum over the rows: texts of 40, 75 and 60 pixels give 75. The
                    // header's title is not measured.
                    for (int r = 0; r < model->rowCount(tree->rootIndex()); ++r)
                        col.cxWidestText = std::max<LONG>(
                            col.cxWidestText, tree->fontMetrics().horizontalAdvance(model->index(r, c, tree->rootIndex()).data().toString()));
                    columns.push_back(col);
                }
            inspector(columns);
            if (!png.isEmpty()) dlg->grab().save(png, "PNG");
            // Comes last, because the inspector and the picture need the dialog still open.
            dlg->reject();
        };
        // With dlg as the context, the connection ends with the dialog. Queued delivery lets the
        // model finish its own update first.
        if (model) QObject::connect(model, &QFileSystemModel::directoryLoaded, dlg, look, Qt::QueuedConnection);
        // Covers a folder that was listed before the connection was made, and a dialog without a
        // file system model.
        look();
    });
}

void PmSetQtSettingsFolder(const char *dir) {
    // Affects only QSettings objects created afterwards, so call it before the first file dialog.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromLocal8Bit(dir));
}

void PmStoreFileDialogColumnWidths(const std::vector<LONG> &widths) {
    QStandardItemModel columns(1, (int)widths.size());
    QHeaderView header(Qt::Horizontal);
    // A header has sections only through a model, so an empty one with a column per width stands
    // behind it; without it there would be nothing to resize.
    header.setModel(&columns);
    for (size_t c = 0; c < widths.size(); ++c) header.resizeSection((int)c, widths[c]);
    // This is the place where Qt's file dialog looks for its column state, in the format of
    // QHeaderView::saveState(). The temporary settings object writes the value out when it is
    // destroyed.
    QSettings(QSettings::UserScope, "QtProject").setValue("FileDialog/treeViewHeader", header.saveState());
}

namespace {
// Guards gWaiting, which a test may set from a different thread than the one that runs it.
std::mutex gWaitingLock;
std::function<bool()> gWaiting;
}  // namespace

void PmWhenWaiting(std::function<bool()> script) {
    std::lock_guard<std::mutex> g(gWaitingLock);
    gWaiting = std::move(script);
}

bool pm::RunWaitingScript() {
    std::function<bool()> script;
    {
        std::lock_guard<std::mutex> g(gWaitingLock);
        // Copied out so that the script runs without the lock; it may then call PmWhenWaiting
        // itself without a deadlock.
        script = gWaiting;
    }
    // False covers both no script and one that wants to run again at the next wait; true means
    // that it has just finished and is removed.
    if (!script || !script()) return false;
    std::lock_guard<std::mutex> g(gWaitingLock);
    gWaiting = nullptr;
    return true;
}

namespace {
std::mutex gPostWatcherLock;
// A shared pointer, so that a thread in the middle of a call keeps its watcher alive while another
// thread replaces or removes it.
std::shared_ptr<PmPostWatcher> gPostWatcher;
}  // namespace

void PmWatchPostedMessages(PmPostWatcher watcher) {
    std::lock_guard<std::mutex> g(gPostWatcherLock);
    // An empty function becomes a null pointer, which WatchPost tests before it calls.
    gPostWatcher = watcher ? std::make_shared<PmPostWatcher>(std::move(watcher)) : nullptr;
}

void pm::WatchPost(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    std::shared_ptr<PmPostWatcher> watcher;
    {
        std::lock_guard<std::mutex> g(gPostWatcherLock);
        watcher = gPostWatcher;
    }
    // Called outside the lock, so a watcher may post messages itself, which enters it again.
    // Several posting threads can be in it at once, and a call already under way goes on after the
    // watcher has been removed.
    if (watcher) (*watcher)(hwnd, msg, mp1, mp2);
}

unsigned long PmDesktopWindowId(HWND hwnd) {
    QWidget *w = view::HostWidget(DesktopFrameOf(hwnd));
    return w && w->isWindow() ? (unsigned long)w->winId() : 0;
}

BOOL PmRenderWindow(HWND hwnd, std::vector<ULONG> *argb, LONG *cx, LONG *cy) {
    QWidget *w = view::HostWidget(hwnd);
    if (!w || !argb) return FALSE;
    // The whole top-level window is drawn and then cropped, so that siblings lying over the window
    // appear in the picture. The caller must pass valid cx and cy.
    QWidget *top = w->window();
    QImage all = top->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // A control of 20 by 10 pixels at (30, 40) in its top-level window is cut out as the rectangle
    // (30, 40, 20, 10).
    QImage img = all.copy(QRect(w->mapTo(top, QPoint(0, 0)), w->size()));
    *cx = img.width();
    *cy = img.height();
    argb->clear();
    // Row by row, so pixel (x, y) is at index y * cx + x: with a width of 20, pixel (3, 2) is at
    // 43.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) argb->push_back(img.pixel(x, y));
    return TRUE;
}

BOOL PmHasKeyboard(HWND hwnd) {
    QWidget *w = view::HostWidget(hwnd);
    QWidget *f = QApplication::focusWidget();
    // The focus may be on any descendant, so a frame also answers TRUE when one of its controls
    // has the keyboard.
    return w && f && (f == w || w->isAncestorOf(f)) && f->window()->isActiveWindow() ? TRUE : FALSE;
}
