// The program icon: 32 x 32 ARGB pixels (0xAARRGGBB), top row first.
#pragma once

#include "base/os2def.h"

const ULONG *QmProgramIcon();
