// Bands of rows: every row in exactly one band, every band run once, on
// threads of their own when more than one is set.
#include "imaging/bands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

struct ThreadsSet {
    ThreadsSet(int n, size_t minBytes) { imaging::SetBandThreads(n, minBytes); }
    ~ThreadsSet() { imaging::SetBandThreads(0); }
};

}  // namespace

TEST(ImagingBands, SplitCoversEveryRowOnce)
{
    struct Case {
        int threads;
        size_t minBytes;
        L_INT rows;
        size_t rowBytes;
        size_t bands;
    };
    const Case cases[] = {
        {1, 0, 3300, 7650, 1},                        // one thread: one band
        {4, 0, 3300, 7650, 4},                        //
        {4, 0, 3, 7650, 3},                           // never more bands than rows
        {4, 0, 0, 7650, 0},                           // no rows, no band
        {8, imaging::kMinBandBytes, 100, 100, 1},     // too little work to share
        {8, imaging::kMinBandBytes, 3300, 7650, 8},   // a colour page
        {8, size_t(10) << 20, 3300, 7650, 2},         // 25 MB of work in bands of 10 MB at least
        {3, 0, 10, 1, 3},                             // 4, 3, 3 rows or so
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.threads) + " threads, " + std::to_string(c.rows) + " rows");
        ThreadsSet set(c.threads, c.minBytes);
        EXPECT_EQ(imaging::BandThreads(), c.threads);
        auto bands = imaging::SplitRows(c.rows, c.rowBytes);
        ASSERT_EQ(bands.size(), c.bands);
        L_INT next = 0;
        for (const imaging::RowBand &b : bands) {
            EXPECT_EQ(b.first, next);
            EXPECT_GT(b.end, b.first);
            EXPECT_LE(b.end - b.first, c.rows / L_INT(c.bands) + 1);
            next = b.end;
        }
        if (c.bands) {
            EXPECT_EQ(next, c.rows);
        }
    }
}

TEST(ImagingBands, EveryBandRunsOnceOnItsOwnThread)
{
    ThreadsSet set(4, 0);
    auto bands = imaging::SplitRows(1000, 1);
    ASSERT_EQ(bands.size(), 4u);
    std::vector<std::atomic<int>> rowsDone(1000);
    std::mutex lock;
    std::set<std::thread::id> ids;
    std::vector<int> seen(4, 0);
    const std::thread::id caller = std::this_thread::get_id();
    bool firstOnCaller = false;
    imaging::RunBands(bands, [&](size_t i, imaging::RowBand b) {
        for (L_INT y = b.first; y < b.end; ++y) rowsDone[size_t(y)]++;
        std::lock_guard<std::mutex> g(lock);
        ids.insert(std::this_thread::get_id());
        seen[i]++;
        EXPECT_EQ(b.first, bands[i].first);
        if (i == 0) firstOnCaller = std::this_thread::get_id() == caller;
    });
    for (auto &r : rowsDone) EXPECT_EQ(r.load(), 1);
    EXPECT_EQ(seen, (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(ids.size(), 4u);
    EXPECT_TRUE(firstOnCaller);

    // One thread: everything on the caller.
    ThreadsSet one(1, 0);
    ids.clear();
    imaging::ForEachBand(1000, 1, [&](imaging::RowBand b) {
        EXPECT_EQ(b.first, 0);
        EXPECT_EQ(b.end, 1000);
        ids.insert(std::this_thread::get_id());
    });
    EXPECT_EQ(ids, (std::set<std::thread::id>{caller}));
}
