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
    std::vector<USHORT> order;  // as the libraries list them: the contents
    ULONG idTable = 0;
    std::string title;
    HWND active = 0;
    // What the help window showed since it opened, the current page last;
    // 0 stands for the contents.
    std::vector<USHORT> history;
    HWND helped = 0;
};
std::map<HWND, Instance> gInst;
std::map<HWND, HWND> gAssoc;  // app window -> instance
HWND gShown = 0;              // the instance whose page the help window shows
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

// "<id> <rest>" with an id from 1 to 65535.
bool ParseId(const std::string &s, USHORT *id, std::string *rest) {
    std::istringstream is(s);
    long v = 0;
    if (!(is >> v) || v < 1 || v > 65535) return false;
    std::getline(is, *rest);
    size_t p = rest->find_first_not_of(' ');
    *rest = p == std::string::npos ? "" : rest->substr(p);
    *id = (USHORT)v;
    return true;
}

ULONG ReadLibrary(const std::string &path, std::map<USHORT, Panel> *out, std::vector<USHORT> *order) {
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
            std::string title;
            if (inPanel || !ParseId(line.substr(6), &cur, &title) || out->count(cur)) return HMERR_READ_LIB_FILE;
            (*out)[cur].title = title;
            order->push_back(cur);
            inPanel = true;
        } else if (line.rfind(":end", 0) == 0) {
            if (!inPanel) return HMERR_READ_LIB_FILE;
            inPanel = false;
        } else if (inPanel) {
            USHORT to;
            std::string text;
            if (line.rfind(":link", 0) == 0 && !ParseId(line.substr(5), &to, &text)) return HMERR_READ_LIB_FILE;
            (*out)[cur].text += line + "\n";
        }
    }
    if (!sawHeader || inPanel || out->empty()) return HMERR_READ_LIB_FILE;
    return 0;
}

// A panel's text as paragraphs and links; a link to a panel the instance
// does not hold is a paragraph.
std::vector<HelpPage::Block> Blocks(const Instance &in, const Panel &p) {
    std::vector<HelpPage::Block> blocks;
    std::string para;
    auto flush = [&] {
        if (!para.empty()) blocks.push_back({para, 0});
        para.clear();
    };
    std::istringstream is(p.text);
    std::string line;
    while (std::getline(is, line)) {
        USHORT to;
        std::string text;
        if (line.rfind(":link", 0) == 0 && ParseId(line.substr(5), &to, &text)) {
            flush();
            auto target = in.panels.find(to);
            if (text.empty() && target != in.panels.end()) text = target->second.title;
            blocks.push_back({text, USHORT(target != in.panels.end() ? to : 0)});
        } else if (line.find_first_not_of(' ') == std::string::npos) {
            flush();
        } else {
            para += para.empty() ? line : "\n" + line;
        }
    }
    flush();
    return blocks;
}

// Shows the page the instance's history ends with.
void ShowCurrent(HWND inst) {
    Instance &in = gInst[inst];
    if (in.history.empty()) return;
    HelpPage page;
    page.windowTitle = in.title;
    page.canGoBack = in.history.size() > 1;
    USHORT id = in.history.back();
    if (id == 0) {
        page.panelTitle = "Contents";
        for (USHORT p : in.order) page.blocks.push_back({in.panels[p].title, p});
    } else {
        const Panel &p = in.panels[id];
        page.panelTitle = p.title;
        page.blocks = Blocks(in, p);
        gLastPanel = id;
    }
    gShown = inst;
    view::ShowHelpPanel(page, in.helped);
}

// Opens the help window on a page, beside the window it helps; a page asked
// for while the window is open is added to what Back goes through.
void Show(HWND inst, USHORT panel, HWND helped) {
    Instance &in = gInst[inst];
    if (panel && !in.panels.count(panel)) return;
    LONG x, y, cx, cy;
    if (gShown != inst || !view::HelpWindowRect(&x, &y, &cx, &cy)) in.history.clear();
    in.helped = helped;
    in.history.push_back(panel);
    ShowCurrent(inst);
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
        Show(hwnd, SHORT1FROMMP(mp1), TopLevelOf(HelpedWindow(hwnd, it->second)));
        return 0;
    case HM_HELP_CONTENTS:
    case HM_HELP_INDEX:
        Show(hwnd, 0, TopLevelOf(HelpedWindow(hwnd, it->second)));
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

// The next window of the chain the help manager looks along: the parent,
// and from a top-level window its owner.
Window *NextInChain(Window *x) {
    Window *p = Get(x->parent);
    if (p && p->kind != Kind::Desktop && p->kind != Kind::Object) return p;
    Window *o = Get(x->owner);
    return o && o->kind != Kind::Desktop && o->kind != Kind::Object ? o : nullptr;
}

}  // namespace

