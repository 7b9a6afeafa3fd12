// Compact mode: the compact Copy/Fax window, its Stop window and its
// progress strip, all owned by one invisible frame.
#include "copier/minidlg.h"

#include "copier/copier.h"
#include "copier/job.h"
#include "copier/messages.h"
#include "copier/settings.h"
#include "copier/status.h"
#include "copier/workermsg.h"

#include "resources/quillmar_res.h"

// Runs compact mode, in which a small Copy/Fax window stands in for the main dialog. A set
// hwndMiniOwner means that the mode is on; the other windows belong to that frame, and EndMiniMode
// ends the mode by destroying it. MiniDlgProc writes position and copies into settingsLive, and
// for a new job it opens a fresh Stop window and progress strip before calling StartJob. Each
// window is placed relative to those before it, so the order is compact window, Stop window,
// strip.
HWND hwndMiniOwner;
HWND hwndMini;
HWND hwndMiniStop;
HWND hwndMiniProgress;
// Nonzero once InitMiniDlg has moved the window to its stored place. Before that, WM_MOVE is not
// recorded, or the template's position would replace the stored one.
ULONG fMiniPlaced;

#define MINI_COPIES_MIN 1
#define MINI_COPIES_MAX 99

// The lower limit is applied last and wins when the limits cross: a window 700 wide on a 640
// screen gives lMax -60, and the result is 0, so its left edge stays visible.
static LONG Clamp(LONG l, LONG lMin, LONG lMax)
{
    if (l > lMax)
        l = lMax;
    return l < lMin ? lMin : l;
}

// For example, a stored x of 1200 for a window 300 wide on a 1024 screen becomes 724.
POINTL PlaceMiniWindow(LONG lX, LONG lY, LONG cx, LONG cy, LONG cxScreen, LONG cyScreen)
{
    // A stored place from a larger screen (or a damaged settings file) would
    // leave the window out of reach.
    return POINTL{Clamp(lX, 0, cxScreen - cx), Clamp(lY, 0, cyScreen - cy)};
}

// Prefers the right side of the compact window and changes to the left when the room is short.
// With x 700, width 200, room 150 and a screen of 1024, the right side would end at 1050, so the
// result is 700 - 150 = 550. If the left side is too narrow as well, x becomes 0.
POINTL PlaceMiniStop(const SWP *pswpMini, LONG cxStop, LONG cxScreen)
{
    LONG cxRoom = cxStop > MINI_STOPROOM ? cxStop : MINI_STOPROOM;
    LONG x = pswpMini->x + pswpMini->cx;
    if (x + cxRoom > cxScreen)
        x = pswpMini->x - cxRoom;
    return POINTL{x < 0 ? 0 : x, pswpMini->y};
}

// The y axis points up, so subtracting the drop puts the strip below the compact window. With a
// drop of 60, a window at y 100 gets its strip at 40; one at y 50 has no room below, and with a
// Stop window 90 high the strip goes to 140.
POINTL PlaceMiniProgress(const SWP *pswpMini, const SWP *pswpStop, LONG cxStrip, LONG cyStrip, LONG cxScreen)
{
    LONG x = pswpStop->x < pswpMini->x ? pswpStop->x : pswpMini->x;
    LONG lDrop = cyStrip > MINI_STRIPDROP ? cyStrip : MINI_STRIPDROP;
    LONG y = pswpMini->y > lDrop ? pswpMini->y - lDrop : pswpMini->y + pswpStop->cy;
    return POINTL{Clamp(x, 0, cxScreen - cxStrip), y};
}

// The frame has no size and no visible style; it exists to own the others. Calling this again
// keeps the existing frame.
static BOOL CreateMiniOwner(void)
{
    if (!hwndMiniOwner)
        hwndMiniOwner = WinCreateWindow(HWND_DESKTOP, WC_FRAME, "", 0, 0, 0, 0, 0, HWND_DESKTOP, HWND_TOP,
                                        ID_MINIOWNER, nullptr, nullptr);
    return hwndMiniOwner != NULLHANDLE;
}

