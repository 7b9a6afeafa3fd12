/*
 * Holds the platform settings as named sections of key and value pairs, read from a text file on
 * top of built-in defaults. Config() loads them on first use and LoadConfigFrom replaces them. A
 * faulty line does not stop the reading: it is skipped and noted in problems_ with its number.
 * Callers get plain references without a lock, so an installed configuration is const, and a
 * replaced one is kept in g_retired instead of being freed.
 */
#include "dos/config.h"

#include "dos/internal.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <sys/stat.h>

namespace dos {
namespace {

std::string Lower(std::string s)
{
    // The cast matters because tolower is undefined for negative char values, which bytes above
    // 127 can be.
    for (char &c : s)
        c = (char)std::tolower((unsigned char)c);
    return s;
}

std::string Trim(const std::string &s)
{
    size_t b = 0, e = s.size();
    while (b < e && std::isspace((unsigned char)s[b]))
        ++b;
    while (e > b && std::isspace((unsigned char)s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

bool IsFile(const std::string &p)
{
    struct stat st;
    return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// "/etc/qm/a.conf" gives "/etc/qm", "/a.conf" gives "/" and "a.conf" gives ".".
std::string DirOf(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// An unreadable file and an empty one both return an empty string; *ok tells them apart.
std::string ReadWhole(const std::string &path, bool *ok)
{
    std::ifstream in(path, std::ios::binary);
    *ok = (bool)in;
    std::ostringstream ss;
    if (in)
        ss << in.rdbuf();
    return ss.str();
}

}  // namespace

// FromText starts from these values too, so a section the file does not mention keeps its default.
PlatformConfig::PlatformConfig()
{
    Set("drives", "C", HomeDir());
    Set("spooler", "backend", "directory");
    Set("scanners", "HPDEMO", "simulator");
    Set("system", "boot", "C");
}

// Sections and keys match without regard to case. Setting a key again changes its value in place
// and keeps its position and first spelling.
void PlatformConfig::Set(const std::string &section, const std::string &key, const std::string &value)
{
    std::string name = Lower(section);
    Section_ *sec = nullptr;
    for (auto &s : sections_)
        if (s.name == name)
            sec = &s;
    if (!sec) {
        sections_.push_back({name, {}});
        // The pointer is taken after push_back, which may move the sections in memory.
        sec = &sections_.back();
    }
    std::string lkey = Lower(key);
    for (auto &e : sec->entries)
        if (Lower(e.first) == lkey) {
            e.second = value;
            return;
        }
    sec->entries.emplace_back(key, value);
}

const PlatformConfig::Section_ *PlatformConfig::Find(const std::string &section) const
{
    std::string name = Lower(section);
    for (auto &s : sections_)
        if (s.name == name)
            return &s;
    return nullptr;
}

// An empty value counts as not set and yields dflt. A line "key=" therefore switches an entry off,
// and Has and Section treat it the same way.
std::string PlatformConfig::Get(const std::string &section, const std::string &key,
                                const std::string &dflt) const
{
    if (const Section_ *sec = Find(section)) {
        std::string lkey = Lower(key);
        for (auto &e : sec->entries)
            if (Lower(e.first) == lkey)
                return e.second.empty() ? dflt : e.second;
    }
    return dflt;
}

bool PlatformConfig::Has(const std::string &section, const std::string &key) const
{
    return !Get(section, key).empty();
}

std::vector<PlatformConfig::Entry> PlatformConfig::Section(const std::string &section) const
{
    std::vector<Entry> out;
    if (const Section_ *sec = Find(section))
        for (auto &e : sec->entries)
            if (!e.second.empty())
                out.push_back(e);
    return out;
}

std::string PlatformConfig::DriveRoot(char letter) const
{
    return Get("drives", std::string(1, (char)std::toupper((unsigned char)letter)));
}

char PlatformConfig::BootDrive() const
{
    std::string b = Get("system", "boot", "C");
    // The first character exists because Get falls back to "C" for a missing or empty value.
    return (char)std::toupper((unsigned char)b[0]);
}

PlatformConfig PlatformConfig::FromText(const std::string &text, const std::string &baseDir)
{
    PlatformConfig cfg;
    std::string section;
    std::vector<std::string> named;  // sections the file has, lower case
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        // A UTF-8 byte order mark would otherwise stand before the first '[' and spoil that
        // header.
        if (lineNo == 1 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0)
            raw.erase(0, 3);
        // Trim would drop the carriage return from line as well, but raw itself is stored with a
        // problem.
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        std::string line = Trim(raw);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            size_t close = line.find(']');
            std::string name = close == std::string::npos ? "" : Trim(line.substr(1, close - 1));
            if (close == std::string::npos || close + 1 != line.size() || name.empty()) {
                cfg.problems_.push_back({lineNo, raw, "damaged section header"});
                section = "";  // the entries that follow belong to no section
                continue;
            }
            section = name;
            // A section of the file takes the place of the embedded one:
            // nothing the user did not list (such as HPDEMO) slips in.
            std::string lname = Lower(name);
            // Only the first header of a name clears the defaults. A second [drives] further down
            // adds to the first instead of wiping it.
            if (std::find(named.begin(), named.end(), lname) == named.end()) {
                named.push_back(lname);
                for (auto &sec : cfg.sections_)
                    if (sec.name == lname)
                        sec.entries.clear();
            }
            continue;
        }
        // The first '=' splits the line, so "a=b=c" gives the key "a" and the value "b=c".
        size_t eq = line.find('=');
        if (eq == std::string::npos) {
            cfg.problems_.push_back({lineNo, raw, "no '=' in the line"});
            continue;
        }
        std::string key = Trim(line.substr(0, eq));
        std::string value = Trim(line.substr(eq + 1));
        if (key.empty()) {
            cfg.problems_.push_back({lineNo, raw, "no key before '='"});
            continue;
        }
        if (section.empty()) {
            cfg.problems_.push_back({lineNo, raw, "entry outside a section"});
            continue;
        }
        if (Lower(section) == "drives") {
            // "d" and "d:" are both accepted and stored as "D".
            if (key.size() > 2 || !std::isalpha((unsigned char)key[0]) ||
                (key.size() == 2 && key[1] != ':')) {
                cfg.problems_.push_back({lineNo, raw, "a drive is one letter A to Z"});
                continue;
            }
            key = std::string(1, (char)std::toupper((unsigned char)key[0]));
            // "~/c" becomes the home directory plus "/c". With a file in /etc/qm, "disks/c"
            // becomes "/etc/qm/disks/c", so the result does not depend on the working directory.
            // Absolute and empty values stay as they are.
            if (!value.empty() && value[0] == '~')
                value = HomeDir() + value.substr(1);
            else if (!value.empty() && value[0] != '/')
                value = baseDir + "/" + value;
        }
        // "c" and "c:" both pass; BootDrive takes the first letter in upper case. After a rejected
        // line the setting is missing, unless another line gives it, and BootDrive answers C.
        if (Lower(section) == "system" && Lower(key) == "boot") {
            if (value.empty() || !std::isalpha((unsigned char)value[0]) ||
                (value.size() > 1 && value.substr(1) != ":")) {
                cfg.problems_.push_back({lineNo, raw, "the boot drive is one letter A to Z"});
                continue;
            }
        }
        cfg.Set(section, key, value);
    }
    return cfg;
}

// Lets the file-local loader fill in problems_ and source_ before the configuration is shared as
// const.
struct ConfigAccess {
    static void AddProblem(PlatformConfig &cfg, ConfigProblem p) { cfg.problems_.push_back(std::move(p)); }
    static void SetSource(PlatformConfig &cfg, const std::string &s) { cfg.source_ = s; }
};

namespace {

std::mutex g_configMutex;
std::shared_ptr<const PlatformConfig> g_config;
// Earlier configurations stay alive: references to them may still be held.
std::vector<std::shared_ptr<const PlatformConfig>> g_retired;

std::shared_ptr<const PlatformConfig> LoadFile(const std::string &path, bool mustExist)
{
    bool ok = false;
    std::string text = ReadWhole(path, &ok);
    if (!ok) {
        auto cfg = std::make_shared<PlatformConfig>();
        if (mustExist)
            ConfigAccess::AddProblem(*cfg, {0, path, "the configuration file cannot be read; using the defaults"});
        return cfg;
    }
    auto cfg = std::make_shared<PlatformConfig>(PlatformConfig::FromText(text, DirOf(path)));
    ConfigAccess::SetSource(*cfg, path);
    return cfg;
}

// The caller must hold g_configMutex. Locking it here as well would deadlock, since std::mutex is
// not recursive.
void Install(std::shared_ptr<const PlatformConfig> cfg)
{
    if (g_config)
        g_retired.push_back(g_config);
    g_config = std::move(cfg);
}

}  // namespace

// The first candidate wins and files are not merged. If QM_PLATFORM_CONFIG names an unreadable
// file, the defaults apply and the other places are not tried.
const PlatformConfig &Config()
{
    std::lock_guard<std::mutex> lock(g_configMutex);
    if (!g_config) {
        const char *env = std::getenv("QM_PLATFORM_CONFIG");
        std::string user = HomeDir() + "/.config/quillmar/platform.conf";
        if (env && *env)
            Install(LoadFile(env, true));
        else if (IsFile("quillmar-platform.conf"))
            Install(LoadFile("quillmar-platform.conf", true));
        else if (IsFile(user))
            Install(LoadFile(user, true));
        else
            Install(std::make_shared<PlatformConfig>());
    }
    return *g_config;
}

const PlatformConfig &LoadConfigFrom(const std::string &path)
{
    const PlatformConfig *cfg;
    {
        std::lock_guard<std::mutex> lock(g_configMutex);
        Install(LoadFile(path, true));
        // The pointer is taken under the lock and stays valid after it, even if another thread
        // installs a new configuration, because Install retires the old one.
        cfg = g_config.get();
    }
    // The lock has ended by now, so code reached from here can call Config() without blocking on
    // it.
    ResetDrives();
    return *cfg;
}

// The next Config() call searches for a file again, while references handed out earlier remain
// valid.
void ResetConfigForTests()
{
    {
        std::lock_guard<std::mutex> lock(g_configMutex);
        if (g_config)
            g_retired.push_back(g_config);
        g_config.reset();
    }
    ResetDrives();
}

}  // namespace dos
