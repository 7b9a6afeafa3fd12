// Modules: function tables registered by the host, reached the OS/2 way.
#include "dos/internal.h"

#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace dos {
namespace {

// Lets callers load modules by name and look up functions in tables the host has registered.
// RegisterModule fills g_registry under the key ModuleKey makes, DosLoadModule issues a counted
// handle for a registered key, and DosQueryProcAddr goes from handle to name to table. A handle
// stores only the name, so the table is found afresh on each query. g_modMutex guards both maps
// and the handle counter.
struct Module {
    std::string name;
    ModuleExports exports;
};

struct LoadedModule {
    std::string name;
    // Loads not yet matched by DosFreeModule.
    int refs = 0;
};

std::mutex g_modMutex;
std::map<std::string, Module> g_registry;  // key: upper-case name
std::map<HMODULE, LoadedModule> g_loaded;
HMODULE g_nextModule = 1;

// "C:\X\lead52.dll" -> "LEAD52"
std::string ModuleKey(const char *name)
{
    std::string s = name;
    size_t cut = s.find_last_of("\\/:");
    if (cut != std::string::npos)
        s = s.substr(cut + 1);
    for (char &c : s)
        c = (char)std::toupper((unsigned char)c);
    // Upper-casing came first, so any case of ".dll" is removed. Other extensions stay part of the
    // key, and a bare ".DLL" is kept so that the key does not become empty.
    if (s.size() > 4 && s.compare(s.size() - 4, 4, ".DLL") == 0)
        s.resize(s.size() - 4);
    return s;
}

}  // namespace

void RegisterModule(const char *name, ModuleExports exports)
{
    if (!name)
        return;
    std::lock_guard<std::mutex> lock(g_modMutex);
    std::string key = ModuleKey(name);
    // Registering a name again replaces its table, and handles already open see the new one.
    g_registry[key] = Module{key, std::move(exports)};
}

void UnregisterModule(const char *name)
{
    if (!name)
        return;
    std::lock_guard<std::mutex> lock(g_modMutex);
    std::string key = ModuleKey(name);
    g_registry.erase(key);
    // Handles to the module are dropped whatever their count, so a later query or free with one
    // gets ERROR_INVALID_HANDLE.
    for (auto it = g_loaded.begin(); it != g_loaded.end();)
        it = it->second.name == key ? g_loaded.erase(it) : std::next(it);
}

}  // namespace dos

APIRET DosLoadModule(PSZ pszFailName, ULONG cbFailName, PCSZ pszModName, PHMODULE phmod)
{
    DOS_INJECT("DosLoadModule");
    if (!pszModName || !phmod)
        return ERROR_INVALID_PARAMETER;
    std::string key = dos::ModuleKey(pszModName);
    std::lock_guard<std::mutex> lock(dos::g_modMutex);
    if (!dos::g_registry.count(key)) {
        if (pszFailName && cbFailName) {
            // Reports the normalised key, not the caller's path. strncpy adds no terminator when
            // it truncates, hence the explicit zero.
            std::strncpy(pszFailName, key.c_str(), cbFailName - 1);
            pszFailName[cbFailName - 1] = 0;
        }
        return ERROR_MOD_NOT_FOUND;
    }
    // A module already loaded returns the same handle with one more reference, so two loads need
    // two frees.
    for (auto &[h, m] : dos::g_loaded)
        if (m.name == key) {
            ++m.refs;
            *phmod = h;
            return NO_ERROR;
        }
    HMODULE h = dos::g_nextModule++;
    dos::g_loaded[h] = dos::LoadedModule{key, 1};
    *phmod = h;
    return NO_ERROR;
}

APIRET DosQueryProcAddr(HMODULE hmod, ULONG ordinal, PCSZ pszName, PPFN ppfn)
{
    DOS_INJECT("DosQueryProcAddr");
    if (!ppfn)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> lock(dos::g_modMutex);
    auto lm = dos::g_loaded.find(hmod);
    if (lm == dos::g_loaded.end())
        return ERROR_INVALID_HANDLE;
    auto mod = dos::g_registry.find(lm->second.name);
    if (mod == dos::g_registry.end())
        return ERROR_INVALID_HANDLE;
    const dos::ModuleExports &ex = mod->second.exports;
    // A name takes precedence and the ordinal is then ignored. The exact spelling is searched
    // through the whole table first, so "Open" and "OPEN" can both exist and each be found.
    if (pszName) {
        for (auto &e : ex)
            if (e.first == pszName) {
                *ppfn = e.second;
                return NO_ERROR;
            }
        for (auto &e : ex)
            if (strcasecmp(e.first.c_str(), pszName) == 0) {
                *ppfn = e.second;
                return NO_ERROR;
            }
        return ERROR_PROC_NOT_FOUND;
    }
    // Ordinals are 1-based positions in the registered table, so reordering a table changes what
    // they return.
    if (ordinal == 0 || ordinal > ex.size())
        return ERROR_PROC_NOT_FOUND;
    *ppfn = ex[ordinal - 1].second;
    return NO_ERROR;
}

APIRET DosFreeModule(HMODULE hmod)
{
    DOS_INJECT("DosFreeModule");
    std::lock_guard<std::mutex> lock(dos::g_modMutex);
    auto lm = dos::g_loaded.find(hmod);
    if (lm == dos::g_loaded.end())
        return ERROR_INVALID_HANDLE;
    // The handle dies with its last reference; the registry entry stays, so the module can be
    // loaded again under a new handle.
    if (--lm->second.refs <= 0)
        dos::g_loaded.erase(lm);
    return NO_ERROR;
}
