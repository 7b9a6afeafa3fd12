// Save and load of a 600 dpi Letter page through the imaging layer, and a
// whole-process comparison with ImageMagick's convert doing the same.
//   bench_imaging [google benchmark flags]   the in-process benchmarks
//   bench_imaging --compare [dir]             time and peak memory, ours vs convert
#include "imaging/l_lib.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const int kWidth = 5100, kHeight = 6600;   // 8.5 x 11 inches at 600 dpi

struct Case {
    const char *name;
    L_INT format;
    int bpp;
    const char *ext;
    const char *magickOut;   // convert's output spec prefix
};
const Case kCases[] = {
    {"BMP-1", LFMT_BMP, 1, "bmp", "BMP3:"},
    {"TIFF-G4-1", LFMT_CCITT_G4, 1, "tif", "-compress Group4 TIFF:"},
    {"PCX-1", LFMT_PCX, 1, "pcx", "PCX:"},
    {"BMP-24", LFMT_BMP, 24, "bmp", "BMP3:"},
    {"PNG-24", LFMT_PNG, 24, "png", "PNG24:"},
    {"JPEG-24", LFMT_JFIF, 24, "jpg", "-quality 90 -sampling-factor 1x1 JPEG:"},
    {"TIFF-LZW-24", LFMT_TIFLZW, 24, "tif", "-compress LZW TIFF:"},
};

// A page like a scan: text-like strokes on white, a photo-like band.
void Row(int bpp, int y, std::vector<L_UCHAR> &row)
{
    if (bpp == 1) {
        int cb = (kWidth + 7) / 8;
        row.assign(size_t(cb), 0);
        bool line = (y / 40) % 3 != 2 && (y % 40) < 28;
        for (int x = 0; line && x < kWidth; ++x)
            if (((x / 9) * 7 + y / 40) % 5 < 2 && ((x * 13 + y * 7) % 17) < 11)
                row[size_t(x / 8)] |= L_UCHAR(0x80 >> (x % 8));
        return;
    }
    row.resize(size_t(kWidth) * 3);
    for (int x = 0; x < kWidth; ++x) {
        bool photo = y > 2000 && y < 4600;
        L_UCHAR v = photo ? L_UCHAR((x / 20 + y / 20) & 0xff) : (((x / 9 + y / 40) % 5) < 2 ? 40 : 250);
        row[size_t(3 * x)] = v;
        row[size_t(3 * x + 1)] = photo ? L_UCHAR((x * y) >> 12) : v;
        row[size_t(3 * x + 2)] = photo ? L_UCHAR(255 - v) : v;
    }
}

