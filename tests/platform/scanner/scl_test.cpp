/*
 * Sends SCL escape sequences to a simulated scanner and checks the geometry, replies and error
 * queue that come back. The device tests build a provider, open a Session on it by name and talk
 * through Setup, Send, Ask, Value and ScanPage. The simulator records the traffic, and the set-up
 * test reads that transcript to check the order of commands and the size of the reads. The last
 * two tests call the geometry and configuration functions directly, with no device.
 */
#include "scan_session.h"

#include "scanner/scl_engine.h"

using namespace scantest;

namespace {

dos::DeviceProvider Demo(std::map<std::string, std::string> options = {}) {
    return scanner::MakeScannerProvider({{"HPDEMO", scanner::DeviceKind::Simulator, std::move(options)}});
}

struct SetupCase {
    const char *name;
    Job job;
    // Expected results. One-bit lines are cut to whole bytes: 2550 pixels would need 318.75 bytes,
    // so 318 bytes and 2544 pixels are delivered.
    long lines, bytesPerLine, pixels;
    std::vector<std::string> expectCommands;  // when not empty: the set-up written
};

Job Make(std::function<void(Job &)> f) {
    Job j;
    f(j);
    return j;
}

}  // namespace

TEST(SclSetup, CopierSequencesGiveExactGeometry) {
    const std::vector<SetupCase> cases = {
        {"letter 100%", Job{}, 3300, 318, 2544,
         {ESC + "E", ESC + "*s261E", ESC + "*s1027E", ESC + "*a0T", ESC + "*a1G", ESC + "*f3300Q",
          ESC + "*f2550P", ESC + "*u0E", ESC + "*a100e100F", ESC + "*s1026E", ESC + "*s1025E"}},
        {"legal 50%", Make([](Job &j) { j.paperHeight = 4200, j.scaleX = j.scaleY = 50; }), 2100, 159, 1272,
         {}},
        {"legal 200%", Make([](Job &j) { j.paperHeight = 4200, j.scaleX = j.scaleY = 200; }), 4200, 318,
         2544, {}},
        {"small window grey", Make([](Job &j) {
             j.dataType = 4, j.bits = 8, j.winX = 300, j.winY = 600, j.winCx = 1200, j.winCy = 1500;
         }),
         1500, 1200, 1200, {}},
        {"600 dpi", Make([](Job &j) { j.resX = j.resY = 600; }), 6600, 637, 5096, {}},
        {"75 dpi grey", Make([](Job &j) { j.dataType = 4, j.bits = 8, j.resX = j.resY = 75; }), 825, 637, 637,
         {}},
        {"4-bit grey", Make([](Job &j) { j.dataType = 4, j.bits = 4; }), 3300, 1275, 2550, {}},
        {"colour", Make([](Job &j) { j.dataType = 5, j.bits = 24; }), 3300, 7650, 2550, {}},
        {"brightness contrast mirror invert B", Make([](Job &j) {
             // These options leave the geometry alone, so the numbers match the first case.
             j.brightness = -20, j.contrast = 40, j.mirror = j.invert = j.optionB = true;
         }),
         3300, 318, 2544, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto provider = Demo();
        Session s(provider, "HPDEMO");
        ASSERT_TRUE(s.dev);
        ASSERT_EQ(s.Setup(c.job), 0u);
        EXPECT_EQ(s.lines, c.lines);
        EXPECT_EQ(s.bytesPerLine, c.bytesPerLine);
        if (!c.expectCommands.empty()) {
            // Compared in order, and before ScanPage adds its own writes to the transcript.
            EXPECT_EQ(scanner::LastTranscript("HPDEMO").Writes(), c.expectCommands);
        }
        EXPECT_EQ(s.Value(1024), c.pixels);
        // The copier's own width comes out as the pixels delivered.
        EXPECT_EQ(s.bytesPerLine * 8 / c.job.bits, c.pixels);
        EXPECT_EQ(s.Value(256), 0) << "a set-up command was not understood";

        std::vector<unsigned char> page;
        ASSERT_EQ(s.ScanPage(&page), 0u);
        EXPECT_EQ(page.size(), size_t(c.lines * c.bytesPerLine));
        // Every read but the last returned exactly ten lines; then one empty read.
        auto t = scanner::LastTranscript("HPDEMO");
        std::vector<ULONG> dataReads;
        size_t cDataEntries = 0;
        bool started = false;
        for (const auto &e : t.entries) {
            // A write sets the flag afresh, so only reads that follow the start command count as
            // page data.
            if (e.kind == scanner::TranscriptEntry::Write) started = e.bytes == ESC + "*f0S";
            else if (started && e.kind == scanner::TranscriptEntry::Read) {
                // An entry stands for count equal reads; they are spread out again to check them
                // one by one.
                dataReads.insert(dataReads.end(), e.count, e.returned);
                ++cDataEntries;
            }
        }
        // A page's reads are kept as a few entries, not one per read: a
        // feeder job's memory must not grow with its pages.
        EXPECT_LE(cDataEntries, 3u);
        ASSERT_GE(dataReads.size(), 2u);
        EXPECT_EQ(dataReads.back(), 0u);
        // The last two reads are left out, as the final data read may be short. At 825 lines there
        // are 82 reads of 6370 bytes, one of 3185 and one of 0, which also makes three entries.
        for (size_t i = 0; i + 2 < dataReads.size(); ++i) ASSERT_EQ(dataReads[i], ULONG(c.bytesPerLine * 10));
    }
}

TEST(SclInquiry, ReplyForms) {
    struct Case {
        const char *before;  // commands written first
        const char *inquiry;
        const char *reply;
    };
    // A reply repeats the inquiry number with another letter: E answers d, L answers k and H
    // answers g. V closes a value and N marks an inquiry without one. In 150r75S the lower-case r
    // keeps the sequence open, so one escape sets both resolutions.
    const Case cases[] = {
        {"", "*s1025E", "*s1025d318V"},
        {"", "*s1026E", "*s1026d3300V"},
        {"", "*s10323E", "*s10323d300V"},
        {"", "*s10323L", "*s10323k12V"},
        {"", "*s10323H", "*s10323g2400V"},
        {"", "*s999E", "*s999dN"},
        {"", "*s1027E", "*s1027d0V"},
        {"", "*s261E", "*s261d-1V"},
        {"\x1b*a5Z", "*s261E", "*s261d1V"},
        {"\x1b*a9999R", "*s261E", "*s261d2V"},
        {"\x1b*a0T\x1b*a8G", "*s261E", "*s261d2V"},
        {"\x1b*a-20L", "*s10317E", "*s10317d-20V"},
        {"\x1b*a150r75S", "*s10324E", "*s10324d75V"},
        {"\x1b*a150r75S", "*s10323E", "*s10323d150V"},
        {"\x1b*a5T", "*s10312E", "*s10312d24V"},
        {"\x1b*f0S", "*s1025E", "*s1025d318V"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.before) + " / " + c.inquiry);
        auto provider = Demo();
        Session s(provider, "HPDEMO");
        ASSERT_EQ(s.Send(ESC + "E"), 0u);
        if (*c.before) {
            ASSERT_EQ(s.Send(c.before), 0u);
        }
        EXPECT_EQ(s.Ask(ESC + c.inquiry), ESC + c.reply);
    }
}

