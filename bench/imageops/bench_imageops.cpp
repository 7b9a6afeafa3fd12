// The viewer's image operations on a 300 dpi 24-bit US Letter page (2550 x
// 3300), ours against ImageMagick's convert and libvips' vips doing the same
// work: flip, rotate 90, grey scale, median 3x3, resize to 50 % and colour
// resolution to 8 bits (optimised palette, Floyd-Steinberg).
//
//   bench_imageops [--runs N] [--dir DIR]
// Ours is timed in this process on a fresh copy of the page for each run
// (the copy not counted).  The tools run as processes on a file in their own
// cheapest format (PPM for convert, .v for vips); the time of the same
// command without the operation (read and write only) is taken off, so the
// ratio compares the operation.  Times are the minimum wall time of the
// runs.  Peak memory: ours is the rise of the resident high-water mark
// during the operation; the tools' is their whole process' peak.
#include "imaging/l_lib.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kW = 2550, kH = 3300;
int gRuns = 3;
std::string gDir = "/tmp/bench_imageops";

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

long HighWaterKb()
{
    FILE *f = fopen("/proc/self/status", "r");
    char line[256];
    long kb = 0;
    while (f && fgets(line, sizeof line, f))
        if (!strncmp(line, "VmHWM:", 6)) kb = atol(line + 6);
    if (f) fclose(f);
    return kb;
}

void ResetHighWater()
{
    if (FILE *f = fopen("/proc/self/clear_refs", "w")) {
        fputs("5", f);
        fclose(f);
    }
}

// A scan-like page: soft gradients, fine noise and dark text-like bars.
void MakePage(IMGBITMAP *bmp)
{
    memset(bmp, 0, sizeof *bmp);
    L_CreateBitmap(bmp, TYPE_CONV, kW, kH, 24, ORDER_BGR, nullptr, 0);
    std::vector<L_UCHAR> row(size_t(kW) * 3);
    uint32_t seed = 12345;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            seed = seed * 1103515245 + 12345;
            int n = int((seed >> 16) & 15) - 8;
            bool ink = (y % 60) < 24 && (x % 37) < 22 && x > 200 && x < 2350;
            int base = ink ? 30 : 235;
            row[size_t(x) * 3 + 0] = L_UCHAR(std::clamp(base - x * 40 / kW + n, 0, 255));
            row[size_t(x) * 3 + 1] = L_UCHAR(std::clamp(base - y * 30 / kH + n, 0, 255));
            row[size_t(x) * 3 + 2] = L_UCHAR(std::clamp(base - (x + y) * 20 / (kW + kH) + n, 0, 255));
        }
        L_PutBitmapRow(bmp, row.data(), y, L_INT(row.size()));
    }
}

void WritePpm(const IMGBITMAP *bmp, const std::string &path)
{
    FILE *f = fopen(path.c_str(), "wb");
    fprintf(f, "P6\n%d %d\n255\n", kW, kH);
    std::vector<L_UCHAR> row(size_t(kW) * 3);
    for (int y = 0; y < kH; ++y) {
        L_GetBitmapRow(bmp, row.data(), y, L_INT(row.size()));
        for (int x = 0; x < kW; ++x) std::swap(row[size_t(x) * 3], row[size_t(x) * 3 + 2]);
        fwrite(row.data(), 1, row.size(), f);
    }
    fclose(f);
}

struct Run {
    double seconds;
    long peakKb;
};

Run Process(const std::vector<std::string> &argv)
{
    Run best = {1e9, 0};
    for (int i = 0; i < gRuns; ++i) {
        double t0 = Now();
        pid_t pid = fork();
        if (pid == 0) {
            std::vector<char *> a;
            for (const auto &s : argv) a.push_back(const_cast<char *>(s.c_str()));
            a.push_back(nullptr);
            freopen("/dev/null", "w", stderr);
            execvp(a[0], a.data());
            _exit(127);
        }
        int status = 0;
        struct rusage ru;
        wait4(pid, &status, 0, &ru);
        double t = Now() - t0;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            fprintf(stderr, "failed: %s ...\n", argv[0].c_str());
            return {-1, 0};
        }
        best.seconds = std::min(best.seconds, t);
        best.peakKb = std::max(best.peakKb, long(ru.ru_maxrss));
    }
    return best;
}

