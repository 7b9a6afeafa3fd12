// Inside the view: the widget that stands for each window, and what the
// view's files share of it.
#pragma once

#include "pm/view.h"

#include <QImage>
#include <QObject>
#include <QWidget>

#include <mutex>
#include <string>
#include <vector>

namespace pm::view {

using Lock = std::lock_guard<std::recursive_mutex>;

QImage PointerImage(HPOINTER h);  // paint.cpp

// view.cpp: colours, texts and fonts as the model holds them.
QColor Rgb(ULONG v);
QColor Halftone(QColor fg, QColor bg);
QString Mnemonic(const std::string &s, bool qt);
QFont FontFor(const std::string &pp);

// The widget of one window of the model; a control's Qt widget is its inner.
class PmWidget : public QWidget {
public:
    PmWidget(HWND h, QWidget *parent, Qt::WindowFlags fl) : QWidget(parent, fl), hwnd(h) {}
    HWND hwnd;
    QWidget *inner = nullptr;
    QPoint dragStart;

protected:
    void paintEvent(QPaintEvent *) override;  // viewpaint.cpp
    // viewmouse.cpp
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    bool event(QEvent *e) override;
    // viewkeys.cpp
    void keyPressEvent(QKeyEvent *e) override;
    bool focusNextPrevChild(bool next) override;
    // viewtoplevel.cpp
    void closeEvent(QCloseEvent *e) override;
    void changeEvent(QEvent *e) override;
    void resizeEvent(QResizeEvent *) override;
    void moveEvent(QMoveEvent *) override;

public:
    QRect InnerRect();  // viewcontrols.cpp
};

PmWidget *WidgetOf(HWND h);  // view.cpp

// viewmouse.cpp
// The title bar buttons from left to right, by the system command each sends.
std::vector<USHORT> MinMaxCommands(HWND hwndMinMax);
void PopUpSystemMenu(PmWidget *sysw, QPoint at, bool fromKeyboard);

// viewkeys.cpp
PmWidget *KeyTarget(QObject *o);
// Routes F1, Shift+Esc, Enter, Escape, Tab and the arrow keys the way PM's
// frames and dialogs do.
class KeyFilter : public QObject {
public:
    bool eventFilter(QObject *o, QEvent *e) override;
};

// viewcontrols.cpp
QWidget *MakeInner(Window *w, PmWidget *host);
void AddItems(QWidget *target, HWND menu, HWND top);
HWND TopMenuOf(HWND menu);

}  // namespace pm::view
