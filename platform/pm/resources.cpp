// Program resources, pointers, system values and the module registry.
#include "pm/model.h"
#include "pm/view.h"

#include <cstring>
#include <map>
#include <string>

namespace pm {
namespace {
// Searches the program's static resource tables, hands out pointer handles, answers system values
// and maps library names to resolvers. PmSetProgramResources binds the one set of tables that the
// Find functions, WinLoadString and WinLoadPointer search; until then they find nothing. A library
// goes through three steps: PmRegisterLibrary stores its resolver by name, WinLoadLibrary turns
// the name into a handle, and WinLoadProcedure passes a procedure name to the resolver behind that
// handle.
const PMRES_PROGRAM *gRes = nullptr;
std::map<std::string, PMRESOLVEPROC> gLibs;
// Holds its own copy of the resolver, so a loaded handle still resolves after the library's name
// is unregistered.
std::map<HMODULE, PMRESOLVEPROC> gLoaded;
HPOINTER gPointer = SPTR_ARROW;
LONG gPointerLevel = 0;
// Guards gLibs and gLoaded only. The table lookups read gRes without it, so bind the tables before
// other threads use them.
std::mutex gResLock;

// Library names are stored and searched in upper case, so case does not matter; null counts as the
// empty name.
std::string Upper(PCSZ s) {
    std::string r = s ? s : "";
    // toupper is undefined for negative values, hence the cast to unsigned char.
    for (char &c : r) c = (char)toupper((unsigned char)c);
    return r;
}
}  // namespace

const PMRES_PROGRAM *Resources() { return gRes; }

const PMRES_DIALOG *FindDialog(ULONG id) {
    if (!gRes) return nullptr;
    for (ULONG i = 0; i < gRes->cDialogs; ++i)
        if (gRes->aDialogs[i].id == id) return &gRes->aDialogs[i];
    return nullptr;
}
const PMRES_HELPTABLE *FindHelpTable(ULONG id) {
    if (!gRes) return nullptr;
    for (ULONG i = 0; i < gRes->cHelpTables; ++i)
        if (gRes->aHelpTables[i].id == id) return &gRes->aHelpTables[i];
    return nullptr;
}
const PMRES_HELPSUBTABLE *FindHelpSubTable(ULONG id) {
    if (!gRes) return nullptr;
    for (ULONG i = 0; i < gRes->cHelpSubTables; ++i)
        if (gRes->aHelpSubTables[i].id == id) return &gRes->aHelpSubTables[i];
    return nullptr;
}

const PMRES_POINTER *FindPointer(ULONG id) {
    if (!gRes) return nullptr;
    for (ULONG i = 0; i < gRes->cPointers; ++i)
        if (gRes->aPointers[i].id == id) return &gRes->aPointers[i];
    return nullptr;
}

}  // namespace pm

using namespace pm;

void PmSetProgramResources(const PMRES_PROGRAM *pres) { gRes = pres; }

void PmRegisterLibrary(PCSZ pszName, PMRESOLVEPROC pfnResolve) {
    std::lock_guard<std::mutex> g(gResLock);
    if (pfnResolve) gLibs[Upper(pszName)] = pfnResolve;
    else gLibs.erase(Upper(pszName));
}

HMODULE WinLoadLibrary(HAB, PCSZ pszLibName) {
    std::lock_guard<std::mutex> g(gResLock);
    auto it = gLibs.find(Upper(pszLibName));
    if (it == gLibs.end()) return 0;
    HMODULE h = (HMODULE)(0x100 + std::distance(gLibs.begin(), it));
    gLoaded[h] = it->second;
    return h;
}

BOOL WinDeleteLibrary(HAB, HMODULE hlib) {
    std::lock_guard<std::mutex> g(gResLock);
    return gLoaded.erase(hlib) ? TRUE : FALSE;
}

PFNWP WinLoadProcedure(HAB, HMODULE hlib, PCSZ pszProcName) {
    std::lock_guard<std::mutex> g(gResLock);
    auto it = gLoaded.find(hlib);
    if (it == gLoaded.end() || !pszProcName) return nullptr;
    // The resolver runs with gResLock held, and the mutex is not recursive: a resolver that
    // registers, loads or deletes a library would deadlock.
    return (PFNWP)it->second(pszProcName);
}