bool HelpForWindow(HWND hwnd, USHORT idControl) {
    HWND top = TopLevelOf(hwnd);
    Window *w = Get(top);
    if (w && w->embedded) top = TopLevelOf(w->owner);
    // The instance associated with the nearest window of the chain; an
    // instance whose active window was set to this window helps it too.
    HWND inst = 0;
    int guard = 0;
    for (Window *x = Get(hwnd); x && !inst && guard < 64; x = NextInChain(x), ++guard) {
        auto a = gAssoc.find(x->hwnd);
        if (a != gAssoc.end()) inst = a->second;
    }
    if (!inst)
        for (auto &[h, in] : gInst)
            if (in.active == top) inst = h;
    if (!inst || !gInst.count(inst)) return false;
    Instance &in = gInst[inst];
    const PMRES_HELPTABLE *t = FindHelpTable(in.idTable);
    if (!t) return false;
    // Help for the nearest frame of the chain that the table names: the
    // panel of the control or menu item, else the frame's own.
    guard = 0;
    for (Window *x = Get(hwnd); x && guard < 64; x = NextInChain(x), ++guard) {
        if (x->kind != Kind::Frame) continue;
        for (ULONG i = 0; i < t->cItems; ++i) {
            if (t->aItems[i].idWindow != x->id) continue;
            const PMRES_HELPSUBTABLE *st = FindHelpSubTable(t->aItems[i].idSubTable);
            if (st)
                for (ULONG k = 0; k < st->cItems; ++k)
                    if (st->aItems[k].idControl == idControl && in.panels.count(st->aItems[k].idPanel)) {
                        Show(inst, st->aItems[k].idPanel, top);
                        return true;
                    }
            if (in.panels.count(t->aItems[i].idExtPanel)) {
                Show(inst, t->aItems[i].idExtPanel, top);
                return true;
            }
        }
    }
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

void HelpUserLink(USHORT idPanel) {
    auto it = gInst.find(gShown);
    if (it == gInst.end() || !it->second.panels.count(idPanel)) return;
    it->second.history.push_back(idPanel);
    ShowCurrent(gShown);
}

void HelpUserBack() {
    auto it = gInst.find(gShown);
    if (it == gInst.end() || it->second.history.size() < 2) return;
    it->second.history.pop_back();
    ShowCurrent(gShown);
}

void HelpUserContents() {
    auto it = gInst.find(gShown);
    if (it == gInst.end()) return;
    it->second.history.push_back(0);
    ShowCurrent(gShown);
}

}  // namespace pm

using namespace pm;

HWND WinCreateHelpInstance(HAB, PHELPINIT p) {
    if (!p) return 0;
    p->ulReturnCode = 0;
    std::map<USHORT, Panel> panels;
    std::vector<USHORT> order;
    std::string names = p->pszHelpLibraryName ? p->pszHelpLibraryName : "";
    std::istringstream is(names);
    std::string one;
    ULONG rc = HMERR_OPEN_LIB_FILE;
    while (is >> one) {
        std::string path = FindFile(one);
        rc = path.empty() ? HMERR_OPEN_LIB_FILE : ReadLibrary(path, &panels, &order);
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
    in.order = std::move(order);
    in.idTable = idTable;
    in.title = p->pszHelpWindowTitle ? p->pszHelpWindowTitle : "Help";
    gInst[h] = std::move(in);
    return h;
}

BOOL WinDestroyHelpInstance(HWND hwndHelpInstance) {
    if (!gInst.erase(hwndHelpInstance)) return FALSE;
    if (gShown == hwndHelpInstance) gShown = 0;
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
