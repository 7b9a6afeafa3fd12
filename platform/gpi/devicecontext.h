// Inside the platform only: the object behind an HDC.  gpi keeps the handle
// table; memory and window contexts are gpi's own, printer contexts come from
// the spooler through the factory below.
#pragma once

#include "gpi/devtypes.h"

#include <functional>
#include <memory>

class QPainter;

namespace gpi {

class DeviceContext {
public:
    virtual ~DeviceContext() = default;

    // DevEscape: returns DEV_OK, DEV_ERROR, DEV_NOT_SUPPORTED ...
    virtual LONG Escape(LONG lCode, LONG cbIn, const BYTE *pbIn, LONG *pcbOut, BYTE *pbOut) = 0;
    // DevQueryCaps: fills alArray[0..lCount) with the values from index lStart.
    virtual BOOL QueryCaps(LONG lStart, LONG lCount, LONG *alArray) = 0;
    // DevQueryHardcopyCaps: with cForms == 0 returns the number of forms;
    // otherwise fills pInfo and returns the number filled; DQHC_ERROR on failure.
    virtual LONG QueryHardcopyCaps(LONG lStartForm, LONG lForms, PHCINFO pInfo) = 0;

    // Drawing: the painter for the current page in device pels (origin top
    // left, as Qt has it; gpi flips PM's bottom-left coordinates), or nullptr
    // when this context cannot be drawn on (OD_INFO, or no open document).
    virtual QPainter *Painter() = 0;
    // Device size of the page in pels and resolution in pels per metre.
    virtual SIZEL PageSizePels() const = 0;
    virtual LONG PelsPerMetreX() const = 0;
    virtual LONG PelsPerMetreY() const = 0;

    // DevCloseDC: an open document that was never ended is aborted.
    virtual void Close() = 0;
};

using PrinterDcFactory = std::function<std::unique_ptr<DeviceContext>(
    LONG lType, PCSZ pszToken, LONG lCount, const PSZ *pdopData, APIRET *perr)>;

// Installed by the host at start-up; without one, OD_QUEUED and OD_INFO fail.
void SetPrinterDcFactory(PrinterDcFactory factory);

}  // namespace gpi

class QPagedPaintDevice;

namespace gpi {

// A printer context that draws page by page on a QPagedPaintDevice (a
// QPdfWriter, say).  The subclass calls BeginPages at STARTDOC, NextPage at
// NEWFRAME and EndPages at ENDDOC/ABORTDOC; Painter() is the open page's.
class PagedPainterDC : public DeviceContext {
public:
    PagedPainterDC();
    ~PagedPainterDC() override;
    QPainter *Painter() override;

protected:
    bool BeginPages(QPagedPaintDevice *device);  // device stays the caller's
    bool NextPage();
    void EndPages();
    bool PagesOpen() const;

private:
    std::unique_ptr<QPainter> painter_;
    QPagedPaintDevice *device_ = nullptr;
};

}  // namespace gpi
