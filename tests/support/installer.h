// The installer's frame and install dialog as the installer opens them at
// start-up, for the tests that drive it; its client class is registered
// first ("CLIENT").
#pragma once

#include "install/install.h"
#include "pm/pm.h"
#include "resources/install_res.h"

#include <gtest/gtest.h>

#include <cstring>

// Call under ASSERT_NO_FATAL_FAILURE where the test cannot go on without it.
inline void OpenInstaller()
{
    ULONG fl = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINBUTTON | FCF_MAXBUTTON | FCF_SHELLPOSITION |
               FCF_TASKLIST | FCF_ICON;
    strcpy(szInstallTitle, "Quillmar/2 Installation");
    hwndInstallFrame = WinCreateStdWindow(HWND_DESKTOP, 0, &fl, "CLIENT", szInstallTitle, 0, NULLHANDLE,
                                          FRAME_INSTALLER, &hwndInstallClient);
    ASSERT_TRUE(hwndInstallFrame);
    fInstallProgram = fInstallDriver = fModifyConfig = fCreateIcon = FALSE;
    OpenInstallDlg(hwndInstallClient);
    ASSERT_TRUE(hwndInstallDlg);
}
