// Save and load of a 300 dpi 24-bit and a 600 dpi 1-bit US Letter page,
// ours against ImageMagick's convert and libvips' vips, whole process
// against whole process: ours is this program run again (exec, libraries
// loaded, the page read from the same PNM file) for each save or load.
// Every case is the same page, depth, compression and quality for all three.
// Before anything is timed, every file written is decoded by an outside
// reader and by our loader and compared pixel for pixel with the page.
//
//   bench_imaging [--runs N] [--dir DIR]
// CPU time is user + system of the process (wait4).  Ours' peak is the rise
// of its resident high-water mark over its start, against the bitmap's size.
#include "imaging/l_lib.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Describes one synthetic page. The pixels themselves are held nowhere; Row computes them from
// this geometry whenever they are needed, in the parent and in each child process alike.
struct Page {
    const char *name;
    int width, height, bpp;
    const char *pnm;  // file name in the work folder
};
const Page kColour = {"colour 300dpi", 2550, 3300, 24, "page24.ppm"};
const Page kMono = {"mono 600dpi", 5100, 6600, 1, "page1.pbm"};

// One line of the benchmark: a page, the format to write it in, and how each of the three programs
// is told to write it.
struct Case {
    const char *name;
    const Page *page;
    L_INT format;
    L_INT quality;        // ours' quality factor (28 = libjpeg quality 90)
    const char *ext;
    const char *magick;   // convert's options and output prefix
    const char *vips;     // vips save options ("" when vips has no such saver)
    int tolerance;        // largest channel difference an outside reader may see
};
// The name doubles as the key that a child process looks up after --one, so names must stay
// unique. Tolerance is 0 for the lossless formats, where a single wrong pixel value fails the
// case; only JPEG is allowed a difference.
const Case kCases[] = {
    {"BMP-24", &kColour, LFMT_BMP, 0, "bmp", "BMP3:", "", 0},
    {"PNG-24", &kColour, LFMT_PNG, 0, "png",
     "-define png:compression-level=2 -define png:compression-filter=1 PNG24:", "[compression=2,filter=sub]", 0},
    {"JPEG-24 q90", &kColour, LFMT_JFIF, 28, "jpg", "-quality 90 -sampling-factor 1x1 JPEG:",
     "[Q=90,no-subsample]", 48},
    {"TIFF-LZW-24", &kColour, LFMT_TIFLZW, 0, "tif", "-compress LZW -define tiff:predictor=2 TIFF:",
     "[compression=lzw,predictor=horizontal]", 0},
    {"TIFF-G4-1", &kMono, LFMT_CCITT_G4, 0, "tif", "-compress Group4 TIFF:", "[compression=ccittfax4,bitdepth=1]",
     0},
    {"PNG-1", &kMono, LFMT_PNG, 0, "png",
     "-define png:compression-level=2 -define png:compression-filter=0 -define png:bit-depth=1 PNG:",
     "[compression=2,filter=none,bitdepth=1]", 0},
    {"BMP-1", &kMono, LFMT_BMP, 0, "bmp", "-type bilevel BMP3:", "", 0},
};

// Kept at 1 or more by main, because Time takes the front and the middle of a list with this many
// entries.
int cRuns = 5;
std::string dir = "/tmp";
// Path of this executable, which Bench puts into the commands that start it again with --one.
std::string self;

// Size of the page as an uncompressed bitmap, with rows padded to 4 bytes. The colour page has
// 2550 x 24 = 61200 bits a row, which rounds up to 1913 words or 7652 bytes; times 3300 rows that
// is about 24.1 MB. The peak memory goal is measured against this figure.
double BitmapMb(const Page &p)
{
    long stride = ((long(p.width) * p.bpp + 31) / 32) * 4;
    return double(stride) * p.height / 1048576.0;
}

