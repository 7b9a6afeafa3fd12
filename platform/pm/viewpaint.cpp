// How the window widget paints each kind of window: frames, title bars and
// their buttons, the system menu, statics, and WM_PAINT for painted windows
// and for procedures that paint over a control.
#include "pm/viewwidget.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace pm::view {

namespace {
ULONG GetColor(HWND h, ULONG rgbId, ULONG idxId, ULONG def) {
    ULONG v;
    return ColorOf(h, rgbId, idxId, &v) ? v : def;
}

void DrawBorder3D(QPainter &p, QRect r, QColor tl, QColor br, int width) {
    for (int i = 0; i < width; ++i) {
        QRect q = r.adjusted(i, i, -i - 1, -i - 1);
        p.setPen(tl);
        p.drawLine(q.topLeft(), q.topRight());
        p.drawLine(q.topLeft(), q.bottomLeft());
        p.setPen(br);
        p.drawLine(q.bottomLeft(), q.bottomRight());
        p.drawLine(q.topRight(), q.bottomRight());
    }
}

// Lends the painter to the window procedure for one WM_PAINT; the window
// may be gone afterwards, so its record is looked up again.
static Window *SendPaint(HWND hwnd, QPainter &p, int cy) {
    HPS hps = PsCreate(&p, cy);
    if (Window *w = Get(hwnd)) {
        Lock g(ModelLock());
        w->paintPs = hps;
    }
    Call(hwnd, WM_PAINT, 0, 0);
    Window *w = Get(hwnd);
    if (w) w->paintPs = 0;
    PsDestroy(hps);
    return w;
}
}  // namespace

