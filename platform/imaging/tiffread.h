// Reading one TIFF page (tiff.cpp opens the files; tiffread.cpp decodes).
#pragma once

#include "imaging/codec.h"

#include <tiffio.h>

namespace imaging {

// Dots per inch of the current directory: a resolution per centimetre is
// converted, one without a unit (aspect only) is none (0).
void TiffResolution(TIFF *t, L_INT *xres, L_INT *yres);

// LERR_FILE_READ when the strips or tiles that the current directory
// points into a file of fileSize bytes cannot, at the best ratio of its
// compression, hold the samples the directory claims.
L_INT CheckTiffData(TIFF *t, uint64_t fileSize);

// The page of the current directory: 1, 4 or 8 bits for grey and palette
// pages of those depths, else 8-bit grey or 24-bit colour; 16-bit, 32-bit
// and floating-point samples are scaled to 8 bits and alpha is composited
// on white.  A strip or tile that cannot be read fails the page.
L_INT ReadTiffPage(TIFF *t, uint64_t fileSize, Image &out);

}  // namespace imaging
