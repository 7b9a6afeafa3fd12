// Exact bytes of whole pages: a hash of every line of each page, so that any
// change to the per-line work that alters one output byte shows here.  The
// hashes were taken from the first, plain pixel-by-pixel implementation.
#include "scan_session.h"
#include "scanner/line_encoder.h"
#include "../../support/sane_config.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace scantest;
namespace fs = std::filesystem;

namespace {

// FNV-1a of each line, folded into one page value with the line count.
uint64_t PageHash(const std::vector<unsigned char> &page, long bytesPerLine) {
    uint64_t all = 1469598103934665603ull;
    // A zero or negative line length becomes 1, because a step of 0 would never advance `at` and
    // the loop would not end.
    const size_t bpl = size_t(bytesPerLine > 0 ? bytesPerLine : 1);
    // Pages that are no whole number of lines still work: `std::min` ends the last, short line at
    // the end of the page.
    for (size_t at = 0; at < page.size(); at += bpl) {
        uint64_t h = 1469598103934665603ull;
        for (size_t i = at; i < std::min(page.size(), at + bpl); ++i) h = (h ^ page[i]) * 1099511628211ull;
        // Multiplying after each XOR makes the order of lines count, so two swapped lines give
        // another page value even though their own hashes stay the same.
        all = (all ^ h) * 1099511628211ull;
    }
    // The total mixed in last is the page's size in bytes.
    return all ^ page.size();
}

// `extra` stands last and defaults to null, so most rows in the tables below can leave it out.
struct PageCase {
    const char *name;
    Job job;
    uint64_t hash;
    const char *extra = nullptr;  // one more command after the set-up
};

// Both axes get the same resolution. What is not passed keeps the defaults of `Job`: paper of 2550
// by 3300, 100% scale, no window, no toning and no mirroring.
Job Make(int type, int bits, int res, bool invert = false) {
    Job j;
    j.dataType = type;
    j.bits = bits;
    j.resX = j.resY = res;
    j.invert = invert;
    return j;
}

// Scans every case on the given provider; unknown hashes are printed so a
// new case can be pinned.
void CheckPages(const dos::DeviceProvider &provider, const std::string &name, const std::vector<PageCase> &cases,
                ULONG extraLines = 0) {
    // Each case opens its own session, so no device state passes from one to the next. A failed
    // ASSERT leaves this function and drops the remaining cases, while a wrong hash is only an
    // EXPECT, so one run reports every changed page.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Session s(provider, name);
        ASSERT_TRUE(s.dev) << s.openRc;
        ASSERT_EQ(s.Setup(c.job), 0u);
        // This has to follow `Setup`, which resets the device and sends `*u0E` itself; sent
        // earlier, a `*u1E` would be overridden. `Setup` has already read the geometry, so an
        // extra command must not change the line count or line length.
        if (c.extra) {
            ASSERT_EQ(s.Send(c.extra), 0u);
        }
        std::vector<unsigned char> page;
        // A cap of 0 lets `ScanPage` run until a read returns nothing. `ScanPage` compares the cap
        // only after adding a whole read of up to ten lines, so extra lines in multiples of ten
        // fit its steps: 120 lines are 12 full reads.
        ULONG cap = extraLines ? ULONG((s.lines + long(extraLines)) * s.bytesPerLine) : 0;
        ASSERT_EQ(s.ScanPage(&page, cap), 0u);
        // An empty page would also have a hash, and could be pinned by mistake.
        ASSERT_GT(page.size(), 0u);
        const uint64_t h = PageHash(page, s.bytesPerLine);
        // The printed row holds the name and hash but not the job, so only the hash can be copied
        // straight into a table.
        if (h != c.hash) std::printf("  {\"%s\", 0x%016" PRIx64 "ull},\n", c.name, h);
        EXPECT_EQ(h, c.hash) << s.lines << " lines of " << s.bytesPerLine;
    }
}

