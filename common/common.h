// Pieces built into both programs: the About box, dialog centring and the
// split of a drive-and-directory path.
#pragma once

#include "base/os2def.h"
#include "pm/pm.h"

#define DLG_ABOUT 10000
#define DID_ABOUTTEXT 10001
#define DID_ABOUTTOP 10002
#define DID_ABOUTLOWER 10003
#define DID_ABOUTICON 1

// Runs the About box modally; pszText is its first line (the program title).
void RunAboutDlg(HWND hwndOwner, PCSZ pszText);
MRESULT EXPENTRY AboutDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Centres a window on the screen and activates it; size and z-order stay.
// A window larger than the screen is put at the screen's origin on that axis.
void CenterDialog(HWND hwnd);

// "X:rest" -> drive number (A = 1, either case) and rest (cut to cbRest).
// Returns 0, or 1 when the path does not begin with a letter and a colon.
ULONG SplitDrivePath(PCSZ pszPath, PULONG pulDrive, PSZ pszRest, ULONG cbRest);

// Appends a separator and "About..." (a system command of id idAbout) to the
// pull-down of the frame's system menu.
void AddAboutMenuItem(HWND hwndFrame, USHORT idAbout);