TEST(SclInquiry, OldestErrorIsPoppedAndCommandsMaySplitAcrossWrites) {
    auto provider = Demo();
    Session s(provider, "HPDEMO");
    s.Send(ESC + "*a");
    s.Send("600R");                    // one command over two writes
    s.Send(ESC + "*q1Z");              // unknown group
    s.Send("stray");                   // text outside a command
    EXPECT_EQ(s.Value(10323), 600);
    // Only the unknown group and the stray text count; the split command raised no error. Inquiry
    // 261 then hands out the errors oldest first and gives -1 once none is left.
    EXPECT_EQ(s.Value(256), 2);
    EXPECT_EQ(s.Value(261), scanner::kSclUnknownCommand);
    EXPECT_EQ(s.Value(261), scanner::kSclFormatError);
    EXPECT_EQ(s.Value(261), -1);
    // Reset restores the defaults.
    s.Send(ESC + "E");
    EXPECT_EQ(s.Value(10323), 300);
}

TEST(SclGeometry, WindowIsClampedToTheBed) {
    scanner::SclState st;
    st.width = 4000;   // wider than the bed
    st.length = 5000;
    // From x 100 on a 2550-wide bed 2450 pixels remain; 2450 / 8 gives 306 whole bytes, or 2448
    // pixels.
    st.x = 100;
    auto g = scanner::ComputeGeometry(st, 2550, 4200);
    EXPECT_EQ(g.pixelsPerLine, 2448u);  // 2450 rounded down to whole bytes
    EXPECT_EQ(g.lines, 4200u);
    EXPECT_EQ(g.bytesPerLine, 306u);
}

TEST(ScannerConfig, EntriesBecomeDevices) {
    auto devices = scanner::ScannersFromConfig(
        {{"HPDEMO", "simulator"}, {"feed", "simulator:feeder=3;bed=900x900"},
         {"Scan2", "sane:hp:/dev/sg0;source=ADF;sane.mode=Gray"}, {"LPT9", "printer"}},
        {{"dpi", "150"}, {"fault", "jam:2, early-end:25,endless"}});
    // The printer entry is skipped, and names are put in upper case, so feed becomes FEED.
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].name, "HPDEMO");
    EXPECT_EQ(devices[0].options.at("dpi"), "150");
    EXPECT_EQ(devices[0].options.at("fault.jam"), "2");
    EXPECT_EQ(devices[0].options.at("fault.early-end"), "25");
    // A fault listed without a number gets the value 1.
    EXPECT_EQ(devices[0].options.at("fault.endless"), "1");
    EXPECT_EQ(devices[1].name, "FEED");
    EXPECT_EQ(devices[1].options.at("feeder"), "3");
    EXPECT_EQ(devices[2].kind, scanner::DeviceKind::Sane);
    // Only the first colon splits off the kind, so the device name keeps its own.
    EXPECT_EQ(devices[2].options.at("device"), "hp:/dev/sg0");
    EXPECT_EQ(devices[2].options.at("source"), "ADF");
    EXPECT_EQ(devices[2].options.at("sane.mode"), "Gray");
    // The shared dpi setting reaches the simulators but not a SANE device.
    EXPECT_EQ(devices[2].options.count("dpi"), 0u);
}
