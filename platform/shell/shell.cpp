// Program objects as freedesktop desktop entries.
#include "shell/shell.h"

#include "dos/dos.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace shell {
namespace {

// Turns a request for a program object into a desktop entry file in the user's applications
// folder. WinCreateObject checks class, title and location, takes EXENAME from the parsed setup
// string, maps it to a host path and looks for an icon beside it. The helpers choose the folder
// and file name and escape the values. The text goes to a temporary file that is then renamed over
// the entry, so an existing entry is replaced whole or not at all.
std::string ApplicationsDir()
{
    const char *data = std::getenv("XDG_DATA_HOME");
    if (data && *data == '/')
        return std::string(data) + "/applications";
    const char *home = std::getenv("HOME");
    if (!home || !*home)
        return std::string();
    return std::string(home) + "/.local/share/applications";
}

// "Quillmar/2" -> "Quillmar-2.desktop": letters, digits, '-', '_' and '.'.
std::string EntryName(const std::string &title)
{
    std::string name;
    // A '/' becomes '-', so a title cannot name a subfolder. Different titles can share one file:
    // "a/b" and "a-b" both give "a-b.desktop".
    for (char c : title)
        name += (std::isalnum((unsigned char)c) || c == '-' || c == '_' || c == '.') ? c : '-';
    // A leading dot would hide the file: ".x" becomes "program.x.desktop", and an empty title
    // "program.desktop".
    if (name.empty() || name[0] == '.')
        name = "program" + name;
    return name + ".desktop";
}

// "KEY=value;KEY=value;": a '^' takes the character after it as it is, so
// that a value may hold a ';' ("^;") or a '^' ("^^").
std::map<std::string, std::string> ParseSetup(const char *setup)
{
    std::map<std::string, std::string> keys;
    std::string item;
    auto take = [&keys](const std::string &one) {
        size_t eq = one.find('=');
        if (eq == std::string::npos)
            return;
        std::string key = one.substr(0, eq);
        for (char &c : key)
            c = (char)std::toupper((unsigned char)c);
        keys[key] = one.substr(eq + 1);
    };
    for (const char *p = setup ? setup : ""; *p; ++p) {
        if (*p == '^' && p[1]) {
            item += *++p;
        } else if (*p == ';') {
            take(item);
            item.clear();
        } else {
            item += *p;
        }
    }
    take(item);
    return keys;
}

// A value of a desktop entry: no line breaks, and backslashes doubled.
bool EntryValue(const std::string &in, std::string *out)
{
    out->clear();
    for (char c : in) {
        if (c == '\n' || c == '\r')
            return false;
        if (c == '\\')
            *out += '\\';
        *out += c;
    }
    return true;
}

// One quoted argument of Exec, so that no character of the path is read as
// a field code, a second argument or shell syntax.
std::string ExecArgument(const std::string &arg)
{
    std::string quoted = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    return quoted + '"';
}

// Exec for the program.  GLib's launcher looks for the program under the
// name as written, before "%%" becomes "%", and so refuses a program whose
// path holds a '%': such a program is started by the shell, which gets
// the path as its argument once the launcher has expanded it.
bool ExecValue(const std::string &path, std::string *out)
{
    std::string exec = ExecArgument(path);
    if (path.find('%') != std::string::npos)
        exec = "/bin/sh -c " + ExecArgument("exec \"$0\"") + " " + exec;
    return EntryValue(exec, out);
}

}  // namespace

// Built from the environment and title alone; the file need not exist.
std::string DesktopEntryPath(PCSZ pszTitle)
{
    std::string dir = ApplicationsDir();
    if (dir.empty() || !pszTitle)
        return std::string();
    return dir + "/" + EntryName(pszTitle);
}

}  // namespace shell

HOBJECT WinCreateObject(PCSZ pszClassName, PCSZ pszTitle, PCSZ pszSetupString, PCSZ pszLocation, ULONG ulFlags)
{
    if (!pszClassName || strcmp(pszClassName, "WPProgram") != 0 || !pszTitle || !*pszTitle)
        return 0;
    if (!pszLocation || strcmp(pszLocation, "<WP_DESKTOP>") != 0)
        return 0;
    auto keys = shell::ParseSetup(pszSetupString);
    auto exe = keys.find("EXENAME");
    if (exe == keys.end() || exe->second.empty())
        return 0;
    APIRET rc;
    std::string program = dos::HostPathOf(exe->second.c_str(), &rc);
    if (rc || program.empty())
        return 0;
    // A folder (an EXENAME cut short) is no program.
    std::error_code ecProgram;
    if (fs::exists(program, ecProgram) && !fs::is_regular_file(program, ecProgram))
        return 0;
    fs::path programPath(program);
    std::string folder = programPath.parent_path().string();
    // The icon is the program's own, beside it under the program's name.
    std::string icon;
    std::string os2Icon = exe->second;
    size_t dot = os2Icon.find_last_of('.');
    size_t slash = os2Icon.find_last_of("\\:");
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        os2Icon = os2Icon.substr(0, dot) + ".ICO";
        std::string hostIcon = dos::HostPathOf(os2Icon.c_str(), &rc);
        std::error_code ec;
        if (!rc && fs::is_regular_file(hostIcon, ec))
            icon = hostIcon;
    }

    std::string entry = shell::DesktopEntryPath(pszTitle);
    if (entry.empty())
        return 0;
    std::error_code ec;
    if (fs::exists(entry, ec) && ulFlags == CO_FAILIFEXISTS)
        return 0;
    fs::create_directories(fs::path(entry).parent_path(), ec);

    std::string name, exec, path, iconValue;
    if (!shell::EntryValue(pszTitle, &name) || !shell::ExecValue(program, &exec) ||
        !shell::EntryValue(folder, &path) || !shell::EntryValue(icon, &iconValue))
        return 0;
    std::string text = "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\nPath=" + path + "\n";
    if (!iconValue.empty())
        text += "Icon=" + iconValue + "\n";
    text += "Terminal=false\nCategories=Graphics;Scanning;\n";

    std::string temp = entry + ".new";
    FILE *pf = std::fopen(temp.c_str(), "wb");
    if (!pf)
        return 0;
    bool ok = std::fwrite(text.data(), 1, text.size(), pf) == text.size();
    ok = std::fflush(pf) == 0 && ok;
    ok = std::fclose(pf) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), entry.c_str()) != 0) {
        std::remove(temp.c_str());
        return 0;
    }
    return 1;
}
