// Message boxes, the file dialog and the path mappers behind them.
#include "pm/model.h"
#include "pm/pm_platform.h"
#include "pm/pm_test.h"
#include "pm/view.h"
#include "pm/filedlg.h"

#include <cstdlib>
#include <cstring>

namespace pm {
namespace {
// Guards the answerers, the log and the path mappers below. It is not recursive, so code running
// under it must not call a function that takes it again.
std::mutex gSeamLock;
PmMsgBoxAnswerer gMsgAnswerer;
PmFileDlgAnswerer gFileAnswerer;
std::vector<PmMsgBoxCall> gLog;
PathMapper gToHost, gToOs2;

std::string Home() {
    const char *h = getenv("HOME");
    return h && *h ? h : "/";
}
}  // namespace

// Passing an empty function brings back the built-in rules of the two conversions below.
void SetPathMappers(PathMapper os2ToHost, PathMapper hostToOs2) {
    std::lock_guard<std::mutex> g(gSeamLock);
    gToHost = std::move(os2ToHost);
    gToOs2 = std::move(hostToOs2);
}

std::string Os2ToHost(const std::string &os2) {
    {
        std::lock_guard<std::mutex> g(gSeamLock);
        // The mapper runs with gSeamLock held, so it must not call back into the conversions, the
        // log or the setters.
        if (gToHost) return gToHost(os2);
    }
    std::string s = os2;
    // Drive C stands for the home directory. With HOME as /home/u, c:docs\a.txt becomes
    // /home/u/docs/a.txt, while D:\x keeps its drive and becomes D:/x.
    if (s.size() >= 2 && (s[1] == ':') && toupper((unsigned char)s[0]) == 'C') s = Home() + "/" + s.substr(2);
    for (char &c : s)
        if (c == '\\') c = '/';
    return s;
}

std::string HostToOs2(const std::string &host) {
    {
        std::lock_guard<std::mutex> g(gSeamLock);
        if (gToOs2) return gToOs2(host);
    }
    std::string h = Home(), s = host;
    if (s.rfind(h, 0) == 0) s = "C:" + s.substr(h.size());
    for (char &c : s)
        if (c == '/') c = '\\';
    // The home directory itself maps to a bare C:, which would mean the drive's current directory,
    // so the root backslash is added.
    if (s.size() == 2 && s[1] == ':') s += '\\';
    return s;
}

}  // namespace pm

using namespace pm;

void PmSetMessageBoxAnswerer(PmMsgBoxAnswerer answerer) {
    std::lock_guard<std::mutex> g(gSeamLock);
    gMsgAnswerer = std::move(answerer);
}
std::vector<PmMsgBoxCall> PmMessageBoxLog() {
    std::lock_guard<std::mutex> g(gSeamLock);
    return gLog;
}
void PmClearMessageBoxLog() {
    std::lock_guard<std::mutex> g(gSeamLock);
    gLog.clear();
}
void PmSetFileDialogAnswerer(PmFileDlgAnswerer answerer) {
    std::lock_guard<std::mutex> g(gSeamLock);
    gFileAnswerer = std::move(answerer);
}

ULONG pm::view::AnsweredMessageBox(HWND owner, const std::string &caption, const std::string &text, ULONG style,
                                   const std::function<ULONG()> &real) {
    PmMsgBoxCall call{owner, caption, text, style};
    PmMsgBoxAnswerer a;
    {
        std::lock_guard<std::mutex> g(gSeamLock);
        gLog.push_back(call);
        // The answerer is copied and called after the lock is released, so it may read the log or
        // open another box. The call is logged whether or not an answerer is set.
        a = gMsgAnswerer;
    }
    return a ? a(call) : real();
}

