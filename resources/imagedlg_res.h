// Resources of the viewer's image parameter dialogs: Rotate Image (98),
// Resize Image (99), Image Enhancement (100) and Color Resolution (101).
#pragma once

#include "pm/resource.h"

// Publishes four dialog templates and the ids that dialog code needs to load them and reach their
// controls. The templates use the DLG_ names directly, but their item rows repeat the control ids
// as bare numbers, so a changed IDC_ value must also be changed in the matching row.
extern const PMRES_DIALOG dlgRotateShear;
extern const PMRES_DIALOG dlgResize;
extern const PMRES_DIALOG dlgValue;
extern const PMRES_DIALOG dlgColorRes;

#define DLG_ROTATE 98
#define DLG_RESIZE 99
#define DLG_VALUE 100
#define DLG_COLORRES 101

// dialog 98
#define IDC_RS_CHECK 210
#define IDC_RS_ANGLE 211
#define IDC_RS_RANGE 212
#define IDC_RS_UNITS 213
// dialog 99
#define IDC_RZ_ASPECT 5811
#define IDC_RZ_WRANGE 225
#define IDC_RZ_HRANGE 226
#define IDC_RZ_CURW 520
#define IDC_RZ_CURH 521
#define IDC_RZ_WIDTH 522
#define IDC_RZ_HEIGHT 523
// dialog 100
#define IDC_VAL_RANGE 214
#define IDC_VAL_SPIN 215
// dialog 101
#define IDC_CR_BITS1 501
#define IDC_CR_BITS4 502
#define IDC_CR_BITS8 503
#define IDC_CR_BITS16 504
#define IDC_CR_BITS24 505
#define IDC_CR_BITS32 506
// Ids 507 to 518 do not follow the order on screen, so do not work out a choice from a row's
// position.
#define IDC_CR_OPTIMIZED 507
#define IDC_CR_FIXED 508
#define IDC_CR_BGR 509
#define IDC_CR_RGB 510
#define IDC_CR_SYSTEM 511
#define IDC_CR_NONE 512
#define IDC_CR_FLOYD 513
#define IDC_CR_BURKES 514
#define IDC_CR_STUCKI 515
#define IDC_CR_SIERRA 516
#define IDC_CR_STEVENSON 517
#define IDC_CR_JARVIS 518
