/*
 * Tests the translation between drive-letter paths and host paths, and the current disk and
 * directory that relative names depend on. The fixture adds mixed-case files and starts in \Work,
 * so a wrong letter case or a wrong starting directory shows up in the result. Tests that move the
 * process to another directory hold a Cwd, which puts it back.
 */
#include "fixture.h"

#include "dos/path.h"

#include <unistd.h>

namespace {

class Paths : public DosFixture {
protected:
    void SetUp() override
    {
        DosFixture::SetUp();
        Write("Scans/Quill001.TIF", "tif");
        Write("readme.TXT", "text");
        std::filesystem::create_directories(root + "/Work/sub");
        // The base class started at the root of C:. Mapping again with \Work gives relative names
        // a directory of their own to resolve against.
        dos::test::SetDriveMap({{'C', root}}, 'C', "\\Work");
    }
};

// Its destructor runs when the test body ends, before TearDown removes the folder the process may
// be standing in.
struct Cwd {
    std::string saved = std::filesystem::current_path().string();
    ~Cwd() { std::filesystem::current_path(saved); }
};

TEST_F(Paths, TranslatesOs2PathsToHostPaths)
{
    // Existing parts take the spelling found on the host, while a missing last part keeps the one
    // given. A missing or non-folder part before the last is an error. From \Work,
    // sub\..\..\README.TXT goes to \Work\sub, \Work and then the root, and further ".." steps stay
    // at the root.
    struct Case {
        const char *os2;
        APIRET rc;
        const char *host;  // relative to the drive's folder
    } cases[] = {
        {"C:\\SCANS\\quill001.tif", NO_ERROR, "/Scans/Quill001.TIF"},
        {"c:/scans/QUILL001.TIF", NO_ERROR, "/Scans/Quill001.TIF"},
        {"C:\\SCANS\\New.TIF", NO_ERROR, "/Scans/New.TIF"},
        {"C:\\..\\..\\README.txt", NO_ERROR, "/readme.TXT"},
        {"C:\\", NO_ERROR, ""},
        {"F.TMP", NO_ERROR, "/Work/F.TMP"},
        {"sub\\..\\..\\README.TXT", NO_ERROR, "/readme.TXT"},
        {"\\Scans\\.\\X", NO_ERROR, "/Scans/X"},
        {"C:SUB", NO_ERROR, "/Work/sub"},
        {"D:\\X", ERROR_NOT_READY, nullptr},
        {"1:\\X", ERROR_INVALID_DRIVE, nullptr},
        {"C:\\NOPE\\X", ERROR_PATH_NOT_FOUND, nullptr},
        {"C:\\readme.txt\\X", ERROR_PATH_NOT_FOUND, nullptr},
        {"C:\\a*b", ERROR_INVALID_NAME, nullptr},
        {"C:\\a<b", ERROR_INVALID_NAME, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.os2);
        std::string host;
        // A value that no case expects shows that rc is written on success too.
        APIRET rc = 12345;
        bool ok = dos::ToHostPath(c.os2, &host, &rc);
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(ok, c.rc == NO_ERROR);
        if (c.host) {
            EXPECT_EQ(host, root + c.host);
        }
    }
    std::string longName(300, 'x');
    APIRET rc = 0;
    // The host pointer may be null when just the result code is wanted.
    EXPECT_FALSE(dos::ToHostPath(("C:\\" + longName).c_str(), nullptr, &rc));
    EXPECT_EQ(rc, (APIRET)ERROR_FILENAME_EXCED_RANGE);
}

TEST_F(Paths, HostPathsGoBackToOs2Form)
{
    EXPECT_EQ(dos::FromHostPath(root + "/Scans/Quill001.TIF"), "C:\\Scans\\Quill001.TIF");
    EXPECT_EQ(dos::FromHostPath(root), "C:\\");
    EXPECT_EQ(dos::FromHostPath(root + "/Scans/../readme.TXT"), "C:\\readme.TXT");
    EXPECT_EQ(dos::FromHostPath("/proc/self/x-outside-every-drive"), "");
    // The longest mapped root wins.
    dos::test::SetDriveMap({{'C', root}, {'D', root + "/Scans"}}, 'C');
    EXPECT_EQ(dos::FromHostPath(root + "/Scans/Quill001.TIF"), "D:\\Quill001.TIF");
}

TEST_F(Paths, CurrentDiskAndDirectoryHaveTheirOwnState)
{
    Cwd restore;
    std::filesystem::create_directories(root + "/e/TEMP");
    dos::test::SetDriveMap({{'C', root}, {'E', root + "/e"}}, 'C', "\\Work");
    ULONG disk = 0, map = 0;
    ASSERT_EQ(DosQueryCurrentDisk(&disk, &map), (APIRET)NO_ERROR);
    EXPECT_EQ(disk, 3u);
    // Disks count from 1 for A:, but the map starts at bit 0, so C: is disk 3 and bit 2, and E: is
    // bit 4.
    EXPECT_EQ(map, (1u << 2) | (1u << 4));
    BYTE buf[100];
    ULONG cb = sizeof buf;
    // Drive 0 means the current one. The answer has neither the drive letter nor the leading
    // backslash.
    ASSERT_EQ(DosQueryCurrentDir(0, buf, &cb), (APIRET)NO_ERROR);
    EXPECT_STREQ((char *)buf, "Work");

    // The save-path check: switch to E:, try a directory, switch back.
    ASSERT_EQ(DosSetDefaultDisk(5), (APIRET)NO_ERROR);
    EXPECT_EQ(DosSetCurrentDir("\\temp"), (APIRET)NO_ERROR);
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(root + "/e/TEMP"));
    // A refused change leaves the directory as it was, which the later query of drive 5 confirms
    // with TEMP.
    EXPECT_EQ(DosSetCurrentDir("\\NOSUCH"), (APIRET)ERROR_PATH_NOT_FOUND);
    ASSERT_EQ(DosSetDefaultDisk(3), (APIRET)NO_ERROR);
    ASSERT_EQ(DosSetCurrentDir("\\Work"), (APIRET)NO_ERROR);
    EXPECT_EQ(dos::CurrentOs2Dir(), "C:\\Work");
    cb = sizeof buf;
    ASSERT_EQ(DosQueryCurrentDir(5, buf, &cb), (APIRET)NO_ERROR);
    EXPECT_STREQ((char *)buf, "TEMP");
    EXPECT_EQ(DosSetDefaultDisk(4), (APIRET)ERROR_INVALID_DRIVE);  // unmapped D:
    EXPECT_EQ(DosSetDefaultDisk(27), (APIRET)ERROR_INVALID_DRIVE);
    cb = 2;
    EXPECT_EQ(DosQueryCurrentDir(0, buf, &cb), (APIRET)ERROR_BUFFER_OVERFLOW);
    // On overflow cb receives the size needed: four characters of "Work" and the terminating zero.
    EXPECT_EQ(cb, 5u);

