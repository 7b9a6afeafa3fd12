// Device contexts: gpi's own memory and window contexts, and printer
// contexts made by the spooler's factory.
#include "internal.h"
#include "gpi/painter_ps.h"

#include <exception>

namespace gpi {

// Keeps the table of device contexts and forwards the Dev calls to the device behind each handle.
// A Dc owns its device through dev: a MemoryDC, a WindowDC or whatever the printer factory made;
// memory and window are plain pointers to that same object. Calls on an open handle look up the Dc
// and hold its mutex while they use the device, and std::exceptions thrown by a device become
// error returns. Printer types can be opened only after SetPrinterDcFactory has installed a
// factory.
HandleTable<Dc, Kind::Dc> &Dcs() {
    // Built on first use, so callers do not depend on the order in which static objects are
    // initialised.
    static HandleTable<Dc, Kind::Dc> table;
    return table;
}

namespace {

std::mutex factoryMutex;
PrinterDcFactory printerFactory;

// The figures that differ between devices; FillCaps supplies the others as constants. Sizes are in
// pels, resolutions in pels per metre.
struct CapsValues {
    LONG family, cx, cy, ppmX, ppmY, bitCount;
};

// Element i answers index lStart + i. An unknown index yields 0 and the call still succeeds; a
// null array is accepted when lCount is 0.
BOOL FillCaps(const CapsValues &v, LONG lStart, LONG lCount, LONG *alArray) {
    if (lStart < 0 || lCount < 0 || (lCount > 0 && !alArray))
        return Fail(PMERR_INV_LENGTH_OR_COUNT, BOOL(FALSE));
    for (LONG i = 0; i < lCount; ++i) {
        LONG value = 0;
        switch (lStart + i) {
        case CAPS_FAMILY: value = v.family; break;
        case CAPS_IO_CAPS: value = 2; break;         // output only
        case CAPS_TECHNOLOGY: value = 1; break;      // raster
        case CAPS_DRIVER_VERSION: value = 0x0200; break;
        case CAPS_HEIGHT: value = v.cy; break;
        case CAPS_WIDTH: value = v.cx; break;
        // Assumes a character cell of 8 by 16 pels: 1024 by 768 gives 128 columns and 48 rows.
        case CAPS_HEIGHT_IN_CHARS: value = v.cy / 16; break;
        case CAPS_WIDTH_IN_CHARS: value = v.cx / 8; break;
        case CAPS_VERTICAL_RESOLUTION: value = v.ppmY; break;
        case CAPS_HORIZONTAL_RESOLUTION: value = v.ppmX; break;
        case CAPS_COLOR_PLANES: value = 1; break;
        case CAPS_COLOR_BITCOUNT: value = v.bitCount; break;
        case CAPS_COLOR_TABLE_SUPPORT: value = 1; break;
        default: value = 0; break;
        }
        alArray[i] = value;
    }
    return TRUE;
}

// The shared pointer keeps the Dc alive for the caller even if another thread closes the handle
// meanwhile. On failure the error is already set, so callers just return.
std::shared_ptr<Dc> LookUp(HDC hdc) {
    std::shared_ptr<Dc> dc = Dcs().Get(hdc);
    if (!dc) SetLastError(PMERR_INV_HDC);
    return dc;
}

}  // namespace

BOOL MemoryDC::QueryCaps(LONG lStart, LONG lCount, LONG *alArray) {
    SIZEL s = PageSizePels();
    return FillCaps({8, s.cx, s.cy, ppmX_, ppmY_, 24}, lStart, lCount, alArray);
}

SIZEL MemoryDC::PageSizePels() const {
    // With no bitmap selected the page counts as a single pel, never as empty.
    if (!bitmap) return {1, 1};
    return {LONG(bitmap->image.width()), LONG(bitmap->image.height())};
}

BOOL WindowDC::QueryCaps(LONG lStart, LONG lCount, LONG *alArray) {
    // 3780 pels per metre is about 96 per inch.
    return FillCaps({5, size_.cx, size_.cy, 3780, 3780, 24}, lStart, lCount, alArray);
}

// Affects later opens only: a DevOpenDC under way works on its own copy.
void SetPrinterDcFactory(PrinterDcFactory factory) {
    std::lock_guard<std::mutex> lock(factoryMutex);
    printerFactory = std::move(factory);
}

}  // namespace gpi

