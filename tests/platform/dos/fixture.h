// A scratch folder mapped as drive C: for each test.
#pragma once

#include "dos/config.h"
#include "dos/device.h"
#include "dos/dos.h"
#include "dos/dos_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// Gives a test its own new host folder, so files left by one test can't reach another. Write, Read
// and Exists work on that folder through host paths, while Open goes through DosOpen, so one side
// can be checked against the other. A derived SetUp must call this one first, because root is
// empty until then.
class DosFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char *out = std::getenv("QM_TEST_OUT");
        std::filesystem::path base = out && *out ? out : std::filesystem::temp_directory_path();
        std::filesystem::create_directories(base);
        std::string tmpl = (base / "dos-XXXXXX").string();
        // mkdtemp replaces the X's in place, so tmpl holds the real folder name afterwards.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root = tmpl;
        dos::test::SetDriveMap({{'C', root}}, 'C', "\\");
    }
    void TearDown() override
    {
        dos::test::ClearInjectedFailures();
        dos::ClearDeviceProviders();
        dos::test::ResetDriveState();
        std::error_code ec;
        // A test may have taken rights away from the root, which would stop the removal. Errors
        // land in ec and don't fail the test.
        std::filesystem::permissions(root, std::filesystem::perms::all, ec);
        std::filesystem::remove_all(root, ec);
    }
    void Write(const std::string &rel, const std::string &bytes)
    {
        std::filesystem::path p = std::filesystem::path(root) / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    std::string Read(const std::string &rel)
    {
        std::ifstream in(std::filesystem::path(root) / rel, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool Exists(const std::string &rel) { return std::filesystem::exists(std::filesystem::path(root) / rel); }
    HFILE Open(const char *name, ULONG flags, ULONG mode, APIRET *rc)
    {
        HFILE hf = 0;
        ULONG action = 0;
        *rc = DosOpen(name, &hf, &action, 0, FILE_NORMAL, flags, mode, nullptr);
        return hf;
    }

    std::string root;
};
