// Presentation spaces: creation, association, page units, colours, mixes
// and palettes; and the painter spaces that pm lends a widget's painter to.
#include "internal.h"
#include "gpi/painter_ps.h"

#include <cmath>

namespace gpi {

HandleTable<Ps, Kind::Ps> &Pss() {
    static HandleTable<Ps, Kind::Ps> table;
    return table;
}

HandleTable<Palette, Kind::Palette> &Palettes() {
    static HandleTable<Palette, Kind::Palette> table;
    return table;
}

namespace {

// Pels per inch from pels per metre, snapped to a whole number when the
// metre value was itself rounded from one (11811 -> 300).
double DotsPerInch(LONG ppm) {
    // The factor is metres per inch, and a resolution of zero or less is replaced by 3780. For
    // 11811 the product is 299.9994, so 300 is returned.
    double dpi = (ppm > 0 ? ppm : 3780) * 0.0254;
    double whole = std::round(dpi);
    return std::fabs(dpi - whole) < 0.01 ? whole : dpi;
}

// Each divisor is the number of units in an inch. At 300 dpi a twip is 300 / 1440 = 0.208 pels and
// a PU_LOMETRIC unit is 300 / 254 = 1.181.
double PelsPerUnit(ULONG units, LONG ppm) {
    double dpi = DotsPerInch(ppm);
    switch (units) {
    case PU_LOMETRIC: return dpi / 254.0;
    case PU_HIMETRIC: return dpi / 2540.0;
    case PU_LOENGLISH: return dpi / 100.0;
    case PU_HIENGLISH: return dpi / 1000.0;
    case PU_TWIPS: return dpi / 1440.0;
    default: return 1.0;  // PU_PELS, PU_ARBITRARY
    }
}

}  // namespace

QRectF Xform::Cells(LONG x1, LONG y1, LONG x2, LONG y2) const {
    // Both corners are inclusive, so the far edge lies one unit past the larger coordinate; adding
    // in double keeps the largest LONG from overflowing. With unit scale and height 100, (2,3) to
    // (5,7) gives l = 2, r = 6, t = 92 and b = 97, which is 4 by 5 pels.
    double l = X(std::min(x1, x2)), r = X(double(std::max(x1, x2)) + 1);
    double t = Y(double(std::max(y1, y2)) + 1), b = Y(std::min(y1, y2));
    // Whole device pels: a pel is covered when its centre is inside.
    l = std::round(l), r = std::round(r), t = std::round(t), b = std::round(b);
    // A cell that rounds away still covers one pel: in twips at 300 dpi, x from 0 to 0 gives r =
    // round(0.208) = 0, which becomes 1.
    if (r <= l) r = l + 1;
    if (b <= t) b = t + 1;
    return QRectF(QPointF(l, t), QPointF(r, b));
}

Xform XformOf(const Ps &ps, const Dc *dc) {
    Xform xf;
    // Without a device the scale stays 1 and the flip height 0, so y only changes sign.
    if (!dc) return xf;
    xf.sx = PelsPerUnit(ps.units, dc->dev->PelsPerMetreX());
    xf.sy = PelsPerUnit(ps.units, dc->dev->PelsPerMetreY());
    xf.height = dc->dev->PageSizePels().cy;
    xf.dpiX = DotsPerInch(dc->dev->PelsPerMetreX());
    xf.dpiY = DotsPerInch(dc->dev->PelsPerMetreY());
    return xf;
}

// Locks Ps, Dc and Bitmap in that order and keeps them until destruction, so code holding a
// Drawing must not lock them again. With paint false it stops after the Ps lock: the Dc is not
// locked and xf keeps its defaults.
Drawing::Drawing(HPS hps, bool paint) {
    ps_ = Pss().Get(hps);
    if (!ps_) {
        SetLastError(PMERR_INV_HPS);
        return;
    }
    psLock_ = std::unique_lock<std::mutex>(ps_->m);
    dcHold_ = ps_->dc;
    dc_ = dcHold_.get();
    if (!dc_ || !paint) return;
    dcLock_ = std::unique_lock<std::mutex>(dc_->m);
    // A memory context draws into its bitmap, so the bitmap is locked before its painter is asked
    // for.
    if (dc_->memory && dc_->memory->bitmap) {
        bmHold_ = dc_->memory->bitmap;
        bmLock_ = std::unique_lock<std::mutex>(bmHold_->m);
    }
    xf = XformOf(*ps_, dc_);
    try {
        painter = dc_->dev->Painter();
    } catch (const std::exception &) {
        painter = nullptr;
    }
    if (painter && !painter->isActive()) painter = nullptr;
    if (!painter) {
        // For these contexts a missing painter is not an error: GpiErase then returns TRUE, and
        // fails for the others.
        nodraw = dc_->type == OD_INFO || dc_->window != nullptr;
        return;
    }
    // The painter outlives this call, so its state is saved here and callers may change modes
    // without undoing them.
    painter->save();
    saved_ = true;
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
}

Drawing::~Drawing() {
    // The body runs before the members are destroyed, so the state is restored while the locks are
    // still held.
    if (saved_) painter->restore();
}

// Entries are 0xRRGGBB without alpha, which ResolveColor sets. A value that is neither a named
// constant nor 0 to 15 gives black.
QRgb DefaultIndexColor(LONG index) {
    static const QRgb table[16] = {
        0xFFFFFF,  // CLR_BACKGROUND
        0x0000FF, 0xFF0000, 0xFF00FF, 0x00FF00, 0x00FFFF, 0xFFFF00,
        0x000000,  // CLR_NEUTRAL
        0x808080, 0x000080, 0x800000, 0x800080, 0x008000, 0x008080, 0x808000,
        0xCCCCCC,  // CLR_PALEGRAY
    };
    switch (index) {
    case CLR_WHITE:
    case CLR_TRUE: return 0xFFFFFF;
    case CLR_BLACK:
    case CLR_FALSE: return 0x000000;
    default: return (index >= 0 && index < 16) ? table[index] : 0;
    }
}

bool ValidColor(const Ps &ps, LONG c) {
    // Negative constants from CLR_FALSE up pass in each mode. Beyond them a selected palette
    // decides alone, then RGB mode, then the default and logical indexes: with a 4-entry palette,
    // index 4 is refused even if logColors has it.
    if (c >= CLR_FALSE && c < 0) return true;
    if (ps.palette) return c >= 0 && size_t(c) < ps.palette->colors.size();
    if (ps.rgbMode) return c >= 0 && c <= 0xFFFFFF;
    return (c >= 0 && c < 16) || ps.logColors.count(c);
}

// Tries the palette, RGB mode, the logical table and the default table in turn. A colour set
// earlier may lie past the end of a palette selected since; it then falls through to the next
// source instead of failing.
QColor ResolveColor(const Ps &ps, LONG c, bool foreground) {
    if (c == CLR_DEFAULT) c = foreground ? CLR_NEUTRAL : CLR_BACKGROUND;
    QRgb rgb;
    if (c < 0) {
        rgb = DefaultIndexColor(c);
    } else if (ps.palette && size_t(c) < ps.palette->colors.size()) {
        rgb = ps.palette->colors[size_t(c)];
    } else if (ps.rgbMode) {
        rgb = QRgb(c);
    } else {
        auto it = ps.logColors.find(c);
        rgb = it != ps.logColors.end() ? it->second : DefaultIndexColor(c);
    }
    return QColor(QRgb(rgb | 0xFF000000));
}

// Picks the Qt raster operation with the same bitwise result. FM_SUBTRACT is (not source) and
// destination: source 0x0F on 0xFF leaves 0xF0.
QPainter::CompositionMode MixMode(LONG mix, bool *skip) {
    *skip = false;
    switch (mix) {
    case FM_OR: return QPainter::RasterOp_SourceOrDestination;
    case FM_XOR: return QPainter::RasterOp_SourceXorDestination;
    case FM_AND: return QPainter::RasterOp_SourceAndDestination;
    case FM_SUBTRACT: return QPainter::RasterOp_NotSourceAndDestination;
    case FM_MASKSRCNOT: return QPainter::RasterOp_SourceAndNotDestination;
    case FM_NOTMERGESRC: return QPainter::RasterOp_NotSourceAndNotDestination;
    case FM_NOTXORSRC: return QPainter::RasterOp_NotSourceXorDestination;
    case FM_INVERT: return QPainter::RasterOp_NotDestination;
    case FM_MERGESRCNOT: return QPainter::RasterOp_SourceOrNotDestination;
    case FM_NOTCOPYSRC: return QPainter::RasterOp_NotSource;
    case FM_MERGENOTSRC: return QPainter::RasterOp_NotSourceOrDestination;
    case FM_NOTMASKSRC: return QPainter::RasterOp_NotSourceOrNotDestination;
    case FM_ZERO: return QPainter::RasterOp_ClearDestination;
    case FM_ONE: return QPainter::RasterOp_SetDestination;
    // The caller has to test *skip and draw nothing; the mode returned here is only a filler.
    case FM_LEAVEALONE: *skip = true; return QPainter::CompositionMode_SourceOver;
    default: return QPainter::CompositionMode_SourceOver;  // FM_DEFAULT, FM_OVERPAINT
    }
}

namespace {

std::shared_ptr<Ps> LookUpPs(HPS hps) {
    std::shared_ptr<Ps> ps = Pss().Get(hps);
    if (!ps) SetLastError(PMERR_INV_HPS);
    return ps;
}

// Detaches a space from its device; the caller holds ps->m.
void Disassociate(Ps &ps) {
    if (!ps.dc) return;
    std::lock_guard<std::mutex> lock(ps.dc->m);
    if (ps.dc->memory && ps.dc->memory->bitmap) {
        // Moving the pointer out empties the memory context, while the local reference keeps the
        // bitmap alive as long as it is locked.
        std::shared_ptr<Bitmap> bm = std::move(ps.dc->memory->bitmap);
        std::lock_guard<std::mutex> bl(bm->m);
        // Ends any painter still open on the bitmap, so that its rows can be accessed directly
        // once it is deselected.
        bm->Pixels();
        bm->selectedIn = 0;
    }
    ps.hbm = 0;
    ps.dc->assoc = 0;
    ps.dc.reset();
    ps.hdc = 0;
}

HPS MakePs(std::shared_ptr<Dc> dc, HDC hdc, ULONG flOptions, bool ownsDc) {
    auto ps = std::make_shared<Ps>();
    ps->units = flOptions & 0x00FC;
    if (ps->units == 0) ps->units = PU_PELS;
    ps->micro = (flOptions & GPIT_MICRO) != 0;
    ps->ownsDc = ownsDc;
    // The handle is made before the association because dc->assoc stores it; a refusal below must
    // therefore take it out of the table again.
    HPS h = Pss().Add(ps);
    if (!h) return Fail(PMERR_INSUFFICIENT_MEMORY, HPS(GPI_ERROR));
    if (dc) {
        std::lock_guard<std::mutex> pl(ps->m);
        std::lock_guard<std::mutex> dl(dc->m);
        // A device serves one space at a time. Test and assignment share one hold of the Dc lock,
        // so two threads cannot both attach.
        if (dc->assoc) {
            Pss().Remove(h);
            return Fail(PMERR_DC_IS_ASSOCIATED, HPS(GPI_ERROR));
        }
        dc->assoc = h;
        ps->dc = std::move(dc);
        ps->hdc = hdc;
    }
    return h;
}

}  // namespace

HPS CreatePainterPS(QPainter *painter, LONG cyWindow) {
    if (!painter) return Fail(PMERR_INVALID_PARAMETERS, HPS(0));
    // Page size and resolution come from a device, so the painter gets a window context of its
    // own. The space is marked as its owner, and GpiDestroyPS closes both.
    HDC hdc = OpenWindowDC(painter->device() ? painter->device()->width() : 0, cyWindow);
    if (!hdc) return 0;
    SetWindowDCPainter(hdc, painter, cyWindow);
    HPS hps = MakePs(Dcs().Get(hdc), hdc, PU_PELS | GPIT_MICRO | GPIA_ASSOC, true);
    if (!hps) DevCloseDC(hdc);
    return hps;
}

void DestroyPainterPS(HPS hps) { GpiDestroyPS(hps); }

QPainter *PainterOf(HPS hps, LONG *pcyFlip) {
    std::shared_ptr<Ps> ps = LookUpPs(hps);
    if (!ps) return nullptr;
    std::lock_guard<std::mutex> pl(ps->m);
    // A space on a memory context gets nullptr here, even if Drawing could draw on it.
    if (!ps->dc || ps->dc->memory) return nullptr;
    std::lock_guard<std::mutex> dl(ps->dc->m);
    QPainter *p = ps->dc->dev->Painter();
    // The height is written only when there is a painter, so *pcyFlip is meaningful only after a
    // non-null result.
    if (p && pcyFlip) *pcyFlip = ps->dc->dev->PageSizePels().cy;
    return p;
}

BOOL MapWorldRect(HPS hps, const RECTL &rcl, QRectF *prc) {
    Drawing d(hps, false);
    if (!d.valid() || !prc) return FALSE;
    if (d.dc()) {
        // A Drawing made without paint leaves the Dc unlocked, so it is locked here while its size
        // and resolution are read. The transform is a copy, so Cells can run after the lock is
        // gone.
        std::lock_guard<std::mutex> lock(d.dc()->m);
        d.xf = XformOf(d.ps(), d.dc());
    }
    *prc = d.xf.Cells(rcl.xLeft, rcl.yBottom, rcl.xRight, rcl.yTop);
    return TRUE;
}

}  // namespace gpi