std::vector<PageCase> ChartCases() {
    Job bw600 = Make(0, 1, 600);
    Job grey150 = Make(4, 8, 150);
    Job colour75 = Make(5, 24, 75);
    Job toned = Make(4, 8, 100, true);
    toned.brightness = 40;
    toned.contrast = 60;
    Job tonedArt = Make(0, 1, 200);
    tonedArt.brightness = -30;
    tonedArt.contrast = 90;
    Job mirrorArt = Make(0, 1, 300);
    mirrorArt.mirror = true;
    // Mirroring, inversion and toning are combined here, so a change in how they act on each other
    // shows up as well.
    Job mirrorColour = Make(5, 24, 150, true);
    mirrorColour.mirror = true;
    mirrorColour.brightness = -20;
    mirrorColour.contrast = -40;
    Job halftone = Make(3, 1, 300);
    Job optionB = Make(0, 1, 150, true);
    optionB.optionB = true;
    optionB.mirror = true;
    // At 4 bits two pixels share a byte, so mirroring must also swap the halves of bytes, not just
    // their order.
    Job grey4 = Make(4, 4, 150, true);
    grey4.mirror = true;
    // Any nonzero window value makes `SetupCommands` send the window in one command and ignore the
    // paper size. The window is then not divided by the scale, as paper is above 100%. One axis is
    // enlarged and the other reduced, so mixing them up changes the hash.
    Job window = Make(4, 8, 300);
    window.winX = 317;
    window.winY = 211;
    window.winCx = 1203;
    window.winCy = 977;
    window.scaleX = 137;
    window.scaleY = 73;
    Job legal = Make(5, 24, 75);
    // 4200 is the greatest height `SetupCommands` sends, so this job reaches the limit without
    // being cut.
    legal.paperHeight = 4200;
    // The job is plain 8-bit grey; the `*u1E` in its table row is what sets it apart.
    Job green = Make(4, 8, 120);
    Job grey24 = Make(4, 24, 100);
    return {
        {"chart B&W 600", bw600, 0x8a98cc1631dd932dull},
        {"chart grey 8 at 150", grey150, 0xdde3d9a2afcd8a5aull},
        {"chart colour 24 at 75", colour75, 0x4fbcedfeb0999a4eull},
        {"chart grey 8 toned", toned, 0x486770042f5ef4d8ull},
        {"chart line art toned", tonedArt, 0xf7beb5a4af4a5310ull},
        {"chart line art mirrored", mirrorArt, 0xb5685e7ce1f376c8ull},
        {"chart colour mirrored toned", mirrorColour, 0xf678f91f5ee58de2ull},
        {"chart halftone", halftone, 0x2a63eb0be1714db9ull},
        {"chart option B mirrored", optionB, 0x79fb23ab0932237cull},
        {"chart grey 4 mirrored", grey4, 0xe2938677caa19b71ull},
        {"chart window and scale", window, 0x5b1aede2c39ef0d0ull},
        {"chart legal colour", legal, 0x197d76fc6d4d73f8ull},
        {"chart green matrix", green, 0x713289730d5ac6f7ull, "\x1b*u1E"},
        {"chart grey as 24 bits", grey24, 0xd7b8ff3158db9634ull},
    };
}

// The device name here must match the one given to `CheckPages`, which opens the session by it.
dos::DeviceProvider Demo(std::map<std::string, std::string> options = {}) {
    return scanner::MakeScannerProvider({{"HPDEMO", scanner::DeviceKind::Simulator, std::move(options)}});
}

}  // namespace

TEST(GoldenPages, ChartOfTheSimulator) { CheckPages(Demo(), "HPDEMO", ChartCases()); }

TEST(GoldenPages, ChartOnASmallerBedAndPastItsEnd) {
    Job grey = Make(4, 8, 300);
    Job art = Make(0, 1, 300);
    CheckPages(Demo({{"bed", "2400x3000"}}), "HPDEMO", {{"small bed grey 8", grey, 0x4e2bb061d3db8c95ull}});
    // `ScanPage` stops by itself only on an empty read or an error, so the 120 extra lines set a
    // cap that ends the page even if data keeps coming.
    CheckPages(Demo({{"fault.endless", "1"}}), "HPDEMO", {{"endless line art", art, 0xadc95ac56769395full}}, 120);
}

