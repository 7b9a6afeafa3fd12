// Store images to and from Qt's images, for painting, the clipboard and
// screen captures.
#pragma once

#include "imaging/store.h"

#include <QImage>

namespace imaging {

// The rows of the whole image as Qt draws them; null when out of memory.
QImage ToQImage(const Image &img);
// 1-bit and 8-bit palette images keep their depth and colours, grey stays
// 8-bit grey, everything else becomes 24-bit BGR over white.
L_INT FromQImage(const QImage &q, Image &img);

}  // namespace imaging
