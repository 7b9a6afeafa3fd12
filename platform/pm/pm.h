// The windowing layer: Presentation Manager calls over a model of every
// window, mirrored by a Qt view.  Program code includes only this header
// (and pm/resource.h for its resource tables).
//
// Rules this layer follows where the program relies on PM behaviour:
// - Every window belongs to the thread that created it.  WinPostMsg is safe
//   from any thread and keeps each thread's order; WinSendMsg from another
//   thread is carried to the window's thread and waits for the result.
// - Setting a control's value by message (SPBM_SETCURRENTVALUE, SPBM_SETLIMITS
//   when it moves the value, SLM_SETSLIDERINFO arm position, LM_SELECTITEM,
//   WinSetWindowText on an entry field) sends WM_CONTROL to the owner
//   whenever the value actually changes, exactly as user input does (spin:
//   SPBN_CHANGE, slider: SLN_CHANGE with mp2 = arm position in increments,
//   list: LN_SELECT, drop-down list: CBN_LBSELECT, entry: EN_CHANGE).
//   Setting the same value again does not notify.  BM_SETCHECK never
//   notifies (as in PM); BM_CLICK and a user click do (BN_CLICKED).
//   Scroll bars notify only on user input (WM_VSCROLL / WM_HSCROLL).
// - Push buttons and menu items post WM_COMMAND to their owner (mp2 =
//   MPFROM2SHORT(CMDSRC_PUSHBUTTON or CMDSRC_MENU, TRUE)); items of the
//   system menu and MIS_SYSCOMMAND items post WM_SYSCOMMAND; MIS_HELP items
//   post WM_HELP.  Controls send WM_CONTROL (synchronous).
// - WinDefDlgProc: WM_COMMAND of any id (buttons, DID_OK, DID_CANCEL)
//   dismisses a dialog run modally (WinDlgBox / WinProcessDlg) with that id
//   as result; a modeless dialog (WinLoadDlg alone) is left alone, so an
//   unknown command never closes a main window.  WM_CLOSE posts WM_COMMAND
//   DID_CANCEL (CMDSRC_OTHER).
//   WM_SYSCOMMAND SC_CLOSE becomes WM_CLOSE.  Enter clicks the default push
//   button, Escape sends WM_COMMAND DID_CANCEL.
// - Auto radio buttons form a group: the consecutive auto radio siblings (in
//   creation order) around the clicked one, a WS_GROUP style starting a new
//   group.  A click checks it and unchecks the others of the group; only the
//   clicked button notifies.  BM_SETCHECK changes only the button it is sent
//   to, as in PM: code that sets a group sets each of its buttons.  The Qt
//   radio buttons have no exclusivity of their own; they show the model.
// - A dialog's position is relative to its owner when the owner is not the
//   desktop.  A desktop-parented window without title bar or border whose
//   owner is a child window is shown inside its owner's top-level window
//   (the settings panel) and moves with it; its parent stays the desktop.
// - Adding a menu to a dialog (WM_UPDATEFRAME with FCF_MENU) grows the
//   dialog upwards by the menu's height, so no control is covered.
// - Control ids below 0 in templates are kept as 16-bit values (-1 = 0xFFFF).
// - What the desktop does is what the user does in PM: a move, size, maximise
//   or restore by the window manager is a WinSetWindowPos of the frame
//   (WM_ADJUSTWINDOWPOS with the PSWP in mp1, then WM_SIZE / WM_MOVE), and a
//   window the desktop activates becomes the active frame.  WinSetWindowPos
//   sends WM_ADJUSTWINDOWPOS unless SWP_NOADJUST; a frame's default fills in
//   the maximised (work area) and restored rectangles.
// - An activated frame gives the focus back to the window that had it last,
//   else to its client, else to its first tab stop (WM_ACTIVATE, then
//   WM_SETFOCUS).  WinSetFocus activates the visible frame of the window.
//   After a message box, the frame that was active is active again.
// - WinProcessDlg, WinDlgBox, WinMessageBox and WinFileDlg disable the
//   owner's frame while they run (no input reaches it) and enable it after;
//   their loops dispatch every posted message of the thread.  A frame with
//   an owner stays above its owner's frame on the desktop.
// - The frame's system commands: SC_CLOSE, SC_HIDE, SC_MINIMIZE, SC_MAXIMIZE
//   and SC_RESTORE act on the frame; any other value (an item the program
//   added) goes to the client.  A frame hidden or minimised by its own Hide
//   or Minimize stays in the desktop's window list (iconified) until it is
//   back; so does a frame with a window-list entry whenever it is hidden,
//   once shown (or once the program has no other window on the screen).
// - A blocking pause of the window thread (DosSleep) paints what is invalid
//   first, so a text set just before it is on the screen during the pause.
#pragma once

#include "base/os2def.h"

// ---- anchor block, queue, errors -------------------------------------------
HAB WinInitialize(ULONG flOptions);
BOOL WinTerminate(HAB hab);
HMQ WinCreateMsgQueue(HAB hab, LONG cmsg);
BOOL WinDestroyMsgQueue(HMQ hmq);
ULONG WinGetLastError(HAB hab);
BOOL WinAlarm(HWND hwndDesktop, ULONG rgfType);

// The last error with its message, read and cleared like WinGetLastError;
// nullptr when no error is recorded.  The block holds the record, the array
// of cDetailLevel message offsets (USHORT, from the record's start) at
// offaoffszMsg, and the messages; free it with WinFreeErrorInfo.  An error
// that came without words has one empty message.
typedef ULONG ERRORID;
struct ERRINFO {
    ULONG cbFixedErrInfo;
    ERRORID idError;
    ULONG cDetailLevel;
    ULONG offaoffszMsg;
    ULONG offBinaryData;
};
typedef ERRINFO *PERRINFO;
PERRINFO WinGetErrorInfo(HAB hab);
BOOL WinFreeErrorInfo(PERRINFO perrinfo);

#define PMERR_INVALID_HWND 0x1001
#define PMERR_INVALID_HMQ 0x1002
#define PMERR_PARAMETER_OUT_OF_RANGE 0x1003
#define PMERR_INVALID_PARAMETER 0x1004
#define PMERR_RESOURCE_NOT_FOUND 0x100a
#define PMERR_NO_MSG_QUEUE 0x1018
#define PMERR_INVALID_HPTR 0x101b

