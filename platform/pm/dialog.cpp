// Dialogs from templates and their modal loops.
#include "pm/model.h"
#include "pm/view.h"

#include <algorithm>
#include <cstring>

namespace pm {
namespace {
using Lock = std::lock_guard<std::recursive_mutex>;

// Multiplies before dividing, so the fraction is dropped once, at the end: a width of 10 units at
// cxChar 6 gives 60 / 4 = 15 pixels.
LONG DuX(int cxChar, LONG v) { return (v * cxChar) / 4; }
LONG DuY(int cyChar, LONG v) { return (v * cyChar) / 8; }

// Writes straight into the window's pp map and sends no message. h must be a live window; LoadDlg
// calls this right after each creation.
void ApplyPP(HWND h, const PMRES_PRESPARAMS &pp) {
    Lock g(ModelLock());
    Window *w = Get(h);
    auto put = [&](ULONG id, LONG v) {
        // PMRES_NOCOLOR means the template sets no colour here: no entry is made, and one already
        // in the map stays.
        if (v == PMRES_NOCOLOR) return;
        std::vector<BYTE> b(4);
        memcpy(b.data(), &v, 4);
        w->pp[id] = b;
    };
    put(PP_FOREGROUNDCOLORINDEX, pp.lForeColorIndex);
    put(PP_BACKGROUNDCOLORINDEX, pp.lBackColorIndex);
    put(PP_BORDERCOLORINDEX, pp.lBorderColorIndex);
    // The closing zero is stored too, so "8.Helv" takes 7 bytes.
    if (pp.pszFont) w->pp[PP_FONTNAMESIZE] = std::vector<BYTE>(pp.pszFont, pp.pszFont + strlen(pp.pszFont) + 1);
}
}  // namespace
}  // namespace pm

using namespace pm;

// Converts the points in place. Both directions drop fractions, so a round trip can lose a unit:
// at cx 6, 5 units become 7 pixels, and 7 pixels become 4 units.
BOOL WinMapDlgPoints(HWND hwndDlg, PPOINTL prgwptl, ULONG cwpt, BOOL fCalcWindowCoords) {
    if (!Get(hwndDlg) || !prgwptl) { SetLastError(PMERR_INVALID_HWND); return FALSE; }
    int cx, cy;
    view::DialogUnits(FontOf(hwndDlg), &cx, &cy);
    for (ULONG i = 0; i < cwpt; ++i) {
        if (fCalcWindowCoords) {
            prgwptl[i].x = prgwptl[i].x * cx / 4;
            prgwptl[i].y = prgwptl[i].y * cy / 8;
        } else {
            prgwptl[i].x = prgwptl[i].x * 4 / cx;
            prgwptl[i].y = prgwptl[i].y * 8 / cy;
        }
    }
    return TRUE;
}

