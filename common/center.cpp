// Centring of dialogs on the screen.
#include "common/common.h"

#include "pm/pm.h"

// Half the spare space on each axis becomes the position: 600 pels on an 800-pel screen start at
// 100. If the position query fails, nothing moves.
void CenterDialog(HWND hwnd)
{
    SWP swp;
    if (!WinQueryWindowPos(hwnd, &swp))
        return;
    LONG cxScreen = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
    LONG cyScreen = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    LONG x = swp.cx < cxScreen ? (cxScreen - swp.cx) / 2 : 0;
    LONG y = swp.cy < cyScreen ? (cyScreen - swp.cy) / 2 : 0;
    WinSetWindowPos(hwnd, HWND_TOP, x, y, 0, 0, SWP_MOVE | SWP_ACTIVATE);
}