#define WA_WARNING 0
#define WA_NOTE 1
#define WA_ERROR 2

// ---- windows ------------------------------------------------------------
#define HWND_DESKTOP ((HWND)1)
#define HWND_OBJECT ((HWND)2)
#define HWND_TOP ((HWND)3)
#define HWND_BOTTOM ((HWND)4)

typedef MRESULT (*PFNWP)(HWND, ULONG, MPARAM, MPARAM);
#define EXPENTRY

struct QMSG {
    HWND hwnd;
    ULONG msg;
    MPARAM mp1;
    MPARAM mp2;
    ULONG time;
    POINTL ptl;
    ULONG reserved;
};
typedef QMSG *PQMSG;

struct SWP {
    ULONG fl;
    LONG cy;
    LONG cx;
    LONG y;
    LONG x;
    HWND hwndInsertBehind;
    HWND hwnd;
    ULONG ulReserved1;
    ULONG ulReserved2;
};
typedef SWP *PSWP;

// window styles
#define WS_VISIBLE 0x80000000UL
#define WS_DISABLED 0x40000000UL
#define WS_CLIPCHILDREN 0x20000000UL
#define WS_CLIPSIBLINGS 0x10000000UL
#define WS_PARENTCLIP 0x08000000UL
#define WS_SAVEBITS 0x04000000UL
#define WS_SYNCPAINT 0x02000000UL
#define WS_MINIMIZED 0x01000000UL
#define WS_MAXIMIZED 0x00800000UL
#define WS_ANIMATE 0x00400000UL
#define WS_GROUP 0x00010000UL
#define WS_TABSTOP 0x00020000UL
#define WS_MULTISELECT 0x00040000UL

// class styles
#define CS_MOVENOTIFY 0x00000001UL
#define CS_SIZEREDRAW 0x00000004UL
#define CS_HITTEST 0x00000008UL
#define CS_PUBLIC 0x00000010UL
#define CS_FRAME 0x00000020UL
#define CS_CLIPCHILDREN 0x20000000UL
#define CS_CLIPSIBLINGS 0x10000000UL
#define CS_PARENTCLIP 0x08000000UL
#define CS_SAVEBITS 0x04000000UL
#define CS_SYNCPAINT 0x02000000UL

// frame styles and frame creation flags
#define FS_ICON 0x00000001UL
#define FS_ACCELTABLE 0x00000002UL
#define FS_SHELLPOSITION 0x00000004UL
#define FS_TASKLIST 0x00000008UL
#define FS_NOBYTEALIGN 0x00000010UL
#define FS_NOMOVEWITHOWNER 0x00000020UL
#define FS_SYSMODAL 0x00000040UL
#define FS_DLGBORDER 0x00000080UL
#define FS_BORDER 0x00000100UL
#define FS_SCREENALIGN 0x00000200UL
#define FS_MOUSEALIGN 0x00000400UL
#define FS_SIZEBORDER 0x00000800UL

#define FCF_TITLEBAR 0x00000001UL
#define FCF_SYSMENU 0x00000002UL
#define FCF_MENU 0x00000004UL
#define FCF_SIZEBORDER 0x00000008UL
#define FCF_MINBUTTON 0x00000010UL
#define FCF_MAXBUTTON 0x00000020UL
#define FCF_MINMAX 0x00000030UL
#define FCF_VERTSCROLL 0x00000040UL
#define FCF_HORZSCROLL 0x00000080UL
#define FCF_DLGBORDER 0x00000100UL
#define FCF_BORDER 0x00000200UL
#define FCF_SHELLPOSITION 0x00000400UL
#define FCF_TASKLIST 0x00000800UL
#define FCF_NOBYTEALIGN 0x00001000UL
#define FCF_NOMOVEWITHOWNER 0x00002000UL
#define FCF_ICON 0x00004000UL
#define FCF_ACCELTABLE 0x00008000UL
#define FCF_SYSMODAL 0x00010000UL
#define FCF_SCREENALIGN 0x00020000UL
#define FCF_MOUSEALIGN 0x00040000UL
#define FCF_HIDEBUTTON 0x01000000UL
#define FCF_HIDEMAX 0x01000020UL
#define FCF_AUTOICON 0x40000000UL
#define FCF_STANDARD 0x0000CC3FUL

// frame control ids
#define FID_SYSMENU 0x8002
#define FID_TITLEBAR 0x8003
#define FID_MINMAX 0x8004
#define FID_MENU 0x8005
#define FID_VERTSCROLL 0x8006
#define FID_HORZSCROLL 0x8007
#define FID_CLIENT 0x8008

#define DID_OK 1
#define DID_CANCEL 2
#define DID_ERROR 0xffff

// public window classes (WC_*): small integers disguised as names, as in PM
#define WC_FRAME ((PCSZ)0xffff0001)
#define WC_COMBOBOX ((PCSZ)0xffff0002)
#define WC_BUTTON ((PCSZ)0xffff0003)
#define WC_MENU ((PCSZ)0xffff0004)
#define WC_STATIC ((PCSZ)0xffff0005)
#define WC_ENTRYFIELD ((PCSZ)0xffff0006)
#define WC_LISTBOX ((PCSZ)0xffff0007)
#define WC_SCROLLBAR ((PCSZ)0xffff0008)
#define WC_TITLEBAR ((PCSZ)0xffff0009)
#define WC_MLE ((PCSZ)0xffff000a)
#define WC_SPINBUTTON ((PCSZ)0xffff0020)
#define WC_SLIDER ((PCSZ)0xffff0026)

BOOL WinRegisterClass(HAB hab, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle, ULONG cbWindowData);
HWND WinCreateWindow(HWND hwndParent, PCSZ pszClass, PCSZ pszName, ULONG flStyle, LONG x, LONG y, LONG cx,
                     LONG cy, HWND hwndOwner, HWND hwndInsertBehind, ULONG id, PVOID pCtlData, PVOID pPresParams);
HWND WinCreateStdWindow(HWND hwndParent, ULONG flStyle, PULONG pflCreateFlags, PCSZ pszClientClass,
                        PCSZ pszTitle, ULONG flClientStyle, HMODULE hmod, ULONG idResources, PHWND phwndClient);
