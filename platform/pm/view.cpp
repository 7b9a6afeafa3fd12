// The Qt view: one widget per window, kept in step with the model, and what
// the model asks of the widgets.  The widget's own events are in
// viewtoplevel.cpp, viewmouse.cpp, viewkeys.cpp and viewpaint.cpp, the
// controls' Qt widgets in viewcontrols.cpp, the desktop's dialogs in
// viewdialogs.cpp.
#include "pm/viewwidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <cstring>

namespace pm::view {

// Keeps one PmWidget per HWND in gWidgets and pushes model state onto it. Created builds and
// registers the widget, then ends in Sync, which can be repeated at will: it re-reads the Window
// record and sets geometry, colours, text, items and visibility while the inner control's signals
// are blocked, so the push does not come back as user input. A parent needs its widget before its
// children do, and EnsureApp must have run, or Created does nothing. The model counts y upwards
// from the bottom edge and Qt downwards from the top; QtGeometry converts between them.
QColor Rgb(ULONG v) { return QColor((v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff); }
// Averages each channel with integer division: black on a grey of 204 gives 102.
QColor Halftone(QColor fg, QColor bg) {
    return QColor((fg.red() + bg.red()) / 2, (fg.green() + bg.green()) / 2, (fg.blue() + bg.blue()) / 2);
}

// With qt set, "~Save & Quit" becomes "&Save && Quit" for a control; without it, "Save & Quit" for
// a window title. Each byte becomes one character, read as Latin-1.
QString Mnemonic(const std::string &s, bool qt) {
    QString r;
    for (char c : s) {
        if (c == '~') { if (qt) r += '&'; continue; }
        // Qt takes a single ampersand as its mnemonic mark, so a literal one has to be doubled.
        if (c == '&' && qt) r += '&';
        r += QChar::fromLatin1(c);
    }
    return r;
}

// Takes "size.face": "10.Courier" gives 10 points and the Courier substitute. A string without a
// dot is ignored as a whole and gives 8 point Helv. Faces not matched below go to Qt under their
// own name.
QFont FontFor(const std::string &pp) {
    int size = 8;
    std::string face = "Helv";
    size_t dot = pp.find('.');
    if (dot != std::string::npos) { size = atoi(pp.substr(0, dot).c_str()); face = pp.substr(dot + 1); }
    // atoi gives 0 for text that is no number, and Qt refuses point sizes of 0 or less.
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

namespace {
// Raw pointers: an entry has to leave the map before its widget is deleted. Created adds entries
// and Destroyed removes them.
std::map<HWND, PmWidget *> gWidgets;

// Rows a list widget was given, for the tests that check how often.
void CountRowsWritten(QListWidget *l, int n) {
    l->setProperty("qmRowsWritten", l->property("qmRowsWritten").toULongLong() + (qulonglong)n);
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
            // raise() reorders the parent's child list, which this loop is walking, so the loop
            // must end here. One overlap is enough, as raising puts the widget above all its
            // siblings.
            pw->raise();
            return;
        }
    }
}

// Turns the bottom-left origin into Qt's top-left one. In a parent 400 high, a window with y 10
// and height 30 gets its Qt top at 400 - (10 + 30) = 360.
QRect QtGeometry(Window *w) {
    if (w->parent == HWND_DESKTOP && !w->embedded) return QRect(w->x, ScreenCy() - (w->y + w->cy), w->cx, w->cy);
    // An embedded window holds desktop coordinates but is a Qt child of its owner's top-level
    // widget, so that window's desktop origin is taken off before the flip.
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

PmWidget *WidgetOf(HWND h) {
    auto it = gWidgets.find(h);
    return it == gWidgets.end() ? nullptr : it->second;
}

void EnsureApp() {
    if (QApplication::instance()) return;
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so neither may
    // be an ordinary local.
    static int argc = 1;
    static char arg0[] = "quillmar";
    static char *argv[] = {arg0, nullptr};
    // Kept to the end of the process: windows may outlive any scope here.
    auto *app = new QApplication(argc, argv);
    app->setStyle("Fusion");
    app->installEventFilter(new KeyFilter);
    // Without this, closing the last visible window would make Qt leave its event loop.
    app->setQuitOnLastWindowClosed(false);
    InstallDesktopHooks(app);
}

void Created(HWND hwnd) {
    Lock g(ModelLock());
    Window *w = Get(hwnd);
    // A second call for the same handle stops here; otherwise it would replace the map entry and
    // lose track of the first widget.
    if (!w || !QApplication::instance() || gWidgets.count(hwnd)) return;
    if (w->kind == Kind::Desktop || w->kind == Kind::Object || w->parent == HWND_OBJECT || w->parent == 0) return;
    QWidget *parent = nullptr;
    Qt::WindowFlags fl;
    if (w->parent == HWND_DESKTOP) {
        // The model has the desktop as parent here, yet the Qt parent is the owner's top-level
        // widget. If that has no widget yet, none is made for this window either.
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
    // Closing must not delete the object, since gWidgets still points to it; Destroyed does the
    // deleting.
    pw->setAttribute(Qt::WA_DeleteOnClose, false);
    // As in PM, a click on a static goes to the window under it.
    if (w->kind == Kind::Static) pw->setAttribute(Qt::WA_TransparentForMouseEvents);
    // An explicit hide keeps a child from appearing along with its parent; Sync shows it once the
    // model says it is visible.
    pw->hide();
    // Registered before Sync is called, because Sync finds the widget through the map.
    gWidgets[hwnd] = pw;
    pw->inner = MakeInner(w, pw);
    if (w->kind == Kind::Frame && w->parent == HWND_DESKTOP && !w->embedded) pw->setWindowTitle(Mnemonic(w->text, false));
    Sync(hwnd);
}

// Expects the item to be in w->items already, with index as its position there.
void ListInserted(HWND hwnd, LONG index) {
    Lock g(ModelLock());
    Window *w = Get(hwnd);
    PmWidget *pw = WidgetOf(hwnd);
    if (!w || !pw) return;
    auto *l = qobject_cast<QListWidget *>(pw->inner);
    // One new row, not a rebuild: filling a long list stays linear.
    if (!l || index < 0 || (size_t)index >= w->items.size() || l->count() + 1 != (int)w->items.size()) {
        // Reached when the widget is not exactly one row behind the model. With 5 items in the
        // model it must hold 4 rows, or the whole list is compared and refilled if need be.
        Sync(hwnd);
        return;
    }
    // Selecting the new row would otherwise emit selection signals as if the user had clicked it.
    QSignalBlocker blk(l);
    l->insertItem((int)index, QString::fromStdString(w->items[(size_t)index].text));
    l->item((int)index)->setSelected(w->items[(size_t)index].selected);
    CountRowsWritten(l, 1);
}

void Destroyed(HWND hwnd) {
    auto it = gWidgets.find(hwnd);
    if (it == gWidgets.end()) return;
    // The order matters: isAncestorOf and findChildren below need the widget tree intact, so pw is
    // detached from its parent only at the end.
    PmWidget *pw = it->second;
    gWidgets.erase(it);
    // Children's widgets die with this one; forget them first.
    for (auto i = gWidgets.begin(); i != gWidgets.end();)
        i = pw->isAncestorOf(i->second) ? gWidgets.erase(i) : std::next(i);
    // A box or file dialog over it goes, not with it: its loop ends first.
    for (QDialog *d : pw->findChildren<QDialog *>(Qt::FindDirectChildrenOnly)) {
        d->hide();
        // The flags are passed again because setParent without them resets the window type, and
        // the dialog would lose its dialog flags.
        d->setParent(nullptr, d->windowFlags());
    }
    pw->hide();
    // Deletion waits for the event loop, so a call made from inside one of this widget's own event
    // handlers does not free the object under it.
    pw->deleteLater();
    pw->setParent(nullptr);
}

void Sync(HWND hwnd) {
    // Created and ListInserted call Sync while they hold this lock, and Sync can call itself, so
    // the lock must be one that the same thread can take again.
    Lock g(ModelLock());
    Window *w = Get(hwnd);
    PmWidget *pw = WidgetOf(hwnd);
    if (!w || !pw) return;
    // Set before the inner control is handled, which copies pw->font() further down.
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
            // An icon that yields no image leaves the window's present icon in place.
            if (!img.isNull()) pw->setWindowIcon(QIcon(QPixmap::fromImage(img)));
        }
    }
    if (QWidget *in = pw->inner) {
        // Blocks the inner widget's own signals only, not those of its children; the spin button's
        // field needs a blocker of its own below.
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
            // Has to follow the two calls above: setColor without a group writes the Disabled
            // group as well and would undo the fade.
            pal.setColor(QPalette::Disabled, QPalette::Button, Halftone(Rgb(c), grey));
            pal.setColor(QPalette::Disabled, QPalette::Window, Halftone(Rgb(c), grey));
        }
        if (fgSet || bgSet) {
            // A disabled control's text is halftoned into its background, as
            // PM draws it, whichever of its colours were given.
            const std::pair<QPalette::ColorRole, QPalette::ColorRole> textOn[] = {
                {QPalette::ButtonText, QPalette::Button}, {QPalette::WindowText, QPalette::Window}, {QPalette::Text, QPalette::Base}};
            // Reads the Disabled background, so it must run after the background colours are set.
            // Black text on a disabled background of 204 becomes 102.
            for (auto [text, back] : textOn)
                pal.setColor(QPalette::Disabled, text, Halftone(pal.color(QPalette::Active, text), pal.color(QPalette::Disabled, back)));
        }
        in->setPalette(pal);
        in->setFont(pw->font());
        if (auto *b = qobject_cast<QAbstractButton *>(in)) {
            b->setText(Mnemonic(w->text, true));
            if ((w->style & BS_PRIMARYSTYLES) != BS_PUSHBUTTON) b->setChecked(w->check != 0);
            // Refines the plain setChecked above: check 0 is unchecked, 2 is partial and other
            // values are checked. The >= relies on the numeric order of the button styles.
            if (auto *cb = qobject_cast<QCheckBox *>(in)) cb->setTristate((w->style & BS_PRIMARYSTYLES) >= BS_3STATE), cb->setCheckState(w->check == 2 ? Qt::PartiallyChecked : w->check ? Qt::Checked : Qt::Unchecked);
            if (auto *pb = qobject_cast<QPushButton *>(in)) { pb->setDefault((w->style & BS_DEFAULT) != 0); pb->setDown(w->hilite); }
        } else if (auto *e = qobject_cast<QLineEdit *>(in)) {
            // A longer text that the program set stays whole in the widget.
            e->setMaxLength((int)std::max<size_t>((size_t)std::max<LONG>(w->textLimit, 1), w->text.size()));
            // Written only when it differs, since setText moves the cursor to the end and drops
            // the selection and undo history.
            if (e->text().toStdString() != w->text) e->setText(QString::fromStdString(w->text));
            e->setReadOnly((w->style & ES_READONLY) != 0);
            e->setAlignment((w->style & ES_RIGHT) ? Qt::AlignRight : (w->style & ES_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft);
        } else if (auto *s = qobject_cast<QSlider *>(in)) {
            // Positions count from 0: 11 positions give the range 0 to 10, and 0 positions give 0
            // to 0. The range goes first because Qt clamps the value to it.
            s->setRange(0, std::max<int>(w->positions, 1) - 1);
            s->setPageStep(1);
            s->setTickPosition(w->tickSize ? QSlider::TicksBelow : QSlider::NoTicks);
            s->setTickInterval(1);
            // While the user drags the slider, the model does not pull it away from the mouse.
            if (!s->isSliderDown()) s->setValue(w->arm);
        } else if (auto *l = qobject_cast<QListWidget *>(in)) {
            // Only a different row count causes a refill. With equal counts, the loop below
            // rewrites just the rows whose text changed.
            if (l->count() != (int)w->items.size()) {
                l->clear();
                for (auto &it : w->items) l->addItem(QString::fromStdString(it.text));
                CountRowsWritten(l, l->count());
            }
            int first = -1;
            // The counts are equal by now, so each row index is also valid in w->items.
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
            // Set last, because Qt selects the first item added to an empty combo box. With
            // nothing selected, -1 clears the choice.
            cbx->setCurrentIndex(sel);
        } else if (auto *sb = qobject_cast<QScrollBar *>(in)) {
            // Range before value, or Qt would clamp the new position to the old range.
            sb->setRange(w->sbFirst, w->sbLast);
            sb->setValue(w->sbPos);
            if (w->sbVisible > 0) sb->setPageStep(w->sbVisible);
        } else if (auto *mb = qobject_cast<QMenuBar *>(in)) {
            mb->clear();
            AddItems(mb, hwnd, hwnd);
        } else if (w->kind == Kind::Spin) {
            // Found by object name; Focus relies on the name "field" as well.
            auto *f = in->findChild<QLineEdit *>("field");
            auto *up = in->findChild<QToolButton *>("up");
            auto *dn = in->findChild<QToolButton *>("down");
            QSignalBlocker b1(f);
            // The arrows take two thirds of the height, at least 10. At height 25 they are 16
            // wide, the upper one 12 high and the lower one 13, which takes the odd pixel.
            int aw = std::max(10, pw->height() * 2 / 3);
            f->setGeometry(0, 0, std::max(pw->width() - aw, 1), pw->height());
            up->setGeometry(pw->width() - aw, 0, aw, pw->height() / 2);
            dn->setGeometry(pw->width() - aw, pw->height() / 2, aw, pw->height() - pw->height() / 2);
            f->setMaxLength(std::max<LONG>(w->textLimit, 1));
            // The field shows w->typed, not w->text as an entry field does.
            if (f->text().toStdString() != w->typed) f->setText(QString::fromStdString(w->typed));
            // With both justify bits set, left wins.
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
            // Must come before show(), as the hint is used at the moment the window is mapped.
            MapAsIcon(pw, true);
            pw->show();
        } else if (pw->isHidden() || !pw->isMinimized()) {
            pw->showMinimized();
        }
    } else {
        // The minimized flag hides only top-level windows; for a child, WS_VISIBLE alone decides.
        bool visible = (w->style & WS_VISIBLE) != 0 && !(w->minimized && !pw->parentWidget());
        // Clears just the minimized bit, so a maximized window comes back maximized.
        if (visible && pw->isMinimized()) pw->setWindowState(pw->windowState() & ~Qt::WindowMinimized);
        // Takes back an earlier icon hint before the window is mapped by the line below.
        if (visible && pw->isHidden() && !pw->parentWidget()) MapAsIcon(pw, false);
        // Equal values mean widget and model disagree. isHidden is used because isVisible is also
        // false for a child whose parent is hidden.
        if (pw->isHidden() == visible) pw->setVisible(visible);
    }
    pw->update();
}

void SyncTree(HWND hwnd) {
    Sync(hwnd);
    // The child list is copied under the lock and walked after its release, so a change to
    // w->children cannot upset the walk.
    std::vector<HWND> kids;
    {
        Lock g(ModelLock());
        if (Window *w = Get(hwnd)) kids = w->children;
    }
    for (HWND k : kids) SyncTree(k);
    // Windows embedded in this top-level follow it.
    for (auto &[h, pw] : std::map<HWND, PmWidget *>(gWidgets)) {
        Window *e = Get(h);
        // Without h != hwnd, a window that counts as its own top-level would recurse without end.
        if (e && e->embedded && TopLevelOf(e->owner) == hwnd && h != hwnd) SyncTree(h);
    }
}

void Invalidate(HWND hwnd) {
    PmWidget *pw = WidgetOf(hwnd);
    if (!pw) return;
    if (Window *w = Get(hwnd); w && w->kind == Kind::Static) PaintOverSiblingStatics(pw);
    // update() only queues a paint, and Qt merges several into one; PaintNow paints before it
    // returns.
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
    // A window without an inner control takes the focus on its host widget.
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
    // A Qt window remembers its focus widget even while it is not the active window, so this also
    // answers for a window in the background.
    QWidget *f = pw ? pw->window()->focusWidget() : nullptr;
    PmWidget *target = f ? KeyTarget(f) : nullptr;
    return target ? target->hwnd : 0;
}

void DialogUnits(const std::string &font, int *cxChar, int *cyChar) {
    // Font metrics need a running QApplication, and this can be called before any window exists.
    // Both results are at least 1, so they can be used as divisors.
    EnsureApp();
    QFontMetrics fm(FontFor(font));
    *cxChar = std::max(1, fm.averageCharWidth());
    *cyChar = std::max(1, fm.height());
}

// Without a screen, this and ScreenCy fall back to 800 by 600. QtGeometry uses ScreenCy as the
// base for flipping top-level windows.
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
    // Lets queued paints and resizes finish first. This runs event handlers, so model code may run
    // during the call.
    QApplication::processEvents();
    pw->ensurePolished();
    QPixmap pm = pw->grab();
    return pm.save(QString::fromLocal8Bit(path), "PNG");
}

void FitLine(const QFontMetrics &fm, QRect *r, int *align) {
    // Other alignments, and rectangles at least as high as the line, are left unchanged.
    if (!(*align & Qt::AlignVCenter) || r->height() >= fm.height()) return;
    // A line lower than the font's line box: centre the letters themselves
    // (capitals to descenders), not the box, so that neither end is cut off.
    int descender = std::max(1, fm.tightBoundingRect("gjpqy").bottom() + 1);
    // With top 0, height 12, capitals 9 and descender 3, the baseline is 9. An ascent of 14 then
    // puts the rectangle's top at -5, and top-aligned text lands on that baseline.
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
    // Cut from the picture of the whole top-level window, so siblings that overlap this one are in
    // it.
    QImage img = all.copy(QRect(pw->mapTo(top, QPoint(0, 0)), pw->size()));
    *cx = img.width();
    *cy = img.height();
    argb->clear();
    // Row by row from the top: pixel (x, y) ends up at index y * cx + x.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) argb->push_back(img.pixel(x, y));
    return true;
}

void SetCursorShape(LONG sptr) {
    if (!QGuiApplication::instance()) return;
    // Shapes not listed below stay an arrow, which means no override: each widget's own cursor
    // shows again.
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
    // The override stack was emptied just above, so repeated calls never pile up more than one
    // entry.
    if (c != Qt::ArrowCursor) QGuiApplication::setOverrideCursor(QCursor(c));
}


// Before WinInitialize there is no application to beep with.
void Beep() { if (qApp) QApplication::beep(); }

// The distances are ignored: the whole window is repainted instead of moving its pixels.
void Scroll(HWND hwnd, LONG, LONG) { Invalidate(hwnd); }

std::vector<USHORT> TitleButtons(HWND hwndFrame) {
    Window *f = Get(hwndFrame);
    // An unknown frame gets no flags and so no buttons; this is also why f can be used below
    // without a check.
    ULONG fl = f ? f->flFrame : 0;
    std::vector<USHORT> cmds;
    // All bits of the constant must be set, while the two tests below accept any.
    if ((fl & FCF_HIDEBUTTON) == FCF_HIDEBUTTON) cmds.push_back(SC_HIDE);
    if (fl & FCF_MINBUTTON) cmds.push_back(SC_MINIMIZE);
    // One button serves both ways, sending restore while the frame is maximized.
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
