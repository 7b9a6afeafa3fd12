// pcltopbm: writes every sheet of a PCL raster file (a copy job's ".prn"
// in the directory spool, a PCL page file) as a PBM image, so that the
// pages can be looked at with any image viewer.
//   pcltopbm FILE.prn OUTPREFIX   ->  OUTPREFIX-1.pbm, OUTPREFIX-2.pbm, ...
#include "pcl_decoder.h"

#include <cstdio>
#include <fstream>
#include <sstream>

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FILE.prn OUTPREFIX\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot open %s\n", argv[0], argv[1]);
        return 1;
    }
    std::stringstream bytes;
    bytes << in.rdbuf();
    PclDocument doc = DecodePcl(bytes.str(), false);
    if (!doc.error.empty()) std::fprintf(stderr, "%s: %s\n", argv[1], doc.error.c_str());
    // A sheet ejected without raster (the blank back of an odd page) is
    // written white, as large as the sheet before it (else Letter at 300 dpi).
    int n = 0, width = 2550, height = 3300;
    for (const PclSheet &sheet : doc.sheets) {
        if (sheet.width > 0 && sheet.height > 0) {
            width = sheet.width;
            height = sheet.height;
        }
        std::string name = std::string(argv[2]) + "-" + std::to_string(++n) + ".pbm";
        std::ofstream out(name, std::ios::binary);
        out << "P4\n" << width << " " << height << "\n";
        const size_t rowBytes = (size_t(width) + 7) / 8;
        std::string blank(rowBytes, '\0');
        for (int y = 0; y < height; ++y) {
            if (size_t(y) < sheet.rows.size() && sheet.rows[y].size() >= rowBytes)
                out.write(reinterpret_cast<const char *>(sheet.rows[y].data()), std::streamsize(rowBytes));
            else
                out.write(blank.data(), std::streamsize(rowBytes));
        }
        if (!out) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], name.c_str());
            return 1;
        }
        if (sheet.rows.empty())
            std::printf("%s  blank sheet\n", name.c_str());
        else
            std::printf("%s  %dx%d at %d dpi, %d %s\n", name.c_str(), sheet.width, sheet.height, sheet.resolution,
                        sheet.copies, sheet.copies == 1 ? "copy" : "copies");
    }
    if (n == 0) {
        std::fprintf(stderr, "%s: no page in %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