BOOL WinDestroyWindow(HWND hwnd);
BOOL WinIsWindow(HAB hab, HWND hwnd);
PFNWP WinSubclassWindow(HWND hwnd, PFNWP pfnwp);

#define QW_NEXT 0
#define QW_PREV 1
#define QW_TOP 2
#define QW_BOTTOM 3
#define QW_OWNER 4
#define QW_PARENT 5
#define QW_NEXTTOP 6
#define QW_PREVTOP 7
#define QW_FRAMEOWNER 8
HWND WinQueryWindow(HWND hwnd, LONG lCode);
HWND WinWindowFromID(HWND hwndParent, ULONG id);
BOOL WinSetParent(HWND hwnd, HWND hwndNewParent, BOOL fRedraw);
BOOL WinSetOwner(HWND hwnd, HWND hwndNewOwner);

// window words: QWL_USER and the ones below; cbWindowData bytes from 0 on
#define QWL_USER 0
#define QWS_ID (-1)
#define QWL_STYLE (-2)
#define QWP_PFNWP (-3)
ULONG WinQueryWindowULong(HWND hwnd, LONG index);
BOOL WinSetWindowULong(HWND hwnd, LONG index, ULONG ul);
USHORT WinQueryWindowUShort(HWND hwnd, LONG index);
BOOL WinSetWindowUShort(HWND hwnd, LONG index, USHORT us);
PVOID WinQueryWindowPtr(HWND hwnd, LONG index);
BOOL WinSetWindowPtr(HWND hwnd, LONG index, PVOID p);

BOOL WinSetWindowText(HWND hwnd, PCSZ pszText);
LONG WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PCH pchBuffer);
LONG WinQueryWindowTextLength(HWND hwnd);
BOOL WinSetDlgItemText(HWND hwndDlg, ULONG idItem, PCSZ pszText);
ULONG WinQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG lMaxText, PSZ pszText);
BOOL WinSetDlgItemShort(HWND hwndDlg, ULONG idItem, USHORT usValue, BOOL fSigned);
BOOL WinQueryDlgItemShort(HWND hwndDlg, ULONG idItem, PSHORT pResult, BOOL fSigned);

BOOL WinEnableWindow(HWND hwnd, BOOL fEnable);
BOOL WinIsWindowEnabled(HWND hwnd);
#define WinEnableControl(hwndDlg, id, fEnable) WinEnableWindow(WinWindowFromID(hwndDlg, id), fEnable)
BOOL WinShowWindow(HWND hwnd, BOOL fShow);
BOOL WinIsWindowVisible(HWND hwnd);

#define SWP_SIZE 0x0001
#define SWP_MOVE 0x0002
#define SWP_ZORDER 0x0004
#define SWP_SHOW 0x0008
#define SWP_HIDE 0x0010
#define SWP_NOREDRAW 0x0020
#define SWP_NOADJUST 0x0040
#define SWP_ACTIVATE 0x0080
#define SWP_DEACTIVATE 0x0100
#define SWP_MINIMIZE 0x0400
#define SWP_MAXIMIZE 0x0800
#define SWP_RESTORE 0x1000
BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl);
BOOL WinQueryWindowPos(HWND hwnd, PSWP pswp);
BOOL WinQueryWindowRect(HWND hwnd, PRECTL prclDest);
BOOL WinMapWindowPoints(HWND hwndFrom, HWND hwndTo, PPOINTL prgptl, LONG cwpt);
BOOL WinSetActiveWindow(HWND hwndDesktop, HWND hwnd);
HWND WinQueryActiveWindow(HWND hwndDesktop);
BOOL WinSetFocus(HWND hwndDesktop, HWND hwndSetFocus);
HWND WinQueryFocus(HWND hwndDesktop);

// rectangles
BOOL WinIsRectEmpty(HAB hab, const RECTL *prcl);
BOOL WinSetRect(HAB hab, PRECTL prcl, LONG xLeft, LONG yBottom, LONG xRight, LONG yTop);
BOOL WinInflateRect(HAB hab, PRECTL prcl, LONG cx, LONG cy);
BOOL WinPtInRect(HAB hab, const RECTL *prcl, const POINTL *pptl);

// presentation parameters
#define PP_FOREGROUNDCOLOR 1UL
#define PP_FOREGROUNDCOLORINDEX 2UL
#define PP_BACKGROUNDCOLOR 3UL
#define PP_BACKGROUNDCOLORINDEX 4UL
#define PP_HILITEFOREGROUNDCOLOR 5UL
#define PP_HILITEFOREGROUNDCOLORINDEX 6UL
#define PP_HILITEBACKGROUNDCOLOR 7UL
#define PP_HILITEBACKGROUNDCOLORINDEX 8UL
#define PP_DISABLEDFOREGROUNDCOLOR 9UL
#define PP_DISABLEDFOREGROUNDCOLORINDEX 10UL
#define PP_DISABLEDBACKGROUNDCOLOR 11UL
#define PP_DISABLEDBACKGROUNDCOLORINDEX 12UL
#define PP_BORDERCOLOR 13UL
#define PP_BORDERCOLORINDEX 14UL
#define PP_FONTNAMESIZE 15UL
#define QPF_NOINHERIT 0x0001
#define QPF_ID1COLORINDEX 0x0002
#define QPF_ID2COLORINDEX 0x0004
#define QPF_PURERGBCOLOR 0x0008
// Colour values are 4 bytes: RGB as 0x00RRGGBB (bytes blue, green, red, 0)
// for PP_*COLOR, a LONG colour index for PP_*COLORINDEX.  The font is a text
// such as "8.Helv" with its zero.
BOOL WinSetPresParam(HWND hwnd, ULONG id, ULONG cbParam, PVOID pbParam);
ULONG WinQueryPresParam(HWND hwnd, ULONG id1, ULONG id2, PULONG pulId, ULONG cbBuf, PVOID pbBuf, ULONG fs);
BOOL WinRemovePresParam(HWND hwnd, ULONG id);

