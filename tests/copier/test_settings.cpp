// The settings record, its built-in bytes and the settings file.
#include "copier_fixture.h"

#include "copier/copier.h"
#include "copier/printers.h"
#include "copier/settings.h"
#include "dos/dos.h"
#include "dos/dos_test.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The built-in record as the file layout lists it, written field by field.
std::string ExpectedBuiltInBytes()
{
    // Starts from 780 zero bytes, so gaps and the ends of texts need no writing. The offsets are
    // those of a packed record: 32-bit fields sit at places such as 65 and 181, which an aligned
    // structure would not allow.
    std::string b(780, '\0');
    // Numbers are stored low byte first: 461 is 0x01CD and becomes the bytes CD 01. Writing them
    // by hand keeps the expected bytes independent of the structure's own declaration.
    auto u16 = [&](size_t off, unsigned v) { b[off] = char(v & 0xff); b[off + 1] = char(v >> 8); };
    auto u32 = [&](size_t off, unsigned v) { for (int i = 0; i < 4; ++i) b[off + i] = char((v >> (8 * i)) & 0xff); };
    // Copies the characters without their NUL, since the bytes behind them are already zero.
    auto text = [&](size_t off, const char *s) { memcpy(&b[off], s, strlen(s)); };
    // A scan block takes 22 bytes, which is why the block at 43 is followed by a field at 65. Both
    // resolutions receive the same value.
    auto scan = [&](size_t off, unsigned res) {
        u16(off, res); u16(off + 2, res); u16(off + 4, 100); u16(off + 6, 100);
        u32(off + 8, 1); u16(off + 12, 0); u16(off + 14, 0); u16(off + 16, 0); u16(off + 18, 0); u16(off + 20, 1);
    };
    u32(0, 1); u32(4, 0); u16(8, 461); u16(10, 461); text(12, "HPDEMO  ");
    u32(28, 1); u16(32, 0); u32(34, 1);
    scan(43, 300); u32(65, 0); u32(69, 1); u32(73, 0); text(77, ";");
    u32(173, 0); u32(177, 0); u32(181, 0);
    u16(185, 1); u16(187, 0); u32(189, 1);
    scan(205, 300); u32(227, 0); u32(231, 1); text(235, ";"); u32(251, 1);
    scan(263, 200); u32(285, 0); u32(289, 1); text(293, "FxPrint;");
    scan(317, 150);
    scan(343, 300); u32(365, 0); u32(369, 1); text(373, ";");
    scan(393, 300); text(415, ";"); text(435, "PCL5    ");
    text(443, "C:\\");
    u16(715, 80); u16(717, 90); u16(719, 110); u16(721, 120); u16(723, 1); u16(725, 0);
    u16(727, 460); u16(729, 330); u16(731, 200); u16(733, 10); u32(735, 1); u16(739, 0); u32(741, 1);
    u32(745, 4); u32(749, 36); u16(753, 1); u16(755, 1000); u16(757, 1500);
    text(759, "User Paper Size "); u32(776, 1);
    return b;
}

// The raw memory of the record, so that a comparison covers each byte and not just the fields a
// test thinks of.
std::string Bytes(const SETTINGS &s)
{
    return std::string(reinterpret_cast<const char *>(&s), sizeof(s));
}

// A new scratch folder and box recorder for each test. Loops that count boxes declare a BoxScript
// of their own inside the loop, so each case starts from none.
class SettingsTest : public ::testing::Test {
protected:
    ScratchDir dir;
    BoxScript boxes;
};

TEST_F(SettingsTest, BuiltInRecordIsTheDocumentedBytesAndIsWrittenAsIs)
{
    EXPECT_EQ(Bytes(settingsBuiltIn), ExpectedBuiltInBytes());
    ASSERT_EQ(SaveSettings(HWND_DESKTOP, &settingsBuiltIn), 1);
    EXPECT_EQ(dir.Read(SETTINGS_FILE), ExpectedBuiltInBytes());
    EXPECT_TRUE(boxes.Shown().empty());
}

