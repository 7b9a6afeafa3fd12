// Shared fixture of the copier tests: a scratch working folder as the
// current directory, and scripted answers for the message boxes.
#pragma once

#include "base/os2def.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

struct ShownBox {
    std::string title;
    std::string text;
    ULONG style;
};

// Answers boxes by title: the first rule whose title matches answers; a box
// without a rule gets the default answer.  Every box shown is recorded.
class BoxScript {
public:
    BoxScript();
    ~BoxScript();
    void Answer(const std::string &title, ULONG answer);
    void SetDefault(ULONG answer) { ulDefault = answer; }
    const std::vector<ShownBox> &Shown() const { return shown; }
    std::vector<std::string> Titles() const;
    bool Saw(const std::string &title) const;

    std::vector<std::pair<std::string, ULONG>> rules;
    std::vector<ShownBox> shown;
    std::function<void(const ShownBox &)> onBox;
    ULONG ulDefault;
};

class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    const std::string &Path() const { return path; }
    std::string File(const std::string &name) const { return path + "/" + name; }
    void Write(const std::string &name, const std::string &bytes) const;
    std::string Read(const std::string &name) const;
    bool Exists(const std::string &name) const;

private:
    std::string path;
    std::string previous;
};

// Copies the program's help library into the current folder.
void InstallHelpLibrary(const ScratchDir &dir);
