// Program start-up, the message loop and shut-down.
#include "copier/copier.h"
#include "copier/printers.h"
#include "copier/job.h"

#include "dos/dos.h"
#include "imaging/l_lib.h"
#include "resources/quillmar_res.h"

#include <chrono>
#include <cstdio>
#include <thread>

// Starts the program, runs its message loop and takes everything down again. CopierMain acquires
// the Presentation Manager queue, imaging library, folder lock, shared pool, main window and help
// in that order, and a failed step jumps to the label that releases what was acquired before it.
// The loop and the shut-down are steered by two atomics shared with the job threads: cJobThreads
// tells whether work is running, fAbort that it is to stop.
HAB hab;
HMODULE hmodLead;
CHAR szAppTitle[APP_TITLE_MAX];
PVOID pSharedHeap;
HWND hwndMain;
HWND hwndHelp;

// Once nonzero it ends the message loop, lets the program close despite running jobs and makes
// shut-down wait for them.
std::atomic<ULONG> fAbort{0};
std::atomic<ULONG> cJobThreads{0};
std::atomic<ULONG> fStopAsked{0};
std::atomic<ULONG> cDocsHeld{0};

#define FATAL_TITLE "Quillmar/2 FATAL ERROR"
#define FATAL_STYLE (MB_CANCEL | MB_CRITICAL | MB_MOVEABLE)

// How long shut-down waits for a stopped worker to notice the stop before it
// takes the windows and the pool away from under it.
#define WORKER_STOP_WAIT_MS 10000

typedef LONG(APIENTRY *PFNINITLIB)(HAB);

// The working folder is held while the program runs, so that a second
// program started there does not run its jobs over the first one's
// settings, log and page files.
static HFILE hfWorkingFolder;

static void ShowFatal(PCSZ pszText)
{
    WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, pszText, FATAL_TITLE, 0, FATAL_STYLE);
}

// TRUE when no job runs or a stop is already under way. Otherwise the user is told why, and the
// caller must keep the program running.
BOOL MayEndProgram(HWND hwndOwner)
{
    if (cJobThreads == 0 || fAbort)
        return TRUE;
    WinMessageBox(HWND_DESKTOP, hwndOwner,
                  "Cannot close program until it is finished or Job is Stopped.",
                  "ACTIVE JOB", 0, MB_CANCEL | MB_CRITICAL);
    return FALSE;
}

static void RunMessageLoop(void)
{
    QMSG qmsg;
    for (;;) {
        if (fAbort)
            return;
        // WinGetMsg returns FALSE on WM_QUIT, which ends only this inner loop. If a job is still
        // active the quit is dropped and the outer loop goes back to dispatching.
        while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0))
            WinDispatchMsg(hab, &qmsg);
        if (MayEndProgram(HWND_DESKTOP))
            return;
    }
}

// A stopped worker polls fAbort between chunks; give it the time to leave
// before its windows and the shared pool disappear.
static void WaitForStoppedWorkers(void)
{
    // The steady clock is unaffected by changes to the system time. The count is looked at every
    // 20 ms, some 500 times at most, and shut-down then goes on even if a worker is left. No
    // messages are dispatched meanwhile.
    auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(WORKER_STOP_WAIT_MS);
    while (cJobThreads != 0 && std::chrono::steady_clock::now() < tEnd)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

static BOOL BindImagingLibrary(void)
{
    CHAR szText[200];
    hmodLead = WinLoadLibrary(hab, LEAD_MODULE);
    if (hmodLead == NULLHANDLE) {
        snprintf(szText, sizeof(szText),
                 "WinLoadLibrary() error.  Make sure %s.DLL is in a directory "
                 "included in the LIBPATH= line in your CONFIG.SYS file. ",
                 LEAD_MODULE);
        ShowFatal(szText);
        return FALSE;
    }
    // The detour through void (*)(void) avoids the compiler warning about casting between unlike
    // function types.
    PFNINITLIB pfnInitLib = (PFNINITLIB)(void (*)(void))WinLoadProcedure(hab, hmodLead, "L_InitLib");
    if (!pfnInitLib || pfnInitLib(hab) != 1) {
        ShowFatal("Call to L_InitLib() failed.");
        return FALSE;
    }
    return TRUE;
}

// FALSE when another program holds the working folder (the user is told).
// A folder that cannot hold the lock file is not refused.
static BOOL HoldWorkingFolder(void)
{
    ULONG ulAction = 0;
    hfWorkingFolder = 0;
    // The lock is the open handle, not the file's existence: it denies all sharing, so a second
    // program's open fails with ERROR_SHARING_VIOLATION. A file left by an earlier run does no
    // harm, as it is simply opened again.
    APIRET rc = DosOpen(INSTANCE_FILE, &hfWorkingFolder, &ulAction, 0, FILE_NORMAL,
                        OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW,
                        OPEN_SHARE_DENYREADWRITE | OPEN_ACCESS_READWRITE, NULL);
    if (rc == NO_ERROR)
        return TRUE;
    // Zero means "not held", and CopierMain closes the handle only when it is nonzero.
    hfWorkingFolder = 0;
    if (rc != ERROR_SHARING_VIOLATION)
        return TRUE;
    CHAR szDir[CCHMAXPATH] = "";
    GetCurrentDirPath(szDir, sizeof(szDir));
    CHAR szText[CCHMAXPATH + 200];
    snprintf(szText, sizeof(szText),
             "Quillmar/2 is already running in this folder (%s).\n\nIts settings, job log and page files "
             "are in use: use the program that runs, or start Quillmar/2 in another folder.",
             szDir);
    WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, szText, szAppTitle[0] ? szAppTitle : "Quillmar/2", 0,
                  MB_OK | MB_INFORMATION | MB_MOVEABLE);
    return FALSE;
}