#include "gpi/colors.h"
#ifndef SYSCLR_BUTTONDARK
#define SYSCLR_SHADOWHILITEBGND (-50L)
#define SYSCLR_BUTTONLIGHT (-41L)
#define SYSCLR_BUTTONMIDDLE (-40L)
#define SYSCLR_BUTTONDARK (-39L)
#define SYSCLR_DIALOGBACKGROUND (-30L)
#define SYSCLR_ACTIVETITLE (-23L)
#define SYSCLR_INACTIVETITLE (-22L)
#define SYSCLR_WINDOWTEXT (-14L)
#define SYSCLR_WINDOW (-13L)
#define SYSCLR_BACKGROUND (-19L)
#endif

// painting
HPS WinBeginPaint(HWND hwnd, HPS hps, PRECTL prclPaint);
BOOL WinEndPaint(HPS hps);
HPS WinGetPS(HWND hwnd);
BOOL WinReleasePS(HPS hps);
BOOL WinInvalidateRect(HWND hwnd, const RECTL *prcl, BOOL fIncludeChildren);
BOOL WinUpdateWindow(HWND hwnd);
BOOL WinFillRect(HPS hps, const RECTL *prcl, LONG lColor);
#define DB_PATCOPY 0x0000
#define DB_PATINVERT 0x0001
#define DB_DESTINVERT 0x0002
#define DB_AREAMIXMODE 0x0003
#define DB_ROP 0x0007
#define DB_INTERIOR 0x0008
#define DB_AREAATTRS 0x0010
#define DB_STANDARD 0x0100
#define DB_DLGBORDER 0x0200
#define DB_RAISED 0x0400
#define DB_DEPRESSED 0x0800
BOOL WinDrawBorder(HPS hps, const RECTL *prcl, LONG cx, LONG cy, LONG clrFore, LONG clrBack, ULONG fl);
#define DT_LEFT 0x0000
#define DT_QUERYEXTENT 0x0002
#define DT_UNDERSCORE 0x0010
#define DT_STRIKEOUT 0x0020
#define DT_TEXTATTRS 0x0040
#define DT_EXTERNALLEADING 0x0080
#define DT_CENTER 0x0100
#define DT_RIGHT 0x0200
#define DT_TOP 0x0000
#define DT_VCENTER 0x0400
#define DT_BOTTOM 0x0800
#define DT_HALFTONE 0x1000
#define DT_MNEMONIC 0x2000
#define DT_WORDBREAK 0x4000
#define DT_ERASERECT 0x8000
LONG WinDrawText(HPS hps, LONG cchText, PCSZ lpchText, PRECTL prcl, LONG clrFore, LONG clrBack, ULONG flCmd);
#define SW_SCROLLCHILDREN 0x0001
#define SW_INVALIDATERGN 0x0002
LONG WinScrollWindow(HWND hwnd, LONG dx, LONG dy, const RECTL *prclScroll, const RECTL *prclClip, LHANDLE hrgnUpdate,
                     PRECTL prclUpdate, ULONG fs);

// ---- messages ------------------------------------------------------------
BOOL WinGetMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast);
#define PM_REMOVE 0x0001
#define PM_NOREMOVE 0x0000
BOOL WinPeekMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast, ULONG fl);
MRESULT WinDispatchMsg(HAB hab, const QMSG *pqmsg);
BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT WinSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL WinInSendMsg(HAB hab);

#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_ENABLE 0x0004
#define WM_SHOW 0x0005
#define WM_MOVE 0x0006
#define WM_SIZE 0x0007
#define WM_ADJUSTWINDOWPOS 0x0008
#define WM_ACTIVATE 0x000d
#define WM_SETFOCUS 0x000f
#define WM_COMMAND 0x0020
#define WM_SYSCOMMAND 0x0021
#define WM_HELP 0x0022
#define WM_PAINT 0x0023
#define WM_TIMER 0x0024
#define WM_CLOSE 0x0029
#define WM_QUIT 0x002a
#define WM_CONTROL 0x0030
#define WM_VSCROLL 0x0031
#define WM_HSCROLL 0x0032
#define WM_INITMENU 0x0033
#define WM_MENUSELECT 0x0034
#define WM_MENUEND 0x0035
#define WM_INITDLG 0x003b
#define WM_UPDATEFRAME 0x0042
#define WM_SETICON 0x0047
#define WM_QUERYICON 0x0048
#define WM_ERASEBACKGROUND 0x004f
#define WM_PRESPARAMCHANGED 0x005e
#define WM_MOUSEMOVE 0x0070
#define WM_BUTTON1DOWN 0x0071
#define WM_BUTTON1UP 0x0072
#define WM_BUTTON1DBLCLK 0x0073
#define WM_BUTTON2DOWN 0x0074
#define WM_BUTTON2UP 0x0075
#define WM_CHAR 0x007a
#define WM_REALIZEPALETTE 0x0090
#define WM_USER 0x1000

// WM_COMMAND sources (SHORT1FROMMP(mp2))
#define CMDSRC_PUSHBUTTON 1
#define CMDSRC_MENU 2
#define CMDSRC_ACCELERATOR 3
#define CMDSRC_FONTDLG 4
#define CMDSRC_FILEDLG 5
#define CMDSRC_OTHER 0

// WM_SYSCOMMAND ids
#define SC_SIZE 0x8000
#define SC_MOVE 0x8001
#define SC_MINIMIZE 0x8002
#define SC_MAXIMIZE 0x8003
#define SC_CLOSE 0x8004
#define SC_NEXT 0x8005
#define SC_APPMENU 0x8006
#define SC_SYSMENU 0x8007
#define SC_RESTORE 0x8008
#define SC_HIDE 0x8011

// WM_CHAR: mp1 = MPFROMSH2CH(KC_* flags, repeat, scancode), mp2 = MPFROM2SHORT(char, VK_*)
#define KC_CHAR 0x0001
#define KC_VIRTUALKEY 0x0002
#define KC_SCANCODE 0x0004
#define KC_SHIFT 0x0008
#define KC_CTRL 0x0010
#define KC_ALT 0x0020
#define KC_KEYUP 0x0040
#define VK_BACKSPACE 0x05
#define VK_TAB 0x06
#define VK_BACKTAB 0x07
#define VK_NEWLINE 0x08
#define VK_ESC 0x0f
#define VK_SPACE 0x10
#define VK_PAGEUP 0x11
#define VK_PAGEDOWN 0x12
#define VK_END 0x13
#define VK_HOME 0x14
#define VK_LEFT 0x15
#define VK_UP 0x16
#define VK_RIGHT 0x17
#define VK_DOWN 0x18
#define VK_INSERT 0x1a
#define VK_DELETE 0x1b
#define VK_ENTER 0x1e
#define VK_F1 0x20

