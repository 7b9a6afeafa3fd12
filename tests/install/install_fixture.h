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

private:
    std::string root;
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
