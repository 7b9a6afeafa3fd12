// How the image operations work in place.  Everything that can fail (the
// parameters, a result of another depth, the rows an operation keeps beside
// the image) is got ready before the first pixel changes; then the operation
// changes the image itself, a row at a time, so a failed call leaves the
// image as it was and an operation holds no more than a few rows beside it.
#pragma once

#include "imaging/bands.h"
#include "imaging/store.h"

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace imaging::proc {

// n zeroed elements, or LERR_NO_MEMORY.
template <class T> L_INT Reserve(std::vector<T> &v, size_t n)
{
    try {
        v.assign(n, T{});
    } catch (const std::bad_alloc &) {
        return LERR_NO_MEMORY;
    }
    return LSUCCESS;
}

// The image an operation on colour bytes works on: a 24 or 32-bit image
// itself; an 8-bit grey image itself, its values made grey levels; other
// images through one new image, 8-bit grey for grey palettes below 8 bits,
// 24-bit BGR for colour palettes and 16 bits.  An operation that needs
// colour (fColour) makes every image below 24 bits a new 24-bit BGR one.
class ColourWork {
public:
    // LERR_INVALID_BITMAP, or LERR_NO_MEMORY for the new image; on failure
    // nothing has changed.
    L_INT Prepare(IMGBITMAP *bmp, bool fColour = false);
    Image &Work() { return *work_; }
    // Puts the picture into the work form.  Cannot fail.
    void Begin();
    // Moves the new image in and brings the record in step; the grey mark
    // stays only on an 8-bit grey result.
    L_INT Finish();

private:
    enum class Form { Same, GreyLevels, Fresh };
    IMGBITMAP *bmp_ = nullptr;
    std::shared_ptr<Image> img_;
    Image fresh_;
    Image *work_ = nullptr;
    Form form_ = Form::Same;
    bool grey_ = false;
};

// Each of n bytes replaced by its entry of the table.
void MapBytes(uint8_t *r, size_t n, const uint8_t table[256]);

// Rows of an image of 8 bits or less as one byte a pixel, each index
// through a table (grey levels): whole bytes of 1-bit rows at a time.
class LevelRows {
public:
    LevelRows(const Image &src, const uint8_t level[256]);
    void Row(const uint8_t *s, uint8_t *d) const;

private:
    L_INT width_, bpp_;
    uint8_t level_[256];
    uint64_t eight_[256];
};

// The record and the grey mark in step with an image changed in place.
void Changed(IMGBITMAP *bmp, const Image &img);

// The source rows of one band of an operation that writes its result over
// the rows it reads: the band's own rows straight from the image (each read
// before it is written over) and copies of the `radius` rows either side,
// which other bands write, taken before any band starts.  Rows outside the
// image repeat its first or last row.
class BandSource {
public:
    L_INT Allocate(const Image &img, RowBand band, L_INT radius);
    // Before any band runs.
    void Save();
    // Row y as it was before the operation, y from first - radius to
    // end - 1 + radius.
    const uint8_t *Row(L_INT y) const;

private:
    const Image *img_ = nullptr;
    RowBand band_;
    L_INT radius_ = 0, aboveFirst_ = 0, belowFirst_ = 0;
    std::vector<uint8_t> above_, below_;
};

// Copies of the rows around the row being made, each with `pad` copies of
// its first and last pixel either side, so that a filter reads its
// neighbours without a test at the edges.  Slot(y) is the copy of row y,
// kept until row y + count is loaded.
class PaddedRing {
public:
    L_INT Allocate(L_INT width, L_INT pixelBytes, L_INT count, L_INT pad);
    void Load(L_INT y, const uint8_t *row);
    uint8_t *Slot(L_INT y)
    {
        return data_.data() + size_t((y % count_ + count_) % count_) * stride_ + size_t(pad_) * size_t(pb_);
    }

private:
    std::vector<uint8_t> data_;
    size_t stride_ = 0;
    L_INT width_ = 0, pb_ = 0, count_ = 1, pad_ = 0;
};

// x / d for 0 <= x <= most as a multiply and a shift, exact over that range
// (the error of the rounded-up reciprocal never reaches the next multiple).
struct Divider {
    uint64_t mul = 1;
    int shift = 0;
    // A 16-bit multiplier and 16 + shift16 when x and the result fit 16
    // bits: the high half of a 16 x 16 product.
    uint16_t mul16 = 0;
    int shift16 = -1;
    Divider(uint32_t d, uint32_t most);
    uint32_t operator()(uint32_t x) const { return uint32_t((x * mul) >> shift); }
};

}  // namespace imaging::proc
