// Kernel services with the OS/2 calling conventions: files and devices by
// OS/2 path, directories, extended attributes, drives, threads, time,
// memory with sub-allocation, and modules.  Every call returns an OS/2
// return code (NO_ERROR = 0) and never throws.
//
// OS/2 paths ("C:\SCANS\Quill001.TIF") are translated at this edge through
// the drive map of the platform configuration (dos/config.h); see
// dos/path.h for the translation rules.
#pragma once

#include "base/os2def.h"
#include "dos/path.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// Pointer-wide thread argument: the program hands a record's address to its
// worker threads, which does not fit the 32-bit ULONG of the original.
typedef uintptr_t ULONG_PTR;

typedef void **PPVOID;
typedef ULONG HDIR;
typedef HDIR *PHDIR;
typedef void (*PFN)(void);
typedef PFN *PPFN;
typedef void (*PFNTHREAD)(ULONG_PTR ulThreadArg);

// ---- Return codes --------------------------------------------------------
#define NO_ERROR 0
#define ERROR_INVALID_FUNCTION 1
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_TOO_MANY_OPEN_FILES 4
#define ERROR_ACCESS_DENIED 5
#define ERROR_INVALID_HANDLE 6
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_INVALID_ACCESS 12
#define ERROR_INVALID_DATA 13
#define ERROR_INVALID_DRIVE 15
#define ERROR_CURRENT_DIRECTORY 16
#define ERROR_NOT_SAME_DEVICE 17
#define ERROR_NO_MORE_FILES 18
#define ERROR_WRITE_PROTECT 19
#define ERROR_NOT_READY 21
#define ERROR_WRITE_FAULT 29
#define ERROR_READ_FAULT 30
#define ERROR_GEN_FAILURE 31
#define ERROR_SHARING_VIOLATION 32
#define ERROR_LOCK_VIOLATION 33
#define ERROR_HANDLE_EOF 38
#define ERROR_HANDLE_DISK_FULL 39
#define ERROR_NOT_SUPPORTED 50
#define ERROR_FILE_EXISTS 80
#define ERROR_CANNOT_MAKE 82
#define ERROR_INVALID_PARAMETER 87
#define ERROR_BROKEN_PIPE 109
#define ERROR_OPEN_FAILED 110
#define ERROR_BUFFER_OVERFLOW 111
#define ERROR_DISK_FULL 112
#define ERROR_INVALID_NAME 123
#define ERROR_INVALID_LEVEL 124
#define ERROR_MOD_NOT_FOUND 126
#define ERROR_PROC_NOT_FOUND 127
#define ERROR_NEGATIVE_SEEK 131
#define ERROR_SEEK_ON_DEVICE 132
#define ERROR_DIR_NOT_EMPTY 145
#define ERROR_ALREADY_EXISTS 183
#define ERROR_FILENAME_EXCED_RANGE 206
#define ERROR_MORE_DATA 234
#define ERROR_INVALID_EA_NAME 254
#define ERROR_EA_LIST_INCONSISTENT 255
#define ERROR_EAS_DIDNT_FIT 275
#define ERROR_EAS_NOT_SUPPORTED 282
#define ERROR_THREAD_NOT_TERMINATED 294
#define ERROR_INVALID_THREADID 309
#define ERROR_DOSSUB_SHRINK 310
#define ERROR_DOSSUB_NOMEM 311
#define ERROR_DOSSUB_OVERLAP 312
#define ERROR_DOSSUB_BADSIZE 313
#define ERROR_DOSSUB_BADFLAG 314
#define ERROR_DOSSUB_BADSELECTOR 315
#define ERROR_INVALID_ADDRESS 487

// ---- DosOpen ---------------------------------------------------------------
#define OPEN_ACTION_FAIL_IF_EXISTS 0x0000
#define OPEN_ACTION_OPEN_IF_EXISTS 0x0001
#define OPEN_ACTION_REPLACE_IF_EXISTS 0x0002
#define OPEN_ACTION_FAIL_IF_NEW 0x0000
#define OPEN_ACTION_CREATE_IF_NEW 0x0010

