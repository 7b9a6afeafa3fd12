// Device-context types shared by the gpi layer (which owns every HDC) and
// the spooler layer (which supplies printer device contexts).
#pragma once

#include "base/os2def.h"

// DevOpenDC types
#define OD_QUEUED 2
#define OD_DIRECT 5
#define OD_INFO 6
#define OD_METAFILE 7
#define OD_MEMORY 8
#define OD_METAFILE_NOQUERY 9

// DevEscape codes and results
#define DEVESC_QUERYESCSUPPORT 0
#define DEVESC_GETSCALINGFACTOR 1
#define DEVESC_STARTDOC 8150
#define DEVESC_ENDDOC 8151
#define DEVESC_NEXTBAND 8152
#define DEVESC_ABORTDOC 8153
#define DEVESC_NEWFRAME 16300
#define DEVESC_DRAFTMODE 16301
#define DEVESC_FLUSHOUTPUT 16302
#define DEVESC_RAWDATA 16303

#define DEV_ERROR 0
#define DEV_OK 1
#define DEV_PROB_HUGE 2
#define DEV_BAD_PARAMETERS 3
#define DEV_NOT_SUPPORTED 0x59

#define DQHC_ERROR (-1)
#define HCAPS_CURRENT 1
#define HCAPS_SELECTABLE 2

// DevQueryCaps indices (the ones the program asks for, and the usual neighbours)
#define CAPS_FAMILY 0
#define CAPS_IO_CAPS 1
#define CAPS_TECHNOLOGY 2
#define CAPS_DRIVER_VERSION 3
#define CAPS_HEIGHT 4
#define CAPS_WIDTH 5
#define CAPS_HEIGHT_IN_CHARS 6
#define CAPS_WIDTH_IN_CHARS 7
#define CAPS_VERTICAL_RESOLUTION 8
#define CAPS_HORIZONTAL_RESOLUTION 9
#define CAPS_COLOR_PLANES 12
#define CAPS_COLOR_BITCOUNT 13
#define CAPS_COLOR_TABLE_SUPPORT 14

// DevPostDeviceModes options
#define DPDM_POSTJOBPROP 0
#define DPDM_CHANGEPROP 1
#define DPDM_QUERYJOBPROP 2

struct DRIVDATA {
    LONG cb;                 // size of the whole block
    LONG lVersion;
    CHAR szDeviceName[32];
    CHAR abGeneralData[1];   // driver's own bytes follow
};
typedef DRIVDATA *PDRIVDATA;

struct DEVOPENSTRUC {
    PSZ pszLogAddress;       // queue name (OD_QUEUED / OD_INFO)
    PSZ pszDriverName;       // DRIVER part of DRIVER.DEVICE
    PDRIVDATA pdriv;         // job properties
    PSZ pszDataType;         // "PM_Q_STD" or "PM_Q_RAW"
    PSZ pszComment;          // document name
    PSZ pszQueueProcName;
    PSZ pszQueueProcParams;  // "COP=n" and friends
    PSZ pszSpoolerParams;
    PSZ pszNetworkParams;
};
typedef DEVOPENSTRUC *PDEVOPENSTRUC;
typedef PSZ *PDEVOPENDATA;

struct HCINFO {              // one form, 68 bytes
    CHAR szFormname[32];
    LONG cx;                 // millimetres
    LONG cy;
    LONG xLeftClip;          // printable area, millimetres
    LONG yBottomClip;
    LONG xRightClip;
    LONG yTopClip;
    LONG xPels;              // printable area in device pels
    LONG yPels;
    LONG flAttributes;       // HCAPS_*
};
typedef HCINFO *PHCINFO;
static_assert(sizeof(HCINFO) == 68, "HCINFO is 68 bytes");
