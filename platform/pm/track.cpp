// Rectangle tracking (WinTrackRect) and the keyboard's hardware scan codes.
#include "pm/model.h"
#include "pm/pm_test.h"
#include "pm/view.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QRubberBand>

#include <algorithm>

namespace pm::view {

// PC scan codes, as PM reports them in WM_CHAR.  The keypad's plus and
// minus must differ from the main keys' (the viewer zooms on the keypad
// only); under X11 a key code is the PC scan code plus 8.
USHORT PcScanCode(const QKeyEvent *e) {
    // The keypad's three operator keys are settled first, because key() gives the same Qt value
    // for them as for the main keys. This also works for events without a native code.
    if (e->modifiers() & Qt::KeypadModifier) {
        switch (e->key()) {
        case Qt::Key_Plus: return 0x4E;
        case Qt::Key_Minus: return 0x4A;
        case Qt::Key_Asterisk: return 0x37;
        }
    }
    quint32 native = e->nativeScanCode();
    // Native codes 8 to 135 give 0 to 127, for example 86 gives 78 (0x4E). A native code of 0, as
    // in the events PmQueueKey posts, falls through to the table by key.
    if (native >= 8 && native < 8 + 0x80) return USHORT(native - 8);
    switch (e->key()) {
    case Qt::Key_Plus: case Qt::Key_Equal: return 0x0D;
    case Qt::Key_Minus: return 0x0C;
    case Qt::Key_Escape: return 0x01;
    default: return 0;
    }
}

}  // namespace pm::view

namespace {

// Clamps the tracked rectangle to what the caller allows.
void Constrain(TRACKINFO &ti, const RECTL &start, LONG x, LONG y) {
    // Each call starts from the rectangle as it was before the drag, so the limits applied to one
    // mouse position do not carry over to the next.
    RECTL r = start;
    if (ti.fs & TF_RIGHT) r.xRight = x;
    if (ti.fs & TF_LEFT) r.xLeft = x;
    if (ti.fs & TF_BOTTOM) r.yBottom = y;
    if (ti.fs & TF_TOP) r.yTop = y;
    // An edge dragged past its opposite stops there.
    if (r.xRight < r.xLeft) (ti.fs & TF_RIGHT) ? r.xRight = r.xLeft : r.xLeft = r.xRight;
    // PM's y grows upwards, so yTop is the larger value. With the top at 50, a bottom edge dragged
    // to 70 stops at 50.
    if (r.yTop < r.yBottom) (ti.fs & TF_BOTTOM) ? r.yBottom = r.yTop : r.yTop = r.yBottom;
    // Edges are clamped one by one, so a rectangle pushed past the boundary shrinks. The boundary
    // must be in order, as std::clamp needs low <= high.
    if (ti.fs & TF_ALLINBOUNDARY) {
        const RECTL &b = ti.rclBoundary;
        r.xLeft = std::clamp(r.xLeft, b.xLeft, b.xRight);
        r.xRight = std::clamp(r.xRight, b.xLeft, b.xRight);
        r.yBottom = std::clamp(r.yBottom, b.yBottom, b.yTop);
        r.yTop = std::clamp(r.yTop, b.yBottom, b.yTop);
    }
    // A maximum of 0 or less means no limit. With the left edge at 10 and a maximum of 100, a
    // right edge dragged to 150 ends at 110.
    LONG maxCx = ti.ptlMaxTrackSize.x, maxCy = ti.ptlMaxTrackSize.y;
    if (maxCx > 0 && r.xRight - r.xLeft > maxCx) (ti.fs & TF_RIGHT) ? r.xRight = r.xLeft + maxCx : r.xLeft = r.xRight - maxCx;
    if (maxCy > 0 && r.yTop - r.yBottom > maxCy) (ti.fs & TF_BOTTOM) ? r.yBottom = r.yTop - maxCy : r.yTop = r.yBottom + maxCy;
    ti.rclTrack = r;
}

class Tracker : public QObject {
public:
    Tracker(QWidget *host, TRACKINFO &ti) : host_(host), ti_(ti), start_(ti.rclTrack), band_(QRubberBand::Rectangle, host) {
        band_.show();
        Show();
    }
    bool accepted = false;
    QEventLoop loop;

protected:
    // Returning true swallows the event, so the host does not also handle the mouse moves of the
    // drag.
    bool eventFilter(QObject *o, QEvent *e) override {
        switch (e->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease: {
            if (o != host_) return false;
            auto *m = static_cast<QMouseEvent *>(e);
            QPoint p = m->position().toPoint();
            Constrain(ti_, start_, p.x(), host_->height() - 1 - p.y());
            Show();
            // The release position has already gone through Constrain, so it counts as the last
            // move.
            if (e->type() == QEvent::MouseButtonRelease && m->button() == Qt::LeftButton) Finish(true);
            return true;
        }
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape) {
                ti_.rclTrack = start_;
                Finish(false);
                return true;
            }
            return false;
        default:
            return false;
        }
    }

private:
    // Flips the rectangle for Qt: in a host 100 high, yTop 80 and yBottom 30 become rows 20 and
    // 70.
    void Show() {
        const RECTL &r = ti_.rclTrack;
        int h = host_->height();
        band_.setGeometry(QRect(QPoint(int(r.xLeft), int(h - r.yTop)), QPoint(int(r.xRight), int(h - r.yBottom))));
    }
    void Finish(bool ok) {
        accepted = ok;
        band_.hide();
        loop.quit();
    }
    QWidget *host_;
    TRACKINFO &ti_;
    RECTL start_;
    QRubberBand band_;
};

}  // namespace

BOOL WinTrackRect(HWND hwnd, HPS, PTRACKINFO pti) {
    if (!pti || !pm::Get(hwnd)) { pm::SetLastError(PMERR_INVALID_PARAMETER); return FALSE; }
    QWidget *host = pm::view::HostWidget(hwnd);
    if (!host) return FALSE;
    Tracker t(host, *pti);
    // Qt asks the filter installed last first, so Escape ends the tracking before the
    // application's key filter can turn it into a dialog's cancel.
    qApp->installEventFilter(&t);
    t.loop.exec();
    qApp->removeEventFilter(&t);
    return t.accepted ? TRUE : FALSE;
}

// Posts the event instead of sending it, so a caller can queue a whole drag before WinTrackRect
// blocks in its loop.
void PmQueueMouse(HWND hwnd, LONG x, LONG y, BOOL fRelease) {
    QWidget *host = pm::view::HostWidget(hwnd);
    if (!host) return;
    QPointF local(double(x), double(host->height() - 1 - y));
    QPointF global = host->mapToGlobal(local);
    auto *e = fRelease ? new QMouseEvent(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier)
                       : new QMouseEvent(QEvent::MouseMove, local, global, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::postEvent(host, e);
}

void PmQueueKey(HWND hwnd, int qtKey, unsigned qtModifiers) {
    QWidget *host = pm::view::HostWidget(hwnd);
    if (!host) return;
    auto mods = Qt::KeyboardModifiers(qtModifiers);
    QCoreApplication::postEvent(host, new QKeyEvent(QEvent::KeyPress, qtKey, mods));
    QCoreApplication::postEvent(host, new QKeyEvent(QEvent::KeyRelease, qtKey, mods));
}
