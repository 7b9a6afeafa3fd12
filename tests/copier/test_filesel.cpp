// File selection: the dialog each purpose opens, a running job left alone,
// and deletion that stops at a file that cannot be deleted.
#include "main_fixture.h"

#include "copier/filesel.h"
#include "copier/status.h"
#include "dos/dos.h"
#include "dos/dos_test.h"

#include <filesystem>

class FileSelTest : public MainDlgTest {
protected:
    void SetUp() override
    {
        MainDlgTest::SetUp();
        dos::test::SetDriveMap({{'C', dir.Path()}}, 'C');
        szSelectedFile[0] = '\0';
        snprintf(szSaveDir, sizeof(szSaveDir), "C:\\");
    }
    void TearDown() override
    {
        PmSetFileDialogAnswerer(nullptr);
        szSelectedFile[0] = '\0';
        dos::test::ResetDriveState();
        MainDlgTest::TearDown();
    }
    // Answers every dialog with the given files (none = Cancel).
    void Answer(std::vector<std::string> files)
    {
        // The answerer outlives this call, so it holds its own copy of files. An empty list makes
        // it return false, which the caller sees as Cancel.
        PmSetFileDialogAnswerer([this, files](const PmFileDlgCall &c, std::vector<std::string> *out) {
            calls.push_back(c);
            *out = files;
            return !files.empty();
        });
    }
    std::vector<PmFileDlgCall> calls;
};

TEST_F(FileSelTest, DialogOfEachPurpose)
{
    struct {
        USHORT purpose;
        ULONG fPcl5;
        const char *title;
        const char *start;
    } cases[] = {
        {CMD_OPENFILE, 1, "Select File to View", "C:\\*.*"},
        // An underlay is an image whatever the print file setting.
        {CMD_UNDERLAY, 1, "Select File to Underlay", "C:\\*.*"},
        {CMD_UNDERLAY, 0, "Select File to Underlay", "C:\\*.*"},
    };
    Answer({});
    for (const auto &c : cases) {
        settingsLive.cur.fPcl5 = c.fPcl5;
        // The buffer starts with a text of its own, so the check after the cancelled dialog shows
        // that nothing was written to it.
        CHAR sz[CCHMAXPATH] = "old";
        EXPECT_EQ(SelectFile(hwndMain, c.purpose, sz), 0u);
        EXPECT_STREQ(sz, "old");
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().title, c.title);
        EXPECT_EQ(calls.back().fullFile, c.start);
        EXPECT_FALSE(calls.back().fl & FDS_MULTIPLESEL);
    }
    // Cancel leaves a stop request; a chosen file is where the next starts.
    fAbort = 1;
    settingsLive.cur.fPcl5 = 1;
    EXPECT_EQ(SelectFilesToPrint(hwndMain, CMD_FAXFILE), 0u);
    // A cancelled dialog must not clear fAbort. The chosen file further down does clear it, as no
    // job is running here.
    EXPECT_EQ(fAbort, 1u);
    EXPECT_EQ(calls.back().title, "Select File/s to Fax");
    EXPECT_EQ(calls.back().fullFile, "C:\\*.PCL");
    EXPECT_TRUE(calls.back().fl & FDS_MULTIPLESEL);
    Answer({"C:\\A.TIF"});
    // With no buffer given, the choice is still kept in szSelectedFile, and the next dialog opens
    // on that full path even for another purpose.
    EXPECT_EQ(SelectFile(hwndMain, CMD_OPENFILE, nullptr), 1u);
    EXPECT_STREQ(szSelectedFile, "C:\\A.TIF");
    EXPECT_EQ(fAbort, 0u);
    Answer({});
    SelectFile(hwndMain, CMD_UNDERLAY, nullptr);
    EXPECT_EQ(calls.back().fullFile, "C:\\A.TIF");
}