// A page like a scan: text-like strokes on white, a photo-like band.
// Colour rows are RGB, 1-bit rows 1 = black.
void Row(const Page &p, int y, std::vector<unsigned char> &row)
{
    // The row starts all white, rounded up to whole bytes: 5100 pixels take 638 bytes, and the 4
    // spare bits at the end stay 0.
    if (p.bpp == 1) {
        row.assign(size_t((p.width + 7) / 8), 0);
        // Rows fall into bands of 80. Two bands of three carry text, on their first 56 rows; the
        // other 24 rows and the whole third band stay white, and the loop below ends at once for
        // them.
        bool line = (y / 80) % 3 != 2 && (y % 80) < 56;
        for (int x = 0; line && x < p.width; ++x)
            if (((x / 18) * 7 + y / 80) % 5 < 2 && ((x * 13 + y * 7) % 17) < 11)
                row[size_t(x / 8)] |= (unsigned char)(0x80 >> (x % 8));
        return;
    }
    // No clearing is needed here, since the loop writes all three bytes of each pixel.
    row.resize(size_t(p.width) * 3);
    bool photo = y > 1000 && y < 2300;
    for (int x = 0; x < p.width; ++x) {
        // In the photo band the sum can pass 255 (up to 254 + 229), so the mask makes the gradient
        // wrap. Elsewhere 5-pixel columns are dark (40) or light (250), shifting sideways every 20
        // rows.
        unsigned char v = photo ? (unsigned char)((x / 10 + y / 10) & 0xff) : (((x / 5 + y / 20) % 5) < 2 ? 40 : 250);
        row[size_t(3 * x)] = photo ? (unsigned char)(255 - v) : v;
        row[size_t(3 * x + 1)] = photo ? (unsigned char)((x * y) >> 13) : v;
        row[size_t(3 * x + 2)] = v;
    }
}

// The page as RGB triples: what every reader must give back.
std::vector<unsigned char> PageRgb(const Page &p)
{
    // Row depends only on the page and y, so a process started later rebuilds exactly the pixels
    // that WritePnm put in the file, and can compare without reading that file.
    std::vector<unsigned char> out(size_t(p.width) * p.height * 3), row;
    for (int y = 0; y < p.height; ++y) {
        Row(p, y, row);
        unsigned char *o = out.data() + size_t(y) * p.width * 3;
        for (int x = 0; x < p.width; ++x)
            if (p.bpp == 1)
                o[3 * x] = o[3 * x + 1] = o[3 * x + 2] = (row[size_t(x / 8)] >> (7 - x % 8)) & 1 ? 0 : 255;
            else
                memcpy(o + 3 * x, row.data() + 3 * x, 3);
    }
    return out;
}

// Row already yields the PNM layout: RGB bytes for P6, and for P4 packed bits with the leftmost
// pixel in the top bit and 1 for black. The rows therefore go out unchanged.
void WritePnm(const Page &p)
{
    FILE *f = fopen((dir + "/" + p.pnm).c_str(), "wb");
    // P4 has no maximum value in its header, so only the colour page gets the 255 line.
    fprintf(f, "%s\n%d %d\n%s", p.bpp == 1 ? "P4" : "P6", p.width, p.height, p.bpp == 1 ? "" : "255\n");
    std::vector<unsigned char> row;
    for (int y = 0; y < p.height; ++y) {
        Row(p, y, row);
        fwrite(row.data(), 1, row.size(), f);
    }
    fclose(f);
}

// Reads one field of the process status, in kB. The key includes its colon; atol then skips the
// blanks before the number and stops at the unit. The result is 0 when the field is not found.
long StatusKb(const char *key)
{
    FILE *f = fopen("/proc/self/status", "r");
    char line[256];
    long kb = 0;
    while (f && fgets(line, sizeof line, f))
        if (strncmp(line, key, strlen(key)) == 0) kb = atol(line + strlen(key));
    if (f) fclose(f);
    return kb;
}

// ---- ours, one operation per process ----------------------------------------