TEST(GoldenPages, PagesFromFiles) {
    const char *out = std::getenv("QM_TEST_OUT");
    fs::path dir = fs::path(out ? out : "/tmp") / "scanner-golden-pages";
    // Clearing the directory first keeps files of an earlier run from being taken as pages.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // A colour ramp at 200 dpi; a fixed generator keeps it the same.
    {
        // The stream lives only in this block, so the file is flushed and closed before the
        // provider is made.
        std::ofstream f(dir / "a.ppm", std::ios::binary);
        // At 200 dpi this is 8.25 by 10.5 inches, slightly less than the default paper of 8.5 by
        // 11.
        const int w = 1650, h = 2100;
        f << "P6\n" << w << " " << h << "\n255\n";
        std::string row(size_t(w) * 3, '\0');
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Masking wraps each value into a byte: x = 36, y = 4 gives 256, stored as 0. Red
                // depends on both axes, green on y alone and blue on their XOR, so swapped
                // channels or shifted pixels change the output.
                row[3 * x] = char((x * 7 + y) & 255);
                row[3 * x + 1] = char((y * 3) & 255);
                row[3 * x + 2] = char(((x ^ y) * 5) & 255);
            }
            f.write(row.data(), std::streamsize(row.size()));
        }
    }
    // A PPM header carries no resolution, so it is given as an option.
    auto provider = Demo({{"pages", dir.string()}, {"dpi", "200"}});
    Job colour = Make(5, 24, 150);
    colour.mirror = true;
    Job art = Make(0, 1, 300);
    Job green = Make(4, 8, 100);
    CheckPages(provider, "HPDEMO",
               {{"file colour mirrored", colour, 0x278d45efbf380745ull},
                {"file line art", art, 0x8913c5b25d0d9dbbull},
                {"file green matrix", green, 0x4c401a0f19aec5b1ull, "\x1b*u1E"}});
}

// The encoder alone, on pseudo-random rows, in every configuration.
TEST(GoldenPages, EncoderRows) {
    struct Case {
        const char *name;
        scanner::SclState s;
        uint64_t hash;
    };
    // Seven plain ints are easy to swap unnoticed; keep to the order type, bits, invert,
    // brightness, contrast, option B, matrix.
    auto st = [](int type, int bits, int invert, int bright, int contrast, int optionB, int matrix) {
        scanner::SclState s;
        s.dataType = type;
        s.bitsPerPixel = bits;
        s.invert = invert;
        s.brightness = bright;
        s.contrast = contrast;
        s.optionB = optionB;
        s.matrix = matrix;
        return s;
    };
    const Case cases[] = {
        {"art", st(0, 1, 0, 0, 0, 0, 0), 0x44931c10bbc8a900ull},        {"art inverse toned", st(0, 1, 1, 25, 50, 0, 0), 0xe0d7eec52c28ee4dull},
        {"halftone", st(3, 1, 0, 0, 0, 0, 0), 0x43b84de9c7f2e350ull},   {"option B inverse", st(0, 1, 1, -10, 20, 1, 1), 0xa40ef66388a8fcc5ull},
        {"grey 4", st(4, 4, 0, 0, 0, 0, 0), 0xef8589b41abb9569ull},     {"grey 4 inverse toned", st(4, 4, 1, 60, -70, 0, 0), 0xa3f606634a3c4166ull},
        {"grey 8", st(4, 8, 0, 0, 0, 0, 0), 0x2c7300b5d3fb2718ull},     {"grey 8 inverse toned", st(4, 8, 1, -127, 127, 0, 1), 0x150fb206526311afull},
        {"grey 24", st(4, 24, 0, 5, 5, 0, 0), 0x4931f1b263a7ec8dull},   {"colour", st(5, 24, 0, 0, 0, 0, 0), 0x97ce420be7dc352dull},
        {"colour inverse toned", st(5, 24, 1, 90, -127, 0, 0), 0x2e4b5c893d99f60eull},
    };
    // A multiple of 8, so the line length below divides evenly: 319 bytes at 1 bit, 1276 at 4
    // bits, 7656 at 24 bits.
    const ULONG pixels = 2552;  // more than one of any internal block
    std::vector<BYTE> grey(pixels), rgb(size_t(pixels) * 3);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        scanner::Geometry g{pixels, 1, pixels * ULONG(c.s.bitsPerPixel) / 8};
        scanner::LineEncoder enc(c.s, g);
        std::vector<unsigned char> all;
        // Restarting the seed gives every case the same input, so adding or reordering cases
        // leaves the other hashes alone.
        uint32_t seed = 99;
        for (ULONG line = 0; line < 24; ++line) {
            // The top byte is taken because the low bits of such a generator repeat quickly. Grey
            // is drawn before colour from one sequence, so changing the order or the row size
            // changes all later input.
            for (auto &v : grey) v = BYTE((seed = seed * 1664525u + 1013904223u) >> 24);
            for (auto &v : rgb) v = BYTE((seed = seed * 1664525u + 1013904223u) >> 24);
            // Runs of full black and white as well as noise.
            if (line % 3 == 1) std::fill(grey.begin() + 100, grey.begin() + 900, line % 2 ? 0 : 255);
            // The extra last byte is a guard. The fill also makes bytes the encoder leaves
            // unwritten show up in the hash, with a different value for each buffer.
            std::vector<unsigned char> a(g.bytesPerLine + 1, 0xA5), b(g.bytesPerLine + 1, 0x5A);
            enc.EncodeGrey(grey.data(), line, a.data());
            enc.EncodeRgb(rgb.data(), line, b.data());
            EXPECT_EQ(a.back(), 0xA5) << "grey overran";
            EXPECT_EQ(b.back(), 0x5A) << "rgb overran";
            // The guard is left out, so `PageHash` splits the data exactly at line ends: 48 lines
            // per case, grey and colour in turn.
            all.insert(all.end(), a.begin(), a.end() - 1);
            all.insert(all.end(), b.begin(), b.end() - 1);
        }
        const uint64_t h = PageHash(all, long(g.bytesPerLine));
        if (h != c.hash) std::printf("  {\"%s\", 0x%016" PRIx64 "ull},\n", c.name, h);
        EXPECT_EQ(h, c.hash);
    }
}

