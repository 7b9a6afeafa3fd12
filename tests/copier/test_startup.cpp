// Start-up, the message loop's quit rule and shut-down.
#include "copier_fixture.h"

#include "copier/copier.h"
#include "copier/printers.h"
#include "copier/settings.h"

#include "dos/dos_test.h"
#include "host/host.h"
#include "pm/pm.h"
#include "host/host_test.h"
#include "pm/pm_test.h"
#include "pm/resource.h"
#include "resources/quillmar_res.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// A program whose resources lack the main dialog.
const PMRES_PROGRAM resNoDialogs = {};

// Returns the bytes of a settings file as a past run would have left it: built-in values with the
// first-run flag off, so that a start with it shows no welcome.
std::string SettingsNotFirstRun()
{
    SETTINGS s = settingsBuiltIn;
    s.fFirstRun = 0;
    return std::string(reinterpret_cast<const char *>(&s), sizeof(s));
}

// Closes the main dialog the way the system menu does, once the program
// waits for its user with the dialog up; Closed() tells whether it got there.
class Closer {
public:
    Closer()
    {
        // While there is no main dialog the callback posts nothing and answers false. Once the
        // dialog is up, the close is posted and not sent, so it passes through the program's own
        // message loop and its quit rule.
        PmWhenWaiting([this] {
            if (hwndMain == NULLHANDLE)
                return false;
            WinPostMsg(hwndMain, WM_SYSCOMMAND, MPFROMSHORT(SC_CLOSE), MPFROM2SHORT(CMDSRC_MENU, FALSE));
            fClosed = true;
            return true;
        });
    }
    // The callback holds this object's address, so it has to be withdrawn before the object goes.
    // The tests therefore put a Closer in a block of its own around CopierMain.
    ~Closer() { PmWhenWaiting(nullptr); }
    bool Closed() const { return fClosed; }

private:
    bool fClosed = false;
};

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The stop flag and the thread count are globals that outlive a test; a leftover value
        // would change whether the program may end.
        fAbort = 0;
        cJobThreads = 0;
        // With settings, log and help in place, an ordinary start has no question to ask. Each
        // test then removes or spoils just what it is about.
        dir.Write(SETTINGS_FILE, SettingsNotFirstRun());
        dir.Write(LOG_FILE, "");
        InstallHelpLibrary(dir);
    }
    void TearDown() override
    {
        dos::test::ClearInjectedFailures();
        // A test may stop half-way with the module taken away or replaced by the failing one, so
        // the working one is registered again for the next test.
        HostRegisterImagingModule();
        fAbort = 0;
        cJobThreads = 0;
    }
    ScratchDir dir;
    BoxScript boxes;
};