    // A relative name opens in the host directory after DosSetCurrentDir.
    Write("Work/Quillmar.INI", "ini");
    FILE *f = dos::DosFOpen("quillmar.ini", "rb");
    ASSERT_NE(f, nullptr);
    char got[4] = {};
    EXPECT_EQ(std::fread(got, 1, 3, f), 3u);
    std::fclose(f);
    EXPECT_STREQ(got, "ini");
}

TEST_F(Paths, StartsAtTheHostCurrentDirectory)
{
    Cwd restore;
    std::string conf = root + "/platform.conf";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // file is loaded.
    std::ofstream(conf) << "[drives]\nC=" << root << "\n";
    std::filesystem::current_path(root + "/Work/sub");
    dos::LoadConfigFrom(conf);
    EXPECT_EQ(dos::CurrentOs2Dir(), "C:\\Work\\sub");

    // Outside every drive: a free letter is mapped onto the directory.
    std::string outside = root + "-outside";
    std::filesystem::create_directories(outside);
    std::filesystem::current_path(outside);
    // Forgets the drive state, so the next call works it out again from the new host directory.
    dos::test::ResetDriveState();
    EXPECT_EQ(dos::CurrentOs2Dir(), "Z:\\");
    std::string host;
    ASSERT_TRUE(dos::ToHostPath("Quillmar.INI", &host, nullptr));
    EXPECT_EQ(host, std::filesystem::current_path().string() + "/Quillmar.INI");
    // Leaves the folder before removing it. TearDown wouldn't delete it, as it isn't under root.
    std::filesystem::current_path(restore.saved);
    std::filesystem::remove(outside);
    dos::ResetConfigForTests();
}

}  // namespace
