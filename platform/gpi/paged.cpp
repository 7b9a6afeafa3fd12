// A printer context's page-by-page painter over a QPagedPaintDevice.
#include "gpi/devicecontext.h"

#include <QPagedPaintDevice>
#include <QPainter>

namespace gpi {

PagedPainterDC::PagedPainterDC() = default;

PagedPainterDC::~PagedPainterDC() { EndPages(); }

// A painter that exists but is no longer active is reported as none, though PagesOpen() still
// counts it.
QPainter *PagedPainterDC::Painter() { return painter_ && painter_->isActive() ? painter_.get() : nullptr; }

bool PagedPainterDC::BeginPages(QPagedPaintDevice *device) {
    // A second call first finishes the earlier run. If begin() fails, no painter is kept and
    // PagesOpen() stays false.
    EndPages();
    if (!device) return false;
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(device)) {
        painter_.reset();
        return false;
    }
    device_ = device;
    return true;
}

bool PagedPainterDC::NextPage() { return device_ && painter_ && device_->newPage(); }

void PagedPainterDC::EndPages() {
    // The painter is ended before the device is forgotten; repeated calls do nothing.
    if (painter_ && painter_->isActive()) painter_->end();
    painter_.reset();
    device_ = nullptr;
}

bool PagedPainterDC::PagesOpen() const { return painter_ != nullptr; }

}  // namespace gpi
