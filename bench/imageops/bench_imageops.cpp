// The viewer's image operations on two pages like real ones, ours against
// ImageMagick 6 (convert) and libvips 8 (vips) doing the same work:
// - a photograph-like 300 dpi 24-bit US Letter page (2550 x 3300), and
// - a 600 dpi 1-bit text page (5100 x 6600) whose G4 TIFF is a few hundred KB.
//
//   bench_imageops [--runs N] [--dir DIR] [--only TEXT] [--page photo|text]
//
// Before anything counts, each of our outputs is compared with each tool's
// output of the same operation within the tolerance the table states; the
// first that differs stops the run with a non-zero exit.  Our outputs on
// one thread and on the default threads must be byte for byte the same.
//
// Times: ours is the library call alone, in a child process of its own per
// operation (the page loaded, then a fresh copy for each run).  The tools'
// is their whole run less a run of the same tool that only reads and writes
// (.v files for vips, PNM for convert): a copy of the page, or the page cut
// to a smaller result, or a copy of a file of a larger result's size (see
// cases.cpp).  A tool's part that comes out within its runs' own spread
// leaves the goal undecided.  Each figure is the minimum and the median of
// N runs (5).  CPU
// time is user + system; one thread against one thread (QM_IMAGING_THREADS=1,
// MAGICK_THREAD_LIMIT=1, VIPS_CONCURRENCY=1 and OMP_NUM_THREADS=1), wall time
// with each one's default threads.  Peak memory is each process's maximum
// resident size; ours is also given as its rise over the loaded page during
// the call.
//
// Goals: CPU at most 1x vips and 0.5x convert on one thread, wall time with
// threads at most vips', and a rise of at most the result bitmap for an
// operation that makes a new one (size or depth), a few rows otherwise.
#include "cases.h"
#include "picture.h"
#include "procs.h"

#include "imaging/l_lib.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace bench;

