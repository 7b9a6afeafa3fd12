// The help library format read by the help manager (WinCreateHelpInstance).
//
// A help library is a UTF-8 text file:
//
//     :helplib <title of the library>
//     :panel <id> <panel title>
//     lines of text, shown as paragraphs (an empty line separates them)
//     :end
//     :panel ...
//
// Lines before the first :panel other than :helplib, and lines starting
// with "::" anywhere, are comments.  The first non-empty line must be
// ":helplib"; a panel id must be a number from 1 to 65535, given once; every
// :panel must be closed by :end before the next :panel or the end of the
// file.  A file that breaks these rules is damaged: WinCreateHelpInstance
// then returns no instance and HELPINIT.ulReturnCode = HMERR_READ_LIB_FILE.
// A missing file gives HMERR_OPEN_LIB_FILE.  The library name is looked up
// as given, and when it has no folder in the current folder, matching its
// case loosely ("Quillmar.HLP" finds quillmar.hlp); several names may be
// given separated by blanks, as in PM.
#pragma once
