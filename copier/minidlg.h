// Compact mode: a small Copy/Fax window in place of the main dialog, with a
// Stop window and a progress strip beside it while a job runs.
#pragma once

#include "base/os2def.h"
#include "pm/pm.h"

#define DLG_MINI 113
#define DLG_MINIPROGRESS 114
#define DLG_MINISTOP 115
#define DID_MINICOPIES 150
#define ID_MINIOWNER 4

// Room the Stop window needs beside the compact window, and the drop of the
// progress strip below the pair, in pels; a larger window takes its size.
#define MINI_STOPROOM 64
#define MINI_STRIPDROP 30

// 0 when absent; hwndMiniOwner is not 0 exactly while compact mode is on.
extern HWND hwndMiniOwner;
extern HWND hwndMini;
extern HWND hwndMiniStop;
extern HWND hwndMiniProgress;
extern ULONG fMiniPlaced;

// Opens the compact window modeless (start-up in compact mode); FALSE when
// it could not be opened.
BOOL OpenMiniDlg(void);
// Runs the compact window modally until compact mode ends; FALSE at once
// when it could not be opened.
BOOL RunMiniDlg(void);
// The Stop window and the progress strip of a job started in compact mode.
void OpenMiniJobDlgs(void);
// Copy and Fax one way, Stop the other; enabling also closes the Stop window.
void EnableMiniButtons(ULONG ulUnused, BOOL fEnable);
// In compact mode: closes the Stop window and focuses the compact window.
void CloseMiniStopDlg(void);
// Ends compact mode: the owner goes and takes the compact windows with it.
void EndMiniMode(void);

MRESULT EXPENTRY MiniDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY MiniStopDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY MiniProgressDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Placement rules, in pels with the screen's origin bottom-left.
// The compact window at its stored place, moved back onto the screen.
POINTL PlaceMiniWindow(LONG lX, LONG lY, LONG cx, LONG cy, LONG cxScreen, LONG cyScreen);
// The Stop window right of the compact window, or left of it when the
// right side has no room.
POINTL PlaceMiniStop(const SWP *pswpMini, LONG cxStop, LONG cxScreen);
// The strip below the pair, or over the compact window without room below.
POINTL PlaceMiniProgress(const SWP *pswpMini, const SWP *pswpStop, LONG cxStrip, LONG cyStrip, LONG cxScreen);
