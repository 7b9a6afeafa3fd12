// Painting: presentation spaces of windows and pm's own drawing calls.
#include "pm/model.h"
#include "pm/view.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QWidget>

#ifdef QM_HAVE_GPI
#include "gpi/painter_ps.h"
#endif

namespace pm {
// Turns presentation space handles into QPainters and carries out fills, borders and text on them
// in Qt. PsCreate ties a painter and its surface height to a handle; the drawing calls look both
// up through PsPainter and use the height to turn lower-left coordinates into Qt's upper-left
// ones. WinGetPS opens a painter on the window's overlay image and keeps it in gCached until
// WinReleasePS ends it and invalidates the window. WinBeginPaint prefers a lent window DC, then
// the space of the running paint, then WinGetPS, and WinEndPaint undoes whichever was used.
const PMRES_POINTER *FindPointer(ULONG id);
}

namespace pm::view {

namespace {
#ifndef QM_HAVE_GPI
// The painter is borrowed: whoever called PsCreate keeps it alive until PsDestroy.
struct LocalPs {
    QPainter *painter;
    LONG cy;
};
std::mutex gPsLock;
std::map<HPS, LocalPs> gLocal;
ULONG gNextPs = 0x7f000001;
#endif

// Owns the painter behind a WinGetPS handle, and remembers the window to invalidate on release.
struct CachedPs {
    HWND hwnd;
    std::unique_ptr<QPainter> painter;
};
std::map<HPS, CachedPs> gCached;

QColor ColorFromIndex(LONG c) {
    ULONG v = IndexToRgb(c);
    return QColor((v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff);
}

// The program's colours are indexes; values above the index range are RGB.
QColor AnyColor(LONG c) {
    // Indexes run from -255 to 15, so 0x0000FF (255) is taken as pure blue, while 10 goes through
    // the index table.
    if (c > 15 || c < -255) return QColor((c >> 16) & 0xff, (c >> 8) & 0xff, c & 0xff);
    return ColorFromIndex(c);
}

// With cy 100, a rectangle from (10,20) to (60,50) becomes left 10, top 50, width 50, height 30,
// which covers rows 50 to 79.
QRect Flip(const RECTL &r, LONG cy) { return QRect(r.xLeft, cy - r.yTop, r.xRight - r.xLeft, r.yTop - r.yBottom); }
}  // namespace

HPS PsCreate(QPainter *painter, LONG cy) {
#ifdef QM_HAVE_GPI
    return gpi::CreatePainterPS(painter, cy);
#else
    std::lock_guard<std::mutex> g(gPsLock);
    HPS h = gNextPs++;
    gLocal[h] = LocalPs{painter, cy};
    return h;
#endif
}

void PsDestroy(HPS hps) {
#ifdef QM_HAVE_GPI
    gpi::DestroyPainterPS(hps);
#else
    std::lock_guard<std::mutex> g(gPsLock);
    gLocal.erase(hps);
#endif
}

// Without GPI an unknown handle gives nullptr and leaves *pcy untouched; pcy may be null.
QPainter *PsPainter(HPS hps, LONG *pcy) {
#ifdef QM_HAVE_GPI
    return gpi::PainterOf(hps, pcy);
#else
    std::lock_guard<std::mutex> g(gPsLock);
    auto it = gLocal.find(hps);
    if (it == gLocal.end()) return nullptr;
    if (pcy) *pcy = it->second.cy;
    return it->second.painter;
#endif
}

// Resource pointers have handles of 0x10000 plus their id, so 0x10005 looks up id 5. Lower
// handles, unknown ids and empty resources give a null QImage.
QImage PointerImage(HPOINTER h) {
    if (h < 0x10000) return QImage();
    const PMRES_POINTER *p = FindPointer(h - 0x10000);
    if (!p) return QImage();
    if (p->pbPng) {
        QImage img;
        img.loadFromData(p->pbPng, (int)p->cbPng, "PNG");
        return img;
    }
    if (!p->pulArgb || !p->cx || !p->cy) return QImage();
    QImage img(p->cx, p->cy, QImage::Format_ARGB32);
    // Pixels are stored row by row: with cx 32, the pixel at x 3, y 2 is element 67.
    for (int y = 0; y < p->cy; ++y)
        for (int x = 0; x < p->cx; ++x) img.setPixel(x, y, p->pulArgb[y * p->cx + x]);
    return img;
}

}  // namespace pm::view

using namespace pm;
using namespace pm::view;

// WinGetPS draws into an image kept with the window and shown on each of its
// paints, so what the program draws outside WM_PAINT stays until drawn over.
HPS WinGetPS(HWND hwnd) {
    QImage *img = nullptr;
    LONG cy = 0;
    {
        std::lock_guard<std::recursive_mutex> g(ModelLock());
        Window *w = Get(hwnd);
        if (!w) { SetLastError(PMERR_INVALID_HWND); return 0; }
        LONG cx = hwnd == HWND_DESKTOP ? ScreenCx() : w->cx;
        cy = hwnd == HWND_DESKTOP ? ScreenCy() : w->cy;
        if (!w->overlay || w->overlay->width() != cx || w->overlay->height() != cy) {
            // A QImage with a zero side is null and cannot be painted on, hence the minimum of 1.
            // New image memory is uninitialised, so it must be cleared before use. A changed size
            // drops what was drawn before.
            w->overlay = std::make_unique<QImage>(std::max<LONG>(cx, 1), std::max<LONG>(cy, 1), QImage::Format_ARGB32_Premultiplied);
            w->overlay->fill(Qt::transparent);
        }
        img = w->overlay.get();
    }
    auto painter = std::make_unique<QPainter>(img);
    // Without this, text would be measured and drawn in the painter's default font instead of the
    // widget's.
    if (QWidget *host = HostWidget(hwnd)) painter->setFont(host->font());
    HPS hps = PsCreate(painter.get(), cy);
    if (!hps) return 0;
    gCached[hps] = CachedPs{hwnd, std::move(painter)};
    return hps;
}

BOOL WinReleasePS(HPS hps) {
    auto it = gCached.find(hps);
    if (it == gCached.end()) return FALSE;
    HWND hwnd = it->second.hwnd;
    // The handle goes first, so no lookup can return a painter that has ended; erasing the entry
    // then deletes the painter.
    PsDestroy(hps);
    it->second.painter->end();
    gCached.erase(it);
    Invalidate(hwnd);
    return TRUE;
}

HPS WinBeginPaint(HWND hwnd, HPS hps, PRECTL prclPaint) {
    HPS ps;
    LONG cx, cy;
    {
        std::lock_guard<std::recursive_mutex> g(ModelLock());
        Window *w = Get(hwnd);
        if (!w) { SetLastError(PMERR_INVALID_HWND); return 0; }
        ps = w->paintPs;
        cx = w->cx;
        cy = w->cy;
    }
    // The whole window is reported, not just its invalid part.
    if (prclPaint) *prclPaint = RECTL{0, 0, cx, cy};
    if (hps && LendWindowDC(hwnd, hps, ps)) return hps;
    return ps ? ps : WinGetPS(hwnd);
}

// A space that was neither lent nor cached belongs to the running paint and stays open here.
BOOL WinEndPaint(HPS hps) {
    if (ReturnWindowDC(hps)) return TRUE;
    if (gCached.count(hps)) return WinReleasePS(hps);
    return TRUE;
}

BOOL WinFillRect(HPS hps, const RECTL *prcl, LONG lColor) {
    LONG cy = 0;
    QPainter *p = PsPainter(hps, &cy);
    if (!p || !prcl) return FALSE;
    p->fillRect(Flip(*prcl, cy), AnyColor(lColor));
    return TRUE;
}

BOOL WinDrawBorder(HPS hps, const RECTL *prcl, LONG cx, LONG cy, LONG clrFore, LONG clrBack, ULONG fl) {
    LONG h = 0;
    QPainter *p = PsPainter(hps, &h);
    if (!p || !prcl) return FALSE;
    QRect r = Flip(*prcl, h);
    // A plain border has clrFore on all sides. DB_RAISED is tested last, so it wins when
    // DB_DEPRESSED is set too.
    QColor tl = AnyColor(clrFore), br = AnyColor(clrFore);
    if (fl & DB_DEPRESSED) { tl = AnyColor(clrFore); br = AnyColor(clrBack); }
    if (fl & DB_RAISED) { tl = AnyColor(clrBack); br = AnyColor(clrFore); }
    if (fl & DB_INTERIOR) p->fillRect(r.adjusted(cx, cy, -cx, -cy), AnyColor(clrBack));
    p->fillRect(QRect(r.left(), r.top(), r.width(), cy), tl);
    p->fillRect(QRect(r.left(), r.top(), cx, r.height()), tl);
    // QRect's bottom() and right() are inclusive: with bottom 79 and cy 2 the strip starts at row
    // 78. These two strips come last, so the top-right and bottom-left corners take br.
    p->fillRect(QRect(r.left(), r.bottom() - cy + 1, r.width(), cy), br);
    p->fillRect(QRect(r.right() - cx + 1, r.top(), cx, r.height()), br);
    return TRUE;
}

LONG WinDrawText(HPS hps, LONG cchText, PCSZ lpchText, PRECTL prcl, LONG clrFore, LONG clrBack, ULONG flCmd) {
    LONG h = 0;
    QPainter *p = PsPainter(hps, &h);
    if (!p || !prcl || !lpchText) return 0;
    // A negative count means zero-terminated text; otherwise copying stops at the count or at an
    // earlier zero.
    std::string s = cchText < 0 ? std::string(lpchText) : std::string(lpchText, strnlen(lpchText, cchText));
    QRect r = Flip(*prcl, h);
    int al = (flCmd & DT_CENTER) ? Qt::AlignHCenter : (flCmd & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    al |= (flCmd & DT_VCENTER) ? Qt::AlignVCenter : (flCmd & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
    if (flCmd & DT_WORDBREAK) al |= Qt::TextWordWrap;
    QString t = QString::fromLatin1(s.c_str());
    // PM marks mnemonics with ~, Qt with &. Replacing before the extent query keeps measured and
    // drawn text the same.
    if (flCmd & DT_MNEMONIC) t.replace('~', '&'), al |= Qt::TextShowMnemonic;
    if (flCmd & DT_QUERYEXTENT) {
        // Only measures: the result is flipped back to lower-left coordinates, the +1 and -1
        // making up for inclusive edges, and nothing is erased or drawn.
        QRect b = p->fontMetrics().boundingRect(r, al, t);
        *prcl = RECTL{b.left(), h - b.bottom() - 1, b.right() + 1, h - b.top()};
        return (LONG)s.size();
    }
    if (flCmd & DT_ERASERECT) p->fillRect(r, AnyColor(clrBack));
    // Keeps the pen and clip set here from leaking into later calls on the same space.
    p->save();
    p->setPen(AnyColor(clrFore));
    p->setClipRect(r);
    QRect tr = r;
    // FitLine gets the copy tr, so the clip stays at the caller's rectangle.
    if (!(flCmd & DT_WORDBREAK)) view::FitLine(p->fontMetrics(), &tr, &al);
    p->drawText(tr, al, t);
    p->restore();
    return (LONG)s.size();
}
