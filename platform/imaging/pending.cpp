/*
 * Answers the JPEG, PNG, Magick and EPS codec calls with fixed results: no argument is read, no
 * file is touched and no output is filled in. The sniffers return false for any data, so none of
 * them claims a file, and every save reports LERR_FORMAT_NOT_AVAILABLE.
 */
#include "imaging/codec.h"
namespace imaging {
L_INT SaveJpeg(const SaveRequest &) { return LERR_FORMAT_NOT_AVAILABLE; }
bool SniffJpeg(const uint8_t *, size_t) { return false; }
L_INT InfoJpeg(const std::string &, L_INT, FileInfoOut &) { return LERR_FORMAT_NOT_AVAILABLE; }
L_INT LoadJpeg(const std::string &, L_INT, Image &) { return LERR_FORMAT_NOT_AVAILABLE; }
L_INT SavePng(const SaveRequest &) { return LERR_FORMAT_NOT_AVAILABLE; }
bool SniffPng(const uint8_t *, size_t) { return false; }
L_INT InfoPng(const std::string &, L_INT, FileInfoOut &) { return LERR_FORMAT_NOT_AVAILABLE; }
L_INT LoadPng(const std::string &, L_INT, Image &) { return LERR_FORMAT_NOT_AVAILABLE; }
L_INT SaveMagick(const SaveRequest &) { return LERR_FORMAT_NOT_AVAILABLE; }
// Unlike the other formats, info and load here say that the file's format is invalid.
L_INT InfoMagick(const std::string &, L_INT, FileInfoOut &) { return LERR_INVALID_FORMAT; }
L_INT LoadMagick(const std::string &, L_INT, Image &) { return LERR_INVALID_FORMAT; }
L_INT SaveEps(const SaveRequest &) { return LERR_FORMAT_NOT_AVAILABLE; }
bool SniffEps(const uint8_t *, size_t) { return false; }
L_INT InfoEps(const std::string &, L_INT, FileInfoOut &) { return LERR_FORMAT_NOT_AVAILABLE; }
L_INT LoadEps(const std::string &, L_INT, Image &) { return LERR_FORMAT_NOT_AVAILABLE; }
}
