// Drawing bits and bitmaps onto a space: GpiDrawBits, GpiWCBitBlt and
// GpiBitBlt.  Source bits are wrapped, not copied, where Qt has their
// layout (1, 8, 24 and 32 bits), so a 600 dpi page costs no second copy.
#include "internal.h"

#include <QPaintEngine>

#include <cmath>
#include <cstring>

namespace gpi {
// Brings the three drawing calls to one routine, Blit, which takes a target rectangle, a source
// image with the part to use, and a raster operation. GpiDrawBits wraps the caller's bits bottom
// row first, while the two bitmap calls go through BlitBitmap, which passes the stored image top
// row first. Blit then fills, shrinks 1-bit pels itself, or lets Qt scale the image. Wrapped
// images do not own their pels, so the caller's bits or the widened copy must last until the
// drawing is done.
LONG Unable(Drawing &d);
}

using namespace gpi;

namespace {

// Source operations need source pels, Fill operations use only the target area and the space's
// colour, and Bad marks an unsupported code.
enum class RopKind { Source, Fill, Bad };

// Splits a raster operation into its kind and the Qt mode that carries it out. SourceOver stands
// for a plain copy, and Blit then leaves the painter's mode untouched.
RopKind RopMode(LONG rop, QPainter::CompositionMode *mode) {
    *mode = QPainter::CompositionMode_SourceOver;
    switch (rop) {
    case ROP_SRCCOPY: return RopKind::Source;
    case ROP_SRCPAINT: *mode = QPainter::RasterOp_SourceOrDestination; return RopKind::Source;
    case ROP_SRCAND: *mode = QPainter::RasterOp_SourceAndDestination; return RopKind::Source;
    case ROP_SRCINVERT: *mode = QPainter::RasterOp_SourceXorDestination; return RopKind::Source;
    case ROP_SRCERASE: *mode = QPainter::RasterOp_SourceAndNotDestination; return RopKind::Source;
    case ROP_NOTSRCCOPY: *mode = QPainter::RasterOp_NotSource; return RopKind::Source;
    case ROP_NOTSRCERASE: *mode = QPainter::RasterOp_NotSourceAndNotDestination; return RopKind::Source;
    case ROP_MERGEPAINT: *mode = QPainter::RasterOp_NotSourceOrDestination; return RopKind::Source;
    case ROP_PATCOPY: return RopKind::Fill;
    case ROP_PATINVERT: *mode = QPainter::RasterOp_SourceXorDestination; return RopKind::Fill;
    case ROP_DSTINVERT: *mode = QPainter::RasterOp_NotDestination; return RopKind::Fill;
    case ROP_ZERO: *mode = QPainter::RasterOp_ClearDestination; return RopKind::Fill;
    case ROP_ONE: *mode = QPainter::RasterOp_SetDestination; return RopKind::Fill;
    default: return RopKind::Bad;
    }
}

// A 1-bit source shrunk by OR-ing or AND-ing the bits that fall on each
// target pel, as BBO_OR and BBO_AND ask; rows are taken top-down.
QImage ReduceMono(const QImage &img, const QRect &src, bool bottomUp, int tw, int th, bool useOr) {
    QImage out(tw, th, QImage::Format_Mono);
    if (out.isNull()) return out;
    out.setColorTable(img.colorTable());
    out.fill(0);
    const int sw = src.width(), sh = src.height();
    // One value per source column: the source rows of a target row are first merged into acc, then
    // its columns are merged into target pels.
    std::vector<uchar> acc(static_cast<size_t>(sw));
    for (int ty = 0; ty < th; ++ty) {
        // The ranges join without gaps, so no source row is lost: 10 rows onto 4 give 0-1, 2-4,
        // 5-6 and 7-9. The max gives each target row at least one source row.
        int r0 = int(int64_t(ty) * sh / th), r1 = std::max(r0 + 1, int(int64_t(ty + 1) * sh / th));
        // Starts from the value that changes nothing: 0 for OR, 1 for AND.
        std::fill(acc.begin(), acc.end(), uchar(useOr ? 0 : 1));
        for (int r = r0; r < r1; ++r) {
            // The result is top-down, so for a bottom-up source the rows are taken from the far
            // end: with top 10 and height 50, r = 0 reads row 59.
            int y = bottomUp ? src.top() + sh - 1 - r : src.top() + r;
            const uchar *row = img.constScanLine(y);
            for (int x = 0; x < sw; ++x) {
                int sx = src.left() + x;
                uchar bit = (row[sx >> 3] >> (7 - (sx & 7))) & 1;
                acc[size_t(x)] = useOr ? (acc[size_t(x)] | bit) : (acc[size_t(x)] & bit);
            }
        }
        uchar *dst = out.scanLine(ty);
        for (int tx = 0; tx < tw; ++tx) {
            // The same division as for the rows, applied to the columns.
            int c0 = int(int64_t(tx) * sw / tw), c1 = std::max(c0 + 1, int(int64_t(tx + 1) * sw / tw));
            uchar v = useOr ? 0 : 1;
            for (int c = c0; c < c1; ++c) v = useOr ? (v | acc[size_t(c)]) : (v & acc[size_t(c)]);
            if (v) dst[tx >> 3] |= uchar(0x80 >> (tx & 7));
        }
    }
    return out;
}

// Qt's PDF writer keeps a 1-bit image at one bit only when its table is
// exactly {black, white}; with any other table it turns the page into a
// 24-bit picture.  A {white, black} page (a MinIsWhite TIFF) is the same page
// with its bits flipped, so it is handed over that way.
QImage MonoForPdf(const QImage &img) {
    if (img.format() != QImage::Format_Mono || img.colorCount() != 2) return img;
    // Alpha is masked off, so that only the colours decide.
    const QRgb c0 = img.color(0) & 0xFFFFFF, c1 = img.color(1) & 0xFFFFFF;
    const bool blackWhite = c0 == 0 && c1 == 0xFFFFFF, whiteBlack = c0 == 0xFFFFFF && c1 == 0;
    if (!blackWhite && !whiteBlack) return img;
    // A deep copy, because the bits and the table are changed and img may wrap the caller's
    // buffer.
    QImage out = img.copy();
    if (out.isNull()) return out;
    if (whiteBlack) {
        const qsizetype bpl = out.bytesPerLine();
        for (int y = 0; y < out.height(); ++y) {
            uchar *row = out.scanLine(y);
            // Together with the new table this keeps the picture: a black pel was bit 1 under
            // {white, black} and is bit 0 under {black, white}. Padding bits are flipped too but
            // are not drawn.
            for (qsizetype i = 0; i < bpl; ++i) row[i] = uchar(~row[i]);
        }
    }
    out.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    return out;
}

bool IsPdf(QPainter *p) { return p->paintEngine() && p->paintEngine()->type() == QPaintEngine::Pdf; }

LONG DrawImage(QPainter *p, const QRectF &target, const QImage &img, const QRectF &src) {
    if (img.depth() == 1 && IsPdf(p)) {
        QImage mono = MonoForPdf(img);
        if (mono.isNull()) return Fail(PMERR_INSUFFICIENT_MEMORY, LONG(GPI_ERROR));
        p->drawImage(target, mono, src);
        return GPI_OK;
    }
    p->drawImage(target, img, src);
    return GPI_OK;
}

// img: the source pels; src: the part to draw in img's coordinates;
// bottomUp: img's first row is the bottom one (PM's own layout).
LONG Blit(Drawing &d, const QRectF &target, const QImage &img, const QRect &src, bool bottomUp, LONG rop, ULONG flOptions) {
    QPainter *p = d.painter;
    QPainter::CompositionMode mode;
    RopKind kind = RopMode(rop, &mode);
    if (kind == RopKind::Bad) return Fail(PMERR_INV_RASTER_OP, LONG(GPI_ERROR));
    if (mode != QPainter::CompositionMode_SourceOver) p->setCompositionMode(mode);
    if (kind == RopKind::Fill) {
        // Fill operations that ignore the source, such as ROP_ZERO, still pass a colour; the
        // composition mode decides what becomes of it.
        p->fillRect(target, ResolveColor(d.ps(), d.ps().color, true));
        return GPI_OK;
    }
    // An empty rectangle on either side is not an error; there is just nothing to draw.
    if (src.isEmpty() || target.isEmpty()) return GPI_OK;
    // Whether the image shrinks depends on its size in device pels, so the target goes through the
    // painter's transform first.
    QRectF dev = p->transform().mapRect(target);
    int tw = int(std::lround(dev.width())), th = int(std::lround(dev.height()));
    ULONG stretch = flOptions & 3;
    if (img.depth() == 1 && stretch != BBO_IGNORE && tw > 0 && th > 0 && (tw < src.width() || th < src.height())) {
        // Only the shrinking direction is reduced and Qt stretches the other: 1000 x 100 pels onto
        // 500 x 200 are reduced to 500 x 100. The result is already top-down, so it needs no flip.
        QImage reduced = ReduceMono(img, src, bottomUp, std::min(tw, src.width()), std::min(th, src.height()),
                                    stretch == BBO_OR);
        if (reduced.isNull()) return Fail(PMERR_INSUFFICIENT_MEMORY, LONG(GPI_ERROR));
        return DrawImage(p, target, reduced, QRectF(reduced.rect()));
    }
    if (bottomUp && IsPdf(p)) {
        // A PDF keeps the image as it is handed over: upright, as the
        // file's other readers take it.
        QImage upright = (src == img.rect() ? img : img.copy(src)).mirrored(false, true);
        if (upright.isNull()) return Fail(PMERR_INSUFFICIENT_MEMORY, LONG(GPI_ERROR));
        return DrawImage(p, target, upright, QRectF(upright.rect()));
    }
    if (bottomUp) {
        // Mirrors the target in place: y becomes top + bottom - y, so with a target from 20 to 50
        // the 20 maps to 50 and the 50 to 20. The image's first row then lands at the bottom
        // without the pels being copied.
        p->translate(0, target.top() + target.bottom());
        p->scale(1, -1);
    }
    return DrawImage(p, target, img, QRectF(src));
}

// Wraps PM bits as a QImage, bottom row first.  4-bit rows have no Qt
// layout and are widened to 8 bits.
QImage WrapBits(const void *pBits, const BitsInfo &info, std::vector<uchar> *store) {
    const LONG stride = StrideOf(info.cx, info.bpp);
    const uchar *bits = static_cast<const uchar *>(pBits);
    // QImage requires external pels to start on a 4-byte boundary; bits that do not are copied to
    // store.
    bool aligned = (reinterpret_cast<uintptr_t>(bits) & 3) == 0;
    if (info.bpp == 4 || !aligned) {
        int bpp = info.bpp == 4 ? 8 : info.bpp;
        LONG outStride = StrideOf(info.cx, bpp);
        // The returned image points into store, which therefore must outlive it and must not be
        // resized meanwhile.
        store->resize(size_t(outStride) * size_t(info.cy));
        for (LONG y = 0; y < info.cy; ++y) {
            const uchar *in = bits + size_t(y) * stride;
            uchar *out = store->data() + size_t(y) * outStride;
            if (info.bpp == 4) {
                // The even pel is in the high half of the byte: 0x5A becomes 5 and 10.
                for (LONG x = 0; x < info.cx; ++x) out[x] = (in[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
            } else {
                // Here the depth is unchanged, so both strides are the same.
                std::memcpy(out, in, size_t(stride));
            }
        }
        bits = store->data();
        QImage::Format f = bpp == 1 ? QImage::Format_Mono : bpp == 8 ? QImage::Format_Indexed8
                         : bpp == 24 ? QImage::Format_BGR888 : QImage::Format_RGB32;
        return QImage(bits, info.cx, info.cy, outStride, f);
    }
    QImage::Format f = info.bpp == 1 ? QImage::Format_Mono : info.bpp == 8 ? QImage::Format_Indexed8
                     : info.bpp == 24 ? QImage::Format_BGR888 : QImage::Format_RGB32;
    // Points straight at the caller's bits. BGR888 is PM's 24-bit order, blue first, so no bytes
    // need to move.
    return QImage(bits, info.cx, info.cy, stride, f);
}

// The colours of 1-bit pels without a table of their own: 1 is the
// space's foreground colour, 0 its background colour.
QVector<QRgb> MonoColors(const Ps &ps) {
    return {ResolveColor(ps, ps.backColor, false).rgb(), ResolveColor(ps, ps.color, true).rgb()};
}

// Source rectangle in pels (upper-right exclusive), clipped to the image;
// in PM's bottom-up row numbers.
QRect SourceRect(const POINTL &a, const POINTL &b, LONG cx, LONG cy) {
    // The corners may come in any order. A rectangle wholly outside the image collapses to zero
    // width or height, which Blit treats as nothing to draw.
    LONG x1 = std::clamp(std::min(a.x, b.x), 0, cx), x2 = std::clamp(std::max(a.x, b.x), 0, cx);
    LONG y1 = std::clamp(std::min(a.y, b.y), 0, cy), y2 = std::clamp(std::max(a.y, b.y), 0, cy);
    return QRect(QPoint(x1, y1), QSize(x2 - x1, y2 - y1));
}

QRect TopDown(const QRect &bottomUp, LONG cy) {
    // Of 100 rows, a rectangle from 10 with height 30 starts at 100 - 10 - 30 = 60 when counted
    // from the top.
    return QRect(bottomUp.left(), int(cy) - bottomUp.top() - bottomUp.height(), bottomUp.width(), bottomUp.height());
}

// locked means that the bitmap is the one being drawn on. Its mutex is then not taken a second
// time, and Pixels() is avoided because it would end the bitmap's open painter.
LONG BlitBitmap(Drawing &d, const QRectF &target, Bitmap &bm, bool locked, const POINTL *srcPts, LONG lRop, ULONG flOptions) {
    std::unique_lock<std::mutex> lock;
    if (!locked) lock = std::unique_lock<std::mutex>(bm.m);
    QImage img = locked ? bm.image.copy() : bm.Pixels();  // drawing on itself: from a copy
    QRect src = srcPts ? SourceRect(srcPts[0], srcPts[1], img.width(), img.height()) : img.rect();
    // Applies to a bitmap without colours of its own. img is a separate QImage that detaches when
    // its table is set, so the bitmap keeps its own table.
    if (img.format() == QImage::Format_Mono && !bm.hasColors) img.setColorTable(MonoColors(d.ps()));
    // The stored image has its top row first, so the rectangle is converted and bottomUp is false.
    return Blit(d, target, img, TopDown(src, img.height()), false, lRop, flOptions);
}

}  // namespace

LONG GpiDrawBits(HPS hps, const void *pBits, const void *pbmiInfoTable, LONG lCount, PPOINTL aptlPoints, LONG lRop, ULONG flOptions) {
    if (lCount != 4 || !aptlPoints || !pBits) return Fail(PMERR_INV_LENGTH_OR_COUNT, LONG(GPI_ERROR));
    // With BBO_NO_COLOR_INFO no table is read; 1-bit pels then get the space's two colours below.
    BitsInfo info = ParseInfo(pbmiInfoTable, !(flOptions & BBO_NO_COLOR_INFO));
    if (!info.ok) return Fail(PMERR_INV_INFO_TABLE, LONG(GPI_ERROR));
    Drawing d(hps);
    if (!d.valid()) return GPI_ERROR;
    if (!d.painter) return Unable(d);
    // Declared before img, so that it is destroyed after it.
    std::vector<uchar> store;
    QImage img = WrapBits(pBits, info, &store);
    if (info.bpp <= 8) {
        QVector<QRgb> table = info.colors;
        if (info.bpp == 1 && table.isEmpty()) table = MonoColors(d.ps());
        // Filled up to the full size, so that an index beyond the given colours still has an
        // entry; the next line makes these opaque black.
        table.resize(info.bpp == 1 ? 2 : 256);
        for (QRgb &c : table) c |= 0xFF000000;
        img.setColorTable(table);
    }
    QRectF target = d.xf.Cells(aptlPoints[0].x, aptlPoints[0].y, aptlPoints[1].x, aptlPoints[1].y);
    QRect src = SourceRect(aptlPoints[2], aptlPoints[3], info.cx, info.cy);
    // The wrapped rows are in PM's order, so the bottom-up rectangle is used as it is.
    return Blit(d, target, img, src, true, lRop, flOptions);
}

LONG GpiWCBitBlt(HPS hpsTarget, HBITMAP hbmSource, LONG lCount, PPOINTL aptlPoints, LONG lRop, ULONG flOptions) {
    if (lCount != 4 || !aptlPoints) return Fail(PMERR_INV_LENGTH_OR_COUNT, LONG(GPI_ERROR));
    std::shared_ptr<Bitmap> bm = Bitmaps().Get(hbmSource);
    if (!bm) return Fail(PMERR_INV_HBITMAP, LONG(GPI_ERROR));
    Drawing d(hpsTarget);
    if (!d.valid()) return GPI_ERROR;
    if (!d.painter) return Unable(d);
    QRectF target = d.xf.Cells(aptlPoints[0].x, aptlPoints[0].y, aptlPoints[1].x, aptlPoints[1].y);
    // The first two points give the target, the last two the source.
    return BlitBitmap(d, target, *bm, d.target() == bm.get(), aptlPoints + 2, lRop, flOptions);
}

LONG GpiBitBlt(HPS hpsTarget, HPS hpsSource, LONG lCount, PPOINTL aptlPoints, LONG lRop, ULONG flOptions) {
    if ((lCount != 2 && lCount != 3 && lCount != 4) || !aptlPoints) return Fail(PMERR_INV_LENGTH_OR_COUNT, LONG(GPI_ERROR));
    QPainter::CompositionMode mode;
    RopKind kind = RopMode(lRop, &mode);
    if (kind == RopKind::Bad) return Fail(PMERR_INV_RASTER_OP, LONG(GPI_ERROR));
    // Two points describe only the target, which is enough for a fill but not for a copy.
    if (kind == RopKind::Source && lCount == 2) return Fail(PMERR_INV_LENGTH_OR_COUNT, LONG(GPI_ERROR));
    std::shared_ptr<Bitmap> bm;
    if (kind == RopKind::Source) {
        std::shared_ptr<Ps> src = Pss().Get(hpsSource);
        if (!src) return Fail(PMERR_INV_HPS, LONG(GPI_ERROR));
        // The source's locks are held only while its bitmap is looked up and are released before
        // the target is opened, so this lookup does not hold them together with the target's. When
        // both spaces are the same, the bitmap comes from d.target() further down.
        if (hpsSource != hpsTarget) {
            std::lock_guard<std::mutex> pl(src->m);
            if (src->dc) {
                std::lock_guard<std::mutex> dl(src->dc->m);
                if (src->dc->memory) bm = src->dc->memory->bitmap;
            }
        }
        if (!bm && hpsSource != hpsTarget) return Fail(PMERR_BITMAP_NOT_SELECTED, LONG(GPI_ERROR));
    }
    Drawing d(hpsTarget);
    if (!d.valid()) return GPI_ERROR;
    if (!d.painter) return Unable(d);
    const POINTL &a = aptlPoints[0], &b = aptlPoints[1];
    double h = d.xf.height;
    // PM counts y upwards and Qt downwards: with a height of 200, y from 10 to 60 becomes 140 to
    // 190.
    QRectF target(QPointF(std::min(a.x, b.x), h - std::max(a.y, b.y)), QPointF(std::max(a.x, b.x), h - std::min(a.y, b.y)));
    if (kind == RopKind::Fill) return Blit(d, target, QImage(), QRect(), false, lRop, flOptions);
    Bitmap *source = bm ? bm.get() : d.target();
    if (!source) return Fail(PMERR_BITMAP_NOT_SELECTED, LONG(GPI_ERROR));
    POINTL srcPts[2];
    srcPts[0] = aptlPoints[2];
    if (lCount == 4) {
        srcPts[1] = aptlPoints[3];
    } else {
        // With three points the source has the target's size: from (5, 5) with a target of 30 x 20
        // it reaches to (35, 25), so nothing is scaled in these units.
        srcPts[1] = {srcPts[0].x + LONG(target.width()), srcPts[0].y + LONG(target.height())};
    }
    return BlitBitmap(d, target, *source, source == d.target(), srcPts, lRop, flOptions);
}