// Needs hwndMain to exist. FALSE alone means the program may go on without help; FALSE with fAbort
// set means the user chose Cancel.
static BOOL CreateHelp(BOOL *pfAssociated)
{
    HELPINIT hinit = {};
    hinit.cb = sizeof(HELPINIT);
    hinit.phtHelpTable = PMHELPTABLE_FROM_ID(HELPTABLE_MAIN);
    hinit.pszHelpWindowTitle = (PSZ) "Quillmar/2 Help";
    hinit.pszHelpLibraryName = (PSZ)HELP_LIBRARY;

    hwndHelp = WinCreateHelpInstance(hab, &hinit);
    if (!hwndHelp || hinit.ulReturnCode != 0) {
        if (WinMessageBox(HWND_DESKTOP, HWND_DESKTOP,
                          "Setup failure.  Quillmar.HLP file missing or damaged.",
                          "HELP PROBLEM", 0, MB_OKCANCEL | MB_WARNING) == MBID_CANCEL)
            fAbort = 1;
        return FALSE;
    }
    *pfAssociated = WinAssociateHelpInstance(hwndHelp, hwndMain);
    return TRUE;
}

int CopierMain(void)
{
    CHAR szText[160];
    BOOL fHelpAssociated = FALSE;
    // Declared ahead of the gotos, because C++ does not allow a jump past an initialised
    // declaration into its scope.
    APIRET rc;

    hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);

    if (!BindImagingLibrary())
        goto end_pm;

    // Loaded before the folder check, whose message uses the title.
    WinLoadString(hab, NULLHANDLE, STR_APPTITLE, sizeof(szAppTitle), szAppTitle);
    if (!HoldWorkingFolder())
        goto end_pm;

    rc = DosAllocSharedMem(&pSharedHeap, NULL, SHARED_HEAP_SIZE,
                           PAG_COMMIT | PAG_READ | PAG_WRITE | PAG_EXECUTE | OBJ_TILE |
                               OBJ_GETTABLE | OBJ_GIVEABLE);
    if (rc != 0) {
        snprintf(szText, sizeof(szText), "DosAllocSharedMem() error: return code = %ld.", (long)rc);
        ShowFatal(szText);
        goto end_pm;
    }
    // Turns the block into a pool for suballocation. This comes before WinLoadDlg, which sends
    // WM_INITDLG to MainDlgProc before it returns.
    rc = DosSubSetMem(pSharedHeap, DOSSUB_INIT, SHARED_HEAP_SIZE);
    if (rc != 0) {
        snprintf(szText, sizeof(szText), "DosSubSetMem() error: return code = %ld.", (long)rc);
        ShowFatal(szText);
        goto end_free;
    }

    hwndMain = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, MainDlgProc, NULLHANDLE, DLG_MAIN, NULL);
    if (!hwndMain) {
        ShowFatal("WinLoadDlg() error: MainDlgProc");
        goto end_unset;
    }

    // Help that works, or that the user agrees to do without, leads into the loop. Only a Cancel
    // in CreateHelp skips it and goes straight to the shut-down.
    if (CreateHelp(&fHelpAssociated) || !fAbort) {
        WinSendMsg(hwndMain, WM_SETICON,
                   MPFROMLONG(WinLoadPointer(HWND_DESKTOP, NULLHANDLE, PTR_PROGRAM)), MPVOID);
        if (!fAbort)
            CheckLogFile(HWND_DESKTOP);
        RunMessageLoop();
    }

    // Without fAbort the loop ended because no job was running, so there is nothing to wait for.
    if (fAbort)
        WaitForStoppedWorkers();
    if (fHelpAssociated) {
        // The link is undone while both the window and the help instance still exist.
        WinAssociateHelpInstance(NULLHANDLE, hwndMain);
        WinDestroyHelpInstance(hwndHelp);
    }
    hwndHelp = NULLHANDLE;
    WinDestroyWindow(hwndMain);
    hwndMain = NULLHANDLE;
    ClosePrinters();

end_unset:
    // The pool is dissolved before its memory is freed. Normal shut-down falls through all the
    // labels, while a failed start enters at the one matching its progress.
    DosSubUnsetMem(pSharedHeap);
end_free:
    rc = DosFreeMem(pSharedHeap);
    pSharedHeap = NULL;
    if (rc != 0) {
        snprintf(szText, sizeof(szText), "DosFreeMem error: return code = %ld.", (long)rc);
        WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, szText, "MEMORY ERROR", 0, MB_OK | MB_WARNING);
    }
end_pm:
    // Released only after the window and pool are gone, so a second program cannot start in the
    // folder while this one is still closing.
    if (hfWorkingFolder) {
        DosClose(hfWorkingFolder);
        hfWorkingFolder = 0;
    }
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    return 0;
}