// With PCL5 on the real dialog offers *.PCL, yet takes a typed name or
// pattern of any other file.
TEST_F(FileSelTest, RealDialogTakesTypedNamesWhateverTheMask)
{
    for (const char *n : {"PAGE.PCL", "g4.tif"})
        dir.Write(n, "x");
    PmSetFileDialogAnswerer(nullptr);
    settingsLive.cur.fPcl5 = 1;
    struct Case {
        USHORT usPurpose;
        const char *typed;
        const char *chosen;  // nullptr: a pattern, the dialog stays and is cancelled
    };
    const Case cases[] = {
        {CMD_UNDERLAY, "g4.tif", "C:\\g4.tif"},
        {CMD_PRINTFILE, "g4.tif", "C:\\g4.tif"},
        {CMD_FAXFILE, "g4.tif", "C:\\g4.tif"},
        {CMD_FAXFILE, "*", nullptr},
        {CMD_PRINTFILE, "*.tif", nullptr},
    };
    // A job that seems to run keeps the chosen list from being printed.
    cJobThreads = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.usPurpose) + " " + c.typed);
        std::vector<std::string> offered, after;
        BOOL fEnabled = FALSE, fStayed = FALSE;
        // The callback is set before the dialog opens and runs while SelectFile or
        // SelectFilesToPrint is waiting in it. It works on locals of this round by reference, so
        // it has to be set anew for each case.
        PmOnRealFileDialog([&] {
            offered = PmFileDialogFilters();
            PmFileDialogType(c.typed);
            fEnabled = PmFileDialogOpenEnabled();
            PmFileDialogPressOpen();
            fStayed = PmFileDialogIsOpen();
            // A pattern leaves the dialog open. It has to be cancelled here, or the selecting call
            // below would not return.
            if (fStayed) {
                after = PmFileDialogFilters();
                PmFileDialogCancel();
            }
        });
        CHAR sz[CCHMAXPATH] = "";
        // An underlay is a single file returned in sz; the print and fax purposes leave their
        // choice in the global list fildPrintFiles.
        ULONG ul = c.usPurpose == CMD_UNDERLAY ? SelectFile(hwndMain, c.usPurpose, sz)
                                               : SelectFilesToPrint(hwndMain, c.usPurpose);
        EXPECT_EQ(offered, std::vector<std::string>{c.usPurpose == CMD_UNDERLAY ? "*.*" : "*.PCL"});
        EXPECT_TRUE(fEnabled);
        EXPECT_EQ(fStayed, c.chosen == nullptr);
        EXPECT_EQ(ul, c.chosen ? 1u : 0u);
        if (!c.chosen) {
            // The typed pattern has replaced the mask: after "*.tif" the only filter is "*.tif",
            // no longer "*.PCL".
            EXPECT_EQ(after, std::vector<std::string>{c.typed});
        } else if (c.usPurpose == CMD_UNDERLAY) {
            EXPECT_STREQ(sz, c.chosen);
        } else {
            ASSERT_EQ(fildPrintFiles.ulFQFCount, 1u);
            EXPECT_STREQ((*fildPrintFiles.papszFQFilename)[0], c.chosen);
            // No job took the list over, so the test frees it and clears the pointer before the
            // next case fills it again.
            WinFreeFileDlgList(fildPrintFiles.papszFQFilename);
            fildPrintFiles.papszFQFilename = nullptr;
        }
    }
    cJobThreads = 0;
}