// On failure the owner is destroyed too, so callers may take a set hwndMiniOwner after this call
// as proof that the dialog exists. On success, WM_INITDLG has already set hwndMini by the time
// WinLoadDlg returns.
static HWND LoadMiniDlg(void)
{
    if (!CreateMiniOwner())
        return NULLHANDLE;
    HWND hwnd = WinLoadDlg(HWND_DESKTOP, hwndMiniOwner, MiniDlgProc, NULLHANDLE, DLG_MINI, nullptr);
    if (!hwnd)
        EndMiniMode();
    return hwnd;
}

// Returns at once and leaves the messages to the caller's loop. When the mode is already on, it
// opens nothing and just reports whether the window is there.
BOOL OpenMiniDlg(void)
{
    if (hwndMiniOwner)
        return hwndMini != NULLHANDLE;
    return LoadMiniDlg() != NULLHANDLE;
}

BOOL RunMiniDlg(void)
{
    if (hwndMiniOwner)
        return FALSE;
    HWND hwnd = LoadMiniDlg();
    if (!hwnd)
        return FALSE;
    // Stays here until the compact dialog's loop ends. The ways out in MiniDlgProc have by then
    // called EndMiniMode, so the check below acts only when the loop ended otherwise.
    WinProcessDlg(hwnd);
    // The loop also ends when WM_QUIT arrives; nothing of compact mode may
    // outlive it.
    if (hwndMiniOwner)
        EndMiniMode();
    return TRUE;
}

// May be called repeatedly: a second call finds no owner and destroys nothing.
void EndMiniMode(void)
{
    HWND hwndOwner = hwndMiniOwner;
    // Cleared first: status reports during the destruction go to the main
    // dialog, and no stale handle stays behind.
    hwndMiniOwner = hwndMini = hwndMiniStop = hwndMiniProgress = NULLHANDLE;
    // Moves reported from here on are not stored, and the next compact window starts as unplaced.
    fMiniPlaced = 0;
    if (hwndOwner)
        WinDestroyWindow(hwndOwner);
}

void OpenMiniJobDlgs(void)
{
    if (!hwndMiniOwner)
        return;
    // Last job's windows are closed; one pair per job keeps the owner from
    // collecting hidden windows, and frees the strip's progress bar.
    if (hwndMiniStop)
        WinDestroyWindow(hwndMiniStop);
    if (hwndMiniProgress)
        WinDestroyWindow(hwndMiniProgress);
    // Cleared before loading, so that code running while the new dialogs initialise does not meet
    // a destroyed window's handle.
    hwndMiniStop = hwndMiniProgress = NULLHANDLE;
    // The Stop window has to be loaded first, because PlaceProgressDlg reads its position through
    // hwndMiniStop while the strip initialises.
    hwndMiniStop = WinLoadDlg(HWND_DESKTOP, hwndMiniOwner, MiniStopDlgProc, NULLHANDLE, DLG_MINISTOP, nullptr);
    hwndMiniProgress = WinLoadDlg(HWND_DESKTOP, hwndMiniOwner, MiniProgressDlgProc, NULLHANDLE, DLG_MINIPROGRESS, nullptr);
    if (hwndMiniProgress)
        InstallProgressBar(hwndMiniProgress);
}

// fEnable TRUE means idle: Copy and Fax become available, Stop is disabled and its window closed.
// FALSE reverses the buttons for a running job. Handles are tested one by one, since either window
// may be absent.
void EnableMiniButtons(ULONG ulUnused, BOOL fEnable)
{
    (void)ulUnused;
    if (hwndMini) {
        WinEnableControl(hwndMini, CMD_COPY, fEnable);
        WinEnableControl(hwndMini, CMD_FAX, fEnable);
    }
    if (hwndMiniStop)
        WinEnableControl(hwndMiniStop, CMD_STOP, !fEnable);
    if (fEnable)
        CloseMiniStopDlg();
}

void CloseMiniStopDlg(void)
{
    if (!hwndMiniOwner)
        return;
    // Dismissing a dialog made by WinLoadDlg hides it without destroying it, so hwndMiniStop stays
    // valid until the next job or the end of the mode. The visibility test avoids dismissing it
    // twice.
    if (hwndMiniStop && WinIsWindowVisible(hwndMiniStop))
        WinDismissDlg(hwndMiniStop, 0);
    if (hwndMini)
        WinSetFocus(HWND_DESKTOP, hwndMini);
}

