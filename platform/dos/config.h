// The platform configuration: which host folder each drive letter is, which
// spooler backend, scanners and printer ports the platform layers use.  It
// belongs to the platform, not to the program (which still has no options
// of its own).
//
// File: $QM_PLATFORM_CONFIG, else ./quillmar-platform.conf, else
// ~/.config/quillmar/platform.conf; no file = the embedded defaults.
//
//   ; comment (also #)
//   [drives]            C=/home/me        D=relative/to/this/file   E=~/x
//   [spooler]           backend=directory|cups  directory=/path  server=host:port
//   [scanners]          HPDEMO=simulator[:options]   SCAN2=sane:<sane device>
//   [simulator]         pages=/folder  dpi=300  feeder=5  fault=...
//   [ports]             LPT1=file:/path | device:/dev/usb/lp0 | queue:NAME
//   [system]            boot=C
//
// The embedded defaults (C = $HOME, backend = directory, HPDEMO =
// simulator, boot = C) fill only the sections that the file does not have:
// a section of the file replaces the embedded one whole, so with its own
// [scanners] only the scanners it lists exist, and with its own [drives]
// only its drives.  A key with an empty value counts as absent.  Section
// and key names compare without regard to case; values are kept as written
// (blanks around them trimmed).  A damaged line is skipped and listed in
// Problems().
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace dos {

struct ConfigProblem {
    int line;              // 1-based line of the file, 0 = not tied to a line
    std::string text;      // the line as read
    std::string message;   // what is wrong with it
};

class PlatformConfig {
public:
    using Entry = std::pair<std::string, std::string>;

    // The embedded defaults only.
    PlatformConfig();
    // Defaults overlaid with the text of a configuration file.  baseDir
    // anchors relative drive folders (normally the file's folder).
    static PlatformConfig FromText(const std::string &text, const std::string &baseDir);

    // The value of a key, or dflt when the key is absent or empty.
    std::string Get(const std::string &section, const std::string &key,
                    const std::string &dflt = std::string()) const;
    bool Has(const std::string &section, const std::string &key) const;
    // A section's entries with a non-empty value, in file order (the
    // embedded ones when the file lacks the section); keys as written.
    std::vector<Entry> Section(const std::string &section) const;

    // Host folder of drive 'A'..'Z' ("" when unmapped), boot drive letter.
    std::string DriveRoot(char letter) const;
    char BootDrive() const;

    // Where the configuration came from ("" = embedded defaults) and what
    // was wrong with it.
    const std::string &Source() const { return source_; }
    const std::vector<ConfigProblem> &Problems() const { return problems_; }

private:
    struct Section_ {
        std::string name;  // lower case
        std::vector<Entry> entries;
    };
    void Set(const std::string &section, const std::string &key, const std::string &value);
    const Section_ *Find(const std::string &section) const;

    std::vector<Section_> sections_;
    std::string source_;
    std::vector<ConfigProblem> problems_;

    friend struct ConfigAccess;
};

// The configuration in effect: loaded on first use, thread-safe.
const PlatformConfig &Config();
// Loads the given file and puts it in effect (a missing file gives the
// defaults plus a problem).  The drive map follows it.
const PlatformConfig &LoadConfigFrom(const std::string &path);
// Forgets the configuration and the drive state; the next Config() loads
// afresh.  References handed out earlier stay valid.
void ResetConfigForTests();

}  // namespace dos