void PmWidget::paintEvent(QPaintEvent *) {
    Window *w = Get(hwnd);
    if (!w) return;
    QPainter p(this);
    QRect r = rect();
    p.setFont(font());
    ULONG fg = GetColor(hwnd, PP_FOREGROUNDCOLOR, PP_FOREGROUNDCOLORINDEX, 0x000000);
    switch (w->kind) {
    case Kind::Frame: {
        if (w->isDialog || !WinWindowFromID(hwnd, FID_CLIENT))
            p.fillRect(r, Rgb(GetColor(hwnd, PP_BACKGROUNDCOLOR, PP_BACKGROUNDCOLORINDEX, IndexToRgb(SYSCLR_DIALOGBACKGROUND))));
        if (w->flFrame & (FCF_DLGBORDER | FCF_SIZEBORDER))
            DrawBorder3D(p, r, QColor(255, 255, 255), QColor(128, 128, 128), WinQuerySysValue(HWND_DESKTOP, SV_CXDLGFRAME));
        else if (w->flFrame & FCF_BORDER) {
            p.setPen(Qt::black);
            p.drawRect(r.adjusted(0, 0, -1, -1));
        }
        break;
    }
    case Kind::TitleBar: {
        HWND active = WinQueryActiveWindow(HWND_DESKTOP);
        bool on = active && DesktopFrameOf(active) == DesktopFrameOf(w->parent);
        p.fillRect(r, Rgb(IndexToRgb(on ? SYSCLR_ACTIVETITLE : SYSCLR_INACTIVETITLE)));
        p.setPen(Qt::white);
        p.drawText(r, Qt::AlignCenter, Mnemonic(Get(w->parent) ? w->text : "", false));
        break;
    }
    case Kind::MinMax: {
        std::vector<USHORT> cmds = MinMaxCommands(hwnd);
        int n = std::max<int>(1, (int)cmds.size());
        int bw = width() / n;
        for (int i = 0; i < (int)cmds.size(); ++i) {
            QRect b(i * bw, 0, bw, height());
            p.fillRect(b, QColor(204, 204, 204));
            DrawBorder3D(p, b, Qt::white, QColor(128, 128, 128), 1);
            QRect in = b.adjusted(4, 4, -5, -5);
            p.setPen(Qt::black);
            // Hide: a bar on the bottom edge, the window gone to the task
            // bar.  Minimise: a small window in the corner, the compact
            // window.  Maximise: a window filling the button.
            if (cmds[i] == SC_HIDE) p.fillRect(QRect(in.left() + 1, in.bottom() - 1, in.width() - 1, 2), Qt::black);
            else if (cmds[i] == SC_MINIMIZE) {
                QRect s(in.left(), in.bottom() - in.height() / 2, in.width() / 2, in.height() / 2);
                p.drawRect(s);
                p.drawLine(s.topLeft() + QPoint(0, 1), s.topRight() + QPoint(0, 1));
            } else if (cmds[i] == SC_RESTORE) {
                // Restore: two windows, one behind the other.
                QRect back(in.left() + in.width() / 3, in.top(), in.width() * 2 / 3, in.height() * 2 / 3);
                QRect front(in.left(), in.top() + in.height() / 3, in.width() * 2 / 3, in.height() * 2 / 3);
                p.drawRect(back);
                p.fillRect(front, QColor(204, 204, 204));
                p.drawRect(front);
                p.drawLine(front.topLeft() + QPoint(0, 1), front.topRight() + QPoint(0, 1));
            } else {
                p.drawRect(in);
                p.drawLine(in.topLeft() + QPoint(0, 1), in.topRight() + QPoint(0, 1));
            }
        }
        break;
    }
    case Kind::Menu:
        if (w->sysMenu) {
            p.fillRect(r, QColor(204, 204, 204));
            DrawBorder3D(p, r, Qt::white, QColor(128, 128, 128), 1);
            p.fillRect(QRect(r.center().x() - 5, r.center().y() - 1, 10, 3), Qt::black);
        }
        break;
    case Kind::Static: {
        ULONG type = w->style & 0x7f;
        if (type == SS_GROUPBOX) {
            ULONG border = GetColor(hwnd, PP_BORDERCOLOR, PP_BORDERCOLORINDEX, 0x808080);
            QFontMetrics fm(font());
            int top = w->text.empty() ? 0 : fm.height() / 2;
            QRect b = r.adjusted(0, top, -1, -1);
            p.setPen(Rgb(border));
            p.drawRect(b);
            p.setPen(Qt::white);
            p.drawRect(b.adjusted(1, 1, 1, 1).intersected(r.adjusted(0, 0, -1, -1)));
            p.setPen(Rgb(border));
            p.drawRect(b);
            if (!w->text.empty()) {
                QString t = Mnemonic(w->text, false);
                QRect tr(6, 0, fm.horizontalAdvance(t) + 4, fm.height());
                p.fillRect(tr, Rgb(GetColor(w->parent, PP_BACKGROUNDCOLOR, PP_BACKGROUNDCOLORINDEX, IndexToRgb(SYSCLR_DIALOGBACKGROUND))));
                p.setPen(Rgb(fg));
                p.drawText(tr, Qt::AlignCenter, t);
            }
        } else if (type == SS_TEXT) {
            // The text erases what was drawn there before, a sibling's
            // drawing included: the last one painted is the one seen.
            ULONG bg;
            if (!ColorOf(hwnd, PP_BACKGROUNDCOLOR, PP_BACKGROUNDCOLORINDEX, &bg))
                bg = GetColor(w->parent, PP_BACKGROUNDCOLOR, PP_BACKGROUNDCOLORINDEX, IndexToRgb(SYSCLR_DIALOGBACKGROUND));
            p.fillRect(r, Rgb(bg));
            if (!isEnabled()) fg = Halftone(Rgb(fg), Rgb(bg)).rgb() & 0xffffff;
            int al = (w->style & DT_CENTER) ? Qt::AlignHCenter : (w->style & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
            al |= (w->style & DT_VCENTER) ? Qt::AlignVCenter : (w->style & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
            if (w->style & DT_WORDBREAK) al |= Qt::TextWordWrap;
            p.setPen(Rgb(fg));
            QRect tr = r;
            if (!(w->style & DT_WORDBREAK)) FitLine(QFontMetrics(font()), &tr, &al);
            p.drawText(tr, al, Mnemonic(w->text, false));
        } else if (type == SS_ICON || type == SS_SYSICON) {
            QImage img = PointerImage(w->icon);
            if (!img.isNull()) p.drawImage(QPoint(0, 0), img);
        } else if (type == SS_FGNDRECT || type == SS_HALFTONERECT) {
            p.fillRect(r, Rgb(fg));
        } else if (type == SS_FGNDFRAME || type == SS_HALFTONEFRAME) {
            p.setPen(Rgb(fg));
            p.drawRect(r.adjusted(0, 0, -1, -1));
        }
        break;
    }
    case Kind::User:
        w = SendPaint(hwnd, p, height());
        break;
    default: break;
    }
    // A dialog procedure, or a procedure that subclassed a static, paints
    // over the default look, as PM gives them WM_PAINT before the class does.
    if (w && (w->kind == Kind::Static || (w->kind == Kind::Frame && w->isDialog)) && w->proc &&
        w->proc != w->classProc)
        w = SendPaint(hwnd, p, height());
    if (w && w->overlay) p.drawImage(QPoint(0, 0), *w->overlay);
}

}  // namespace pm::view
