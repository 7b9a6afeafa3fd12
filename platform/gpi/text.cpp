// Text and logical fonts.  PM's faces map onto installed metric-compatible
// ones; sizes are world units turned into device pels.
#include "internal.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QStringList>

#include <cmath>
#include <cstring>

using namespace gpi;

namespace gpi {
LONG Unable(Drawing &d);
bool ApplyMix(QPainter *p, LONG mix);
}  // namespace gpi

namespace {

// Qt fonts need a QGuiApplication; with no application, or only a QCoreApplication, the cast gives
// null.
bool HaveFonts() { return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr; }

// Gives candidates in order of preference. Matching ignores case and outer blanks, and an empty
// face counts as the sans one; an unlisted face is tried under its own spelling before the sans
// fallbacks.
QStringList FamiliesFor(const std::string &face) {
    QString f = QString::fromLatin1(face.c_str()).trimmed().toLower();
    if (f.isEmpty() || f == "helv" || f == "helvetica" || f.startsWith("system proportional") || f == "warpsans")
        return {"Nimbus Sans", "Helvetica", "DejaVu Sans"};
    if (f == "tms rmn" || f.startsWith("times"))
        return {"Nimbus Roman", "Times", "DejaVu Serif"};
    if (f.startsWith("courier") || f.startsWith("system monospaced"))
        return {"Nimbus Mono PS", "Courier", "DejaVu Sans Mono"};
    return {QString::fromLatin1(face.c_str()), "Nimbus Sans", "DejaVu Sans"};
}

QFont FontOf(const Ps &ps, const Xform &xf) {
    LogFont lf;
    if (ps.charSet != LCID_DEFAULT) {
        auto it = ps.fonts.find(ps.charSet);
        if (it != ps.fonts.end()) lf = it->second;
    }
    QStringList families = FamiliesFor(lf.face);
    QFont font(families.first());
    font.setFamilies(families);
    font.setBold(lf.fsSelection & FATTR_SEL_BOLD);
    font.setItalic(lf.fsSelection & FATTR_SEL_ITALIC);
    font.setUnderline(lf.fsSelection & FATTR_SEL_UNDERSCORE);
    font.setStrikeOut(lf.fsSelection & FATTR_SEL_STRIKEOUT);
    if (lf.lMaxBaselineExt > 0) {
        // The extent is the whole line: ascent and descent together.
        double want = lf.lMaxBaselineExt * xf.sy;
        // Qt's pixel size is the em, not the line height, so a trial font is measured and the size
        // scaled by want/got. With want 40 and a trial height of 46, 40 * 40 / 46 gives 34.8, so
        // 35. Qt rejects sizes of zero or less, hence the floor of 1.
        font.setPixelSize(std::max(1, int(std::lround(want))));
        double got = QFontMetricsF(font).height();
        if (got > 0) font.setPixelSize(std::max(1, int(std::lround(want * want / got))));
    } else if (ps.charBoxCy > 0) {
        font.setPixelSize(std::max(1, int(std::lround(ps.charBoxCy * xf.sy))));
    } else {
        font.setPixelSize(std::max(1, int(std::lround(10.0 / 72.0 * xf.dpiY))));  // 10 points
    }
    return font;
}

// Xform for metrics without drawing: the DC is locked by the caller.
bool MetricsXform(Drawing &d, Xform *xf) {
    if (!d.dc()) return false;
    std::lock_guard<std::mutex> lock(d.dc()->m);
    *xf = XformOf(d.ps(), d.dc());
    return true;
}

QString Text(LONG lCount, const CHAR *pch) { return QString::fromLatin1(pch, int(lCount)); }

// Draws from the current position on the baseline and moves that position on by the text's width.
// The move happens without a painter too, so a nodraw context keeps the same position as a drawing
// one.
LONG DrawText(Drawing &d, LONG lCount, PCH pch) {
    Ps &ps = d.ps();
    QFont font = FontOf(ps, d.xf);
    QFontMetricsF fm(font);
    QString text = Text(lCount, pch);
    double advance = fm.horizontalAdvance(text);
    if (d.painter) {
        QPainter *p = d.painter;
        QPointF base(d.xf.X(ps.pos.x), d.xf.Y(ps.pos.y));
        // Device y grows downwards, so the box starts one ascent above the baseline. It is filled
        // first, as it would otherwise cover the glyphs.
        if (ps.backMix == BM_OVERPAINT)
            p->fillRect(QRectF(base.x(), base.y() - fm.ascent(), advance, fm.ascent() + fm.descent()),
                        ResolveColor(ps, ps.backColor, false));
        if (ApplyMix(p, ps.mix)) {
            p->setFont(font);
            p->setPen(ResolveColor(ps, ps.color, true));
            p->drawText(base, text);
        }
    }
    // Back from pels to world units: 123.4 pels at sx 0.5 is 246.8, stored as 247. Rounding is per
    // call, so text split over several calls can end slightly away from the same text drawn in
    // one.
    ps.pos.x += LONG(std::lround(advance / d.xf.sx));
    return GPI_OK;
}

}  // namespace

