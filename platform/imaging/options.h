// Per-thread file options set by L_SetExtFileOption / L_SetTIFFOption.
#pragma once

#include "imaging/l_lib.h"

namespace imaging {

IMGFILEOPTIONS &ThreadOptions();
// The page number for this call; it is used up by the call.
L_INT TakePageNumber();

}  // namespace imaging
