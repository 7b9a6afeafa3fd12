/*
 * Starts the host once per test program, then gives each test a private folder and canned replies
 * to message boxes. A BoxScript registers itself as the active script, and the answerer it
 * installs records every box and picks the reply. A ScratchDir makes its folder current for both
 * the process and the dos layer, and its destructor undoes both before deleting the folder. Both
 * change process-wide state, so they must not outlive the test that uses them.
 */
#include "copier_fixture.h"

#include "dos/dos_test.h"
#include "host/host.h"
#include "pm/pm_test.h"
#include "resources/quillmar_res.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The answerer captures nothing and finds its script through this pointer. While it is null, boxes
// are answered with MBID_CANCEL.
BoxScript *pActiveScript;

class CopierEnvironment : public ::testing::Environment {
public:
    void SetUp() override { HostInit(&resQuillmar); }
};

::testing::Environment *const env = ::testing::AddGlobalTestEnvironment(new CopierEnvironment);

}  // namespace

BoxScript::BoxScript() : ulDefault(MBID_OK)
{
    pActiveScript = this;
    PmSetMessageBoxAnswerer([](const PmMsgBoxCall &box) -> ULONG {
        BoxScript *p = pActiveScript;
        if (!p)
            return MBID_CANCEL;
        ShownBox shown{box.title, box.text, box.flStyle};
        p->shown.push_back(shown);
        ULONG answer = p->ulDefault;
        for (const auto &rule : p->rules)
            if (rule.first == shown.title) {
                answer = rule.second;
                break;
            }
        // Runs after the box is recorded and its answer chosen, so a rule added by the callback
        // counts only from the next box on.
        if (p->onBox)
            p->onBox(shown);
        return answer;
    });
}

BoxScript::~BoxScript()
{
    // A script created later may have taken over; only the active one may clear the pointer.
    if (pActiveScript == this)
        pActiveScript = nullptr;
}

void BoxScript::Answer(const std::string &title, ULONG answer)
{
    // Rules are searched in order of adding, so a second rule for the same title has no effect.
    rules.emplace_back(title, answer);
}

std::vector<std::string> BoxScript::Titles() const
{
    std::vector<std::string> titles;
    for (const ShownBox &b : shown)
        titles.push_back(b.title);
    return titles;
}

bool BoxScript::Saw(const std::string &title) const
{
    for (const ShownBox &b : shown)
        if (b.title == title)
            return true;
    return false;
}

ScratchDir::ScratchDir()
{
    const char *out = getenv("QM_TEST_OUT");
    fs::path base = out ? fs::path(out) : fs::temp_directory_path();
    fs::create_directories(base);
    // mkdtemp overwrites the trailing X characters in place, hence a modifiable string.
    std::string tmpl = (base / "copierXXXXXX").string();
    path = mkdtemp(tmpl.data());
    previous = fs::current_path().string();
    fs::current_path(path);
    // The dos layer's current folder follows, as at a program's start.
    dos::test::ResetDriveState();
}

ScratchDir::~ScratchDir()
{
    // Leave the folder before removing it, so that the process is not left in a deleted directory.
    fs::current_path(previous);
    dos::test::ResetDriveState();
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
}

void ScratchDir::Write(const std::string &name, const std::string &bytes) const
{
    std::ofstream f(File(name), std::ios::binary | std::ios::trunc);
    f << bytes;
}

std::string ScratchDir::Read(const std::string &name) const
{
    // A missing file reads as an empty string; use Exists to tell the two apart.
    std::ifstream f(File(name), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool ScratchDir::Exists(const std::string &name) const
{
    return fs::exists(File(name));
}

void InstallHelpLibrary(const ScratchDir &dir)
{
    fs::copy_file(fs::path(QM_SOURCE_DIR) / "resources" / "Quillmar.hlp", dir.File("Quillmar.HLP"),
                  fs::copy_options::overwrite_existing);
}