// WM_VSCROLL / WM_HSCROLL: mp1 = id of the bar, mp2 = MPFROM2SHORT(pos, SB_*)
#define SB_LINEUP 1
#define SB_LINEDOWN 2
#define SB_LINELEFT 1
#define SB_LINERIGHT 2
#define SB_PAGEUP 3
#define SB_PAGEDOWN 4
#define SB_PAGELEFT 3
#define SB_PAGERIGHT 4
#define SB_SLIDERTRACK 5
#define SB_SLIDERPOSITION 6
#define SB_ENDSCROLL 7

// ---- window device contexts and rectangle tracking -------------------------------
// A window DC: a presentation space associated with it draws on the window
// while WinBeginPaint(hwnd, that space, ...) and WinEndPaint bracket a paint;
// outside a paint it draws nothing, and WinEndPaint then repaints the window.
HDC WinOpenWindowDC(HWND hwnd);

#define TF_LEFT 0x0001
#define TF_TOP 0x0002
#define TF_RIGHT 0x0004
#define TF_BOTTOM 0x0008
#define TF_MOVE 0x000F
#define TF_SETPOINTERPOS 0x0010
#define TF_GRID 0x0020
#define TF_STANDARD 0x0040
#define TF_ALLINBOUNDARY 0x0080
#define TF_VALIDATETRACKRECT 0x0100
#define TF_PARTINBOUNDARY 0x0200
struct TRACKINFO {
    LONG cxBorder, cyBorder;
    LONG cxGrid, cyGrid;
    LONG cxKeyboard, cyKeyboard;
    RECTL rclTrack;        // in: the start rectangle; out: the tracked one
    RECTL rclBoundary;
    POINTL ptlMinTrackSize;
    POINTL ptlMaxTrackSize;
    ULONG fs;              // TF_*
};
typedef TRACKINFO *PTRACKINFO;
// Follows the mouse with the edges named in fs until button 1 is released
// (TRUE) or Esc is pressed (FALSE, rclTrack as it came in).  Window
// coordinates of hwnd, origin lower left.
BOOL WinTrackRect(HWND hwnd, HPS hps, PTRACKINFO pti);

// ---- dialogs ----------------------------------------------------------------
HWND WinLoadDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg, PVOID pCreateParams);
ULONG WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg, PVOID pCreateParams);
ULONG WinProcessDlg(HWND hwndDlg);
BOOL WinMapDlgPoints(HWND hwndDlg, PPOINTL prgwptl, ULONG cwpt, BOOL fCalcWindowCoords);
BOOL WinDismissDlg(HWND hwndDlg, ULONG usResult);
MRESULT WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2);

// ---- controls: styles, messages, notifications ------------------------------
#define BS_PUSHBUTTON 0UL
#define BS_CHECKBOX 1UL
#define BS_AUTOCHECKBOX 2UL
#define BS_RADIOBUTTON 3UL
#define BS_AUTORADIOBUTTON 4UL
#define BS_3STATE 5UL
#define BS_AUTO3STATE 6UL
#define BS_USERBUTTON 7UL
#define BS_PRIMARYSTYLES 0x000fUL
#define BS_HELP 0x0100UL
#define BS_DEFAULT 0x0400UL
#define BS_NOPOINTERFOCUS 0x0800UL
#define BM_CLICK 0x0120
#define BM_QUERYCHECKINDEX 0x0121
#define BM_QUERYHILITE 0x0122
#define BM_SETHILITE 0x0123
#define BM_QUERYCHECK 0x0124
#define BM_SETCHECK 0x0125
#define BM_SETDEFAULT 0x0126
#define BN_CLICKED 1
#define BN_DBLCLICKED 2
#define BN_PAINT 3

#define SS_TEXT 0x0001UL
#define SS_GROUPBOX 0x0002UL
#define SS_ICON 0x0003UL
#define SS_BITMAP 0x0004UL
#define SS_FGNDRECT 0x0005UL
#define SS_HALFTONERECT 0x0006UL
#define SS_BKGNDRECT 0x0007UL
#define SS_FGNDFRAME 0x0008UL
#define SS_HALFTONEFRAME 0x0009UL
#define SS_BKGNDFRAME 0x000aUL
#define SS_SYSICON 0x000bUL
#define SS_AUTOSIZE 0x0040UL
#define SM_SETHANDLE 0x0100
#define SM_QUERYHANDLE 0x0101

#define ES_LEFT 0x0000UL
#define ES_CENTER 0x0001UL
#define ES_RIGHT 0x0002UL
#define ES_AUTOSCROLL 0x0004UL
#define ES_MARGIN 0x0008UL
#define ES_AUTOTAB 0x0010UL
#define ES_READONLY 0x0020UL
#define ES_COMMAND 0x0040UL
#define ES_UNREADABLE 0x0080UL
#define EM_QUERYCHANGED 0x0140
#define EM_QUERYSEL 0x0141
#define EM_SETSEL 0x0142
#define EM_SETTEXTLIMIT 0x0143
#define EM_QUERYREADONLY 0x014d
#define EM_SETREADONLY 0x014e
#define EN_SETFOCUS 0x0001
#define EN_KILLFOCUS 0x0002
#define EN_CHANGE 0x0004
#define EN_SCROLL 0x0008
#define EN_OVERFLOW 0x0020