LONG WinLoadString(HAB, HMODULE, ULONG id, LONG cchMax, PSZ pchBuffer) {
    if (!pchBuffer || cchMax <= 0) return 0;
    *pchBuffer = 0;
    // The buffer already holds an empty string here, so a failed lookup still leaves it
    // terminated.
    if (!gRes) { SetLastError(PMERR_RESOURCE_NOT_FOUND); return 0; }
    for (ULONG i = 0; i < gRes->cStrings; ++i) {
        if (gRes->aStrings[i].id != id) continue;
        const char *s = gRes->aStrings[i].pszText;
        // cchMax includes the terminating zero: with cchMax 5, "HELLO" gives n = 4, the buffer
        // gets "HELL" and 4 is returned.
        LONG n = std::min<LONG>((LONG)strlen(s), cchMax - 1);
        memcpy(pchBuffer, s, n);
        pchBuffer[n] = 0;
        return n;
    }
    SetLastError(PMERR_RESOURCE_NOT_FOUND);
    return 0;
}

// Pointer handles: 1..99 system pointers, 0x10000 + id for resource pointers.
HPOINTER WinLoadPointer(HWND, HMODULE, ULONG idres) {
    if (!FindPointer(idres)) { SetLastError(PMERR_RESOURCE_NOT_FOUND); return 0; }
    return 0x10000 + idres;
}

BOOL WinDestroyPointer(HPOINTER hptr) { return hptr != 0; }

HPOINTER WinQuerySysPointer(HWND, LONG iptr, BOOL) {
    if (iptr < 1 || iptr > 30) { SetLastError(PMERR_INVALID_HPTR); return 0; }
    return (HPOINTER)iptr;
}

BOOL WinSetPointer(HWND, HPOINTER hptrNew) {
    if (hptrNew == 0 || hptrNew > 0x1ffff) { SetLastError(PMERR_INVALID_HPTR); return FALSE; }
    gPointer = hptrNew;
    // Resource pointers, from 0x10000 up, are shown as the arrow; gPointer still keeps their
    // handle for WinQueryPointer.
    view::SetCursorShape(hptrNew < 0x10000 ? (LONG)hptrNew : SPTR_ARROW);
    return TRUE;
}

HPOINTER WinQueryPointer(HWND) { return gPointer; }

BOOL WinShowPointer(HWND, BOOL fShow) {
    // Hiding raises the level and showing lowers it: two hides and one show leave 1, which
    // SV_POINTERLEVEL reports.
    gPointerLevel += fShow ? -1 : 1;
    return TRUE;
}

LONG WinQuerySysValue(HWND, LONG i) {
    switch (i) {
    case SV_CXSCREEN:
    case SV_CXFULLSCREEN: return view::ScreenCx();
    case SV_CYSCREEN:
    case SV_CYFULLSCREEN: return view::ScreenCy();
    case SV_CXSIZEBORDER:
    case SV_CYSIZEBORDER: return 4;
    case SV_CXBORDER:
    case SV_CYBORDER: return 1;
    case SV_CXDLGFRAME:
    case SV_CYDLGFRAME: return 3;
    case SV_CYTITLEBAR: return 18;
    case SV_CYMENU: return 24;
    case SV_CXVSCROLL:
    case SV_CYHSCROLL: return 16;
    case SV_CYVSCROLLARROW:
    case SV_CXHSCROLLARROW: return 16;
    case SV_CXMINMAXBUTTON:
    case SV_CYMINMAXBUTTON: return 18;
    case SV_CXICON:
    case SV_CYICON:
    case SV_CXPOINTER:
    case SV_CYPOINTER: return 32;
    case SV_MOUSEPRESENT: return 1;
    case SV_CMOUSEBUTTONS: return 3;
    case SV_POINTERLEVEL: return gPointerLevel;
    case SV_DBLCLKTIME: return 400;
    case SV_SWAPBUTTON: return 0;
    case SV_ALARM: return 1;
    default: return 0;
    }
}