#define OPEN_ACCESS_READONLY 0x0000
#define OPEN_ACCESS_WRITEONLY 0x0001
#define OPEN_ACCESS_READWRITE 0x0002
#define OPEN_SHARE_DENYREADWRITE 0x0010
#define OPEN_SHARE_DENYWRITE 0x0020
#define OPEN_SHARE_DENYREAD 0x0030
#define OPEN_SHARE_DENYNONE 0x0040
#define OPEN_FLAGS_NOINHERIT 0x0080
#define OPEN_FLAGS_NO_LOCALITY 0x0000
#define OPEN_FLAGS_SEQUENTIAL 0x0100
#define OPEN_FLAGS_RANDOM 0x0200
#define OPEN_FLAGS_RANDOMSEQUENTIAL 0x0300
#define OPEN_FLAGS_NO_CACHE 0x1000
#define OPEN_FLAGS_FAIL_ON_ERROR 0x2000
#define OPEN_FLAGS_WRITE_THROUGH 0x4000
#define OPEN_FLAGS_DASD 0x8000
#define OPEN_FLAGS_NONSPOOLED 0x00040000

// Action reported by DosOpen
#define FILE_EXISTED 0x0001
#define FILE_CREATED 0x0002
#define FILE_TRUNCATED 0x0003

// File attributes
#define FILE_NORMAL 0x0000
#define FILE_READONLY 0x0001
#define FILE_HIDDEN 0x0002
#define FILE_SYSTEM 0x0004
#define FILE_DIRECTORY 0x0010
#define FILE_ARCHIVED 0x0020
#define MUST_HAVE_READONLY (FILE_READONLY << 8)
#define MUST_HAVE_HIDDEN (FILE_HIDDEN << 8)
#define MUST_HAVE_SYSTEM (FILE_SYSTEM << 8)
#define MUST_HAVE_DIRECTORY (FILE_DIRECTORY << 8)
#define MUST_HAVE_ARCHIVED (FILE_ARCHIVED << 8)

// DosSetFilePtr
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

// DosCopy
#define DCPY_EXISTING 0x0001
#define DCPY_APPEND 0x0002
#define DCPY_FAILEAS 0x0004

// Information levels
#define FIL_STANDARD 1
#define FIL_QUERYEASIZE 2
#define FIL_QUERYEASFROMLIST 3
#define FIL_QUERYFULLNAME 5
#define DSPI_WRTTHRU 0x0010

#define FSIL_ALLOC 1
#define FSIL_VOLSER 2

// DosFindFirst handles
#define HDIR_SYSTEM ((HDIR)1)
#define HDIR_CREATE ((HDIR)0xFFFFFFFF)

// DosError
#define FERR_DISABLEHARDERR 0x0000
#define FERR_ENABLEHARDERR 0x0001
#define FERR_ENABLEEXCEPTION 0x0000
#define FERR_DISABLEEXCEPTION 0x0002

// DosQuerySysInfo
#define QSV_MAX_PATH_LENGTH 1
#define QSV_MAX_TEXT_SESSIONS 2
#define QSV_MAX_PM_SESSIONS 3
#define QSV_MAX_VDM_SESSIONS 4
#define QSV_BOOT_DRIVE 5
#define QSV_DYN_PRI_VARIATION 6
#define QSV_MAX_WAIT 7
#define QSV_MIN_SLICE 8
#define QSV_MAX_SLICE 9
#define QSV_PAGE_SIZE 10
#define QSV_VERSION_MAJOR 11
#define QSV_VERSION_MINOR 12
#define QSV_VERSION_REVISION 13
#define QSV_MS_COUNT 14
#define QSV_TIME_LOW 15
#define QSV_TIME_HIGH 16
#define QSV_TOTPHYSMEM 17
#define QSV_TOTRESMEM 18
#define QSV_TOTAVAILMEM 19
#define QSV_MAXPRMEM 20
#define QSV_MAXSHMEM 21
#define QSV_TIMER_INTERVAL 22
#define QSV_MAX_COMP_LENGTH 23
#define QSV_FOREGROUND_FS_SESSION 24
#define QSV_FOREGROUND_PROCESS 25
#define QSV_NUMPROCESSORS 26
#define QSV_MAX QSV_NUMPROCESSORS

// Threads
#define CREATE_READY 0
#define CREATE_SUSPENDED 1
#define STACK_SPARSE 0
#define STACK_COMMITTED 2
#define DCWW_WAIT 0
#define DCWW_NOWAIT 1
#define EXIT_THREAD 0
#define EXIT_PROCESS 1

