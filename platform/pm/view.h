// Inside pm: the Qt view.  The model calls these after it changes; the
// widgets call back into the model (the User* functions of model.h) when the
// user acts.
#pragma once

#include "pm/model.h"

#include <string>
#include <vector>

class QFontMetrics;
namespace pm {
struct HelpPage;
}
class QPainter;
class QRect;

namespace pm::view {

void EnsureApp();
void Created(HWND hwnd);    // make the widget of a new window
void Destroyed(HWND hwnd);  // the window is going; drop its widget
void Sync(HWND hwnd);       // geometry, visibility, enabling, text, value, colours
void ListInserted(HWND hwnd, LONG index);  // one new list item, already in the model
void SyncTree(HWND hwnd);   // the window and all its children
void Invalidate(HWND hwnd);
void PaintNow(HWND hwnd);
void Focus(HWND hwnd);
HWND FocusIn(HWND hwnd);  // the window with the keyboard focus in hwnd's top-level window, 0 for none
void DialogUnits(const std::string &font, int *cxChar, int *cyChar);
LONG ScreenCx();
LONG ScreenCy();
bool Grab(HWND hwnd, const char *path);
// One line of text vertically centred in a rectangle lower than the font's
// line: the rectangle and alignment that keep its letters whole.
void FitLine(const QFontMetrics &fm, QRect *r, int *align);
bool Pixels(HWND hwnd, std::vector<ULONG> *argb, LONG *cx, LONG *cy);  // as its top-level window shows it
void SetCursorShape(LONG sptr);
bool HelpWindowRect(LONG *x, LONG *y, LONG *cx, LONG *cy);  // desktop coordinates, frame included
void ShowHelpPanel(const HelpPage &page, HWND helped);  // beside the helped window when it opens
void HideHelpPanel();
ULONG RealMessageBox(HWND owner, const std::string &caption, const std::string &text, ULONG style);
bool RealFileDialog(HWND owner, PFILEDLG pfild, std::vector<std::string> *hostPaths);
void Beep();
// The frame's title bar buttons from left to right, by the system command each sends.
std::vector<USHORT> TitleButtons(HWND hwndFrame);
void Scroll(HWND hwnd, LONG dx, LONG dy);
// Window device contexts (windowdc.cpp): lent to a paint, taken back after.
bool LendWindowDC(HWND hwnd, HPS hpsAssoc, HPS hpsPaint);
bool ReturnWindowDC(HPS hps);
// PS handles over painters: gpi's when it is built, else pm's own small table.
HPS PsCreate(QPainter *painter, LONG cy);
void PsDestroy(HPS hps);
QPainter *PsPainter(HPS hps, LONG *pcy);

}  // namespace pm::view

class QWidget;
class QKeyEvent;
class QApplication;
class QDialog;
class QObject;
class QRect;
class QPoint;
namespace pm::view {
QWidget *InnerWidget(HWND hwnd);  // the control's Qt widget, nullptr for painted windows
QWidget *HostWidget(HWND hwnd);
QWidget *HelpWidget();  // the help window while it is shown (helpview.cpp)
USHORT PcScanCode(const QKeyEvent *e);  // track.cpp
// The window whose widget holds o (stopping at o's own top-level window); 0
// for widgets that are none of ours (a box, a file dialog, the help window).
HWND WindowOfWidget(const QObject *o);

// desktop.cpp: the window manager's side.
void InstallDesktopHooks(QApplication *app);
// A top-level window was moved, sized or changed state by the desktop (or
// by us): the model takes over what it did not do itself.
void DesktopChanged(QWidget *top, HWND hwnd);
// Geometry, state, size hints, owner and modality of a top-level frame.
void SyncTopLevel(QWidget *pw, HWND hwnd, const QRect &geo);
void Activate(HWND hwndFrame);  // raise and activate the frame's window
// A press on a sizeable frame's sizing border starts the desktop's sizing
// (TRUE); over the border the pointer shows the way it sizes.
bool BorderPressed(QWidget *pw, HWND hwnd, QPoint p);
void BorderHover(QWidget *pw, HWND hwnd, QPoint p);
// Whether the top-level window, when it is next mapped, goes on the screen as
// an icon (X's initial state; Qt's minimise reaches only a mapped window).
void MapAsIcon(QWidget *pw, bool fIcon);
bool HasIconicMap();  // MapAsIcon works on this desktop
// The system menu's Move and Size: the desktop's own move or size.
void StartMoveOrSize(HWND hwndFrame, bool fSize);
void WorkArea(LONG *x, LONG *y, LONG *cx, LONG *cy);  // PM rectangle
// Shows the dialog modal to its parent's window and runs ModalLoop until it
// ends: its result, or -1 when it did not end by itself (WM_QUIT, its
// owner's window went away).
int RunDialog(QDialog &dlg);
// Paints what is due on this thread's windows now (before a blocking pause).
void PaintPending();
}  // namespace pm::view