// Every field distinct and inside its range: the file carries it byte for
// byte, except the printer reference, which is written as 0.
TEST_F(SettingsTest, EveryFieldSurvivesSaveAndLoad)
{
    SETTINGS s;
    auto *p = reinterpret_cast<unsigned char *>(&s);
    // Gives neighbouring bytes different values, so a field that is shifted or swapped shows up.
    // The pattern repeats only after 256 bytes because 7 is odd.
    for (size_t i = 0; i < sizeof(s); ++i)
        p[i] = (unsigned char)(i * 7 + 3);
    // Texts and table rows get valid values over the pattern. Loading repairs texts without a NUL
    // and rows outside their tables, so the raw pattern would not come back unchanged.
    snprintf(s.szScanner, sizeof(s.szScanner), "HPSCAN");
    snprintf(s.cur.szQueue, sizeof(s.cur.szQueue), "Q1;");
    snprintf(s.cur.szPrinterDesc, sizeof(s.cur.szPrinterDesc), "A printer");
    snprintf(s.copy.szQueue, sizeof(s.copy.szQueue), "Q2;");
    snprintf(s.fax.szQueue, sizeof(s.fax.szQueue), "Q3;");
    snprintf(s.user.szQueue, sizeof(s.user.szQueue), "Q4;");
    snprintf(s.view.szQueue, sizeof(s.view.szQueue), "Q5;");
    snprintf(s.szSavePath, sizeof(s.szSavePath), "D:\\SCANS\\");
    snprintf(s.szUserPaperName, sizeof(s.szUserPaperName), "Postcard");
    s.usJobType = JT_FAX;
    s.usDefaultJobType = JT_USER;
    SCANBLOCK *aScan[] = {&s.cur.scan, &s.copy.scan, &s.fax.scan, &s.file.scan, &s.user.scan, &s.view.scan};
    for (int i = 0; i < 6; ++i) {
        // The remainder keeps image types between 0 and 3, and the scan areas run from 2 to 7, all
        // inside their tables. Differing values also reveal a block loaded from the wrong place.
        aScan[i]->usImageType = USHORT(i % 4);
        aScan[i]->usScanArea = USHORT(i + 2);
    }
    s.usScanAreaAll = 7;
    s.usSaveFormat = 21;
    s.cur.pPrinter = PRN_FAX;

    ASSERT_EQ(SaveSettings(HWND_DESKTOP, &s), 1);
    std::string file = dir.Read(SETTINGS_FILE);
    ASSERT_EQ(file.size(), 780u);
    SETTINGS expected = s;
    expected.cur.pPrinter = 0;
    EXPECT_EQ(file, Bytes(expected));

    // Wipes the saved record so that the comparison below can be met only by what the load brings
    // in.
    memset(&settingsSaved, 0, sizeof(settingsSaved));
    ASSERT_EQ(LoadSettings(HWND_DESKTOP), 1);
    EXPECT_EQ(Bytes(settingsSaved), Bytes(expected));
    EXPECT_TRUE(boxes.Shown().empty());
}

