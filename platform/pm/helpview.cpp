// The help manager's window: the panel's text with its links, and Back,
// Contents and Close as in PM's help window; Escape closes it.
#include "pm/help.h"
#include "pm/view.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace pm::view {

namespace {

// The window the help window helps, which has the keyboard back when the
// help window closes.
HWND gHelped = 0;

void GiveBackKeyboard() {
    QWidget *w = HostWidget(gHelped);
    if (w && w->isVisible()) w->activateWindow();
}

class HelpWindow : public QWidget {
public:
    HelpWindow() {
        text = new QTextBrowser(this);
        text->setObjectName("helpText");
        text->setOpenLinks(false);
        back = new QPushButton("&Back", this);
        back->setObjectName("helpBack");
        contents = new QPushButton("&Contents", this);
        contents->setObjectName("helpContents");
        auto *close = new QPushButton("Close", this);
        close->setObjectName("helpClose");
        auto *buttons = new QHBoxLayout;
        buttons->addWidget(back);
        buttons->addWidget(contents);
        buttons->addStretch(1);
        buttons->addWidget(close);
        auto *all = new QVBoxLayout(this);
        all->setContentsMargins(4, 4, 4, 4);
        all->addWidget(text, 1);
        all->addLayout(buttons);
        QObject::connect(text, &QTextBrowser::anchorClicked, [](const QUrl &u) {
            bool ok = false;
            uint id = u.path().toUInt(&ok);
            if (u.scheme() == "panel" && ok && id > 0 && id <= 0xffff) HelpUserLink(USHORT(id));
        });
        QObject::connect(back, &QPushButton::clicked, [] { HelpUserBack(); });
        QObject::connect(contents, &QPushButton::clicked, [] { HelpUserContents(); });
        QObject::connect(close, &QPushButton::clicked, [this] { Close(); });
    }
    QTextBrowser *text;
    QPushButton *back, *contents;

    void Close() {
        bool wasShown = isVisible();
        hide();
        if (wasShown) GiveBackKeyboard();
    }

protected:
    void keyPressEvent(QKeyEvent *e) override {
        if (e->key() == Qt::Key_Escape && !(e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
            Close();
            return;
        }
        QWidget::keyPressEvent(e);
    }
    void closeEvent(QCloseEvent *e) override {
        QWidget::closeEvent(e);
        GiveBackKeyboard();
    }
};

// Kept to the end of the process like the application: a widget destroyed
// by the static destructors would outlive what Qt tears down before them.
HelpWindow *gHelp = nullptr;

QRect Available() {
    QScreen *scr = QGuiApplication::primaryScreen();
    return scr ? scr->availableGeometry() : QRect(0, 0, ScreenCx(), ScreenCy());
}

// Beside the helped window, never over it where the screen leaves room:
// right, left, below or above, the first side where the whole window fits,
// else the side with the most room, the window made smaller to fit it (down
// to a size still worth reading).  Without room anywhere, as near the
// helped window's right side as the screen allows.  Sizes include the frame.
QRect HelpPlace(QSize want, HWND helped) {
    const QRect avail = Available();
    want = want.boundedTo(avail.size());
    QWidget *pw = HostWidget(helped);
    if (!pw || !pw->isVisible()) return QRect(avail.center() - QPoint(want.width() / 2, want.height() / 2), want);
    const QRect h = pw->frameGeometry();
    const QSize least(std::min(want.width(), 320), std::min(want.height(), 240));
    auto clampY = [&](int y, int cy) { return std::clamp(y, avail.top(), std::max(avail.top(), avail.bottom() + 1 - cy)); };
    auto clampX = [&](int x, int cx) { return std::clamp(x, avail.left(), std::max(avail.left(), avail.right() + 1 - cx)); };
    const int right = avail.right() - h.right(), left = h.left() - avail.left();
    const int below = avail.bottom() - h.bottom(), above = h.top() - avail.top();
    QRect sides[] = {
        QRect(h.right() + 1, clampY(h.top(), want.height()), std::min(want.width(), right), want.height()),
        QRect(h.left() - std::min(want.width(), left), clampY(h.top(), want.height()), std::min(want.width(), left), want.height()),
        QRect(clampX(h.left(), want.width()), h.bottom() + 1, want.width(), std::min(want.height(), below)),
        QRect(clampX(h.left(), want.width()), h.top() - std::min(want.height(), above), want.width(), std::min(want.height(), above)),
    };
    for (const QRect &r : sides)
        if (r.size() == want) return r;
    const QRect *best = nullptr;
    for (const QRect &r : sides)
        if (r.width() >= least.width() && r.height() >= least.height() &&
            (!best || r.width() * r.height() > best->width() * best->height()))
            best = &r;
    if (best) return *best;
    return QRect(clampX(h.right() + 1, want.width()), clampY(h.top(), want.height()), want.width(), want.height());
}

QString Html(const HelpPage &page) {
    QString body = "<h3>" + QString::fromStdString(page.panelTitle).toHtmlEscaped() + "</h3>";
    for (const HelpPage::Block &b : page.blocks) {
        QString t = QString::fromStdString(b.text).toHtmlEscaped();
        if (b.idLink) body += QString("<p><a href=\"panel:%1\">%2</a></p>").arg(b.idLink).arg(t);
        else body += "<p>" + t + "</p>";
    }
    return body;
}

}  // namespace

void ShowHelpPanel(const HelpPage &page, HWND helped) {
    if (!gHelp) {
        gHelp = new HelpWindow;
        gHelp->resize(480, 360);
    }
    if (!gHelp->isVisible()) {
        // The frame the window manager adds, known once the window was
        // shown; until then room for a usual title bar and border.
        QSize frame = gHelp->frameGeometry().size() - gHelp->size();
        if (frame.isEmpty()) frame = QSize(8, 32);
        QRect r = HelpPlace(QSize(480, 360) + frame, helped);
        gHelp->resize(r.size() - frame);
        gHelp->move(r.topLeft());
    }
    gHelped = helped;
    gHelp->setWindowTitle(QString::fromStdString(page.windowTitle));
    gHelp->text->setHtml(Html(page));
    gHelp->text->verticalScrollBar()->setValue(0);
    gHelp->back->setEnabled(page.canGoBack);
    gHelp->show();
    gHelp->raise();
    gHelp->activateWindow();
    // The keyboard starts in the text, on its first link with Tab.
    if (!gHelp->isAncestorOf(QApplication::focusWidget()) || !QApplication::focusWidget()->isEnabled()) gHelp->text->setFocus();
}

void HideHelpPanel() {
    if (gHelp) gHelp->Close();
}

bool HelpWindowRect(LONG *x, LONG *y, LONG *cx, LONG *cy) {
    if (!gHelp || !gHelp->isVisible()) return false;
    QRect r = gHelp->frameGeometry();
    *x = r.x(), *y = ScreenCy() - (r.y() + r.height()), *cx = r.width(), *cy = r.height();
    return true;
}

QWidget *HelpWidget() { return gHelp && gHelp->isVisible() ? gHelp : nullptr; }

}  // namespace pm::view
