// The simulator at full speed: ten Letter pages, read as the copier reads
// them (ten lines per read), in MB/s.
#include "scanner/scanner.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Measures simulated scanning by driving the device with escape sequences, as a host program
// would. Each iteration opens the device, sends the settings, asks for the line length through
// Inquire, then reads ten pages and closes. Inquire takes the number that follows the first eight
// bytes of a reply, and gives 0 for a reply no longer than that.
long Inquire(dos::Device &dev, const std::string &cmd) {
    ULONG n = 0;
    dev.Write(cmd.data(), ULONG(cmd.size()), &n);
    char reply[24] = {};
    dev.Read(reply, sizeof reply, &n);
    return n > 8 ? std::atol(reply + 8) : 0;
}

void ScanTenLetterPages(benchmark::State &state, int type, int bits, int dpi) {
    auto provider = scanner::MakeScannerProvider(scanner::DefaultScannerConfig());
    const std::string esc = "\x1b";
    const std::vector<std::string> setup = {
        esc + "E", esc + "*a" + std::to_string(type) + "T", esc + "*a" + std::to_string(bits) + "G",
        esc + "*f3300Q", esc + "*f2550P", esc + "*a" + std::to_string(dpi) + "R",
        esc + "*a" + std::to_string(dpi) + "S", esc + "*u0E", esc + "*a100e100F", esc + "*a1I"};
    int64_t bytes = 0;
    for (auto _ : state) {
        APIRET rc = 0;
        auto dev = provider("HPDEMO", &rc);
        // SkipWithError does not leave the loop by itself, so the return is needed before dev is
        // used.
        if (!dev) {
            state.SkipWithError("HPDEMO does not open");
            return;
        }
        ULONG n = 0;
        for (const auto &c : setup) dev->Write(c.data(), ULONG(c.size()), &n);
        const long lines = Inquire(*dev, esc + "*s1026E");
        // Asked after the set-up has been sent, because the line length depends on the data type,
        // width and resolution; the buffer then holds ten lines.
        const long bpl = Inquire(*dev, esc + "*s1025E");
        std::vector<unsigned char> chunk(size_t(bpl) * 10);
        for (int page = 0; page < 10; ++page) {
            const std::string start = esc + "*f0S";
            dev->Write(start.data(), ULONG(start.size()), &n);
            // A read of zero bytes marks the end of the page, so the last pass adds nothing to
            // bytes.
            do {
                dev->Read(chunk.data(), ULONG(chunk.size()), &n);
                bytes += n;
            } while (n);
            benchmark::DoNotOptimize(chunk.data());
        }
        (void)lines;
        dev->Close();
    }
    // The total covers all iterations, and the time it is divided by includes opening and set-up.
    state.SetBytesProcessed(bytes);
}

}  // namespace

BENCHMARK_CAPTURE(ScanTenLetterPages, bw_600dpi, 0, 1, 600)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ScanTenLetterPages, colour_300dpi, 5, 24, 300)->Unit(benchmark::kMillisecond);
