// The standard file dialog for jobs: a file for the viewer, files to print
// or fax, saved files to delete.
#pragma once

#include "base/os2def.h"
#include "pm/pm.h"

#define CMD_VIEWOPEN 311
#define CMD_UNDERLAY 624
#define FILEDLG_TITLE_MAX 80
#define FILEDLG_CBSIZE 328     // the size the dialog's callers have always given

// The file last chosen for viewing or printing; the next dialog starts there.
extern CHAR szSelectedFile[CCHMAXPATH];
// After OK in SelectFilesToPrint: the chosen names and their count; the
// print engine frees the list.
extern FILEDLG fildPrintFiles;

// 0 when the dialog was cancelled or failed, 1 when a file was chosen.
// For CMD_UNDERLAY the name goes to pszOut (CCHMAXPATH bytes).
ULONG SelectFile(HWND hwndOwner, USHORT usPurpose, PSZ pszOut);
// usPurpose CMD_PRINTFILE or CMD_FAXFILE; starts the job on OK.
ULONG SelectFilesToPrint(HWND hwndOwner, USHORT usPurpose);
void DeleteSelectedFiles(HWND hwndOwner);

// The texts the dialogs start with.
void BuildFileDlgTitle(USHORT usPurpose, PSZ pszTitle, ULONG cbTitle);
PCSZ FileDlgMask(USHORT usPurpose);
// The status text after deleting cFiles files ending with pszLast.
void BuildDeletedText(ULONG cFiles, PCSZ pszLast, PSZ pszText, ULONG cbText);
