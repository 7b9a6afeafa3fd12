// Program-wide state of the main program and the calls that cross files.
#pragma once

#include "base/os2def.h"
#include "pm/pm.h"

#include <atomic>

#define APP_TITLE_MAX 64
#define SHARED_HEAP_SIZE 800000
#define LEAD_MODULE "LEAD52"
#define HELP_LIBRARY "Quillmar.HLP"
#define LOG_FILE "Quillmar.LOG"
#define INSTANCE_FILE "Quillmar.LCK"   // held while the program runs in its folder

extern HAB hab;
extern HMODULE hmodLead;
extern CHAR szAppTitle[APP_TITLE_MAX];
extern PVOID pSharedHeap;
extern HWND hwndMain;
extern HWND hwndHelp;

// Shared with the worker threads.  A stop request and the count of running
// workers; the count is raised before a worker exists and lowered as it ends.
extern std::atomic<ULONG> fAbort;
extern std::atomic<ULONG> cJobThreads;
// Set while "Stop the current job?" is open: the print engine hands no
// document to the spooler until it is answered (waiting on this word), and
// counts in cDocsHeld the documents it holds back meanwhile.
extern std::atomic<ULONG> fStopAsked;
extern std::atomic<ULONG> cDocsHeld;

// Start-up and shut-down; the process entry calls this.
int CopierMain(void);

// Run one pass of the shut-down rule: TRUE when the program may end now.
BOOL MayEndProgram(HWND hwndOwner);

MRESULT EXPENTRY MainDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
void InitMainDlg(HWND hwnd);

void CheckLogFile(HWND hwndOwner);