// A failure before the main dialog exists shows its fatal box and nothing
// after it runs: no settings, help or log box, no file touched.
TEST_F(StartupTest, EachEarlyFailureShowsItsFatalBoxOnly)
{
    struct Case {
        const char *what;
        void (*inject)();
        const char *text;
    };
    // Each row breaks one step of the start and names the exact text of the box that must follow.
    // CopierMain returns 0 in these cases too, so the box is what tells them apart.
    const Case cases[] = {
        {"library missing", [] { HostUnregisterImagingModule(); },
         "WinLoadLibrary() error.  Make sure LEAD52.DLL is in a directory included in the LIBPATH= "
         "line in your CONFIG.SYS file. "},
        {"library refuses to start", [] { HostRegisterFailingImagingModule(); }, "Call to L_InitLib() failed."},
        {"no shared memory", [] { dos::test::InjectFailure("DosAllocSharedMem", 8); },
         "DosAllocSharedMem() error: return code = 8."},
        {"pool not set up", [] { dos::test::InjectFailure("DosSubSetMem", 310); },
         "DosSubSetMem() error: return code = 310."},
        {"main dialog not loaded", [] { PmSetProgramResources(&resNoDialogs); }, "WinLoadDlg() error: MainDlgProc"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Both files are removed first. If either exists after the run, the program went on past
        // the failure and created it.
        unlink(SETTINGS_FILE);
        unlink(LOG_FILE);
        BoxScript script;
        c.inject();
        EXPECT_EQ(CopierMain(), 0);
        ASSERT_EQ(script.Shown().size(), 1u);
        EXPECT_EQ(script.Shown()[0].title, "Quillmar/2 FATAL ERROR");
        EXPECT_EQ(script.Shown()[0].text, c.text);
        EXPECT_EQ(script.Shown()[0].style, ULONG(MB_CANCEL | MB_CRITICAL | MB_MOVEABLE));
        EXPECT_FALSE(dir.Exists(SETTINGS_FILE));
        EXPECT_FALSE(dir.Exists(LOG_FILE));
        EXPECT_EQ(hwndMain, NULLHANDLE);
        // All three kinds of damage are undone each round, whichever was used, so that the next
        // case fails at its own step and not at an earlier one.
        dos::test::ClearInjectedFailures();
        HostRegisterImagingModule();
        PmSetProgramResources(&resQuillmar);
    }
}

TEST_F(StartupTest, FirstStartCreatesSettingsWelcomesOnceAndQuits)
{
    unlink(SETTINGS_FILE);
    boxes.SetDefault(MBID_YES);
    {
        Closer closer;
        EXPECT_EQ(CopierMain(), 0);
    }
    // The order shows the steps: the missing file is asked about, its creation is announced, and
    // only then does the welcome appear.
    EXPECT_EQ(boxes.Titles(), (std::vector<std::string>{"INI FILE PROBLEM", "NEW FILE", "Welcome to Quillmar/2!"}));
    std::string file = dir.Read(SETTINGS_FILE);
    ASSERT_EQ(file.size(), 780u);
    EXPECT_EQ(file[0], 0) << "the welcome is shown only once";

    // A fresh script separates the second start's boxes from the first's. The file left by the
    // first start must be enough to pass without a question.
    BoxScript second;
    {
        Closer closer;
        EXPECT_EQ(CopierMain(), 0);
    }
    EXPECT_TRUE(second.Shown().empty());
    EXPECT_EQ(hwndMain, NULLHANDLE);
    EXPECT_EQ(prnCopy.pForms, nullptr) << "no printer record points into the freed pool";
    EXPECT_EQ(prnCopy.hdcInfo, NULLHANDLE);
}

// The settings file at start-up as the user answers for it: a No keeps a
// file of another size byte for byte (and no file when there was none),
// the program runs on the built-in defaults and the welcome's save writes
// nothing; a directory in the file's place is a failed save, reported.
TEST_F(StartupTest, TheSettingsFileStaysAsTheUserAnswered)
{
    // 500 bytes in place of the full 780 is a size the program must not accept. The changed byte
    // would show up as 42 copies if the contents were loaded all the same; the test expects 1.
    std::string shortFile = SettingsNotFirstRun().substr(0, 500);
    shortFile[185] = 42;  // copies: not to be used
    struct Case {
        const char *what;
        std::function<void()> make;
        ULONG answer;
        std::vector<std::string> titles;
        std::vector<std::string> texts;  // of the boxes titled "INI FILE PROBLEM"
    };
    const Case cases[] = {
        {"wrong size, No", [&] { dir.Write(SETTINGS_FILE, shortFile); }, MBID_NO,
         {"Quillmar/2 Default Settings", "Welcome to Quillmar/2!"}, {}},
        {"missing, No", [] {}, MBID_NO, {"INI FILE PROBLEM", "Welcome to Quillmar/2!"},
         {"Couldn't open Quillmar.INI file.  Create new one?"}},
        {"a directory, Yes", [] { ASSERT_EQ(mkdir(SETTINGS_FILE, 0755), 0); }, MBID_YES,
         {"Quillmar/2 Default Settings", "INI FILE PROBLEM", "Welcome to Quillmar/2!", "INI FILE PROBLEM"},
         {"Error updating Quillmar.INI file.  Settings changes NOT saved.",
          "Error updating Quillmar.INI file.  Settings changes NOT saved."}},
    };
    // The welcome switches the first-run flag off in memory even though nothing reaches the disk,
    // so the expected settings differ from the built-in ones in that field.
    SETTINGS want = settingsBuiltIn;
    want.fFirstRun = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        unlink(SETTINGS_FILE);
        c.make();
        // Started twice because nothing could be saved: the second start must ask the same
        // questions and show the welcome again, and must find the file just as the first one did.
        for (int iStart = 0; iStart < 2; ++iStart) {
            SCOPED_TRACE(iStart ? "second start" : "first start");
            BoxScript script;
            script.SetDefault(c.answer);
            {
                Closer closer;
                EXPECT_EQ(CopierMain(), 0);
                EXPECT_TRUE(closer.Closed());
            }
            EXPECT_EQ(script.Titles(), c.titles);
            std::vector<std::string> texts;
            for (const ShownBox &b : script.Shown())
                if (b.title == "INI FILE PROBLEM")
                    texts.push_back(b.text);
            EXPECT_EQ(texts, c.texts);
            // The program ran on the built-in defaults.
            EXPECT_EQ(memcmp(&settingsSaved, &want, sizeof want), 0);
            EXPECT_EQ(settingsLive.usCopies, 1);
            // The case is picked by the first letter of its label: w for wrong size, m for
            // missing, anything else for the directory. Renaming a label can therefore change
            // which check runs.
            if (c.what[0] == 'w') {
                EXPECT_EQ(dir.Read(SETTINGS_FILE), shortFile);
            } else if (c.what[0] == 'm') {
                EXPECT_FALSE(dir.Exists(SETTINGS_FILE));
            } else {
                EXPECT_TRUE(std::filesystem::is_directory(SETTINGS_FILE));
                EXPECT_TRUE(std::filesystem::is_empty(SETTINGS_FILE));
                // The temporary name used while saving must not be left behind by a save that
                // failed.
                EXPECT_FALSE(dir.Exists("Quillmar.IN$"));
            }
        }
        // The last case leaves a directory, which unlink cannot remove.
        std::filesystem::remove_all(SETTINGS_FILE);
    }
}