// The templates' heights hold just the controls; the title bar goes on top
// of them instead of over them.
static void MakeRoomForTitleBar(HWND hwnd)
{
    SWP swp, swpTitle;
    HWND hwndTitle = WinWindowFromID(hwnd, FID_TITLEBAR);
    if (!hwndTitle || !WinQueryWindowPos(hwnd, &swp) || !WinQueryWindowPos(hwndTitle, &swpTitle))
        return;
    // SWP_SIZE alone makes the zero position arguments ignored. Controls 80 high and a title bar
    // of 20 give a height of 100.
    WinSetWindowPos(hwnd, NULLHANDLE, 0, 0, swp.cx, swp.cy + swpTitle.cy, SWP_SIZE);
}

// The place goes into the live settings, where InitMiniDlg finds it the next time the window
// opens.
static void StoreMiniPosition(HWND hwnd)
{
    SWP swp;
    if (!WinQueryWindowPos(hwnd, &swp))
        return;
    settingsLive.lMiniX = swp.x;
    settingsLive.lMiniY = swp.y;
}

// The order matters: the window gets its final height before it is placed, since the screen limits
// depend on it, and fMiniPlaced is set only after the move.
static void InitMiniDlg(HWND hwnd)
{
    MakeRoomForTitleBar(hwnd);
    SWP swp;
    WinQueryWindowPos(hwnd, &swp);
    POINTL ptl = PlaceMiniWindow(settingsLive.lMiniX, settingsLive.lMiniY, swp.cx, swp.cy,
                                 WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN));
    WinSetWindowPos(hwnd, NULLHANDLE, ptl.x, ptl.y, 0, 0, SWP_MOVE);
    fMiniPlaced = 1;
    HWND hwndSpin = WinWindowFromID(hwnd, DID_MINICOPIES);
    WinSendMsg(hwndSpin, SPBM_SETTEXTLIMIT, MPFROMSHORT(4), MPVOID);
    // The upper limit goes in the first parameter and the lower in the second.
    WinSendMsg(hwndSpin, SPBM_SETLIMITS, MPFROMLONG(MINI_COPIES_MAX), MPFROMLONG(MINI_COPIES_MIN));
    WinSendMsg(hwndSpin, SPBM_SETCURRENTVALUE,
               MPFROMLONG(Clamp(settingsLive.usCopies, MINI_COPIES_MIN, MINI_COPIES_MAX)), MPVOID);
    // Set last: MiniDlgProc ignores the spin until hwndMini equals its window, so the setup above
    // cannot write a wrong count into settingsLive.
    hwndMini = hwnd;
}

// The typed number may lie outside the limits; the job never gets such a
// count, and the field shows what the job will use.
static void ReadMiniCopies(HWND hwnd)
{
    HWND hwndSpin = WinWindowFromID(hwnd, DID_MINICOPIES);
    LONG lValue = 0;
    WinSendMsg(hwndSpin, SPBM_QUERYVALUE, MPFROMP(&lValue), MPFROM2SHORT(0, SPBQ_DONOTUPDATE));
    LONG lCopies = Clamp(lValue, MINI_COPIES_MIN, MINI_COPIES_MAX);
    settingsLive.usCopies = (USHORT)lCopies;
    // Typing 0 gives 1 and typing 150 gives 99. The field is written only when the number was out
    // of range, which leaves valid typing alone and keeps the write from repeating itself.
    if (lCopies != lValue)
        WinSendMsg(hwndSpin, SPBM_SETCURRENTVALUE, MPFROMLONG(lCopies), MPVOID);
}

