// The OS/2 spooler and profile calls the program uses: queue enumeration and
// query, printer query, the default queue, and job properties.  Printer
// device contexts themselves are opened through gpi's DevOpenDC.
#pragma once

#include "base/os2def.h"
#include "gpi/devtypes.h"

typedef ULONG SPLERR;
typedef LHANDLE HINI;

#define HINI_PROFILE ((HINI)0)
#define HINI_USERPROFILE ((HINI)-1)
#define HINI_SYSTEMPROFILE ((HINI)-2)

// Return codes of the Spl* calls.
#ifndef NO_ERROR
#define NO_ERROR 0
#endif
#ifndef ERROR_NOT_ENOUGH_MEMORY
#define ERROR_NOT_ENOUGH_MEMORY 8
#endif
#ifndef ERROR_INVALID_PARAMETER
#define ERROR_INVALID_PARAMETER 87
#endif
#ifndef ERROR_INVALID_LEVEL
#define ERROR_INVALID_LEVEL 124
#endif
#ifndef ERROR_MORE_DATA
#define ERROR_MORE_DATA 234
#endif
#define NERR_BufTooSmall 2123
#define NERR_QNotFound 2150
#define NERR_DestNotFound 2152
#define NERR_SpoolerNotLoaded 2161

// Last errors (WinGetLastError) the layer leaves when a call fails.
#define PMERR_SPL_DRIVER_ERROR 0x4001
#define PMERR_SPL_DEVICE_ERROR 0x4002
#define PMERR_SPL_QUEUE_ERROR 0x4004
#define PMERR_SPL_SPOOLER_NOT_INSTALLED 0x4009
#define PMERR_SPL_INV_DATATYPE 0x400F
#define PMERR_SPL_PRINTER_NOT_FOUND 0x4022
#define PMERR_SPL_QUEUE_NOT_FOUND 0x4024

// DevPostDeviceModes results besides DEV_OK and the size query.
#define DPDM_ERROR (-1)
#define DPDM_NONE 0

// Queue status and type bits (PRQINFO3 fsStatus / fsType).
#define PRQ_ACTIVE 0x0000
#define PRQ3_TYPE_RAW 0x0001
#define PRD_ACTIVE 0x0000

// Longest queue name the layer hands out; longer names get a short alias
// (it must fit PRINTERINFO's szQueue[10] and a port name of 8 characters).
#define QM_MAXQUEUENAME 8

struct PRQINFO3 {
    PSZ pszName;
    USHORT uPriority;
    USHORT uStartTime;
    USHORT uUntilTime;
    USHORT fsType;
    PSZ pszSepFile;
    PSZ pszPrProc;
    PSZ pszParms;
    PSZ pszComment;      // the queue's description
    USHORT fsStatus;
    USHORT cJobs;
    PSZ pszPrinters;     // its printer ("," between several; always one here)
    PSZ pszDriverName;   // DRIVER.DEVICE
    PDRIVDATA pDriverData;  // default job properties
};
typedef PRQINFO3 *PPRQINFO3;

struct PRDINFO3 {
    PSZ pszPrinterName;
    PSZ pszUserName;
    PSZ pszLogAddr;      // the port the printer is attached to
    USHORT uJobId;
    USHORT fsStatus;
    PSZ pszStatus;
    PSZ pszComment;
    PSZ pszDrivers;
    USHORT time;
    USHORT usTimeOut;
};
typedef PRDINFO3 *PPRDINFO3;

// Level 3 only.  With a buffer too small for anything (cbBuf 0 included) the
// calls answer NERR_BufTooSmall with *pcbNeeded (and *pcTotal) set;
// SplEnumQueue answers ERROR_MORE_DATA when only part of the queues fit.
SPLERR SplEnumQueue(PCSZ pszComputerName, ULONG ulLevel, PVOID pBuf, ULONG cbBuf,
                    PULONG pcReturned, PULONG pcTotal, PULONG pcbNeeded, PVOID pReserved);
SPLERR SplQueryQueue(PCSZ pszComputerName, PCSZ pszQueueName, ULONG ulLevel, PVOID pBuf,
                     ULONG cbBuf, PULONG pcbNeeded);
SPLERR SplQueryDevice(PCSZ pszComputerName, PCSZ pszPrintDeviceName, ULONG ulLevel,
                      PVOID pBuf, ULONG cbBuf, PULONG pcbNeeded);

// Only application "PM_SPOOLER" key "QUEUE" of the system profile is known:
// the default queue as "NAME;".  Returns the bytes copied including the NUL
// (0 when nothing was found and there is no default text); cut to fit.
ULONG PrfQueryProfileString(HINI hini, PCSZ pszApp, PCSZ pszKey, PCSZ pszDefault,
                            PVOID pBuffer, ULONG cchBufferMax);

// With pdrivDriverData NULL: the size of the job-properties block.
// DPDM_QUERYJOBPROP fills the block with the queue's defaults;
// DPDM_POSTJOBPROP lets the user edit it (OK and Cancel both give DEV_OK).
// pszName is the printer (PRQINFO3 pszPrinters).
LONG DevPostDeviceModes(HAB hab, PDRIVDATA pdrivDriverData, PCSZ pszDriverName,
                        PCSZ pszDeviceName, PCSZ pszName, ULONG flOptions);
