// Inside the platform only: how other layers plug into pm.
#pragma once

#include <functional>
#include <string>

namespace pm {

// Translation between OS/2 paths ("C:\DIR\F.TIF") and host paths for the
// file dialog and the help library.  The dos layer installs its drive map
// here; until it does, C: is the user's home folder.
using PathMapper = std::function<std::string(const std::string &)>;
void SetPathMappers(PathMapper os2ToHost, PathMapper hostToOs2);
std::string Os2ToHost(const std::string &os2);
std::string HostToOs2(const std::string &host);

// Paints what is due on the calling thread's windows now; nothing on a
// thread without windows.  The dos layer runs it before a blocking pause.
void PaintPending();

}  // namespace pm
