// The PCL page writer on a 600 dpi US Letter text page and a halftoned
// photo page: throughput in MB/s of raster read, output size; then the same
// pages through ImageMagick's PCL writer (a whole `convert` process each),
// timed in the same run.
//
//   bench_pcl [benchmark flags] [--no-compare]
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

double SecondsOf(const std::function<bool()> &run, int cRuns, bool *ok)
{
    double best = 1e9;
    *ok = true;
    for (int i = 0; i < cRuns; i++) {
        auto t0 = std::chrono::steady_clock::now();
        *ok = run() && *ok;
        auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    return best;
}

bool SameRaster(const std::string &pcl, const BenchPage &p, bool strict)
{
    PclDocument d = DecodePcl(pcl, strict);
    if (!d.error.empty() || d.sheets.size() != 1 || d.sheets[0].rows.size() != p.cRows)
        return false;
    for (size_t r = 0; r < p.cRows; r++)
        if (memcmp(d.sheets[0].rows[r].data(), p.Row(r), p.cbLine) != 0)
            return false;
    return true;
}

void Compare()
{
    struct Item {
        const char *name;
        const BenchPage &page;
    } items[] = {{"text", TextPage()}, {"photo", PhotoPage()}};
    printf("\nWhole-page comparison (best of runs; ImageMagick = one `convert` process per page)\n");
    printf("%-6s %10s | %9s %9s %11s %7s | %9s %11s %7s | %7s %6s\n", "page", "raster", "ours ms", "MB/s",
           "ours bytes", "ok", "IM ms", "IM bytes", "ok", "speedup", "size");
    WritePbm(BenchPage{1, 1, {0}}, "bench_pcl_tiny.pbm");
    bool ok;
    double tStartup = SecondsOf([] { return std::system("convert bench_pcl_tiny.pbm pcl:bench_pcl_tiny.pcl") == 0; }, 3, &ok);
    for (const Item &it : items) {
        const BenchPage &p = it.page;
        double cbRaster = (double)(p.cbLine * p.cRows);
        ScanBitmap scan(p);
        pScanBitmap = &scan.bm;
        JOBATTR ja = PageJob(p, 600);
        bool okOurs;
        double tOurs = SecondsOf([&] { return WritePclPage(&ja, "bench_pcl_cmp.pcl") == 0; }, 5, &okOurs);
        pScanBitmap = nullptr;
        std::string ours = ReadFile("bench_pcl_cmp.pcl");
        okOurs = okOurs && SameRaster(ours, p, true);

        std::string pbm = std::string("bench_pcl_") + it.name + ".pbm";
        WritePbm(p, pbm);
        std::string cmd = "convert -density 600 " + pbm + " pcl:bench_pcl_im.pcl";
        bool okIm;
        double tIm = SecondsOf([&] { return std::system(cmd.c_str()) == 0; }, 3, &okIm);
        std::string im = ReadFile("bench_pcl_im.pcl");
        okIm = okIm && SameRaster(im, p, false);
        printf("%-6s %10.0f | %9.2f %9.0f %11zu %7s | %9.1f %11zu %7s | %6.0fx %5.2fx\n", it.name, cbRaster,
               tOurs * 1e3, cbRaster / tOurs / 1e6, ours.size(), okOurs ? "decoded" : "BAD", tIm * 1e3, im.size(),
               okIm ? "decoded" : "BAD", tIm / tOurs, (double)ours.size() / (double)im.size());
    }
    printf("ImageMagick start-up alone (1 x 1 page): %.1f ms\n", tStartup * 1e3);
    for (const char *f : {"bench_pcl_tiny.pbm", "bench_pcl_tiny.pcl", "bench_pcl_text.pbm", "bench_pcl_photo.pbm",
                          "bench_pcl_im.pcl", "bench_pcl_cmp.pcl", "bench_pcl_page.pcl", "bench_pcl_rows.pcl"})
        remove(f);
}

}  // namespace

int main(int argc, char **argv)
{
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
    if (fCompare)
        Compare();
    return 0;
}