// Files of every length, and every answer to the questions on the way.
TEST_F(SettingsTest, FileLengthsAndAnswers)
{
    // The answer is given to every question of the case, and titles lists the boxes in the order
    // they must appear. The result is 1 only when the record was taken from the file as found.
    struct Case {
        int length;        // -1: no file
        ULONG answer;
        int result;
        std::vector<std::string> titles;
        int lengthAfter;   // -1: no file
    };
    // Answering Yes creates a built-in file of 780 bytes, but the load still returns 0. A file one
    // byte too long is accepted without a question and keeps its extra byte.
    const Case cases[] = {
        {-1, MBID_YES, 0, {"INI FILE PROBLEM", "NEW FILE"}, 780},
        {-1, MBID_NO, 0, {"INI FILE PROBLEM"}, -1},
        {0, MBID_YES, 0, {"Quillmar/2 Default Settings", "Quillmar/2 Default Settings"}, 780},
        {0, MBID_NO, 0, {"Quillmar/2 Default Settings"}, 0},
        {779, MBID_YES, 0, {"Quillmar/2 Default Settings", "Quillmar/2 Default Settings"}, 780},
        {779, MBID_NO, 0, {"Quillmar/2 Default Settings"}, 779},
        {780, MBID_NO, 1, {}, 780},
        {781, MBID_NO, 1, {}, 781},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("length " + std::to_string(c.length) + " answer " + std::to_string(c.answer));
        // Removes what the previous case left, so that the cases without a file really start
        // without one.
        unlink(SETTINGS_FILE);
        std::string written;
        if (c.length >= 0) {
            // The built-in bytes plus one make 781, the longest length in the table, so the resize
            // cuts this text down to the length of the case.
            written = Bytes(settingsBuiltIn) + "X";
            written.resize(size_t(c.length), 'Z');
            if (c.length >= 780)
                written[0] = 0;  // not the first run
            dir.Write(SETTINGS_FILE, written);
        }
        BoxScript script;
        script.SetDefault(c.answer);
        // Fills the saved record with a value the file does not hold, so a load that reports
        // success without copying anything would be noticed.
        memset(&settingsSaved, 0xAA, sizeof(settingsSaved));

        EXPECT_EQ(LoadSettings(HWND_DESKTOP), c.result);
        EXPECT_EQ(script.Titles(), c.titles);
        if (c.lengthAfter < 0) {
            EXPECT_FALSE(dir.Exists(SETTINGS_FILE));
            continue;
        }
        std::string after = dir.Read(SETTINGS_FILE);
        EXPECT_EQ(int(after.size()), c.lengthAfter);
        // The file must hold the built-in record only where a missing or short one was replaced.
        // At length 780 the first condition holds too, but 780 is not below 780, so those bytes
        // must be the ones written.
        EXPECT_EQ(after, c.lengthAfter == 780 && c.length < 780 ? Bytes(settingsBuiltIn) : written);
        if (c.result == 1) {
            EXPECT_EQ(Bytes(settingsSaved), written.substr(0, 780));
        }
    }
}