TEST_F(StartupTest, HelpAndLogQuestions)
{
    struct Case {
        const char *what;
        bool helpPresent;
        bool logPresent;
        ULONG helpAnswer;
        ULONG logAnswer;
        std::vector<std::string> titles;
        bool logAfter;
        bool runsLoop;
    };
    // The help question comes before the log question, so a cancel at the first leaves the log
    // answer of that row unused. Cancelling either one ends the start before the program waits for
    // its user, which runsLoop records.
    const Case cases[] = {
        {"help missing, cancel ends before the log check", false, false, MBID_CANCEL, MBID_OK,
         {"HELP PROBLEM"}, false, false},
        {"help missing, OK goes on without help", false, true, MBID_OK, MBID_OK, {"HELP PROBLEM"}, true, true},
        {"log missing, OK creates it", true, false, MBID_OK, MBID_OK, {"LOGFILE PROBLEM", "NEW FILE"}, true, true},
        {"log missing, cancel ends without a message", true, false, MBID_OK, MBID_CANCEL,
         {"LOGFILE PROBLEM"}, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case so that a stop flag from an ended start cannot carry over into the
        // next.
        fAbort = 0;
        unlink("Quillmar.HLP");
        if (c.helpPresent)
            InstallHelpLibrary(dir);
        unlink(LOG_FILE);
        if (c.logPresent)
            dir.Write(LOG_FILE, "");
        BoxScript script;
        script.Answer("HELP PROBLEM", c.helpAnswer);
        script.Answer("LOGFILE PROBLEM", c.logAnswer);
        {
            Closer closer;
            EXPECT_EQ(CopierMain(), 0);
            EXPECT_EQ(closer.Closed(), c.runsLoop) << "the program waited for its user";
        }
        EXPECT_EQ(script.Titles(), c.titles);
        EXPECT_EQ(dir.Exists(LOG_FILE), c.logAfter);
        if (c.logAfter) {
            EXPECT_EQ(dir.Read(LOG_FILE), "");
        }
    }
}

TEST_F(StartupTest, QuitRule)
{
    struct Case {
        ULONG cThreads;
        ULONG fStop;
        BOOL fMayEnd;
    };
    // The program may end when no job thread is left or when a stop has been requested. Of the
    // five pairs, just 1 thread and 2 threads without a stop are refused, and these must show the
    // box.
    const Case cases[] = {{0, 0, TRUE}, {0, 1, TRUE}, {1, 0, FALSE}, {1, 1, TRUE}, {2, 0, FALSE}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.cThreads) + " threads, stop " + std::to_string(c.fStop));
        BoxScript script;
        cJobThreads = c.cThreads;
        fAbort = c.fStop;
        EXPECT_EQ(MayEndProgram(HWND_DESKTOP), c.fMayEnd);
        if (c.fMayEnd) {
            EXPECT_TRUE(script.Shown().empty());
        } else {
            ASSERT_EQ(script.Shown().size(), 1u);
            EXPECT_EQ(script.Shown()[0].title, "ACTIVE JOB");
            EXPECT_EQ(script.Shown()[0].text, "Cannot close program until it is finished or Job is Stopped.");
        }
    }
}

// Closing while a job runs is refused; after a confirmed stop the program
// ends, but only once the stopped worker has left.
TEST_F(StartupTest, CloseWhileAJobRuns)
{
    cJobThreads = 1;
    std::thread worker;
    boxes.Answer("ACTIVE JOB", MBID_CANCEL);
    // The box that refuses the close is the cue: the handler requests the stop and starts a worker
    // that takes 300 ms to leave. The box must come up once only, since by the next check the stop
    // flag allows the end.
    boxes.onBox = [&](const ShownBox &box) {
        if (box.title != "ACTIVE JOB")
            return;
        fAbort = 1;  // the user stops the job, then closes again
        worker = std::thread([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            cJobThreads = 0;
        });
    };
    {
        Closer closer;
        EXPECT_EQ(CopierMain(), 0);
        // Zero here means that CopierMain did not return before the worker had set the count.
        // Without a wait it would still read 1 at this point.
        EXPECT_EQ(cJobThreads, 0u) << "shut-down waited for the stopped worker";
    }
    // A std::thread that is still joinable when destroyed terminates the process, so the worker is
    // joined even though its work is over.
    worker.join();
    EXPECT_EQ(boxes.Titles(), (std::vector<std::string>{"ACTIVE JOB"}));
}

