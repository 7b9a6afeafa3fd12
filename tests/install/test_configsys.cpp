// The CONFIG.SYS line editor: what is read, found, changed and written.
#include "install/configsys.h"
#include "install_fixture.h"

#include <filesystem>

namespace {

// Runs one whole cycle and returns the bytes on disk. The editor calls pass no handle: they share
// the lines that ReadConfigSys loaded, so the read has to come first.
std::string RoundTrip(const ScratchDrives &d, const std::string &bytes, const std::vector<std::string> &append)
{
    d.Write('C', "CONFIG.SYS", bytes);
    EXPECT_EQ(ReadConfigSys("C:\\CONFIG.SYS"), 0);
    for (const std::string &line : append)
        EXPECT_EQ(AppendConfigLine(line.c_str()), 0);
    EXPECT_EQ(WriteConfigSys("C:\\CONFIG.SYS"), 0);
    return d.Read('C', "CONFIG.SYS");
}

// Appending NEW shows where the editor thinks the text ends: after the last real line and before
// the Ctrl-Z. "A=1\nB=2\n" therefore comes back with CR LF on all three lines and a single Ctrl-Z.
TEST(ConfigSys, LinesComeBackWithCrLfAndOneCtrlZ)
{
    ScratchDrives d("C");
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
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RoundTrip(d, c.in, {"NEW"}), c.out);
    }
}

TEST(ConfigSys, DirectoryJoinsTheFirstPathLineOnce)
{
    ScratchDrives d("C");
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
        {"no PATH line: nothing changes", "DEVICE=X.SYS", "DEVICE=X.SYS"},
        {"only the first PATH line", "PATH=A;\r\nPATH=B;", "PATH=A;C:\\Quillmar;\r\nPATH=B;"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases leave out the last line end; it is added here, and the expected text gets the
        // Ctrl-Z that the writer appends.
        d.Write('C', "CONFIG.SYS", c.in + "\r\n");
        ASSERT_EQ(ReadConfigSys("C:\\CONFIG.SYS"), 0);
        AddDirToPathLine("PATH=", "C:\\Quillmar");
        ASSERT_EQ(WriteConfigSys("C:\\CONFIG.SYS"), 0);
        EXPECT_EQ(d.Read('C', "CONFIG.SYS"), c.out + "\r\n\x1a");
    }
}

TEST(ConfigSys, SearchesFindTheFirstLineAndItsLastMatch)
{
    ScratchDrives d("C");
    d.Write('C', "CONFIG.SYS", "REM DEVICE=SCANJET.SYS\r\nXDEVICE=A DEVICE=B\r\nDEVICE=C\r\n");
    ASSERT_EQ(ReadConfigSys("C:\\CONFIG.SYS"), 0);
    // 99 is no valid answer here, so a search that leaves its outputs unset is noticed.
    ULONG iLine = 99, pos = 99;
    // Small letters match, and with both flags off a REM line counts: the match sits behind the
    // four characters of "REM ".
    ASSERT_TRUE(FindConfigLineAt("device=", &iLine, &pos, FALSE, FALSE));
    EXPECT_EQ(iLine, 0u);
    EXPECT_EQ(pos, 4u);
    ASSERT_TRUE(FindConfigLineAt("DEVICE=", &iLine, &pos, TRUE, TRUE));
    EXPECT_EQ(iLine, 1u);  // the word start after the blank, not XDEVICE=
    EXPECT_EQ(pos, 10u);
    ASSERT_TRUE(FindConfigLine("SCANJET.SYS", &iLine, FALSE));
    EXPECT_EQ(iLine, 0u);
    // The only line naming SCANJET.SYS is a REM line, so skipping those leaves nothing to find.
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

    d.Write('C', "CONFIG.SYS", in);
    ASSERT_EQ(ReadConfigSys("C:\\CONFIG.SYS"), 0);
    // Without the flag both blank lines stay where they were.
    DeleteConfigLine(3, FALSE);
    ASSERT_EQ(WriteConfigSys("C:\\CONFIG.SYS"), 0);
    EXPECT_EQ(d.Read('C', "CONFIG.SYS"), "A=1\r\n\r\n\r\nDEVICE=X\r\n\x1a");
}

TEST(ConfigSys, AFailedWriteLeavesTheOldFile)
{
    ScratchDrives d("C");
    d.Write('C', "CONFIG.SYS", "A=1\r\n");
    ASSERT_EQ(ReadConfigSys("C:\\CONFIG.SYS"), 0);
    AppendConfigLine("B=2");
    // WriteConfigSys makes its new file under this name, so a directory in its place forces the
    // failure. The line B=2 is then in memory only, and the disk keeps the old bytes.
    std::filesystem::create_directory(d.Host('C', "CONFIG.QM~"));  // the new file cannot be made
    EXPECT_EQ(WriteConfigSys("C:\\CONFIG.SYS"), -1);
    EXPECT_EQ(d.Read('C', "CONFIG.SYS"), "A=1\r\n");
    EXPECT_EQ(ReadConfigSys("C:\\NOCONFIG.SYS"), -1);
}

}  // namespace
