// Inside the platform (and its tests): a device context whose page is an
// image in memory, for contexts that print to pels (a fax page, a test
// printer).  Subclasses add the escapes they understand.
#pragma once

#include "gpi/devicecontext.h"

namespace gpi {

class RasterPageDC : public DeviceContext {
public:
    RasterPageDC(LONG cxPels, LONG cyPels, LONG pelsPerMetre);
    ~RasterPageDC() override;

    LONG Escape(LONG lCode, LONG cbIn, const BYTE *pbIn, LONG *pcbOut, BYTE *pbOut) override;
    BOOL QueryCaps(LONG lStart, LONG lCount, LONG *alArray) override;
    LONG QueryHardcopyCaps(LONG lStartForm, LONG lForms, PHCINFO pInfo) override;
    QPainter *Painter() override;
    SIZEL PageSizePels() const override;
    LONG PelsPerMetreX() const override;
    LONG PelsPerMetreY() const override;
    void Close() override;

    // The page, top-left origin as Qt has it: 0xRRGGBB.
    ULONG PixelAt(LONG x, LONG yFromTop);
    void ClearPage(ULONG rgb);

private:
    struct Page;
    std::unique_ptr<Page> page_;
};

// The program's windowing layer creates the application; code that draws
// text without it (tests, tools) calls this first, on the main thread.
void EnsureGuiApplication();

}  // namespace gpi