using namespace gpi;

HPS GpiCreatePS(HAB hab, HDC hdc, PSIZEL psizlSize, ULONG flOptions) {
    ULONG units = flOptions & 0x00FC;
    switch (units) {
    case 0: case PU_ARBITRARY: case PU_PELS: case PU_LOMETRIC: case PU_HIMETRIC:
    case PU_LOENGLISH: case PU_HIENGLISH: case PU_TWIPS: break;
    default: return Fail(PMERR_INV_OR_INCOMPAT_OPTIONS, HPS(GPI_ERROR));
    }
    // The size is only checked for negative values; it is not stored in the space.
    if (psizlSize && (psizlSize->cx < 0 || psizlSize->cy < 0)) return Fail(PMERR_INV_PS_SIZE, HPS(GPI_ERROR));
    bool assoc = (flOptions & GPIA_ASSOC) != 0;
    if ((flOptions & GPIT_MICRO) && !assoc) return Fail(PMERR_INV_OR_INCOMPAT_OPTIONS, HPS(GPI_ERROR));
    std::shared_ptr<Dc> dc;
    if (assoc) {
        dc = Dcs().Get(hdc);
        if (!dc) return Fail(PMERR_INV_HDC, HPS(GPI_ERROR));
    }
    return MakePs(std::move(dc), hdc, flOptions, false);
}

