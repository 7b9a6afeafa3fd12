// PCL 5 raster reader (see pcl_decoder.h).
#include "pcl_decoder.h"

#include <cctype>
#include <cstdio>

namespace {

// Walks the byte stream once, with pos as the shared read position. Run splits it into escapes and
// form feeds, Escape splits an escape into parameters, and Parameter changes the state or passes
// row data to Transfer. Rows collect in sheet until Eject moves it into doc. An error is noted and
// reading goes on, so the result may be partial.
struct Reader {
    const std::string &in;
    size_t pos = 0;
    PclDocument doc;
    PclSheet sheet;
    // Set once a raster starts and cleared by Eject; tells whether the current sheet holds
    // anything to print.
    bool marked = false;
    bool inRaster = false;
    int mode = 0;
    int res = 75;
    int width = 0, height = 0;
    int copies = 1;
    int row = 0;
    // The last row put, which method 3 uses as the base for its changes.
    std::vector<uint8_t> seed;

    bool strict;

    Reader(const std::string &s, bool fStrict) : in(s), strict(fStrict) {}

    void Fail(const std::string &why)
    {
        // Only the first error is kept, since later ones often follow from it. The offset is how
        // far reading has got, which may lie past the faulty byte.
        if (doc.error.empty()) {
            char at[32];
            snprintf(at, sizeof at, " at byte %zu", pos);
            doc.error = why + at;
        }
    }

    // Rounds up to whole bytes: a width of 10 gives 17 / 8 = 2.
    size_t RowBytes() const { return (size_t)(width + 7) / 8; }

    void Eject()
    {
        // The count is taken at ejection, so a copies command sent after the raster still applies
        // to this sheet.
        sheet.copies = copies;
        doc.sheets.push_back(sheet);
        sheet = PclSheet();
        marked = false;
    }

    void StartRaster()
    {
        if (inRaster)
            Fail("raster started twice");
        if (width <= 0 || height <= 0)
            Fail("raster without width or height");
        inRaster = true;
        marked = true;
        sheet.rasterStarts++;
        sheet.resolution = res;
        sheet.width = width;
        sheet.height = height;
        // Rows start out zeroed, so those never sent stay blank. The seed is blank as well, so a
        // first delta row changes an empty row.
        sheet.rows.assign((size_t)height, std::vector<uint8_t>(RowBytes(), 0));
        seed.assign(RowBytes(), 0);
        row = 0;
    }

    void PutRow(const std::vector<uint8_t> &r)
    {
        if (row < height)
            sheet.rows[(size_t)row] = r;
        else
            Fail("row beyond the raster height");
        seed = r;
        row++;
    }

    void Transfer(size_t cb)
    {
        // The data is skipped even when unwanted; otherwise its bytes would be read as commands.
        if (!inRaster) {
            Fail("raster data outside raster graphics");
            pos += cb;
            return;
        }
        if (pos + cb > in.size()) {
            Fail("raster data cut short");
            cb = in.size() - pos;
        }
        const uint8_t *p = (const uint8_t *)in.data() + pos;
        pos += cb;
        doc.rowsTransferred++;
        doc.methodsUsed[mode]++;
        std::vector<uint8_t> r(RowBytes(), 0);
        if (mode == 0) {
            // A short row keeps zeros at its end, and bytes beyond the raster width are dropped
            // without an error.
            for (size_t i = 0; i < cb && i < r.size(); i++)
                r[i] = p[i];
        } else if (mode == 2) {
            // PackBits: a control byte c from 0 up is followed by c + 1 literal bytes, a negative
            // one by a byte to repeat 1 - c times, and -128 does nothing. FE AA has c = -2 and
            // gives AA three times; 01 55 66 gives 55 66.
            size_t o = 0;
            for (size_t i = 0; i < cb;) {
                int c = (int8_t)p[i++];
                if (c >= 0) {
                    for (int k = 0; k <= c; k++, i++) {
                        if (i >= cb) { Fail("PackBits literal cut short"); break; }
                        if (o < r.size()) r[o] = p[i];
                        // Counts on past the end of the row without storing, so the check after
                        // the loop can report the overrun.
                        o++;
                    }
                } else if (c != -128) {
                    if (i >= cb) { Fail("PackBits repeat cut short"); break; }
                    for (int k = 0; k < 1 - c; k++, o++)
                        if (o < r.size()) r[o] = p[i];
                    i++;
                }
            }
            if (o > r.size())
                Fail("PackBits row longer than the raster width");
        } else if (mode == 3) {
            // Bytes not mentioned keep the previous row's value, so a transfer of zero bytes
            // repeats that row.
            r = seed;
            size_t o = 0;
            for (size_t i = 0; i < cb;) {
                // The top three bits hold the count less one, the low five the bytes to skip. 0x42
                // gives count 3 and offset 2: skip two bytes, replace the next three.
                int count = (p[i] >> 5) + 1;
                size_t offset = p[i] & 31;
                i++;
                // An offset of 31 continues in further bytes, and each 255 announces one more: 31,
                // 255, 4 makes 290.
                if (offset == 31) {
                    for (;;) {
                        if (i >= cb) { Fail("delta offset cut short"); break; }
                        uint8_t e = p[i++];
                        offset += e;
                        if (e != 255) break;
                    }
                }
                // Relative to the byte after the last one replaced, as o carries over between
                // commands.
                o += offset;
                for (int k = 0; k < count; k++, i++, o++) {
                    if (i >= cb) { Fail("delta bytes cut short"); break; }
                    if (o < r.size()) r[o] = p[i];
                    else Fail("delta past the raster width");
                }
            }
        } else {
            Fail("unknown compression method");
        }
        PutRow(r);
    }

