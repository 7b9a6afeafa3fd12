// The desktop shell: program objects on the user's desktop.  A "WPProgram"
// object in "<WP_DESKTOP>" is a freedesktop desktop entry in the user's
// applications folder ($XDG_DATA_HOME/applications, else
// ~/.local/share/applications), which menus and task bars list.
#pragma once

#include "base/os2def.h"

#include <string>

typedef ULONG HOBJECT;

#define CO_FAILIFEXISTS 0
#define CO_REPLACEIFEXISTS 1
#define CO_UPDATEIFEXISTS 2

// The setup string is "KEY=value;KEY=value;", where "^;" stands for a ';'
// and "^^" for a '^' of a value; EXENAME (the program, an OS/2 path) is the
// one key a program object needs.  Returns 0 on failure, also when EXENAME
// names a folder.
HOBJECT WinCreateObject(PCSZ pszClassName, PCSZ pszTitle, PCSZ pszSetupString, PCSZ pszLocation, ULONG ulFlags);

namespace shell {
// The host file behind an object of that title ("" when there is none).
std::string DesktopEntryPath(PCSZ pszTitle);
}  // namespace shell
