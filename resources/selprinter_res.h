// Template of the "Select Printer" dialog (104).
#pragma once

#include "pm/resource.h"

extern const PMRES_DIALOG dlgSelectPrinter;