// Memory
#define PAG_READ 0x00000001
#define PAG_WRITE 0x00000002
#define PAG_EXECUTE 0x00000004
#define PAG_GUARD 0x00000008
#define PAG_COMMIT 0x00000010
#define PAG_DECOMMIT 0x00000020
#define OBJ_TILE 0x00000040
#define OBJ_PROTECTED 0x00000080
#define OBJ_GETTABLE 0x00000100
#define OBJ_GIVEABLE 0x00000200
#define PAG_DEFAULT 0x00000400
#define OBJ_ANY 0x00000400
#define PAG_SHARED 0x00002000
#define PAG_FREE 0x00004000
#define PAG_BASE 0x00010000
#define fPERM (PAG_EXECUTE | PAG_READ | PAG_WRITE)
#define fSHARE (OBJ_GETTABLE | OBJ_GIVEABLE)
#define fALLOC (OBJ_TILE | PAG_COMMIT | fPERM)
#define fALLOCSHR (OBJ_TILE | PAG_COMMIT | fSHARE | fPERM)
#define DOSSUB_INIT 0x01
#define DOSSUB_GROW 0x02
#define DOSSUB_SPARSE_OBJ 0x04
#define DOSSUB_SERIALIZE 0x08

// Extended attribute value types
#define EAT_BINARY 0xFFFE
#define EAT_ASCII 0xFFFD
#define EAT_BITMAP 0xFFFB
#define EAT_METAFILE 0xFFFA
#define EAT_ICON 0xFFF9
#define EAT_EA 0xFFEE
#define EAT_MVMT 0xFFDF
#define EAT_MVST 0xFFDE
#define EAT_ASN1 0xFFDD
#define FEA_NEEDEA 0x80

// ---- Records (byte layout as OS/2 has it) ------------------------------------
#pragma pack(push, 1)

struct FDATE {
    USHORT day : 5;
    USHORT month : 4;
    USHORT year : 7;  // since 1980
};
struct FTIME {
    USHORT twosecs : 5;
    USHORT minutes : 6;
    USHORT hours : 5;
};
typedef FDATE *PFDATE;
typedef FTIME *PFTIME;

struct FILESTATUS3 {
    FDATE fdateCreation;
    FTIME ftimeCreation;
    FDATE fdateLastAccess;
    FTIME ftimeLastAccess;
    FDATE fdateLastWrite;
    FTIME ftimeLastWrite;
    ULONG cbFile;
    ULONG cbFileAlloc;
    ULONG attrFile;
};
typedef FILESTATUS3 *PFILESTATUS3;
static_assert(sizeof(FILESTATUS3) == 24);

struct FILEFINDBUF3 {
    ULONG oNextEntryOffset;
    FDATE fdateCreation;
    FTIME ftimeCreation;
    FDATE fdateLastAccess;
    FTIME ftimeLastAccess;
    FDATE fdateLastWrite;
    FTIME ftimeLastWrite;
    ULONG cbFile;
    ULONG cbFileAlloc;
    ULONG attrFile;
    UCHAR cchName;
    CHAR achName[CCHMAXPATHCOMP];
};
typedef FILEFINDBUF3 *PFILEFINDBUF3;

struct FSALLOCATE {
    ULONG idFileSystem;
    ULONG cSectorUnit;
    ULONG cUnit;
    ULONG cUnitAvail;
    USHORT cbSector;
};
typedef FSALLOCATE *PFSALLOCATE;
static_assert(sizeof(FSALLOCATE) == 18);

struct VOLUMELABEL {
    BYTE cch;
    CHAR szVolLabel[12];
};
struct FSINFO {
    FDATE fdateCreation;
    FTIME ftimeCreation;
    VOLUMELABEL vol;
};
typedef FSINFO *PFSINFO;

struct DATETIME {
    UCHAR hours;
    UCHAR minutes;
    UCHAR seconds;
    UCHAR hundredths;
    UCHAR day;
    UCHAR month;
    USHORT year;
    SHORT timezone;  // minutes from UTC (west positive), as OS/2 counts
    UCHAR weekday;   // 0 = Sunday
};
typedef DATETIME *PDATETIME;
static_assert(sizeof(DATETIME) == 11);

// Extended attributes.  A GEA2 names an attribute to read; an FEA2 carries
// a name and its value (the value follows the name's terminating NUL).
struct GEA2 {
    ULONG oNextEntryOffset;
    BYTE cbName;
    CHAR szName[1];
};
typedef GEA2 *PGEA2;
struct GEA2LIST {
    ULONG cbList;
    GEA2 list[1];
};
typedef GEA2LIST *PGEA2LIST;
struct FEA2 {
    ULONG oNextEntryOffset;
    BYTE fEA;
    BYTE cbName;
    USHORT cbValue;
    CHAR szName[1];
};
typedef FEA2 *PFEA2;
struct FEA2LIST {
    ULONG cbList;
    FEA2 list[1];
};
typedef FEA2LIST *PFEA2LIST;
struct EAOP2 {
    PGEA2LIST fpGEA2List;
    PFEA2LIST fpFEA2List;
    ULONG oError;
};
typedef EAOP2 *PEAOP2;

