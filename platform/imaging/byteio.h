// Buffered byte reading and writing for the codecs of our own (PCX/DCX,
// MacPaint, MSP, GEM IMG, WPG, WMF): they decode and encode a row at a time.
#pragma once

#include "imaging/codec.h"

#include <cstring>
#include <vector>

namespace imaging {

inline uint32_t Le16(const uint8_t *p) { return p[0] | (uint32_t(p[1]) << 8); }
inline uint32_t Le32(const uint8_t *p) { return Le16(p) | (Le16(p + 2) << 16); }
inline uint32_t Be16(const uint8_t *p) { return (uint32_t(p[0]) << 8) | p[1]; }
inline void PutLe16(uint8_t *p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void PutLe32(uint8_t *p, uint32_t v) { PutLe16(p, v); PutLe16(p + 2, v >> 16); }
inline void PutBe16(uint8_t *p, uint32_t v) { p[0] = uint8_t(v >> 8); p[1] = uint8_t(v); }

class ByteReader {
public:
    // Opens the file; ok() is false when it cannot be opened.
    explicit ByteReader(const std::string &path) : f_(std::fopen(path.c_str(), "rb"))
    {
        if (f_ && std::fseek(f_.get(), 0, SEEK_END) == 0) {
            long n = std::ftell(f_.get());
            size_ = n > 0 ? uint64_t(n) : 0;
            std::rewind(f_.get());
        }
    }
    bool ok() const { return bool(f_); }
    uint64_t size() const { return size_; }
    uint64_t tell() const { return base_ + pos_; }
    uint64_t left() const { return size_ > tell() ? size_ - tell() : 0; }

    bool Seek(uint64_t at)
    {
        if (!f_ || at > size_ || std::fseek(f_.get(), long(at), SEEK_SET) != 0) return false;
        base_ = at;
        pos_ = len_ = 0;
        return true;
    }
    // -1 at the end of the file.
    int Get()
    {
        if (pos_ == len_ && !Fill()) return -1;
        return buf_[pos_++];
    }
    bool Read(uint8_t *dst, size_t n)
    {
        while (n) {
            if (pos_ == len_ && !Fill()) return false;
            size_t k = std::min(n, len_ - pos_);
            std::memcpy(dst, &buf_[pos_], k);
            pos_ += k;
            dst += k;
            n -= k;
        }
        return true;
    }
    bool Skip(uint64_t n) { return Seek(tell() + n); }

private:
    bool Fill()
    {
        base_ += len_;
        pos_ = 0;
        len_ = f_ ? std::fread(buf_.data(), 1, buf_.size(), f_.get()) : 0;
        return len_ > 0;
    }
    FilePtr f_;
    uint64_t size_ = 0, base_ = 0;
    size_t pos_ = 0, len_ = 0;
    std::vector<uint8_t> buf_ = std::vector<uint8_t>(65536);
};

// Collects output and writes it in large blocks; the first failure sticks.
class ByteWriter {
public:
    explicit ByteWriter(FILE *f) : f_(f) { buf_.reserve(1 << 16); }
    ~ByteWriter() { Flush(); }
    void Put(uint8_t b)
    {
        buf_.push_back(b);
        if (buf_.size() >= (1u << 16)) Flush();
    }
    void Put(const uint8_t *p, size_t n)
    {
        buf_.insert(buf_.end(), p, p + n);
        if (buf_.size() >= (1u << 16)) Flush();
    }
    bool Flush()
    {
        if (!buf_.empty() && ok_ && std::fwrite(buf_.data(), 1, buf_.size(), f_) != buf_.size()) ok_ = false;
        written_ += buf_.size();
        buf_.clear();
        return ok_;
    }
    bool ok() const { return ok_; }
    uint64_t count() const { return written_ + buf_.size(); }

private:
    FILE *f_;
    std::vector<uint8_t> buf_;
    uint64_t written_ = 0;
    bool ok_ = true;
};

// Closes a file that was written, reporting a failed close as a write error.
inline L_INT CloseWritten(FilePtr &f, L_INT rc)
{
    FILE *raw = f.release();
    if (raw && std::fclose(raw) != 0 && rc == LSUCCESS) rc = LERR_FILE_WRITE;
    return rc;
}

// Whether a palette entry reads as dark (for formats whose 1 bits are black).
inline bool IsDark(const L_RGBQUAD &q)
{
    return 299 * q.rgbRed + 587 * q.rgbGreen + 114 * q.rgbBlue < 128000;
}

// The XOR that turns a 1-bit image's bits into "1 = black" (or 0xFF / 0x00
// meaning all-black / all-white when both entries look the same): *fill < 0
// when bits are used.
inline uint8_t InkMask(const Image &img, int *fill)
{
    bool d0 = IsDark(img.palette[0]), d1 = IsDark(img.palette[1]);
    *fill = d0 == d1 ? (d0 ? 0xFF : 0x00) : -1;
    return d0 ? 0xFF : 0x00;
}

// The palette of a 1-bit image loaded with its bits as stored, 1 = black.
inline void SetInkPalette(Image &img)
{
    img.palette = {};
    img.palette[0] = L_RGBQUAD{255, 255, 255, 0};
    img.colors = 2;
}

// One row's bits as "1 = black", cut to the width (the rest white).
inline void InkRow(const Image &img, L_INT y, uint8_t mask, int fill, uint8_t *out)
{
    L_INT n = img.RowBytes();
    if (fill >= 0) std::memset(out, fill, size_t(n));
    else for (L_INT i = 0; i < n; ++i) out[i] = img.Row(y)[i] ^ mask;
    if (img.width & 7) out[n - 1] &= uint8_t(0xFF00 >> (img.width & 7));
}

}  // namespace imaging
