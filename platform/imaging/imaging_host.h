// Host-side hooks of the imaging layer (not for program code).
#pragma once

#include <functional>
#include <string>

namespace imaging {

// Turns a program path (an OS/2 path such as C:\SCANS\Q.TIF) into a host
// path.  Returns false when the path cannot be mapped (drive not ready...).
// Without a resolver the name is used as given.
using PathResolver = std::function<bool(const std::string &programPath, std::string *hostPath)>;
void SetPathResolver(PathResolver resolver);

}  // namespace imaging
