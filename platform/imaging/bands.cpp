/*
 * Cuts a range of rows into contiguous bands and works on them in parallel, the calling thread
 * taking the first. SplitRows sets the number of bands from the amount of work and the thread
 * limit, and RunBands returns after the last band is finished.
 */
#include "imaging/bands.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

namespace imaging {

namespace {

constexpr int kMaxThreads = 8;

std::atomic<int> gThreads{0};
std::atomic<size_t> gMinBandBytes{kMinBandBytes};

int DefaultThreads()
{
    // The environment is read once, at first use; later changes to it have no effect.
    static const int n = [] {
        if (const char *env = std::getenv("QM_IMAGING_THREADS")) {
            int v = std::atoi(env);
            if (v >= 1) return std::min(v, 64);
        }
        int hw = int(std::thread::hardware_concurrency());
        // hardware_concurrency may return 0 when the count is unknown, hence the lower bound of 1.
        return std::clamp(hw, 1, kMaxThreads);
    }();
    return n;
}

}  // namespace

int BandThreads()
{
    int n = gThreads.load(std::memory_order_relaxed);
    return n > 0 ? n : DefaultThreads();
}

void SetBandThreads(int threads, size_t minBandBytes)
{
    // Zero or less brings back the default count.
    gThreads.store(std::max(threads, 0), std::memory_order_relaxed);
    gMinBandBytes.store(minBandBytes, std::memory_order_relaxed);
}

size_t MinBandBytes()
{
    return gMinBandBytes.load(std::memory_order_relaxed);
}

std::vector<RowBand> SplitRows(L_INT rows, size_t bytesPerRow)
{
    std::vector<RowBand> bands;
    if (rows <= 0) return bands;
    size_t minBytes = MinBandBytes();
    uint64_t work = uint64_t(rows) * std::max<size_t>(bytesPerRow, 1);
    uint64_t byWork = minBytes ? work / minBytes : uint64_t(rows);
    // With 100 rows of 1000 bytes and a minimum of 30000, byWork is 3, so at most three bands are
    // made.
    L_INT n = L_INT(std::min<uint64_t>({uint64_t(BandThreads()), uint64_t(rows), std::max<uint64_t>(byWork, 1)}));
    bands.reserve(size_t(n));
    // Each band starts where the last ended: 10 rows in 3 bands give 0-3, 3-6 and 6-10.
    for (L_INT i = 0; i < n; ++i)
        bands.push_back({L_INT(int64_t(rows) * i / n), L_INT(int64_t(rows) * (i + 1) / n)});
    return bands;
}

void RunBands(const std::vector<RowBand> &bands, const std::function<void(size_t, RowBand)> &work)
{
    if (bands.empty()) return;
    std::vector<std::thread> threads;
    size_t started = 0;
    try {
        threads.reserve(bands.size() - 1);
        for (size_t i = 1; i < bands.size(); ++i, ++started) {
            RowBand b = bands[i];
            threads.emplace_back([&work, i, b] { work(i, b); });
        }
    } catch (...) {
        // No thread (or no memory for one): the rest run here.
    }
    work(0, bands[0]);
    // started counts the threads that really began, so this picks up at the first band without
    // one.
    for (size_t i = started + 1; i < bands.size(); ++i) work(i, bands[i]);
    for (std::thread &t : threads) t.join();
}

void ForEachBand(L_INT rows, size_t bytesPerRow, const std::function<void(RowBand)> &work)
{
    RunBands(SplitRows(rows, bytesPerRow), [&work](size_t, RowBand b) { work(b); });
}

}  // namespace imaging
