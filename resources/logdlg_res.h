// Templates of the job log dialogs: Log Notes (91), View Log (92) and
// Print Log (93).
#pragma once

#include "pm/resource.h"

extern const PMRES_DIALOG dlgLogNote;
extern const PMRES_DIALOG dlgViewLog;
extern const PMRES_DIALOG dlgPrintLog;
