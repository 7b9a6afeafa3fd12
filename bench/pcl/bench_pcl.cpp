// The PCL page writer on a 600 dpi US Letter text page and a halftoned
// photo page: throughput in MB/s of raster read, output size; then the same
// pages written by this program as a process of its own and by ImageMagick's
// `convert`, whole process against whole process.
//
//   bench_pcl [benchmark flags] [--no-compare]
//   bench_pcl --write PAGE.pbm OUT.pcl DPI
#include "pages.h"
#include "pcl_decoder.h"

#include "copier/job.h"
#include "copier/pclwrite.h"
#include "copier/scan.h"
#include "dos/dos.h"
#include "imaging/l_lib.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

const BenchPage &TextPage()
{
    static const BenchPage p = MakeTextPage();
    return p;
}

const BenchPage &PhotoPage()
{
    static const BenchPage p = MakePhotoPage();
    return p;
}

// The page as the scan bitmap the page writer reads.
struct ScanBitmap {
    IMGBITMAP bm{};
    explicit ScanBitmap(const BenchPage &p)
    {
        L_CreateBitmap(&bm, TYPE_CONV, (L_INT)p.cbLine * 8, (L_INT)p.cRows, 1, ORDER_RGB, nullptr, 0);
        for (size_t r = 0; r < p.cRows; r++)
            L_PutBitmapRow(&bm, p.Row(r), (L_INT)r, (L_INT)p.cbLine);
    }
    ~ScanBitmap() { L_FreeBitmap(&bm); }
};

JOBATTR PageJob(const BenchPage &p, USHORT usRes)
{
    JOBATTR ja{};
    ja.cbLine = ja.cbPixelLine = (USHORT)p.cbLine;
    ja.cLines = (USHORT)p.cRows;
    ja.usResX = ja.usResY = usRes;
    ja.usScaleX = 50;
    ja.cCopies = 1;
    ja.cPages = 1;
    ja.chOutput = JOBOUT_FILE;
    return ja;
}

std::string ReadFile(const std::string &name)
{
    std::ifstream f(name, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The whole page writer: bitmap rows in, page file out.
void BM_WritePclPage(benchmark::State &state, const BenchPage &(*page)(), USHORT usRes)
{
    const BenchPage &p = page();
    ScanBitmap scan(p);
    pScanBitmap = &scan.bm;
    JOBATTR ja = PageJob(p, usRes);
    for (auto _ : state) {
        if (WritePclPage(&ja, "bench_pcl_page.pcl") != 0) {
            state.SkipWithError("WritePclPage failed");
            break;
        }
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)(p.cbLine * p.cRows));
    state.counters["out_bytes"] = (double)ReadFile("bench_pcl_page.pcl").size();
    pScanBitmap = nullptr;
}

// The row encoder alone, rows from memory.
void BM_RowEncoder(benchmark::State &state, const BenchPage &(*page)(), LONG lRes)
{
    const BenchPage &p = page();
    HFILE hf = 0;
    ULONG ulAction;
    DosOpen("bench_pcl_rows.pcl", &hf, &ulAction, 0, FILE_NORMAL,
            OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS, OPEN_ACCESS_WRITEONLY, nullptr);
    ULONG cbOut = 0;
    for (auto _ : state) {
        ULONG ibStart = 0;
        DosSetFilePtr(hf, 0, FILE_CURRENT, &ibStart);
        for (size_t r = 0; r < p.cRows; r++) {
            PCLRASTER d = {p.Row(r), hf, (LONG)p.cRows, (LONG)p.cbLine * 8, 0, 0, lRes, 0};
            benchmark::DoNotOptimize(WritePclRasterRow(&d));
        }
        ULONG ibEnd = 0;
        DosSetFilePtr(hf, 0, FILE_CURRENT, &ibEnd);
        cbOut = ibEnd - ibStart;
        DosSetFilePtr(hf, 0, FILE_BEGIN, &ibEnd);
    }
    DosClose(hf);
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)(p.cbLine * p.cRows));
    state.counters["out_bytes"] = cbOut;
}

