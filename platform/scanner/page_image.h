// A page lying on the simulated scanner: intensity samples at a known dpi.
#pragma once

#include "base/os2def.h"

#include <memory>
#include <string>
#include <vector>

namespace scanner {

struct PageImage {
    int width = 0;
    int height = 0;
    int dpi = 300;
    std::vector<BYTE> grey;  // width x height, always present
    std::vector<BYTE> rgb;   // width x height x 3, empty for grey pages
    bool Colour() const { return !rgb.empty(); }
};

// PBM/PGM/PPM, plain or raw, any maxval.  Empty message = success.
std::string LoadPnm(const std::string &path, PageImage *image);
// Any file: PNM ourselves, the rest (PNG, ...) through Qt's image readers.
std::string LoadPageImage(const std::string &path, PageImage *image);

// The built-in test chart at 300 dpi, width x length in 1/300 inch; drawn
// once per size and shared.
std::shared_ptr<const PageImage> TestChart(int width, int length);

}  // namespace scanner