namespace {
// fModal: run by WinDlgBox, so the desktop shows it modal from its first show.
HWND LoadDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, ULONG idDlg, PVOID pCreateParams, bool fModal) {
    const PMRES_DIALOG *t = FindDialog(idDlg);
    if (!t) { SetLastError(PMERR_RESOURCE_NOT_FOUND); return 0; }
    if (!Get(hwndParent) || (hwndOwner && !Get(hwndOwner))) { SetLastError(PMERR_INVALID_HWND); return 0; }
    // This one font sets the scale for the dialog and its items alike, and is stored as the
    // dialog's own font below.
    std::string font = t->pszFont ? t->pszFont : "8.Helv";
    int cxChar, cyChar;
    view::DialogUnits(font, &cxChar, &cyChar);
    LONG x = DuX(cxChar, t->x), y = DuY(cyChar, t->y), cx = DuX(cxChar, t->cx), cy = DuY(cyChar, t->cy);
    bool embedded = false;
    if (hwndOwner && hwndOwner != HWND_DESKTOP && hwndOwner != hwndParent) {
        // Dialog positions are relative to the owner.
        LONG ox, oy, px, py;
        DesktopOrigin(hwndOwner, &ox, &oy);
        DesktopOrigin(hwndParent, &px, &py);
        // Moves the position from the owner's origin to the parent's: with the owner at 100, the
        // parent at 0 and a template x of 20, the dialog lands at 120.
        x += ox - px;
        y += oy - py;
        HWND top = TopLevelOf(hwndOwner);
        // A dialog is embedded only if it has none of these four frame flags and its owner lies
        // inside a top-level window. An owner that is itself the top-level window leaves it a
        // window of its own.
        embedded = hwndParent == HWND_DESKTOP && top && top != hwndOwner &&
                   !(t->flFrame & (FCF_TITLEBAR | FCF_DLGBORDER | FCF_BORDER | FCF_SIZEBORDER));
    }
    // WS_VISIBLE is left out: the frame stays hidden until its controls exist and WM_INITDLG has
    // run.
    ULONG fs = ((t->flFrame & FCF_DLGBORDER) ? FS_DLGBORDER : 0) | ((t->flFrame & FCF_BORDER) ? FS_BORDER : 0) |
               ((t->flFrame & FCF_SIZEBORDER) ? FS_SIZEBORDER : 0) | ((t->flFrame & FCF_TASKLIST) ? FS_TASKLIST : 0);
    HWND dlg = WinCreateWindow(hwndParent, WC_FRAME, t->pszTitle, fs | WS_CLIPSIBLINGS | WS_SAVEBITS, x, y, cx, cy, hwndOwner,
                               HWND_TOP, idDlg, nullptr, nullptr);
    if (!dlg) return 0;
    {
        Lock g(ModelLock());
        Window *w = Get(dlg);
        w->flFrame = t->flFrame;
        w->isDialog = true;
        w->modal = fModal;
        w->embedded = embedded;
        w->pp[PP_FONTNAMESIZE] = std::vector<BYTE>(font.begin(), font.end());
        w->pp[PP_FONTNAMESIZE].push_back(0);
    }
    // Comes after the default font entry, so a font among the template's parameters replaces it.
    ApplyPP(dlg, t->pp);
    // The window was created before its embedded flag was set, so its view is made anew with the
    // flag in place, while there are no controls yet to rebuild.
    if (embedded) { view::Destroyed(dlg); view::Created(dlg); }
    CreateFrameControls(dlg, t->flFrame, t->pszTitle, false);
    if (t->flFrame & FCF_ICON) {
        Lock g(ModelLock());
        Get(dlg)->icon = WinLoadPointer(HWND_DESKTOP, 0, idDlg);
    }
    LayoutFrame(dlg);
    HWND focus = 0;
    for (ULONG k = 0; k < t->cItems; ++k) {
        const PMRES_DLGITEM &it = t->aItems[k];
        SLDCDATA sld{sizeof(SLDCDATA), it.ctl.usSliderPositions, 0, 0, 0};
        PVOID ctl = it.ctl.usSliderPositions ? &sld : nullptr;
        // Made hidden and shown only after its colours and limits are set. HWND_BOTTOM puts each
        // item below the earlier ones; the Tab order is read from this sibling order.
        HWND h = WinCreateWindow(dlg, it.pszClass, it.pszText, it.flStyle & ~WS_VISIBLE, DuX(cxChar, it.x), DuY(cyChar, it.y),
                                 DuX(cxChar, it.cx), DuY(cyChar, it.cy), dlg, HWND_BOTTOM, it.id, ctl, nullptr);
        // An item that cannot be created is skipped, and the rest of the dialog still loads.
        if (!h) continue;
        ApplyPP(h, it.pp);
        if (it.ctl.lSpinLower || it.ctl.lSpinUpper)
            WinSendMsg(h, SPBM_SETLIMITS, MPFROMLONG(it.ctl.lSpinUpper), MPFROMLONG(it.ctl.lSpinLower));
        if (it.flStyle & WS_VISIBLE) WinShowWindow(h, TRUE);
        if (!focus && (it.flStyle & WS_TABSTOP)) focus = h;
    }
    {
        Lock g(ModelLock());
        // Set only now, so the caller's procedure does not get the messages sent while the frame
        // and items were being built.
        Get(dlg)->proc = pfnDlgProc ? pfnDlgProc : WinDefDlgProc;
    }
    view::SyncTree(dlg);
    // The first stop, a radio group at the button its set-up checked.
    if (!LONGFROMMR(WinSendMsg(dlg, WM_INITDLG, MPFROMHWND(focus), pCreateParams)) && focus && Get(focus))
        WinSetFocus(HWND_DESKTOP, TabLanding(focus));
    // The dialog's procedure may have destroyed the window during WM_INITDLG, so the handle is
    // looked up again.
    if (!Get(dlg)) return 0;
    // A dialog dismissed during WM_INITDLG stays hidden, but its handle is still returned so that
    // WinProcessDlg can hand back the result.
    if (t->fVisible && !Get(dlg)->dismissed) WinShowWindow(dlg, TRUE);
    return dlg;
}
}  // namespace