BOOL GpiDestroyPS(HPS hps) {
    // The handle leaves the table first, so later lookups fail; a call that already holds the
    // space's mutex finishes before the teardown starts.
    std::shared_ptr<Ps> ps = Pss().Remove(hps);
    if (!ps) return Fail(PMERR_INV_HPS, BOOL(FALSE));
    HDC own = 0;
    {
        std::lock_guard<std::mutex> pl(ps->m);
        // Read now because Disassociate clears hdc. The context is closed only after the link is
        // undone and the space's mutex released.
        if (ps->ownsDc) own = ps->hdc;
        if (ps->palette) {
            std::lock_guard<std::mutex> l(ps->palette->m);
            ps->palette->selectedIn = 0;
            ps->palette.reset();
        }
        Disassociate(*ps);
    }
    if (own) DevCloseDC(own);
    return TRUE;
}

BOOL GpiAssociate(HPS hps, HDC hdc) {
    std::shared_ptr<Ps> ps = LookUpPs(hps);
    if (!ps) return FALSE;
    std::shared_ptr<Dc> dc;
    if (hdc) {
        dc = Dcs().Get(hdc);
        if (!dc) return Fail(PMERR_INV_HDC, BOOL(FALSE));
    }
    std::lock_guard<std::mutex> pl(ps->m);
    // A zero hdc detaches, and succeeds even when no device was attached.
    if (!dc) {
        Disassociate(*ps);
        return TRUE;
    }
    // Changing devices needs a detach first; attaching again is refused even for the current
    // device.
    if (ps->dc) return Fail(PMERR_DC_IS_ASSOCIATED, BOOL(FALSE));
    std::lock_guard<std::mutex> dl(dc->m);
    if (dc->assoc) return Fail(PMERR_DC_IS_ASSOCIATED, BOOL(FALSE));
    dc->assoc = hps;
    ps->dc = dc;
    ps->hdc = hdc;
    return TRUE;
}

