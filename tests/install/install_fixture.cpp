/*
 * Gives installer tests a throwaway folder tree that plays the lettered drives, and scripted
 * replies to message boxes. ScratchDrives builds the tree, hands the letter map to the dos layer
 * and undoes both in its destructor, so it has to live as long as the test uses those drives.
 * Boxes works through one shared pointer: the object built last records each box and chooses the
 * reply.
 */
#include "install_fixture.h"

#include "dos/dos_test.h"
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

Boxes *pActive;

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
    // mkdtemp rewrites the X's in place, so it needs this writable copy of the name.
    root = mkdtemp(tmpl.data());
    for (char c : letters) {
        drives[c] = root + "/" + std::string(1, c);
        fs::create_directories(drives[c]);
    }
    dos::test::SetDriveMap(drives, letters[0]);
    // User data goes inside root too, so it is removed with the tree.
    setenv("XDG_DATA_HOME", (root + "/xdg").c_str(), 1);
}

ScratchDrives::~ScratchDrives()
{
    dos::test::ResetDriveState();
    // With an error_code, remove_all reports a failure here instead of throwing a filesystem_error
    // out of the destructor.
    std::error_code ec;
    fs::remove_all(root, ec);
}

std::string ScratchDrives::Host(char drive, const std::string &rel) const
{
    std::string p = rel;
    for (char &c : p)
        if (c == '\\') c = '/';
    // Letter 0 stands for root itself. Host('C', "OS2\\BOOT") gives root/C/OS2/BOOT; at() throws
    // for a letter the test did not name.
    return rel.empty() ? (drive ? drives.at(drive) : root) : (drive ? drives.at(drive) : root) + "/" + p;
}

void ScratchDrives::Write(char drive, const std::string &rel, const std::string &bytes) const
{
    fs::create_directories(fs::path(Host(drive, rel)).parent_path());
    std::ofstream f(Host(drive, rel), std::ios::binary | std::ios::trunc);
    f << bytes;
}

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

Boxes::Boxes()
{
    pActive = this;
    PmSetMessageBoxAnswerer([](const PmMsgBoxCall &call) -> ULONG {
        // The lambda captures nothing, so it reaches the object through pActive; with none alive
        // the box is cancelled.
        Boxes *p = pActive;
        if (!p)
            return MBID_CANCEL;
        p->shown.push_back({call.title, call.text, call.flStyle});
        auto it = p->answers.find(call.title);
        return it == p->answers.end() ? MBID_OK : it->second;
    });
}

Boxes::~Boxes()
{
    // An older object that dies late must not unhook a newer one.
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
