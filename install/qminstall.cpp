// The process entry of the installer.
#include "host/host.h"
#include "install/install.h"
#include "resources/install_res.h"

int main()
{
    HostInit(&resInstaller);
    return InstallerMain();
}