#pragma pack(pop)

// ---- Files and devices ---------------------------------------------------------
// A bare name without drive or path ("HPDEMO", "LPT1", "LPT1:") is offered to
// the device providers (dos/device.h) before it is taken as a file name.
// Share modes are enforced between the handles of this process; between
// processes, two deny-read-write opens of one file exclude each other (the
// second gets ERROR_SHARING_VIOLATION until the first handle is closed or
// its process ends).  Handles 0, 1 and 2 are standard input, output and
// error.
APIRET DosOpen(PCSZ pszFileName, PHFILE phf, PULONG pulAction, ULONG cbFile, ULONG ulAttribute,
               ULONG fsOpenFlags, ULONG fsOpenMode, PEAOP2 peaop2);
APIRET DosRead(HFILE hf, PVOID pBuffer, ULONG cbRead, PULONG pcbActual);
APIRET DosWrite(HFILE hf, const void *pBuffer, ULONG cbWrite, PULONG pcbActual);
APIRET DosClose(HFILE hf);
APIRET DosSetFilePtr(HFILE hf, LONG ib, ULONG method, PULONG ibActual);
APIRET DosResetBuffer(HFILE hf);
APIRET DosSetFileSize(HFILE hf, ULONG cbSize);
APIRET DosQueryFileInfo(HFILE hf, ULONG ulInfoLevel, PVOID pInfo, ULONG cbInfoBuf);
APIRET DosSetFileInfo(HFILE hf, ULONG ulInfoLevel, PVOID pInfo, ULONG cbInfoBuf);

// ---- Paths -------------------------------------------------------------------------
// FIL_STANDARD: FILESTATUS3.  FIL_QUERYEASFROMLIST: pInfo is an EAOP2 whose
// GEA2 list names the attributes and whose FEA2 list (cbList = its buffer
// size on entry, the size used on return) receives them; a missing attribute
// comes back with cbValue 0, a list that does not fit gives
// ERROR_BUFFER_OVERFLOW.  FIL_QUERYFULLNAME: the full OS/2 name as text.
APIRET DosQueryPathInfo(PCSZ pszPathName, ULONG ulInfoLevel, PVOID pInfo, ULONG cbInfoBuf);
// FIL_STANDARD: attributes (and the last-write time when it is not zero);
// FIL_QUERYEASIZE: writes the FEA2 list of the EAOP2 (cbValue 0 removes).
APIRET DosSetPathInfo(PCSZ pszPathName, ULONG ulInfoLevel, PVOID pInfo, ULONG cbInfoBuf,
                      ULONG flOptions);
APIRET DosDelete(PCSZ pszFile);
// An existing directory as target means "into that directory, same name".
APIRET DosCopy(PCSZ pszSource, PCSZ pszTarget, ULONG ulOptions);
APIRET DosMove(PCSZ pszOld, PCSZ pszNew);
APIRET DosCreateDir(PCSZ pszDirName, PEAOP2 peaop2);
APIRET DosDeleteDir(PCSZ pszDirName);
// FIL_STANDARD only; "." and ".." are not reported.
APIRET DosFindFirst(PCSZ pszFileSpec, PHDIR phdir, ULONG flAttribute, PVOID pfindbuf, ULONG cbBuf,
                    PULONG pcFileNames, ULONG ulInfoLevel);
APIRET DosFindNext(HDIR hDir, PVOID pfindbuf, ULONG cbfindbuf, PULONG pcFilenames);
APIRET DosFindClose(HDIR hDir);