namespace {

int gRuns = 5;
std::string gDir = "/tmp/bench_imageops";
std::string gSelf;
std::string gLog;

bool Exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

long FileSize(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

[[noreturn]] void Fail(const std::string &why)
{
    fprintf(stderr, "bench_imageops: %s\n", why.c_str());
    printf("\nFAILED: %s\n", why.c_str());
    fflush(stdout);
    exit(1);
}

// An untimed run of a tool (convert under our policy, see cases.cpp).
bool Tool(const Argv &argv)
{
    return Spawn(argv, {{"MAGICK_CONFIGURE_PATH", gDir}}, false, gLog).ok;
}

// ---- the pages ---------------------------------------------------------------

struct Page {
    PageKind kind;
    const char *name;
    std::string ours, ppm, v;  // what we load, what convert and vips read
    std::string v1;            // one band of it, for vips
    int width = 0, height = 0;
};

// Words of no language, set as a page of 11 point serif text at 600 dpi.
std::string Words()
{
    static const char *const kWords[] = {
        "the", "copier", "of", "page", "and", "scanner", "feeds", "paper", "to", "a", "printer", "which",
        "sends", "every", "sheet", "in", "order", "while", "viewer", "shows", "image", "with", "its", "light",
        "grey", "tones", "filters", "resolution", "dots", "per", "inch", "letter", "legal", "fax", "queue",
        "job", "log", "settings", "panel", "contrast", "brightness", "is", "set", "by", "slider", "or", "spin",
        "button", "on", "main", "dialog", "before", "each", "copy", "starts", "from", "glass", "tray"};
    std::string s;
    uint32_t seed = 20250601;
    for (int i = 0; i < 1150; ++i) {
        seed = seed * 1664525u + 1013904223u;
        s += kWords[(seed >> 8) % (sizeof kWords / sizeof kWords[0])];
        s += (seed >> 20) % 11 == 0 ? ". " : " ";
    }
    return s;
}

Picture Loaded(const std::string &path)
{
    IMGBITMAP b;
    memset(&b, 0, sizeof b);
    if (L_LoadFile(path.c_str(), &b, 0, ORDER_BGR, LOADFILE_ALLOCATE | LOADFILE_STORE, nullptr, nullptr) != LSUCCESS)
        Fail("our loader cannot read " + path);
    Picture p = FromBitmap(&b);
    L_FreeBitmap(&b);
    return p;
}

void ExpectSame(const Picture &a, const std::string &pnm, const std::string &what)
{
    Picture b;
    std::string why;
    if (!ReadPnm(pnm, b, &why)) Fail(why);
    std::string d = Compare(a, b, Tolerance{});
    if (!d.empty()) Fail(what + " differs: " + d);
}

Page MakePhoto()
{
    Page p{PageKind::Photo, "photo 300 dpi 24-bit", gDir + "/photo.bmp", gDir + "/photo.ppm", gDir + "/photo.v",
           gDir + "/photo-band.v", 2550, 3300};
    if (!Exists(p.ppm)) {
        // Plasma clouds for the soft tones, two shapes for hard edges, then
        // a little blur and sensor noise.
        std::string part = gDir + "/photo-part.ppm";
        if (!Tool({"convert", "-size", "2550x3300", "-seed", "7", "plasma:fractal", "-fill", "#1c2433", "-draw",
                   "circle 820,1150 820,1560", "-fill", "#efe6cf", "-draw", "rectangle 1480,2150 2260,2980", "-blur",
                   "0x1.2", "-attenuate", "0.35", "+noise", "Gaussian", "-depth", "8", part}) ||
            rename(part.c_str(), p.ppm.c_str()) != 0)
            Fail("convert could not make the photograph page");
    }
    // Ours from our own page-file format, vips from its own.
    if (!Exists(p.ours)) {
        IMGBITMAP b;
        memset(&b, 0, sizeof b);
        if (L_LoadFile(p.ppm.c_str(), &b, 24, ORDER_BGR, LOADFILE_ALLOCATE | LOADFILE_STORE, nullptr, nullptr) != LSUCCESS ||
            L_SaveBitmap(p.ours.c_str(), &b, LFMT_OS2_2, 24, 0) != LSUCCESS)
            Fail("could not store the photograph page for our loader");
        L_FreeBitmap(&b);
    }
    if (!Exists(p.v) && !Tool({"vips", "copy", p.ppm, p.v})) Fail("vips could not read the photograph page");
    if (!Exists(p.v1) && !Tool({"vips", "extract_band", p.v, p.v1, "0"})) Fail("vips extract_band");
    Picture ours = Loaded(p.ours);
    ExpectSame(ours, p.ppm, "the photograph page as we load it and as convert reads it");
    if (!Tool({"vips", "ppmsave", p.v, gDir + "/check.pnm"})) Fail("vips ppmsave");
    ExpectSame(ours, gDir + "/check.pnm", "the photograph page as we load it and as vips reads it");
    return p;
}

Page MakeText()
{
    Page p{PageKind::Text, "text 600 dpi 1-bit", gDir + "/text.tif", gDir + "/text.pbm", gDir + "/text.v", gDir + "/text.v",
           5100, 6600};
    if (!Exists(p.ours)) {
        // Made aside and renamed, so that a failed run leaves no page.
        std::string part = gDir + "/text-part.tif";
        if (!Tool({"convert", "-density", "600", "-size", "4500x6000", "-background", "white", "-fill", "black", "-font",
                   "DejaVu-Serif", "-pointsize", "11", "caption:" + Words(), "-gravity", "center", "-extent", "5100x6600",
                   "-threshold", "50%", "-type", "bilevel", "-compress", "Group4", part}) ||
            rename(part.c_str(), p.ours.c_str()) != 0)
            Fail("convert could not make the text page");
    }
    if (!Exists(p.ppm) && !Tool({"convert", p.ours, p.ppm})) Fail("convert could not write the text page as PBM");
    if (!Exists(p.v) && !Tool({"vips", "copy", p.ppm, p.v})) Fail("vips could not read the text page");
    Picture ours = Loaded(p.ours);
    ExpectSame(ours, p.ppm, "the text page as we load it and as convert reads it");
    if (!Tool({"vips", "ppmsave", p.v, gDir + "/check.pnm"})) Fail("vips ppmsave");
    ExpectSame(ours, gDir + "/check.pnm", "the text page as we load it and as vips reads it");
    return p;
}

// ---- ours, in a child process ------------------------------------------------

long StatusKb(const char *key)
{
    FILE *f = fopen("/proc/self/status", "r");
    char line[256];
    long kb = -1;
    size_t n = strlen(key);
    while (f && fgets(line, sizeof line, f))
        if (!strncmp(line, key, n)) kb = atol(line + n);
    if (f) fclose(f);
    return kb;
}

double Seconds(clockid_t clock)
{
    timespec ts;
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// --child CASE PAGEFILE RUNS OUT.pnm: loads the page, runs the operation
// RUNS times on fresh copies, the first one watched for memory and kept.
int Child(int argc, char **argv)
{
    if (argc < 6) return 2;
    const Case &c = Cases().at(size_t(atoi(argv[2])));
    const char *file = argv[3];
    int runs = std::max(1, atoi(argv[4]));
    L_InitLib(0);
    IMGBITMAP page;
    memset(&page, 0, sizeof page);
    if (L_LoadFile(file, &page, 0, ORDER_BGR, LOADFILE_ALLOCATE | LOADFILE_STORE, nullptr, nullptr) != LSUCCESS) return 3;
    const int w = page.lWidth, h = page.lHeight;
    for (int r = 0; r < runs; ++r) {
        IMGBITMAP b;
        memset(&b, 0, sizeof b);
        if (L_CopyBitmap(&b, &page) != LSUCCESS) return 4;
        long before = 0;
        if (r == 0) {
            // The high-water mark starts again from what is resident now.
            if (FILE *f = fopen("/proc/self/clear_refs", "w")) {
                fputs("5", f);
                fclose(f);
            }
            before = StatusKb("VmRSS:");
        }
        double w0 = Seconds(CLOCK_MONOTONIC), c0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
        L_INT rc = c.ours(&b, w, h);
        double wall = Seconds(CLOCK_MONOTONIC) - w0, cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID) - c0;
        if (rc != LSUCCESS) {
            fprintf(stderr, "%s: our call returned %d\n", c.name.c_str(), rc);
            return 5;
        }
        if (r == 0) {
            printf("mem %ld\n", StatusKb("VmHWM:") - before);
            printf("out %d %d %d %d\n", int(b.lWidth), int(b.lHeight), int(b.lBitsPerPixel), int(b.lBytesPerLine));
            if (!WritePnm(argv[5], FromBitmap(&b))) return 6;
        }
        printf("run %.6f %.6f\n", wall, cpu);
        L_FreeBitmap(&b);
    }
    printf("page %d\n", int(page.lBytesPerLine));
    L_FreeBitmap(&page);
    return 0;
}

struct Ours {
    Stats cpu, wall;
    long riseKb = 0, maxRssKb = 0;
    int width = 0, height = 0, bpp = 0, stride = 0, pageStride = 0;
};

Ours RunOurs(size_t index, const Page &page, bool oneThread, const std::string &out)
{
    Env env = {{"QM_IMAGING_THREADS", oneThread ? "1" : ""}};
    Run r = Spawn({gSelf, "--child", std::to_string(index), page.ours, std::to_string(gRuns), out}, env, true, gLog);
    if (!r.ok) Fail(Cases()[index].name + ": our run failed (see " + gLog + ")");
    Ours o;
    o.maxRssKb = r.maxRssKb;
    std::vector<double> cpu, wall;
    std::istringstream in(r.out);
    std::string key;
    while (in >> key) {
        if (key == "mem") in >> o.riseKb;
        else if (key == "out") in >> o.width >> o.height >> o.bpp >> o.stride;
        else if (key == "page") in >> o.pageStride;
        else if (key == "run") {
            double a, b;
            in >> a >> b;
            wall.push_back(a);
            cpu.push_back(b);
        }
    }
    o.cpu = Of(cpu);
    o.wall = Of(wall);
    return o;
}

// ---- the tools ----------------------------------------------------------------

struct Timing {
    Stats cpu, wall;  // the operation's part: the run less the base
    // How far apart the runs' own minimum and median lie (the run's and
    // the base's added): a part below this is not told from nothing.
    double cpuNoise = 0, wallNoise = 0;
    long maxRssKb = 0;
};

Env ToolEnv(bool oneThread)
{
    std::string one = oneThread ? "1" : "";
    return {{"MAGICK_THREAD_LIMIT", one}, {"VIPS_CONCURRENCY", one}, {"OMP_NUM_THREADS", one},
            {"MAGICK_CONFIGURE_PATH", gDir}};
}

std::string Joined(const Argv &a)
{
    std::string s;
    for (const std::string &x : a) s += x + " ";
    return s;
}

struct Raw {
    std::vector<double> cpu, wall;
    long maxRssKb = 0;
};

Raw Repeat(const Argv &argv, bool oneThread)
{
    Raw r;
    for (int i = 0; i < gRuns; ++i) {
        Run run = Spawn(argv, ToolEnv(oneThread), false, gLog);
        if (!run.ok) Fail("failed: " + Joined(argv) + "(see " + gLog + ")");
        r.cpu.push_back(run.cpu);
        r.wall.push_back(run.wall);
        r.maxRssKb = std::max(r.maxRssKb, run.maxRssKb);
    }
    return r;
}

// The base runs, shared by the operations whose results are alike.
std::map<std::string, Raw> gBases;

const Raw &Base(const Argv &argv, bool oneThread)
{
    std::string key = Joined(argv) + (oneThread ? "1" : "n");
    if (!gBases.count(key)) gBases[key] = Repeat(argv, oneThread);
    return gBases[key];
}

Timing Measure(const Peer &p, const Ctx &ctx, bool oneThread)
{
    for (const Argv &a : p.prepare(ctx))
        if (!Tool(a)) Fail("failed: " + Joined(a));
    // The bases' mean, taken off the run's minimum and median alike.
    Stats bc, bw;
    std::vector<Argv> bases = p.bases(ctx);
    for (const Argv &a : bases) {
        const Raw &b = Base(a, oneThread);
        Stats c = Of(b.cpu), w = Of(b.wall);
        bc.min += c.min / bases.size();
        bc.median += c.median / bases.size();
        bw.min += w.min / bases.size();
        bw.median += w.median / bases.size();
    }
    Raw op = Repeat(p.run(ctx), oneThread);
    Timing t;
    Stats oc = Of(op.cpu), ow = Of(op.wall);
    t.cpu = {oc.min - bc.min, oc.median - bc.median};
    t.wall = {ow.min - bw.min, ow.median - bw.median};
    t.cpuNoise = std::max(5e-4, (oc.median - oc.min) + (bc.median - bc.min));
    t.wallNoise = std::max(5e-4, (ow.median - ow.min) + (bw.median - bw.min));
    t.maxRssKb = op.maxRssKb;
    return t;
}

std::string Check(const Peer &p, const Ctx &ctx, const Picture &ours, const std::string &caseName, const char *tool)
{
    if (!Tool(p.run(ctx))) Fail(std::string(tool) + " failed on " + caseName);
    for (const Argv &a : p.post(ctx))
        if (!Tool(a)) Fail("failed: " + Joined(a));
    Picture theirs;
    std::string why;
    if (!ReadPnm(p.result(ctx), theirs, &why)) Fail(caseName + ": " + why);
    std::string seen, d = Compare(ours, theirs, p.tol, &seen);
    if (!d.empty()) Fail(caseName + ": ours and " + tool + "'s differ beyond " + Describe(p.tol) + ": " + d);
    return seen;
}

// ---- the report ---------------------------------------------------------------

// A goal against a tool whose part of the run is within the runs' noise
// is not decided either way.
enum class Verdict { Met, Missed, Unresolved };
struct Goal {
    std::string what;
    Verdict verdict;
};

Verdict Judge(double ours, double factor, double theirs, double noise)
{
    if (theirs <= noise) return Verdict::Unresolved;
    return ours <= factor * theirs ? Verdict::Met : Verdict::Missed;
}

const char *Mark(Verdict v, const char *met, const char *missed, const char *unresolved)
{
    return v == Verdict::Met ? met : v == Verdict::Missed ? missed : unresolved;
}
std::vector<Goal> gGoals;

double Ms(double s) { return s * 1000; }

std::string Pair(Stats s)
{
    char b[48];
    snprintf(b, sizeof b, "%.1f/%.1f", Ms(s.min), Ms(s.median));
    return b;
}

// A peer's operation part can come out at about nothing when its work hides
// inside reading and writing; ratios are taken against at least 0.1 ms.
double Ratio(double ours, double theirs) { return ours / std::max(theirs, 1e-4); }

void RunCase(size_t index, const Page &page)
{
    const Case &c = Cases()[index];
    const std::string ours1 = gDir + "/ours-1.pnm", oursN = gDir + "/ours-n.pnm";
    Ours one = RunOurs(index, page, true, ours1), many = RunOurs(index, page, false, oursN);
    Picture a, an;
    std::string why;
    if (!ReadPnm(ours1, a, &why) || !ReadPnm(oursN, an, &why)) Fail(why);
    if (a.px != an.px || a.width != an.width || a.height != an.height)
        Fail(c.name + ": our output on threads differs from one thread's");

    Ctx ctx{page.kind, gDir, page.ppm, page.v, page.v1, page.width, page.height, one.width, one.height, one.bpp == 1, a.channels == 1};
    Peer im = c.im(page.kind), vips = c.vips(page.kind);
    std::string imSeen = Check(im, ctx, a, c.name, "convert"), vipsSeen = Check(vips, ctx, a, c.name, "vips");
    Timing im1 = Measure(im, ctx, true), v1 = Measure(vips, ctx, true), vn = Measure(vips, ctx, false);
    Timing imn = Measure(im, ctx, false);

    // Memory: a new bitmap (other size or depth) may take its own bytes;
    // otherwise a few rows: 64 of the page and 2 MB for the threads.
    bool fresh = one.width != page.width || one.height != page.height || one.stride != one.pageStride;
    long fewKb = (64L * std::max(one.pageStride, one.stride)) / 1024 + 2048;
    long limitKb = fewKb + (fresh ? long(one.stride) * one.height / 1024 : 0);
    long riseKb = std::max(one.riseKb, many.riseKb);

    Verdict gVips = Judge(one.cpu.min, 1.0, v1.cpu.min, v1.cpuNoise),
            gIm = Judge(one.cpu.min, 0.5, im1.cpu.min, im1.cpuNoise),
            gWall = Judge(many.wall.min, 1.0, vn.wall.min, vn.wallNoise),
            gMem = riseKb <= limitKb ? Verdict::Met : Verdict::Missed;
    std::string where = std::string(page.kind == PageKind::Photo ? "photo" : "text") + " " + c.name;
    char num[160];
    if (c.goal) {
        snprintf(num, sizeof num, " (ours %.1f ms, vips %.1f +- %.1f ms)", Ms(one.cpu.min), Ms(v1.cpu.min), Ms(v1.cpuNoise));
        gGoals.push_back({where + ": CPU <= 1x vips" + num, gVips});
        snprintf(num, sizeof num, " (ours %.1f ms, convert %.1f +- %.1f ms)", Ms(one.cpu.min), Ms(im1.cpu.min),
                 Ms(im1.cpuNoise));
        gGoals.push_back({where + ": CPU <= 0.5x convert" + num, gIm});
        snprintf(num, sizeof num, " (ours %.1f ms, vips %.1f +- %.1f ms)", Ms(many.wall.min), Ms(vn.wall.min),
                 Ms(vn.wallNoise));
        gGoals.push_back({where + ": wall <= vips default" + num, gWall});
        snprintf(num, sizeof num, " (rise %.1f MB, limit %.1f MB)", riseKb / 1024.0, limitKb / 1024.0);
        gGoals.push_back({where + ": memory" + num, gMem});
    }
    printf("%-24s %13s %13s %13s %6.2f %6.2f | %12s %12s | %7.1f %7.1f %7.1f %7.1f | %s %s %s %s\n", c.name.c_str(),
           Pair(one.cpu).c_str(), Pair(im1.cpu).c_str(), Pair(v1.cpu).c_str(), Ratio(one.cpu.min, im1.cpu.min),
           Ratio(one.cpu.min, v1.cpu.min), Pair(many.wall).c_str(), Pair(vn.wall).c_str(), riseKb / 1024.0,
           limitKb / 1024.0, im1.maxRssKb / 1024.0, v1.maxRssKb / 1024.0, Mark(gVips, "vips", "VIPS!", "vips?"),
           Mark(gIm, "im", "IM!", "im?"), Mark(gWall, "wall", "WALL!", "wall?"), Mark(gMem, "mem", "MEM!", "mem?"));
    printf("%-24s   convert within %s (%s); vips within %s (%s)%s%s\n", "", Describe(im.tol).c_str(), imSeen.c_str(),
           Describe(vips.tol).c_str(), vipsSeen.c_str(), vips.note.empty() ? "" : "; vips: ", vips.note.c_str());
    printf("%-24s   ours on threads %s ms CPU; convert on threads %s ms wall\n", "", Pair(many.cpu).c_str(),
           Pair(imn.wall).c_str());
    fflush(stdout);
}

}  // namespace

int main(int argc, char **argv)
{
    gSelf = argv[0];
    if (argc > 1 && !strcmp(argv[1], "--child")) return Child(argc, argv);
    std::string only, pageOnly;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!strcmp(argv[i], "--runs")) gRuns = std::max(1, atoi(argv[++i]));
        else if (!strcmp(argv[i], "--dir")) gDir = argv[++i];
        else if (!strcmp(argv[i], "--only")) only = argv[++i];
        else if (!strcmp(argv[i], "--page")) pageOnly = argv[++i];
    }
    if (gSelf.find('/') == std::string::npos) gSelf = "/proc/self/exe";
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) gSelf.assign(exe, size_t(n));
    if (!Tool({"mkdir", "-p", gDir})) Fail("cannot make " + gDir);
    gLog = gDir + "/tools.log";
    L_InitLib(0);
    if (!WriteHelperFiles(gDir)) Fail("cannot write the helper files into " + gDir);

    std::vector<Page> pages;
    if (pageOnly.empty() || pageOnly == "photo") pages.push_back(MakePhoto());
    if (pageOnly.empty() || pageOnly == "text") pages.push_back(MakeText());
    printf("runs %d; times in ms, min/median; CPU on one thread; wall on each one's default threads\n", gRuns);
    printf("peer times are the run less a read-and-write-only run of the same tool\n");
    for (const Page &page : pages) {
        printf("\n== %s: %dx%d, %s %.1f KB\n", page.name, page.width, page.height,
               page.kind == PageKind::Text ? "G4 TIFF" : "page file", FileSize(page.ours) / 1024.0);
        printf("%-24s %13s %13s %13s %6s %6s | %12s %12s | %7s %7s %7s %7s | goals (! missed, ? not decided)\n", "operation", "ours CPU", "convert",
               "vips", "/conv", "/vips", "ours wall", "vips wall", "rise MB", "limit", "conv MB", "vips MB");
        for (size_t i = 0; i < Cases().size(); ++i)
            if (only.empty() || Cases()[i].name.find(only) != std::string::npos) RunCase(i, page);
    }
    size_t met = 0, missed = 0;
    for (const Goal &g : gGoals) {
        met += g.verdict == Verdict::Met;
        missed += g.verdict == Verdict::Missed;
    }
    printf("\nGoals: %zu met, %zu missed, %zu not decided (the tool's part within its runs' noise), of %zu\n", met, missed,
           gGoals.size() - met - missed, gGoals.size());
    for (const Goal &g : gGoals)
        if (g.verdict == Verdict::Missed) printf("  missed: %s\n", g.what.c_str());
    for (const Goal &g : gGoals)
        if (g.verdict == Verdict::Unresolved) printf("  not decided: %s\n", g.what.c_str());
    return 0;
}
