// A small PCL 5 raster reader for the tests and the benchmark: parses
// escape sequences, decodes raster rows in compression methods 0, 2 and 3
// with Y offsets and the seed row, and follows page ejects (form feed, and
// a reset while the page is marked).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PclSheet {
    int resolution = 0;          // *t#R of the raster on it
    int width = 0;               // *r#S, pixels
    int height = 0;              // *r#T, rows
    int copies = 1;              // &l#X in force when it was ejected
    int rasterStarts = 0;        // *r#A seen on this sheet
    int rasterEnds = 0;          // *rB / *rC
    std::vector<std::vector<uint8_t>> rows;  // height rows of (width + 7) / 8 bytes
};

struct PclDocument {
    std::vector<PclSheet> sheets;    // ejected sheets, in order
    bool pendingMarks = false;       // raster left on a sheet nothing ejected
    int resets = 0;                  // ESC E
    int formFeeds = 0;
    int rowsTransferred = 0;         // *b#W
    int methodsUsed[4] = {0, 0, 0, 0};
    std::string error;               // first problem found; empty = clean
};

// strict: every sequence must be one this system writes (presentation mode
// 0, no unknown commands); otherwise unknown sequences are skipped, so that
// other writers' files can be read.
PclDocument DecodePcl(const std::string &bytes, bool strict = true);

// The same page as rows of bytes, for comparing with a bitmap.
std::vector<std::vector<uint8_t>> DecodeSingleRaster(const std::string &bytes, std::string *error);