// Names typed the way the program shows them resolve through the drive
// map; a file outside every drive is not taken: the user is told why and
// the dialog stays.
TEST_F(FileSelTest, RealDialogTakesDrivePathsAndKeepsToTheDrives)
{
    std::filesystem::create_directories(dir.File("SCANS"));
    dir.Write("page.png", "x");
    dir.Write("SCANS/Page2.PNG", "x");
    ScratchDir outside;   // a folder of its own, on no drive
    outside.Write("away.png", "x");
    // The relative name among the cases counts on the working folder being the one C: stands for,
    // not that of the second scratch folder.
    std::filesystem::current_path(dir.Path());
    dos::test::SetDriveMap({{'C', dir.Path()}}, 'C');
    PmSetFileDialogAnswerer(nullptr);
    struct Case {
        const char *typed;
        const char *chosen;   // nullptr: the dialog stays and is cancelled
        const char *box;      // the text a box starts with, if one shows
    };
    // Kept in a named string because the table stores its c_str() twice, as the typed name and as
    // the start of the box text.
    const std::string away = outside.File("away.png");
    // The second case is typed in lower case and comes back as the names are spelled on disk:
    // c:\scans\page2.png gives C:\SCANS\Page2.PNG.
    const Case cases[] = {
        {"C:\\page.png", "C:\\page.png", nullptr},
        {"c:\\scans\\page2.png", "C:\\SCANS\\Page2.PNG", nullptr},
        {"SCANS\\Page2.PNG", "C:\\SCANS\\Page2.PNG", nullptr},
        {"C:\\SCANS\\*.PNG", nullptr, nullptr},
        {away.c_str(), nullptr, away.c_str()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        boxes.shown.clear();
        BOOL fStayed = FALSE;
        std::vector<std::string> filters;
        PmOnRealFileDialog([&] {
            PmFileDialogType(c.typed);
            PmFileDialogPressOpen();
            fStayed = PmFileDialogIsOpen();
            if (fStayed) {
                filters = PmFileDialogFilters();
                PmFileDialogCancel();
            }
        });
        // Cleared so that a choice from the case before can neither set the starting place nor
        // pass for this one's result.
        szSelectedFile[0] = '\0';
        ULONG ul = SelectFile(hwndMain, CMD_OPENFILE, nullptr);
        EXPECT_EQ(ul, c.chosen ? 1u : 0u);
        EXPECT_EQ(fStayed, c.chosen == nullptr);
        if (c.chosen) {
            EXPECT_STREQ(szSelectedFile, c.chosen);
        }
        if (c.box) {
            ASSERT_EQ(boxes.Shown().size(), 1u);
            EXPECT_EQ(boxes.Shown()[0].title, "FILE PROBLEM");
            EXPECT_EQ(boxes.Shown()[0].text.rfind(c.box, 0), 0u) << boxes.Shown()[0].text;
            // The box also names the folder behind the drive, so the user can see which files can
            // be reached.
            EXPECT_NE(boxes.Shown()[0].text.find("\nC: is " + dir.Path()), std::string::npos) << boxes.Shown()[0].text;
        } else {
            EXPECT_TRUE(boxes.Shown().empty()) << boxes.Shown()[0].text;
        }
        // Only the last part of the typed path becomes the filter: C:\SCANS\*.PNG leaves *.PNG.
        if (!c.chosen && !c.box) {
            EXPECT_EQ(filters, std::vector<std::string>{"*.PNG"});
        }
    }
}

// With cJobThreads above zero a choice must leave the running job's state alone: the stop request
// stays set, though the same choice clears it when no job runs, and the Stop button stays enabled.
TEST_F(FileSelTest, RunningJobKeepsItsStopAndBusyControls)
{
    cJobThreads = 1;
    fAbort = 1;
    EnableJobControls(hwndMain, FALSE, 0);
    Answer({"C:\\B.TIF"});
    EXPECT_EQ(SelectFile(hwndMain, CMD_VIEWOPEN, nullptr), 1u);
    EXPECT_EQ(fAbort, 1u);
    EXPECT_TRUE(WinIsWindowEnabled(Ctl(CMD_STOP)));
    cJobThreads = 0;
}

TEST_F(FileSelTest, DeleteStopsAtAnUndeletableFile)
{
    for (const char *n : {"ONE.TIF", "TWO.TIF", "THREE.TIF"})
        dir.Write(n, "x");
    // The whole record is read first and written back with one flag added, so the times and the
    // other attributes stay as they were.
    FILESTATUS3 fs;
    ASSERT_EQ(DosQueryPathInfo("C:\\TWO.TIF", FIL_STANDARD, &fs, sizeof(fs)), NO_ERROR);
    fs.attrFile |= FILE_READONLY;
    ASSERT_EQ(DosSetPathInfo("C:\\TWO.TIF", FIL_STANDARD, &fs, sizeof(fs), 0), NO_ERROR);

    Answer({"C:\\ONE.TIF", "C:\\TWO.TIF", "C:\\THREE.TIF"});
    // The files are taken in the order chosen: ONE is gone before TWO fails, and THREE is not
    // tried. Return code 5 is access denied, which the read-only flag causes.
    DeleteSelectedFiles(hwndMain);
    EXPECT_FALSE(dir.Exists("ONE.TIF"));
    EXPECT_TRUE(dir.Exists("TWO.TIF"));
    EXPECT_TRUE(dir.Exists("THREE.TIF"));
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].title, "FILE ERROR");
    EXPECT_NE(boxes.Shown()[0].text.find("Error deleting C:\\TWO.TIF file: return code = 5."), std::string::npos);
    EXPECT_EQ(Text(Ctl(DID_STATUSLINE)), "File delete error.");
    EXPECT_EQ(fAbort, 0u);
    EXPECT_STREQ(settingsLive.szSavePath, "C:");

    // The file skipped above can still be deleted, so the earlier failure leaves nothing behind
    // that blocks the next call.
    Answer({"C:\\THREE.TIF"});
    DeleteSelectedFiles(hwndMain);
    EXPECT_FALSE(dir.Exists("THREE.TIF"));
    EXPECT_EQ(Text(Ctl(DID_STATUSLINE)), "File ...C:\\THREE.TIF deleted.");
}

// The dots are there even when the name is shown whole. A name of 21 characters loses its first
// two, the drive, while one of 19 keeps them; with several files only the count is shown.
TEST(FileSel, DeletedTexts)
{
    struct {
        ULONG c;
        const char *last;
        const char *text;
    } cases[] = {
        {1, "C:\\SCANS\\Quill001.TIF", "File ...\\SCANS\\Quill001.TIF deleted."},   // 21: from the third on
        {1, "C:\\SCANS\\Quill1.TIF", "File ...C:\\SCANS\\Quill1.TIF deleted."},    // 19: whole
        {3, "C:\\X", "3 files deleted."},
    };
    for (const auto &c : cases) {
        CHAR sz[80];
        BuildDeletedText(c.c, c.last, sz, sizeof(sz));
        EXPECT_STREQ(sz, c.text);
    }
}