BENCHMARK_CAPTURE(BM_WritePclPage, text_600dpi, TextPage, 600)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WritePclPage, photo_600dpi, PhotoPage, 600)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RowEncoder, text_600dpi, TextPage, 600)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RowEncoder, photo_600dpi, PhotoPage, 600)->Unit(benchmark::kMillisecond);
// The same bits taken as 300 dpi rows: method 3 is tried on every row.
BENCHMARK_CAPTURE(BM_RowEncoder, text_as_300dpi, TextPage, 300)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RowEncoder, photo_as_300dpi, PhotoPage, 300)->Unit(benchmark::kMillisecond);

void WritePbm(const BenchPage &p, const std::string &name)
{
    FILE *f = fopen(name.c_str(), "wb");
    fprintf(f, "P4\n%zu %zu\n", p.cbLine * 8, p.cRows);
    fwrite(p.bits.data(), 1, p.bits.size(), f);
    fclose(f);
}

// A PBM (P4) page as the scan bitmap the page writer reads; false when it is
// not one.
bool ReadPbm(const std::string &name, BenchPage *p)
{
    std::string bytes = ReadFile(name);
    int w = 0, h = 0, n = 0;
    if (sscanf(bytes.c_str(), "P4 %d %d%n", &w, &h, &n) != 2 || w <= 0 || h <= 0 || w % 8)
        return false;
    p->cbLine = size_t(w) / 8;
    p->cRows = size_t(h);
    size_t start = size_t(n) + 1;
    if (bytes.size() < start + p->cbLine * p->cRows)
        return false;
    p->bits.assign(bytes.begin() + long(start), bytes.begin() + long(start + p->cbLine * p->cRows));
    return true;
}

// bench_pcl --write PBM OUT DPI: our page writer as a process of its own, to
// be timed the way `convert` is.
int WriteOne(const char *pszPbm, const char *pszOut, const char *pszRes)
{
    BenchPage p{0, 0, {}};
    if (!ReadPbm(pszPbm, &p)) {
        fprintf(stderr, "bench_pcl: %s is no P4 page\n", pszPbm);
        return 2;
    }
    ScanBitmap scan(p);
    pScanBitmap = &scan.bm;
    JOBATTR ja = PageJob(p, (USHORT)atoi(pszRes));
    int rc = WritePclPage(&ja, pszOut) == 0 ? 0 : 1;
    pScanBitmap = nullptr;
    return rc;
}

struct Times {
    double min = 0, median = 0;
};

// Runs a whole process cRuns times: user + system CPU of the child, min and median.
Times CpuOf(const std::string &cmd, int cRuns, bool *ok)
{
    std::vector<double> t;
    *ok = true;
    for (int i = 0; i < cRuns; i++) {
        struct rusage before, after;
        getrusage(RUSAGE_CHILDREN, &before);
        *ok = std::system(cmd.c_str()) == 0 && *ok;
        getrusage(RUSAGE_CHILDREN, &after);
        auto sec = [](const timeval &tv) { return double(tv.tv_sec) + double(tv.tv_usec) / 1e6; };
        t.push_back(sec(after.ru_utime) - sec(before.ru_utime) + sec(after.ru_stime) - sec(before.ru_stime));
    }
    std::sort(t.begin(), t.end());
    return {t.front(), t[t.size() / 2]};
}

bool SameRaster(const std::string &pcl, const BenchPage &p, bool strict, std::string *methods)
{
    PclDocument d = DecodePcl(pcl, strict);
    if (!d.error.empty() || d.sheets.size() != 1 || d.sheets[0].rows.size() != p.cRows)
        return false;
    for (size_t r = 0; r < p.cRows; r++)
        if (memcmp(d.sheets[0].rows[r].data(), p.Row(r), p.cbLine) != 0)
            return false;
    methods->clear();
    for (int m : {0, 2, 3})
        if (d.methodsUsed[m])
            *methods += (methods->empty() ? "" : "+") + std::to_string(m);
    return true;
}

