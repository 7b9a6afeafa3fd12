// The main dialog's controls, its settings panel and the routines that set
// them up and switch them between idle and busy.
#pragma once

#include "base/os2def.h"
#include "pm/pm.h"
#include "copier/panel.h"

// ---- command ids of the main dialog (buttons, menu 1, system menu) ----
#include "resources/quillmar_res.h"
#define CMD_RESET 902
#define CMD_OPENFILE 299
#define CMD_DELETEFILES 307
#define CMD_RESETSETTINGS 308
#define CMD_VIEWERSETTINGS 315
#define CMD_OPENVIEWER 316
#define CMD_LOGNOTE 217
#define CMD_VIEWLOG 218
#define CMD_ALLJOBSETTINGS 401
#define CMD_COPYSETTINGS 402
#define CMD_FAXSETTINGS 403
#define CMD_FILESETTINGS 404
#define CMD_USERSETTINGS 405
#define CMD_VIEWSETTINGS 406
#define CMD_GENERALSETTINGS 410
#define CMD_HELP 601
#define CMD_ABOUT 602
#define CMD_LEADVERSION 603

// submenus of menu 1
#define MID_FILE 319
#define MID_LOG 360
#define MID_SETTINGS 400
#define MID_JOBSETTINGS 407
#define MID_HELP 600

// ---- main dialog (dialog 1) controls ----
#define DID_COPIES 150
#define DID_COLLATE 151
#define DID_BRIGHTSPIN 120
#define DID_CONTRASTSPIN 121
#define DID_BRIGHTSLIDER 123
#define DID_CONTRASTSLIDER 124
#define DID_TWOSIDEDSCAN 215
#define DID_TWOSIDEDPRINT 216
#define DID_JOBTYPEFIRST 461   // JT_AUTOMATIC .. JT_VIEW
#define DID_JOBTYPELAST 466

// ---- dialog 102, "LEAD DLL Version" ----
#define DLG_LEADVERSION 102
#define DID_LEADPRODUCT 220
#define DID_LEADEDITION 221
#define DID_LEADVERSION 222
#define DID_LEADDATE 223
#define DID_LEADTIME 224

#define SAVEDIR_MAX 260

extern BOOL fMainDlgReady;
extern BOOL fBrightnessArmSet;
extern BOOL fContrastArmSet;
// Set while FillMainDlg writes the controls: their echoes change nothing.
extern BOOL fFillingControls;
extern CHAR szSaveDir[SAVEDIR_MAX];

void InitMainControls(HWND hwnd);
void FillMainDlg(HWND hwnd);
void EnableJobControls(HWND hwnd, BOOL fIdle, ULONG ulUnused);
void EnableSettingsControls(HWND hwnd, BOOL fEnable);
void EnablePrintButtons(HWND hwnd, BOOL fEnable);
void EnableFaxButton(HWND hwnd, BOOL fEnable);
ULONG BrightnessToSliderIndex(SHORT sValue);
void SetBrightnessSliders(HWND hwnd);
// Puts a slider's arm (123 or 124) at the position of a value.
void MoveSliderArm(HWND hwnd, ULONG idSlider, SHORT sValue);
void SetSettingsSummary(HWND hwnd);
void AddAboutToSysMenu(HWND hwnd);
MRESULT EXPENTRY LeadVersionDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// The enabling and visibility that a job type gives the controls: the
// panel, the brightness, contrast and Printer controls, "PCL5+" and
// "Append to file".
void ShowJobTypeControls(HWND hwnd, USHORT usJobType);

// The job start lives with the job record.
#include "copier/job.h"