// A failed write never costs the file that was there before.
TEST_F(SettingsTest, FailedSaveKeepsTheOldFile)
{
    const std::string old = Bytes(settingsBuiltIn);
    SETTINGS changed = settingsBuiltIn;
    changed.usCopies = 42;

    struct Case {
        const char *what;
        void (*block)();
    };
    // A folder with the temporary file's name blocks its creation even for a user whom permission
    // bits do not stop.
    const Case cases[] = {
        {"temporary file cannot be created", [] { mkdir("Quillmar.IN$", 0755); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dir.Write(SETTINGS_FILE, old);
        c.block();
        BoxScript script;
        EXPECT_EQ(SaveSettings(HWND_DESKTOP, &changed), 0);
        ASSERT_EQ(script.Shown().size(), 1u);
        EXPECT_EQ(script.Shown()[0].title, "INI FILE PROBLEM");
        EXPECT_EQ(script.Shown()[0].text, "Error updating Quillmar.INI file.  Settings changes NOT saved.");
        EXPECT_EQ(dir.Read(SETTINGS_FILE), old);
        // One of these calls removes the obstacle, whether it is a folder or a plain file, so that
        // the saves further down can create the temporary file.
        rmdir("Quillmar.IN$");
        unlink("Quillmar.IN$");
    }

    // The disk fills while the record is written: a file size limit makes
    // the write fail part-way, in a child process of its own.
    dir.Write(SETTINGS_FILE, old);
    // The size limit applies to a whole process and, once lowered, may not be raised again by an
    // ordinary user. In a child it cannot disturb the files the rest of the test run writes.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // By default this signal ends the process when the limit is hit. Ignored, it lets the
        // write return an error instead, which is what SaveSettings has to report.
        signal(SIGXFSZ, SIG_IGN);
        // The limit is 100 bytes and the record has 780, so the write begins and then fails
        // part-way.
        struct rlimit rl = {100, 100};
        setrlimit(RLIMIT_FSIZE, &rl);
        BoxScript script;
        bool fReported = SaveSettings(HWND_DESKTOP, &changed) == 0 && script.Shown().size() == 1 &&
                         script.Shown()[0].text == "Error updating Quillmar.INI file.  Settings changes NOT saved.";
        // The outcome travels in the exit code, because a check failing in the child would not
        // count in the parent. _exit ends the child without running the exit handlers it inherited
        // from the test program.
        _exit(fReported ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the full disk is reported";
    EXPECT_EQ(dir.Read(SETTINGS_FILE), old);
    // The part already written must be removed too, not just kept from replacing the old file.
    EXPECT_FALSE(dir.Exists("Quillmar.IN$"));
}

// A settings file the user may not write is reported and left as it was,
// read-only attribute and all, even for a user whom the bits do not stop.
TEST_F(SettingsTest, ReadOnlyFileIsReportedAndKept)
{
    namespace fs = std::filesystem;
    const std::string old = Bytes(settingsBuiltIn);
    SETTINGS changed = settingsBuiltIn;
    changed.usCopies = 42;
    // make puts the file into its protected state. kept names the file whose bytes and mode are
    // compared, which in the link case is the target and not the link.
    struct Case {
        const char *what;
        void (*make)(const std::string &old);
        const char *kept;  // the file that must keep its bytes and its mode
    };
    const Case cases[] = {
        {"write bits cleared", [](const std::string &) { chmod(SETTINGS_FILE, 0444); }, SETTINGS_FILE},
        {"read-only attribute",
         [](const std::string &) {
             FILESTATUS3 fs;
             ASSERT_EQ(DosQueryPathInfo(SETTINGS_FILE, FIL_STANDARD, &fs, sizeof(fs)), (APIRET)NO_ERROR);
             // The attributes are read first and the flag is added to them, so the other
             // attributes and the file times go back unchanged.
             fs.attrFile |= FILE_READONLY;
             ASSERT_EQ(DosSetPathInfo(SETTINGS_FILE, FIL_STANDARD, &fs, sizeof(fs), 0), (APIRET)NO_ERROR);
         },
         SETTINGS_FILE},
        {"through a link",
         [](const std::string &old) {
             // The settings file itself becomes the link here, so the old bytes and the cleared
             // write bits belong to the target. A save that looked only at the link would miss
             // them.
             unlink(SETTINGS_FILE);
             std::ofstream("target.INI", std::ios::binary) << old;
             chmod("target.INI", 0444);
             ASSERT_EQ(symlink("target.INI", SETTINGS_FILE), 0);
         },
         "target.INI"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Both names go before each case. Removing a file needs write permission on its folder,
        // not on the file, so read-only leftovers do not get in the way.
        unlink(SETTINGS_FILE);
        unlink("target.INI");
        dir.Write(SETTINGS_FILE, old);
        c.make(old);
        // Taken after make, so it is the protected mode that must survive. The status call follows
        // links.
        const fs::perms before = fs::status(c.kept).permissions();
        BoxScript script;
        EXPECT_EQ(SaveSettings(HWND_DESKTOP, &changed), 0);
        ASSERT_EQ(script.Shown().size(), 1u);
        EXPECT_EQ(script.Shown()[0].title, "INI FILE PROBLEM");
        EXPECT_EQ(script.Shown()[0].text, "Error updating Quillmar.INI file.  Settings changes NOT saved.");
        EXPECT_EQ(dir.Read(c.kept), old);
        EXPECT_EQ(fs::status(c.kept).permissions(), before);
        EXPECT_FALSE(fs::exists("Quillmar.IN$"));
        chmod(c.kept, 0644);
    }

    // A user the write bits do stop: a file of someone else's in a folder
    // anyone may write is not replaced behind its owner's back.  The same
    // save as the file's owner goes through.
    const uid_t uidOther = 65534;
    // Runs a save in a child under another user id and returns its exit code: 0 for refused, 1 for
    // saved, 9 when the identity could not be changed and -1 when the child did not exit normally.
    // The group is changed first, because after giving up the user id the process may no longer
    // change it.
    auto saveAsOther = [&] {
        pid_t pid = fork();
        if (pid == 0)
            _exit(setgid(uidOther) == 0 && setuid(uidOther) == 0 ? SaveSettings(HWND_DESKTOP, &changed) : 9);
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    // The other user must reach the folder: the scratch folder's parents
    // (a checkout in a private folder) may not let it, /tmp does.
    char szShared[] = "/tmp/qm-otheruserXXXXXX";
    // mkdtemp writes the chosen name into szShared, which is why that is an array and not a
    // pointer to a literal.
    ASSERT_NE(mkdtemp(szShared), nullptr);
    const fs::path here = fs::current_path();
    // SaveSettings works on a file name without a folder, so the process itself moves to the
    // shared folder. The DOS drive state is reset after this move and again after the move back.
    fs::current_path(szShared);
    dos::test::ResetDriveState();
    // mkdtemp creates the folder for its owner alone. Opened to everyone, it lets the other user
    // create and rename files, so a refusal can only be due to the settings file itself.
    chmod(".", 0777);
    auto readAll = [](const char *name) {
        std::ifstream f(name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    };
    // The stream is a temporary object and closes at the end of this statement, so the bytes are
    // in the file before its owner changes.
    std::ofstream(SETTINGS_FILE, std::ios::binary) << old;
    // Giving the file to user 0 here, and to the other user below, takes root privileges, as does
    // the change of identity in the child.
    ASSERT_EQ(chown(SETTINGS_FILE, 0, 0), 0);
    EXPECT_EQ(saveAsOther(), 0) << "someone else's file must not be replaced";
    EXPECT_EQ(readAll(SETTINGS_FILE), old);
    EXPECT_FALSE(fs::exists("Quillmar.IN$"));
    ASSERT_EQ(chown(SETTINGS_FILE, uidOther, uidOther), 0);
    EXPECT_EQ(saveAsOther(), 1) << "its owner saves it";
    EXPECT_EQ(readAll(SETTINGS_FILE), Bytes(changed));
    fs::current_path(here);
    dos::test::ResetDriveState();
    // The folder is deleted only after the process has moved back out of it.
    fs::remove_all(szShared);
}

// What a save killed half-way leaves behind is cleared by the next save;
// a link left in its place is removed, never written through.
TEST_F(SettingsTest, LeftoverTemporaryFileIsClearedByTheNextSave)
{
    namespace fs = std::filesystem;
    SETTINGS changed = settingsBuiltIn;
    changed.usCopies = 42;
    struct Case {
        const char *what;
        void (*make)();
    };
    // If a save wrote through the first link, it would overwrite other.dat, whose text is checked
    // below. The last link points into a folder that does not exist, so opening the temporary file
    // through it would fail.
    const Case cases[] = {
        {"half a record", [] { std::ofstream("Quillmar.IN$", std::ios::binary) << std::string(300, 'h'); }},
        {"a link", [] { ASSERT_EQ(symlink("other.dat", "Quillmar.IN$"), 0); }},
        {"a dangling link", [] { ASSERT_EQ(symlink("gone/none.dat", "Quillmar.IN$"), 0); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dir.Write(SETTINGS_FILE, Bytes(settingsBuiltIn));
        dir.Write("other.dat", "keep me");
        // A symbolic link cannot be created over an existing name. Each case therefore relies on
        // the save before it having removed the temporary file.
        c.make();
        EXPECT_EQ(SaveSettings(HWND_DESKTOP, &changed), 1);
        EXPECT_TRUE(boxes.Shown().empty());
        EXPECT_EQ(dir.Read(SETTINGS_FILE), Bytes(changed));
        EXPECT_EQ(dir.Read("other.dat"), "keep me");
        // symlink_status looks at the link itself. A plain exists would follow a dangling link and
        // report it as gone while it was still there.
        EXPECT_FALSE(fs::exists(fs::symlink_status("Quillmar.IN$")));
    }
}

// A settings file reached through a symbolic link: the link stays and the
// file it names gets the record, written beside it and renamed into place.
TEST_F(SettingsTest, SaveThroughALinkReplacesTheFileItNames)
{
    namespace fs = std::filesystem;
    SETTINGS changed = settingsBuiltIn;
    changed.usCopies = 42;
    struct Case {
        const char *what;
        std::string link;     // what Quillmar.INI points at
        std::string between;  // a link on the way, "" for none
        bool fExists;
    };
    const std::string abs = dir.File("elsewhere/QM.INI");
    // In the third case Quillmar.INI points to hop.INI, which points to elsewhere/QM.INI, and the
    // record must end up in the last of them. In the dangling case the target does not exist yet
    // and the save has to create it.
    const Case cases[] = {
        {"relative", "elsewhere/QM.INI", "", true},
        {"absolute", abs, "", true},
        {"link to a link", "hop.INI", "elsewhere/QM.INI", true},
        {"dangling", "elsewhere/QM.INI", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Links, target and folder from the previous case are removed first, since making a link
        // fails if its name is still taken.
        fs::remove_all(dir.File("elsewhere"));
        unlink(SETTINGS_FILE);
        unlink("hop.INI");
        fs::create_directories(dir.File("elsewhere"));
        if (c.fExists)
            dir.Write("elsewhere/QM.INI", Bytes(settingsBuiltIn));
        ASSERT_EQ(symlink(c.link.c_str(), SETTINGS_FILE), 0);
        if (!c.between.empty())
            ASSERT_EQ(symlink(c.between.c_str(), "hop.INI"), 0);
        EXPECT_EQ(SaveSettings(HWND_DESKTOP, &changed), 1);
        EXPECT_TRUE(boxes.Shown().empty());
        ASSERT_TRUE(fs::is_symlink(SETTINGS_FILE));
        // The link must keep the text it was made with. A save that replaced a relative path by a
        // resolved one would change it.
        EXPECT_EQ(fs::read_symlink(SETTINGS_FILE).string(), c.link);
        EXPECT_EQ(dir.Read("elsewhere/QM.INI"), Bytes(changed));
        // Looks in both folders, because a temporary file could be left next to the link or next
        // to the target. The folder elsewhere is itself an entry of the first. Directory order is
        // not fixed, so both lists are sorted before they are compared.
        std::vector<std::string> left;
        for (const char *folder : {".", "elsewhere"})
            for (const auto &e : fs::directory_iterator(dir.File(folder)))
                left.push_back(e.path().filename().string());
        std::sort(left.begin(), left.end());
        std::vector<std::string> want = {"QM.INI", SETTINGS_FILE, "elsewhere"};
        if (!c.between.empty())
            want.push_back("hop.INI");
        std::sort(want.begin(), want.end());
        EXPECT_EQ(left, want) << "no temporary file is left behind";
    }
}

// A record of the right length with texts lacking their NUL and rows past
// their tables is taken without reading past a field or a table.
TEST_F(SettingsTest, DamagedRecordIsKeptInsideItsFieldsAndTables)
{
    // No byte is a NUL, so no text ends inside its field, and each 16-bit number reads as 0x4141,
    // or 16705, far past the end of the tables.
    dir.Write(SETTINGS_FILE, std::string(780, 'A'));
    ASSERT_EQ(LoadSettings(HWND_DESKTOP), 1);
    // The scanner field has 16 bytes, so the last one must become the NUL and 15 characters
    // remain. The limits below likewise leave room for a NUL in each field.
    EXPECT_EQ(strlen(settingsSaved.szScanner), 15u);
    EXPECT_LT(strlen(settingsSaved.szSavePath), 260u);
    EXPECT_LT(strlen(settingsSaved.szUserPaperName), 17u);
    EXPECT_LT(strlen(settingsSaved.fax.szQueue), 16u);
    EXPECT_LT(settingsSaved.copy.scan.usImageType, 4);
    EXPECT_LT(settingsSaved.view.scan.usScanArea, 10);
    EXPECT_LT(settingsSaved.usSaveFormat, 35);
    // A job type or printer reference that matches nothing known falls back to automatic and to no
    // printer.
    EXPECT_EQ(settingsSaved.usJobType, JT_AUTOMATIC);
    EXPECT_EQ(settingsSaved.cur.pPrinter, ULONG(PRN_NONE));
}

TEST_F(SettingsTest, JobTypeLoadsItsBlockIntoTheCurrentBlock)
{
    // The description in the current block comes from these printer records and not from the
    // settings record, so each one gets a text that can be told apart.
    snprintf(prnCopy.szDescription, sizeof(prnCopy.szDescription), "Copy printer");
    snprintf(prnFax.szDescription, sizeof(prnFax.szDescription), "Fax printer");
    snprintf(prnUser.szDescription, sizeof(prnUser.szDescription), "User printer");
    snprintf(prnView.szDescription, sizeof(prnView.szDescription), "View printer");

    struct Case {
        USHORT usJobType;
        ULONG pPrinter;
        const char *szQueue;
        const char *szDesc;
        ULONG fPcl5;
        USHORT usXRes;
        ULONG fNegative;
    };
    // Each block has its own resolution, so the number found shows which block was loaded: 201 can
    // only be Fax. File takes the Copy printer but no queue or description. Fax must end with
    // fPcl5 at 0, although the current block is given 1 beforehand.
    const Case cases[] = {
        {JT_COPY, PRN_COPY, "COPYQ;", "Copy printer", 1, 301, 1},
        {JT_FAX, PRN_FAX, "FxPrint;", "Fax printer", 0, 201, 1},
        {JT_FILE, PRN_COPY, "", "", 1, 151, 0},
        {JT_USER, PRN_USER, "USERQ;", "User printer", 1, 302, 0},
        {JT_VIEW, PRN_VIEW, "VIEWQ;", "View printer", 1, 303, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.usJobType);
        // Starts each case from the built-in record, so nothing the previous job type loaded can
        // pass for a result of this one.
        settingsLive = settingsBuiltIn;
        settingsLive.cur.fPcl5 = 1;
        settingsLive.cur.scan.usBitsPerPixel = 77;
        snprintf(settingsLive.copy.szQueue, 16, "COPYQ;");
        snprintf(settingsLive.user.szQueue, 16, "USERQ;");
        snprintf(settingsLive.view.szQueue, 16, "VIEWQ;");
        settingsLive.copy.scan.usXRes = 301;
        settingsLive.fax.scan.usXRes = 201;
        settingsLive.file.scan.usXRes = 151;
        settingsLive.user.scan.usXRes = 302;
        settingsLive.view.scan.usXRes = 303;
        settingsLive.copy.fNegative = 1;
        settingsLive.fax.fNegative = 1;
        settingsLive.file.fPcl5 = 1;
        settingsLive.user.fPcl5 = 1;
        settingsLive.view.fPcl5 = 1;
        settingsLive.usJobType = c.usJobType;

        ApplyJobTypeSettings();
        EXPECT_EQ(settingsLive.cur.pPrinter, c.pPrinter);
        EXPECT_STREQ(settingsLive.cur.szQueue, c.szQueue);
        EXPECT_STREQ(settingsLive.cur.szPrinterDesc, c.szDesc);
        EXPECT_EQ(settingsLive.cur.fPcl5, c.fPcl5);
        EXPECT_EQ(settingsLive.cur.scan.usXRes, c.usXRes);
        EXPECT_EQ(settingsLive.cur.fNegative, c.fNegative);
        EXPECT_EQ(settingsLive.cur.scan.usBitsPerPixel, 77) << "the current block keeps its own bits per pixel";
    }

    // Automatic has no block to load, so the call must change nothing, not even the odd resolution
    // 555. The job type is set in both records to keep it out of the comparison.
    settingsLive = settingsBuiltIn;
    settingsLive.cur.scan.usXRes = 555;
    SETTINGS before = settingsLive;
    settingsLive.usJobType = JT_AUTOMATIC;
    before.usJobType = JT_AUTOMATIC;
    ApplyJobTypeSettings();
    EXPECT_EQ(Bytes(settingsLive), Bytes(before));
}

}  // namespace
