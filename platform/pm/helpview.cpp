// The help manager's window: one text window for every panel shown.
#include "pm/view.h"

#include <QApplication>
#include <QScreen>
#include <QTextBrowser>

#include <algorithm>

namespace pm::view {

namespace {
// Kept to the end of the process like the application: a widget destroyed
// by the static destructors would outlive what Qt tears down before them.
QWidget *gHelp = nullptr;

// Beside the helped window (right, left, below, above, the first with
// room), else as near its right side as the screen allows; never past the
// screen's usable area.
QPoint HelpPlace(QSize size, HWND helped) {
    QScreen *scr = QGuiApplication::primaryScreen();
    QRect avail = scr ? scr->availableGeometry() : QRect(0, 0, ScreenCx(), ScreenCy());
    QWidget *pw = HostWidget(helped);
    QRect h = pw && pw->isVisible() ? pw->frameGeometry() : QRect(avail.center(), QSize(1, 1));
    const QPoint tries[] = {{h.right() + 1, h.top()}, {h.left() - size.width(), h.top()},
                            {h.left(), h.bottom() + 1}, {h.left(), h.top() - size.height()}};
    for (QPoint p : tries) {
        QPoint q(std::clamp(p.x(), avail.left(), std::max(avail.left(), avail.right() + 1 - size.width())),
                 std::clamp(p.y(), avail.top(), std::max(avail.top(), avail.bottom() + 1 - size.height())));
        if (!QRect(q, size).intersects(h)) return q;
    }
    return QPoint(std::clamp(tries[0].x(), avail.left(), std::max(avail.left(), avail.right() + 1 - size.width())),
                  std::clamp(h.top(), avail.top(), std::max(avail.top(), avail.bottom() + 1 - size.height())));
}

}  // namespace

void ShowHelpPanel(const std::string &title, const std::string &panelTitle, const std::string &text, HWND helped) {
    if (!gHelp) {
        auto *tb = new QTextBrowser;
        tb->resize(480, 360);
        gHelp = tb;
    }
    auto *tb = static_cast<QTextBrowser *>(gHelp);
    if (!tb->isVisible()) {
        QScreen *scr = QGuiApplication::primaryScreen();
        QRect avail = scr ? scr->availableGeometry() : QRect(0, 0, ScreenCx(), ScreenCy());
        // The frame the window manager adds, known once the window was
        // shown; until then room for a usual title bar and border.
        QSize frame = tb->frameGeometry().size() - tb->size();
        if (frame.isEmpty()) frame = QSize(8, 32);
        QSize size(std::min(480, avail.width() - frame.width()), std::min(360, avail.height() - frame.height()));
        tb->resize(size);
        tb->move(HelpPlace(size + frame, helped));
    }
    tb->setWindowTitle(QString::fromStdString(title));
    QString body = "<h3>" + QString::fromStdString(panelTitle).toHtmlEscaped() + "</h3>";
    for (const QString &para : QString::fromStdString(text).split("\n\n", Qt::SkipEmptyParts))
        body += "<p>" + para.toHtmlEscaped() + "</p>";
    tb->setHtml(body);
    tb->show();
    tb->raise();
}

void HideHelpPanel() {
    if (gHelp) gHelp->hide();
}

bool HelpWindowRect(LONG *x, LONG *y, LONG *cx, LONG *cy) {
    if (!gHelp || !gHelp->isVisible()) return false;
    QRect r = gHelp->frameGeometry();
    *x = r.x(), *y = ScreenCy() - (r.y() + r.height()), *cx = r.width(), *cy = r.height();
    return true;
}

}  // namespace pm::view
