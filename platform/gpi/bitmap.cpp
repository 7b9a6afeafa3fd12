// Bitmaps: creation, selection into memory spaces, bits in and out in PM's
// bottom-up layout (rows padded to 4 bytes, 24-bit pels blue first).
#include "internal.h"

#include <cstring>

namespace gpi {

// Keeps each bitmap as a QImage with its first row on top and converts to and from PM's bottom-up
// rows at the edge. Callers' headers go through ParseInfo, whose result drives StoreBits on the
// way in and GpiQueryBitmapBits on the way out. Drawing uses a painter that Painter() opens on
// demand, and Pixels() must close it before the image is read or replaced. A bitmap belongs to at
// most one memory space at a time, recorded in selectedIn. Where both locks are taken, the device
// context's comes before the bitmap's.
HandleTable<Bitmap, Kind::Bitmap> &Bitmaps() {
    static HandleTable<Bitmap, Kind::Bitmap> table;
    return table;
}

// The painter stays open between calls and is owned by the bitmap. It works directly on image, so
// image must not be replaced while it exists; the conversion below therefore happens only before
// the painter is made.
QPainter *Bitmap::Painter() {
    if (!painter) {
        // QPainter cannot draw on 1- or 8-bit images; a bitmap drawn on
        // becomes true colour and keeps its declared depth for queries.
        if (image.format() == QImage::Format_Mono || image.format() == QImage::Format_Indexed8)
            image = image.convertToFormat(QImage::Format_RGB32);
        painter = std::make_unique<QPainter>(&image);
    }
    return painter.get();
}

// Ends any open painter first, so that its drawing is complete in the image and the caller may
// change the pels or the colour table. Pointers obtained from Painter() are invalid afterwards,
// and the next Painter() call starts with default settings.
QImage &Bitmap::Pixels() {
    if (painter) {
        painter->end();
        painter.reset();
    }
    return image;
}

namespace {

template <class T>
T Read(const BYTE *p, size_t offset) {
    // memcpy because header fields may lie at addresses not aligned for T.
    T v;
    std::memcpy(&v, p + offset, sizeof v);
    return v;
}

bool DepthOk(int bpp) { return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24 || bpp == 32; }

// 4-bit bitmaps are held with one byte per pel, like 8-bit ones; only cBitCount still tells them
// apart.
QImage::Format FormatFor(int bpp) {
    switch (bpp) {
    case 1: return QImage::Format_Mono;
    case 4:
    case 8: return QImage::Format_Indexed8;
    case 24: return QImage::Format_RGB888;
    default: return QImage::Format_RGB32;
    }
}

// The leftmost pel sits in the highest bits. For 1 bit, x = 10 reads row[1] shifted right by 5;
// for 4 bits, x = 3 reads the low half of row[1].
int SrcIndex(const BYTE *row, LONG x, int bpp) {
    switch (bpp) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
    default: return row[x];
    }
}

QRgb SrcColor(const BYTE *row, LONG x, const BitsInfo &info) {
    if (info.bpp == 24) return qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    if (info.bpp == 32) return qRgb(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
    int i = SrcIndex(row, x, info.bpp);
    // An index beyond the table, which may be shorter than the depth allows, reads as black.
    return i < info.colors.size() ? info.colors[i] : qRgb(0, 0, 0);
}

// Picks the entry with the smallest squared distance in red, green and blue. The first of equal
// entries wins, and an empty table gives 0.
int Nearest(const QVector<QRgb> &table, QRgb c) {
    int best = 0;
    long bestD = -1;
    for (int i = 0; i < table.size(); ++i) {
        long dr = qRed(table[i]) - qRed(c), dg = qGreen(table[i]) - qGreen(c), db = qBlue(table[i]) - qBlue(c);
        long d = dr * dr + dg * dg + db * db;
        if (bestD < 0 || d < bestD) best = i, bestD = d;
        if (d == 0) break;
    }
    return best;
}

// Converts one source row into the image's own format, for the columns both have. Indexed pels
// going into an indexed image keep their index, which is why StoreBits replaces the colour table
// first; true-colour pels are matched to the table the image already has.
void StoreRow(QImage &img, int y, const BYTE *src, const BitsInfo &info) {
    uchar *dst = img.scanLine(y);
    const LONG w = std::min<LONG>(img.width(), info.cx);
    const bool indexed = info.bpp <= 8;
    switch (img.format()) {
    case QImage::Format_Mono:
        if (info.bpp == 1) {
            // Whole bytes are copied: 10 pels take 2 bytes.
            std::memcpy(dst, src, size_t((w + 7) / 8));
        } else {
            // The loop only sets bits, so the row must start out as zeros; columns beyond the
            // source's width end up 0 as well.
            std::memset(dst, 0, size_t(img.bytesPerLine()));
            const QVector<QRgb> table = img.colorTable();
            for (LONG x = 0; x < w; ++x) {
                int bit = indexed ? (SrcIndex(src, x, info.bpp) & 1) : Nearest(table, SrcColor(src, x, info));
                if (bit) dst[x >> 3] |= uchar(0x80 >> (x & 7));
            }
        }
        break;
    case QImage::Format_Indexed8:
        if (indexed) {
            for (LONG x = 0; x < w; ++x) dst[x] = uchar(SrcIndex(src, x, info.bpp));
        } else {
            const QVector<QRgb> table = img.colorTable();
            for (LONG x = 0; x < w; ++x) dst[x] = uchar(Nearest(table, SrcColor(src, x, info)));
        }
        break;
    case QImage::Format_RGB888:
        if (info.bpp == 24) {
            // RGB888 stores red first and PM blue first, so the outer two bytes change places.
            for (LONG x = 0; x < w; ++x) {
                dst[3 * x] = src[3 * x + 2];
                dst[3 * x + 1] = src[3 * x + 1];
                dst[3 * x + 2] = src[3 * x];
            }
        } else {
            for (LONG x = 0; x < w; ++x) {
                QRgb c = SrcColor(src, x, info);
                dst[3 * x] = uchar(qRed(c)), dst[3 * x + 1] = uchar(qGreen(c)), dst[3 * x + 2] = uchar(qBlue(c));
            }
        }
        break;
    default: {  // RGB32
        QRgb *out = reinterpret_cast<QRgb *>(dst);
        for (LONG x = 0; x < w; ++x) out[x] = SrcColor(src, x, info) | 0xFF000000;
        break;
    }
    }
}

// The table a query writes and the index of a colour in it.
QVector<QRgb> StandardTable(int bpp) {
    QVector<QRgb> t;
    if (bpp == 1) return {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    if (bpp == 4) {
        for (LONG i = 0; i < 16; ++i) t.push_back(DefaultIndexColor(i) | 0xFF000000);
        return t;
    }
    // A colour cube of 6 x 6 x 6 = 216 entries in steps of 51, so that the last step, 5 * 51,
    // reaches 255.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b) t.push_back(qRgb(r * 51, g * 51, b * 51));
    while (t.size() < 256) {
        // The remaining 40 entries are a grey ramp: entry 216 gives 0, entry 235 gives 19 * 255 /
        // 39 = 124, and entry 255 gives 255.
        int v = (t.size() - 216) * 255 / 39;
        t.push_back(qRgb(v, v, v));
    }
    return t;
}

// The table starts right after the header, whose length is its first field. A 12-byte header is
// followed by 3-byte entries, a longer one by 4-byte entries with a zero last byte. The caller
// must have passed the header through ParseInfo and provide room for all entries; those the table
// lacks are written as black.
void WriteTable(void *pbmi, const QVector<QRgb> &table, int entries) {
    BYTE *p = static_cast<BYTE *>(pbmi);
    ULONG cbFix = Read<ULONG>(p, 0);
    size_t each = cbFix == 12 ? 3 : 4;
    BYTE *out = p + cbFix;
    for (int i = 0; i < entries; ++i) {
        QRgb c = i < table.size() ? table[i] : 0;
        out[i * each] = BYTE(qBlue(c));
        out[i * each + 1] = BYTE(qGreen(c));
        out[i * each + 2] = BYTE(qRed(c));
        if (each == 4) out[i * each + 3] = 0;
    }
}

// Looks up the space's memory context and its selected bitmap, locking
// both; bitmap is nullptr (with the error set) when there is none.
struct Selected {
    explicit Selected(HPS hps) : d(hps, false) {
        if (!d.valid()) return;
        if (!d.dc() || !d.dc()->memory) {
            SetLastError(PMERR_INV_DC_TYPE);
            return;
        }
        // The context is locked before its bitmap, the order GpiSetBitmap uses too; taking them
        // the other way round could deadlock.
        dcLock = std::unique_lock<std::mutex>(d.dc()->m);
        hold = d.dc()->memory->bitmap;
        if (!hold) {
            SetLastError(PMERR_BITMAP_NOT_SELECTED);
            return;
        }
        bmLock = std::unique_lock<std::mutex>(hold->m);
        bitmap = hold.get();
    }
    Drawing d;
    // Members are destroyed in reverse order, so both locks are released before this reference is
    // dropped and the bitmap, with its mutex, can go away.
    std::shared_ptr<Bitmap> hold;
    std::unique_lock<std::mutex> dcLock, bmLock;
    Bitmap *bitmap = nullptr;
};

}  // namespace

// Reads either header form: 12 bytes with 16-bit sizes, or 16 to 64 bytes with 32-bit sizes. The
// result counts only when ok is set, which happens at the very end, so each early return means a
// header that cannot be used.
BitsInfo ParseInfo(const void *pbmi, bool withTable) {
    BitsInfo info;
    if (!pbmi) return info;
    const BYTE *p = static_cast<const BYTE *>(pbmi);
    ULONG cbFix = Read<ULONG>(p, 0);
    ULONG compression = 0, cclrUsed = 0;
    size_t entrySize = 4;
    if (cbFix == 12) {
        info.cx = Read<USHORT>(p, 4);
        info.cy = Read<USHORT>(p, 6);
        info.bpp = Read<USHORT>(p, 8) * Read<USHORT>(p, 10);
        entrySize = 3;
    } else if (cbFix >= 16 && cbFix <= 64) {
        info.cx = LONG(Read<ULONG>(p, 4));
        info.cy = LONG(Read<ULONG>(p, 8));
        info.bpp = Read<USHORT>(p, 12) * Read<USHORT>(p, 14);
        // A long header may stop after any field, so each optional one is read only when cbFix
        // covers it. A 40-byte header, for example, includes the colour count at offset 32.
        if (cbFix >= 20) compression = Read<ULONG>(p, 16);
        if (cbFix >= 28) info.cxRes = Read<ULONG>(p, 24);
        if (cbFix >= 32) info.cyRes = Read<ULONG>(p, 28);
        if (cbFix >= 36) cclrUsed = Read<ULONG>(p, 32);
    } else {
        return info;
    }
    if (compression != BCA_UNCOMP || !DepthOk(info.bpp) || info.cx <= 0 || info.cy <= 0) return info;
    // Computed in 64 bits, since the product of stride and height can exceed 32; images above 2 GB
    // are refused.
    if (int64_t(StrideOf(info.cx, info.bpp)) * info.cy > (int64_t(1) << 31)) return info;
    if (withTable && info.bpp <= 8) {
        int n = 1 << info.bpp;
        // A header may announce fewer colours than the depth allows: 16 at 8 bits means 16 entries
        // are read, not 256, and what follows them is not taken for colours.
        if (cclrUsed > 0 && cclrUsed < ULONG(n)) n = int(cclrUsed);
        const BYTE *t = p + cbFix;
        for (int i = 0; i < n; ++i)
            info.colors.push_back(qRgb(t[i * entrySize + 2], t[i * entrySize + 1], t[i * entrySize]));
    }
    info.ok = true;
    return info;
}

// Copies lScans rows, the first of them going to scan lScanStart counted from the bottom. The
// caller has checked the range and, once the bitmap is shared, holds its lock.
bool StoreBits(Bitmap &bm, LONG lScanStart, LONG lScans, const BYTE *bits, const BitsInfo &info) {
    QImage &img = bm.Pixels();
    if (info.bpp <= 8 && img.format() == QImage::Format_Mono) {
        // The source's table becomes the bitmap's, so rows not overwritten are shown in the new
        // colours too. resize fills missing entries with 0.
        QVector<QRgb> t = info.colors;
        t.resize(2);
        img.setColorTable(t);
        // Tells BlitBitmap to draw with this table and not with the target space's foreground and
        // background colours.
        bm.hasColors = true;
    } else if (info.bpp <= 8 && img.format() == QImage::Format_Indexed8) {
        QVector<QRgb> t = info.colors;
        t.resize(1 << bm.cBitCount);
        img.setColorTable(t);
    }
    const LONG stride = StrideOf(info.cx, info.bpp);
    // Scan 0 is the image's last row: with a height of 100, scans 0 and 1 go to rows 99 and 98.
    for (LONG i = 0; i < lScans; ++i) StoreRow(img, img.height() - 1 - (lScanStart + i), bits + size_t(i) * stride, info);
    return true;
}

}  // namespace gpi

using namespace gpi;

HBITMAP GpiCreateBitmap(HPS hps, const void *pbmpNew, ULONG flOptions, PBYTE pbInitData, const void *pbmiInfoTable) {
    {
        // Only checks the handle; the block lets go of the space before the slower work below.
        Drawing d(hps, false);
        if (!d.valid()) return 0;
    }
    BitsInfo shape = ParseInfo(pbmpNew, false);
    if (!shape.ok) return Fail(PMERR_INV_INFO_TABLE, HBITMAP(0));
    BitsInfo init;
    // The initial bits are checked before any image is allocated, so a bad table leaves nothing
    // behind.
    if (flOptions & CBM_INIT) {
        init = ParseInfo(pbmiInfoTable, true);
        if (!pbInitData || !init.ok) return Fail(PMERR_INV_INFO_TABLE, HBITMAP(0));
    }
    auto bm = std::make_shared<Bitmap>();
    bm->cBitCount = USHORT(shape.bpp);
    bm->cxResolution = shape.cxRes;
    bm->cyResolution = shape.cyRes;
    bm->image = QImage(shape.cx, shape.cy, FormatFor(shape.bpp));
    if (bm->image.isNull()) return Fail(PMERR_INSUFFICIENT_MEMORY, HBITMAP(0));
    // hasColors is left alone here: this black and white table is a default, and the bitmap still
    // takes its colours from the space it is drawn on.
    if (shape.bpp == 1) bm->image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    if (shape.bpp == 4 || shape.bpp == 8) bm->image.setColorTable(StandardTable(shape.bpp));
    // A new QImage has undefined contents, and the initial bits may cover only part of it.
    bm->image.fill(0);
    // Rows are counted from the bottom, so 50 initial rows in a bitmap 80 high fill its lower 50.
    if (flOptions & CBM_INIT) StoreBits(*bm, 0, std::min(init.cy, shape.cy), pbInitData, init);
    HBITMAP h = Bitmaps().Add(bm);
    return h ? h : Fail(PMERR_INSUFFICIENT_MEMORY, HBITMAP(0));
}

BOOL GpiDeleteBitmap(HBITMAP hbm) {
    std::shared_ptr<Bitmap> bm = Bitmaps().Get(hbm);
    if (!bm) return Fail(PMERR_INV_HBITMAP, BOOL(FALSE));
    {
        std::lock_guard<std::mutex> lock(bm->m);
        if (bm->selectedIn) return Fail(PMERR_BITMAP_IS_SELECTED, BOOL(FALSE));
    }
    // This drops the table's reference; a call that still holds the shared pointer can finish with
    // the bitmap.
    Bitmaps().Remove(hbm);
    return TRUE;
}

// Selects hbm into a memory space and returns the handle selected before; an hbm of 0 only
// deselects.
HBITMAP GpiSetBitmap(HPS hps, HBITMAP hbm) {
    std::shared_ptr<Bitmap> bm;
    if (hbm) {
        bm = Bitmaps().Get(hbm);
        if (!bm) return Fail(PMERR_INV_HBITMAP, HBM_ERROR);
    }
    Drawing d(hps, false);
    if (!d.valid()) return HBM_ERROR;
    if (!d.dc() || !d.dc()->memory) return Fail(PMERR_INV_DC_TYPE, HBM_ERROR);
    std::lock_guard<std::mutex> dl(d.dc()->m);
    MemoryDC &mem = *d.dc()->memory;
    HBITMAP old = d.ps().hbm;
    // Must come before the selectedIn test, which would reject the bitmap for being selected in
    // this very space.
    if (bm && bm == mem.bitmap) return old;
    if (bm) {
        // The new bitmap is claimed before the old one is released, so a refusal leaves the
        // current selection as it was.
        std::lock_guard<std::mutex> bl(bm->m);
        if (bm->selectedIn) return Fail(PMERR_BITMAP_IS_SELECTED, HBM_ERROR);
        bm->selectedIn = hps;
    }
    if (mem.bitmap) {
        std::lock_guard<std::mutex> bl(mem.bitmap->m);
        // Called to close the painter, so that none stays open on a bitmap no space has selected.
        mem.bitmap->Pixels();
        mem.bitmap->selectedIn = 0;
    }
    mem.bitmap = bm;
    d.ps().hbm = hbm;
    return old;
}

BOOL GpiQueryBitmapInfoHeader(HBITMAP hbm, PBITMAPINFOHEADER2 pbmpData) {
    std::shared_ptr<Bitmap> bm = Bitmaps().Get(hbm);
    if (!bm) return Fail(PMERR_INV_HBITMAP, BOOL(FALSE));
    if (!pbmpData || pbmpData->cbFix < 16 || pbmpData->cbFix > 64) return Fail(PMERR_INV_INFO_TABLE, BOOL(FALSE));
    std::lock_guard<std::mutex> lock(bm->m);
    BITMAPINFOHEADER2 h;
    std::memset(&h, 0, sizeof h);
    // The caller's cbFix decides how much of the header is copied back, so a 16-byte header
    // receives only the fields up to the bit count.
    h.cbFix = pbmpData->cbFix;
    h.cx = ULONG(bm->image.width());
    h.cy = ULONG(bm->image.height());
    h.cPlanes = 1;
    h.cBitCount = bm->cBitCount;
    h.cxResolution = bm->cxResolution;
    h.cyResolution = bm->cyResolution;
    std::memcpy(pbmpData, &h, pbmpData->cbFix);
    return TRUE;
}

LONG GpiSetBitmapBits(HPS hps, LONG lScanStart, LONG lScans, PBYTE pbBuffer, const void *pbmiInfoTable) {
    Selected s(hps);
    if (!s.bitmap) return GPI_ALTERROR;
    BitsInfo info = ParseInfo(pbmiInfoTable, true);
    if (!info.ok) return Fail(PMERR_INV_INFO_TABLE, LONG(GPI_ALTERROR));
    LONG height = s.bitmap->image.height();
    if (lScanStart < 0 || lScans < 0 || lScanStart > height || (lScans > 0 && !pbBuffer))
        return Fail(PMERR_INV_LENGTH_OR_COUNT, LONG(GPI_ALTERROR));
    // Starting exactly at the height is allowed and stores 0 rows. With a height of 100, a start
    // of 90 and 20 scans asked for, 10 are stored and returned.
    lScans = std::min(lScans, height - lScanStart);
    StoreBits(*s.bitmap, lScanStart, lScans, pbBuffer, info);
    return lScans;
}

LONG GpiQueryBitmapBits(HPS hps, LONG lScanStart, LONG lScans, PBYTE pbBuffer, void *pbmiInfoTable) {
    Selected s(hps);
    if (!s.bitmap) return GPI_ALTERROR;
    // The colour table is output here, so only the header in front of it is read.
    BitsInfo info = ParseInfo(pbmiInfoTable, false);
    if (!info.ok) return Fail(PMERR_INV_INFO_TABLE, LONG(GPI_ALTERROR));
    const QImage &img = s.bitmap->Pixels();
    LONG height = img.height();
    if (lScanStart < 0 || lScans < 0 || lScanStart > height || (lScans > 0 && !pbBuffer))
        return Fail(PMERR_INV_LENGTH_OR_COUNT, LONG(GPI_ALTERROR));
    lScans = std::min(lScans, height - lScanStart);
    const int bpp = info.bpp;
    const LONG w = std::min<LONG>(img.width(), info.cx);
    const LONG stride = StrideOf(info.cx, bpp);
    QVector<QRgb> table;
    bool sameIndices = false;
    if (bpp <= 8) {
        // Indices can be copied as they are when the image still has them and they fit the
        // requested depth, as with a 4-bit bitmap read at 8 bits. An 8-bit bitmap read at 4 bits,
        // or one turned true colour by drawing, is matched to the standard table instead.
        sameIndices = (img.format() == QImage::Format_Mono) ||
                      (img.format() == QImage::Format_Indexed8 && s.bitmap->cBitCount <= bpp);
        table = sameIndices ? img.colorTable() : StandardTable(bpp);
        WriteTable(pbmiInfoTable, table, 1 << bpp);
    }
    for (LONG i = 0; i < lScans; ++i) {
        const uchar *src = img.constScanLine(height - 1 - (lScanStart + i));
        BYTE *out = pbBuffer + size_t(i) * stride;
        // Pels of 1 and 4 bits are only OR-ed in below, and this also zeroes the row padding and
        // the fourth byte of 32-bit pels.
        std::memset(out, 0, size_t(stride));
        if (bpp == 1 && img.format() == QImage::Format_Mono) {
            std::memcpy(out, src, size_t((w + 7) / 8));
            continue;
        }
        for (LONG x = 0; x < w; ++x) {
            if (bpp <= 8) {
                int idx = sameIndices ? (img.format() == QImage::Format_Mono ? ((src[x >> 3] >> (7 - (x & 7))) & 1) : src[x])
                                      : Nearest(table, img.pixel(int(x), int(height - 1 - (lScanStart + i))));
                if (bpp == 1) out[x >> 3] |= BYTE((idx & 1) << (7 - (x & 7)));
                else if (bpp == 4) out[x >> 1] |= BYTE((idx & 0xF) << ((x & 1) ? 0 : 4));
                else out[x] = BYTE(idx);
            } else {
                QRgb c = img.pixel(int(x), int(height - 1 - (lScanStart + i)));
                int each = bpp / 8;
                out[each * x] = BYTE(qBlue(c));
                out[each * x + 1] = BYTE(qGreen(c));
                out[each * x + 2] = BYTE(qRed(c));
            }
        }
    }
    return lScans;
}
