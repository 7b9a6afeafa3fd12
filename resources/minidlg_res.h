// Templates of compact mode: the compact window (113), the progress strip
// (114) and the Stop window (115).
#pragma once

#include "pm/resource.h"

extern const PMRES_DIALOG dlgMini;
extern const PMRES_DIALOG dlgMiniProgress;
extern const PMRES_DIALOG dlgMiniStop;
