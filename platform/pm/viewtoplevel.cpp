// The window widget's events as a top-level window: the desktop's close,
// moves, sizes and state changes go to the model.
#include "pm/viewwidget.h"

#include <QCloseEvent>
#include <QMetaObject>
#include <QVariant>

namespace pm::view {

void PmWidget::closeEvent(QCloseEvent *e) {
    e->ignore();
    WinPostMsg(hwnd, WM_SYSCOMMAND, MPFROMSHORT(SC_CLOSE), MPFROM2SHORT(CMDSRC_MENU, TRUE));
}

void PmWidget::changeEvent(QEvent *e) {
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

void PmWidget::resizeEvent(QResizeEvent *) {
    if (inner) inner->setGeometry(InnerRect());
    if (isWindow()) DesktopChanged(this, hwnd);
}

void PmWidget::moveEvent(QMoveEvent *) {
    if (isWindow()) DesktopChanged(this, hwnd);
}

}  // namespace pm::view
