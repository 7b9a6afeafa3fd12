// Resources of the viewer: its menu bar (menu 2), File Information (96) and
// Unknown File Info (103).
#pragma once

#include "pm/resource.h"

extern const PMRES_MENU menuViewer;
extern const PMRES_DIALOG dlgFileInfo;
extern const PMRES_DIALOG dlgUnknownFile;
// The bound is left open, so an including file cannot use sizeof to count the entries and needs
// the separate count.
extern const PMRES_HELPSUBITEM aViewerHelpItems[];
extern const ULONG cViewerHelpItems;

#define ID_VIEWER 2
#define DLG_FILEINFO 96
#define DLG_UNKNOWNFILE 103

// menu 2
#define IDM_VFILE 319
#define CMD_OPENIMAGE 321
#define CMD_SAVEAS 322
#define CMD_CAPTURE 327
#define CMD_PREVIEWSCAN 313
#define CMD_FINALSCAN 314
#define CMD_VIEWFAX 324
#define CMD_VIEWPRINT 325
#define CMD_QUITVIEWER 326
#define IDM_VEDIT 330
#define CMD_COPYCLIP 331
#define CMD_PASTECLIP 332
#define CMD_CLEARIMAGE 335
#define IDM_VVIEW 340
#define CMD_VIEWNORMAL 341
#define IDM_ZOOMIN 333
// The factor is id - 340: 342 is 2x, 345 is 5x and 348 is 8x. The run cannot grow, since 349 is
// already CMD_FITIMAGE.
#define CMD_ZOOMIN2 342   // .. 348 for 8x
#define IDM_ZOOMOUT 334
// Here the divisor is id - 1348, so 1350 is 1/2x and 1356 is 1/8x.
#define CMD_ZOOMOUT2 1350  // .. 1356 for 1/8x
#define CMD_FITIMAGE 349
#define CMD_SNAPWINDOW 350
#define IDM_VIMAGE 440
#define IDM_EFFECTS 225
#define IDM_SPATIAL 226
#define IDM_BINARY 224
#define IDM_VCOLOR 1480
#define IDM_HALFTONE 1482
#define IDM_DITHER 445
#define CMD_DITHER_ORDERED 810
#define CMD_DITHER_DIFFUSION 811
#define CMD_DITHER_NONE 222
#define CMD_BITONAL_NORMAL 812
#define CMD_BITONAL_FAVORBLACK 813
#define CMD_BITONAL_SCALETOGRAY 814
#define CMD_BGRORDER 815
#define CMD_PAINTWHILELOAD 816
#define CMD_INDEXEDPAINT 223
#define CMD_PAGEBACK 360
#define CMD_PAGENEXT 361
#define CMD_IMAGEINFO 601
#define CMD_DESKEW 606
#define CMD_DESPECKLE 614

// dialog 96: value statics 5801 .. 5812 beside their labels
#define IDC_FI_FIRST 5801
#define IDC_FI_NAME 5801
#define IDC_FI_FORMAT 5802
#define IDC_FI_WIDTH 5803
#define IDC_FI_HEIGHT 5804
#define IDC_FI_BITS 5805
#define IDC_FI_DISK 5806
#define IDC_FI_MEMORY 5807
#define IDC_FI_COMPRESSION 5808
#define IDC_FI_PAGES 5809
#define IDC_FI_RESOLUTION 5810
#define IDC_FI_ASPECT 5811
#define IDC_FI_HEADER 5812

// dialog 103
#define IDC_UF_FORMAT 561
// The width, height and bits ids repeat numbers of dialog 96. They do not clash, because a control
// id is looked up within its own dialog window.
#define IDC_UF_WIDTH 5803
#define IDC_UF_HEIGHT 5804
#define IDC_UF_BITS 5805
#define IDC_UF_XRES 563
#define IDC_UF_YRES 564
#define IDC_UF_OFFSET 562
#define IDC_UF_TOPLEFT 565
#define IDC_UF_RGB 566
#define IDC_UF_WHITEONBLACK 567
#define IDC_UF_LSB 568
