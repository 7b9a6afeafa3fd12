// Resource ids and tables of the installer.
#pragma once

#include "pm/resource.h"

// Gives the installer its resource record and the ids for it. The item rows and help subtable
// repeat the control ids as plain numbers, so change them together.
extern const PMRES_PROGRAM resInstaller;

#define STR_INSTALLTITLE 1
#define ICON_INSTALLER 1
#define FRAME_INSTALLER 1
#define HELPTABLE_INSTALL 1000
#define DLG_INSTALL 300

#define IDC_SOURCEDIR 301
#define IDC_TARGETDIR 302
#define IDC_DRIVERDIR 303
#define IDC_INSTALLDRIVER 308
#define IDC_DRIVERLIST 309
#define IDC_CREATEICON 310
#define IDC_INSTALLPROGRAM 311
#define IDC_MODIFYCONFIG 312
#define IDC_OS2DRIVE 315
#define IDC_INSTALLSTATUS 320
#define IDC_INSTALLHELP 110
#define IDC_INSTALLEXIT 112
#define CMD_INSTALLABOUT 100
