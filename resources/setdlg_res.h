// Templates of the settings dialogs: All Jobs (106), the five job types
// (107, 108, 110, 111, 112), General (109) and Viewer (97).
#pragma once

#include "pm/resource.h"

extern const PMRES_DIALOG dlgAllJobsSettings;
extern const PMRES_DIALOG dlgCopySettings;
extern const PMRES_DIALOG dlgFaxSettings;
extern const PMRES_DIALOG dlgFileSettings;
extern const PMRES_DIALOG dlgUserSettings;
extern const PMRES_DIALOG dlgViewSettings;
extern const PMRES_DIALOG dlgGeneralSettings;
extern const PMRES_DIALOG dlgViewerSettings;
