// The CONFIG.SYS line editor: what is read, found, changed and written.
#include "install/configsys.h"
#include "install_fixture.h"

#include <filesystem>
#include <functional>
#include <set>
#include <sys/stat.h>

namespace {

// Sends bytes through the editor and returns the file as written. The editor's calls pass no
// buffer between them: the lines stay in its own state from ReadConfigSys to WriteConfigSys, so
// the order here matters. The checks are EXPECT because ASSERT cannot be used in a function that
// returns a value.
std::string RoundTrip(const ScratchDrives &d, const std::string &bytes, const std::vector<std::string> &append)
{
    d.Write('C', "CONFIG.SYS", bytes);
    EXPECT_EQ(ReadConfigSys("C:\\CONFIG.SYS"), 0);
    for (const std::string &line : append)
        EXPECT_EQ(AppendConfigLine(line.c_str()), 0);
    EXPECT_EQ(WriteConfigSys("C:\\CONFIG.SYS"), 0);
    return d.Read('C', "CONFIG.SYS");
}

TEST(ConfigSys, LinesComeBackWithCrLfAndOneCtrlZ)
{
    ScratchDrives d("C");
    // The appended NEW shows whether the last line was closed: "A=1\r\nB=2" must give B=2 and NEW
    // on separate lines. Literals are split after \x1a where a B follows, since B is a hex digit
    // and would join the escape.
    struct Case {
        const char *name;
        std::string in;
        std::string out;
    } cases[] = {
        {"CR LF and a final Ctrl-Z", "A=1\r\n\r\nB=2\r\n\x1a", "A=1\r\n\r\nB=2\r\nNEW\r\n\x1a"},
        {"last line without an end", "A=1\r\nB=2", "A=1\r\nB=2\r\nNEW\r\n\x1a"},
        {"LF alone", "A=1\nB=2\n", "A=1\r\nB=2\r\nNEW\r\n\x1a"},
        {"a lone CR stays in its line", "A=1\rX\r\n", "A=1\rX\r\nNEW\r\n\x1a"},
        {"a line longer than 2047 characters stays whole", std::string(3000, 'x') + "\r\n",
         std::string(3000, 'x') + "\r\nNEW\r\n\x1a"},
        {"empty file", "", "NEW\r\n\x1a"},
        {"lines after the final Ctrl-Z are kept", "A=1\r\n\x1a" "B=2\n", "A=1\r\nB=2\r\nNEW\r\n\x1a"},
        {"a line end after the Ctrl-Z makes no line", "A=1\r\n\x1a\r\nB=2\n\x1a\n", "A=1\r\nB=2\r\nNEW\r\n\x1a"},
        {"a Ctrl-Z ends a line", "A=1\x1a" "B=2", "A=1\r\nB=2\r\nNEW\r\n\x1a"},
        {"an empty line before the Ctrl-Z stays", "A=1\r\n\r\n\x1a", "A=1\r\n\r\nNEW\r\n\x1a"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RoundTrip(d, c.in, {"NEW"}), c.out);
    }
}

TEST(ConfigSys, DirectoryJoinsTheFirstPathLineOnce)
{
    ScratchDrives d("C");
    // A directory is compared with whole entries, ignoring case, blanks around it and a closing
    // backslash, so C:\QUILLMAR2 does not count as C:\Quillmar. When the line lacks its last
    // semicolon, one is put in before the new entry, and the new entry ends with one too.
    struct Case {
        const char *name;
        std::string in;   // lines joined by CR LF
        std::string out;
    } cases[] = {
        {"SET PATH= counts", "SET PATH=C:\\OS2;", "SET PATH=C:\\OS2;C:\\Quillmar;"},
        {"no closing semicolon", "PATH=C:\\OS2;C:\\OS2\\SYSTEM", "PATH=C:\\OS2;C:\\OS2\\SYSTEM;C:\\Quillmar;"},
        {"LIBPATH= is not PATH=", "LIBPATH=.;C:\\OS2\\DLL;", "LIBPATH=.;C:\\OS2\\DLL;"},
        {"a PATH inside a REM line is passed over", "REM SET PATH=C:\\OLD\r\nSET PATH=C:\\OS2;",
         "REM SET PATH=C:\\OLD\r\nSET PATH=C:\\OS2;C:\\Quillmar;"},
        {"rem in small letters is a REM line", "rem PATH=C:\\X;\r\nPATH=C:\\Y;", "rem PATH=C:\\X;\r\nPATH=C:\\Y;C:\\Quillmar;"},
        {"already there in another case", "SET PATH=C:\\OS2;C:\\QUILLMAR;", "SET PATH=C:\\OS2;C:\\QUILLMAR;"},
        {"a longer directory is another entry", "SET PATH=C:\\QUILLMAR2;C:\\OS2;",
         "SET PATH=C:\\QUILLMAR2;C:\\OS2;C:\\Quillmar;"},
        {"with a trailing backslash it is there", "PATH=C:\\Quillmar\\;", "PATH=C:\\Quillmar\\;"},
        {"with blanks around it it is there", "PATH=C:\\OS2; C:\\Quillmar ;C:\\X", "PATH=C:\\OS2; C:\\Quillmar ;C:\\X"},
        {"the last entry without a semicolon", "PATH=C:\\OS2;C:\\QUILLMAR", "PATH=C:\\OS2;C:\\QUILLMAR"},
        {"a parent folder is another entry", "PATH=C:\\;", "PATH=C:\\;C:\\Quillmar;"},
        {"no PATH line: nothing changes", "DEVICE=X.SYS", "DEVICE=X.SYS"},
        {"only the first PATH line", "PATH=A;\r\nPATH=B;", "PATH=A;C:\\Quillmar;\r\nPATH=B;"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        d.Write('C', "CONFIG.SYS", c.in + "\r\n");
        ASSERT_EQ(ReadConfigSys("C:\\CONFIG.SYS"), 0);
        AddDirToPathLine("PATH=", "C:\\Quillmar");
        ASSERT_EQ(WriteConfigSys("C:\\CONFIG.SYS"), 0);
        // Even a case that leaves the PATH line alone gains the Ctrl-Z, because the whole file is
        // written anew.
        EXPECT_EQ(d.Read('C', "CONFIG.SYS"), c.out + "\r\n\x1a");
    }
}

TEST(ConfigSys, AFolderTypedWithATrailingBackslashIsTheSameFolder)
{
    ScratchDrives d("C");
    d.Write('C', "CONFIG.SYS", "SET PATH=C:\\OS2;C:\\Quillmar;\r\n");
    ASSERT_EQ(ReadConfigSys("C:\\CONFIG.SYS"), 0);
    // Here the backslash is on the argument and not on the entry in the file; both sides have to
    // be evened out before they are compared.
    AddDirToPathLine("PATH=", "C:\\Quillmar\\");
    ASSERT_EQ(WriteConfigSys("C:\\CONFIG.SYS"), 0);
    EXPECT_EQ(d.Read('C', "CONFIG.SYS"), "SET PATH=C:\\OS2;C:\\Quillmar;\r\n\x1a");
}

TEST(ConfigSys, SearchesFindTheFirstLineAndItsLastMatch)
{
    ScratchDrives d("C");
    d.Write('C', "CONFIG.SYS", "REM DEVICE=SCANJET.SYS\r\nXDEVICE=A DEVICE=B\r\nDEVICE=C\r\n");
    ASSERT_EQ(ReadConfigSys("C:\\CONFIG.SYS"), 0);
    // 99 is no valid result for this file, so an output the search leaves unset fails the checks
    // below.
    ULONG iLine = 99, pos = 99;
    ASSERT_TRUE(FindConfigLineAt("device=", &iLine, &pos, FALSE, FALSE));
    // Without the flags a REM line counts and case is ignored: "REM " takes columns 0 to 3, so
    // DEVICE= starts at 4.
    EXPECT_EQ(iLine, 0u);
    EXPECT_EQ(pos, 4u);
    ASSERT_TRUE(FindConfigLineAt("DEVICE=", &iLine, &pos, TRUE, TRUE));
    EXPECT_EQ(iLine, 1u);  // the word start after the blank, not XDEVICE=
    EXPECT_EQ(pos, 10u);
    ASSERT_TRUE(FindConfigLine("SCANJET.SYS", &iLine, FALSE));
    EXPECT_EQ(iLine, 0u);
    // The only line with this text is a REM line, so TRUE turns the hit above into a miss.
    EXPECT_FALSE(FindConfigLine("SCANJET.SYS", &iLine, TRUE));
    EXPECT_FALSE(FindConfigLine("ÄDEVICE", &iLine, FALSE));
}

TEST(ConfigSys, DeletingTakesTheBlankLinesAboveOnlyWhenAsked)
{
    ScratchDrives d("C");
    const std::string in = "A=1\r\n\r\n\r\nREM --- Quillmar/2 ScanJet driver\r\nDEVICE=X\r\n";
    d.Write('C', "CONFIG.SYS", in);
    ASSERT_EQ(ReadConfigSys("C:\\CONFIG.SYS"), 0);
    DeleteConfigLine(3, TRUE);
    DeleteConfigLine(4, FALSE);
    ASSERT_EQ(WriteConfigSys("C:\\CONFIG.SYS"), 0);
    EXPECT_EQ(d.Read('C', "CONFIG.SYS"), "A=1\r\n\x1a");

    // The first half has changed the file, so the same input is laid out again. This time the REM
    // line goes alone and both blank lines stay.
    d.Write('C', "CONFIG.SYS", in);
    ASSERT_EQ(ReadConfigSys("C:\\CONFIG.SYS"), 0);
    DeleteConfigLine(3, FALSE);
    ASSERT_EQ(WriteConfigSys("C:\\CONFIG.SYS"), 0);
    EXPECT_EQ(d.Read('C', "CONFIG.SYS"), "A=1\r\n\r\n\r\nDEVICE=X\r\n\x1a");
}

// The new file is made under a name nothing has, and takes the old file's
// place and permissions; a file the user may not write stays as it was.
TEST(ConfigSys, WritingKeepsPermissionsAndOtherFiles)
{
    struct Case {
        const char *name;
        mode_t mode;
        std::function<void(const ScratchDrives &)> prepare;
        LONG rc;
    } cases[] = {
        {"read-only", 0444, nullptr, -1},
        {"private", 0600, nullptr, 0},
        {"a file of the user's under the first spare name", 0644,
         [](const ScratchDrives &d) { d.Write('C', "CONFIG.QM~", "mine"); }, 0},
        {"a folder under the first spare name", 0644,
         [](const ScratchDrives &d) { std::filesystem::create_directory(d.Host('C', "CONFIG.QM~")); }, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets new drives, so a read-only file or an occupied spare name does not carry
        // over to the next one.
        ScratchDrives d("C");
        d.Write('C', "CONFIG.SYS", "A=1\r\n");
        chmod(d.Host('C', "CONFIG.SYS").c_str(), c.mode);
        if (c.prepare)
            c.prepare(d);
        // Listed after prepare has run, so the user's own file or folder is among the names that
        // must still be there afterwards.
        std::set<std::string> before;
        for (const auto &e : std::filesystem::directory_iterator(d.Host('C')))
            before.insert(e.path().filename().string());
        ASSERT_EQ(ReadConfigSys("C:\\CONFIG.SYS"), 0);
        // The added line makes old and new content differ, which lets the read below show whether
        // the write took place.
        AppendConfigLine("B=2");
        EXPECT_EQ(WriteConfigSys("C:\\CONFIG.SYS"), c.rc);
        // A refused write leaves the old bytes exactly, without even the Ctrl-Z that a successful
        // write adds.
        EXPECT_EQ(d.Read('C', "CONFIG.SYS"), c.rc == 0 ? "A=1\r\nB=2\r\n\x1a" : "A=1\r\n");
        struct stat st;
        ASSERT_EQ(stat(d.Host('C', "CONFIG.SYS").c_str(), &st), 0);
        // The mask drops the file type bits from st_mode and keeps the permissions. For 0600 this
        // checks that the replacement file is not opened to other users by default permissions.
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        std::set<std::string> after;
        for (const auto &e : std::filesystem::directory_iterator(d.Host('C')))
            after.insert(e.path().filename().string());
        EXPECT_EQ(after, before);  // nothing left behind, nothing taken away
        // True only for the case that put a file there; in the last case the name is a folder, and
        // in the first two it does not exist.
        if (std::filesystem::is_regular_file(d.Host('C', "CONFIG.QM~"))) {
            EXPECT_EQ(d.Read('C', "CONFIG.QM~"), "mine");
        }
    }
    ScratchDrives d("C");
    EXPECT_EQ(ReadConfigSys("C:\\NOCONFIG.SYS"), -1);
}

}  // namespace
