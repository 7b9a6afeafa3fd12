#include "cases.h"

#include <cstdio>

namespace bench {

namespace {

std::string Size(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }
std::string ImOut(const Ctx &c) { return c.dir + "/im-out" + (c.outBilevel ? ".pbm" : c.outGrey ? ".pgm" : ".ppm"); }

bool SameKind(const Ctx &c) { return c.page == PageKind::Photo ? !c.outGrey : c.outBilevel; }
std::string PageExt(const Ctx &c) { return c.page == PageKind::Photo ? ".ppm" : ".pbm"; }
// A file like the result, for bases: of its size and kind.
std::string ImLike(const Ctx &c)
{
    return c.dir + "/im-like-" + Size(c.outWidth, c.outHeight) + (c.outBilevel ? ".pbm" : c.outGrey ? ".pgm" : ".ppm");
}

// convert page ARGS out.
Peer Im(Argv args, Tolerance tol, std::string note = "")
{
    Peer p;
    p.tol = tol;
    p.note = note;
    p.run = [args](const Ctx &c) {
        Argv a = {"convert", c.ppm};
        a.insert(a.end(), args.begin(), args.end());
        // From a bilevel page convert would keep one bit a sample.
        if (c.page == PageKind::Text && !c.outBilevel) a.insert(a.end(), {"-depth", "8"});
        a.push_back(ImOut(c));
        return a;
    };
    // The base of a result of another size: for a smaller one the page cut
    // to it (reading only what is kept, as the operation need not); for a
    // larger one a copy of a file of its size and kind (reading more than
    // the operation does).  A copy of the text page for a grey result is
    // written as PGM: convert writes PBM slowly (2 s a page) and reads it as
    // fast as PGM; a grey result of the photograph takes the mean of a copy
    // of the page and one of a grey page.
    p.bases = [](const Ctx &c) {
        const std::string out = ImOut(c);
        const int64_t area = int64_t(c.outWidth) * c.outHeight, pageArea = int64_t(c.width) * c.height;
        if (area < pageArea) {
            Argv a = {"convert", c.ppm, "-crop", Size(c.outWidth, c.outHeight) + "+0+0", "+repage"};
            if (c.page == PageKind::Text && !c.outBilevel) a.insert(a.end(), {"-depth", "8"});
            a.push_back(out);
            return std::vector<Argv>{a};
        }
        if (area > pageArea) return std::vector<Argv>{{"convert", ImLike(c), out}};
        if (SameKind(c)) return std::vector<Argv>{{"convert", c.ppm, c.dir + "/im-copy" + PageExt(c)}};
        if (c.page == PageKind::Text) return std::vector<Argv>{{"convert", c.ppm, "-depth", "8", out}};
        return std::vector<Argv>{{"convert", c.ppm, c.dir + "/im-copy" + PageExt(c)}, {"convert", ImLike(c), out}};
    };
    p.prepare = [](const Ctx &c) {
        const int64_t area = int64_t(c.outWidth) * c.outHeight, pageArea = int64_t(c.width) * c.height;
        if (area > pageArea)
            return std::vector<Argv>{{"convert", c.ppm, "-background", "white", "-extent", Size(c.outWidth, c.outHeight),
                                      "-depth", "8", ImLike(c)}};
        if (area < pageArea || SameKind(c) || c.page == PageKind::Text) return std::vector<Argv>{};
        return std::vector<Argv>{{"convert", c.ppm, "-colorspace", "gray", ImLike(c)}};
    };
    p.post = [](const Ctx &) { return std::vector<Argv>{}; };
    p.result = ImOut;
    return p;
}

// What a vips operation gives: bytes, floats in as many bands as the page,
// or floats in one band.
enum class Gives { Bytes, Floats, OneBandFloats };

// vips OP page.v out.v ARGS; the base copies the page, or embeds it in an
// image of the result's size, or for a float result casts the page (one
// band of it for a one-band result) to floats.  The result is saved as a
// PNM afterwards, cast to bytes first when it holds floats.
Peer Vips(std::string op, Argv args, Tolerance tol, Gives gives = Gives::Bytes, std::string note = "")
{
    const bool floats = gives != Gives::Bytes;
    Peer p;
    p.tol = tol;
    p.note = note;
    // "@name" stands for the helper file of that name.
    p.run = [op, args](const Ctx &c) {
        Argv a = {"vips", op, c.v, c.dir + "/vips-out.v"};
        for (const std::string &s : args) a.push_back(s[0] == '@' ? c.dir + "/" + s.substr(1) : s);
        return a;
    };
    // The base, as convert's: a copy of the page for a result of its size;
    // the page cut to a smaller result; a copy of a file of a larger
    // result's size; for floats, the page (or one band of it) cast to them.
    auto like = [](const Ctx &c) { return c.dir + "/vips-like-" + Size(c.outWidth, c.outHeight) + ".v"; };
    p.bases = [gives, like](const Ctx &c) {
        const std::string out = c.dir + "/vips-out.v";
        const int64_t area = int64_t(c.outWidth) * c.outHeight, pageArea = int64_t(c.width) * c.height;
        if (gives == Gives::Floats) return std::vector<Argv>{{"vips", "cast", c.v, out, "float"}};
        if (gives == Gives::OneBandFloats) return std::vector<Argv>{{"vips", "cast", c.v1, out, "float"}};
        if (area < pageArea)
            return std::vector<Argv>{
                {"vips", "crop", c.v, out, "0", "0", std::to_string(c.outWidth), std::to_string(c.outHeight)}};
        if (area > pageArea) return std::vector<Argv>{{"vips", "copy", like(c), out}};
        return std::vector<Argv>{{"vips", "copy", c.v, out}};
    };
    p.prepare = [gives, like](const Ctx &c) {
        const int64_t area = int64_t(c.outWidth) * c.outHeight, pageArea = int64_t(c.width) * c.height;
        if (gives != Gives::Bytes || area <= pageArea) return std::vector<Argv>{};
        return std::vector<Argv>{
            {"vips", "embed", c.v, like(c), "0", "0", std::to_string(c.outWidth), std::to_string(c.outHeight)}};
    };
    p.post = [floats](const Ctx &c) {
        std::string v = c.dir + "/vips-out.v", cast = c.dir + "/vips-cast.v", pnm = c.dir + "/vips-out.pnm";
        if (floats) return std::vector<Argv>{{"vips", "cast", v, cast, "uchar"}, {"vips", "ppmsave", cast, pnm}};
        return std::vector<Argv>{{"vips", "ppmsave", v, pnm}};
    };
    p.result = [](const Ctx &c) { return c.dir + "/vips-out.pnm"; };
    return p;
}

Tolerance Exact() { return {}; }
Tolerance Within(int maxAbs, double meanAbs, int margin = 0)
{
    Tolerance t;
    t.maxAbs = maxAbs;
    t.meanAbs = meanAbs;
    t.margin = margin;
    return t;
}
// A different sampling phase or dither: compared on the means of squares.
Tolerance Blocks(int block, int maxAbs, double meanAbs, double badFraction, int margin, int sizeSlack = 0)
{
    Tolerance t;
    t.block = block;
    t.maxAbs = maxAbs;
    t.meanAbs = meanAbs;
    t.badFraction = badFraction;
    t.margin = margin;
    t.sizeSlack = sizeSlack;
    return t;
}

// The 3x3 kernels as convert and vips take them, rows top to bottom, laid
// on the picture as they stand (correlation).
const char kEmbossN[] = "0,1,0 0,0,0 0,-1,0";
const char kSobelH[] = "1,2,1 0,0,0 -1,-2,-1";
// Sharpness 50 (500): s + 2 (s - mean): 3 s - 2/9 of the 3x3 sum.
const char kSharpen[] = "-0.2222222,-0.2222222,-0.2222222 -0.2222222,2.7777778,-0.2222222 -0.2222222,-0.2222222,-0.2222222";

// Contrast 40 (400): 128 + (v - 128) x 1000 / 600.
constexpr double kContrast = 1000.0 / 600.0;

std::string Num(double v)
{
    char b[32];
    snprintf(b, sizeof b, "%.7g", v);
    return b;
}

}  // namespace

bool WriteHelperFiles(const std::string &dir)
{
    struct File {
        const char *name, *text;
    };
    // vips matrices: width height scale offset, then the rows.
    const File files[] = {
        {"emboss.mat", "3 3 1 128\n0 1 0\n0 0 0\n0 -1 0\n"},
        {"sobel.mat", "3 3 1 0\n1 2 1\n0 0 0\n-1 -2 -1\n"},
        {"box.mat", "3 3 9 0\n1 1 1\n1 1 1\n1 1 1\n"},
        {"sharpen.mat",
         "3 3 1 0\n-0.2222222 -0.2222222 -0.2222222\n-0.2222222 2.7777778 -0.2222222\n-0.2222222 -0.2222222 -0.2222222\n"},
        {"grey.mat", "3 1\n0.299 0.587 0.114\n"},
        {"one.mat", "1 1\n1\n"},
        // ImageMagick's own policy here keeps a 600 dpi page in memory (the
        // system's would send it to a disk cache and slow convert down).
        {"policy.xml",
         "<policymap>\n"
         "  <policy domain=\"resource\" name=\"memory\" value=\"4GiB\"/>\n"
         "  <policy domain=\"resource\" name=\"map\" value=\"8GiB\"/>\n"
         "  <policy domain=\"resource\" name=\"area\" value=\"1GP\"/>\n"
         "  <policy domain=\"resource\" name=\"disk\" value=\"16GiB\"/>\n"
         "  <policy domain=\"resource\" name=\"width\" value=\"10MP\"/>\n"
         "  <policy domain=\"resource\" name=\"height\" value=\"10MP\"/>\n"
         "</policymap>\n"},
    };
    for (const File &f : files) {
        FILE *o = fopen((dir + "/" + f.name).c_str(), "w");
        if (!o) return false;
        bool ok = fputs(f.text, o) >= 0;
        ok = fclose(o) == 0 && ok;
        if (!ok) return false;
    }
    return true;
}

const std::vector<Case> &Cases()
{
    static const std::vector<Case> cases = {
        {"flip", true, [](IMGBITMAP *b, int, int) { return L_FlipBitmap(b); },
         [](PageKind) { return Im({"-flip"}, Exact()); },
         [](PageKind) { return Vips("flip", {"vertical"}, Exact()); }},
        {"mirror", true, [](IMGBITMAP *b, int, int) { return L_ReverseBitmap(b); },
         [](PageKind) { return Im({"-flop"}, Exact()); },
         [](PageKind) { return Vips("flip", {"horizontal"}, Exact()); }},
        {"rotate 90", true, [](IMGBITMAP *b, int, int) { return L_RotateBitmap(b, 90, 1); },
         [](PageKind) { return Im({"-rotate", "90"}, Exact()); },
         [](PageKind) { return Vips("rot", {"d90"}, Exact()); }},
        // Nearest pixel, the canvas grown to the turned page, white around.
        // Each tool lays the turned page on its canvas up to a pixel apart
        // (vips' lies 0.75 pixel up and left of ours, convert's canvas is
        // larger), so single pixels differ: of a noisy photograph nearly
        // any, where 4 x 4 means agree; of text those on the edges of the
        // letters (between vips and convert too: 0.5 %).
        {"rotate 17", true, [](IMGBITMAP *b, int, int) { return L_RotateBitmap(b, 17, 1); },
         [](PageKind k) {
             return Im({"-background", "white", "-virtual-pixel", "background", "-filter", "point", "-interpolate",
                        "Nearest", "+distort", "SRT", "17"},
                       k == PageKind::Photo ? Blocks(4, 24, 2.0, 0.01, 4, 4) : Blocks(1, 0, 5.5, 0.02, 4, 4));
         },
         [](PageKind k) {
             return Vips("rotate", {"17", "--interpolate", "nearest", "--background", k == PageKind::Photo ? "255 255 255" : "255"},
                         k == PageKind::Photo ? Blocks(4, 24, 2.0, 0.01, 4, 4) : Blocks(1, 0, 5.5, 0.02, 4, 4));
         }},
        // Rec. 601 weights on the stored values, as ours.
        {"grey scale", true, [](IMGBITMAP *b, int, int) { return L_GrayScaleBitmap(b); },
         [](PageKind) { return Im({"-grayscale", "Rec601Luma"}, Within(1, 0.6)); },
         [](PageKind k) {
             return Vips("recomb", {k == PageKind::Photo ? "@grey.mat" : "@one.mat"}, Within(1, 0.6), Gives::OneBandFloats,
                         "recomb gives floats (cast to bytes untimed); its base casts one band of the page to floats");
         }},
        {"invert", true, [](IMGBITMAP *b, int, int) { return L_InvertBitmap(b); },
         [](PageKind) { return Im({"-negate"}, Exact()); },
         [](PageKind) { return Vips("invert", {}, Exact()); }},
        // The tools' rules at the edge differ from ours (repeated pixels).
        {"median 3x3", true, [](IMGBITMAP *b, int, int) { return L_MedianFilterBitmap(b, 3); },
         [](PageKind) { return Im({"-statistic", "Median", "3x3"}, Within(0, 0, 1)); },
         [](PageKind) { return Vips("rank", {"3", "3", "4"}, Within(0, 0, 1)); }},
        {"sharpen", true, [](IMGBITMAP *b, int, int) { return L_SharpenBitmap(b, 500); },
         [](PageKind) { return Im({"-morphology", "Correlate", std::string("3x3: ") + kSharpen}, Within(2, 0.7, 1)); },
         [](PageKind) { return Vips("conv", {"@sharpen.mat", "--precision", "float"}, Within(2, 0.7, 1), Gives::Floats); }},
        {"average 3x3", true, [](IMGBITMAP *b, int, int) { return L_AverageFilterBitmap(b, 3); },
         [](PageKind) { return Im({"-define", "convolve:scale=!", "-morphology", "Correlate", "Square:1"}, Within(1, 0.5, 1)); },
         [](PageKind) { return Vips("conv", {"@box.mat", "--precision", "integer"}, Within(1, 0.5, 1)); }},
        {"emboss north", true, [](IMGBITMAP *b, int, int) { return L_SpatialFilterBitmap(b, 0); },
         [](PageKind) {
             return Im({"-bias", "50.196%", "-morphology", "Correlate", std::string("3x3: ") + kEmbossN}, Within(1, 0.6, 1));
         },
         [](PageKind) { return Vips("conv", {"@emboss.mat", "--precision", "integer"}, Within(0, 0, 1)); }},
        {"Sobel horizontal", true, [](IMGBITMAP *b, int, int) { return L_SpatialFilterBitmap(b, 22); },
         [](PageKind) { return Im({"-morphology", "Correlate", std::string("3x3: ") + kSobelH}, Within(0, 0, 1)); },
         [](PageKind) { return Vips("conv", {"@sobel.mat", "--precision", "integer"}, Within(0, 0, 1)); }},
        // Nearest: the first pixel of each block of two, each pixel twice
        // (vips' resize takes the second of two, its subsample the first).
        {"resize 50%", true, [](IMGBITMAP *b, int w, int h) { return L_SizeBitmap(b, w / 2, h / 2); },
         [](PageKind) { return Im({"-sample", "50%"}, Exact()); },
         [](PageKind) { return Vips("subsample", {"2", "2"}, Exact()); }},
        {"resize 200%", true, [](IMGBITMAP *b, int w, int h) { return L_SizeBitmap(b, w * 2, h * 2); },
         [](PageKind) { return Im({"-sample", "200%"}, Exact()); },
         [](PageKind) { return Vips("zoom", {"2", "2"}, Exact()); }},
        // Triangle (linear) filter, its support widened by the shrink.
        {"resample 50%", true, [](IMGBITMAP *b, int w, int h) { return L_ResampleBitmap(b, w / 2, h / 2); },
         [](PageKind) { return Im({"-filter", "Triangle", "-resize", "50%"}, Within(2, 0.5, 2)); },
         [](PageKind) { return Vips("resize", {"0.5", "--kernel", "linear"}, Within(2, 0.5, 2)); }},
        {"resample 200%", true, [](IMGBITMAP *b, int w, int h) { return L_ResampleBitmap(b, w * 2, h * 2); },
         [](PageKind) { return Im({"-filter", "Triangle", "-resize", "200%"}, Within(2, 0.5, 2)); },
         // vips' resize grows through affine with the pixel corners lined
         // up; this is the same with their centres lined up, as ours.
         [](PageKind) {
             return Vips("affine", {"2 0 0 2", "--interpolate", "bilinear", "--idx", "0.25", "--idy", "0.25", "--extend", "copy"},
                         Within(2, 0.5, 2), Gives::Bytes, "affine, bilinear, centres lined up");
         }},
        // 256 colours of the page's own, Floyd-Steinberg: each tool picks
        // its palette, so the pictures agree only on 8 x 8 means.
        {"8 bits Floyd-Steinberg", true,
         [](IMGBITMAP *b, int, int) {
             b->lDitheringMethod = 1;
             return L_ColorResBitmap(b, b, 8, 2, nullptr, 0, nullptr, nullptr);
         },
         [](PageKind) { return Im({"-dither", "FloydSteinberg", "-colors", "256"}, Blocks(8, 12, 3.0, 0.01, 0)); },
         [](PageKind k) {
             Peer p = Vips("copy", {}, Blocks(8, 12, 3.0, 0.01, 0), Gives::Bytes, "a palette PNG save; its base saves the page and one band of it");
             p.run = [](const Ctx &c) {
                 return Argv{"vips", "copy", c.v, c.dir + "/vips-out.png[palette,dither=1,compression=0]"};
             };
             // The base saves the page, and one band of it, as PNG.
             p.bases = [](const Ctx &c) {
                 std::vector<Argv> b = {{"vips", "copy", c.v, c.dir + "/vips-out.png[compression=0]"}};
                 if (c.v1 != c.v) b.push_back({"vips", "copy", c.v1, c.dir + "/vips-out.png[compression=0]"});
                 return b;
             };
             p.prepare = [](const Ctx &) { return std::vector<Argv>{}; };
             p.post = [](const Ctx &c) {
                 return std::vector<Argv>{{"vips", "ppmsave", c.dir + "/vips-out.png", c.dir + "/vips-out.pnm"}};
             };
             return p;
         }},
        {"contrast 40", true, [](IMGBITMAP *b, int, int) { return L_ChangeBitmapContrast(b, 400); },
         [](PageKind) {
             return Im({"-function", "Polynomial", Num(kContrast) + "," + Num(128.0 / 255 * (1 - kContrast))}, Within(1, 0.6));
         },
         // "--" keeps the negative offset from being read as an option.
         [](PageKind) { return Vips("linear", {"--uchar", "--", Num(kContrast), Num(128 * (1 - kContrast))}, Within(1, 0.6)); }},
        {"gamma 2.2", true, [](IMGBITMAP *b, int, int) { return L_GammaCorrectBitmap(b, 220); },
         [](PageKind) { return Im({"-gamma", "2.2"}, Within(1, 0.6)); },
         [](PageKind) { return Vips("gamma", {"--exponent", "2.2"}, Within(1, 0.6)); }},
    };
    return cases;
}

}  // namespace bench
