// The About item at the end of a frame's system menu, in both programs.
#include "common/common.h"

#include <cstring>

// Appends a separator and an About item to the pull-down behind the system menu's first entry, and
// leaves a frame without a system menu or pull-down unchanged.
void AddAboutMenuItem(HWND hwnd, USHORT idAbout)
{
    HWND hwndSysMenu = WinWindowFromID(hwnd, FID_SYSMENU);
    if (!hwndSysMenu)
        return;
    SHORT idFirst = SHORT1FROMMR(WinSendMsg(hwndSysMenu, MM_ITEMIDFROMPOSITION, MPFROMSHORT(0), MPVOID));
    MENUITEM mi;
    memset(&mi, 0, sizeof(mi));
    if (!WinSendMsg(hwndSysMenu, MM_QUERYITEM, MPFROM2SHORT(idFirst, FALSE), MPFROMP(&mi)) || !mi.hwndSubMenu)
        return;
    HWND hwndPull = mi.hwndSubMenu;

    memset(&mi, 0, sizeof(mi));
    mi.iPosition = MIT_END;
    mi.afStyle = MIS_SEPARATOR;
    WinSendMsg(hwndPull, MM_INSERTITEM, MPFROMP(&mi), MPVOID);

    memset(&mi, 0, sizeof(mi));
    mi.iPosition = MIT_END;
    // MIS_SYSCOMMAND makes the choice arrive as WM_SYSCOMMAND, so the frame must look for idAbout
    // there, not in WM_COMMAND.
    mi.afStyle = MIS_TEXT | MIS_SYSCOMMAND;
    mi.id = idAbout;
    WinSendMsg(hwndPull, MM_INSERTITEM, MPFROMP(&mi), MPFROMP("About..."));
}
