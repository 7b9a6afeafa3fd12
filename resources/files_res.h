// Templates of the next-page question (442) and of the "Select Filename &
// Format" dialog (95).
#pragma once

#include "pm/resource.h"

extern const PMRES_DIALOG dlgNextPage;
extern const PMRES_DIALOG dlgSaveFormat;
