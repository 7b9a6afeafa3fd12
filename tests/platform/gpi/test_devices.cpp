// Device contexts: printer contexts from the factory, page units on a
// 300 dpi page, painter spaces, and stale handles.
#include "helpers.h"
#include "gpi/painter_ps.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

// Resolution in pels per metre, since 300 / 0.0254 is 11811.02. DevQueryCaps is expected to hand
// back this same figure.
constexpr LONG kPpm300 = 11811;  // 300 dpi

// Held by both the fixture and the printer, so a test can still read it after DevCloseDC has
// closed the context that owns the printer.
struct EscapeLog {
    std::vector<std::pair<LONG, std::string>> escapes;
    bool closed = false;
};

// A printer that keeps its page in memory and notes every escape.
class TestPrinter : public gpi::RasterPageDC {
public:
    TestPrinter(LONG cx, LONG cy, std::shared_ptr<EscapeLog> log) : RasterPageDC(cx, cy, kPpm300), log_(std::move(log)) {}
    LONG Escape(LONG code, LONG cbIn, const BYTE *pbIn, LONG *, BYTE *) override {
        // A null pointer with a count of 0 makes an empty string, so an escape without data can be
        // logged too.
        log_->escapes.emplace_back(code, std::string(reinterpret_cast<const char *>(pbIn), size_t(cbIn)));
        return DEV_OK;
    }
    void Close() override {
        log_->closed = true;
        RasterPageDC::Close();
    }

private:
    std::shared_ptr<EscapeLog> log_;
};

class GpiPrinter : public ::testing::Test {
protected:
    // Registers a factory whose lambda captures the fixture's this, which is why TearDown has to
    // take it out again before the fixture dies. The size is captured by value because the factory
    // runs later, inside Open().
    void Install(LONG cx, LONG cy) {
        gpi::SetPrinterDcFactory([this, cx, cy](LONG type, PCSZ, LONG count, const PSZ *data, APIRET *) {
            openedType = type;
            queue = count > 0 && data && data[0] ? data[0] : "";
            auto dc = std::make_unique<TestPrinter>(cx, cy, log);
            // Takes the raw pointer before ownership moves to the caller; page may be used only
            // while the context is open.
            page = dc.get();
            return std::unique_ptr<gpi::DeviceContext>(std::move(dc));
        });
    }
    HDC Open() {
        char address[] = "Copier";
        PSZ data[4] = {address, nullptr, nullptr, nullptr};
        return DevOpenDC(0, OD_QUEUED, "*", 4, data, 0);
    }
    void TearDown() override { gpi::SetPrinterDcFactory(nullptr); }

    std::shared_ptr<EscapeLog> log = std::make_shared<EscapeLog>();
    TestPrinter *page = nullptr;  // owned by the open context
    LONG openedType = -1;
    std::string queue;
};

}  // namespace

// The first Open() needs no factory to be registered, which TearDown ensures after the other
// printer tests. A refusing factory returns a null context with its own code, and that code has to
// reach the last error in place of PMERR_NO_PRINTER_DRIVER.
TEST_F(GpiPrinter, OpenFailsWithoutFactoryOrWhenItRefuses) {
    EXPECT_EQ(Open(), 0u);
    EXPECT_EQ(gpi::TakeLastError(), MAKEERRORID(SEVERITY_ERROR, PMERR_NO_PRINTER_DRIVER));
    gpi::SetPrinterDcFactory([](LONG, PCSZ, LONG, const PSZ *, APIRET *err) {
        *err = 0x1234;
        return std::unique_ptr<gpi::DeviceContext>();
    });
    EXPECT_EQ(Open(), 0u);
    EXPECT_EQ(ERRORIDERROR(gpi::TakeLastError()), 0x1234);
}

