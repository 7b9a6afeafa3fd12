// The operations measured: each is our library call and the same work done
// by ImageMagick's convert and by libvips' vips, with the tolerance within
// which the peers' outputs must agree with ours.
#pragma once

#include "picture.h"

#include "imaging/l_lib.h"

#include <functional>
#include <string>
#include <vector>

namespace bench {

enum class PageKind { Photo, Text };

// What a peer's command lines are built from.
struct Ctx {
    PageKind page;
    std::string dir;
    std::string ppm, v;      // the page as convert and vips read it
    std::string v1;          // its first band alone, for vips (the page itself when it has one)
    int width, height;       // the page's size
    int outWidth, outHeight; // the size of our output
    bool outBilevel, outGrey;
};

using Argv = std::vector<std::string>;

struct Peer {
    // The timed run.
    std::function<Argv(const Ctx &)> run;
    // Runs that only read and write, whose mean time is taken off the run's:
    // a copy of the page, and when the result differs from the page in size
    // or kind, a copy of a file like the result (made by `prepare`).  Their
    // mean reads what the run reads and writes what it writes, if reading
    // and writing a pixel cost alike.
    std::function<std::vector<Argv>(const Ctx &)> bases, prepare;
    // Untimed steps that leave the result as a PNM file, and its name.
    std::function<std::vector<Argv>(const Ctx &)> post;
    std::function<std::string(const Ctx &)> result;
    Tolerance tol;
    bool checked = true;     // false: timed only, and why
    std::string note;
};

struct Case {
    std::string name;
    bool goal;               // one of the operations the goals are set for
    std::function<L_INT(IMGBITMAP *, int width, int height)> ours;
    std::function<Peer(PageKind)> im, vips;
};

const std::vector<Case> &Cases();

// Matrix files for vips and the ImageMagick policy, written into dir.
bool WriteHelperFiles(const std::string &dir);

}  // namespace bench