MRESULT EXPENTRY MiniDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG:
        InitMiniDlg(hwnd);
        return 0;
    case WM_MOVE:
        if (fMiniPlaced)
            StoreMiniPosition(hwnd);
        break;
    case WM_CONTROL:
        if (SHORT1FROMMP(mp1) == DID_MINICOPIES && hwndMini == hwnd)
            ReadMiniCopies(hwnd);
        return 0;
    case WM_COMMAND: {
        USHORT usCmd = SHORT1FROMMP(mp1);
        // Other commands end here, because the default procedure would dismiss the dialog on them.
        if (usCmd != CMD_COPY && usCmd != CMD_FAX)
            return 0;
        // A job that runs keeps its Stop window; StartJob refuses the second.
        if (!JobIsActive())
            OpenMiniJobDlgs();
        StartJob(usCmd);
        return MRFROMLONG(1);
    }
    case WM_SYSCOMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case SC_MAXIMIZE:
            // The main dialog is shown before the compact windows go, so the program stays
            // visible. EndMiniMode destroys this very window, hence the return without default
            // processing.
            if (hwndMain) {
                WinShowWindow(hwndMain, TRUE);
                WinSetFocus(HWND_DESKTOP, hwndMain);
            }
            EndMiniMode();
            return 0;
        case SC_HIDE:
            EndMiniMode();
            return 0;
        }
        break;
    case WM_CLOSE:
        // The program refuses to end while a job runs; the main dialog then
        // is the one window left to stop it from.
        if (cJobThreads != 0 && !fAbort && hwndMain)
            WinShowWindow(hwndMain, TRUE);
        // Posted to the main window, which outlasts the compact one, and before EndMiniMode
        // destroys the window this code is handling.
        WinPostMsg(hwndMain, WM_QUIT, MPVOID, MPVOID);
        EndMiniMode();
        return 0;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

// If a position cannot be read, the window simply stays where its template put it.
static void PlaceStopDlg(HWND hwnd)
{
    SWP swpMini, swpStop;
    if (!hwndMini || !WinQueryWindowPos(hwndMini, &swpMini) || !WinQueryWindowPos(hwnd, &swpStop))
        return;
    POINTL ptl = PlaceMiniStop(&swpMini, swpStop.cx, WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN));
    WinSetWindowPos(hwnd, NULLHANDLE, ptl.x, ptl.y, 0, 0, SWP_MOVE);
}

// When the user declines, the Stop window stays open for another try.
static void StopMiniJob(HWND hwnd)
{
    if (AskStopJob(hwnd))
        CloseMiniStopDlg();
}

MRESULT EXPENTRY MiniStopDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG:
        MakeRoomForTitleBar(hwnd);
        PlaceStopDlg(hwnd);
        return 0;
    case WM_COMMAND:
    case WM_SYSCOMMAND:
        if (SHORT1FROMMP(mp1) == CMD_STOP) {
            StopMiniJob(hwnd);
            return 0;
        }
        // Other plain commands are swallowed, so they cannot dismiss the window; other system
        // commands, such as moving it, keep their default handling.
        if (msg == WM_COMMAND)
            return 0;
        break;
    case WM_CLOSE:
        // Hides the window without asking to stop the job, which runs on.
        WinDismissDlg(hwnd, 0);
        return 0;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

// Needs both other windows. Without a Stop window the strip keeps its template position.
static void PlaceProgressDlg(HWND hwnd)
{
    SWP swpMini, swpStop, swpStrip;
    if (!hwndMini || !hwndMiniStop || !WinQueryWindowPos(hwndMini, &swpMini) ||
        !WinQueryWindowPos(hwndMiniStop, &swpStop) || !WinQueryWindowPos(hwnd, &swpStrip))
        return;
    POINTL ptl = PlaceMiniProgress(&swpMini, &swpStop, swpStrip.cx, swpStrip.cy,
                                   WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN));
    WinSetWindowPos(hwnd, NULLHANDLE, ptl.x, ptl.y, 0, 0, SWP_MOVE);
}

MRESULT EXPENTRY MiniProgressDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG:
        PlaceProgressDlg(hwnd);
        return 0;
    case WM_CLOSE:
        // The strip is only hidden; its handle stays set until OpenMiniJobDlgs or EndMiniMode
        // clears it.
        WinDismissDlg(hwnd, 1);
        return 0;
    case WM_COMMAND:
        if (SHORT1FROMMP(mp1) == SC_CLOSE) {
            WinDismissDlg(hwnd, 1);
            return 0;
        }
        break;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