HDC GpiQueryDevice(HPS hps) {
    std::shared_ptr<Ps> ps = LookUpPs(hps);
    // A stale handle gives -1, whereas a valid space without a device gives 0.
    if (!ps) return HDC(-1);  // HDC_ERROR
    std::lock_guard<std::mutex> pl(ps->m);
    return ps->hdc;
}

BOOL GpiErase(HPS hps) {
    Drawing d(hps);
    if (!d.valid()) return FALSE;
    if (!d.painter) return d.nodraw ? TRUE : Fail(PMERR_INV_HDC, BOOL(FALSE));
    SIZEL s = d.dc()->dev->PageSizePels();
    // Source mode replaces the old pixels whatever mix is set. The rectangle is in painter pels,
    // so page units play no part, and the destructor of d puts the mode back.
    d.painter->setCompositionMode(QPainter::CompositionMode_Source);
    d.painter->fillRect(QRectF(0, 0, s.cx, s.cy), ResolveColor(d.ps(), CLR_BACKGROUND, false));
    return TRUE;
}

// ---- colours and mixes ---------------------------------------------------

namespace {

// Runs f under the space's mutex and takes the failure type from what f returns. The mutex is not
// recursive, so f must not call a function that locks the same space.
template <class F>
auto WithPs(HPS hps, F f, decltype(f(std::declval<Ps &>())) failure) {
    std::shared_ptr<Ps> ps = LookUpPs(hps);
    if (!ps) return failure;
    std::lock_guard<std::mutex> lock(ps->m);
    return f(*ps);
}

}  // namespace

