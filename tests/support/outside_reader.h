// Reading our files with other programs (netpbm, ImageMagick): a command
// that writes a binary PNM on its standard output, parsed into colours.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

inline std::string RunTool(const std::string &cmd)
{
    std::string out;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

inline bool HaveTool(const char *name)
{
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

struct PnmPicture {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;  // 0xRRGGBB, rows top-down
    std::string error;          // empty when the output parsed
    uint32_t At(int x, int y) const { return rgb[size_t(y) * size_t(width) + size_t(x)]; }
};

// P4 (1 = black), P5 and P6 with a maxval up to 255.
inline PnmPicture ParsePnm(const std::string &b)
{
    PnmPicture pic;
    size_t at = 0;
    auto number = [&](int *v) {
        while (at < b.size() && (std::isspace((unsigned char)b[at]) || b[at] == '#')) {
            if (b[at] == '#')
                while (at < b.size() && b[at] != '\n') ++at;
            else ++at;
        }
        if (at >= b.size() || !std::isdigit((unsigned char)b[at])) return false;
        *v = 0;
        while (at < b.size() && std::isdigit((unsigned char)b[at])) *v = *v * 10 + (b[at++] - '0');
        return true;
    };
    if (b.size() < 2 || b[0] != 'P' || (b[1] != '4' && b[1] != '5' && b[1] != '6')) {
        pic.error = "not a binary PNM: " + b.substr(0, 200);
        return pic;
    }
    char kind = b[1];
    at = 2;
    int maxval = 1;
    if (!number(&pic.width) || !number(&pic.height) || (kind != '4' && !number(&maxval)) || maxval < 1 ||
        maxval > 255) {
        pic.error = "bad PNM header";
        return pic;
    }
    ++at;  // the one white-space character before the raster
    size_t rowBytes = kind == '4' ? (size_t(pic.width) + 7) / 8 : size_t(pic.width) * (kind == '5' ? 1 : 3);
    if (b.size() < at + rowBytes * size_t(pic.height)) {
        pic.error = "short PNM raster";
        return pic;
    }
    pic.rgb.resize(size_t(pic.width) * size_t(pic.height));
    for (int y = 0; y < pic.height; ++y) {
        const unsigned char *row = (const unsigned char *)b.data() + at + size_t(y) * rowBytes;
        for (int x = 0; x < pic.width; ++x) {
            uint32_t c;
            if (kind == '4') c = (row[x / 8] >> (7 - x % 8)) & 1 ? 0x000000 : 0xFFFFFF;
            else if (kind == '5') { uint32_t g = row[x] * 255u / unsigned(maxval); c = g * 0x010101u; }
            else
                c = ((row[3 * x] * 255u / unsigned(maxval)) << 16) | ((row[3 * x + 1] * 255u / unsigned(maxval)) << 8) |
                    (row[3 * x + 2] * 255u / unsigned(maxval));
            pic.rgb[size_t(y) * size_t(pic.width) + size_t(x)] = c;
        }
    }
    return pic;
}

// `reader` is a command taking the file's name last (e.g. "tifftopnm",
// "convert" gets "ppm:-" appended); its messages are dropped.
inline PnmPicture ReadWithTool(const std::string &reader, const std::string &path)
{
    std::string cmd = reader + " '" + path + "'";
    if (reader.rfind("convert", 0) == 0) cmd += " ppm:-";
    return ParsePnm(RunTool(cmd + " 2>/dev/null"));
}
