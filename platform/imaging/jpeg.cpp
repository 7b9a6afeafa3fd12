// JFIF through libjpeg-turbo.  The quality factor runs from 2 (best) to 255
// (smallest) and maps linearly onto libjpeg's quality 100 .. 1; the three
// JFIF formats differ in chroma subsampling (1x1, 2x2, 2x1).
#include "imaging/codec.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <vector>

namespace imaging {

namespace {

// The cast in OnError relies on pub being the first member, which gives the libjpeg error pointer
// and the whole struct the same address.
struct ErrorMgr {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

// libjpeg requires that error_exit never return, so this jumps back to the setjmp in ReadJpeg or
// WriteJpeg.
void OnError(j_common_ptr cinfo)
{
    longjmp(reinterpret_cast<ErrorMgr *>(cinfo->err)->jump, 1);
}
// Replaces libjpeg's default output to stderr; failures reach the caller only as LERR_* codes.
void OnMessage(j_common_ptr) {}

// Ties the libjpeg release to scope, so the early returns in ReadJpeg need no cleanup of their
// own.
struct Decompress {
    jpeg_decompress_struct cinfo{};
    ErrorMgr err{};
    bool created = false;
    ~Decompress() { if (created) jpeg_destroy_decompress(&cinfo); }
};

// Both run between a setjmp and the libjpeg calls; only plain data here.
L_INT ReadJpeg(FILE *f, Image *out, FileInfoOut *info)
{
    Decompress d;
    // The error manager must be in place before jpeg_create_decompress, which can itself raise an
    // error. jpeg_std_error fills in every handler, so the two overrides have to follow it.
    d.cinfo.err = jpeg_std_error(&d.err.pub);
    d.err.pub.error_exit = OnError;
    d.err.pub.output_message = OnMessage;
    std::vector<uint8_t> line;
    if (setjmp(d.err.jump)) return LERR_FILE_READ;
    jpeg_create_decompress(&d.cinfo);
    d.created = true;
    jpeg_stdio_src(&d.cinfo, f);
    if (jpeg_read_header(&d.cinfo, TRUE) != JPEG_HEADER_OK) return LERR_INVALID_FORMAT;
    if (d.cinfo.image_width < 1 || d.cinfo.image_height < 1 || d.cinfo.image_width > uint32_t(kMaxDimension) ||
        d.cinfo.image_height > uint32_t(kMaxDimension))
        return LERR_INVALID_SIZE;
    bool grey = d.cinfo.num_components == 1;
    L_INT xres = 0, yres = 0;
    // Unit 1 is dots per inch and unit 2 dots per centimetre, converted with truncation: 118 per
    // cm gives 118 * 254 / 100 = 299 dpi. With any other unit both values stay 0.
    if (d.cinfo.density_unit == 1) { xres = d.cinfo.X_density; yres = d.cinfo.Y_density; }
    else if (d.cinfo.density_unit == 2) { xres = L_INT(d.cinfo.X_density * 254 / 100); yres = L_INT(d.cinfo.Y_density * 254 / 100); }
    // An info request ends here, with only the header read and no pixels decoded.
    if (info) {
        int h = d.cinfo.comp_info[0].h_samp_factor, v = d.cinfo.comp_info[0].v_samp_factor;
        // The first component's sampling factors decide the format; combinations not listed, such
        // as 1x2, report LFMT_JFIF.
        info->format = (grey || (h == 1 && v == 1)) ? LFMT_JFIF : (h == 2 && v == 2) ? LFMT_LEAD1JFIF : (h == 2 && v == 1) ? LFMT_LEAD2JFIF : LFMT_JFIF;
        info->width = L_INT(d.cinfo.image_width);
        info->height = L_INT(d.cinfo.image_height);
        info->bpp = grey ? 8 : 24;
        info->xres = xres;
        info->yres = yres;
        info->compression = d.cinfo.progressive_mode ? "JPEG progressive" : "JPEG";
        return LSUCCESS;
    }
    // Must come after jpeg_read_header, which sets a default, and before jpeg_start_decompress.
    // BGR output matches the ORDER_BGR image, so rows decode straight into it.
    d.cinfo.out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
    L_INT rc = AllocImage(*out, L_INT(d.cinfo.image_width), L_INT(d.cinfo.image_height), grey ? 8 : 24, ORDER_BGR);
    if (rc != LSUCCESS) return rc;
    out->xres = xres;
    out->yres = yres;
    jpeg_start_decompress(&d.cinfo);
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
        JSAMPROW row = out->Row(L_INT(d.cinfo.output_scanline));
        if (jpeg_read_scanlines(&d.cinfo, &row, 1) != 1) return LERR_FILE_READ;
    }
    jpeg_finish_decompress(&d.cinfo);
    return LSUCCESS;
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
    return ReadJpeg(f.get(), nullptr, &out);
}

L_INT LoadJpeg(const std::string &path, L_INT page, Image &out)
{
    if (page != 1) return LERR_INVALID_PARAMETER;
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f) return LERR_FILE_OPEN;
    return ReadJpeg(f.get(), &out, nullptr);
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
