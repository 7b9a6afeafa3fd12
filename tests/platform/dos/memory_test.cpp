/*
 * Tests the memory calls and the sub-allocator that hands out blocks from one shared pool. The
 * threaded test keeps its own map of live blocks as a model and compares each block it receives
 * with it. The misuse test is a sequence in which later calls rely on refused ones having changed
 * nothing.
 */
#include "fixture.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr ULONG kPool = 800000;

// Uses EXPECT because the return inside ASSERT isn't allowed in a constructor or destructor. The
// sub-allocator must be detached before the memory under it is freed.
struct Pool {
    PVOID base = nullptr;
    Pool()
    {
        EXPECT_EQ(DosAllocSharedMem(&base, nullptr, kPool, fALLOCSHR), (APIRET)NO_ERROR);
        EXPECT_EQ(DosSubSetMem(base, DOSSUB_INIT | DOSSUB_SERIALIZE, kPool), (APIRET)NO_ERROR);
    }
    ~Pool()
    {
        EXPECT_EQ(DosSubUnsetMem(base), (APIRET)NO_ERROR);
        EXPECT_EQ(DosFreeMem(base), (APIRET)NO_ERROR);
    }
};

TEST(Memory, SubAllocatorFromSeveralThreadsStaysInsideAndNeverOverlaps)
{
    Pool pool;
    std::mutex m;
    std::map<uintptr_t, size_t> live;  // every block handed out, checked for overlap
    auto claim = [&](void *p, size_t cb) {
        std::lock_guard<std::mutex> lock(m);
        uintptr_t a = (uintptr_t)p, base = (uintptr_t)pool.base;
        EXPECT_GE(a, base);
        EXPECT_LE(a + cb, base + kPool);
        // The live blocks don't overlap one another, so checking the two neighbours is enough.
        // With a live block of 50 bytes at 100, a new one at 140 fails the second check, since 150
        // is above 140.
        auto next = live.lower_bound(a);
        if (next != live.end()) {
            EXPECT_LE(a + cb, next->first);
        }
        if (next != live.begin()) {
            EXPECT_LE(std::prev(next)->first + std::prev(next)->second, a);
        }
        live[a] = cb;
    };
    auto release = [&](void *p) {
        std::lock_guard<std::mutex> lock(m);
        live.erase((uintptr_t)p);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // The seed is the thread number, so a thread draws the same numbers in every run,
            // though the interleaving still varies.
            std::mt19937 rng(t);
            std::vector<std::pair<void *, ULONG>> mine;
            for (int i = 0; i < 3000; ++i) {
                // Two draws in three allocate. Over 3000 rounds that would leave about 1000 blocks
                // of some 1500 bytes per thread, more than the pool holds, so running out of
                // memory is an expected result.
                if (mine.empty() || rng() % 3) {
                    ULONG cb = 1 + rng() % 3000;
                    void *p = nullptr;
                    APIRET rc = DosSubAllocMem(pool.base, &p, cb);
                    if (rc == ERROR_DOSSUB_NOMEM)
                        continue;
                    ASSERT_EQ(rc, (APIRET)NO_ERROR);
                    claim(p, cb);
                    std::memset(p, t, cb);
                    mine.emplace_back(p, cb);
                } else {
                    size_t k = rng() % mine.size();
                    auto [p, cb] = mine[k];
                    // The block was filled with the thread's number, so a different byte means
                    // that something else wrote into it.
                    for (ULONG j = 0; j < cb; ++j)
                        ASSERT_EQ(((BYTE *)p)[j], (BYTE)t);
                    // The model must forget the block before the allocator gets it back. In the
                    // other order another thread could receive the same address and claim it while
                    // the old entry is still there.
                    release(p);
                    ASSERT_EQ(DosSubFreeMem(pool.base, p, cb), (APIRET)NO_ERROR);
                    mine.erase(mine.begin() + (long)k);
                }
            }
            for (auto [p, cb] : mine) {
                release(p);
                ASSERT_EQ(DosSubFreeMem(pool.base, p, cb), (APIRET)NO_ERROR);
            }
        });
    for (auto &th : threads)
        th.join();
    // Everything freed and coalesced: the whole pool comes back in one piece.
    void *all = nullptr;
    // This also shows that no bookkeeping takes room inside the pool, since a request for all
    // kPool bytes must fit.
    ASSERT_EQ(DosSubAllocMem(pool.base, &all, kPool), (APIRET)NO_ERROR);
    EXPECT_EQ(all, pool.base);
    void *more = nullptr;
    EXPECT_EQ(DosSubAllocMem(pool.base, &more, 8), (APIRET)ERROR_DOSSUB_NOMEM);
    EXPECT_EQ(DosSubFreeMem(pool.base, all, kPool), (APIRET)NO_ERROR);
}

