// The main of every test program: Qt's offscreen platform and a scratch
// folder for test output, whether the program runs under ctest or alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QM_TEST_OUT", QM_BINARY_DIR "/test-out", 0);
    std::filesystem::create_directories(getenv("QM_TEST_OUT"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
