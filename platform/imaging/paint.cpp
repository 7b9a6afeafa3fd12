// Painting bitmaps on a presentation space, the display flags and the paint
// palette.  Only the part of the image that falls
// inside the clip rectangle is converted and drawn, so a zoomed 600 dpi page
// costs what the window shows, not what the page holds.
#include "imaging/paint.h"
#include "imaging/qimage_conv.h"
#include "imaging/store.h"

#include "gpi/gpi.h"
#include "gpi/painter_ps.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace {

using imaging::Image;

// Process-wide and atomic, as a paint may run while another thread changes the flags; PaintRows
// reads it once per call so one drawing keeps one mode.
std::atomic<L_UINT> gDisplayMode{0};

// The table length follows the depth: 2, 16 or 256 entries. A 4-bit image is drawn as 8-bit
// indexes, but its values stay below 16, so 16 entries cover them.
QVector<QRgb> PaletteOf(const Image &img) {
    int n = img.bpp == 1 ? 2 : img.bpp == 4 ? 16 : 256;
    QVector<QRgb> t(n);
    for (int i = 0; i < n; ++i) {
        const L_RGBQUAD &q = img.palette[size_t(i)];
        t[i] = qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
    }
    return t;
}

// Columns x0 .. x0+cx of rows taken from `rows` (stride apart, top-down),
// as an image Qt can draw.  x0 is on a byte for depths below 8.
QImage Slice(const Image &img, const uint8_t *rows, L_INT stride, L_INT cRows, L_INT x0, L_INT cx) {
    // Stays a null image for a depth without a case and when Qt cannot allocate; PaintRows turns
    // both into LERR_NO_MEMORY.
    QImage out;
    switch (img.bpp) {
    case 1: {
        out = QImage(cx, cRows, QImage::Format_Mono);
        if (out.isNull()) return out;
        out.setColorTable(PaletteOf(img));
        // Whole bytes are copied, so x0 must be a multiple of 8. 13 columns take (13 + 7) / 8 = 2
        // bytes.
        size_t bytes = size_t((cx + 7) / 8);
        for (L_INT y = 0; y < cRows; ++y) std::memcpy(out.scanLine(y), rows + size_t(y) * stride + x0 / 8, bytes);
        return out;
    }
    case 4:
    case 8: {
        out = QImage(cx, cRows, QImage::Format_Indexed8);
        if (out.isNull()) return out;
        out.setColorTable(PaletteOf(img));
        for (L_INT y = 0; y < cRows; ++y) {
            const uint8_t *in = rows + size_t(y) * stride;
            uchar *o = out.scanLine(y);
            if (img.bpp == 8) {
                std::memcpy(o, in + x0, size_t(cx));
            } else {
                for (L_INT x = 0; x < cx; ++x) {
                    L_INT sx = x0 + x;
                    // Even columns sit in the high nibble. Column 3 is byte 1 with shift 0, the
                    // low nibble; column 2 is the same byte shifted by 4.
                    o[x] = (in[sx >> 1] >> ((sx & 1) ? 0 : 4)) & 0xF;
                }
            }
        }
        return out;
    }
    case 16: {
        out = QImage(cx, cRows, QImage::Format_RGB32);
        if (out.isNull()) return out;
        for (L_INT y = 0; y < cRows; ++y) {
            const uint8_t *in = rows + size_t(y) * stride + size_t(x0) * 2;
            auto *o = reinterpret_cast<QRgb *>(out.scanLine(y));
            for (L_INT x = 0; x < cx; ++x) {
                // Low byte first, five bits a channel with red highest; the top bit is dropped.
                // The scaling maps 31 to 255 and 16 to 131.
                unsigned v = in[2 * x] | (in[2 * x + 1] << 8);
                unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
                o[x] = qRgb(int(r * 255 / 31), int(g * 255 / 31), int(b * 255 / 31));
            }
        }
        return out;
    }
    case 24:
    case 32: {
        int bytes = img.bpp / 8;
        // The Qt format is picked to match the byte order in memory, so rows are copied without
        // swapping channels. RGB32 lies as B, G, R, x on a little-endian machine.
        QImage::Format f = img.bpp == 24 ? (img.order == ORDER_BGR ? QImage::Format_BGR888 : QImage::Format_RGB888)
                                         : (img.order == ORDER_BGR ? QImage::Format_RGB32 : QImage::Format_RGBX8888);
        out = QImage(cx, cRows, f);
        if (out.isNull()) return out;
        for (L_INT y = 0; y < cRows; ++y)
            std::memcpy(out.scanLine(y), rows + size_t(y) * stride + size_t(x0) * bytes, size_t(cx) * bytes);
        return out;
    }
    default:
        return out;
    }
}

