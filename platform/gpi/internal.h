// gpi's own objects and handle tables.  Lock order: Ps, then Dc, then
// Bitmap; the tables' own locks are held only while a handle is looked up.
#pragma once

#include "gpi/devicecontext.h"
#include "gpi/gpi.h"
#include "gpi/lasterror.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QVector>

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace gpi {

enum class Kind : ULONG { Dc = 1, Ps = 2, Bitmap = 3, Palette = 4 };

// Handle = kind (4 bits) | generation (12 bits) | slot (16 bits); a freed
// slot's generation moves on, so a stale or foreign handle finds nothing.
template <class T, Kind K>
class HandleTable {
public:
    ULONG Add(std::shared_ptr<T> obj) {
        std::lock_guard<std::mutex> lock(mutex_);
        ULONG index;
        if (!free_.empty()) {
            index = free_.back();
            free_.pop_back();
        } else {
            if (slots_.size() >= 0xFFFF) return 0;
            slots_.push_back({});
            index = ULONG(slots_.size());  // slot 0 is never used
        }
        Slot &s = slots_[index - 1];
        s.gen = (s.gen % 0xFFF) + 1;
        s.obj = std::move(obj);
        return (ULONG(K) << 28) | (ULONG(s.gen) << 16) | index;
    }
    std::shared_ptr<T> Get(ULONG h) {
        std::lock_guard<std::mutex> lock(mutex_);
        Slot *s = Find(h);
        return s ? s->obj : nullptr;
    }
    std::shared_ptr<T> Remove(ULONG h) {
        std::lock_guard<std::mutex> lock(mutex_);
        Slot *s = Find(h);
        if (!s) return nullptr;
        std::shared_ptr<T> obj = std::move(s->obj);
        s->obj.reset();
        free_.push_back(h & 0xFFFF);
        return obj;
    }

private:
    struct Slot {
        std::shared_ptr<T> obj;
        USHORT gen = 0;
    };
    Slot *Find(ULONG h) {
        if ((h >> 28) != ULONG(K)) return nullptr;
        ULONG index = h & 0xFFFF;
        if (index == 0 || index > slots_.size()) return nullptr;
        Slot &s = slots_[index - 1];
        if (!s.obj || s.gen != ((h >> 16) & 0xFFF)) return nullptr;
        return &s;
    }
    std::mutex mutex_;
    std::vector<Slot> slots_;
    std::vector<ULONG> free_;
};

// ---- bitmaps -----------------------------------------------------------
struct Bitmap {
    std::mutex m;
    QImage image;             // Mono, Indexed8, RGB888 or RGB32
    USHORT cBitCount = 0;     // as created: 1, 4, 8, 24 or 32
    bool hasColors = false;   // 1-bit: a colour table came with the bits
    ULONG cxResolution = 0, cyResolution = 0;
    HPS selectedIn = 0;

    // Drawing into the bitmap (a memory DC's page); Pixels() ends it so
    // that rows can be read and written directly.
    QPainter *Painter();
    QImage &Pixels();
    std::unique_ptr<QPainter> painter;
};

// A decoded info header: size, depth and colour table of PM bits.
struct BitsInfo {
    LONG cx = 0, cy = 0;
    int bpp = 0;
    ULONG cxRes = 0, cyRes = 0;
    QVector<QRgb> colors;     // empty for 24 and 32 bits
    bool ok = false;
};
BitsInfo ParseInfo(const void *pbmi, bool withTable);
inline LONG StrideOf(LONG cx, int bpp) { return ((cx * bpp + 31) / 32) * 4; }
// PM bottom-up rows (lScans from lScanStart) into the bitmap's image.
bool StoreBits(Bitmap &bm, LONG lScanStart, LONG lScans, const BYTE *bits, const BitsInfo &info);

// ---- device contexts ---------------------------------------------------
class MemoryDC : public DeviceContext {
public:
    MemoryDC(LONG ppmX, LONG ppmY) : ppmX_(ppmX), ppmY_(ppmY) {}
    LONG Escape(LONG, LONG, const BYTE *, LONG *, BYTE *) override { return DEV_NOT_SUPPORTED; }
    BOOL QueryCaps(LONG lStart, LONG lCount, LONG *alArray) override;
    LONG QueryHardcopyCaps(LONG, LONG, PHCINFO) override { return DQHC_ERROR; }
    QPainter *Painter() override { return bitmap ? bitmap->Painter() : nullptr; }
    SIZEL PageSizePels() const override;
    LONG PelsPerMetreX() const override { return ppmX_; }
    LONG PelsPerMetreY() const override { return ppmY_; }
    void Close() override {}

    std::shared_ptr<Bitmap> bitmap;  // guarded by the owning Dc's mutex

private:
    LONG ppmX_, ppmY_;
};

class WindowDC : public DeviceContext {
public:
    WindowDC(LONG cx, LONG cy) : size_{cx, cy} {}
    LONG Escape(LONG, LONG, const BYTE *, LONG *, BYTE *) override { return DEV_NOT_SUPPORTED; }
    BOOL QueryCaps(LONG lStart, LONG lCount, LONG *alArray) override;
    LONG QueryHardcopyCaps(LONG, LONG, PHCINFO) override { return DQHC_ERROR; }
    QPainter *Painter() override { return painter; }
    SIZEL PageSizePels() const override { return size_; }
    LONG PelsPerMetreX() const override { return 3780; }  // 96 dpi
    LONG PelsPerMetreY() const override { return 3780; }
    void Close() override { painter = nullptr; }

    QPainter *painter = nullptr;
    void SetSize(LONG cx, LONG cy) { size_ = {cx, cy}; }

private:
    SIZEL size_;
};

struct Dc {
    std::mutex m;
    LONG type = 0;            // OD_*; 0 for window contexts
    std::unique_ptr<DeviceContext> dev;
    MemoryDC *memory = nullptr;  // dev, when it is a memory context
    WindowDC *window = nullptr;  // dev, when it is a window context
    HPS assoc = 0;
};

// ---- palettes ----------------------------------------------------------
struct Palette {
    std::mutex m;
    std::vector<QRgb> colors;
    HPS selectedIn = 0;
};

// ---- fonts -------------------------------------------------------------
struct LogFont {
    std::string face;
    USHORT fsSelection = 0;
    LONG lMaxBaselineExt = 0;
    LONG lAveCharWidth = 0;
};

// ---- presentation spaces -----------------------------------------------
struct Ps {
    std::mutex m;
    HDC hdc = 0;
    std::shared_ptr<Dc> dc;
    bool ownsDc = false;      // a painter PS made its own window context
    ULONG units = PU_PELS;
    bool micro = false;

    LONG color = CLR_DEFAULT, backColor = CLR_DEFAULT;
    LONG mix = FM_DEFAULT, backMix = BM_DEFAULT;
    LONG lineType = LINETYPE_DEFAULT;
    POINTL pos{0, 0};
    bool rgbMode = false;
    std::map<LONG, QRgb> logColors;  // LCOLF_CONSECRGB / LCOLF_INDRGB entries
    std::map<LONG, LogFont> fonts;
    LONG charSet = LCID_DEFAULT;
    double charBoxCy = 0;     // world units; 0 = not set
    std::shared_ptr<Palette> palette;
    HPAL hpal = 0;
    HBITMAP hbm = 0;
};

// World (PM, y up) to painter coordinates (Qt, y down).
struct Xform {
    double sx = 1, sy = 1;    // device pels per world unit
    double height = 0;        // flip height in pels
    double dpiX = 96, dpiY = 96;
    double X(double wx) const { return wx * sx; }
    double Y(double wy) const { return height - wy * sy; }
    // The cells of world points a..b (inclusive) as a painter rectangle.
    QRectF Cells(LONG x1, LONG y1, LONG x2, LONG y2) const;
};

HandleTable<Dc, Kind::Dc> &Dcs();
HandleTable<Ps, Kind::Ps> &Pss();
HandleTable<Bitmap, Kind::Bitmap> &Bitmaps();
HandleTable<Palette, Kind::Palette> &Palettes();

// A PS and its DC, locked for one call.  painter is nullptr when the PS
// cannot draw; nodraw is set when that is not an error (an info context, a
// window outside a paint).
class Drawing {
public:
    // paint = false: attributes only; no painter is begun.
    explicit Drawing(HPS hps, bool paint = true);
    ~Drawing();
    bool valid() const { return ps_ != nullptr; }
    Ps &ps() { return *ps_; }
    Dc *dc() { return dc_; }
    Bitmap *target() { return bmHold_.get(); }  // a memory DC's bitmap, locked
    QPainter *painter = nullptr;
    bool nodraw = false;
    Xform xf;

private:
    // Holds before locks, so that the locks go first.
    std::shared_ptr<Ps> ps_;
    std::shared_ptr<Dc> dcHold_;
    std::shared_ptr<Bitmap> bmHold_;
    std::unique_lock<std::mutex> psLock_;
    std::unique_lock<std::mutex> dcLock_;
    std::unique_lock<std::mutex> bmLock_;
    Dc *dc_ = nullptr;
    bool saved_ = false;
};

Xform XformOf(const Ps &ps, const Dc *dc);
QColor ResolveColor(const Ps &ps, LONG lColor, bool foreground);
bool ValidColor(const Ps &ps, LONG lColor);
QRgb DefaultIndexColor(LONG index);  // CLR_* of the default table
QPainter::CompositionMode MixMode(LONG mix, bool *skip);

// Fails a call: records the error and returns the value given.
template <class R>
R Fail(USHORT code, R result) {
    SetLastError(code);
    return result;
}

}  // namespace gpi
