// PNG through libpng.
#include "imaging/codec.h"

#include <csetjmp>
#include <png.h>
#include <vector>

namespace imaging {

namespace {

// Largest allocation libpng may make for one chunk, 4 MiB. Read side only: WritePng sets no such
// limit.
constexpr png_alloc_size_t kMaxChunk = 4u << 20;
constexpr png_uint_32 kMaxChunks = 256;

// libpng requires its error handler not to return, so this jumps to the setjmp of whichever of
// ReadPng or WritePng is running. The message is dropped and the caller sees just the error code.
void OnPngError(png_structp p, png_const_charp) { png_longjmp(p, 1); }

// One colour byte blended over white, rounded to nearest by the added 127: alpha 255 keeps c,
// alpha 0 gives 255, and c = 100 with a = 128 gives 45312 / 255 = 177.
uint8_t OnWhite(uint8_t c, uint8_t a)
{
    return uint8_t((unsigned(c) * a + 255u * (255u - a) + 127u) / 255u);
}
void OnPngWarning(png_structp, png_const_charp) {}

// Owns libpng's read structs so that each return in ReadPng frees them. info stays null if its
// creation failed, and the destructor then passes no info pointer.
struct Reader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~Reader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// Serves both InfoPng and LoadPng: with fi set it stops after the header chunks and never touches
// out, which may then be null; with fi null it decodes into out.
L_INT ReadPng(FILE *f, uint64_t fileSize, Image *out, FileInfoOut *fi)
{
    Reader r;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (!r.png) return LERR_NO_MEMORY;
    r.info = png_create_info_struct(r.png);
    if (!r.info) return LERR_NO_MEMORY;
    std::vector<png_bytep> rows;
    // An error in a later libpng call resumes here and returns LERR_FILE_READ. It has to stand
    // before the first call that can fail, since OnPngError jumps through this buffer.
    if (setjmp(png_jmpbuf(r.png))) return LERR_FILE_READ;
    png_set_user_limits(r.png, uint32_t(kMaxDimension), uint32_t(kMaxDimension));
    // Text, profiles and unknown chunks are not used: a few, none large.
    png_set_chunk_malloc_max(r.png, kMaxChunk);
    png_set_chunk_cache_max(r.png, kMaxChunks);
    png_init_io(r.png, f);
    png_read_info(r.png, r.info);
    png_uint_32 w, h;
    int depth, type, interlace;
    png_get_IHDR(r.png, r.info, &w, &h, &depth, &type, &interlace, nullptr, nullptr);
    // Deflate packs at most 1032 bytes into one: a shorter file cannot
    // hold the rows it claims.
    if (fileSize > 0 && (uint64_t(png_get_rowbytes(r.png, r.info)) + 1) * h > 1032 * fileSize + 4096)
        return LERR_FILE_READ;
    // Both resolutions stay 0 unless the file gives them per metre; a pHYs chunk of unknown unit
    // tells just the pixel's aspect ratio.
    png_uint_32 rx = 0, ry = 0;
    int unit = 0;
    L_INT xres = 0, yres = 0;
    if (png_get_pHYs(r.png, r.info, &rx, &ry, &unit) && unit == PNG_RESOLUTION_METER) {
        xres = DpiFromPerMetre(rx);
        yres = DpiFromPerMetre(ry);
    }
    // Kept packed: palette and grey at 1, 4 and 8 bits; all else to 8 or 24.
    L_INT bpp;
    bool paletted = type == PNG_COLOR_TYPE_PALETTE;
    // Two-bit images have no packed form here and widen to 8 bits; 16-bit grey and grey with alpha
    // also become 8, and true colour becomes 24.
    if ((type == PNG_COLOR_TYPE_GRAY || paletted) && (depth == 1 || depth == 4 || depth == 8)) bpp = depth;
    else if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA || paletted) bpp = 8;
    else bpp = 24;
    if (fi) {
        fi->format = LFMT_PNG;
        fi->width = L_INT(w);
        fi->height = L_INT(h);
        fi->bpp = bpp;
        fi->xres = xres;
        fi->yres = yres;
        fi->compression = interlace != PNG_INTERLACE_NONE ? "Deflate interlaced" : "Deflate";
        return LSUCCESS;
    }
    // Transparency is composited on white, the viewer's background: in the
    // palette for palette images and for a transparent grey level, pixel by
    // pixel for an alpha channel or a transparent colour.
    png_bytep trnsAlpha = nullptr;
    // Entries past trnsCount are opaque: tRNS may be shorter than the palette.
    int trnsCount = 0;
    png_color_16p trnsColour = nullptr;
    bool trns = png_get_tRNS(r.png, r.info, &trnsAlpha, &trnsCount, &trnsColour) != 0;
    bool greyTrns = trns && type == PNG_COLOR_TYPE_GRAY && depth <= 8;
    bool alpha = (type & PNG_COLOR_MASK_ALPHA) || (trns && !paletted && !greyTrns);
    // The transforms must all be requested before png_read_update_info, which fixes the row size
    // that the checks and buffers below use.
    if (depth == 16) png_set_strip_16(r.png);
    if (alpha && trns) png_set_tRNS_to_alpha(r.png);
    // Reached by 2-bit images alone: one index or level per byte instead of four. For grey, the
    // expansion on the next line also scales levels 0 to 3 up to 0, 85, 170 and 255.
    if (bpp == 8 && depth < 8) png_set_packing(r.png);
    if (type == PNG_COLOR_TYPE_GRAY && depth == 2) png_set_expand_gray_1_2_4_to_8(r.png);
    if (bpp == 24) png_set_bgr(r.png);
    if (bpp == 24 && (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA)) png_set_gray_to_rgb(r.png);
    // Gives 7 passes for an interlaced file and 1 otherwise, which later decides whether rows can
    // be flattened as they arrive.
    int passes = png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    L_INT rc = AllocImage(*out, L_INT(w), L_INT(h), bpp, ORDER_BGR);
    if (rc != LSUCCESS) return rc;
    size_t rowBytes = png_get_rowbytes(r.png, r.info);
    // libpng writes rowBytes into each row without knowing the buffer's size, so a row wider than
    // planned is refused before any pixel is read. With alpha the row goes to a separate buffer,
    // at 4 or 2 bytes per pixel.
    if (rowBytes > (alpha ? size_t(w) * (bpp == 24 ? 4 : 2) : size_t(out->stride))) return LERR_SUBTYPE_UNSUPPORTED;
    out->xres = xres;
    out->yres = yres;
    if (paletted) {
        png_colorp pal = nullptr;
        int n = 0;
        png_get_PLTE(r.png, r.info, &pal, &n);
        // Cleared first because PLTE may hold fewer than 256 entries; an index beyond them shows
        // black.
        out->palette = {};
        for (int i = 0; i < n && i < 256; ++i) {
            uint8_t a = trns && i < trnsCount ? trnsAlpha[i] : 255;
            out->palette[i] = L_RGBQUAD{OnWhite(pal[i].blue, a), OnWhite(pal[i].green, a), OnWhite(pal[i].red, a), 0};
        }
    } else if (type == PNG_COLOR_TYPE_GRAY && bpp <= 8) {
        SetGreyPalette(*out);
        if (greyTrns) {
            // The transparent level is masked to the image's depth so it stays a valid index.
            // Two-bit pixels were scaled, so level 2 is found at entry 170; at 1, 4 and 8 bits the
            // level is the index itself.
            uint32_t level = trnsColour->gray & ((1u << depth) - 1);
            out->palette[depth == 2 ? level * 85 : level] = L_RGBQUAD{255, 255, 255, 0};
        }
    }
    // Without alpha libpng writes straight into the image's rows, and png_read_image runs the
    // interlace passes itself.
    if (!alpha) {
        rows.resize(h);
        for (png_uint_32 y = 0; y < h; ++y) rows[y] = out->Row(L_INT(y));
        png_read_image(r.png, rows.data());
        png_read_end(r.png, nullptr);
        return LSUCCESS;
    }
    // Grey and alpha, or B, G, R and alpha: a row at a time, or the whole
    // picture when its passes must be gathered first.
    size_t keep = passes > 1 ? size_t(h) : 1;
    // Computed in double so that a huge height times row size cannot wrap around and slip under
    // the limit.
    if (double(keep) * double(rowBytes) > double(kMaxBytes)) return LERR_NO_MEMORY;
    std::vector<uint8_t> with;
    try {
        with.resize(keep * rowBytes);
    } catch (const std::bad_alloc &) {
        return LERR_NO_MEMORY;
    }
    int channels = bpp == 24 ? 4 : 2;
    // The last channel is alpha: four bytes in give three out, or two in give one, so d advances
    // more slowly than s.
    auto flatten = [&](const uint8_t *s, uint8_t *d) {
        for (png_uint_32 x = 0; x < w; ++x, s += channels)
            for (int c = 0; c < channels - 1; ++c) *d++ = OnWhite(s[c], s[channels - 1]);
    };
    // An interlaced pixel is final only after its own pass, and later passes need the unflattened
    // rows, so blending waits for the last one.
    if (passes > 1) {
        rows.resize(h);
        for (png_uint_32 y = 0; y < h; ++y) rows[y] = &with[y * rowBytes];
        png_read_image(r.png, rows.data());
        for (png_uint_32 y = 0; y < h; ++y) flatten(rows[y], out->Row(L_INT(y)));
    } else {
        for (png_uint_32 y = 0; y < h; ++y) {
            png_read_row(r.png, with.data(), nullptr);
            flatten(with.data(), out->Row(L_INT(y)));
        }
    }
    png_read_end(r.png, nullptr);
    return LSUCCESS;
}

// Counterpart of Reader for the write structs, covering the early returns and the error jump of
// WritePng.
struct Writer {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~Writer() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

L_INT WritePng(FILE *f, const Image &img)
{
    Writer wr;
    wr.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (!wr.png) return LERR_NO_MEMORY;
    wr.info = png_create_info_struct(wr.png);
    if (!wr.info) return LERR_NO_MEMORY;
    png_color pal[256];
    if (setjmp(png_jmpbuf(wr.png))) return LERR_FILE_WRITE;
    png_init_io(wr.png, f);
    int type;
    bool ramp = img.bpp <= 8 && IsGreyPalette(img);
    // A PNG grey image has no palette, so its levels must be the exact even ramp: at 4 bits entry
    // 5 must be 85. A 1-bit image with white at index 0 fails at i = 0 and is written with its
    // palette, which keeps its colours right.
    for (int i = 0; ramp && i < (1 << img.bpp); ++i)
        ramp = img.palette[i].rgbRed == uint8_t(i * 255 / ((1 << img.bpp) - 1));
    if (img.bpp == 24) type = PNG_COLOR_TYPE_RGB;
    else if (ramp) type = PNG_COLOR_TYPE_GRAY;
    else type = PNG_COLOR_TYPE_PALETTE;
    png_set_IHDR(wr.png, wr.info, uint32_t(img.width), uint32_t(img.height), img.bpp == 24 ? 8 : img.bpp, type,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Scans write far faster with one fixed filter and a quick deflate level
    // than with libpng's adaptive filters at level 6, for a few percent more
    // bytes: Sub for photo-like rows, none for indexes and bits.
    png_set_filter(wr.png, PNG_FILTER_TYPE_BASE,
                   img.bpp == 24 || (type == PNG_COLOR_TYPE_GRAY && img.bpp == 8) ? PNG_FILTER_SUB : PNG_FILTER_NONE);
    png_set_compression_level(wr.png, 2);
    if (type == PNG_COLOR_TYPE_PALETTE) {
        int n = 1 << img.bpp;
        for (int i = 0; i < n; ++i) pal[i] = png_color{img.palette[i].rgbRed, img.palette[i].rgbGreen, img.palette[i].rgbBlue};
        png_set_PLTE(wr.png, wr.info, pal, n);
    }
    // Written only when both values are known, so a file without pHYs reads back as resolution 0.
    if (img.xres > 0 && img.yres > 0)
        png_set_pHYs(wr.png, wr.info, PelsPerMetre(img.xres), PelsPerMetre(img.yres), PNG_RESOLUTION_METER);
    png_write_info(wr.png, wr.info);
    // The swap happens in libpng's own row buffer, so img keeps its byte order, and the const_cast
    // below lets nothing change it.
    if (img.bpp == 24 && img.order == ORDER_BGR) png_set_bgr(wr.png);
    for (L_INT y = 0; y < img.height; ++y) png_write_row(wr.png, const_cast<uint8_t *>(img.Row(y)));
    png_write_end(wr.png, wr.info);
    return LSUCCESS;
}

}  // namespace

bool SniffPng(const uint8_t *head, size_t n)
{
    // Fewer than the signature's 8 bytes is simply no match, and png_sig_cmp never reads past the
    // head.
    return n >= 8 && png_sig_cmp(head, 0, 8) == 0;
}

L_INT InfoPng(const std::string &path, L_INT page, FileInfoOut &out)
{
    // A PNG holds a single image, so page 1 is the only valid number.
    if (page != 1) return LERR_INVALID_PARAMETER;
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f) return LERR_FILE_OPEN;
    return ReadPng(f.get(), FileSizeOf(f.get()), nullptr, &out);
}

L_INT LoadPng(const std::string &path, L_INT page, Image &out)
{
    if (page != 1) return LERR_INVALID_PARAMETER;
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f) return LERR_FILE_OPEN;
    return ReadPng(f.get(), FileSizeOf(f.get()), &out, nullptr);
}

L_INT SavePng(const SaveRequest &req)
{
    FilePtr f(std::fopen(req.path.c_str(), "wb"));
    if (!f) return LERR_FILE_OPEN;
    L_INT rc = WritePng(f.get(), *req.image);
    // Released first so that FilePtr does not close the file a second time. fclose flushes the
    // last buffered bytes, so a full disk may show only here; an earlier error from WritePng is
    // kept.
    FILE *raw = f.release();
    if (std::fclose(raw) != 0 && rc == LSUCCESS) rc = LERR_FILE_WRITE;
    return rc;
}

}  // namespace imaging