// Each target pel of a shrunk 1-bit slice is black when any of its source
// pels is: thin lines of a page survive the reduction.
QImage FavorBlack(const QImage &mono, int tw, int th) {
    // Going to grey applies the colour table, so what counts as black follows the palette and not
    // the bit value.
    QImage grey = mono.convertToFormat(QImage::Format_Grayscale8);
    QImage out(tw, th, QImage::Format_Grayscale8);
    if (out.isNull()) return grey;
    const int sw = grey.width(), sh = grey.height();
    for (int ty = 0; ty < th; ++ty) {
        // Source rows of one target row: 10 rows shrunk to 4 give row 1 the source rows 2 to 4.
        // The max keeps at least one row in each band, and 64 bits keep the product from
        // overflowing.
        int r0 = int(int64_t(ty) * sh / th), r1 = std::max(r0 + 1, int(int64_t(ty + 1) * sh / th));
        uchar *o = out.scanLine(ty);
        for (int tx = 0; tx < tw; ++tx) {
            int c0 = int(int64_t(tx) * sw / tw), c1 = std::max(c0 + 1, int(int64_t(tx + 1) * sw / tw));
            uchar v = 255;
            // Stops as soon as v is 0, since nothing can be darker.
            for (int r = r0; r < r1 && v; ++r) {
                const uchar *row = grey.constScanLine(r);
                for (int c = c0; c < c1; ++c) v = std::min(v, row[c]);
            }
            o[tx] = v;
        }
    }
    return out;
}

// Device rectangle of a PM rectangle (upper and right edges exclusive).
bool Device(HPS hps, const RECTL &r, QRectF *out) {
    // An empty or inverted rectangle has no device area; the callers take false as nothing to
    // draw, not as an error.
    if (r.xRight <= r.xLeft || r.yTop <= r.yBottom) return false;
    // The exclusive edges are pulled in by one, so 0 to 100 is mapped as the pels 0 to 99.
    RECTL incl{r.xLeft, r.yBottom, r.xRight - 1, r.yTop - 1};
    return gpi::MapWorldRect(hps, incl, out) == TRUE;
}

// Draws the image rows [row0, row0 + cRows) that `rows` holds, scaled so
// that the whole image fills dst, clipped to clip.
L_INT PaintRows(HPS hps, const Image &img, const uint8_t *rows, L_INT stride, L_INT row0, L_INT cRows, const RECTL &dst,
                const RECTL *clip, L_UINT rop) {
    LONG cyFlip = 0;
    QPainter *p = gpi::PainterOf(hps, &cyFlip);
    QRectF d;
    if (!Device(hps, dst, &d)) return LSUCCESS;  // nothing to show
    QRectF visible = d;
    if (clip) {
        QRectF c;
        if (!Device(hps, *clip, &c)) return LSUCCESS;
        visible = d.intersected(c);
    }
    if (!p) return LSUCCESS;  // a space that draws nothing, as a hidden window
    // Device units per image pel, below 1 when shrinking. Both callers make sure width and height
    // are above 0 before this division.
    const double sx = d.width() / img.width, sy = d.height() / img.height;
    // Floor and ceil keep pels that are only partly visible. At scale 0.5, a visible span of 100
    // to 200 from the left edge needs columns 200 to 400.
    L_INT x0 = std::clamp(L_INT(std::floor((visible.left() - d.left()) / sx)), 0, img.width);
    L_INT x1 = std::clamp(L_INT(std::ceil((visible.right() - d.left()) / sx)), 0, img.width);
    // Clamped to the rows at hand and not to the whole image, so a strip outside the clip ends
    // with y1 <= y0 and draws nothing.
    L_INT y0 = std::clamp(L_INT(std::floor((visible.top() - d.top()) / sy)), row0, row0 + cRows);
    L_INT y1 = std::clamp(L_INT(std::ceil((visible.bottom() - d.top()) / sy)), row0, row0 + cRows);
    // Slice needs a start on a byte, so column 13 becomes 8. The target is computed from the moved
    // x0 and the clip hides the extra columns, so the picture does not shift.
    if (img.bpp == 1) x0 &= ~7;
    if (img.bpp == 4) x0 &= ~1;
    if (x1 <= x0 || y1 <= y0) return LSUCCESS;
    QImage slice = Slice(img, rows + size_t(y0 - row0) * stride, stride, y1 - y0, x0, x1 - x0);
    if (slice.isNull()) return LERR_NO_MEMORY;
    // Built from whole image pels at the full image's scale, so strips painted one after another
    // fall where a single paint would put them.
    QRectF target(d.left() + x0 * sx, d.top() + y0 * sy, (x1 - x0) * sx, (y1 - y0) * sy);
    L_UINT mode = gDisplayMode.load();
    bool shrink = sx < 1.0 || sy < 1.0;
    p->save();
    p->setClipRect(visible, Qt::IntersectClip);
    // Every operation other than ROP_SRCCOPY is drawn as source AND destination.
    if (rop != ROP_SRCCOPY) p->setCompositionMode(QPainter::RasterOp_SourceAndDestination);
    // Favor-black wins when both flags are set. The min keeps an axis that is being enlarged at
    // its source size, and drawImage does the stretching.
    if (img.bpp == 1 && shrink && (mode & L_DISPLAYMODE_FAVORBLACK)) {
        int tw = std::max(1, int(std::lround(target.width()))), th = std::max(1, int(std::lround(target.height())));
        slice = FavorBlack(slice, std::min(tw, slice.width()), std::min(th, slice.height()));
    } else if (img.bpp == 1 && shrink && (mode & L_DISPLAYMODE_SCALETOGRAY)) {
        // Converted before drawing so that smoothing can yield levels between the two colours.
        slice = slice.convertToFormat(QImage::Format_Grayscale8);
        p->setRenderHint(QPainter::SmoothPixmapTransform, true);
    } else if (img.bpp > 1 && shrink) {
        p->setRenderHint(QPainter::SmoothPixmapTransform, true);
    }
    p->drawImage(target, slice);
    p->restore();
    return LSUCCESS;
}

}  // namespace

