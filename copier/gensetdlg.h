// The General Settings (109) and Viewer Settings (97) dialogs, run modally
// with &settingsLive as their parameter.
#pragma once

#include "base/os2def.h"
#include "pm/pm.h"
#include "copier/settings.h"

// Gives the dialog and control numbers, the value limits and the procedures of both settings
// dialogs; the numbers must match the dialog resources.
#define DLG_GENERALSETTINGS 109
#define DLG_VIEWERSETTINGS 97

// ---- General Settings (109) ----
#define DID_GENJOBTYPEFIRST 461    // JT_AUTOMATIC .. JT_VIEW
// These ids are also the job type values kept in the settings, so renumbering them would change
// what a stored record means.
#define DID_GENJOBTYPELAST 466
#define DID_PAPERNAME 469
// The six ids from here to DID_PAPERCML must stay consecutive, since the dialog procedure tests
// them as one range.
#define DID_PAPERPIXELSW 474
#define DID_PAPERPIXELSL 475
#define DID_PAPERINCHESW 476
#define DID_PAPERINCHESL 477
#define DID_PAPERCMW 478
#define DID_PAPERCML 479
#define DID_PAPERINCHTEXT 467
#define DID_PAPERCMTEXT 468
#define DID_OPENMINI 470
#define DID_OPENBIG 471
#define DID_SCANNERNAME 155

#define PAPERNAME_MAX 16
#define SCANNERNAME_MAX 15
#define PAPERWIDTH_MIN 100
#define PAPERWIDTH_MAX 2550
#define PAPERLENGTH_MIN 100
#define PAPERLENGTH_MAX 4200

// ---- Viewer Settings (97) ----
#define DID_VIEWERDEFAULT 195
#define DID_PAINTWHILELOADING 135
#define DID_VIEWMODENORMAL 196     // 196..198: usViewMode 0..2
#define DID_DITHERNONE 130         // 130..132: usDither 0..2
#define DID_WIDTHFROMPAPER 192
#define DID_VIEWERWIDTH 191
#define DID_VIEWERHEIGHT 190
#define DID_VIEWERX 193
#define DID_VIEWERY 194

MRESULT EXPENTRY GeneralSettingsDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
void FillGeneralSettingsDlg(HWND hwnd, const SETTINGS *ps);
// Writes straight into settingsLive, then updates the panel and main dialog if they exist.
void ReadGeneralSettingsDlg(HWND hwnd);

MRESULT EXPENTRY ViewerSettingsDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
