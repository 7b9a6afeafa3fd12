/*
 * Runs whole scan sessions against the simulated scanner and checks its injected faults, its
 * exclusive open, its feeder and the pixels it delivers. A test passes options to Demo, opens a
 * Session on the provider, calls Setup and then ScanPage, and looks at the bytes of the page.
 * Feeder contents belong to the provider's device, not to a session, so they carry over when a
 * second session opens on the same provider. Only one session can hold the device at a time, which
 * is why some tests close one in an inner block first.
 */
#include "scan_session.h"

#include <filesystem>
#include <fstream>
#include <functional>

using namespace scantest;

namespace {

dos::DeviceProvider Demo(std::map<std::string, std::string> options = {}) {
    return scanner::MakeScannerProvider({{"HPDEMO", scanner::DeviceKind::Simulator, std::move(options)}});
}

Job Letter(int type, int bits, bool invert = false) {
    Job j;
    j.dataType = type;
    j.bits = bits;
    j.invert = invert;
    return j;
}

}  // namespace

TEST(SimulatorFaults, EachFaultGivesItsCode) {
    struct Case {
        const char *name;
        std::map<std::string, std::string> options;
        // Runs even when the open failed, so the first two cases read only openRc and leave dev
        // alone.
        std::function<void(Session &)> check;
    };
    const std::vector<Case> cases = {
        {"missing", {{"fault.missing", "1"}},
         [](Session &s) { EXPECT_EQ(s.openRc, scanner::kErrorFileNotFound); }},
        {"in use", {{"fault.in-use", "1"}},
         [](Session &s) { EXPECT_EQ(s.openRc, scanner::kErrorSharingViolation); }},
        {"third write refused", {{"fault.write-refused", "3"}},
         [](Session &s) {
             // The fault counts writes from the opening, so two pass and the third is refused.
             EXPECT_EQ(s.Send(ESC + "E"), 0u);
             EXPECT_EQ(s.Send(ESC + "*s261E"), 0u);
             EXPECT_EQ(s.Send(ESC + "*s1027E"), scanner::kErrorWriteFault);
         }},
        {"second read fails", {{"fault.read-fails", "2"}},
         [](Session &s) { EXPECT_EQ(s.Setup(Job{}), scanner::kErrorReadFault); }},
        {"short reply", {{"fault.short-reply", "8"}},
         [](Session &s) {
             ASSERT_EQ(s.Setup(Job{}), 0u);
             // Eight bytes are ESC*s1026d: the digits are cut off, which is why Setup still
             // succeeds but lines stays 0.
             EXPECT_EQ(s.Ask(ESC + "*s1026E").size(), 8u);
             EXPECT_EQ(s.lines, 0);
         }},
        {"zero lines", {{"fault.zero-lines", "1"}},
         [](Session &s) {
             ASSERT_EQ(s.Setup(Job{}), 0u);
             EXPECT_EQ(s.lines, 0);
             EXPECT_EQ(s.bytesPerLine, 318);
         }},
        {"zero bytes per line", {{"fault.zero-bytes", "1"}},
         [](Session &s) {
             ASSERT_EQ(s.Setup(Job{}), 0u);
             EXPECT_EQ(s.lines, 3300);
             EXPECT_EQ(s.bytesPerLine, 0);
         }},
        {"page ends early", {{"fault.early-end", "25"}},
         [](Session &s) {
             ASSERT_EQ(s.Setup(Job{}), 0u);
             std::vector<unsigned char> page;
             EXPECT_EQ(s.ScanPage(&page), 0u);
             EXPECT_EQ(page.size(), 25u * 318u);
         }},
        {"page never ends", {{"fault.endless", "1"}},
         [](Session &s) {
             ASSERT_EQ(s.Setup(Job{}), 0u);
             std::vector<unsigned char> page;
             // The second argument of ScanPage bounds the otherwise endless page: 3400 lines of
             // 318 bytes are 1081200 bytes, 100 lines more than announced. The page may end up
             // larger than the bound, as data comes in blocks.
             const ULONG past = ULONG(s.lines + 100) * ULONG(s.bytesPerLine);
             EXPECT_EQ(s.ScanPage(&page, past), 0u);
             EXPECT_GE(page.size(), past);
         }},
        {"second reset fails", {{"fault.reset-fails", "2"}},
         [](Session &s) {
             EXPECT_EQ(s.Send(ESC + "E"), 0u);
             EXPECT_EQ(s.Send(ESC + "E"), scanner::kErrorWriteFault);
         }},
        {"second feeder sheet jams", {{"feeder", "3"}, {"fault.jam", "2"}, {"bed", "600x600"}},
         [](Session &s) {
             ASSERT_EQ(s.Setup(Job{}), 0u);
             std::vector<unsigned char> page;
             // Sheet 1 is good; the jam shows as a failed ScanPage on sheet 2, and the device
             // still answers the inquiry that names the cause.
             EXPECT_EQ(s.ScanPage(&page), 0u);
             EXPECT_EQ(s.ScanPage(&page), scanner::kErrorGenFailure);
             EXPECT_EQ(s.Value(261), scanner::kSclPaperJam);
         }},
        {"disconnect mid-page", {{"fault.disconnect", "20"}},
         [](Session &s) {
             ASSERT_EQ(s.Setup(Job{}), 0u);
             std::vector<unsigned char> page;
             EXPECT_EQ(s.ScanPage(&page), scanner::kErrorGenFailure);
             EXPECT_EQ(page.size(), 20u * 318u);  // the lines before it came whole
             // Unlike after a jam, the device stays gone: even a reset fails.
             EXPECT_EQ(s.Send(ESC + "E"), scanner::kErrorGenFailure);
         }},
        {"close fails", {{"fault.close-fails", "1"}},
         [](Session &s) {
             EXPECT_EQ(s.dev->Close(), scanner::kErrorGenFailure);
             // The device is dropped by hand after its failed Close, so the session no longer
             // holds it.
             s.dev.reset();
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto provider = Demo(c.options);
        Session s(provider, "HPDEMO");
        if (s.openRc == 0) {
            ASSERT_TRUE(s.dev);
        }
        c.check(s);
    }
}

TEST(SimulatorFaults, SlowResetAdvancesTheInjectedClock) {
    auto clock = std::make_shared<scanner::ManualClock>();
    // The clock is shared by the whole process, so it must be taken out again at the end or later
    // tests would run on it.
    scanner::SetClock(clock);
    for (int ms : {2000, 3000}) {
        SCOPED_TRACE(ms);
        auto provider = Demo({{"fault.slow-reset", std::to_string(ms)}});
        Session s(provider, "HPDEMO");
        // Taken after the open, so only the reset is measured.
        auto before = clock->Now();
        EXPECT_EQ(s.Send(ESC + "E"), 0u);
        EXPECT_EQ((clock->Now() - before).count(), ms);
    }
    scanner::SetClock(nullptr);
}

TEST(SimulatorDevice, OpenIsExclusiveAndNamesIgnoreCase) {
    auto provider = Demo();
    APIRET rc = 0;
    auto first = provider("hpdemo", &rc);
    ASSERT_TRUE(first);
    auto second = provider("HPDEMO", &rc);
    EXPECT_FALSE(second);
    EXPECT_EQ(rc, scanner::kErrorSharingViolation);
    first->Close();
    first.reset();
    EXPECT_TRUE(provider("HPDEMO", &rc));
    // An empty result with rc 0 means the name belongs to no device here, in contrast to a failed
    // open, which sets an error.
    EXPECT_FALSE(provider("HPSCAN", &rc));
    EXPECT_EQ(rc, 0u) << "an unknown name is left to other providers";
}

TEST(SimulatorFeeder, ThreeSheetsThenEmptyAcrossPasses) {
    // The provider outlives both sessions, and with it the count of sheets left in the feeder.
    auto provider = Demo({{"feeder", "3"}, {"bed", "900x900"}});
    {
        // The block closes this session before the next one opens, since opening is exclusive.
        Session s(provider, "HPDEMO");
        Job j;
        j.winCx = j.winCy = 600;
        ASSERT_EQ(s.Setup(j), 0u);
        EXPECT_EQ(s.feeder, 1);
        int sheets = 0;
        long more = 1;
        // The bound of 10 stops the loop if the feeder does not report empty. Inquiry 1027 should
        // give 1 after sheets 1 and 2 and 0 after sheet 3.
        while (more && sheets < 10) {
            std::vector<unsigned char> page;
            ASSERT_EQ(s.ScanPage(&page), 0u);
            EXPECT_EQ(page.size(), size_t(s.lines * s.bytesPerLine));
            ++sheets;
            more = s.Value(1027);
        }
        EXPECT_EQ(sheets, 3);
    }
    // The next pass finds the feeder empty and still scans the flatbed.
    Session s(provider, "HPDEMO");
    ASSERT_EQ(s.Setup(Job{}), 0u);
    EXPECT_EQ(s.feeder, 0);
    std::vector<unsigned char> page;
    EXPECT_EQ(s.ScanPage(&page), 0u);
    EXPECT_EQ(page.size(), size_t(s.lines * s.bytesPerLine));
    EXPECT_TRUE(scanner::LoadFeeder("HPDEMO", 2));
    EXPECT_EQ(s.Value(1027), 1);
}

TEST(SimulatorChart, PolarityFollowsInverseImage) {
    const scanner::ChartRect b = scanner::kChartBlackBlock, w = scanner::kChartWhiteArea;
    // Centres of the two areas, so that rounding at an edge cannot change the sample.
    const long bx = b.x + b.cx / 2, by = b.y + b.cy / 2, wx = w.x + w.cx / 2, wy = w.y + w.cy / 2;
    struct Case {
        const char *name;
        Job job;
        int black, white;  // expected sample values
    };
    Job mirrored = Letter(0, 1);
    mirrored.mirror = true;
    const Case cases[] = {
        {"line art density", Letter(0, 1), 1, 0},
        {"line art intensity", Letter(0, 1, true), 0, 1},
        {"grey density", Letter(4, 8), 255, 0},
        {"grey intensity", Letter(4, 8, true), 0, 255},
        {"4-bit intensity", Letter(4, 4, true), 0, 15},
        {"colour intensity", Letter(5, 24, true), 0, 255},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto provider = Demo();
        Session s(provider, "HPDEMO");
        ASSERT_EQ(s.Setup(c.job), 0u);
        std::vector<unsigned char> page;
        ASSERT_EQ(s.ScanPage(&page), 0u);
        auto sample = [&](long x, long y) -> int {
            switch (c.job.bits) {
            case 1: return Bit(page, s.bytesPerLine, x, y);
            // Two pixels share a byte, with the even one in the high half: x 5 is the low half of
            // byte 2.
            case 4: return (page[size_t(y * s.bytesPerLine + x / 2)] >> (x % 2 ? 0 : 4)) & 15;
            case 8: return page[size_t(y * s.bytesPerLine + x)];
            // The first sample is enough, since black and white have equal values in all three
            // colours.
            default: return page[size_t(y * s.bytesPerLine + 3 * x)];
            }
        };
        EXPECT_EQ(sample(bx, by), c.black);
        EXPECT_EQ(sample(wx, wy), c.white);
    }
    // Mirror: the block appears at the far side of the line.
    auto provider = Demo();
    Session s(provider, "HPDEMO");
    ASSERT_EQ(s.Setup(mirrored), 0u);
    std::vector<unsigned char> page;
    ASSERT_EQ(s.ScanPage(&page), 0u);
    // Mirroring is checked against the delivered width, 318 * 8 = 2544 pixels, not the 2550 of the
    // paper.
    const long pixels = s.bytesPerLine * 8;
    EXPECT_EQ(Bit(page, s.bytesPerLine, pixels - 1 - bx, by), 1);
    EXPECT_EQ(Bit(page, s.bytesPerLine, bx, by), 0);
}

TEST(SimulatorChart, ColourBarsAndBrightness) {
    auto provider = Demo();
    {
        Session s(provider, "HPDEMO");
        ASSERT_EQ(s.Setup(Letter(5, 24, true)), 0u);
        std::vector<unsigned char> page;
        ASSERT_EQ(s.ScanPage(&page), 0u);
        // Bars are 280 wide from x 150, so 290 is the middle of the first and 850 that of the
        // third.
        const unsigned char *red = &page[size_t(1000 * s.bytesPerLine + 3 * 290)];
        const unsigned char *blue = &page[size_t(1000 * s.bytesPerLine + 3 * (150 + 2 * 280 + 140))];
        EXPECT_EQ(std::vector<int>(red, red + 3), (std::vector<int>{255, 0, 0}));
        EXPECT_EQ(std::vector<int>(blue, blue + 3), (std::vector<int>{0, 0, 255}));
    }
    // The ramp's middle step (grey 136) reads darker with less brightness.
    auto rampAt = [&](int brightness, int contrast) {
        // The checks in here are EXPECT because ASSERT returns without a value, which a lambda
        // returning int does not allow.
        Session s(provider, "HPDEMO");
        Job j = Letter(4, 8, true);
        j.brightness = brightness;
        j.contrast = contrast;
        EXPECT_EQ(s.Setup(j), 0u);
        std::vector<unsigned char> page;
        EXPECT_EQ(s.ScanPage(&page), 0u);
        // Steps are 140 wide from x 150: 150 + 1120 + 70 = 1340 is the middle of step 8.
        return int(page[size_t(700 * s.bytesPerLine + 150 + 8 * 140 + 70)]);
    };
    EXPECT_EQ(rampAt(0, 0), 136);
    // Wide limits test the direction of the change, not an exact curve.
    EXPECT_LT(rampAt(-60, 0), 90);
    EXPECT_GT(rampAt(60, 0), 180);
    EXPECT_GT(rampAt(0, 100), 150);  // contrast pushes light greys lighter
}

TEST(SimulatorPages, ImagesFromAFolderAtTheirDpi) {
    namespace fs = std::filesystem;
    const char *out = std::getenv("QM_TEST_OUT");
    fs::path dir = fs::path(out ? out : "/tmp") / "scanner-pages";
    // Files left over from an earlier run could be scanned as pages.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Page 1: a plain PGM 4x2 at 100 dpi, dark left half; page 2: the PNG.
    std::ofstream(dir / "a.pgm") << "P2\n# test\n4 2\n255\n0 0 255 255\n0 0 255 255\n";
    fs::copy_file(fs::path(QM_TEST_DATA) / "scanner" / "half-black.png", dir / "b.png");
    auto provider = Demo({{"pages", dir.string()}, {"dpi", "100"}, {"feeder", "2"}});
    Session s(provider, "HPDEMO");
    Job j = Letter(4, 8, true);
    j.winCx = 600;
    j.winCy = 300;
    ASSERT_EQ(s.Setup(j), 0u);
    std::vector<unsigned char> page;
    // Sheet 1 is 4 x 2 dots at 100 dpi: 12 x 6 at 300 dpi, black then white.
    ASSERT_EQ(s.ScanPage(&page), 0u);
    EXPECT_EQ(page[0], 0);
    EXPECT_EQ(page[5], 0);
    EXPECT_EQ(page[6], 255);
    // Each dot covers 3 x 3 pixels, so row 3 comes from image row 1 and pixel 5 from dot 1.
    EXPECT_EQ(page[size_t(3 * s.bytesPerLine + 5)], 0);
    EXPECT_EQ(page[size_t(100 * s.bytesPerLine)], 255);  // below the image: white
    // Sheet 2 is 100 x 100 at 100 dpi: black up to dot 50, i.e. 150 at 300 dpi.
    ASSERT_EQ(s.ScanPage(&page), 0u);
    // Pixel 149 falls in dot 49 and pixel 150 in dot 50. Pixel 400 lies to the right of the
    // 300-pixel image, which is white like the paper below sheet 1.
    EXPECT_EQ(page[size_t(10 * s.bytesPerLine + 149)], 0);
    EXPECT_EQ(page[size_t(10 * s.bytesPerLine + 150)], 255);
    EXPECT_EQ(page[size_t(10 * s.bytesPerLine + 400)], 255);
}

TEST(SimulatorChart, OptionBDithersLineArt) {
    // Ramp step 8 is grey 136: a threshold makes it white, the dither about
    // half black.
    auto blackIn16x16 = [](bool optionB) {
        auto provider = Demo();
        Session s(provider, "HPDEMO");
        Job j = Letter(0, 1);
        j.optionB = optionB;
        EXPECT_EQ(s.Setup(j), 0u);
        std::vector<unsigned char> page;
        EXPECT_EQ(s.ScanPage(&page), 0u);
        int black = 0;
        // The square lies wholly inside step 8, x 1270 to 1409. Without inversion black is 1, so
        // adding up the bits counts black dots.
        for (long y = 700; y < 716; ++y)
            for (long x = 1320; x < 1336; ++x) black += Bit(page, s.bytesPerLine, x, y);
        return black;
    };
    EXPECT_EQ(blackIn16x16(false), 0);
    // The dark share of grey 136 is 119 / 255, which makes about 119.5 of the 256 dots; the
    // tolerance leaves room for the dither pattern.
    EXPECT_NEAR(blackIn16x16(true), 120, 12);
}