TEST_F(GpiPrinter, EscapesCapsAndCloseReachTheContext) {
    Install(100, 100);
    HDC hdc = Open();
    ASSERT_NE(hdc, 0u);
    EXPECT_EQ(openedType, OD_QUEUED);
    EXPECT_EQ(queue, "Copier");
    char name[] = "Quillmar/2 1 page";
    // The count leaves out the terminating zero, so the logged data equals std::string(name).
    EXPECT_EQ(DevEscape(hdc, DEVESC_STARTDOC, LONG(std::strlen(name)), reinterpret_cast<PBYTE>(name), nullptr, nullptr), DEV_OK);
    EXPECT_EQ(DevEscape(hdc, DEVESC_NEWFRAME, 0, nullptr, nullptr, nullptr), DEV_OK);
    LONG caps[2] = {0, 0};
    ASSERT_TRUE(DevQueryCaps(hdc, CAPS_VERTICAL_RESOLUTION, 2, caps));
    EXPECT_EQ(caps[0], kPpm300);
    EXPECT_EQ(caps[1], kPpm300);
    ASSERT_EQ(log->escapes.size(), 2u);
    EXPECT_EQ(log->escapes[0], std::make_pair(LONG(DEVESC_STARTDOC), std::string(name)));
    EXPECT_EQ(log->escapes[1].first, DEVESC_NEWFRAME);

    EXPECT_EQ(DevCloseDC(hdc), HMF(DEV_OK));
    EXPECT_TRUE(log->closed);
    EXPECT_EQ(DevEscape(hdc, DEVESC_ENDDOC, 0, nullptr, nullptr, nullptr), DEV_ERROR);
    EXPECT_EQ(ERRORIDERROR(gpi::TakeLastError()), PMERR_INV_HDC);
    EXPECT_EQ(DevCloseDC(hdc), HMF(DEV_ERROR));
}

// The far corner belongs to the box, so one inch ends at perInch - 1, and that last unit counts in
// full. In PU_LOENGLISH a unit is 3 pels: corner 99 starts at pel 297, yet pel 299 must be black
// and pel 300 white.
TEST_F(GpiPrinter, OneInchBoxCovers300PelsInEveryPageUnit) {
    const LONG side = 600;  // two inches square
    Install(side, side);
    HDC hdc = Open();
    ASSERT_NE(hdc, 0u);
    const struct {
        ULONG units;
        LONG perInch;
    } cases[] = {{PU_TWIPS, 1440}, {PU_LOENGLISH, 100}, {PU_HIENGLISH, 1000}, {PU_LOMETRIC, 254}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "units " << c.units);
        page->ClearPage(kWhite);
        SIZEL size{0, 0};
        HPS hps = GpiCreatePS(0, hdc, &size, c.units | GPIA_ASSOC);
        ASSERT_NE(hps, 0u);
        POINTL a{0, 0}, b{c.perInch - 1, c.perInch - 1};
        GpiSetColor(hps, CLR_BLACK);
        GpiMove(hps, &a);
        ASSERT_EQ(GpiBox(hps, DRO_FILL, &b, 0, 0), GPI_OK);
        // Qt rows count from the top: PM's bottom row is row side - 1.
        EXPECT_EQ(page->PixelAt(0, side - 1), kBlack);
        EXPECT_EQ(page->PixelAt(299, side - 300), kBlack);
        EXPECT_EQ(page->PixelAt(300, side - 1), kWhite);
        EXPECT_EQ(page->PixelAt(0, side - 301), kWhite);
        // The DC takes one space at a time, so each round has to release it before the next
        // GpiCreatePS.
        ASSERT_TRUE(GpiAssociate(hps, 0));
        ASSERT_TRUE(GpiDestroyPS(hps));
    }
    DevCloseDC(hdc);
}

TEST_F(GpiPrinter, LetterPageAt600DpiIsPlacedInTwips) {
    // The whole 5100 × 6600 1-bit page: white with a black one-inch square
    // at its bottom left; drawn onto a 300 dpi Letter page.
    const LONG w = 5100, h = 6600, stride = ((w + 31) / 32) * 4;
    std::vector<BYTE> bits(size_t(stride) * size_t(h), 0xFF);
    // The first 600 rows in memory are the bottom ones, and 75 zero bytes are 600 pels, which the
    // colour table shows as black.
    for (LONG y = 0; y < 600; ++y) std::memset(&bits[size_t(y) * size_t(stride)], 0, 75);
    std::vector<BYTE> info = InfoWithTable(w, h, 1, {kBlack, kWhite});
    Install(2550, 3300);
    HDC hdc = Open();
    ASSERT_NE(hdc, 0u);
    SIZEL size{0, 0};
    HPS hps = GpiCreatePS(0, hdc, &size, PU_TWIPS | GPIA_ASSOC);
    ASSERT_NE(hps, 0u);
    // These agree with the colour table, 1 pels white and 0 pels black.
    GpiSetColor(hps, CLR_WHITE);
    GpiSetBackColor(hps, CLR_BLACK);
    // Half an inch in from the left and the bottom.
    POINTL pts[4] = {{720, 720}, {720 + 12240, 720 + 15840}, {0, 0}, {w, h}};
    // 720 twips are 150 pels, and 12240 × 15840 twips are the full 2550 × 3300 pels, so the target
    // runs past the right and top edges and the call must still succeed. Two source pels fall on
    // each target pel, which puts the 600-pel square on pels 150 to 449.
    ASSERT_EQ(GpiDrawBits(hps, bits.data(), info.data(), 4, pts, ROP_SRCCOPY, BBO_IGNORE), GPI_OK);
    const LONG bottom = 3300 - 1 - 150;  // Qt row of PM row 150
    EXPECT_EQ(page->PixelAt(150, bottom), kBlack);
    EXPECT_EQ(page->PixelAt(449, bottom - 299), kBlack);
    // Looks at pel 451 and not 450, which leaves one pel for rounding in the scaling.
    EXPECT_EQ(page->PixelAt(451, bottom), kWhite);
    EXPECT_EQ(page->PixelAt(150, bottom - 301), kWhite);
    EXPECT_EQ(page->PixelAt(149, bottom), kWhite);  // the margin is untouched
    EXPECT_EQ(page->PixelAt(150, bottom + 1), kWhite);
    GpiAssociate(hps, 0);
    GpiDestroyPS(hps);
    DevCloseDC(hdc);
}

