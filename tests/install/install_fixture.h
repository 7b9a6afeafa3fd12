// Shared pieces of the installer tests: scratch drives and scripted boxes.
#pragma once

#include "base/os2def.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

struct Box {
    std::string title;
    std::string text;
    ULONG style;
};

// A folder of its own for each drive letter the test names, mapped as that
// drive; the current drive is the first letter given.
class ScratchDrives {
public:
    explicit ScratchDrives(const std::string &letters);
    ~ScratchDrives();
    std::string Host(char drive, const std::string &rel = "") const;
    void Write(char drive, const std::string &rel, const std::string &bytes) const;
    std::string Read(char drive, const std::string &rel) const;
    bool Exists(char drive, const std::string &rel) const;
    // Makes the folder (OS/2 form without drive, "\A\B") the current
    // directory of the current drive, as starting the program there does.
    void SetCurrentDir(const std::string &os2Dir) const;

private:
    std::string root;
    char current;
    std::map<char, std::string> drives;
};

// Answers every box by its title (default MBID_OK) and records it.
class Boxes {
public:
    Boxes();
    ~Boxes();
    std::map<std::string, ULONG> answers;
    std::vector<Box> shown;
    std::vector<std::string> Titles() const;
};

// The CONFIG.SYS the scratch OS/2 drive starts with, and the files of a kit.
extern const std::string kConfig;
extern const std::vector<std::string> kKit;

// The installer's frame and install dialog on scratch drives, driven as the
// user drives them.
class InstallerTest : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;
    // The kit on D: (the current drive) unless told, the OS/2 drive C: with CONFIG.SYS.
    void LayOut(const ScratchDrives &d, const std::vector<std::string> &files, char kit = 'D');
    void Open();
    BOOL Checked(ULONG id);
    BOOL Enabled(ULONG id);
    void Click(ULONG id);
    std::string Text(ULONG id);
    void SetText(ULONG id, const char *psz);
    void Install();
    static size_t Count(const std::string &s, const std::string &what);

    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
};