TEST(Memory, MisuseIsRefused)
{
    Pool pool;
    void *p = nullptr;
    EXPECT_EQ(DosSubAllocMem(pool.base, &p, kPool + 1), (APIRET)ERROR_DOSSUB_NOMEM);
    ASSERT_EQ(DosSubAllocMem(pool.base, &p, 100), (APIRET)NO_ERROR);
    // The range lies wholly inside the block, but a free has to name the block's start.
    EXPECT_EQ(DosSubFreeMem(pool.base, (BYTE *)p + 8, 92), (APIRET)ERROR_DOSSUB_OVERLAP);
    EXPECT_EQ(DosSubFreeMem(pool.base, p, 300), (APIRET)ERROR_DOSSUB_BADSIZE);
    EXPECT_EQ(DosSubFreeMem(pool.base, p, 100), (APIRET)NO_ERROR);
    // The block is already free, so a second free of the same range is refused.
    EXPECT_EQ(DosSubFreeMem(pool.base, p, 100), (APIRET)ERROR_DOSSUB_OVERLAP);
    EXPECT_EQ(DosSubAllocMem(pool.base, &p, 0), (APIRET)ERROR_DOSSUB_BADSIZE);

    int local = 0;
    EXPECT_EQ(DosSubSetMem(&local, DOSSUB_INIT, 64), (APIRET)ERROR_INVALID_PARAMETER);
    PVOID small = nullptr;
    ASSERT_EQ(DosAllocMem(&small, 4096, fALLOC), (APIRET)NO_ERROR);
    EXPECT_EQ(DosSubSetMem(small, DOSSUB_INIT, 8192), (APIRET)ERROR_DOSSUB_BADSIZE);
    EXPECT_EQ(DosFreeMem((BYTE *)small + 16), (APIRET)ERROR_INVALID_ADDRESS);
    EXPECT_EQ(DosFreeMem(small), (APIRET)NO_ERROR);
    EXPECT_EQ(DosFreeMem(small), (APIRET)ERROR_INVALID_ADDRESS);

    ULONG cb = 0x10000, flags = 0;
    ASSERT_EQ(DosQueryMem(pool.base, &cb, &flags), (APIRET)NO_ERROR);
    // The requested 65536 bytes lie within the 800000 of the pool, so the length comes back uncut.
    EXPECT_EQ(cb, 0x10000u);
    EXPECT_EQ(flags & (PAG_BASE | PAG_SHARED | PAG_COMMIT), (ULONG)(PAG_BASE | PAG_SHARED | PAG_COMMIT));
}

TEST(Memory, StartUpFailuresCanBeInjected)
{
    PVOID p = nullptr;
    dos::test::InjectFailure("DosAllocSharedMem", ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(DosAllocSharedMem(&p, nullptr, kPool, fALLOCSHR), (APIRET)ERROR_NOT_ENOUGH_MEMORY);
    // An injected failure is used up by one call, so the same call now succeeds.
    ASSERT_EQ(DosAllocSharedMem(&p, nullptr, kPool, fALLOCSHR), (APIRET)NO_ERROR);
    dos::test::InjectFailure("DosSubSetMem", ERROR_DOSSUB_BADSIZE);
    EXPECT_EQ(DosSubSetMem(p, DOSSUB_INIT, kPool), (APIRET)ERROR_DOSSUB_BADSIZE);
    dos::test::InjectFailure("DosFreeMem", ERROR_INVALID_ADDRESS);
    EXPECT_EQ(DosFreeMem(p), (APIRET)ERROR_INVALID_ADDRESS);
    // The injected failure left the memory allocated, so this real free still finds it.
    EXPECT_EQ(DosFreeMem(p), (APIRET)NO_ERROR);
}

}  // namespace