// Whether a process holds the working folder: the kernel's list of file
// locks names the lock file's inode and the holder.
bool FolderHeldBy(pid_t pid, const std::string &lockFile)
{
    struct stat st;
    // Until the program has created its lock file there is nothing to look up, which counts as not
    // held.
    if (stat(lockFile.c_str(), &st) != 0)
        return false;
    std::ifstream locks("/proc/locks");
    std::string line;
    // A line reads like "1: FLOCK ADVISORY WRITE 1234 08:01:5678 0 EOF". The colon before and the
    // space after make 5678 match as a whole number, not as part of 15678 or 56789; the spaces
    // round the process id do the same for it.
    const std::string inode = ":" + std::to_string(st.st_ino) + " ";
    while (std::getline(locks, line))
        if (line.find("FLOCK") != std::string::npos && line.find(" " + std::to_string(pid) + " ") != std::string::npos &&
            line.find(inode) != std::string::npos)
            return true;
    return false;
}

// A second program started in the folder where one runs says so and ends,
// touching none of the first one's files; once the first is gone (even
// killed) the folder is free again.
TEST_F(StartupTest, SecondProgramInTheSameFolderSaysSoAndEnds)
{
    // Gives the spawned program its drive, a directory spool and a simulated scanner within the
    // scratch folder, so it needs no real devices.
    dir.Write("platform.conf", "[drives]\nC = " + dir.Path() + "\n[spooler]\nbackend = directory\ndirectory = " +
                                   dir.Path() + "/spool\n[scanners]\nHPDEMO = simulator\n");
    const std::string program = std::string(QM_BINARY_DIR) + "/Quillmar";
    const std::string config = "QM_PLATFORM_CONFIG=" + dir.File("platform.conf");
    std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", config};
    // The inherited values of these two variables are left out. With two entries of the same name,
    // the program might read the inherited one.
    for (char **e = environ; *e; ++e)
        if (strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0 && strncmp(*e, "QM_PLATFORM_CONFIG=", 19) != 0)
            env.emplace_back(*e);
    std::vector<char *> envp;
    // The pointers are collected only after env is complete, since a growing vector moves its
    // strings and would leave earlier pointers dangling. The list must end in a null pointer.
    for (auto &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char *> argv = {const_cast<char *>(program.c_str()), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
    bool fHeld = false;
    // Polls for the lock for up to 6000 times 10 ms, about a minute, and goes on as soon as the
    // first program holds the folder.
    for (int i = 0; i < 6000 && !fHeld; ++i) {
        fHeld = FolderHeldBy(pid, dir.File(INSTANCE_FILE));
        if (!fHeld)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(fHeld) << "the first program never came up";
    const std::string settings = dir.Read(SETTINGS_FILE), log = dir.Read(LOG_FILE);

    EXPECT_EQ(CopierMain(), 0);
    ASSERT_EQ(boxes.Shown().size(), 1u) << testing::PrintToString(boxes.Titles());
    EXPECT_EQ(boxes.Shown()[0].title, "Quillmar/2");
    // rfind with position 0 can match only at the very start, so this is a test for the prefix;
    // what follows the bracket is left open.
    EXPECT_EQ(boxes.Shown()[0].text.rfind("Quillmar/2 is already running in this folder (", 0), 0u) << boxes.Shown()[0].text;
    EXPECT_EQ(hwndMain, NULLHANDLE) << "the second program loaded no main dialog";
    EXPECT_EQ(dir.Read(SETTINGS_FILE), settings);
    EXPECT_EQ(dir.Read(LOG_FILE), log);

    // SIGKILL gives the program no chance to clean up. The kernel drops the lock when the process
    // ends, and waitpid makes sure that it has ended before the next start tries the folder.
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    BoxScript after;
    {
        Closer closer;
        EXPECT_EQ(CopierMain(), 0);
        EXPECT_TRUE(closer.Closed()) << "the folder stayed held after its program was killed";
    }
    EXPECT_TRUE(after.Shown().empty()) << testing::PrintToString(after.Titles());
}

}  // namespace