void MakePage(IMGBITMAP *bmp, int bpp)
{
    L_CreateBitmap(bmp, TYPE_CONV, kWidth, kHeight, bpp, ORDER_BGR, nullptr, 0);
    if (bpp == 1) {
        L_RGBQUAD pal[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
        L_PutBitmapColors(bmp, 0, 2, pal);
    }
    std::vector<L_UCHAR> row;
    for (int y = 0; y < kHeight; ++y) {
        Row(bpp, y, row);
        L_PutBitmapRow(bmp, row.data(), y, L_INT(row.size()));
    }
}

// The same page as a PNM file for convert (black = 1 in PBM).
void WritePnm(const std::string &path, int bpp)
{
    FILE *pf = fopen(path.c_str(), "wb");
    fprintf(pf, "%s\n%d %d\n%s", bpp == 1 ? "P4" : "P6", kWidth, kHeight, bpp == 1 ? "" : "255\n");
    std::vector<L_UCHAR> row;
    for (int y = 0; y < kHeight; ++y) {
        Row(bpp, y, row);
        if (bpp == 24)
            for (int x = 0; x < kWidth; ++x)
                std::swap(row[size_t(3 * x)], row[size_t(3 * x + 2)]);
        fwrite(row.data(), 1, row.size(), pf);
    }
    fclose(pf);
}

std::string OutDir()
{
    const char *p = getenv("TMPDIR");
    return std::string(p ? p : "/tmp");
}

void BM_Save(benchmark::State &state, const Case *c)
{
    IMGBITMAP bmp;
    MakePage(&bmp, c->bpp);
    std::string path = OutDir() + "/qm_bench." + c->ext;
    for (auto _ : state)
        if (L_SaveBitmap(path.c_str(), &bmp, c->format, c->bpp, 10) != LSUCCESS)
            state.SkipWithError("save failed");
    L_FreeBitmap(&bmp);
}

void BM_Load(benchmark::State &state, const Case *c)
{
    IMGBITMAP bmp;
    MakePage(&bmp, c->bpp);
    std::string path = OutDir() + "/qm_bench." + c->ext;
    L_SaveBitmap(path.c_str(), &bmp, c->format, c->bpp, 10);
    L_FreeBitmap(&bmp);
    for (auto _ : state) {
        IMGBITMAP back;
        if (L_LoadFile(path.c_str(), &back, 0, ORDER_BGR, LOADFILE_ALLOCATE | LOADFILE_STORE, nullptr, nullptr) !=
            LSUCCESS)
            state.SkipWithError("load failed");
        L_FreeBitmap(&back);
    }
}

long StatusKb(const char *key)
{
    FILE *pf = fopen("/proc/self/status", "r");
    char line[256];
    long kb = 0;
    while (pf && fgets(line, sizeof(line), pf))
        if (strncmp(line, key, strlen(key)) == 0)
            kb = atol(line + strlen(key));
    if (pf)
        fclose(pf);
    return kb;
}

struct Run {
    double seconds;
    long peakKb;   // ours: above the process's start; convert: its whole peak
    bool ok;
};

// Ours in a child process: bitmap made from rows (as a scan does), then
// saved; or the file loaded.  Peak = high-water mark less the start size.
Run OursInChild(const Case &c, bool save, const std::string &path)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {0, 0, false};
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        long base = StatusKb("VmRSS:");
        auto t0 = std::chrono::steady_clock::now();
        bool ok;
        IMGBITMAP bmp;
        if (save) {
            MakePage(&bmp, c.bpp);
            ok = L_SaveBitmap(path.c_str(), &bmp, c.format, c.bpp, 10) == LSUCCESS;
        } else {
            ok = L_LoadFile(path.c_str(), &bmp, 0, ORDER_BGR, LOADFILE_ALLOCATE | LOADFILE_STORE, nullptr,
                            nullptr) == LSUCCESS;
        }
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        Run r{s, StatusKb("VmHWM:") - base, ok};
        if (write(fds[1], &r, sizeof(r)) != sizeof(r))
            _exit(2);
        _exit(0);
    }
    close(fds[1]);
    Run r{0, 0, false};
    if (read(fds[0], &r, sizeof(r)) != sizeof(r))
        r.ok = false;
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return r;
}

Run Convert(const std::string &args)
{
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", ("exec convert " + args + " 2>/dev/null").c_str(), (char *)nullptr);
        _exit(127);
    }
    int status = 0;
    struct rusage ru;
    wait4(pid, &status, 0, &ru);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return {s, ru.ru_maxrss, WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

int Compare(const std::string &dir)
{
    printf("%-12s %-5s %9s %9s %6s %10s %10s %8s\n", "case", "op", "ours s", "magick s", "ratio", "ours MB",
           "magick MB", "mem/bmp");
    for (const Case &c : kCases) {
        double bmpMb = double(c.bpp == 1 ? (kWidth + 7) / 8 : kWidth * 3) * kHeight / 1e6;
        std::string pnm = dir + "/qm_page" + (c.bpp == 1 ? ".pbm" : ".ppm");
        WritePnm(pnm, c.bpp);
        std::string ours = dir + "/qm_ours_" + c.name + "." + c.ext;
        std::string theirs = dir + "/qm_magick_" + c.name + "." + c.ext;
        Run os = OursInChild(c, true, ours);
        Run ms = Convert(pnm + " " + c.magickOut + theirs);
        Run ol = OursInChild(c, false, ours);
        Run ml = Convert(ours + " null:");
        for (int i = 0; i < 2; ++i) {
            const Run &o = i ? ol : os, &m = i ? ml : ms;
            printf("%-12s %-5s %9.3f %9.3f %6.2f %10.1f %10.1f %8.2f%s\n", c.name, i ? "load" : "save", o.seconds,
                   m.seconds, m.seconds > 0 ? o.seconds / m.seconds : 0, o.peakKb / 1024.0, m.peakKb / 1024.0,
                   o.peakKb / 1024.0 * 1.048576 / bmpMb, o.ok && m.ok ? "" : "  (failed)");
        }
        remove(ours.c_str());
        remove(theirs.c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc >= 2 && strcmp(argv[1], "--compare") == 0)
        return Compare(argc >= 3 ? argv[2] : OutDir());
    for (const Case &c : kCases) {
        benchmark::RegisterBenchmark((std::string("Save/") + c.name).c_str(), BM_Save, &c)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("Load/") + c.name).c_str(), BM_Load, &c)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
