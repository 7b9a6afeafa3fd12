// The help library format read by the help manager (WinCreateHelpInstance).
//
// A help library is a UTF-8 text file:
//
//     :helplib <title of the library>
//     :panel <id> <panel title>
//     lines of text, shown as paragraphs (an empty line separates them)
//     :link <id> <text>
//     :end
//     :panel ...
//
// Lines before the first :panel other than :helplib, and lines starting
// with "::" anywhere, are comments.  The first non-empty line must be
// ":helplib"; a panel id must be a number from 1 to 65535, given once; every
// :panel must be closed by :end before the next :panel or the end of the
// file.  A ":link" line inside a panel is a line of its own that leads to the
// panel with that id (a number from 1 to 65535; a link to a panel that no
// library of the instance holds is shown as plain text).  A file that breaks
// these rules is damaged: WinCreateHelpInstance then returns no instance and
// HELPINIT.ulReturnCode = HMERR_READ_LIB_FILE.  A missing file gives
// HMERR_OPEN_LIB_FILE.  The library name is looked up as given, and when it
// has no folder in the current folder, matching its case loosely
// ("Quillmar.HLP" finds quillmar.hlp); several names may be given separated
// by blanks, as in PM.
#pragma once

#include "pm/pm.h"

#include <string>
#include <vector>

namespace pm {

// One page of the help window as the view shows it.
struct HelpPage {
    std::string windowTitle, panelTitle;
    struct Block {
        std::string text;
        USHORT idLink = 0;  // 0: a paragraph; else a link to that panel
    };
    std::vector<Block> blocks;
    bool canGoBack = false;
};

// What the user does in the help window (helpview.cpp calls these).
void HelpUserLink(USHORT idPanel);
void HelpUserBack();
void HelpUserContents();

}  // namespace pm
