// Inside the platform only: how the windowing layer (pm) lends a widget's
// painter to a presentation space while a window paints.
#pragma once

#include "base/os2def.h"

class QPainter;

namespace gpi {

// A presentation space in pels over a painter that pm owns for the length of
// one paint.  cyWindow is the window's height, used to flip PM's bottom-left
// origin onto Qt's top-left one.  The painter stays pm's; DestroyPainterPS
// only forgets it.
HPS CreatePainterPS(QPainter *painter, LONG cyWindow);
void DestroyPainterPS(HPS hps);

// The painter and flip height behind any presentation space that can draw,
// for pm's own drawing calls (WinFillRect, WinDrawText, WinDrawBorder ...).
// nullptr when the handle is stale or the space cannot draw.
QPainter *PainterOf(HPS hps, LONG *pcyFlip);

}  // namespace gpi

class QRectF;

namespace gpi {

// A window device context (pm's WinOpenWindowDC): screen capabilities and
// the window's size.  pm lends the widget's painter for the length of a
// paint (WinBeginPaint on a presentation space associated with it) and takes
// it back with nullptr; without a painter, drawing on it draws nothing and
// succeeds, as drawing on a hidden window does.
HDC OpenWindowDC(LONG cxWindow, LONG cyWindow);
BOOL SetWindowDCPainter(HDC hdc, QPainter *painter, LONG cyWindow);
BOOL SetWindowDCSize(HDC hdc, LONG cxWindow, LONG cyWindow);

// A world-coordinate rectangle (both corners inclusive) as a rectangle in
// the painter's coordinates, for layers that draw through PainterOf
// (imaging's L_PaintDC).
BOOL MapWorldRect(HPS hps, const RECTL &rclWorld, QRectF *prcDevice);

}  // namespace gpi