// Gives the whole image, or a null QImage under the same conditions as Slice.
QImage imaging::ToQImage(const Image &img)
{
    return Slice(img, img.data.data(), img.stride, img.height, 0, img.width);
}

// An image without area counts as painted, which also keeps zero sizes out of the scale division
// in PaintRows.
L_INT L_PaintDC(HPS hps, const IMGBITMAP *pBitmap, const RECTL *prcSrc, const RECTL *prcSrcClip, const RECTL *prcDst,
                const RECTL *prcClip, L_UINT uRop)
{
    auto img = imaging::Lookup(pBitmap);
    if (!img) return LERR_INVALID_BITMAP;
    if (!prcDst) return LERR_INVALID_PARAMETER;
    if (img->width <= 0 || img->height <= 0) return LSUCCESS;
    return PaintRows(hps, *img, img->data.data(), img->stride, 0, img->height, *prcDst, prcClip, uRop);
}

L_INT L_PaintDCBuffer(HPS hps, const IMGBITMAP *pBitmap, const RECTL *prcSrc, const RECTL *prcSrcClip,
                      const RECTL *prcDst, const RECTL *prcClip, L_UINT uRop, const L_UCHAR *pRows, L_INT nRow,
                      L_INT cRows)
{
    if (!pBitmap || !prcDst || !pRows || cRows <= 0 || nRow < 0 || nRow + cRows > pBitmap->lHeight)
        return LERR_INVALID_PARAMETER;
    // The rows describe themselves through the record: the bitmap may still
    // be loading into the store.
    Image shape;
    // Only the layout is filled in; shape.data stays empty, because PaintRows reads pels from the
    // rows pointer alone.
    shape.width = pBitmap->lWidth;
    shape.height = pBitmap->lHeight;
    shape.bpp = pBitmap->lBitsPerPixel;
    shape.order = pBitmap->lOrder;
    shape.stride = pBitmap->lBytesPerLine;
    // The record is not used for colours: they come from the store when it knows the bitmap,
    // otherwise a grey table serves.
    if (auto img = imaging::Lookup(pBitmap)) shape.palette = img->palette;
    else imaging::SetGreyPalette(shape);
    if (shape.width <= 0 || shape.stride <= 0) return LERR_INVALID_PARAMETER;
    return PaintRows(hps, shape, pRows, shape.stride, nRow, cRows, *prcDst, prcClip, uRop);
}

L_UINT L_SetDisplayMode(L_UINT uMask, L_UINT uValue)
{
    L_UINT old = gDisplayMode.load();
    // A failed exchange reloads old, so the new value is worked out again and a change by another
    // thread is not lost. With old 0x11, mask 0x50 and value 0x40 the mode becomes 0x41 and 0x11
    // is returned.
    while (!gDisplayMode.compare_exchange_weak(old, (old & ~uMask) | (uValue & uMask))) {
    }
    return old;
}

// An unknown bitmap also gives 0, so a 0 does not by itself mean a deep image.
HPAL L_CreatePaintPalette(HDC hdc, const IMGBITMAP *pBitmap)
{
    auto img = imaging::Lookup(pBitmap);
    if (!img || img->bpp > 8) return 0;
    ULONG table[256];
    ULONG n = img->bpp == 1 ? 2 : img->bpp == 4 ? 16 : 256;
    for (ULONG i = 0; i < n; ++i) {
        const L_RGBQUAD &q = img->palette[i];
        // Packed as 0x00RRGGBB, the layout that LCOLF_CONSECRGB tables use.
        table[i] = (ULONG(q.rgbRed) << 16) | (ULONG(q.rgbGreen) << 8) | q.rgbBlue;
    }
    return GpiCreatePalette(0, 0, LCOLF_CONSECRGB, n, table);
}