ULONG WinMessageBox(HWND, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG, ULONG flStyle) {
    PmMsgBoxCall call{hwndOwner, pszCaption ? pszCaption : "Error", pszText ? pszText : "", flStyle};
    ULONG answer = MBID_ERROR;
    Queue *q = nullptr;
    // The box runs on the thread of its owner's queue. With no owner, a stale one or the desktop,
    // the main queue is used.
    if (Window *w = Get(hwndOwner); w && hwndOwner != HWND_DESKTOP) q = w->queue;
    if (!q) q = MainQueue();
    // RunOn waits for the function to finish, which is why capturing the locals by reference
    // works.
    RunOn(q, [&] {
        PmMsgBoxAnswerer a;
        {
            std::lock_guard<std::mutex> g(gSeamLock);
            gLog.push_back(call);
            a = gMsgAnswerer;
        }
        if (a) {
            answer = a(call);
            return;
        }
        // Modal to its owner, as a dialog is; afterwards the frame that was
        // active is again, with the focus where it was.
        HWND active = WinQueryActiveWindow(HWND_DESKTOP);
        HWND disabled = DisableOwnerFrame(hwndOwner, 0);
        answer = view::RealMessageBox(hwndOwner, call.title, call.text, flStyle);
        // The owner is enabled before the activation, so that it can take input again by then. The
        // visibility check covers a frame that was closed or hidden while the box was up.
        EnableOwnerFrame(disabled);
        if (active && WinIsWindowVisible(active)) WinSetActiveWindow(HWND_DESKTOP, active);
    });
    return answer;
}

HWND WinFileDlg(HWND, HWND hwndOwner, PFILEDLG pfild) {
    if (!pfild) return 0;
    PmFileDlgCall call{hwndOwner, pfild->fl, pfild->pszTitle ? pfild->pszTitle : "", pfild->szFullFile};
    std::vector<std::string> os2;
    bool ok = false;
    PmFileDlgAnswerer a;
    {
        std::lock_guard<std::mutex> g(gSeamLock);
        a = gFileAnswerer;
    }
    // An answerer supplies OS/2 paths directly, whereas the real dialog returns host paths that
    // are converted below.
    if (a) {
        ok = a(call, &os2);
    } else {
        std::vector<std::string> host;
        HWND active = WinQueryActiveWindow(HWND_DESKTOP);
        HWND disabled = DisableOwnerFrame(hwndOwner, 0);
        ok = view::RealFileDialog(hwndOwner, pfild, &host);
        EnableOwnerFrame(disabled);
        if (active && WinIsWindowVisible(active)) WinSetActiveWindow(HWND_DESKTOP, active);
        for (auto &h : host) os2.push_back(HostToOs2(h));
    }
    // The result fields are reset before the outcome is looked at, so a cancelled dialog leaves no
    // old list or count. Cancelling still counts as FDS_SUCCESSFUL; lReturn tells the two apart.
    pfild->lSRC = FDS_SUCCESSFUL;
    pfild->papszFQFilename = nullptr;
    pfild->ulFQFCount = 0;
    if (!ok || os2.empty()) {
        pfild->lReturn = DID_CANCEL;
        return hwndOwner ? hwndOwner : HWND_DESKTOP;
    }
    pfild->lReturn = DID_OK;
    // The first name is always stored here, cut to the buffer if it is too long.
    snprintf(pfild->szFullFile, sizeof pfild->szFullFile, "%s", os2[0].c_str());
    pfild->ulFQFCount = (ULONG)((pfild->fl & FDS_MULTIPLESEL) ? os2.size() : 1);
    if (pfild->fl & FDS_MULTIPLESEL) {
        // The spare slot stays null from calloc and ends the list for WinFreeFileDlgList: 3 files
        // take 4 slots.
        auto *list = (PSZ *)calloc(pfild->ulFQFCount + 1, sizeof(PSZ));
        if (!list) {
            pfild->lSRC = FDS_ERR_OUT_OF_MEMORY;
            pfild->lReturn = DID_CANCEL;
            pfild->ulFQFCount = 0;
            return hwndOwner ? hwndOwner : HWND_DESKTOP;
        }
        // Each name is a separate allocation that belongs to the caller until WinFreeFileDlgList
        // frees it.
        for (ULONG i = 0; i < pfild->ulFQFCount; ++i) list[i] = strdup(os2[i].c_str());
        pfild->papszFQFilename = (PAPSZ)list;
    }
    return hwndOwner ? hwndOwner : HWND_DESKTOP;
}

// The count is not passed, so the list ends with the first null entry
// beyond the allocation; the list is allocated with one spare null slot.
BOOL WinFreeFileDlgList(PAPSZ papszFQFilename) {
    if (!papszFQFilename) return FALSE;
    PSZ *list = (PSZ *)papszFQFilename;
    // The strings go before the array, since the array holds the only pointers to them.
    for (ULONG i = 0; list[i]; ++i) free(list[i]);
    free(list);
    return TRUE;
}