    void YOffset(int n)
    {
        if (!inRaster) {
            Fail("Y offset outside raster graphics");
            return;
        }
        // Going through PutRow also blanks the seed, so a delta row after the gap builds on an
        // empty row.
        for (int k = 0; k < n; k++)
            PutRow(std::vector<uint8_t>(RowBytes(), 0));
    }

    // One parameter of a parameterised sequence: group g1 g2, value, char.
    void Parameter(char g1, char g2, double v, bool hasValue, char c)
    {
        int n = (int)v;
        // A lower-case letter means the same parameter with more to follow, so ESC *b3m5W arrives
        // here as *bM with 3 and then *bW with 5.
        char up = (char)toupper((unsigned char)c);
        std::string key{g1, g2, up};
        if (key == "*bW") { Transfer((size_t)n); return; }
        if (key == "*bM") { mode = n; if (n != 0 && n != 2 && n != 3) Fail("unsupported method"); return; }
        if (key == "*bY") { YOffset(n); return; }
        if (key == "*tR") { if (inRaster) Fail("resolution inside raster"); res = n; return; }
        if (key == "*rS") { width = n; return; }
        if (key == "*rT") { height = n; return; }
        if (key == "*rF") { if (n != 0 && strict) Fail("presentation mode not 0"); return; }
        if (key == "*rA") { StartRaster(); return; }
        if (key == "*rB" || key == "*rC") {
            if (!inRaster) Fail("raster end outside raster");
            // The sheet stays open and marked; it takes a form feed or a reset to eject it.
            inRaster = false;
            sheet.rasterEnds++;
            return;
        }
        if (key == "&lX") { copies = n; return; }
        // Accepted in strict mode too, but without effect on the decoded rows.
        if (key == "&lE" || key == "&aL" || key == "&fS" || key == "*pX" || key == "*pY")
            return;
        if (strict)
            Fail(std::string("unknown sequence ESC ") + key);
    }

    void Escape()
    {
        if (pos >= in.size()) { Fail("ESC at the end"); return; }
        char c = in[pos++];
        if (c == 'E') {
            if (inRaster) Fail("reset inside raster");
            doc.resets++;
            // A reset ejects only a marked sheet, while a form feed ejects even a blank one.
            // Copies is reset afterwards because Eject still needs the old count.
            if (marked) Eject();
            copies = 1;
            mode = 0;
            return;
        }
        if (c < 0x21 || c > 0x2F) { Fail("unknown two-byte escape"); return; }
        if (pos >= in.size()) { Fail("escape cut short"); return; }
        char g2 = in[pos++];
        // Each pass reads an optional sign, digits and a parameter letter. A letter from @ to ^
        // ends the sequence; one from ` to ~ continues it with the same group. Without digits the
        // value is 0.
        for (;;) {
            bool neg = false, hasValue = false;
            double v = 0;
            if (pos < in.size() && (in[pos] == '+' || in[pos] == '-')) neg = in[pos++] == '-';
            while (pos < in.size() && isdigit((unsigned char)in[pos])) {
                v = v * 10 + (in[pos++] - '0');
                hasValue = true;
            }
            if (pos >= in.size()) { Fail("parameter cut short"); return; }
            char p = in[pos++];
            if (neg) v = -v;
            bool last = p >= '@' && p <= '^';
            // Transfer may move pos past binary row data, so the next parameter is read from
            // behind it.
            Parameter(c, g2, v, hasValue, p);
            if (last) return;
            if (p < '`' || p > '~') { Fail("bad parameter character"); return; }
        }
    }

    void Run()
    {
        while (pos < in.size()) {
            unsigned char b = (unsigned char)in[pos++];
            if (b == 0x1B) {
                Escape();
            } else if (b == '\f') {
                if (inRaster) Fail("form feed inside raster");
                doc.formFeeds++;
                Eject();
            } else {
                Fail("stray byte outside escapes");
            }
        }
        if (inRaster)
            Fail("raster not ended");
        // True when a raster was started but nothing ejected its sheet.
        doc.pendingMarks = marked;
    }
};

}  // namespace

PclDocument DecodePcl(const std::string &bytes, bool strict)
{
    Reader r(bytes, strict);
    r.Run();
    return r.doc;
}

// Always writes through error, which must not be null; an empty string means exactly one sheet,
// fully ejected. The first sheet's rows come back even with an error, so check that before using
// them.
std::vector<std::vector<uint8_t>> DecodeSingleRaster(const std::string &bytes, std::string *error)
{
    PclDocument d = DecodePcl(bytes);
    *error = d.error;
    if (error->empty() && d.sheets.size() != 1)
        *error = "expected one sheet, got " + std::to_string(d.sheets.size());
    if (error->empty() && d.pendingMarks)
        *error = "raster left unejected";
    return d.sheets.empty() ? std::vector<std::vector<uint8_t>>() : d.sheets[0].rows;
}