BOOL GpiSetColor(HPS hps, LONG lColor) {
    return WithPs(hps, [&](Ps &ps) -> BOOL {
        if (!ValidColor(ps, lColor)) return Fail(PMERR_INV_COLOR_ATTR, BOOL(FALSE));
        ps.color = lColor;
        return TRUE;
    }, FALSE);
}

LONG GpiQueryColor(HPS hps) {
    return WithPs(hps, [](Ps &ps) { return ps.color; }, CLR_ERROR);
}

BOOL GpiSetBackColor(HPS hps, LONG lColor) {
    return WithPs(hps, [&](Ps &ps) -> BOOL {
        if (!ValidColor(ps, lColor)) return Fail(PMERR_INV_COLOR_ATTR, BOOL(FALSE));
        ps.backColor = lColor;
        return TRUE;
    }, FALSE);
}

LONG GpiQueryBackColor(HPS hps) {
    return WithPs(hps, [](Ps &ps) { return ps.backColor; }, CLR_ERROR);
}

BOOL GpiSetMix(HPS hps, LONG lMixMode) {
    return WithPs(hps, [&](Ps &ps) -> BOOL {
        // The value 3 lies inside the range but is refused, so it needs its own test.
        if (lMixMode < FM_DEFAULT || lMixMode > FM_ONE || lMixMode == 3)
            return Fail(PMERR_INV_MIX_ATTR, BOOL(FALSE));
        ps.mix = lMixMode;
        return TRUE;
    }, FALSE);
}

LONG GpiQueryMix(HPS hps) {
    return WithPs(hps, [](Ps &ps) { return ps.mix; }, FM_ERROR);
}

BOOL GpiSetBackMix(HPS hps, LONG lMixMode) {
    return WithPs(hps, [&](Ps &ps) -> BOOL {
        if (lMixMode < BM_DEFAULT || lMixMode > BM_LEAVEALONE || lMixMode == 3)
            return Fail(PMERR_INV_MIX_ATTR, BOOL(FALSE));
        ps.backMix = lMixMode;
        return TRUE;
    }, FALSE);
}

LONG GpiQueryBackMix(HPS hps) {
    return WithPs(hps, [](Ps &ps) { return ps.backMix; }, BM_ERROR);
}

BOOL GpiCreateLogColorTable(HPS hps, ULONG flOptions, LONG lFormat, LONG lStart, LONG lCount, PLONG alTable) {
    return WithPs(hps, [&](Ps &ps) -> BOOL {
        if (lCount < 0 || (lCount > 0 && !alTable)) return Fail(PMERR_INV_LENGTH_OR_COUNT, BOOL(FALSE));
        if (flOptions & LCOL_RESET) {
            ps.logColors.clear();
            ps.rgbMode = false;
        }
        switch (lFormat) {
        case LCOLF_DEFAULT:
            ps.logColors.clear();
            ps.rgbMode = false;
            return TRUE;
        case LCOLF_RGB:
            // The logical table is kept, so its entries count again once a later call leaves RGB
            // mode without a reset.
            ps.rgbMode = true;
            return TRUE;
        case LCOLF_CONSECRGB:
            ps.rgbMode = false;
            // Entries are merged into the table: lStart 16 with three values sets 16, 17 and 18
            // and leaves other indexes alone. The mask drops the top byte.
            for (LONG i = 0; i < lCount; ++i) ps.logColors[lStart + i] = QRgb(alTable[i]) & 0xFFFFFF;
            return TRUE;
        case LCOLF_INDRGB:
            // lCount counts array elements, not pairs: 4 elements make two index and colour pairs.
            // If an index repeats, the later pair wins.
            if (lCount % 2) return Fail(PMERR_INV_LENGTH_OR_COUNT, BOOL(FALSE));
            ps.rgbMode = false;
            for (LONG i = 0; i + 1 < lCount; i += 2) ps.logColors[alTable[i]] = QRgb(alTable[i + 1]) & 0xFFFFFF;
            return TRUE;
        default:
            return Fail(PMERR_INV_OR_INCOMPAT_OPTIONS, BOOL(FALSE));
        }
    }, FALSE);
}

