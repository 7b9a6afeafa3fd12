// Pictures as the outputs are compared: grey or RGB bytes, read from the
// PNM files the tools write or taken from one of our bitmaps through its
// palette; and the comparison of two within a stated tolerance.
#pragma once

#include "imaging/l_lib.h"

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct Picture {
    int width = 0, height = 0, channels = 0;  // 1 grey, 3 RGB
    std::vector<uint8_t> px;
    int At(int x, int y, int c) const { return px[(size_t(y) * width + x) * channels + (channels == 1 ? 0 : c)]; }
};

// P4, P5 or P6 with a maximum of up to 255, scaled to 255 (P4: 1 is black).
bool ReadPnm(const std::string &path, Picture &p, std::string *why);
bool WritePnm(const std::string &path, const Picture &p);
// Grey when every colour the bitmap shows is grey, else RGB.
Picture FromBitmap(const IMGBITMAP *bmp);

// How near a peer's output must be to ours.  Both are compared on their
// common part, placed where they agree best when their sizes differ by up
// to sizeSlack; margin
// pixels at each edge are left out (edge rules differ); block > 1 compares
// the means of block x block squares (a dither or a resampling phase that
// differs only in the single pixels).  At most badFraction of the samples
// may differ by more than maxAbs, and the mean difference stays within
// meanAbs.
struct Tolerance {
    int maxAbs = 0;
    double meanAbs = 0;
    int margin = 0;
    int sizeSlack = 0;
    int block = 1;
    double badFraction = 0;
};

// "" when within the tolerance, else what differs; *seen (when given) says
// how near they came.
std::string Compare(const Picture &ours, const Picture &peer, const Tolerance &t, std::string *seen = nullptr);
std::string Describe(const Tolerance &t);

}  // namespace bench
