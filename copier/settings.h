// The settings record and the settings file "Quillmar.INI".
//
// The file is the record written byte for byte: no header, no version, no
// checksum.  Every layout below is fixed; the static_asserts in settings.cpp
// pin each offset.
#pragma once

#include "base/os2def.h"

#define JT_AUTOMATIC 461
#define JT_COPY 462
#define JT_FAX 463
#define JT_FILE 464
#define JT_USER 465
#define JT_VIEW 466

#define SETTINGS_FILE "Quillmar.INI"
#define SETTINGS_SIZE 780

#pragma pack(push, 1)

struct SCANBLOCK {               // 22 bytes, opens every job block
    USHORT usXRes;               // dpi, a value of aResolutions
    USHORT usYRes;
    USHORT usWidthPct;           // reduce/enlarge, 25..400
    USHORT usLengthPct;
    ULONG fWidthEqLength;        // "W=L"
    SHORT sBrightness;           // -127..127
    SHORT sContrast;
    USHORT usImageType;          // row of aImageTypes
    USHORT usScanArea;           // row of aPaperSizes
    USHORT usBitsPerPixel;       // belongs to the image type
};

struct CURRENTBLOCK {            // 142 bytes at 43: working copy of the job type's block
    SCANBLOCK scan;
    ULONG fForceLogNote;
    ULONG fPostToLog;
    ULONG pPrinter;              // printer role (PRN_*) in memory; 0 in the file
    CHAR szQueue[16];            // queue name followed by ";"
    CHAR szPrinterDesc[64];
    BYTE abReserved[16];
    ULONG fPcl5;
    ULONG fNegative;
    ULONG fMirror;
};

struct COPYBLOCK {               // 58 bytes at 205
    SCANBLOCK scan;
    ULONG fForceLogNote;
    ULONG fPostToLog;
    CHAR szQueue[16];
    ULONG fPcl5;
    ULONG fNegative;
    ULONG fMirror;
};

struct FAXBLOCK {                // 54 bytes at 263: a fax queue has no PCL5 mode
    SCANBLOCK scan;
    ULONG fForceLogNote;
    ULONG fPostToLog;
    CHAR szQueue[16];
    ULONG fNegative;
    ULONG fMirror;
};

struct FILEBLOCK {               // 26 bytes at 317
    SCANBLOCK scan;
    ULONG fPcl5;
};

struct USERBLOCK {               // 50 bytes at 343
    SCANBLOCK scan;
    ULONG fForceLogNote;
    ULONG fPostToLog;
    CHAR szQueue[16];
    ULONG fPcl5;
};

struct VIEWBLOCK {               // 50 bytes at 393
    SCANBLOCK scan;
    CHAR szQueue[16];
    ULONG fPcl5;
    BYTE abReserved[8];          // carries "PCL5    " in the built-in record
};

struct SETTINGS {                // 780 bytes
    ULONG fFirstRun;
    ULONG fMiniWindow;
    USHORT usJobType;
    USHORT usDefaultJobType;
    CHAR szScanner[16];
    ULONG fSameScanArea;
    USHORT usScanAreaAll;
    ULONG ulReserved1;
    BYTE abReserved1[5];
    CURRENTBLOCK cur;
    USHORT usCopies;
    USHORT usReserved2;
    ULONG fCollate;
    ULONG fNegativeOther;
    ULONG fMirrorOther;
    ULONG fScanOptionB;
    COPYBLOCK copy;
    FAXBLOCK fax;
    FILEBLOCK file;
    USERBLOCK user;
    VIEWBLOCK view;
    CHAR szSavePath[260];
    ULONG fAppend;
    ULONG fTwoSidedScan;
    ULONG fTwoSidedPrint;
    USHORT ausPresets[4];
    USHORT usReserved3;
    USHORT usSaveFormat;
    USHORT usViewerHeight;
    USHORT usViewerWidth;
    USHORT usViewerX;
    USHORT usViewerY;
    ULONG fViewerWidthFromPaper;
    USHORT usDither;
    ULONG fPaintWhileLoading;
    LONG lMiniX;
    LONG lMiniY;
    USHORT usViewMode;
    USHORT usUserPaperWidth;
    USHORT usUserPaperLength;
    CHAR szUserPaperName[17];
    ULONG ulReserved4;
};

#pragma pack(pop)

static_assert(sizeof(SCANBLOCK) == 22);
static_assert(sizeof(CURRENTBLOCK) == 142);
static_assert(sizeof(COPYBLOCK) == 58);
static_assert(sizeof(FAXBLOCK) == 54);
static_assert(sizeof(FILEBLOCK) == 26);
static_assert(sizeof(USERBLOCK) == 50);
static_assert(sizeof(VIEWBLOCK) == 50);
static_assert(sizeof(SETTINGS) == SETTINGS_SIZE);

extern const SETTINGS settingsBuiltIn;
extern SETTINGS settingsSaved;
extern SETTINGS settingsLive;

// Set by LoadSettings when the user answered No to replacing a settings
// file of another layout, or to creating a missing one: the file stays as
// the user chose to keep it (or absent) until a settings dialog saves.
extern BOOL fSettingsFileKept;
int LoadSettings(HWND hwndOwner);
int SaveSettings(HWND hwndOwner, const SETTINGS *pSettings);
void ApplyJobTypeSettings(void);

// Settings read from a file are taken as they are; these keep every use of
// a row number or text inside its table or field.
void SanitizeLoadedSettings(SETTINGS *pSettings);