LONG GpiQueryRGBColor(HPS hps, ULONG flOptions, LONG lColorIndex) {
    return WithPs(hps, [&](Ps &ps) -> LONG {
        if (!ValidColor(ps, lColorIndex) && lColorIndex != CLR_DEFAULT)
            return Fail(PMERR_INV_COLOR_ATTR, LONG(RGB_ERROR));
        // CLR_DEFAULT is resolved as a foreground colour here. Masking removes the alpha byte and
        // leaves 0xRRGGBB.
        return LONG(ResolveColor(ps, lColorIndex, true).rgb() & 0xFFFFFF);
    }, RGB_ERROR);
}

// ---- palettes --------------------------------------------------------------

HPAL GpiCreatePalette(HAB hab, ULONG flOptions, ULONG ulFormat, ULONG ulCount, PULONG aulTable) {
    if (ulFormat != ULONG(LCOLF_CONSECRGB)) return Fail(PMERR_INV_OR_INCOMPAT_OPTIONS, HPAL(0));
    if (ulCount == 0 || ulCount > 65536 || !aulTable) return Fail(PMERR_INV_LENGTH_OR_COUNT, HPAL(0));
    auto pal = std::make_shared<Palette>();
    pal->colors.reserve(ulCount);
    for (ULONG i = 0; i < ulCount; ++i) pal->colors.push_back(aulTable[i] & 0xFFFFFF);
    HPAL h = Palettes().Add(pal);
    return h ? h : Fail(PMERR_INSUFFICIENT_MEMORY, HPAL(0));
}

BOOL GpiDeletePalette(HPAL hpal) {
    std::shared_ptr<Palette> pal = Palettes().Get(hpal);
    if (!pal) return Fail(PMERR_INV_HPAL, BOOL(FALSE));
    {
        std::lock_guard<std::mutex> lock(pal->m);
        // A selected palette cannot be deleted. Selecting another palette or none into its space
        // releases it, as does destroying the space.
        if (pal->selectedIn) return Fail(PMERR_INV_HPAL, BOOL(FALSE));
    }
    Palettes().Remove(hpal);
    return TRUE;
}

HPAL GpiSelectPalette(HPS hps, HPAL hpal) {
    std::shared_ptr<Palette> pal;
    if (hpal) {
        pal = Palettes().Get(hpal);
        if (!pal) return Fail(PMERR_INV_HPAL, PAL_ERROR);
    }
    return WithPs(hps, [&](Ps &ps) -> HPAL {
        // The new palette is claimed before the old one is released, so a refusal leaves the space
        // unchanged. Reselecting the current palette skips both steps, since selectedIn already
        // names this space.
        if (pal && pal != ps.palette) {
            std::lock_guard<std::mutex> lock(pal->m);
            if (pal->selectedIn) return Fail(PMERR_INV_HPAL, PAL_ERROR);
            pal->selectedIn = hps;
        }
        HPAL old = ps.hpal;
        // Also reached with a zero hpal: pal is then empty, so the old palette is released and
        // none is selected.
        if (ps.palette && ps.palette != pal) {
            std::lock_guard<std::mutex> lock(ps.palette->m);
            ps.palette->selectedIn = 0;
        }
        ps.palette = pal;
        ps.hpal = hpal;
        return old;
    }, PAL_ERROR);
}

HPAL GpiQueryPalette(HPS hps) {
    return WithPs(hps, [](Ps &ps) { return ps.hpal; }, PAL_ERROR);
}

LONG WinRealizePalette(HWND hwnd, HPS hps, PULONG pcclr) {
    // Nothing is realized: a valid space reports zero changed colours, and a stale handle still
    // fails with PAL_ERROR.
    return WithPs(hps, [&](Ps &) -> LONG {
        if (pcclr) *pcclr = 0;
        return 0;
    }, LONG(PAL_ERROR));
}
