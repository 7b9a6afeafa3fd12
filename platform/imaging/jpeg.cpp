// JFIF through libjpeg-turbo.  The quality factor runs from 2 (best) to 255
// (smallest) and maps linearly onto libjpeg's quality 100 .. 1; the three
// JFIF formats differ in chroma subsampling (1x1, 2x2, 2x1).  CMYK files
// (plain, or inverted as Adobe's programs write them) load as RGB.
#include "imaging/codec.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
#include <vector>

namespace imaging {

namespace {

struct ErrorMgr {
    jpeg_error_mgr pub;
    jmp_buf jump;
    bool ranOut;  // the data ended, or a segment, before the image did
};

void OnError(j_common_ptr cinfo)
{
    longjmp(reinterpret_cast<ErrorMgr *>(cinfo->err)->jump, 1);
}
void OnMessage(j_common_ptr) {}
// libjpeg goes on past the end of the data with zeros and only warns: that
// would be a blank page reported as loaded.
void OnEmit(j_common_ptr cinfo, int level)
{
    int code = cinfo->err->msg_code;
    if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER))
        reinterpret_cast<ErrorMgr *>(cinfo->err)->ranOut = true;
}

// The progressive coefficient buffer (two bytes for each of a page's
// samples) is libjpeg's one large allocation: a Legal page at 600 dpi in
// full colour needs 260 MB of it.
constexpr long kJpegMemory = 384L << 20;

// Ties the libjpeg release to scope, so the early returns in ReadJpeg need no cleanup of their
// own.
struct Decompress {
    jpeg_decompress_struct cinfo{};
    ErrorMgr err{};
    bool created = false;
    ~Decompress() { if (created) jpeg_destroy_decompress(&cinfo); }
};

// The fewest bits that one 8x8 block of the first scan can take: Huffman
// codes are at least a bit long (a sequential block codes its DC difference
// and an end of block; a progressive DC scan a difference or a refinement
// bit); a progressive AC scan may end 32767 blocks with one 15-bit run, and
// the arithmetic coder codes a certain decision in under 1/20000 bit.
double FewestBitsPerBlock(const jpeg_decompress_struct &c)
{
    if (c.arith_code) return 2.0 / 22000;
    if (!c.progressive_mode) return 2;
    return c.Ss == 0 ? 1 : 15.0 / 32767;
}

// Whether the first scan's blocks fit into the file at all.
bool FileCanHold(const jpeg_decompress_struct &c, uint64_t fileSize)
{
    double blocks = 0;
    for (int i = 0; i < c.comps_in_scan; ++i)
        blocks += double(c.cur_comp_info[i]->width_in_blocks) * double(c.cur_comp_info[i]->height_in_blocks);
    return blocks * FewestBitsPerBlock(c) <= 8.0 * double(fileSize);
}

bool IsCmyk(const jpeg_decompress_struct &c)
{
    return c.jpeg_color_space == JCS_CMYK || c.jpeg_color_space == JCS_YCCK;
}

// Ink to light: an Adobe file holds the inks inverted (255 = no ink).
void CmykRowToBgr(const uint8_t *s, uint8_t *d, JDIMENSION w, bool inverted)
{
    for (JDIMENSION x = 0; x < w; ++x, s += 4, d += 3) {
        unsigned c = s[0], m = s[1], y = s[2], k = s[3];
        if (!inverted) { c = 255 - c; m = 255 - m; y = 255 - y; k = 255 - k; }
        d[0] = uint8_t((y * k + 127) / 255);
        d[1] = uint8_t((m * k + 127) / 255);
        d[2] = uint8_t((c * k + 127) / 255);
    }
}

// Both run between a setjmp and the libjpeg calls; only plain data here.
L_INT ReadJpeg(FILE *f, uint64_t fileSize, Image *out, FileInfoOut *info)
{
    Decompress d;
    d.cinfo.err = jpeg_std_error(&d.err.pub);
    d.err.pub.error_exit = OnError;
    d.err.pub.output_message = OnMessage;
    d.err.pub.emit_message = OnEmit;
    std::vector<uint8_t> line;
    if (setjmp(d.err.jump)) {
        int code = d.err.pub.msg_code;
        return code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE ? LERR_NO_MEMORY : LERR_FILE_READ;
    }
    jpeg_create_decompress(&d.cinfo);
    d.created = true;
    d.cinfo.mem->max_memory_to_use = kJpegMemory;
    jpeg_stdio_src(&d.cinfo, f);
    if (jpeg_read_header(&d.cinfo, TRUE) != JPEG_HEADER_OK) return LERR_INVALID_FORMAT;
    if (d.cinfo.image_width < 1 || d.cinfo.image_height < 1 || d.cinfo.image_width > uint32_t(kMaxDimension) ||
        d.cinfo.image_height > uint32_t(kMaxDimension))
        return LERR_INVALID_SIZE;
    if (!FileCanHold(d.cinfo, fileSize)) return LERR_FILE_READ;
    bool grey = d.cinfo.num_components == 1;
    bool cmyk = IsCmyk(d.cinfo);
    if (!grey && !cmyk && d.cinfo.num_components != 3) return LERR_SUBTYPE_UNSUPPORTED;
    L_INT xres = 0, yres = 0;
    if (d.cinfo.density_unit == 1) { xres = d.cinfo.X_density; yres = d.cinfo.Y_density; }
    else if (d.cinfo.density_unit == 2) { xres = DpiFromPerCm(d.cinfo.X_density); yres = DpiFromPerCm(d.cinfo.Y_density); }
    if (info) {
        int h = d.cinfo.comp_info[0].h_samp_factor, v = d.cinfo.comp_info[0].v_samp_factor;
        info->format = (grey || (h == 1 && v == 1)) ? LFMT_JFIF : (h == 2 && v == 2) ? LFMT_LEAD1JFIF : (h == 2 && v == 1) ? LFMT_LEAD2JFIF : LFMT_JFIF;
        info->width = L_INT(d.cinfo.image_width);
        info->height = L_INT(d.cinfo.image_height);
        info->bpp = grey ? 8 : 24;
        info->xres = xres;
        info->yres = yres;
        info->compression = d.cinfo.progressive_mode ? "JPEG progressive" : "JPEG";
        if (cmyk) info->compression += " CMYK";
        return LSUCCESS;
    }
    d.cinfo.out_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_BGR;
    // A progressive file is read whole here, before the page is allocated.
    jpeg_start_decompress(&d.cinfo);
    if (d.err.ranOut) return LERR_FILE_READ;
    L_INT rc = AllocImage(*out, L_INT(d.cinfo.image_width), L_INT(d.cinfo.image_height), grey ? 8 : 24, ORDER_BGR);
    if (rc != LSUCCESS) return rc;
    out->xres = xres;
    out->yres = yres;
    if (cmyk) line.resize(size_t(d.cinfo.output_width) * 4);
    bool inverted = d.cinfo.saw_Adobe_marker;
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
        L_INT y = L_INT(d.cinfo.output_scanline);
        JSAMPROW row = cmyk ? line.data() : out->Row(y);
        if (jpeg_read_scanlines(&d.cinfo, &row, 1) != 1 || d.err.ranOut) return LERR_FILE_READ;
        if (cmyk) CmykRowToBgr(line.data(), out->Row(y), d.cinfo.output_width, inverted);
    }
    jpeg_finish_decompress(&d.cinfo);
    return d.err.ranOut ? LERR_FILE_READ : LSUCCESS;
}

