// CONFIG.SYS as the install finds it: protected, private, beside a file of
// the user's, on a disk that fills up.
#include "install/install.h"
#include "install_fixture.h"

#include "pm/pm.h"
#include "resources/install_res.h"

#include <filesystem>
#include <functional>
#include <set>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace fs = std::filesystem;

namespace {

const char *const kSuccess = "Successfully completed.  Make sure the scanner is ON, then shut down system and re-boot.";

mode_t ModeOf(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

std::set<std::string> Names(const std::string &dir)
{
    std::set<std::string> names;
    for (const auto &e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

TEST_F(InstallerTest, ConfigSysKeepsItsProtectionAndTheUsersFiles)
{
    struct Case {
        const char *name;
        mode_t mode;
        bool userTemp;  // a file of the user's under the name the new file is written to first
        std::vector<std::string> titles;
    } cases[] = {
        {"read-only", 0444, false, {"FATAL ERROR", "INSTALL STATUS"}},
        {"private", 0600, false, {"INSTALL STATUS"}},
        {"beside the user's CONFIG.QM~", 0644, true, {"INSTALL STATUS"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDrives d("DC");
        LayOut(d, kKit);
        chmod(d.Host('C', "CONFIG.SYS").c_str(), c.mode);
        if (c.userTemp)
            d.Write('C', "CONFIG.QM~", "the user's own");
        ASSERT_NO_FATAL_FAILURE(Open());
        Boxes boxes;
        Install();
        ASSERT_EQ(boxes.Titles(), c.titles);
        EXPECT_EQ(ModeOf(d.Host('C', "CONFIG.SYS")), c.mode);
        if (c.titles.size() == 2) {
            EXPECT_EQ(boxes.shown[0].text, "Error updating C:\\CONFIG.SYS file: return code = -1");
            EXPECT_EQ(boxes.shown[1].text, "Cancelled or incomplete.");
            EXPECT_EQ(d.Read('C', "CONFIG.SYS"), kConfig);
            EXPECT_EQ(Names(d.Host('C')), (std::set<std::string>{"CONFIG.SYS", "OS2", "Quillmar"}));
        } else {
            EXPECT_EQ(boxes.shown[0].text, kSuccess);
            EXPECT_NE(d.Read('C', "CONFIG.SYS").find("DEVICE=C:\\OS2\\BOOT\\SCANHP1D.SYS\r\n"), std::string::npos);
            EXPECT_EQ(d.Read('C', "CONFIG.QM$"), kConfig);
            EXPECT_EQ(ModeOf(d.Host('C', "CONFIG.QM$")), c.mode);  // the backup is as private as the file
            std::set<std::string> expected = {"CONFIG.SYS", "CONFIG.QM$", "OS2", "Quillmar"};
            if (c.userTemp)
                expected.insert("CONFIG.QM~");
            EXPECT_EQ(Names(d.Host('C')), expected);
        }
        if (c.userTemp) {
            EXPECT_EQ(d.Read('C', "CONFIG.QM~"), "the user's own");
        }
        WinDestroyWindow(hwndInstallFrame);
        hwndInstallFrame = NULLHANDLE;
    }
}

// A small file system of its own as drive C: (root only; skipped elsewhere).
class SmallDisk {
public:
    explicit SmallDisk(const std::string &dir) : dir(dir)
    {
        mounted = ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") == 0;
    }
    ~SmallDisk()
    {
        if (mounted)
            ::umount2(dir.c_str(), MNT_DETACH);
    }
    unsigned long long Free() const
    {
        struct statvfs st;
        return statvfs(dir.c_str(), &st) == 0 ? (unsigned long long)st.f_bavail * st.f_frsize : 0;
    }
    std::string dir;
    bool mounted;
};

// The disk is full once the backup is made: the box gives the code of the
// step that failed (the first line's text, not the Ctrl-Z at the end), and
// CONFIG.SYS, its backup and the rest of the disk stay as they were.
TEST_F(InstallerTest, AFullDiskWhileWritingConfigSysNamesTheFailingStep)
{
    ScratchDrives d("DCE");
    SmallDisk disk(d.Host('C'));
    if (!disk.mounted)
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    LayOut(d, kKit);
    const std::string config = kConfig;
    // Room for the backup and nothing more.
    const unsigned long long page = 4096, need = (config.size() + page - 1) / page * page;
    ASSERT_GT(disk.Free(), need);
    d.Write('C', "FILLER", std::string(disk.Free() - need, 'f'));
    ASSERT_EQ(disk.Free(), need);

    ASSERT_NO_FATAL_FAILURE(Open());
    SetText(IDC_TARGETDIR, "E:\\Quillmar");
    SetText(IDC_DRIVERDIR, "E:\\DRIVERS");
    Boxes boxes;
    Install();
    ASSERT_EQ(boxes.Titles(), (std::vector<std::string>{"FATAL ERROR", "INSTALL STATUS"}));
    EXPECT_EQ(boxes.shown[0].text, "Error updating C:\\CONFIG.SYS file: return code = -2");
    EXPECT_EQ(d.Read('C', "CONFIG.SYS"), config);
    EXPECT_EQ(d.Read('C', "CONFIG.QM$"), config);
    EXPECT_EQ(Names(d.Host('C')), (std::set<std::string>{"CONFIG.SYS", "CONFIG.QM$", "FILLER", "OS2"}));
}

}  // namespace
