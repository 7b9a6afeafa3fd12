// Lines, boxes and pels.  PM's primitives cover whole device pels, both
// corners included; they are drawn aliased, in the space's colour and mix.
#include "internal.h"

#include <QPainterPath>
#include <QPen>

#include <cmath>

using namespace gpi;

namespace gpi {

// For drawing calls that found no painter: success if the space is marked nodraw, otherwise
// PMERR_INV_HDC.
LONG Unable(Drawing &d) {
    if (!d.valid()) return GPI_ERROR;
    return d.nodraw ? GPI_OK : Fail(PMERR_INV_HDC, LONG(GPI_ERROR));
}

// Sets the mix on the painter; false when the mix leaves everything alone.
bool ApplyMix(QPainter *p, LONG mix) {
    bool skip;
    QPainter::CompositionMode mode = MixMode(mix, &skip);
    if (skip) return false;
    // SourceOver is QPainter's default mode, so it is not set again.
    if (mode != QPainter::CompositionMode_SourceOver) p->setCompositionMode(mode);
    return true;
}

}  // namespace gpi

namespace {

// The pen is cosmetic, so it stays one pel wide whatever transform the painter carries. Custom
// patterns alternate dash and gap in pen widths: {6, 2} is six on, two off.
QPen PenFor(const Ps &ps) {
    QPen pen(ResolveColor(ps, ps.color, true));
    pen.setCosmetic(true);
    pen.setWidth(1);
    pen.setCapStyle(Qt::SquareCap);
    switch (ps.lineType) {
    case LINETYPE_DOT: pen.setStyle(Qt::DotLine); break;
    case LINETYPE_SHORTDASH: pen.setStyle(Qt::DashLine); break;
    case LINETYPE_DASHDOT: pen.setStyle(Qt::DashDotLine); break;
    case LINETYPE_DOUBLEDOT: pen.setDashPattern({1, 1, 1, 3}); break;
    case LINETYPE_LONGDASH: pen.setDashPattern({6, 2}); break;
    case LINETYPE_DASHDOUBLEDOT: pen.setStyle(Qt::DashDotDotLine); break;
    case LINETYPE_ALTERNATE: pen.setDashPattern({1, 1}); break;
    case LINETYPE_INVISIBLE: pen.setStyle(Qt::NoPen); break;
    default: pen.setStyle(Qt::SolidLine); break;
    }
    return pen;
}

bool Solid(const Ps &ps) { return ps.lineType == LINETYPE_DEFAULT || ps.lineType == LINETYPE_SOLID; }

// The device pel of a world point.
QPoint Pel(const Xform &xf, const POINTL &p) {
    // An integer coordinate names a whole cell, so its centre is mapped and then floored. At scale
    // 1, x = 3 maps 3.5 to pel 3. Floor also keeps negatives right: -0.5 becomes -1, where a plain
    // cast would give 0.
    return QPoint(int(std::floor(xf.X(p.x + 0.5))), int(std::floor(xf.Y(p.y + 0.5))));
}

void DrawLine(Drawing &d, POINTL a, POINTL b) {
    Ps &ps = d.ps();
    QPainter *p = d.painter;
    if (ps.lineType == LINETYPE_INVISIBLE) return;
    QPoint pa = Pel(d.xf, a), pb = Pel(d.xf, b);
    // Solid horizontal and vertical lines are filled as rectangles and need no pen; slanted or
    // patterned ones are stroked.
    if (Solid(ps) && (pa.x() == pb.x() || pa.y() == pb.y())) {
        QRect r = QRect(pa, pb).normalized();
        p->fillRect(r, ResolveColor(ps, ps.color, true));
        return;
    }
    p->setPen(PenFor(ps));
    // Half a pel moves each end from the pel's corner to its centre.
    p->drawLine(QPointF(pa) + QPointF(0.5, 0.5), QPointF(pb) + QPointF(0.5, 0.5));
}

}  // namespace

// Draws nothing. The point is kept in world coordinates, as the start of the next GpiLine and one
// corner of the next GpiBox.
BOOL GpiMove(HPS hps, PPOINTL pptlPoint) {
    if (!pptlPoint) return Fail(PMERR_INVALID_PARAMETERS, BOOL(FALSE));
    Drawing d(hps, false);
    if (!d.valid()) return FALSE;
    d.ps().pos = *pptlPoint;
    return TRUE;
}

BOOL GpiSetCurrentPosition(HPS hps, PPOINTL pptlPoint) { return GpiMove(hps, pptlPoint); }

BOOL GpiQueryCurrentPosition(HPS hps, PPOINTL pptlPoint) {
    if (!pptlPoint) return Fail(PMERR_INVALID_PARAMETERS, BOOL(FALSE));
    Drawing d(hps, false);
    if (!d.valid()) return FALSE;
    *pptlPoint = d.ps().pos;
    return TRUE;
}

BOOL GpiSetLineType(HPS hps, LONG lLineType) {
    // Relies on the line types being numbered without gaps from LINETYPE_DEFAULT to
    // LINETYPE_ALTERNATE.
    if (lLineType < LINETYPE_DEFAULT || lLineType > LINETYPE_ALTERNATE)
        return Fail(PMERR_INV_LINE_TYPE_ATTR, BOOL(FALSE));
    Drawing d(hps, false);
    if (!d.valid()) return FALSE;
    d.ps().lineType = lLineType;
    return TRUE;
}

LONG GpiQueryLineType(HPS hps) {
    Drawing d(hps, false);
    return d.valid() ? d.ps().lineType : LINETYPE_ERROR;
}