// Whole process against whole process on the same page: ours (this program
// with --write) and ImageMagick's `convert`, each output decoded and compared
// with the page before anything is timed.  ImageMagick's writer always uses
// delta-row compression (method 3); ours chooses by cost among 0, 2 and 3,
// and at 600 dpi never tries 3, so the 300 dpi rows are the like-with-like
// case and the 600 dpi rows show what each does at full resolution.
int Compare(const char *pszSelf)
{
    const char *pszConvert = access("/usr/bin/convert", X_OK) == 0 ? "/usr/bin/convert" : "convert";
    struct Item {
        const char *name;
        const BenchPage &page;
        int dpi;
    } items[] = {{"text", TextPage(), 300}, {"photo", PhotoPage(), 300},
                 {"text", TextPage(), 600}, {"photo", PhotoPage(), 600}};
    const int cRuns = 5;
    printf("\nWhole process against whole process, CPU seconds (user + system), min / median of %d runs\n", cRuns);
    printf("%-6s %4s | %7s %7s %10s %6s | %7s %7s %10s %6s | %9s %6s\n", "page", "dpi", "ours", "median", "bytes",
           "method", "IM", "median", "bytes", "method", "ours/IM", "size");
    int failed = 0;
    for (const Item &it : items) {
        const BenchPage &p = it.page;
        std::string pbm = std::string("bench_pcl_") + it.name + ".pbm";
        WritePbm(p, pbm);
        char szOurs[512], szIm[512];
        snprintf(szOurs, sizeof szOurs, "'%s' --write %s bench_pcl_ours.pcl %d", pszSelf, pbm.c_str(), it.dpi);
        snprintf(szIm, sizeof szIm, "%s -density %d %s pcl:bench_pcl_im.pcl", pszConvert, it.dpi, pbm.c_str());
        std::string mOurs, mIm;
        bool okOurs = std::system(szOurs) == 0 && SameRaster(ReadFile("bench_pcl_ours.pcl"), p, true, &mOurs);
        bool okIm = std::system(szIm) == 0 && SameRaster(ReadFile("bench_pcl_im.pcl"), p, false, &mIm);
        if (!okOurs || !okIm) {
            printf("%-6s %4d | output check failed: ours %s, ImageMagick %s\n", it.name, it.dpi, okOurs ? "ok" : "BAD",
                   okIm ? "ok" : "BAD");
            failed++;
            continue;
        }
        Times tOurs = CpuOf(szOurs, cRuns, &okOurs), tIm = CpuOf(szIm, cRuns, &okIm);
        size_t cbOurs = ReadFile("bench_pcl_ours.pcl").size(), cbIm = ReadFile("bench_pcl_im.pcl").size();
        printf("%-6s %4d | %7.3f %7.3f %10zu %6s | %7.3f %7.3f %10zu %6s | %8.3fx %5.2fx\n", it.name, it.dpi,
               tOurs.min, tOurs.median, cbOurs, mOurs.c_str(), tIm.min, tIm.median, cbIm, mIm.c_str(),
               tIm.min > 0 ? tOurs.min / tIm.min : 0.0, (double)cbOurs / (double)cbIm);
        if (!okOurs || !okIm)
            failed++;
    }
    for (const char *f : {"bench_pcl_text.pbm", "bench_pcl_photo.pbm", "bench_pcl_im.pcl", "bench_pcl_ours.pcl",
                          "bench_pcl_page.pcl", "bench_pcl_rows.pcl"})
        remove(f);
    return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && strcmp(argv[1], "--write") == 0)
        return WriteOne(argv[2], argv[3], argv[4]);
    bool fCompare = true;
    for (int i = 1; i < argc; i++)
        if (strcmp(argv[i], "--no-compare") == 0) {
            fCompare = false;
            for (int k = i; k < argc - 1; k++)
                argv[k] = argv[k + 1];
            argc--;
            break;
        }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return fCompare ? Compare(argv[0]) : 0;
}