#define LS_MULTIPLESEL 0x0001UL
#define LS_OWNERDRAW 0x0002UL
#define LS_NOADJUSTPOS 0x0004UL
#define LS_HORZSCROLL 0x0008UL
#define LS_EXTENDEDSEL 0x0010UL
#define CBS_SIMPLE 0x0001UL
#define CBS_DROPDOWN 0x0002UL
#define CBS_DROPDOWNLIST 0x0004UL
#define LM_QUERYITEMCOUNT 0x0160
#define LM_INSERTITEM 0x0161
#define LM_SETTOPINDEX 0x0162
#define LM_DELETEITEM 0x0163
#define LM_SELECTITEM 0x0164
#define LM_QUERYSELECTION 0x0165
#define LM_SETITEMTEXT 0x0166
#define LM_QUERYITEMTEXTLENGTH 0x0167
#define LM_QUERYITEMTEXT 0x0168
#define LM_SETITEMHANDLE 0x0169
#define LM_QUERYITEMHANDLE 0x016a
#define LM_SEARCHSTRING 0x016b
#define LM_QUERYTOPINDEX 0x016d
#define LM_DELETEALL 0x016e
#define LIT_MEMERROR (-5)
#define LIT_ERROR (-3)
#define LIT_NONE (-1)
#define LIT_FIRST (-1)
#define LIT_END (-1)
#define LIT_SORTASCENDING (-2)
#define LIT_SORTDESCENDING (-3)
#define LSS_SUBSTRING 0x0001
#define LSS_PREFIX 0x0002
#define LSS_CASESENSITIVE 0x0004
#define LN_SELECT 1
#define LN_SETFOCUS 2
#define LN_KILLFOCUS 3
#define LN_SCROLL 4
#define LN_ENTER 5
#define CBN_EFCHANGE 1
#define CBN_LBSELECT 3
#define CBN_SHOWLIST 5
#define CBN_ENTER 6

#define SPBS_ALLCHARACTERS 0x0000UL
#define SPBS_NUMERICONLY 0x0001UL
#define SPBS_READONLY 0x0002UL
#define SPBS_JUSTDEFAULT 0x0000UL
#define SPBS_JUSTRIGHT 0x0004UL
#define SPBS_JUSTLEFT 0x0008UL
#define SPBS_JUSTCENTER 0x000cUL
#define SPBS_MASTER 0x0010UL
#define SPBS_SERVANT 0x0000UL
#define SPBS_NOBORDER 0x0020UL
#define SPBS_PADWITHZEROS 0x0080UL
#define SPBS_FASTSPIN 0x0100UL
#define SPBM_OVERRIDESETLIMITS 0x0200
#define SPBM_QUERYLIMITS 0x0201
#define SPBM_SETTEXTLIMIT 0x0202
#define SPBM_SPINUP 0x0203
#define SPBM_SPINDOWN 0x0204
#define SPBM_QUERYVALUE 0x0205
#define SPBM_SETLIMITS 0x0207
#define SPBM_SETCURRENTVALUE 0x0208
// SPBM_QUERYVALUE: mp1 = PLONG result (or a text buffer for text spins),
// mp2 = MPFROM2SHORT(cchBuffer, SPBQ_*).  Returns TRUE when the typed text
// is a valid value within the limits.  SPBQ_UPDATEIFVALID takes a valid typed
// text as the new value; SPBQ_ALWAYSUPDATE takes any typed number clamped to
// the limits; SPBQ_DONOTUPDATE leaves the value as it is.
#define SPBQ_UPDATEIFVALID 0
#define SPBQ_ALWAYSUPDATE 1
#define SPBQ_DONOTUPDATE 3
#define SPBN_UPARROW 0x020a
#define SPBN_DOWNARROW 0x020b
#define SPBN_ENDSPIN 0x020c
#define SPBN_CHANGE 0x020d
#define SPBN_SETFOCUS 0x020e
#define SPBN_KILLFOCUS 0x020f
#define SPBN_UP SPBN_UPARROW
#define SPBN_DOWN SPBN_DOWNARROW

#define SLS_HORIZONTAL 0x0000UL
#define SLS_VERTICAL 0x0001UL
#define SLS_CENTER 0x0000UL
#define SLS_BOTTOM 0x0002UL
#define SLS_TOP 0x0004UL
#define SLS_LEFT 0x0002UL
#define SLS_RIGHT 0x0004UL
#define SLS_SNAPTOINCREMENT 0x0008UL
#define SLS_BUTTONSBOTTOM 0x0010UL
#define SLS_BUTTONSTOP 0x0020UL
#define SLS_HOMELEFT 0x0000UL
#define SLS_PRIMARYSCALE1 0x0000UL
#define SLS_READONLY 0x0080UL
#define SLS_RIBBONSTRIP 0x0100UL
#define SLM_ADDDETENT 0x0369
#define SLM_QUERYSCALETEXT 0x036b
#define SLM_QUERYSLIDERINFO 0x036c
#define SLM_QUERYTICKPOS 0x036d
#define SLM_QUERYTICKSIZE 0x036e
#define SLM_SETSCALETEXT 0x0370
#define SLM_SETSLIDERINFO 0x0371
#define SLM_SETTICKSIZE 0x0372
#define SMA_SHAFTDIMENSIONS 0x0000
#define SMA_SHAFTPOSITION 0x0001
#define SMA_SLIDERARMDIMENSIONS 0x0002
#define SMA_SLIDERARMPOSITION 0x0003
#define SMA_RANGEVALUE 0x0000
#define SMA_INCREMENTVALUE 0x0001
#define SMA_SETALLTICKS 0xffff
#define SLN_CHANGE 1
#define SLN_SLIDERTRACK 2
#define SLN_SETFOCUS 3
#define SLN_KILLFOCUS 4
struct SLDCDATA {  // slider control data (WinCreateWindow pCtlData)
    ULONG cbSize;
    USHORT usScale1Increments;
    USHORT usScale1Spacing;
    USHORT usScale2Increments;
    USHORT usScale2Spacing;
};
typedef SLDCDATA *PSLDCDATA;

#define SBS_HORZ 0x0000UL
#define SBS_VERT 0x0001UL
#define SBS_AUTOTRACK 0x0004UL
#define SBM_SETSCROLLBAR 0x01a0
#define SBM_SETPOS 0x01a1
#define SBM_QUERYPOS 0x01a2
#define SBM_QUERYRANGE 0x01a3
#define SBM_SETTHUMBSIZE 0x01a6

