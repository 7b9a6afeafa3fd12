// qm_mkicon FILE: writes the program icon as a 32 x 32, 32-bit Windows icon.
#include "resources/icon_res.h"

#include <cstdint>
#include <cstdio>
#include <vector>

// Builds a one-image icon file in memory from the pixels of QmProgramIcon() and writes it out in
// one go. The byte helpers store values low byte first, as the icon format requires, and main
// appends directory, image header, colour rows and mask in exactly the order the file needs.
static void Put16(std::vector<uint8_t> &b, unsigned v) { b.push_back(v & 0xff); b.push_back((v >> 8) & 0xff); }
static void Put32(std::vector<uint8_t> &b, uint32_t v) { Put16(b, v & 0xffff); Put16(b, v >> 16); }

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE.ICO\n", argv[0]);
        return 2;
    }
    const ULONG *px = QmProgramIcon();
    const uint32_t cbXor = 32 * 32 * 4, cbAnd = 32 * 4;
    std::vector<uint8_t> b;
    Put16(b, 0); Put16(b, 1); Put16(b, 1);                    // icon directory, one image
    b.push_back(32); b.push_back(32); b.push_back(0); b.push_back(0);
    // The image takes 40 + 4096 + 128 = 4264 bytes and starts at offset 22, after the 6-byte
    // directory and its 16-byte entry.
    Put16(b, 1); Put16(b, 32); Put32(b, 40 + cbXor + cbAnd); Put32(b, 22);
    // The height is 64 because an icon's header counts colour rows and mask rows together.
    Put32(b, 40); Put32(b, 32); Put32(b, 64); Put16(b, 1); Put16(b, 32);   // the image's header
    Put32(b, 0); Put32(b, cbXor + cbAnd); Put32(b, 0); Put32(b, 0); Put32(b, 0); Put32(b, 0);
    for (int y = 31; y >= 0; --y)                             // bottom row first, B G R A
        for (int x = 0; x < 32; ++x) {
            ULONG c = px[y * 32 + x];
            b.push_back(c & 0xff); b.push_back((c >> 8) & 0xff); b.push_back((c >> 16) & 0xff); b.push_back(c >> 24);
        }
    for (int y = 31; y >= 0; --y) {                           // mask: 1 = transparent
        uint32_t bits = 0;
        for (int x = 0; x < 32; ++x)
            if ((px[y * 32 + x] >> 24) == 0) bits |= 0x80000000u >> x;
        // High byte first, so that x = 0 lands in the top bit of the row's first byte. A row is
        // exactly 4 bytes and needs no padding.
        b.push_back(bits >> 24); b.push_back((bits >> 16) & 0xff); b.push_back((bits >> 8) & 0xff); b.push_back(bits & 0xff);
    }
    FILE *pf = std::fopen(argv[1], "wb");
    // fclose is checked too, since buffered data may fail to reach the disk only then.
    if (!pf || std::fwrite(b.data(), 1, b.size(), pf) != b.size() || std::fclose(pf) != 0) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