LONG GpiCharStringAt(HPS hps, PPOINTL pptlPoint, LONG lCount, PCH pchString) {
    if (!pptlPoint || lCount < 0 || (lCount > 0 && !pchString)) return Fail(PMERR_INV_LENGTH_OR_COUNT, LONG(GPI_ERROR));
    if (!HaveFonts()) return Fail(PMERR_INV_CHAR_SET_ATTR, LONG(GPI_ERROR));
    Drawing d(hps);
    if (!d.valid()) return GPI_ERROR;
    // Set before the painter check, so the position has moved even when the call ends in Unable().
    d.ps().pos = *pptlPoint;
    if (!d.painter && !d.nodraw) return Unable(d);
    return DrawText(d, lCount, pchString);
}

LONG GpiCharString(HPS hps, LONG lCount, PCH pchString) {
    if (lCount < 0 || (lCount > 0 && !pchString)) return Fail(PMERR_INV_LENGTH_OR_COUNT, LONG(GPI_ERROR));
    if (!HaveFonts()) return Fail(PMERR_INV_CHAR_SET_ATTR, LONG(GPI_ERROR));
    Drawing d(hps);
    if (!d.valid()) return GPI_ERROR;
    if (!d.painter && !d.nodraw) return Unable(d);
    return DrawText(d, lCount, pchString);
}

// The font is stored under the id before any look at the installed families, so after FONT_DEFAULT
// the id can still be selected. An id in use is refused; it has to go through GpiDeleteSetId
// first.
LONG GpiCreateLogFont(HPS hps, const CHAR *pName, LONG lLcid, PFATTRS pfatAttrs) {
    if (!pfatAttrs || lLcid < 1 || lLcid > 254) return Fail(PMERR_INV_SETID, LONG(GPI_ERROR));
    Drawing d(hps, false);
    if (!d.valid()) return GPI_ERROR;
    if (d.ps().fonts.count(lLcid)) return Fail(PMERR_INV_SETID, LONG(GPI_ERROR));
    LogFont lf;
    // strnlen stops at FACESIZE, as a name that fills the array has no terminator.
    lf.face.assign(pfatAttrs->szFacename, strnlen(pfatAttrs->szFacename, FACESIZE));
    lf.fsSelection = pfatAttrs->fsSelection;
    lf.lMaxBaselineExt = pfatAttrs->lMaxBaselineExt;
    lf.lAveCharWidth = pfatAttrs->lAveCharWidth;
    d.ps().fonts[lLcid] = lf;
    if (!HaveFonts()) return FONT_DEFAULT;
    const QStringList installed = QFontDatabase::families();
    for (const QString &family : FamiliesFor(lf.face))
        if (installed.contains(family, Qt::CaseInsensitive)) return FONT_MATCH;
    return FONT_DEFAULT;
}

BOOL GpiSetCharSet(HPS hps, LONG llcid) {
    Drawing d(hps, false);
    if (!d.valid()) return FALSE;
    if (llcid != LCID_DEFAULT && !d.ps().fonts.count(llcid)) return Fail(PMERR_INV_CHAR_SET_ATTR, BOOL(FALSE));
    d.ps().charSet = llcid;
    return TRUE;
}

LONG GpiQueryCharSet(HPS hps) {
    Drawing d(hps, false);
    return d.valid() ? d.ps().charSet : GPI_ERROR;
}

BOOL GpiDeleteSetId(HPS hps, LONG lLcid) {
    Drawing d(hps, false);
    if (!d.valid()) return FALSE;
    Ps &ps = d.ps();
    if (lLcid == -1) {  // LCID_ALL
        ps.fonts.clear();
    } else if (!ps.fonts.erase(lLcid)) {
        return Fail(PMERR_INV_SETID, BOOL(FALSE));
    }
    // Covers both branches: if the selected font was just deleted, the selection falls back to the
    // default.
    if (!ps.fonts.count(ps.charSet)) ps.charSet = LCID_DEFAULT;
    return TRUE;
}

BOOL GpiSetCharBox(HPS hps, PSIZEF psizfxBox) {
    if (!psizfxBox) return Fail(PMERR_INVALID_PARAMETERS, BOOL(FALSE));
    Drawing d(hps, false);
    if (!d.valid()) return FALSE;
    // The box is 16.16 fixed point, so 0x000C0000 becomes 12.0. The sign is dropped, and the value
    // counts only for fonts without an lMaxBaselineExt; zero brings back the 10 point size.
    d.ps().charBoxCy = std::fabs(psizfxBox->cy / 65536.0);
    return TRUE;
}

