// The SANE bridge against SANE's own `test` backend, with a private config.
#include "scan_session.h"
#include "../../support/sane_config.h"

#include <algorithm>

using namespace scantest;

namespace {

class SaneBridge : public ::testing::Test {
protected:
    // Runs once for the whole suite; `SetUp` then reads the shared result before each test and
    // skips it when the backend is missing.
    static void SetUpTestSuite() { ready_ = sanetest::InstallTestConfig("sane-config"); }
    void SetUp() override {
        if (!ready_) GTEST_SKIP() << "SANE test backend not installed";
    }
    static dos::DeviceProvider Bridge(std::map<std::string, std::string> options) {
        // `emplace` leaves an existing entry alone, so a test that names its own device keeps it.
        options.emplace("device", "test:0");
        return scanner::MakeScannerProvider({{"HPSCAN", scanner::DeviceKind::Sane, std::move(options)}});
    }
    static inline bool ready_ = false;
};

}  // namespace

TEST_F(SaneBridge, LetterPagesComeCroppedOrPaddedToTheSclGeometry) {
    struct Case {
        const char *name;
        Job job;
        unsigned char black;  // the byte a solid black page gives
    };
    Job lineArt;
    Job grey;
    grey.dataType = 4;
    grey.bits = 8;
    grey.invert = true;
    // Copied after type and inversion are set, so `grey4` takes over both and differs only in
    // depth and resolution.
    Job grey4 = grey;
    grey4.bits = 4;
    grey4.resX = grey4.resY = 150;
    const Case cases[] = {
        {"1-bit density", lineArt, 0xFF},
        {"8-bit intensity", grey, 0x00},
        {"4-bit intensity at 150 dpi", grey4, 0x00},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto provider = Bridge({{"sane.test-picture", "Solid black"}});
        Session s(provider, "HPSCAN");
        ASSERT_TRUE(s.dev) << s.openRc;
        ASSERT_EQ(s.Setup(c.job), 0u);
        const long lines = 3300 * c.job.resY / 300;
        EXPECT_EQ(s.lines, lines);
        long pixels = 2550 * c.job.resX / 300;
        // Pixels that do not fill a byte are dropped. At 1 bit 2550 becomes 2544, or 318 bytes; at
        // 4 bits and 150 dpi 1275 becomes 1274, or 637 bytes.
        if (c.job.bits < 8) pixels -= pixels % (8 / c.job.bits);
        EXPECT_EQ(s.bytesPerLine * 8 / c.job.bits, pixels);
        std::vector<unsigned char> page;
        ASSERT_EQ(s.ScanPage(&page), 0u);
        ASSERT_EQ(page.size(), size_t(lines * s.bytesPerLine));
        // SANE rounds the area to whole millimetres; all but the last few
        // lines are its black, the rest our white padding.
        const size_t body = size_t(lines - lines / 300 * 3) * size_t(s.bytesPerLine);
        // Three lines in each 300 are left out of the check: 3267 of 3300 lines must be solid
        // black, or 1635 of 1650.
        EXPECT_EQ(size_t(std::count(page.begin(), page.begin() + body, c.black)), body);
    }
}

TEST_F(SaneBridge, FeederGivesItsPagesThenNoDocs) {
    auto provider = Bridge({{"source", "ADF"}});
    Session s(provider, "HPSCAN");
    ASSERT_TRUE(s.dev) << s.openRc;
    Job j;
    j.winCx = j.winCy = 300;
    j.resX = j.resY = 75;
    ASSERT_EQ(s.Setup(j), 0u);
    EXPECT_EQ(s.feeder, 1);
    int sheets = 0;
    // The first sheet is scanned without asking. The limit of 20 ends the loop if the feeder never
    // reports empty, and the count below then fails.
    for (long more = 1; more && sheets < 20;) {
        std::vector<unsigned char> page;
        ASSERT_EQ(s.ScanPage(&page), 0u);
        ASSERT_EQ(page.size(), size_t(s.lines * s.bytesPerLine));
        ++sheets;
        more = s.Value(1027);
    }
    EXPECT_EQ(sheets, 10);
    // A start without paper is refused with the feeder-empty code.
    EXPECT_EQ(s.Send(ESC + "*f0S"), scanner::kErrorOutOfPaper);
    // `Value` finds the number from the length of the id. For 261 it starts at offset 7, where the
    // fixed offset 8 of `ReplyValue` would skip a character.
    EXPECT_EQ(s.Value(261), scanner::kSclFeederEmpty);
}

TEST_F(SaneBridge, StatusesMapToReturnCodes) {
    struct Case {
        const char *status;
        APIRET rc;
    };
    const Case cases[] = {
        {"SANE_STATUS_JAMMED", scanner::kErrorGenFailure},
        {"SANE_STATUS_COVER_OPEN", scanner::kErrorNotReady},
        {"SANE_STATUS_IO_ERROR", scanner::kErrorReadFault},
        {"SANE_STATUS_DEVICE_BUSY", scanner::kErrorDeviceInUse},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        // The status is set before opening, yet open and set-up must still succeed; the error may
        // surface only in `ScanPage`, which returns the first nonzero code from the start command
        // or a read.
        auto provider = Bridge({{"sane.read-return-value", c.status}});
        Session s(provider, "HPSCAN");
        ASSERT_TRUE(s.dev) << s.openRc;
        Job j;
        j.winCx = j.winCy = 300;
        ASSERT_EQ(s.Setup(j), 0u);
        std::vector<unsigned char> page;
        EXPECT_EQ(s.ScanPage(&page), c.rc);
    }
    // An unknown SANE device does not open.
    auto provider = scanner::MakeScannerProvider(
        {{"HPSCAN", scanner::DeviceKind::Sane, {{"device", "test:99"}}}});
    // With no device, only `dev` and `openRc` may be used, since `Send` and the calls built on it
    // dereference `dev`.
    Session s(provider, "HPSCAN");
    EXPECT_FALSE(s.dev);
    EXPECT_NE(s.openRc, 0u);
}