TEST_F(GpiPrinter, PainterSpaceDrawsInPelsFlippedByTheWindowHeight) {
    Install(40, 30);
    HDC hdc = Open();
    ASSERT_NE(hdc, 0u);
    QPainter *painter = page->Painter();
    // The painter belongs to the page, so this space has to be destroyed before DevCloseDC. With a
    // height of 30, PM row 0 lands on Qt row 30 - 1 - 0 = 29.
    HPS hps = gpi::CreatePainterPS(painter, 30);
    ASSERT_NE(hps, 0u);
    LONG cy = 0;
    EXPECT_EQ(gpi::PainterOf(hps, &cy), painter);
    EXPECT_EQ(cy, 30);
    GpiSetColor(hps, CLR_RED);
    POINTL p{2, 0};
    EXPECT_EQ(GpiSetPel(hps, &p), GPI_OK);
    EXPECT_EQ(page->PixelAt(2, 29), kRed);
    gpi::DestroyPainterPS(hps);
    EXPECT_EQ(gpi::PainterOf(hps, &cy), nullptr);
    DevCloseDC(hdc);
}

// A handle must stay dead after its object is destroyed, even when a new space takes over the same
// slot; otherwise a call with the old handle would change the new space. Handles of the wrong kind
// are refused as well.
TEST(GpiHandles, StaleAndForeignHandlesFail) {
    HDC hdc = DevOpenDC(0, OD_MEMORY, "*", 0, nullptr, 0);
    SIZEL size{0, 0};
    HPS old = GpiCreatePS(0, hdc, &size, PU_PELS | GPIA_ASSOC);
    ASSERT_NE(old, 0u);
    ASSERT_TRUE(GpiDestroyPS(old));
    HPS fresh = GpiCreatePS(0, hdc, &size, PU_PELS | GPIA_ASSOC);  // may reuse the slot
    ASSERT_NE(fresh, 0u);
    EXPECT_NE(fresh, old);
    EXPECT_FALSE(GpiSetColor(old, CLR_RED));
    EXPECT_EQ(gpi::TakeLastError(), MAKEERRORID(SEVERITY_ERROR, PMERR_INV_HPS));
    EXPECT_EQ(gpi::TakeLastError(), 0u);  // reading clears it
    EXPECT_TRUE(GpiSetColor(fresh, CLR_RED));
    EXPECT_FALSE(GpiDestroyPS(old));
    EXPECT_FALSE(GpiSetColor(hdc, CLR_RED));             // a DC is not a PS
    EXPECT_FALSE(DevQueryCaps(fresh, CAPS_WIDTH, 1, &size.cx));  // nor the other way
    // The DC accepts a new space only after the earlier one is destroyed, as happened with old
    // above.
    EXPECT_EQ(GpiCreatePS(0, hdc, &size, PU_PELS | GPIA_ASSOC), 0u);  // already associated
    GpiDestroyPS(fresh);
    EXPECT_EQ(DevCloseDC(hdc), HMF(DEV_OK));
    EXPECT_EQ(GpiCreatePS(0, hdc, &size, PU_PELS | GPIA_ASSOC), 0u);
}