using namespace gpi;

HDC DevOpenDC(HAB hab, LONG lType, PCSZ pszToken, LONG lCount, PDEVOPENDATA pdopData, HDC hdcComp) {
    auto dc = std::make_shared<Dc>();
    dc->type = lType;
    switch (lType) {
    case OD_MEMORY: {
        LONG ppmX = 3780, ppmY = 3780;
        if (hdcComp) {
            // A memory context takes its resolution from the compatible one. Its size comes from
            // the bitmap selected later.
            std::shared_ptr<Dc> comp = LookUp(hdcComp);
            if (!comp) return 0;
            std::lock_guard<std::mutex> lock(comp->m);
            ppmX = comp->dev->PelsPerMetreX();
            ppmY = comp->dev->PelsPerMetreY();
        }
        auto mem = std::make_unique<MemoryDC>(ppmX, ppmY);
        // Taken before the move empties mem; valid for as long as dc->dev holds the device.
        dc->memory = mem.get();
        dc->dev = std::move(mem);
        break;
    }
    case OD_QUEUED:
    case OD_DIRECT:
    case OD_INFO: {
        // Copied under the lock but called outside it, so a slow factory does not hold up other
        // threads and may itself call SetPrinterDcFactory.
        PrinterDcFactory factory;
        {
            std::lock_guard<std::mutex> lock(factoryMutex);
            factory = printerFactory;
        }
        if (!factory) return Fail(PMERR_NO_PRINTER_DRIVER, HDC(0));
        APIRET err = 0;
        // The factory may say why it refused; an older error's words must
        // not stand in for them.
        TakeLastError();
        // A throwing factory is handled like one that returned no device.
        try {
            dc->dev = factory(lType, pszToken, lCount, pdopData, &err);
        } catch (const std::exception &) {
            dc->dev.reset();
        }
        if (!dc->dev) {
            std::string why;
            TakeLastError(&why);
            // The factory's own code wins; PMERR_DEV_REFUSED stands in when it left err at 0.
            SetLastErrorText(USHORT(err ? err : PMERR_DEV_REFUSED), why);
            return HDC(0);
        }
        break;
    }
    default:
        return Fail(PMERR_INV_DC_TYPE, HDC(0));
    }
    HDC h = Dcs().Add(dc);
    // Without a handle nobody could call DevCloseDC, so the device is closed here.
    if (!h) {
        dc->dev->Close();
        return Fail(PMERR_INSUFFICIENT_MEMORY, HDC(0));
    }
    return h;
}

// The handle leaves the table first, so new calls and a second close fail. Calls that already hold
// the Dc finish before the device closes, because Close waits for dc->m.
HMF DevCloseDC(HDC hdc) {
    std::shared_ptr<Dc> dc = Dcs().Remove(hdc);
    if (!dc) return Fail(PMERR_INV_HDC, HMF(DEV_ERROR));
    HPS assoc;
    {
        // Copied and released before ps->m is taken, so the two mutexes are not held together
        // here.
        std::lock_guard<std::mutex> lock(dc->m);
        assoc = dc->assoc;
    }
    if (assoc) {
        // The space stays, without a device, as PM leaves it.
        if (std::shared_ptr<Ps> ps = Pss().Get(assoc)) {
            std::lock_guard<std::mutex> lock(ps->m);
            // The space may have been given another context since assoc was read; only a link to
            // this one is cut.
            if (ps->dc == dc) {
                ps->dc.reset();
                ps->hdc = 0;
            }
        }
    }
    std::lock_guard<std::mutex> lock(dc->m);
    if (dc->memory && dc->memory->bitmap) {
        std::lock_guard<std::mutex> bl(dc->memory->bitmap->m);
        dc->memory->bitmap->Pixels();
        dc->memory->bitmap->selectedIn = 0;
        dc->memory->bitmap.reset();
    }
    // The handle is already gone, so a failing Close cannot be retried and the result stays
    // DEV_OK.
    try {
        dc->dev->Close();
    } catch (const std::exception &) {
    }
    return HMF(DEV_OK);
}

