// Drives a scanner device the way the copier's scan thread does: one write
// per command, 24-byte inquiry reads with the number at offset 8, pages read
// ten lines at a time.
#pragma once

#include "scanner/scanner.h"
#include "scanner/scl_engine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace scantest {

inline const std::string ESC = "\x1b";

// The number the copier takes from a reply: offset 8, blanks, sign, digits.
inline long ReplyValue(const std::string &reply) {
    if (reply.size() < 9) return 0;
    size_t i = 8;
    while (i < reply.size() && reply[i] == ' ') ++i;
    return std::strtol(reply.c_str() + i, nullptr, 10);
}

// The copier's job parameters that shape the set-up.
struct Job {
    int dataType = 0, bits = 1;
    int winX = 0, winY = 0, winCx = 0, winCy = 0;
    int paperHeight = 3300, paperWidth = 2550;
    int scaleX = 100, scaleY = 100;
    int resX = 300, resY = 300;
    int brightness = 0, contrast = 0;
    bool mirror = false, invert = false, optionB = false;
};

// Commands 4 to 15 of the set-up, as the copier formats them.
inline std::vector<std::string> SetupCommands(const Job &j) {
    std::vector<std::string> c;
    c.push_back(ESC + "*a" + std::to_string(j.dataType) + "T");
    c.push_back(ESC + "*a" + std::to_string(j.bits) + "G");
    if (j.winX || j.winY || j.winCx || j.winCy) {
        c.push_back(ESC + "*f" + std::to_string(j.winX) + "x" + std::to_string(j.winY) + "y" +
                    std::to_string(j.winCx) + "p" + std::to_string(j.winCy) + "Q");
    } else {
        int h = j.paperHeight, w = j.paperWidth;
        if (j.scaleY > 100) h = h * 100 / j.scaleY;
        if (h > 4200) h = 4200;
        if (j.scaleX > 100) w = w * 100 / j.scaleX;
        c.push_back(ESC + "*f" + std::to_string(h) + "Q");
        c.push_back(ESC + "*f" + std::to_string(w) + "P");
    }
    if (j.resX != 300) c.push_back(ESC + "*a" + std::to_string(j.resX) + "R");
    if (j.resY != 300) c.push_back(ESC + "*a" + std::to_string(j.resY) + "S");
    c.push_back(ESC + "*u0E");
    c.push_back(ESC + "*a" + std::to_string(j.scaleX) + "e" + std::to_string(j.scaleY) + "F");
    if (j.brightness) c.push_back(ESC + "*a" + std::to_string(j.brightness) + "L");
    if (j.contrast) c.push_back(ESC + "*a" + std::to_string(j.contrast) + "K");
    if (j.mirror) c.push_back(ESC + "*a1M");
    if (j.invert) c.push_back(ESC + "*a1I");
    if (j.optionB) c.push_back(ESC + "*a1B");
    return c;
}

class Session {
public:
    Session(const dos::DeviceProvider &provider, const std::string &name) {
        dev = provider(name, &openRc);
    }
    ~Session() {
        if (dev) dev->Close();
    }

    APIRET Send(const std::string &cmd) {
        ULONG n = 0;
        return dev->Write(cmd.data(), ULONG(cmd.size()), &n);
    }
    // Returns the reply's bytes; *rc gets the read's code.
    std::string Ask(const std::string &inquiry, ULONG size = 24, APIRET *rc = nullptr) {
        APIRET w = Send(inquiry);
        if (rc) *rc = w;
        if (w) return {};
        std::string buf(size, '\0');
        ULONG got = 0;
        APIRET r = dev->Read(buf.data(), size, &got);
        if (rc) *rc = r;
        buf.resize(got);
        return buf;
    }
    // Any id: the number follows the id and its reply letter.
    long Value(int id) {
        std::string r = Ask(ESC + "*s" + std::to_string(id) + "E");
        size_t at = 3 + std::to_string(id).size() + 1;
        return r.size() > at ? std::strtol(r.c_str() + at, nullptr, 10) : 0;
    }

    // Reset, error and feeder inquiries, set-up, geometry: the copier's pass
    // up to the page loop.  Returns the first failing code.
    APIRET Setup(const Job &j) {
        APIRET rc;
        if ((rc = Send(ESC + "E"))) return rc;
        Ask(ESC + "*s261E", 16, &rc);
        if (rc) return rc;
        feeder = ReplyValue(Ask(ESC + "*s1027E", 24, &rc));
        if (rc) return rc;
        for (const auto &c : SetupCommands(j))
            if ((rc = Send(c))) return rc;
        lines = ReplyValue(Ask(ESC + "*s1026E", 24, &rc));
        if (rc) return rc;
        bytesPerLine = ReplyValue(Ask(ESC + "*s1025E", 24, &rc));
        return rc;
    }

    // One sheet: start scan, then ten-line reads until a read returns nothing.
    APIRET ScanPage(std::vector<unsigned char> *page, ULONG maxBytes = 0) {
        page->clear();
        APIRET rc = Send(ESC + "*f0S");
        if (rc) return rc;
        const ULONG chunk = ULONG(bytesPerLine) * 10;
        std::vector<unsigned char> buf(chunk ? chunk : 1);
        for (;;) {
            ULONG got = 0;
            rc = dev->Read(buf.data(), chunk, &got);
            if (rc) return rc;
            if (got == 0) return 0;
            page->insert(page->end(), buf.begin(), buf.begin() + got);
            if (maxBytes && page->size() >= maxBytes) return 0;
        }
    }

    std::unique_ptr<dos::Device> dev;
    APIRET openRc = 0;
    long feeder = 0, lines = 0, bytesPerLine = 0;
};

// Bit of pixel x on line y of a 1-bit page (1 = set).
inline int Bit(const std::vector<unsigned char> &page, long bpl, long x, long y) {
    return (page[size_t(y * bpl + x / 8)] >> (7 - x % 8)) & 1;
}

}  // namespace scantest
