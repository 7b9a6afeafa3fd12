// Bitmaps to and from the desktop's clipboard, and captures of the screen.
// Both need the program's Qt application and run on its thread.
#include "imaging/paint.h"
#include "imaging/qimage_conv.h"
#include "imaging/store.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// The cast gives null both when no application exists and when it is a plain QCoreApplication,
// which has no clipboard or screens.
bool HaveGui()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}

// An inch is 0.0254 m, so 3780 dots per metre give 96.012 and round to 96. Zero or less means
// unknown and stays 0.
L_INT DotsPerInch(int dotsPerMeter)
{
    return dotsPerMeter > 0 ? L_INT(std::lround(dotsPerMeter * 0.0254)) : 0;
}

// The reverse of DotsPerInch: 96 gives 3779.5 and rounds to 3780, which converts back to 96.
int DotsPerMeter(L_INT dpi)
{
    return dpi > 0 ? int(std::lround(dpi / 0.0254)) : 0;
}

L_INT AttachNew(IMGBITMAP *pBitmap, const QImage &q)
{
    auto img = std::make_unique<imaging::Image>();
    L_INT rc = imaging::FromQImage(q, *img);
    if (rc != LSUCCESS) return rc;
    // The record is wiped after the conversion has succeeded, so a failure there leaves it as it
    // was. Attach then fills in the handle and the sizes.
    std::memset(pBitmap, 0, sizeof *pBitmap);
    return imaging::Attach(pBitmap, std::move(img));
}

}  // namespace

L_INT imaging::FromQImage(const QImage &qIn, Image &img)
{
    if (qIn.isNull()) return LERR_INVALID_BITMAP;
    QImage q = qIn;
    L_INT bpp = 24;
    switch (q.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        // Brings both 1-bit formats to the one with the leftmost pixel in the top bit, the order
        // in which the store reads bits.
        q = q.convertToFormat(QImage::Format_Mono);
        bpp = 1;
        break;
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
        bpp = 8;
        break;
    default:
        if (q.hasAlphaChannel()) {
            QImage flat(q.size(), QImage::Format_RGB32);
            if (flat.isNull()) return LERR_NO_MEMORY;
            // A new QImage holds undefined pixels, so it must be filled before anything is blended
            // onto it.
            flat.fill(Qt::white);
            // The temporary painter ends with this statement, so painting is finished before q
            // takes over flat.
            QPainter(&flat).drawImage(0, 0, q);
            q = flat;
        }
        q = q.convertToFormat(QImage::Format_BGR888);
        break;
    }
    if (q.isNull()) return LERR_NO_MEMORY;
    L_INT rc = AllocImage(img, q.width(), q.height(), bpp, ORDER_BGR);
    if (rc != LSUCCESS) return rc;
    // Grayscale8 has no colour table and relies on the ramp from AllocImage, where index equals
    // level.
    if (bpp <= 8 && q.format() != QImage::Format_Grayscale8) {
        const QVector<QRgb> table = q.colorTable();
        // Limits the count to what the depth can index, 2 or 256, even if the table is longer.
        img.colors = L_INT(std::min<qsizetype>(table.size(), L_INT(1) << bpp));
        for (L_INT i = 0; i < img.colors; ++i)
            img.palette[size_t(i)] = L_RGBQUAD{L_UCHAR(qBlue(table[i])), L_UCHAR(qGreen(table[i])),
                                               L_UCHAR(qRed(table[i])), 0};
    }
    const size_t cb = size_t(img.RowBytes());
    // Copies by row because the two images need not pad their rows alike.
    for (L_INT y = 0; y < img.height; ++y) std::memcpy(img.Row(y), q.constScanLine(y), cb);
    img.xres = DotsPerInch(q.dotsPerMeterX());
    img.yres = DotsPerInch(q.dotsPerMeterY());
    return LSUCCESS;
}

// Answers 1 or 0 rather than an error code, and a missing GUI application counts as not ready.
L_INT L_ClipboardReady(void)
{
    if (!HaveGui()) return 0;
    const QMimeData *m = QGuiApplication::clipboard()->mimeData();
    return m && m->hasImage() ? 1 : 0;
}

L_INT L_CopyToClipboard(HWND, const IMGBITMAP *pBitmap)
{
    auto img = imaging::Lookup(pBitmap);
    if (!img) return LERR_INVALID_BITMAP;
    if (!HaveGui()) return LERR_INVALID_VIDEO_MODE;
    QImage q = imaging::ToQImage(*img);
    if (q.isNull()) return LERR_NO_MEMORY;
    // Resolution travels with the image as dots per metre, which FromQImage turns back into dots
    // per inch on a paste.
    q.setDotsPerMeterX(DotsPerMeter(img->xres));
    q.setDotsPerMeterY(DotsPerMeter(img->yres));
    QGuiApplication::clipboard()->setImage(q);
    return LSUCCESS;
}

L_INT L_CopyFromClipboard(HWND, IMGBITMAP *pBitmap)
{
    if (!pBitmap) return LERR_INVALID_PARAMETER;
    if (!HaveGui()) return LERR_INVALID_VIDEO_MODE;
    const QMimeData *m = QGuiApplication::clipboard()->mimeData();
    if (!m || !m->hasImage()) return LERR_INVALID_FORMAT;
    // The clipboard may announce an image and still fail to deliver one, so the result is checked
    // again.
    QImage q = QGuiApplication::clipboard()->image();
    if (q.isNull()) return LERR_INVALID_FORMAT;
    return AttachNew(pBitmap, q);
}

L_INT L_ScreenCaptureBitmap(HPS hps, IMGBITMAP *pBitmap, const RECTL *prcl)
{
    if (!hps || !pBitmap || !prcl) return LERR_INVALID_PARAMETER;
    if (!HaveGui()) return LERR_INVALID_VIDEO_MODE;
    // These platforms show nothing: what they would hand back is no screen.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return LERR_INVALID_VIDEO_MODE;
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) return LERR_INVALID_VIDEO_MODE;
    const QRect geo = screen->geometry();
    // The top edge has the larger y here. On a screen 1080 high, yTop 1080 and yBottom 980 give a
    // height of 100 starting at the first row from the top.
    const int cx = int(prcl->xRight - prcl->xLeft), cy = int(prcl->yTop - prcl->yBottom);
    if (cx <= 0 || cy <= 0) return LERR_INVALID_SIZE;
    // PM's rectangle counts from the bottom of the screen.
    QPixmap shot = screen->grabWindow(0, geo.x() + int(prcl->xLeft), geo.y() + geo.height() - int(prcl->yTop), cx, cy);
    // A compositor that forbids captures hands back nothing.
    if (shot.isNull()) return LERR_INVALID_VIDEO_MODE;
    QImage q = shot.toImage();
    q.setDotsPerMeterX(DotsPerMeter(L_INT(std::lround(screen->logicalDotsPerInchX()))));
    q.setDotsPerMeterY(DotsPerMeter(L_INT(std::lround(screen->logicalDotsPerInchY()))));
    // RGB32 has no alpha channel, so FromQImage skips the blending over white and goes straight to
    // 24-bit BGR.
    return AttachNew(pBitmap, q.convertToFormat(QImage::Format_RGB32));
}