// menus
#define MIT_END (-1)
#define MIT_NONE (-1)
#define MIT_MEMERROR (-1)
#define MIT_ERROR (-1)
#define MIT_FIRST (-2)
#define MIT_LAST (-3)
#define MID_NONE MIT_NONE
#define MID_ERROR (-1)
#define MIS_TEXT 0x0001
#define MIS_BITMAP 0x0002
#define MIS_SEPARATOR 0x0004
#define MIS_OWNERDRAW 0x0008
#define MIS_SUBMENU 0x0010
#define MIS_MULTMENU 0x0020
#define MIS_SYSCOMMAND 0x0040
#define MIS_HELP 0x0080
#define MIS_STATIC 0x0100
#define MIS_BUTTONSEPARATOR 0x0200
#define MIS_BREAK 0x0400
#define MIS_BREAKSEPARATOR 0x0800
#define MIA_NODISMISS 0x0020
#define MIA_FRAMED 0x1000
#define MIA_CHECKED 0x2000
#define MIA_DISABLED 0x4000
#define MIA_HILITED 0x8000
#define MM_INSERTITEM 0x0180
#define MM_DELETEITEM 0x0181
#define MM_QUERYITEM 0x0182
#define MM_SETITEM 0x0183
#define MM_QUERYITEMCOUNT 0x0184
#define MM_REMOVEITEM 0x0188
#define MM_QUERYITEMTEXT 0x018b
#define MM_QUERYITEMTEXTLENGTH 0x018c
#define MM_SETITEMTEXT 0x018e
#define MM_ITEMPOSITIONFROMID 0x018f
#define MM_ITEMIDFROMPOSITION 0x0190
#define MM_QUERYITEMATTR 0x0191
#define MM_SETITEMATTR 0x0192
#define MM_ISITEMVALID 0x0193
// Item messages take mp1 = MPFROM2SHORT(id, fIncludeSubmenus).
struct MENUITEM {
    SHORT iPosition;
    USHORT afStyle;
    USHORT afAttribute;
    USHORT id;
    HWND hwndSubMenu;
    ULONG hItem;
};
typedef MENUITEM *PMENUITEM;
HWND WinLoadMenu(HWND hwndFrame, HMODULE hmod, ULONG idMenu);

// ---- resources -----------------------------------------------------------------
LONG WinLoadString(HAB hab, HMODULE hmod, ULONG id, LONG cchMax, PSZ pchBuffer);
HPOINTER WinLoadPointer(HWND hwndDesktop, HMODULE hmod, ULONG idres);
BOOL WinDestroyPointer(HPOINTER hptr);

// ---- pointer ---------------------------------------------------------------------
#define SPTR_ARROW 1
#define SPTR_TEXT 2
#define SPTR_WAIT 3
#define SPTR_SIZE 4
#define SPTR_MOVE 5
#define SPTR_SIZENWSE 6
#define SPTR_SIZENESW 7
#define SPTR_SIZEWE 8
#define SPTR_SIZENS 9
#define SPTR_APPICON 10
#define SPTR_ICONINFORMATION 11
#define SPTR_ICONQUESTION 12
#define SPTR_ICONERROR 13
#define SPTR_ICONWARNING 14
#define SPTR_ILLEGAL 18
HPOINTER WinQuerySysPointer(HWND hwndDesktop, LONG iptr, BOOL fCopy);
BOOL WinSetPointer(HWND hwndDesktop, HPOINTER hptrNew);
HPOINTER WinQueryPointer(HWND hwndDesktop);
// Raises (TRUE) or lowers (FALSE) the pointer's visibility count.
BOOL WinShowPointer(HWND hwndDesktop, BOOL fShow);

// ---- system values ---------------------------------------------------------------
#define SV_SWAPBUTTON 0
#define SV_DBLCLKTIME 1
#define SV_CXDBLCLK 2
#define SV_CYDBLCLK 3
#define SV_CXSIZEBORDER 4
#define SV_CYSIZEBORDER 5
#define SV_ALARM 6
#define SV_CXSCREEN 20
#define SV_CYSCREEN 21
#define SV_CXVSCROLL 22
#define SV_CYHSCROLL 23
#define SV_CYVSCROLLARROW 24
#define SV_CXHSCROLLARROW 25
#define SV_CXBORDER 26
#define SV_CYBORDER 27
#define SV_CXDLGFRAME 28
#define SV_CYDLGFRAME 29
#define SV_CYTITLEBAR 30
#define SV_CYVSLIDER 31
#define SV_CXHSLIDER 32
#define SV_CXMINMAXBUTTON 33
#define SV_CYMINMAXBUTTON 34
#define SV_CYMENU 35
#define SV_CXFULLSCREEN 36
#define SV_CYFULLSCREEN 37
#define SV_CXICON 38
#define SV_CYICON 39
#define SV_CXPOINTER 40
#define SV_CYPOINTER 41
#define SV_CMOUSEBUTTONS 43
#define SV_POINTERLEVEL 44
#define SV_MOUSEPRESENT 48
LONG WinQuerySysValue(HWND hwndDesktop, LONG iSysValue);

// ---- message box -----------------------------------------------------------------
#define MB_OK 0x0000
#define MB_OKCANCEL 0x0001
#define MB_RETRYCANCEL 0x0002
#define MB_ABORTRETRYIGNORE 0x0003
#define MB_YESNO 0x0004
#define MB_YESNOCANCEL 0x0005
#define MB_CANCEL 0x0006
#define MB_ENTER 0x0007
#define MB_ENTERCANCEL 0x0008
#define MB_NOICON 0x0000
#define MB_CUANOTIFICATION 0x0000
#define MB_ICONQUESTION 0x0010
#define MB_ICONEXCLAMATION 0x0020
#define MB_CUAWARNING 0x0020
#define MB_ICONASTERISK 0x0030
#define MB_ICONHAND 0x0040
#define MB_CUACRITICAL 0x0040
#define MB_QUERY MB_ICONQUESTION
#define MB_WARNING MB_CUAWARNING
#define MB_INFORMATION MB_ICONASTERISK
#define MB_CRITICAL MB_CUACRITICAL
#define MB_ERROR MB_CRITICAL
#define MB_DEFBUTTON1 0x0000
#define MB_DEFBUTTON2 0x0100
#define MB_DEFBUTTON3 0x0200
#define MB_APPLMODAL 0x0000
#define MB_SYSTEMMODAL 0x1000
#define MB_HELP 0x2000
#define MB_MOVEABLE 0x4000
#define MB_NONMODAL 0x8000
#define MBID_OK 1
#define MBID_CANCEL 2
#define MBID_ABORT 3
#define MBID_RETRY 4
#define MBID_IGNORE 5
#define MBID_YES 6
#define MBID_NO 7
#define MBID_HELP 8
#define MBID_ENTER 9
#define MBID_ERROR 0xffff
ULONG WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow, ULONG flStyle);

