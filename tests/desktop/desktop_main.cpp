// The main of the desktop suite: its own X server and window manager for the
// run, Qt's X11 platform on them, and a scratch folder for test output.
#include "desktop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

int main(int argc, char **argv)
{
    setenv("QM_TEST_OUT", QM_BINARY_DIR "/test-out", 0);
    std::filesystem::create_directories(getenv("QM_TEST_OUT"));
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing |= strncmp(argv[i], "--gtest_list_tests", 18) == 0;
    ::testing::InitGoogleTest(&argc, argv);
    if (listing)
        return RUN_ALL_TESTS();
    std::string why;
    if (!desk::Start(&why)) {
        fprintf(stderr, "no desktop for the desktop tests: %s\n", why.c_str());
        return 1;
    }
    int rc = RUN_ALL_TESTS();
    desk::Stop();
    return rc;
}