// ---- Drives and current directory -----------------------------------------------------
// Drive numbers count from 1 = A; 0 means the current drive.
APIRET DosQueryCurrentDisk(PULONG pdisknum, PULONG plogical);
APIRET DosSetDefaultDisk(ULONG disknum);
// The directory without drive and leading backslash ("" at the root).
APIRET DosQueryCurrentDir(ULONG disknum, PBYTE pBuf, PULONG pcbBuf);
APIRET DosSetCurrentDir(PCSZ pszDir);
// FSIL_ALLOC fills an FSALLOCATE from the drive's host file system; the
// counts are capped so that units x sectors x bytes fits in 32 bits.
APIRET DosQueryFSInfo(ULONG disknum, ULONG infolevel, PVOID pBuf, ULONG cbBuf);
APIRET DosQuerySysInfo(ULONG iStart, ULONG iLast, PVOID pBuf, ULONG cbBuf);
APIRET DosGetDateTime(PDATETIME pdt);
// Hard-error pop-ups do not exist here; accepted for the program's calls.
APIRET DosError(ULONG error);

// ---- Threads and time ---------------------------------------------------------------
// The stack size is accepted and ignored (host threads get the default).
APIRET DosCreateThread(PTID ptid, PFNTHREAD pfn, ULONG_PTR param, ULONG flag, ULONG cbStack);
// *ptid == 0 waits for any thread of DosCreateThread.
APIRET DosWaitThread(PTID ptid, ULONG option);
// EXIT_THREAD ends a DosCreateThread thread (unwinding its stack) or, on any
// other thread, the process; EXIT_PROCESS ends the process.
[[noreturn]] void DosExit(ULONG action, ULONG result);
APIRET DosSleep(ULONG msec);
APIRET DosBeep(ULONG frequency, ULONG duration);

// ---- Memory ---------------------------------------------------------------------------
APIRET DosAllocMem(PPVOID ppb, ULONG cb, ULONG flag);
APIRET DosAllocSharedMem(PPVOID ppb, PCSZ pszName, ULONG cb, ULONG flag);
APIRET DosFreeMem(PVOID pb);
APIRET DosQueryMem(PVOID pb, PULONG pcb, PULONG pFlag);
// Sub-allocation over a block of DosAllocMem/DosAllocSharedMem: always
// serialised; allocations are rounded to 8 bytes and never leave the range
// given to DosSubSetMem.  DosSubFreeMem takes the size that was allocated.
APIRET DosSubSetMem(PVOID pbBase, ULONG flag, ULONG cb);
APIRET DosSubAllocMem(PVOID pbBase, PPVOID ppb, ULONG cb);
APIRET DosSubFreeMem(PVOID pbBase, PVOID pb, ULONG cb);
APIRET DosSubUnsetMem(PVOID pbBase);

// ---- Modules ---------------------------------------------------------------------------
// Modules are the registered function tables below; "LEAD52", "lead52.dll"
// and "C:\QUILLMAR\LEAD52.DLL" all name the module LEAD52.
APIRET DosLoadModule(PSZ pszFailName, ULONG cbFailName, PCSZ pszModName, PHMODULE phmod);
// By name when pszName is given (exact, then without regard to case), else
// by ordinal (1 = the first export registered).
APIRET DosQueryProcAddr(HMODULE hmod, ULONG ordinal, PCSZ pszName, PPFN ppfn);
APIRET DosFreeModule(HMODULE hmod);

namespace dos {

using ModuleExports = std::vector<std::pair<std::string, void (*)()>>;
// Registers (or replaces) a module; names compare without regard to case.
void RegisterModule(const char *name, ModuleExports exports);
// Removes a module; handles loaded from it then fail with ERROR_INVALID_HANDLE
// and DosLoadModule reports ERROR_MOD_NOT_FOUND.
void UnregisterModule(const char *name);

// C stdio by OS/2 path (relative names against the current drive and
// directory, which start as the host's current directory).  On a path that
// cannot be translated returns nullptr with errno set.
FILE *DosFOpen(const char *os2Path, const char *mode);

// The one errno -> return code table of the layer.
APIRET ApiretFromErrno(int err);

}  // namespace dos

namespace dos {

// The host path of an OS/2 path ("" with *rc set when it cannot be
// translated); the file need not exist.
std::string HostPathOf(const char *os2Path, APIRET *rc = nullptr);

// True when two OS/2 paths name one file or folder: the same file on disk
// when both exist, else the same resolved name.
bool SamePath(const char *pszA, const char *pszB);

// Puts the complete file pszNew in place of pszTarget in one step: the
// target (or, when it is a symbolic link, the file the link names) is
// replaced, and a reader sees either the old or the new contents.  Both
// names must be on one drive.  A target the caller may not write (or a
// read-only one) gives ERROR_ACCESS_DENIED and stays; the new file takes
// the target's permissions, owner and extended attributes.
APIRET ReplaceFile(const char *pszNew, const char *pszTarget);

}  // namespace dos