// Reads our own PNM into a bitmap as a scan fills one: RGB rows, 1-bit
// rows with a {white, black} palette.
bool ReadPnm(const Page &p, const std::string &path, IMGBITMAP *bmp)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return false;
    int w = 0, h = 0, max = 0;
    char kind[3] = {};
    // The third number, the maximum value, exists only in the colour file; asking for it in a P4
    // file would read into the pixels.
    bool ok = fscanf(f, "%2s %d %d", kind, &w, &h) == 3 && (p.bpp == 1 || fscanf(f, "%d", &max) == 1);
    // Takes the single newline that ends the header. Left in place, it would become the first
    // pixel byte and shift all rows by one.
    fgetc(f);
    ok = ok && w == p.width && h == p.height;
    ok = ok && L_CreateBitmap(bmp, TYPE_CONV, w, h, p.bpp, ORDER_RGB, nullptr, 0) == LSUCCESS;
    if (ok && p.bpp == 1) {
        // Index 0 is white because a 0 bit means white in a P4 file, which lets the rows be stored
        // without inverting them.
        L_RGBQUAD pal[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
        L_PutBitmapColors(bmp, 0, 2, pal);
    }
    std::vector<unsigned char> row(size_t((long(w) * p.bpp + 7) / 8));
    // Stops at the first short read or the first row not stored in full, so a truncated file gives
    // false.
    for (int y = 0; ok && y < h; ++y)
        ok = fread(row.data(), 1, row.size(), f) == row.size() &&
             L_PutBitmapRow(bmp, row.data(), y, L_INT(row.size())) == L_INT(row.size());
    fclose(f);
    return ok;
}

// The bitmap as RGB triples, through its palette.
std::vector<unsigned char> BitmapRgb(const IMGBITMAP &bmp)
{
    std::vector<unsigned char> out(size_t(bmp.lWidth) * bmp.lHeight * 3), row(size_t(bmp.lBytesPerLine));
    L_RGBQUAD pal[256] = {};
    // Only palette depths have colours to fetch: 2 entries for 1 bit, 256 for 8 bits. For 24 bits
    // the table stays unused.
    if (bmp.lBitsPerPixel <= 8) L_GetBitmapColors(&bmp, 0, 1 << bmp.lBitsPerPixel, pal);
    for (int y = 0; y < bmp.lHeight; ++y) {
        L_GetBitmapRow(&bmp, row.data(), y, L_INT(row.size()));
        unsigned char *o = out.data() + size_t(y) * bmp.lWidth * 3;
        for (int x = 0; x < bmp.lWidth; ++x) {
            if (bmp.lBitsPerPixel == 1) {
                const L_RGBQUAD &q = pal[(row[size_t(x / 8)] >> (7 - x % 8)) & 1];
                o[3 * x] = q.rgbRed, o[3 * x + 1] = q.rgbGreen, o[3 * x + 2] = q.rgbBlue;
            } else if (bmp.lBitsPerPixel == 24) {
                const unsigned char *s = row.data() + 3 * x;
                // The loader is asked for RGB, but the order recorded in the bitmap decides, so
                // BGR data is compared correctly too.
                bool rgb = bmp.lOrder == ORDER_RGB;
                o[3 * x] = rgb ? s[0] : s[2], o[3 * x + 1] = s[1], o[3 * x + 2] = rgb ? s[2] : s[0];
            } else {
                // Takes one whole byte as the palette index, the layout of 8-bit rows.
                const L_RGBQUAD &q = pal[row[size_t(x)]];
                o[3 * x] = q.rgbRed, o[3 * x + 1] = q.rgbGreen, o[3 * x + 2] = q.rgbBlue;
            }
        }
    }
    return out;
}

