// The job-type settings dialogs: All Jobs (106) and one per job type
// (Copying 107, Faxing 108, Scans to File 110, User 111, Scans to Screen
// 112).  Each is run modally with &settingsLive as its parameter and
// writes into settingsLive.
#pragma once

#include "base/os2def.h"
#include "pm/pm.h"
#include "copier/settings.h"

#define DLG_ALLJOBSETTINGS 106
#define DLG_COPYSETTINGS 107
#define DLG_FAXSETTINGS 108
#define DLG_FILESETTINGS 110
#define DLG_USERSETTINGS 111
#define DLG_VIEWSETTINGS 112

// The buttons of the family (General Settings has them too).
#define DID_OKTHISJOB 1
#define CMD_OKALLJOBS 901
#define CMD_SETRESET 902
#define CMD_CHANGEPRINTER 14

// ---- All Jobs (106) ----
#define DID_ALLCOPIES 150
#define DID_ALLCOLLATE 151
#define DID_ALLTWOSIDEDSCAN 163
#define DID_ALLTWOSIDEDPRINT 164
#define DID_ALLNEGATIVE 152
#define DID_ALLMIRROR 153
#define DID_ALLPRESET1 180       // 180..183
#define DID_SAMESCANAREA 177
#define DID_ALLSCANAREA 139

// ---- the job-type dialogs: the shared negative and mirror boxes ----
#define DID_SETNEGATIVE 152
#define DID_SETMIRROR 153
// Scans to File only.
#define DID_SAVETYPE 175
#define DID_SAVEPATH 176
#define DID_SAVEAPPEND 159

// Control ids of one job-type dialog; 0 for a control it does not have.
struct JOBSETDLGIDS {
    USHORT idXRes, idYRes, idImageType;
    USHORT idWidthPct, idLengthPct, idWidthEqLength;
    USHORT idBrightness, idContrast, idScanArea;
    USHORT idNegative, idMirror;
    USHORT idForceLogNote, idPostToLog;
    USHORT idPrinterText, idChange, idPcl5;
};
extern const JOBSETDLGIDS idsCopySettings, idsFaxSettings, idsFileSettings, idsUserSettings, idsViewSettings;

MRESULT EXPENTRY AllJobsSettingsDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY CopyingSettingsDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY FaxSettingsDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY FileSettingsDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY UserSettingsDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY ViewSettingsDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

void FillAllJobsSettingsDlg(HWND hwnd, const SETTINGS *ps);
void ReadAllJobsSettingsDlg(HWND hwnd);
void FillCopyingSettingsDlg(HWND hwnd, const SETTINGS *ps);
void ReadCopyingSettingsDlg(HWND hwnd);
void FillFaxSettingsDlg(HWND hwnd, const SETTINGS *ps);
void ReadFaxSettingsDlg(HWND hwnd);
void FillFileSettingsDlg(HWND hwnd, const SETTINGS *ps);
void ReadFileSettingsDlg(HWND hwnd);
void FillUserSettingsDlg(HWND hwnd, const SETTINGS *ps);
void ReadUserSettingsDlg(HWND hwnd);
void FillViewSettingsDlg(HWND hwnd, const SETTINGS *ps);
void ReadViewSettingsDlg(HWND hwnd);

// ---- shared by every settings dialog ----
// "Change the default settings?"; TRUE on Yes.
BOOL AskChangeDefaults(HWND hwndDlg);
// Writes settingsLive to the settings file and takes it as the saved
// defaults, whether or not the file could be written.
void StoreAsDefaults(HWND hwndDlg);
// Reads a spin button's last valid value, held within lMin..lMax.
LONG QuerySpinClamped(HWND hwndDlg, ULONG id, LONG lMin, LONG lMax);
void SetSpin(HWND hwndDlg, ULONG id, LONG lMin, LONG lMax, LONG lValue);
ULONG QueryCheckBox(HWND hwndDlg, ULONG id);
void SetCheckBox(HWND hwndDlg, ULONG id, ULONG fChecked);
// The selected row of a list, or LIT_NONE.
LONG QueryListRow(HWND hwndDlg, ULONG id);

typedef void (*PFNFILLSETDLG)(HWND, const SETTINGS *);
typedef void (*PFNREADSETDLG)(HWND);
// The life cycle every dialog of the family shares: OK This Job reads and
// closes, OK All Jobs also offers to store the defaults, Reset fills with
// the built-in settings, Cancel closes; the rest goes to WinDefDlgProc.
MRESULT SettingsFamilyProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, PFNFILLSETDLG pfnFill,
                           PFNREADSETDLG pfnRead);