HWND WinLoadDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE, ULONG idDlg, PVOID pCreateParams) {
    return LoadDlg(hwndParent, hwndOwner, pfnDlgProc, idDlg, pCreateParams, false);
}

ULONG WinProcessDlg(HWND hwndDlg) {
    HWND owner = 0;
    {
        Lock g(ModelLock());
        Window *w = Get(hwndDlg);
        if (!w) { SetLastError(PMERR_INVALID_HWND); return DID_ERROR; }
        // WinDefDlgProc dismisses on WM_COMMAND only while this is set.
        w->modal = true;
        // Already dismissed, for example in WM_INITDLG: the stored result is returned before the
        // owner is disabled or the dialog shown.
        if (w->dismissed) { w->modal = false; return w->dlgResult; }
        owner = w->owner;
    }
    // The owner's frame takes no input while the dialog runs, as in PM.
    HWND disabled = DisableOwnerFrame(owner, hwndDlg);
    WinShowWindow(hwndDlg, TRUE);
    WinSetActiveWindow(HWND_DESKTOP, hwndDlg);
    // Stays DID_ERROR if the loop ends without a dismissal, as when the window is destroyed.
    ULONG result = DID_ERROR;
    // WM_QUIT ends the dialog too and stays queued for the outer loop.
    ModalLoop([&] {
        Window *w = Get(hwndDlg);
        if (w && w->dismissed) result = w->dlgResult;
        return !w || w->dismissed;
    });
    // Read before the owner is enabled. No active window counts as ours, since dismissing hides
    // the dialog; if another window is active, the owner does not take activation from it.
    bool wasActive = WinQueryActiveWindow(HWND_DESKTOP) == hwndDlg || !WinQueryActiveWindow(HWND_DESKTOP);
    if (Window *w = Get(hwndDlg)) w->modal = false;
    EnableOwnerFrame(disabled);
    // The owner is active again, with the focus where it was.
    if (disabled && wasActive && WinIsWindowVisible(disabled)) WinSetActiveWindow(HWND_DESKTOP, disabled);
    return result;
}

ULONG WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg, PVOID pCreateParams) {
    (void)hmod;
    HWND dlg = LoadDlg(hwndParent, hwndOwner, pfnDlgProc, idDlg, pCreateParams, true);
    if (!dlg) return DID_ERROR;
    ULONG r = WinProcessDlg(dlg);
    // WinProcessDlg leaves the window alive; a dialog from WinLoadDlg stays until its caller
    // destroys it.
    WinDestroyWindow(dlg);
    return r;
}

// Only marks and hides the dialog. The window lives on, so its controls can still be queried, and
// the loop in WinProcessDlg ends when it sees the flag.
BOOL WinDismissDlg(HWND hwndDlg, ULONG usResult) {
    {
        Lock g(ModelLock());
        Window *w = Get(hwndDlg);
        if (!w) { SetLastError(PMERR_INVALID_HWND); return FALSE; }
        w->dismissed = true;
        w->dlgResult = usResult;
    }
    WinShowWindow(hwndDlg, FALSE);
    return TRUE;
}

MRESULT WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    // FALSE lets LoadDlg set the focus to the first tab stop; a procedure that has placed the
    // focus itself returns TRUE.
    case WM_INITDLG: return MRFROMLONG(FALSE);
    case WM_COMMAND: {
        Window *w = Get(hwndDlg);
        // The command's id becomes the dialog's result. In a dialog that is not modal the command
        // does nothing here.
        if (w && w->modal) WinDismissDlg(hwndDlg, SHORT1FROMMP(mp1));
        return 0;
    }
    case WM_CLOSE:
        // Closing arrives as a DID_CANCEL command, so the dialog's own procedure can handle it
        // like a cancel button. It is posted, so it comes after WM_CLOSE has returned.
        WinPostMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        return 0;
    case WM_SYSCOMMAND:
        if (SHORT1FROMMP(mp1) == SC_CLOSE) {
            // Sent to the window rather than handled here, so the dialog's own procedure sees
            // WM_CLOSE first.
            WinSendMsg(hwndDlg, WM_CLOSE, 0, 0);
            return 0;
        }
        return FrameProc(hwndDlg, msg, mp1, mp2);
    case WM_CONTROL:
        return 0;
    }
    return FrameProc(hwndDlg, msg, mp1, mp2);
}