// Largest channel difference (-1: the sizes differ).
int Difference(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b)
{
    if (a.size() != b.size()) return -1;
    int worst = 0;
    // The bytes are widened to int before subtracting, so 10 against 250 counts as 240 whichever
    // vector holds the larger one.
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

// --one save|load|check CASE FILE: prints "rise_kb result".
int One(const char *op, const char *caseName, const char *file)
{
    const Case *c = nullptr;
    for (const Case &k : kCases)
        if (strcmp(k.name, caseName) == 0) c = &k;
    if (!c) return 2;
    // Taken before any bitmap exists, so the program and its loaded libraries are not charged to
    // the operation.
    long base = StatusKb("VmRSS:");
    IMGBITMAP bmp{};
    int result = 0;
    if (strcmp(op, "save") == 0) {
        if (!ReadPnm(*c->page, dir + "/" + c->page->pnm, &bmp)) return 3;
        // A quality of 0 in the table stands for no setting and is passed on as 2.
        if (L_SaveBitmap(file, &bmp, c->format, c->page->bpp, c->quality ? c->quality : 2) != LSUCCESS) return 4;
    } else {
        if (L_LoadFile(file, &bmp, 0, ORDER_RGB, LOADFILE_ALLOCATE | LOADFILE_STORE, nullptr, nullptr) != LSUCCESS)
            return 5;
        // Only check compares. Its two RGB buffers raise the high-water mark far above that of a
        // plain load, so Bench uses the result of check but takes memory figures from save and
        // load.
        if (strcmp(op, "check") == 0) result = Difference(BitmapRgb(bmp), PageRgb(*c->page));
    }
    // The mark keeps the highest point reached even if the library has already released its work
    // buffers. For save it also covers reading the PNM into the bitmap.
    long rise = StatusKb("VmHWM:") - base;
    L_FreeBitmap(&bmp);
    // The parent depends on this form: Time reads the first number, Bench the one after the space.
    // Failures print nothing and show as exit codes 2 to 5.
    printf("%ld %d\n", rise, result);
    return 0;
}

// ---- running and checking -------------------------------------------------

struct Run {
    bool ok = false;
    double cpu = 0;     // user + system seconds
    long maxrssKb = 0;  // the whole process
    std::string out;    // its standard output
};

// Runs a shell command, collects its standard output and returns its CPU time, peak memory and
// success. If no pipe can be made, the default Run with ok false comes back.
Run Spawn(const std::string &cmd)
{
    Run r;
    int fds[2];
    if (pipe(fds) != 0) return r;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        // The leading exec makes the shell turn into the tool instead of starting it as a child,
        // so wait4 on this pid reports the tool's own figures.
        execl("/bin/sh", "sh", "-c", ("exec " + cmd + " 2>/dev/null").c_str(), (char *)nullptr);
        // Reached only when the shell could not be started.
        _exit(127);
    }
    // The parent must drop its copy of the write end, or the read loop would never see the end of
    // the output.
    close(fds[1]);
    char buf[65536];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) r.out.append(buf, size_t(n));
    // The output is drained before waiting. A decoded mono page is about 101 MB, far more than a
    // pipe holds, so waiting first would leave both processes stuck.
    close(fds[0]);
    int status = 0;
    struct rusage ru{};
    wait4(pid, &status, 0, &ru);
    r.cpu = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    r.maxrssKb = ru.ru_maxrss;
    // A process ended by a signal counts as failed, as does any exit code but 0.
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

// ImageMagick rather than the PATH's first convert, which may be a wrapper.
std::string Convert()
{
    return access("/usr/bin/convert", X_OK) == 0 ? "/usr/bin/convert" : "convert";
}

