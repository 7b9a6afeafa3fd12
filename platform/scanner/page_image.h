// A page lying on the simulated scanner: intensity samples at a known dpi.
#pragma once

#include "base/os2def.h"

#include <memory>
#include <string>
#include <vector>

namespace scanner {

// One run of a chart row in a single colour.
struct ChartSpan {
    int x0, x1;
    BYTE r, g, b, luma;
};
// Rows y0..y1-1 of the chart are alike: white under the spans, drawn in order.
struct ChartBand {
    int y0, y1;
    std::vector<ChartSpan> spans;
};

struct PageImage {
    int width = 0;
    int height = 0;
    int dpi = 300;
    std::vector<BYTE> grey;  // width x height for pages from files
    std::vector<BYTE> rgb;   // width x height x 3, empty for grey pages
    std::vector<ChartBand> bands;  // the chart instead of samples
    bool Colour() const { return !rgb.empty() || !bands.empty(); }

    // Rows with equal keys hold equal samples.
    long RowKey(int y) const;
    // Row y (0 <= y < height) into width + 1 grey samples and, for colour
    // pages, width + 1 RGB triples; the extra pixel is white.
    void Row(int y, BYTE *rgbRow, BYTE *greyRow) const;
};

// PBM/PGM/PPM, plain or raw, any maxval.  Empty message = success.
std::string LoadPnm(const std::string &path, PageImage *image);
// Any file: PNM ourselves, the rest (PNG, ...) through Qt's image readers.
std::string LoadPageImage(const std::string &path, PageImage *image);

// The built-in test chart at 300 dpi, width x length in 1/300 inch: kept as
// bands of rows, never as a whole page; made once per size and shared.
std::shared_ptr<const PageImage> TestChart(int width, int length);

}  // namespace scanner
