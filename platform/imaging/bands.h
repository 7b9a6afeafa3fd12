// Bands of rows: a long image operation splits its rows into a few bands and
// runs them on threads at once.  Every band reads the same input and writes
// only its own rows, so the bytes come out the same whatever the number of
// threads.  The caller waits for all bands: an operation still returns only
// when it is done, on the thread that called it.
#pragma once

#include "imaging/l_lib.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace imaging {

// Rows first .. end - 1.
struct RowBand {
    L_INT first = 0, end = 0;
};

// Below this much work (rows x bytes per row) a band is not worth a thread.
constexpr size_t kMinBandBytes = size_t(512) << 10;

// The bands for `rows` rows of `bytesPerRow` bytes of work each, top to
// bottom, together covering every row once: a single band when one thread
// is set or the work is too small to share, else up to BandThreads() bands
// of nearly equal height, each of at least the minimum work.  No rows: none.
std::vector<RowBand> SplitRows(L_INT rows, size_t bytesPerRow);

// Runs work(i, bands[i]) for every band: band 0 on the calling thread, the
// others on threads of their own; returns when every band has ended.  A band
// whose thread cannot be started runs on the calling thread, so this cannot
// fail.  work must not throw, and must get everything that can fail
// (memory) ready before the first band starts.
void RunBands(const std::vector<RowBand> &bands, const std::function<void(size_t, RowBand)> &work);

// SplitRows and RunBands in one, for work that needs nothing per band.
void ForEachBand(L_INT rows, size_t bytesPerRow, const std::function<void(RowBand)> &work);

// The threads a long operation may use: QM_IMAGING_THREADS when set (1 runs
// everything on the calling thread), else the processors, at most 8.
int BandThreads();

// For tests and benchmarks: threads (0 = the default above) and the
// smallest work worth a band (0 splits any image down to one row a band).
void SetBandThreads(int threads, size_t minBandBytes = kMinBandBytes);
// The smallest work worth a band, as set.
size_t MinBandBytes();

}  // namespace imaging
