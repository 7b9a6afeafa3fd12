// The codec interface and the format table.
#pragma once

#include "imaging/store.h"

#include <cstdio>
#include <memory>
#include <string>

namespace imaging {

struct FileInfoOut {
    L_INT format = 0;
    L_INT width = 0, height = 0, bpp = 0;
    L_INT pages = 1;
    L_INT xres = 0, yres = 0;
    L_INT headerSize = 0;
    std::string compression;
};

struct SaveRequest {
    std::string path;     // host path
    const Image *image;   // already at the depth to write; BGR order unless TakesRgb(save)
    L_INT format;
    L_INT quality;
    bool append;          // add a page to an existing multipage file
    const IMGFILEOPTIONS *options;
};

// A save function for one or more format numbers.
using SaveFn = L_INT (*)(const SaveRequest &req);

struct FormatRow {
    L_INT format;
    const char *name;
    uint16_t depths;      // bit 0 = 1, 1 = 4, 2 = 8, 3 = 16, 4 = 24, 5 = 32 bits
    bool multipage;
    SaveFn save;          // nullptr: not available for this format
};

const FormatRow *FindFormat(L_INT format);
// True for the savers that write 24-bit pixels in either order themselves,
// so that an RGB bitmap (a scan) reaches them without a converted copy.
bool TakesRgb(SaveFn save);

// Decoders are asked in table order; sniff sees the first bytes of the file.
struct Decoder {
    const char *name;
    bool (*sniff)(const uint8_t *head, size_t n);
    L_INT (*info)(const std::string &path, L_INT page, FileInfoOut &out);
    L_INT (*load)(const std::string &path, L_INT page, Image &out);
    // LERR_SUBTYPE_UNSUPPORTED from info or load hands the file to Magick.
    bool magickFallback = false;
};
const Decoder *FindDecoder(const uint8_t *head, size_t n);

struct FileCloser {
    void operator()(FILE *f) const { if (f) std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Codecs.
L_INT SaveBmp(const SaveRequest &req);
bool SniffBmp(const uint8_t *head, size_t n);
L_INT InfoBmp(const std::string &path, L_INT page, FileInfoOut &out);
L_INT LoadBmp(const std::string &path, L_INT page, Image &out);

L_INT SaveTiff(const SaveRequest &req);
bool SniffTiff(const uint8_t *head, size_t n);
L_INT InfoTiff(const std::string &path, L_INT page, FileInfoOut &out);
L_INT LoadTiff(const std::string &path, L_INT page, Image &out);
L_INT LoadRawFax(const std::string &path, const IMGLOADINFO &li, Image &out);
// Raw CCITT data described by li (format LFMT_FAX_*, size, flags).
L_INT DecodeFax(const uint8_t *data, size_t n, const IMGLOADINFO &li, Image &out);
// One G4 stream of a 1-bit page, 1 = black, from the Group 4 TIFF writer.
L_INT EncodeG4(const Image &img, std::vector<uint8_t> &out);

L_INT SaveJpeg(const SaveRequest &req);
bool SniffJpeg(const uint8_t *head, size_t n);
L_INT InfoJpeg(const std::string &path, L_INT page, FileInfoOut &out);
L_INT LoadJpeg(const std::string &path, L_INT page, Image &out);

L_INT SavePng(const SaveRequest &req);
bool SniffPng(const uint8_t *head, size_t n);
L_INT InfoPng(const std::string &path, L_INT page, FileInfoOut &out);
L_INT LoadPng(const std::string &path, L_INT page, Image &out);

L_INT SaveMagick(const SaveRequest &req);
L_INT InfoMagick(const std::string &path, L_INT page, FileInfoOut &out);
L_INT LoadMagick(const std::string &path, L_INT page, Image &out);

L_INT SaveEps(const SaveRequest &req);
bool SniffEps(const uint8_t *head, size_t n);
L_INT InfoEps(const std::string &path, L_INT page, FileInfoOut &out);
L_INT LoadEps(const std::string &path, L_INT page, Image &out);

// IOCA G4, bare (79) and in a MO:DCA document (73).
L_INT SaveIoca(const SaveRequest &req);
bool SniffIoca(const uint8_t *head, size_t n);
L_INT InfoIoca(const std::string &path, L_INT page, FileInfoOut &out);
L_INT LoadIoca(const std::string &path, L_INT page, Image &out);

// Sun raster: 32 bits ours, the other depths through Magick.
L_INT SaveRas(const SaveRequest &req);

// Targa: written by us; grey and 16-bit files read by us, the rest by Magick.
L_INT SaveTga(const SaveRequest &req);
L_INT InfoTgaOwn(const std::string &path, FileInfoOut &out);
L_INT LoadTgaOwn(const std::string &path, Image &out);
// Turns rows stored from the bottom, or from the right, the right way round.
void OrientRows(Image &img, bool bottomUp, bool rightToLeft);

// Our own codecs of the simpler formats.
L_INT SavePcx(const SaveRequest &req);
bool SniffPcx(const uint8_t *head, size_t n);
L_INT InfoPcx(const std::string &path, L_INT page, FileInfoOut &out);
L_INT LoadPcx(const std::string &path, L_INT page, Image &out);
L_INT SaveMac(const SaveRequest &req);
bool SniffMac(const uint8_t *head, size_t n);
L_INT InfoMac(const std::string &path, L_INT page, FileInfoOut &out);
L_INT LoadMac(const std::string &path, L_INT page, Image &out);
L_INT SaveMsp(const SaveRequest &req);
bool SniffMsp(const uint8_t *head, size_t n);
L_INT InfoMsp(const std::string &path, L_INT page, FileInfoOut &out);
L_INT LoadMsp(const std::string &path, L_INT page, Image &out);
L_INT SaveGem(const SaveRequest &req);
bool SniffGem(const uint8_t *head, size_t n);
L_INT InfoGem(const std::string &path, L_INT page, FileInfoOut &out);
L_INT LoadGem(const std::string &path, L_INT page, Image &out);
L_INT SaveWpg(const SaveRequest &req);
bool SniffWpg(const uint8_t *head, size_t n);
L_INT InfoWpg(const std::string &path, L_INT page, FileInfoOut &out);
L_INT LoadWpg(const std::string &path, L_INT page, Image &out);
L_INT SaveWmf(const SaveRequest &req);
bool SniffWmf(const uint8_t *head, size_t n);
L_INT InfoWmf(const std::string &path, L_INT page, FileInfoOut &out);
L_INT LoadWmf(const std::string &path, L_INT page, Image &out);

// JPEG quality factor 2 (best) .. 255 (smallest) to libjpeg's 100 .. 1.
int JpegQuality(L_INT qfactor);

// The size of an open file, 0 when unknown.
uint64_t FileSizeOf(FILE *f);

}  // namespace imaging