struct Compress {
    jpeg_compress_struct cinfo{};
    ErrorMgr err{};
    bool created = false;
    ~Compress() { if (created) jpeg_destroy_compress(&cinfo); }
};

L_INT WriteJpeg(FILE *f, const SaveRequest &req)
{
    const Image &img = *req.image;
    Compress c;
    c.cinfo.err = jpeg_std_error(&c.err.pub);
    c.err.pub.error_exit = OnError;
    c.err.pub.output_message = OnMessage;
    if (setjmp(c.err.jump)) return LERR_FILE_WRITE;
    jpeg_create_compress(&c.cinfo);
    c.created = true;
    jpeg_stdio_dest(&c.cinfo, f);
    c.cinfo.image_width = JDIMENSION(img.width);
    c.cinfo.image_height = JDIMENSION(img.height);
    c.cinfo.input_components = 3;
    c.cinfo.in_color_space = img.order == ORDER_RGB ? JCS_EXT_RGB : JCS_EXT_BGR;
    // Needs in_color_space already set, and resets quality and sampling, so both are chosen
    // afterwards.
    jpeg_set_defaults(&c.cinfo);
    jpeg_set_quality(&c.cinfo, JpegQuality(req.quality), TRUE);
    // LFMT_LEAD1JFIF gives 2x2, LFMT_LEAD2JFIF 2x1 and LFMT_JFIF 1x1. Only component 0 is changed,
    // because the defaults leave chroma at 1x1.
    int h = req.format == LFMT_JFIF ? 1 : 2, v = req.format == LFMT_LEAD1JFIF ? 2 : 1;
    c.cinfo.comp_info[0].h_samp_factor = h;
    c.cinfo.comp_info[0].v_samp_factor = v;
    // The JFIF density fields hold 16 bits; a resolution outside 1..65535 leaves libjpeg's default
    // of no unit.
    if (img.xres > 0 && img.yres > 0 && img.xres <= 65535 && img.yres <= 65535) {
        c.cinfo.density_unit = 1;
        c.cinfo.X_density = UINT16(img.xres);
        c.cinfo.Y_density = UINT16(img.yres);
    }
    jpeg_start_compress(&c.cinfo, TRUE);
    while (c.cinfo.next_scanline < c.cinfo.image_height) {
        JSAMPROW row = const_cast<uint8_t *>(img.Row(L_INT(c.cinfo.next_scanline)));
        jpeg_write_scanlines(&c.cinfo, &row, 1);
    }
    jpeg_finish_compress(&c.cinfo);
    return LSUCCESS;
}

}  // namespace

bool SniffJpeg(const uint8_t *head, size_t n)
{
    return n >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
}

L_INT InfoJpeg(const std::string &path, L_INT page, FileInfoOut &out)
{
    if (page != 1) return LERR_INVALID_PARAMETER;
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f) return LERR_FILE_OPEN;
    return ReadJpeg(f.get(), FileSizeOf(f.get()), nullptr, &out);
}

L_INT LoadJpeg(const std::string &path, L_INT page, Image &out)
{
    if (page != 1) return LERR_INVALID_PARAMETER;
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f) return LERR_FILE_OPEN;
    return ReadJpeg(f.get(), FileSizeOf(f.get()), &out, nullptr);
}

L_INT SaveJpeg(const SaveRequest &req)
{
    // Checked before fopen, since "wb" would already have emptied an existing file.
    if (req.image->bpp != 24) return LERR_INVALID_BITS;
    FilePtr f(std::fopen(req.path.c_str(), "wb"));
    if (!f) return LERR_FILE_OPEN;
    L_INT rc = WriteJpeg(f.get(), req);
    // Released so that FilePtr does not close it again. Buffered data may fail to reach the disk
    // only at fclose, so its result counts, but an earlier error code is kept.
    FILE *raw = f.release();
    if (std::fclose(raw) != 0 && rc == LSUCCESS) rc = LERR_FILE_WRITE;
    return rc;
}

}  // namespace imaging