// ---- file dialog -----------------------------------------------------------------
#define FDS_CENTER 0x00000001UL
#define FDS_CUSTOM 0x00000002UL
#define FDS_FILTERUNION 0x00000004UL
#define FDS_HELPBUTTON 0x00000008UL
#define FDS_APPLYBUTTON 0x00000010UL
#define FDS_PRELOAD_VOLINFO 0x00000020UL
#define FDS_MODELESS 0x00000040UL
#define FDS_INCLUDE_EAS 0x00000080UL
#define FDS_OPEN_DIALOG 0x00000100UL
#define FDS_SAVEAS_DIALOG 0x00000200UL
#define FDS_MULTIPLESEL 0x00000400UL
#define FDS_ENABLEFILELB 0x00000800UL
#define FDS_SUCCESSFUL 0
#define FDS_ERR_DEALLOCATE_MEMORY 1
#define FDS_ERR_FILTER_TRUNC 2
#define FDS_ERR_INVALID_DIALOG 3
#define FDS_ERR_INVALID_DRIVE 4
#define FDS_ERR_INVALID_FILTER 5
#define FDS_ERR_INVALID_PATHFILE 6
#define FDS_ERR_OUT_OF_MEMORY 7
typedef PSZ APSZ[1];
typedef APSZ *PAPSZ;  // (*papsz)[i] is the i-th file
struct FILEDLG {
    ULONG cbSize;
    ULONG fl;
    ULONG ulUser;
    LONG lReturn;        // DID_OK, DID_CANCEL
    LONG lSRC;           // FDS_SUCCESSFUL or FDS_ERR_*
    PSZ pszTitle;
    PSZ pszOKButton;
    PFNWP pfnDlgProc;
    PSZ pszIType;
    PSZ *papszITypeList;
    PSZ pszIDrive;
    PSZ *papszIDriveList;
    HMODULE hMod;
    CHAR szFullFile[CCHMAXPATH];  // in: start path/filter; out: first chosen file
    PAPSZ papszFQFilename;        // out with FDS_MULTIPLESEL: every chosen file
    ULONG ulFQFCount;             // out: number of chosen files
    USHORT usDlgId;
    SHORT x;
    SHORT y;
    SHORT sEAType;
};
typedef FILEDLG *PFILEDLG;
HWND WinFileDlg(HWND hwndParent, HWND hwndOwner, PFILEDLG pfild);
BOOL WinFreeFileDlgList(PAPSZ papszFQFilename);

// ---- help manager ------------------------------------------------------------------
struct HELPSUBTABLE_ITEM {
    USHORT idWindow;  // control or menu id
    USHORT idPanel;
};
struct HELPTABLE {
    USHORT idAppWindow;
    const HELPSUBTABLE_ITEM *phstHelpSubTable;  // ends with a zero entry
    USHORT idExtPanel;
};
typedef HELPTABLE *PHELPTABLE;
// A help table from resources is named by PMHELPTABLE_FROM_ID(id).
#define PMHELPTABLE_FROM_ID(id) ((PHELPTABLE)(uintptr_t)(0xffff0000UL | (USHORT)(id)))
struct HELPINIT {
    ULONG cb;
    ULONG ulReturnCode;
    PSZ pszTutorialName;
    PHELPTABLE phtHelpTable;
    HMODULE hmodHelpTableModule;
    HMODULE hmodAccelActionBarModule;
    ULONG idAccelTable;
    ULONG idActionBar;
    PSZ pszHelpWindowTitle;
    ULONG fShowPanelId;
    PSZ pszHelpLibraryName;
};
typedef HELPINIT *PHELPINIT;
#define CMIC_HIDE_PANEL_ID 0x0000
#define CMIC_SHOW_PANEL_ID 0x0001
#define HMERR_NO_FRAME_WND_IN_CHAIN 0x00001001UL
#define HMERR_INVALID_ASSOC_APP_WND 0x00001002UL
#define HMERR_LOAD_DLL 0x00001010UL
#define HMERR_OPEN_LIB_FILE 0x00001011UL
#define HMERR_READ_LIB_FILE 0x00001012UL
#define HMERR_HELPTABLE_UNDEFINE 0x00001013UL
#define HMERR_HELPITEM_NOT_FOUND 0x00001014UL
#define HMERR_INVALID_HELP_INSTANCE_HDL 0x00001020UL
#define HMERR_PANEL_NOT_FOUND 0x00001030UL
#define HM_DISMISS_WINDOW 0x0221
#define HM_DISPLAY_HELP 0x0222
#define HM_EXT_HELP 0x0223
#define HM_SET_ACTIVE_WINDOW 0x0224
#define HM_LOAD_HELP_TABLE 0x0225
#define HM_HELP_INDEX 0x0227
#define HM_HELP_CONTENTS 0x0228
#define HM_QUERY 0x0230
#define HM_ERROR 0x0233
#define HM_RESOURCEID 0
#define HM_PANELNAME 1
HWND WinCreateHelpInstance(HAB hab, PHELPINIT phinitHMInitStructure);
BOOL WinDestroyHelpInstance(HWND hwndHelpInstance);
BOOL WinAssociateHelpInstance(HWND hwndHelpInstance, HWND hwndApp);
HWND WinQueryHelpInstance(HWND hwndApp);

// ---- modules reached through PM (forwarded to the dos layer's registry) -----------
// Modules are named in a small registry (PmRegisterLibrary in pm/resource.h);
// these return 0 / nullptr for a name or procedure it does not know.
HMODULE WinLoadLibrary(HAB hab, PCSZ pszLibName);
BOOL WinDeleteLibrary(HAB hab, HMODULE hlib);
PFNWP WinLoadProcedure(HAB hab, HMODULE hlib, PCSZ pszProcName);
