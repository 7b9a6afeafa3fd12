/*
 * Gives drawing code a printer-like page that lives entirely in a QImage. The constructor makes a
 * white page of fixed size and resolution; Painter() then opens one QPainter on it at first use
 * and hands out the same one until Close() ends it. PixelAt() and ClearPage() let the owner read
 * or reset the page. EnsureGuiApplication() stands apart and supplies the Qt application that font
 * work needs.
 */
#include "gpi/rasterdc.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

namespace gpi {

struct RasterPageDC::Page {
    QImage image;
    // Declared after the image so that it is destroyed first: a QPainter must end before its paint
    // device goes.
    std::unique_ptr<QPainter> painter;
    LONG ppm = 0;
};

RasterPageDC::RasterPageDC(LONG cxPels, LONG cyPels, LONG pelsPerMetre) : page_(std::make_unique<Page>()) {
    page_->image = QImage(cxPels, cyPels, QImage::Format_RGB32);
    page_->image.fill(Qt::white);
    page_->ppm = pelsPerMetre;
}

RasterPageDC::~RasterPageDC() = default;

LONG RasterPageDC::Escape(LONG, LONG, const BYTE *, LONG *, BYTE *) { return DEV_NOT_SUPPORTED; }

BOOL RasterPageDC::QueryCaps(LONG lStart, LONG lCount, LONG *alArray) {
    if (lStart < 0 || lCount < 0 || (lCount && !alArray)) return FALSE;
    for (LONG i = 0; i < lCount; ++i) {
        switch (lStart + i) {
        case CAPS_WIDTH: alArray[i] = page_->image.width(); break;
        case CAPS_HEIGHT: alArray[i] = page_->image.height(); break;
        case CAPS_VERTICAL_RESOLUTION:
        case CAPS_HORIZONTAL_RESOLUTION: alArray[i] = page_->ppm; break;
        case CAPS_COLOR_PLANES: alArray[i] = 1; break;
        case CAPS_COLOR_BITCOUNT: alArray[i] = 24; break;
        default: alArray[i] = 0; break;
        }
    }
    return TRUE;
}

LONG RasterPageDC::QueryHardcopyCaps(LONG, LONG, PHCINFO) { return 0; }

QPainter *RasterPageDC::Painter() {
    if (!page_->painter) page_->painter = std::make_unique<QPainter>(&page_->image);
    return page_->painter.get();
}

SIZEL RasterPageDC::PageSizePels() const { return {page_->image.width(), page_->image.height()}; }
LONG RasterPageDC::PelsPerMetreX() const { return page_->ppm; }
LONG RasterPageDC::PelsPerMetreY() const { return page_->ppm; }

void RasterPageDC::Close() { page_->painter.reset(); }

ULONG RasterPageDC::PixelAt(LONG x, LONG yFromTop) {
    if (!page_->image.rect().contains(x, yFromTop)) return 0xFFFFFFFF;
    // The mask drops the alpha byte, so white reads as 0xFFFFFF and stays distinct from the
    // 0xFFFFFFFF that marks a point off the page.
    return page_->image.pixel(x, yFromTop) & 0xFFFFFF;
}

void RasterPageDC::ClearPage(ULONG rgb) {
    if (page_->painter) page_->painter->fillRect(page_->image.rect(), QColor(QRgb(rgb)));
    else page_->image.fill(QColor(QRgb(rgb)));
}

void EnsureGuiApplication() {
    if (QCoreApplication::instance()) return;
    // Qt keeps references to argc and argv for the life of the application object, so these must
    // be static too.
    static int argc = 1;
    static char name[] = "quillmar";
    static char *argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

}  // namespace gpi
