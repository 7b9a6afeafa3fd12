// Resource ids and tables of the main program.
#pragma once

#include "pm/resource.h"

// Names the numbers that tie the main program's windows and menu to the code handling them. The
// layouts in quillmar_res.cpp spell the dialog control ids as literals but use the menu names, so
// changing a CMD_ or IDC_ value here means changing the literal and the help subtable as well.
extern const PMRES_PROGRAM resQuillmar;

#define DLG_MAIN 1
#define MENU_MAIN 1
#define STR_APPTITLE 1
#define PTR_PROGRAM 1
#define HELPTABLE_MAIN 1000

// main dialog commands
#define CMD_COPY 10
#define CMD_FAX 11
#define CMD_SCANTOFILE 12
#define CMD_PRINTFILE 13
#define CMD_PRINTER 14
#define CMD_STOP 15
#define CMD_FAXFILE 16
#define CMD_PREVIEW 17
#define CMD_SCANVIEW 18
#define CMD_RESET 902

// main dialog controls
#define IDC_COPIES 150
#define IDC_COLLATE 151
#define IDC_BRIGHTSPIN 120
#define IDC_CONTRASTSPIN 121
#define IDC_BRIGHTSLIDER 123
#define IDC_CONTRASTSLIDER 124
#define IDC_STATUSLINE 125
// Laid out as a plain text control, not as a slider or other bar class.
#define IDC_PROGRESSBAR 126
#define IDC_INFOLINE 580
#define IDC_TWOSIDEDSCAN 215
#define IDC_TWOSIDEDPRINT 216
#define IDC_JT_AUTOMATIC 461
#define IDC_JT_COPY 462
#define IDC_JT_FAX 463
#define IDC_JT_FILE 464
#define IDC_JT_USER 465
#define IDC_JT_VIEW 466

// menu 1
#define IDM_FILE 319
// A menu item despite its prefix: it is File, Open in the main menu.
#define CMD_OPENFILE 299
#define IDM_DELETE 307
#define IDM_LOG 360
#define IDM_VIEWLOG 218
#define IDM_LOGNOTE 217
#define IDM_SETTINGS 400
#define IDM_DEFAULTJOBS 407
#define IDM_ALLJOBS 401
#define IDM_COPYING 402
#define IDM_FAXING 403
#define IDM_SCANTOFILE 404
#define IDM_USER 405
#define IDM_VIEWING 406
#define IDM_GENERAL 410
// Separate from the Reset button's CMD_RESET (902), though both share a help panel.
#define IDM_RESET 308
#define IDM_VIEWERSETTINGS 315
#define IDM_VIEWER 316
#define IDM_HELP 600
#define IDM_HELPHELP 601
#define IDM_ABOUT 602
#define IDM_LEADVERSION 603
