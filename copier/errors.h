// Problem codes of UM_JOBERROR, their boxes, and the way a report's text
// travels.
//
// A text never travels by the address of a buffer the poster may write
// again: every text posted with a message is a malloc'd copy made by the
// Post* calls below, and the receiving handler frees it after use.  Codes
// whose box shows "the text in mp2" carry such a copy; all others carry a
// number.
#pragma once

#include "base/os2def.h"
#include "pm/pm.h"

#define ERR_DISKFULL 0
#define ERR_SCANNEROPEN 1
#define ERR_SCANNERRESET 2
#define ERR_SCANNERTIMEOUT 3
#define ERR_SCANNERWRITE 4
#define ERR_ALLOC 10
#define ERR_SCANNERREAD 12
#define ERR_FILECLOSE 13
#define ERR_LOGOPEN 14
#define ERR_PUTROW 17
#define ERR_JOBALLOC 18
#define ERR_NOLINES 20
#define ERR_FILEOPEN 21
#define ERR_PRINTEROPEN 22
#define ERR_NOLINEBYTES 24
#define ERR_MEMORY 40
#define ERR_PAGEMISCOUNT 50
#define ERR_FEWERBACKS 51         // low half of mp2: backs, high half: fronts
#define ERR_BMPINFO 71
#define ERR_BMPREAD 72
#define ERR_BMPTYPE 73
#define ERR_BMPFILEOPEN 74
#define ERR_SETBITMAP 75
#define ERR_SETBITMAPBITS 76
#define ERR_OPENDC 80
#define ERR_CREATEPS 81
#define ERR_CREATEGPIBITMAP 82
#define ERR_SCANNERCLOSE 99
#define ERR_IMAGELIB 666
#define ERR_MESSAGE 999

#define ERRORTEXT_SIZE 256       // room of a box text with its NUL
#define ERRCAPTION_MAX 48

// A scratch buffer for building a text on the PM thread or a worker.  Post
// it with PostJobErrorText, which sends a copy: the buffer itself must
// never travel, the next report would overwrite it before its box shows.
extern CHAR szErrorText[ERRORTEXT_SIZE];

// Shows the box of a problem code; mp2 is the number or the text the code
// takes.  Returns the box's result.  Never frees anything.
ULONG ShowErrorMessage(HWND hwnd, USHORT usCode, MPARAM mp2);
// The whole text ShowErrorMessage shows, its last-error line included (the
// one the report brought, else the last error now, which reading clears).
void BuildErrorMessage(USHORT usCode, MPARAM mp2, PSZ pszText, ULONG cbText, PSZ pszCaption, ULONG cbCaption,
                       PULONG pflStyle);
// Builds the text and caption ShowErrorMessage shows (without the last
// window error line) and its box style.  FALSE for a code of no row.
BOOL QueryErrorBox(USHORT usCode, MPARAM mp2, PSZ pszText, ULONG cbText, PSZ pszCaption,
                   ULONG cbCaption, PULONG pflStyle);
// TRUE for the codes whose mp2 is a posted text.
BOOL ErrorCarriesText(USHORT usCode);

// The handler of UM_JOBERROR in every window that receives it: shows the
// box, then frees the text the message carried.
ULONG HandleJobErrorMsg(HWND hwnd, MPARAM mp1, MPARAM mp2);

// Posting a text, from any thread, to hwndMain (a number goes as it is,
// with WinPostMsg).  FALSE when nothing was posted
// (the copy is then freed here).
BOOL PostJobErrorText(USHORT usCode, PCSZ pszText);
// As PostJobErrorText, with the poster's last error taken now: the box's
// last-error line then shows that error and what the failed layer said of
// it (which queue is gone, which server does not answer), whatever other
// calls do before the box shows.
BOOL PostJobErrorTextWithLastError(USHORT usCode, PCSZ pszText);
// Posts msg with a copy of pszText in mp1 (UM_SAVINGFILE, UM_SETINFOTEXT,
// UM_READINGFILE); the handler frees it.
BOOL PostJobTextMsg(ULONG msg, PCSZ pszText, MPARAM mp2);
// Frees a text that came with a message.  Only copies made by the Post*
// calls are freed; any other address is left alone.
void FreePostedText(MPARAM mpText);
