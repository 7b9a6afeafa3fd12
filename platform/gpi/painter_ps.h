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
