// The help manager: instances, the help library and panel display.
#include "pm/help.h"
#include "pm/model.h"
#include "pm/pm_platform.h"
#include "pm/view.h"

#include <dirent.h>
#include <strings.h>

#include <fstream>
#include <sstream>

namespace pm {
namespace {

struct Panel {
    std::string title, text;
};
struct Instance {
    std::map<USHORT, Panel> panels;
    ULONG idTable = 0;
    std::string title;
    HWND active = 0;
};
std::map<HWND, Instance> gInst;
std::map<HWND, HWND> gAssoc;  // app window -> instance
USHORT gLastPanel = 0;

std::string FindFile(const std::string &name) {
    std::string host = Os2ToHost(name);
    if (std::ifstream(host).good()) return host;
    if (name.find_first_of("\\/:") != std::string::npos) return "";
    if (DIR *d = opendir(".")) {
        while (dirent *e = readdir(d)) {
            if (strcasecmp(e->d_name, name.c_str()) == 0) {
                std::string r = e->d_name;
                closedir(d);
                return r;
            }
        }
        closedir(d);
    }
    return "";
}

ULONG ReadLibrary(const std::string &path, std::map<USHORT, Panel> *out) {
    std::ifstream f(path);
    if (!f) return HMERR_OPEN_LIB_FILE;
    std::string line;
    bool sawHeader = false, inPanel = false;
    USHORT cur = 0;
    while (std::getline(f, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("::", 0) == 0) continue;
        if (!sawHeader) {
            if (line.empty()) continue;
            if (line.rfind(":helplib", 0) != 0) return HMERR_READ_LIB_FILE;
            sawHeader = true;
            continue;
        }
        if (line.rfind(":panel", 0) == 0) {
            if (inPanel) return HMERR_READ_LIB_FILE;
            std::istringstream is(line.substr(6));
            long id = 0;
            if (!(is >> id) || id < 1 || id > 65535 || out->count((USHORT)id)) return HMERR_READ_LIB_FILE;
            std::string title;
            std::getline(is, title);
            size_t p = title.find_first_not_of(' ');
            cur = (USHORT)id;
            (*out)[cur].title = p == std::string::npos ? "" : title.substr(p);
            inPanel = true;
        } else if (line.rfind(":end", 0) == 0) {
            if (!inPanel) return HMERR_READ_LIB_FILE;
            inPanel = false;
        } else if (inPanel) {
            (*out)[cur].text += line + "\n";
        }
    }
    if (!sawHeader || inPanel || out->empty()) return HMERR_READ_LIB_FILE;
    return 0;
}

// The help window goes beside the window it helps.
void Show(Instance &in, USHORT panel, HWND helped) {
    auto it = in.panels.find(panel);
    if (it == in.panels.end()) return;
    gLastPanel = panel;
    view::ShowHelpPanel(in.title, it->second.title, it->second.text, TopLevelOf(helped));
}

HWND HelpedWindow(HWND inst, const Instance &in) {
    if (in.active) return in.active;
    for (auto &[app, i] : gAssoc)
        if (i == inst) return app;
    return 0;
}

MRESULT HelpProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    auto it = gInst.find(hwnd);
    if (it == gInst.end()) return 0;
    switch (msg) {
    case HM_DISPLAY_HELP:
        if (LONGFROMMP(mp2) == HM_PANELNAME) return MRFROMLONG(HMERR_PANEL_NOT_FOUND);
        if (!it->second.panels.count(SHORT1FROMMP(mp1))) return MRFROMLONG(HMERR_PANEL_NOT_FOUND);
        Show(it->second, SHORT1FROMMP(mp1), HelpedWindow(hwnd, it->second));
        return 0;
    case HM_SET_ACTIVE_WINDOW:
        it->second.active = HWNDFROMMP(mp1);
        return MRFROMLONG(TRUE);
    case HM_DISMISS_WINDOW:
        view::HideHelpPanel();
        return MRFROMLONG(TRUE);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace

bool HelpForWindow(HWND hwnd, USHORT idControl) {
    HWND top = TopLevelOf(hwnd);
    Window *w = Get(top);
    if (w && w->embedded) top = TopLevelOf(w->owner);
    auto a = gAssoc.find(top);
    HWND inst = 0;
    if (a != gAssoc.end()) inst = a->second;
    else {
        // An instance whose active window was set to this window helps it too.
        for (auto &[h, in] : gInst)
            if (in.active == top) inst = h;
    }
    if (!inst || !gInst.count(inst)) return false;
    Instance &in = gInst[inst];
    const PMRES_HELPTABLE *t = FindHelpTable(in.idTable);
    if (!t) return false;
    USHORT winId = Get(top) ? Get(top)->id : 0;
    HWND hwin = hwnd;
    // Help for the window whose id the table names, nearest first.
    for (Window *x = Get(hwin); x; x = Get(x->parent)) {
        for (ULONG i = 0; i < t->cItems; ++i) {
            if (t->aItems[i].idWindow != x->id || x->kind != Kind::Frame) continue;
            const PMRES_HELPSUBTABLE *st = FindHelpSubTable(t->aItems[i].idSubTable);
            if (st)
                for (ULONG k = 0; k < st->cItems; ++k)
                    if (st->aItems[k].idControl == idControl && in.panels.count(st->aItems[k].idPanel)) {
                        Show(in, st->aItems[k].idPanel, top);
                        return true;
                    }
            if (in.panels.count(t->aItems[i].idExtPanel)) {
                Show(in, t->aItems[i].idExtPanel, top);
                return true;
            }
        }
        if (x->kind == Kind::Desktop) break;
    }
    (void)winId;
    return false;
}

// A help button keeps the focus off itself (BS_NOPOINTERFOCUS): the help it
// asks for is that of the window with the focus, as F1 there would give.
bool HelpForMessage(HWND hwnd, MPARAM mp1, MPARAM mp2) {
    USHORT id = SHORT1FROMMP(mp1);
    if (SHORT1FROMMP(mp2) == CMDSRC_PUSHBUTTON)
        if (Window *f = Get(view::FocusIn(hwnd))) id = f->id;
    return HelpForWindow(hwnd, id);
}

}  // namespace pm

using namespace pm;

HWND WinCreateHelpInstance(HAB, PHELPINIT p) {
    if (!p) return 0;
    p->ulReturnCode = 0;
    std::map<USHORT, Panel> panels;
    std::string names = p->pszHelpLibraryName ? p->pszHelpLibraryName : "";
    std::istringstream is(names);
    std::string one;
    ULONG rc = HMERR_OPEN_LIB_FILE;
    while (is >> one) {
        std::string path = FindFile(one);
        rc = path.empty() ? HMERR_OPEN_LIB_FILE : ReadLibrary(path, &panels);
        if (rc) break;
    }
    if (rc) { p->ulReturnCode = rc; return 0; }
    ULONG idTable = 0;
    uintptr_t v = (uintptr_t)p->phtHelpTable;
    if ((v >> 16) == 0xffff) idTable = v & 0xffff;
    if (!idTable || !FindHelpTable(idTable)) { p->ulReturnCode = HMERR_HELPTABLE_UNDEFINE; return 0; }
    HWND h = WinCreateWindow(HWND_OBJECT, WC_STATIC, "", 0, 0, 0, 0, 0, 0, HWND_TOP, 0, nullptr, nullptr);
    if (!h) { p->ulReturnCode = HMERR_INVALID_HELP_INSTANCE_HDL; return 0; }
    WinSubclassWindow(h, HelpProc);
    Instance in;
    in.panels = std::move(panels);
    in.idTable = idTable;
    in.title = p->pszHelpWindowTitle ? p->pszHelpWindowTitle : "Help";
    gInst[h] = std::move(in);
    return h;
}

BOOL WinDestroyHelpInstance(HWND hwndHelpInstance) {
    if (!gInst.erase(hwndHelpInstance)) return FALSE;
    view::HideHelpPanel();  // its window goes with the instance
    for (auto it = gAssoc.begin(); it != gAssoc.end();)
        it = it->second == hwndHelpInstance ? gAssoc.erase(it) : std::next(it);
    WinDestroyWindow(hwndHelpInstance);
    return TRUE;
}

BOOL WinAssociateHelpInstance(HWND hwndHelpInstance, HWND hwndApp) {
    if (!Get(hwndApp)) return FALSE;
    if (hwndHelpInstance == 0) return gAssoc.erase(hwndApp) ? TRUE : FALSE;
    if (!gInst.count(hwndHelpInstance)) return FALSE;
    gAssoc[hwndApp] = hwndHelpInstance;
    return TRUE;
}

HWND WinQueryHelpInstance(HWND hwndApp) {
    auto it = gAssoc.find(TopLevelOf(hwndApp));
    return it == gAssoc.end() ? 0 : it->second;
}

USHORT PmLastHelpPanel() { return gLastPanel; }