Run Ours(const IMGBITMAP *page, const std::function<L_INT(IMGBITMAP *)> &op)
{
    Run best = {1e9, 0};
    for (int i = 0; i < gRuns; ++i) {
        IMGBITMAP b;
        memset(&b, 0, sizeof b);
        L_CopyBitmap(&b, page);
        ResetHighWater();
        long before = HighWaterKb();
        double t0 = Now();
        L_INT rc = op(&b);
        double t = Now() - t0;
        long peak = HighWaterKb() - before;
        L_FreeBitmap(&b);
        if (rc != LSUCCESS) {
            fprintf(stderr, "our call failed: %d\n", rc);
            return {-1, 0};
        }
        best.seconds = std::min(best.seconds, t);
        best.peakKb = std::max(best.peakKb, peak);
    }
    return best;
}

}  // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (!strcmp(argv[i], "--runs")) gRuns = std::max(1, atoi(argv[++i]));
        else if (!strcmp(argv[i], "--dir")) gDir = argv[++i];
    }
    L_InitLib(0);
    std::string mk = "mkdir -p '" + gDir + "'";
    if (system(mk.c_str()) != 0) return 1;
    IMGBITMAP page;
    MakePage(&page);
    const std::string ppm = gDir + "/page.ppm", v = gDir + "/page.v";
    WritePpm(&page, ppm);
    if (Process({"vips", "copy", ppm, v}).seconds < 0) return 1;
    const double bitmapMb = double(page.lBytesPerLine) * kH / 1e6;

    struct Case {
        const char *name;
        std::function<L_INT(IMGBITMAP *)> ours;
        std::vector<std::string> im;    // convert's operation arguments
        std::vector<std::string> vips;  // vips operation and its arguments after in, out
        const char *vipsOut;            // vips output extension
    };
    const std::vector<Case> cases = {
        {"flip", [](IMGBITMAP *b) { return L_FlipBitmap(b); }, {"-flip"}, {"flip", "vertical"}, ".v"},
        {"rotate 90", [](IMGBITMAP *b) { return L_RotateBitmap(b, 90, 1); }, {"-rotate", "90"}, {"rot", "d90"}, ".v"},
        {"grey scale", [](IMGBITMAP *b) { return L_GrayScaleBitmap(b); }, {"-colorspace", "Gray"},
         {"colourspace", "b-w"}, ".v"},
        {"median 3", [](IMGBITMAP *b) { return L_MedianFilterBitmap(b, 3); }, {"-statistic", "Median", "3x3"},
         {"rank", "3", "3", "4"}, ".v"},
        {"resize 50%", [](IMGBITMAP *b) { return L_ResampleBitmap(b, kW / 2, kH / 2); }, {"-resize", "50%"},
         {"resize", "0.5"}, ".v"},
        {"8 bits, Floyd-Steinberg",
         [](IMGBITMAP *b) {
             b->lDitheringMethod = 1;
             return L_ColorResBitmap(b, b, 8, 2, nullptr, 0, nullptr, nullptr);
         },
         {"-dither", "FloydSteinberg", "-colors", "256"}, {}, ".png"},
    };

    Run imBase = Process({"convert", ppm, gDir + "/out.ppm"});
    Run vBase = Process({"vips", "copy", v, gDir + "/out.v"});
    // vips quantises only on a palette PNG save; its baseline is the same
    // save without the palette.
    Run vPngBase = Process({"vips", "pngsave", v, gDir + "/out.png", "--compression", "0"});
    printf("page %dx%d 24-bit, bitmap %.1f MB; runs %d (minimum wall time)\n", kW, kH, bitmapMb, gRuns);
    printf("read+write only: convert %.3f s, vips %.3f s (vips png %.3f s)\n\n", imBase.seconds, vBase.seconds,
           vPngBase.seconds);
    printf("%-26s %9s %9s %9s %8s %8s %10s %10s %10s\n", "operation", "ours s", "IM s", "vips s", "ours/IM",
           "ours/vips", "ours peak", "IM peak", "vips peak");
    for (const Case &c : cases) {
        Run o = Ours(&page, c.ours);
        std::vector<std::string> im = {"convert", ppm};
        im.insert(im.end(), c.im.begin(), c.im.end());
        im.push_back(gDir + "/out.ppm");
        Run r = Process(im);
        Run vr;
        double vbase;
        if (!c.vips.empty()) {
            std::vector<std::string> va = {"vips", c.vips[0], v, gDir + "/out" + c.vipsOut};
            va.insert(va.end(), c.vips.begin() + 1, c.vips.end());
            vr = Process(va);
            vbase = vBase.seconds;
        } else {
            vr = Process({"vips", "pngsave", v, gDir + "/out.png", "--compression", "0", "--palette", "--dither", "1"});
            vbase = vPngBase.seconds;
        }
        double imOp = std::max(1e-4, r.seconds - imBase.seconds), vOp = std::max(1e-4, vr.seconds - vbase);
        printf("%-26s %9.3f %9.3f %9.3f %8.2f %8.2f %7.1f MB %7.1f MB %7.1f MB\n", c.name, o.seconds, imOp, vOp,
               o.seconds / imOp, o.seconds / vOp, o.peakKb / 1024.0, r.peakKb / 1024.0, vr.peakKb / 1024.0);
    }
    printf("\nGoals: ours/IM <= 0.5, ours/vips <= 2, ours peak <= 2 x %.1f MB = %.1f MB\n", bitmapMb, 2 * bitmapMb);
    L_FreeBitmap(&page);
    return 0;
}