LONG GpiLine(HPS hps, PPOINTL pptlEndPoint) {
    if (!pptlEndPoint) return Fail(PMERR_INVALID_PARAMETERS, LONG(GPI_ERROR));
    Drawing d(hps);
    if (!d.valid()) return GPI_ERROR;
    POINTL from = d.ps().pos;
    // Moved before the painter and mix are checked, so a chain of lines stays joined even when
    // nothing is drawn: after a move to (0,0), lines to (10,0) and (10,10) start at (0,0) and
    // (10,0).
    d.ps().pos = *pptlEndPoint;
    if (!d.painter) return Unable(d);
    if (ApplyMix(d.painter, d.ps().mix)) DrawLine(d, from, *pptlEndPoint);
    return GPI_OK;
}

// The box spans from the current position to pptlPoint and leaves the position alone. lControl is
// tested as bits: 1 fills, 2 outlines, 3 does both.
LONG GpiBox(HPS hps, LONG lControl, PPOINTL pptlPoint, LONG lHRound, LONG lVRound) {
    if (!pptlPoint || lControl < DRO_FILL || lControl > DRO_OUTLINEFILL || lHRound < 0 || lVRound < 0)
        return Fail(PMERR_INVALID_PARAMETERS, LONG(GPI_ERROR));
    Drawing d(hps);
    if (!d.valid()) return GPI_ERROR;
    if (!d.painter) return Unable(d);
    Ps &ps = d.ps();
    QPainter *p = d.painter;
    if (!ApplyMix(p, ps.mix)) return GPI_OK;
    QRectF r = d.xf.Cells(ps.pos.x, ps.pos.y, pptlPoint->x, pptlPoint->y);
    QColor c = ResolveColor(ps, ps.color, true);
    if (lHRound > 0 || lVRound > 0) {
        // The rounding values are full axes, so half is the radius, capped at half the box. At
        // scale 1, lHRound 20 gives 10, but 6 on a box 12 pels wide.
        double rx = std::min(lHRound * d.xf.sx / 2, r.width() / 2);
        double ry = std::min(lVRound * d.xf.sy / 2, r.height() / 2);
        QPainterPath path;
        // Inset by half a pel so that the outline runs through the centres of the edge pels.
        path.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), rx, ry);
        if (lControl & DRO_FILL) p->fillPath(path, c);
        if ((lControl & DRO_OUTLINE) && ps.lineType != LINETYPE_INVISIBLE) p->strokePath(path, PenFor(ps));
        return GPI_OK;
    }
    if (lControl & DRO_FILL) p->fillRect(r, c);
    // With a solid line and both bits set, the fill has already covered the edge in the same
    // colour; painting it again would undo it under an XOR mix.
    if ((lControl & DRO_OUTLINE) && ps.lineType != LINETYPE_INVISIBLE) {
        if (!Solid(ps)) {
            p->setPen(PenFor(ps));
            // drawRect also fills with the painter's current brush, so that must be cleared.
            p->setBrush(Qt::NoBrush);
            p->drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
        } else if (!(lControl & DRO_FILL)) {
            // Four edges that do not overlap, so that XOR mixes stay exact.
            double l = r.left(), t = r.top(), w = r.width(), h = r.height();
            p->fillRect(QRectF(l, t, w, 1), c);
            if (h > 1) p->fillRect(QRectF(l, t + h - 1, w, 1), c);
            // The sides skip the rows already painted. A box 5 wide and 4 high paints 5 + 5 + 2 +
            // 2 = 14 pels, each once; one row or one column is painted by a single edge.
            if (h > 2) {
                p->fillRect(QRectF(l, t + 1, 1, h - 2), c);
                if (w > 1) p->fillRect(QRectF(l + w - 1, t + 1, 1, h - 2), c);
            }
        }
    }
    return GPI_OK;
}

LONG GpiSetPel(HPS hps, PPOINTL pptlPoint) {
    if (!pptlPoint) return Fail(PMERR_INVALID_PARAMETERS, LONG(GPI_ERROR));
    Drawing d(hps);
    if (!d.valid()) return GPI_ERROR;
    if (!d.painter) return Unable(d);
    if (ApplyMix(d.painter, d.ps().mix)) {
        QPoint pel = Pel(d.xf, *pptlPoint);
        d.painter->fillRect(QRect(pel, QSize(1, 1)), ResolveColor(d.ps(), d.ps().color, true));
    }
    return GPI_OK;
}

LONG GpiQueryPel(HPS hps, PPOINTL pptlPoint) {
    if (!pptlPoint) return Fail(PMERR_INVALID_PARAMETERS, CLR_ERROR);
    Drawing d(hps);
    if (!d.valid()) return CLR_ERROR;
    // Pels can be read back only from an image, so window and printer painters are refused here.
    if (!d.painter || d.painter->device()->devType() != QInternal::Image) return Fail(PMERR_INV_DC_TYPE, CLR_ERROR);
    const QImage *img = static_cast<const QImage *>(d.painter->device());
    // The painter's own transform is applied too, since the image is indexed directly.
    QPoint pel = d.painter->transform().map(Pel(d.xf, *pptlPoint));
    if (!img->rect().contains(pel)) return Fail(PMERR_INVALID_PARAMETERS, CLR_ERROR);
    QRgb rgb = img->pixel(pel) & 0xFFFFFF;
    if (d.ps().rgbMode) return LONG(rgb);
    // Searches from -2 up to 15 and the first match wins, so a colour held by both CLR_WHITE and a
    // later index is reported as CLR_WHITE. QColor::rgb() is opaque, hence the alpha put back for
    // the comparison. A colour with no index gives CLR_ERROR.
    for (LONG i = CLR_WHITE; i < 16; ++i)
        if (ResolveColor(d.ps(), i, true).rgb() == (rgb | 0xFF000000)) return i;
    return CLR_ERROR;
}