bool Have(const char *tool)
{
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// The file decoded by ImageMagick as RGB triples, compared with the page.
int OutsideDifference(const Case &c, const std::string &file)
{
    // The output has no header, and depth and type are forced, so even a 1-bit file arrives as 3
    // bytes a pixel, the layout of PageRgb.
    Run r = Spawn(Convert() + " '" + file + "' -depth 8 -colorspace sRGB -type TrueColor rgb:-");
    // Negative results tell failures apart: -1 for a different size, -2 for a file that could not
    // be decoded, and -3, set in Bench, for a process that failed.
    if (!r.ok) return -2;
    return Difference(std::vector<unsigned char>(r.out.begin(), r.out.end()), PageRgb(*c.page));
}

struct Stats {
    bool ran = false, ok = false;
    double min = 0, median = 0;
    long peakKb = 0;   // ours: rise over the start; others: whole process
};

Stats Time(const std::string &cmd, bool ours)
{
    Stats s;
    std::vector<double> cpu;
    for (int i = 0; i < cRuns; ++i) {
        Run r = Spawn(cmd);
        // One failed run drops the whole measurement; ran stays false and the table shows a dash.
        if (!r.ok) return s;
        cpu.push_back(r.cpu);
        // For our own process the peak is the first number it printed, as atol stops at the space;
        // for the others it is the maximum reported by wait4. The largest of the runs is kept.
        s.peakKb = std::max(s.peakKb, ours ? atol(r.out.c_str()) : r.maxrssKb);
    }
    std::sort(cpu.begin(), cpu.end());
    s.ran = s.ok = true;
    s.min = cpu.front();
    // With 5 runs this is the third value; with an even number it is the upper of the two middle
    // ones.
    s.median = cpu[cpu.size() / 2];
    return s;
}

// Keeps blanks and brackets from the shell. The text must not contain a single quote itself.
std::string Quote(const std::string &s) { return "'" + s + "'"; }

std::string Cell(const Stats &s)
{
    char b[64];
    if (!s.ran) return "-";
    snprintf(b, sizeof b, "%.3f/%.3f", s.min, s.median);
    return b;
}

// Compares the minimums. With a goal of 0.5, 0.12 s against 0.30 s gives "0.40", while 0.18 s
// gives "0.60 !" and adds one to the missed goals. A side that did not run gives a dash and counts
// as no miss.
std::string Ratio(const Stats &ours, const Stats &other, double goal, int *pcMissed)
{
    char b[32];
    if (!ours.ran || !other.ran) return "-";
    double r = ours.min / other.min;
    bool met = r <= goal;
    if (!met) ++*pcMissed;
    snprintf(b, sizeof b, "%.2f%s", r, met ? "" : " !");
    return b;
}

int Bench()
{
    bool vips = Have("vips");
    printf("CPU seconds min/median of %d runs, each a whole process; ratios of the minimums\n"
           "(goals: ours <= 0.5x ImageMagick, <= 1x libvips, peak <= 1.5x the bitmap; ! = missed)\n\n",
           cRuns);
    printf("%-12s %-4s %-10s %15s %15s %15s %8s %8s %8s %9s %9s %10s\n", "case", "op", "page MB", "ours",
           "ImageMagick", "libvips", "/IM", "/vips", "peak", "IM MB", "vips MB", "sizes KB");
    // Both pages must be on disk first, as the save commands read them.
    for (const Page *p : {&kColour, &kMono}) WritePnm(*p);
    int cMissed = 0, cFailed = 0;
    for (const Case &c : kCases) {
        std::string pnm = dir + "/" + c.page->pnm;
        std::string ours = dir + "/bench_ours." + c.ext, im = dir + "/bench_im." + c.ext,
                    vp = dir + "/bench_vips." + c.ext;
        // --dir has to come before --one, because main acts on --one as soon as it meets it.
        std::string oursSave = Quote(self) + " --dir " + Quote(dir) + " --one save " + Quote(c.name) + " " + Quote(ours);
        // The magick text is left unquoted so that the shell splits it into options; its last
        // part, such as PNG24:, joins straight onto the file name.
        std::string imSave = Convert() + " " + Quote(pnm) + " " + c.magick + im;
        // The save options sit inside the quotes with the file name, since the shell would treat
        // bare brackets as a pattern.
        std::string vipsSave = "vips copy " + Quote(pnm) + " " + Quote(vp + c.vips);
        // Checks first: each writer once, each file read back.
        std::string failure;
        // A file left by an earlier run could otherwise pass the checks in place of one that was
        // not written.
        unlink(ours.c_str());
        Run o = Spawn(oursSave), m = Spawn(imSave);
        // An empty option string or a failed save switches libvips off for this case's save
        // columns; the case itself goes on, with dVips at 0.
        bool withVips = vips && *c.vips && Spawn(vipsSave).ok;
        int dOurs = o.ok ? OutsideDifference(c, ours) : -3, dIm = m.ok ? OutsideDifference(c, im) : -3;
        int dVips = withVips ? OutsideDifference(c, vp) : 0;
        Run back = Spawn(Quote(self) + " --dir " + Quote(dir) + " --one check " + Quote(c.name) + " " + Quote(ours));
        // Output such as "5120 0" gives 0, the part after the space. Output without a space counts
        // as -1, a failure.
        int dLoad = back.ok ? atoi(strchr(back.out.c_str(), ' ') ? strchr(back.out.c_str(), ' ') + 1 : "-1") : -3;
        Run imBack = Spawn(Convert() + " " + Quote(ours) + " null:");
        if (dOurs < 0 || dOurs > c.tolerance) failure += " ours' file as ImageMagick reads it (" + std::to_string(dOurs) + ")";
        if (dLoad < 0 || dLoad > c.tolerance) failure += " ours' file as we load it (" + std::to_string(dLoad) + ")";
        if (dIm < 0 || dIm > c.tolerance) failure += " ImageMagick's file (" + std::to_string(dIm) + ")";
        if (dVips < 0 || dVips > c.tolerance) failure += " libvips' file (" + std::to_string(dVips) + ")";
        if (!imBack.ok) failure += " ImageMagick cannot read ours";
        if (!failure.empty()) {
            printf("%-12s CHECK FAILED, not timed:%s\n", c.name, failure.c_str());
            ++cFailed;
            // A failed case also passes over the unlinks below, so its files stay in the folder.
            continue;
        }
        char sizes[64];
        auto kb = [](const std::string &f) {
            // Size in whole KB, rounded down. The 0L keeps both returns of the lambda the same
            // type.
            FILE *fp = fopen(f.c_str(), "rb");
            if (!fp) return 0L;
            fseek(fp, 0, SEEK_END);
            long n = ftell(fp);
            fclose(fp);
            return n / 1024;
        };
        snprintf(sizes, sizeof sizes, "%ld/%ld/%s", kb(ours), kb(im), withVips ? std::to_string(kb(vp)).c_str() : "-");
        Stats so = Time(oursSave, true), sm = Time(imSave, false), sv;
        if (withVips) sv = Time(vipsSave, false);
        // Loads: the same file (ours, checked above) for every reader.
        Stats lo = Time(Quote(self) + " --dir " + Quote(dir) + " --one load " + Quote(c.name) + " " + Quote(ours), true);
        Stats lm = Time(Convert() + " " + Quote(ours) + " null:", false), lv;
        // Depends on vips being installed, not on withVips: the file read is ours, so loading can
        // be timed even where vips has no saver for the format.
        if (vips) lv = Time("vips avg " + Quote(ours), false);
        double mb = BitmapMb(*c.page);
        for (int i = 0; i < 2; ++i) {
            // The first pass prints the save row, the second the load row.
            const Stats &a = i ? lo : so, &b = i ? lm : sm, &v = i ? lv : sv;
            char peak[32], imMb[16], vMb[16];
            // For the colour page the limit is 1.5 x 24.1, about 36 MB.
            bool peakMet = a.peakKb / 1024.0 <= 1.5 * mb;
            if (!peakMet) ++cMissed;
            snprintf(peak, sizeof peak, "%.2f%s", a.peakKb / 1024.0 / mb, peakMet ? "" : " !");
            snprintf(imMb, sizeof imMb, "%.0f", b.peakKb / 1024.0);
            snprintf(vMb, sizeof vMb, v.ran ? "%.0f" : "-", v.peakKb / 1024.0);
            printf("%-12s %-4s %-10.1f %15s %15s %15s %8s %8s %8s %9s %9s %10s\n", c.name, i ? "load" : "save", mb,
                   Cell(a).c_str(), Cell(b).c_str(), Cell(v).c_str(), Ratio(a, b, 0.5, &cMissed).c_str(),
                   Ratio(a, v, 1.0, &cMissed).c_str(), peak, imMb, vMb, i ? "" : sizes);
        }
        fflush(stdout);
        unlink(ours.c_str());
        unlink(im.c_str());
        unlink(vp.c_str());
    }
    for (const Page *p : {&kColour, &kMono}) unlink((dir + "/" + p->pnm).c_str());
    printf("\npeak: ours' rise of resident memory over the process start, in bitmaps (the page's own size);\n"
           "IM MB, vips MB: those processes' whole peak.  sizes: ours/ImageMagick/libvips files.\n"
           "Loads read ours' file; libvips' load is `vips avg`, which decodes every pixel.\n"
           "%d check(s) failed, %d goal(s) missed\n",
           cFailed, cMissed);
    // Only failed checks make the exit code 1; missed goals are reported but do not change it.
    return cFailed ? 1 : 0;
}

}  // namespace

int main(int argc, char **argv)
{
    char path[4096];
    // readlink adds no terminating zero, so the string below is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    self = n > 0 ? std::string(path, size_t(n)) : argv[0];
    const char *tmp = getenv("TMPDIR");
    // TMPDIR replaces the default folder, and a later --dir replaces both.
    if (tmp) dir = tmp;
    for (int i = 1; i < argc; ++i) {
        // Text that is not a number reads as 0 and becomes 1 run.
        if (strcmp(argv[i], "--runs") == 0 && i + 1 < argc) cRuns = std::max(1, atoi(argv[++i]));
        else if (strcmp(argv[i], "--dir") == 0 && i + 1 < argc) dir = argv[++i];
        else if (strcmp(argv[i], "--one") == 0 && i + 3 < argc) return One(argv[i + 1], argv[i + 2], argv[i + 3]);
    }
    return Bench();
}
