/*
 * Gives the installer tests temporary host folders that act as drives, answers the program's
 * message boxes from a table and drives the install dialog with window messages. A test creates
 * its drives, fills them through LayOut, calls Open and then uses the dialog helpers, which work
 * on the global hwndInstallDlg. The drive map, pActive and the window handles are shared by the
 * whole process, so destructors and TearDown clear them for the next test.
 */
#include "install_fixture.h"
#include "../support/installer.h"

#include "dos/dos_test.h"
#include "install/install.h"
#include "host/host.h"
#include "pm/pm.h"
#include "pm/pm_test.h"
#include "resources/install_res.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The box answerer is a lambda without captures, so it finds the object to record into through
// this pointer.
Boxes *pActive;

// The static env below registers this before main runs; GoogleTest then owns the object and calls
// SetUp once, ahead of the tests.
class InstallEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        HostInit(&resInstaller);
        // The install procedure holds each status text; tests need not wait.
        dos::test::SetClock({}, [](ULONG) {});
    }
};
::testing::Environment *const env = ::testing::AddGlobalTestEnvironment(new InstallEnvironment);

}  // namespace

ScratchDrives::ScratchDrives(const std::string &letters)
{
    const char *out = getenv("QM_TEST_OUT");
    fs::path base = out ? fs::path(out) : fs::temp_directory_path();
    fs::create_directories(base);
    std::string tmpl = (base / "installXXXXXX").string();
    // mkdtemp replaces the X characters inside tmpl itself, so the string must be writable, and
    // creates a folder with a unique name.
    root = mkdtemp(tmpl.data());
    for (char c : letters) {
        drives[c] = root + "/" + std::string(1, c);
        fs::create_directories(drives[c]);
    }
    current = letters[0];
    dos::test::SetDriveMap(drives, current);
    setenv("XDG_DATA_HOME", (root + "/xdg").c_str(), 1);
}

ScratchDrives::~ScratchDrives()
{
    dos::test::ResetDriveState();
    std::error_code ec;
    fs::remove_all(root, ec);
}

// Drive 0 means the root above the drives: Host('C', "OS2\\BOOT") gives root/C/OS2/BOOT and
// Host(0, "xdg") gives root/xdg. A letter the constructor was not given makes at() throw.
std::string ScratchDrives::Host(char drive, const std::string &rel) const
{
    std::string p = rel;
    for (char &c : p)
        if (c == '\\') c = '/';
    return rel.empty() ? (drive ? drives.at(drive) : root) : (drive ? drives.at(drive) : root) + "/" + p;
}

void ScratchDrives::Write(char drive, const std::string &rel, const std::string &bytes) const
{
    fs::create_directories(fs::path(Host(drive, rel)).parent_path());
    std::ofstream f(Host(drive, rel), std::ios::binary | std::ios::trunc);
    f << bytes;
}

// A missing file reads as an empty string, just as an empty one does; Exists tells them apart.
std::string ScratchDrives::Read(char drive, const std::string &rel) const
{
    std::ifstream f(Host(drive, rel), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

bool ScratchDrives::Exists(char drive, const std::string &rel) const
{
    return fs::exists(Host(drive, rel));
}

void ScratchDrives::SetCurrentDir(const std::string &os2Dir) const
{
    dos::test::SetDriveMap(drives, current, os2Dir);
}

Boxes::Boxes()
{
    pActive = this;
    PmSetMessageBoxAnswerer([](const PmMsgBoxCall &call) -> ULONG {
        Boxes *p = pActive;
        // The answerer stays installed after its Boxes is gone; a box that comes up then is
        // cancelled.
        if (!p)
            return MBID_CANCEL;
        p->shown.push_back({call.title, call.text, call.flStyle});
        auto it = p->answers.find(call.title);
        return it == p->answers.end() ? MBID_OK : it->second;
    });
}

Boxes::~Boxes()
{
    // An older object destroyed later must not cut off a newer one.
    if (pActive == this)
        pActive = nullptr;
}

std::vector<std::string> Boxes::Titles() const
{
    std::vector<std::string> t;
    for (const Box &b : shown)
        t.push_back(b.title);
    return t;
}

const std::string kConfig = "PROTSHELL=C:\\OS2\\PMSHELL.EXE\r\nSET PATH=C:\\OS2;C:\\OS2\\SYSTEM\r\nSET HELP=C:\\OS2\\HELP;\r\n\x1a";
const std::vector<std::string> kKit = {"Quillmar.EXE", "Quillmar.HLP", "Quillmar.ICO", "LEAD52.DLL", "SCANHP1D.SYS",
                                       "SCANOS2D.SYS", "SCANJET.SYS"};

void InstallerTest::SetUp()
{
    hab = WinInitialize(0);
    hmq = WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, "CLIENT", InstallerClientWndProc, 0, 0);
}

void InstallerTest::TearDown()
{
    if (hwndInstallFrame)
        WinDestroyWindow(hwndInstallFrame);
    // These globals outlive the test object, so a handle left here would be destroyed a second
    // time by the next TearDown.
    hwndInstallFrame = hwndInstallClient = hwndInstallDlg = NULLHANDLE;
    dos::test::ClearInjectedFailures();
    WinDestroyMsgQueue(hmq);
}

void InstallerTest::LayOut(const ScratchDrives &d, const std::vector<std::string> &files, char kit)
{
    // Each file's content carries its own name, so a test can tell which file was copied.
    for (const std::string &f : files)
        d.Write(kit, f, "bytes of " + f);
    d.Write('C', "CONFIG.SYS", kConfig);
    fs::create_directories(d.Host('C', "OS2/BOOT"));
}

void InstallerTest::Open() { OpenInstaller(); }

BOOL InstallerTest::Checked(ULONG id)
{
    return SHORT1FROMMR(WinSendDlgItemMsg(hwndInstallDlg, id, BM_QUERYCHECK, 0, 0)) != 0;
}

BOOL InstallerTest::Enabled(ULONG id) { return WinIsWindowEnabled(WinWindowFromID(hwndInstallDlg, id)); }

void InstallerTest::Click(ULONG id) { WinSendDlgItemMsg(hwndInstallDlg, id, BM_CLICK, 0, 0); }

std::string InstallerTest::Text(ULONG id)
{
    CHAR sz[1024];
    WinQueryDlgItemText(hwndInstallDlg, id, sizeof(sz), sz);
    return sz;
}

void InstallerTest::SetText(ULONG id, const char *psz) { WinSetDlgItemText(hwndInstallDlg, id, psz); }

void InstallerTest::Install()
{
    WinSendMsg(hwndInstallDlg, WM_COMMAND, MPFROMSHORT(DID_OK), MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
}

size_t InstallerTest::Count(const std::string &s, const std::string &what)
{
    size_t n = 0;
    // Steps on by one character, so overlapping matches count: "aa" occurs twice in "aaa".
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1))
        ++n;
    return n;
}