LONG DevEscape(HDC hdc, LONG lCode, LONG lInCount, PBYTE pbInData, PLONG plOutCount, PBYTE pbOutData) {
    std::shared_ptr<Dc> dc = LookUp(hdc);
    if (!dc) return DEV_ERROR;
    if (lInCount < 0 || (lInCount > 0 && !pbInData)) return Fail(PMERR_INV_LENGTH_OR_COUNT, LONG(DEV_BAD_PARAMETERS));
    // Held for the whole escape. The mutex is not recursive, so a device that called back with the
    // same handle would deadlock.
    std::lock_guard<std::mutex> lock(dc->m);
    try {
        return dc->dev->Escape(lCode, lInCount, pbInData, plOutCount, pbOutData);
    } catch (const std::exception &) {
        return DEV_ERROR;
    }
}

// The range is not checked here; for memory and window contexts FillCaps does it.
BOOL DevQueryCaps(HDC hdc, LONG lStart, LONG lCount, PLONG alArray) {
    std::shared_ptr<Dc> dc = LookUp(hdc);
    if (!dc) return FALSE;
    std::lock_guard<std::mutex> lock(dc->m);
    try {
        return dc->dev->QueryCaps(lStart, lCount, alArray);
    } catch (const std::exception &) {
        return FALSE;
    }
}

LONG DevQueryHardcopyCaps(HDC hdc, LONG lStartForm, LONG lForms, PHCINFO phciHcInfo) {
    std::shared_ptr<Dc> dc = LookUp(hdc);
    if (!dc) return DQHC_ERROR;
    // Asking for zero forms needs no array; the request still goes to the device.
    if (lStartForm < 0 || lForms < 0 || (lForms > 0 && !phciHcInfo))
        return Fail(PMERR_INV_LENGTH_OR_COUNT, LONG(DQHC_ERROR));
    std::lock_guard<std::mutex> lock(dc->m);
    try {
        return dc->dev->QueryHardcopyCaps(lStartForm, lForms, phciHcInfo);
    } catch (const std::exception &) {
        return DQHC_ERROR;
    }
}

namespace gpi {

HDC OpenWindowDC(LONG cxWindow, LONG cyWindow) {
    auto dc = std::make_shared<Dc>();
    auto win = std::make_unique<WindowDC>(cxWindow, cyWindow);
    // This pointer is what marks a window context: the two setters below refuse a Dc where it is
    // null.
    dc->window = win.get();
    dc->dev = std::move(win);
    HDC h = Dcs().Add(dc);
    return h ? h : Fail(PMERR_INSUFFICIENT_MEMORY, HDC(0));
}

// The painter is borrowed, not owned, so it must outlive its stay here. Passing null detaches it
// and leaves the last size in force.
BOOL SetWindowDCPainter(HDC hdc, QPainter *painter, LONG cyWindow) {
    std::shared_ptr<Dc> dc = LookUp(hdc);
    if (!dc) return FALSE;
    std::lock_guard<std::mutex> lock(dc->m);
    if (!dc->window) return Fail(PMERR_INV_DC_TYPE, BOOL(FALSE));
    dc->window->painter = painter;
    if (painter) {
        // Width follows the paint device, or stays as it was when the painter has none; height is
        // always the caller's.
        LONG cx = painter->device() ? painter->device()->width() : dc->window->PageSizePels().cx;
        dc->window->SetSize(cx, cyWindow);
    }
    return TRUE;
}

BOOL SetWindowDCSize(HDC hdc, LONG cxWindow, LONG cyWindow) {
    std::shared_ptr<Dc> dc = LookUp(hdc);
    if (!dc) return FALSE;
    std::lock_guard<std::mutex> lock(dc->m);
    if (!dc->window) return Fail(PMERR_INV_DC_TYPE, BOOL(FALSE));
    dc->window->SetSize(cxWindow, cyWindow);
    return TRUE;
}

}  // namespace gpi