TEST(GoldenPages, FramesOfSanesTestBackend) {
    // The configuration goes in before any provider is made, under another name than the one the
    // bridge tests use.
    if (!sanetest::InstallTestConfig("sane-config-golden")) GTEST_SKIP() << "SANE test backend not installed";

    Job art600 = Make(0, 1, 600);
    Job artMirror = Make(0, 1, 300, true);
    artMirror.mirror = true;
    Job grey300 = Make(4, 8, 300, true);
    Job greyToned = Make(4, 8, 150);
    greyToned.brightness = 30;
    greyToned.contrast = -50;
    Job grey4 = Make(4, 4, 150, true);
    Job colour150 = Make(5, 24, 150);
    Job colourMirror = Make(5, 24, 75, true);
    colourMirror.mirror = true;
    Job halftone = Make(3, 1, 200);
    Job window = Make(5, 24, 100, true);
    window.winX = 301;
    window.winY = 97;
    window.winCx = 1111;
    window.winCy = 901;
    window.scaleX = 150;
    window.scaleY = 80;
    Job greyWindow = Make(4, 8, 200);
    greyWindow.winX = 150;
    greyWindow.winY = 300;
    greyWindow.winCx = 1200;
    greyWindow.winCy = 600;
    // Cases are grouped by test picture, because the picture is an option of the provider and not
    // part of a job.
    const std::vector<PageCase> grid = {
        {"grid B&W 600", art600, 0x04ade6f3a981d4edull},
        {"grid line art mirrored inverse", artMirror, 0xb6a99813159724f4ull},
        {"grid halftone", halftone, 0xa60a4bf5560fbb77ull},
    };
    const std::vector<PageCase> pattern = {
        {"pattern grey 8 at 300", grey300, 0xc4ebd782e23b7f63ull},    {"pattern grey 8 toned", greyToned, 0xb9cfacd9832cd4daull},
        {"pattern grey 4", grey4, 0x65c048fca7761805ull},             {"pattern colour 150", colour150, 0xafe830dc723697a5ull},
        {"pattern colour mirrored", colourMirror, 0x5217fcea58c9cf62ull}, {"pattern colour window", window, 0x48126845b2de57d1ull},
        {"pattern grey window", greyWindow, 0x2d27672b00d92333ull},
    };
    auto provider = [](const char *picture) {
        return scanner::MakeScannerProvider(
            {{"HPSCAN", scanner::DeviceKind::Sane, {{"device", "test:0"}, {"sane.test-picture", picture}}}});
    };
    // An ASSERT that fails in this call ends only `CheckPages`, so the second picture is still
    // scanned.
    CheckPages(provider("Grid"), "HPSCAN", grid);
    CheckPages(provider("Color pattern"), "HPSCAN", pattern);
}