BOOL GpiQueryFontMetrics(HPS hps, LONG lMetricsLength, PFONTMETRICS pfmMetrics) {
    if (!pfmMetrics || lMetricsLength < 0) return Fail(PMERR_INV_LENGTH_OR_COUNT, BOOL(FALSE));
    if (!HaveFonts()) return Fail(PMERR_INV_CHAR_SET_ATTR, BOOL(FALSE));
    Drawing d(hps, false);
    if (!d.valid()) return FALSE;
    Xform xf;
    MetricsXform(d, &xf);
    QFont font = FontOf(d.ps(), xf);
    QFontMetricsF fm(font);
    // Qt measures in pels; these turn heights and widths back into world units, each with its own
    // axis scale.
    auto wy = [&](double v) { return LONG(std::lround(v / xf.sy)); };
    auto wx = [&](double v) { return LONG(std::lround(v / xf.sx)); };
    FONTMETRICS m;
    std::memset(&m, 0, sizeof m);
    QByteArray family = font.family().toLatin1();
    std::strncpy(m.szFamilyname, family.constData(), FACESIZE - 1);
    std::string face = d.ps().charSet ? d.ps().fonts[d.ps().charSet].face : std::string("System Proportional");
    std::strncpy(m.szFacename, face.c_str(), FACESIZE - 1);
    m.usCodePage = 850;
    m.lEmHeight = wy(font.pixelSize());
    m.lXHeight = wy(fm.xHeight());
    m.lMaxAscender = wy(fm.ascent());
    m.lMaxDescender = wy(fm.descent());
    m.lLowerCaseAscent = wy(fm.ascent());
    m.lLowerCaseDescent = wy(fm.descent());
    m.lInternalLeading = std::max(0L, long(wy(fm.height() - font.pixelSize())));
    m.lExternalLeading = wy(std::max(0.0, fm.leading()));
    m.lAveCharWidth = wx(fm.averageCharWidth());
    m.lMaxCharInc = wx(fm.maxWidth());
    m.lEmInc = wx(font.pixelSize());
    m.lMaxBaselineExt = wy(fm.height());
    m.usWeightClass = font.bold() ? 7 : 5;
    m.usWidthClass = 5;
    m.sXDeviceRes = SHORT(std::lround(xf.dpiX));
    m.sYDeviceRes = SHORT(std::lround(xf.dpiY));
    m.sFirstChar = 32;
    m.sLastChar = 255;
    m.sDefaultChar = 31;
    m.sBreakChar = 0;
    // Tenths of a point, hence 720 rather than 72: 42 pels at 300 dpi is 100.8, stored as 101.
    m.sNominalPointSize = SHORT(std::lround(font.pixelSize() * 720.0 / xf.dpiY));
    m.sMinimumPointSize = m.sNominalPointSize;
    m.sMaximumPointSize = m.sNominalPointSize;
    m.fsDefn = 0x0001;  // outline
    m.fsSelection = d.ps().charSet ? d.ps().fonts[d.ps().charSet].fsSelection : 0;
    m.lUnderscoreSize = std::max(1L, long(wy(fm.lineWidth())));
    m.lUnderscorePosition = wy(fm.underlinePos());
    m.lStrikeoutSize = m.lUnderscoreSize;
    m.lStrikeoutPosition = wy(fm.strikeOutPos());
    m.lMatch = 1;
    // Copies no more than the caller's length, so a shorter buffer gets just the leading fields
    // and a length of 0 writes nothing.
    std::memcpy(pfmMetrics, &m, std::min<size_t>(size_t(lMetricsLength), sizeof m));
    return TRUE;
}

BOOL GpiQueryTextBox(HPS hps, LONG lCount1, PCH pchString, LONG lCount2, PPOINTL aptlPoints) {
    if (lCount1 < 0 || (lCount1 > 0 && !pchString) || lCount2 < 0 || lCount2 > TXTBOX_COUNT || (lCount2 && !aptlPoints))
        return Fail(PMERR_INV_LENGTH_OR_COUNT, BOOL(FALSE));
    if (!HaveFonts()) return Fail(PMERR_INV_CHAR_SET_ATTR, BOOL(FALSE));
    Drawing d(hps, false);
    if (!d.valid()) return FALSE;
    Xform xf;
    MetricsXform(d, &xf);
    QFontMetricsF fm(FontOf(d.ps(), xf));
    LONG w = LONG(std::lround(fm.horizontalAdvance(Text(lCount1, pchString)) / xf.sx));
    LONG up = LONG(std::lround(fm.ascent() / xf.sy)), down = -LONG(std::lround(fm.descent() / xf.sy));
    // Top left, bottom left, top right, bottom right, then the point where following text would
    // start. All are relative to the start of the baseline with y upwards, so the descent is
    // negative. The caller gets the first lCount2 of them.
    const POINTL box[TXTBOX_COUNT] = {{0, up}, {0, down}, {w, up}, {w, down}, {w, 0}};
    for (LONG i = 0; i < lCount2; ++i) aptlPoints[i] = box[i];
    return TRUE;
}
