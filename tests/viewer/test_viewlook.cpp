// What the viewer shows the user: the file chosen in the main dialog's Open
// while the viewer is open, an empty viewer, the red scan-area box and the
// BGR video order it starts with; and the layout of the image dialogs.
#include "viewer_fixture.h"

#include "dlg_fixture.h"
#include "copier/scan.h"
#include "copier/workermsg.h"
#include "outside_reader.h"
#include "pixels.h"
#include "viewer/imagecmds.h"

#include <functional>

namespace {

// The client as the user sees it: 0xRRGGBB, rows from the top.
struct ClientShot {
    LONG cx = 0, cy = 0;
    std::vector<ULONG> argb;
    // Client coordinates, origin at the lower left.
    ULONG At(LONG x, LONG y) const { return argb[size_t(cy - 1 - y) * size_t(cx) + size_t(x)] & 0xFFFFFFu; }
    int Count(ULONG rgb) const
    {
        int n = 0;
        for (ULONG v : argb)
            n += (v & 0xFFFFFFu) == rgb;
        return n;
    }
};

ClientShot ShootClient(const std::string &png)
{
    ClientShot s;
    EXPECT_TRUE(PmWindowPixels(hwndViewClient, &s.argb, &s.cx, &s.cy));
    EXPECT_TRUE(PmGrabWindow(hwndView, (std::string(getenv("QM_TEST_OUT")) + "/" + png).c_str()));
    return s;
}

const ULONG kRed = 0xFF0000u, kWhite = 0xFFFFFFu;
const USHORT kCmdColorRes = 792, kCmdInvert = 793;  // the Color menu's items

// A file of one colour made by ImageMagick, as another program writes it.
void MakeFile(const std::string &name, const std::string &args)
{
    ASSERT_TRUE(HaveTool("convert"));
    ASSERT_EQ(std::system(("convert " + args + " " + name).c_str()), 0) << args;
}

}  // namespace

class ViewerLookTest : public ViewerTest {
protected:
    void OpenFromMainDialog(const std::string &name)
    {
        PmSetFileDialogAnswerer([name](const PmFileDlgCall &, std::vector<std::string> *paths) {
            paths->push_back(name);
            return true;
        });
        PmChooseMenuItem(hwndMain, CMD_OPENFILE);
        PmPumpMessages();
        PmSetFileDialogAnswerer(nullptr);
    }
    // A 638 x 825 preview fitted to the window, with the box dragged from
    // (100, 250) to (300, 50) on it.
    void DrawBoxOnPreview()
    {
        ASSERT_NO_FATAL_FAILURE(ShowFittedPreview(638, 825));
        memset(&rclScanArea, 0, sizeof rclScanArea);
        DragBoxOnPreview();
    }
};

// The main dialog's File -> Open of another file while the viewer shows
// one (even a later page of it) loads the file chosen: its size, title and
// picture.
TEST_F(ViewerLookTest, MainDialogOpenWhileTheViewerIsOpenLoadsTheChosenFile)
{
    SavePages("FIRST.TIF", {400, 420, 440});
    const struct {
        const char *name;
        const char *args;
        LONG cx, cy;
        ULONG rgb;
        int iPagesOn;  // Next pressed this often on the first file before
    } cases[] = {
        {"SECOND.TIF", "-size 210x150 xc:#2040C0 -compress lzw", 210, 150, 0x2040C0, 0},
        {"THIRD.PNG", "-size 180x120 xc:#10A030", 180, 120, 0x10A030, 1},
        {"FOURTH.TIF", "-size 240x160 xc:black -monochrome -compress group4", 240, 160, 0x000000, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(MakeFile(c.name, c.args));
        OpenFromMainDialog("FIRST.TIF");
        ASSERT_TRUE(fViewerOpen);
        ASSERT_EQ(docImage.bmp.lWidth, 400);
        for (int i = 0; i < c.iPagesOn; ++i) {
            PmChooseMenuItem(hwndView, CMD_PAGENEXT);
            PmPumpMessages();
        }
        ASSERT_EQ(docImage.bmp.lWidth, 400 + 20 * c.iPagesOn);

        OpenFromMainDialog(c.name);
        EXPECT_EQ(docImage.bmp.lWidth, c.cx);
        EXPECT_EQ(docImage.bmp.lHeight, c.cy);
        EXPECT_EQ(Title().rfind(c.name, 0), 0u) << Title();
        EXPECT_NE(Title().find("Page 1 of 1"), std::string::npos) << Title();
        EXPECT_TRUE(ItemDisabled(CMD_PAGENEXT));
        EXPECT_TRUE(ItemDisabled(CMD_PAGEBACK));
        ClientShot s = ShootClient(std::string("open_") + c.name + ".png");
        EXPECT_EQ(s.At(c.cx / 2, c.cy / 2), c.rgb);
        EXPECT_EQ(s.At(c.cx + 10, c.cy / 2), kWhite);
    }
}

// A colour scan for the viewer is saved to a file that the viewer then
// loads: it is loaded in place of the file shown, whatever page that was on.
TEST_F(ViewerLookTest, AScanSavedForTheViewerReplacesTheFileShown)
{
    SavePages("FIRST.TIF", {400, 420});
    OpenFromMainDialog("FIRST.TIF");
    PmChooseMenuItem(hwndView, CMD_PAGENEXT);
    PmPumpMessages();
    ASSERT_EQ(docImage.bmp.lWidth, 420);
    IMGBITMAP bmp;
    MakeImage(&bmp, 250, 180);
    ASSERT_EQ(L_SaveBitmap("Quill001.TMP", &bmp, LFMT_OS2_2, 24, 0), LSUCCESS);
    L_FreeBitmap(&bmp);
    snprintf(szSelectedFile, sizeof(szSelectedFile), "%s", "Quill001.TMP");
    fScanInFile = 1;
    HandleScanDone(hwndMain, 1, SD_VIEW);
    PmPumpMessages();
    fScanInFile = 0;
    EXPECT_EQ(docImage.bmp.lWidth, 250);
    EXPECT_EQ(docImage.bmp.lHeight, 180);
    EXPECT_NE(Title().find("Page 1 of 1"), std::string::npos) << Title();
}

// An empty viewer, after Clear Image and when opened again after an image,
// is white all over, where the image was too.
TEST_F(ViewerLookTest, AnEmptyViewerIsWhiteAllOver)
{
    ASSERT_NO_FATAL_FAILURE(MakeFile("SHOWN.PNG", "-size 260x200 xc:#C03020"));
    const struct {
        const char *what;
        std::function<void()> show, act;
    } cases[] = {
        {"cleared", [this] { OpenFile("SHOWN.PNG"); }, [] { PmChooseMenuItem(hwndView, CMD_CLEARIMAGE); }},
        {"reopened",
         [] {
             IMGBITMAP bmp;
             MakeImage(&bmp, 260, 200);
             OpenScanInViewer(&bmp);
             L_FreeBitmap(&bmp);
         },
         [] {
             PmChooseMenuItem(hwndView, CMD_QUITVIEWER);
             PmPumpMessages();
             EXPECT_FALSE(fViewerOpen);
             PmChooseMenuItem(hwndMain, CMD_OPENVIEWER);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.show();
        PmPumpMessages();
        ClientShot shown = ShootClient(std::string("empty_before_") + c.what + ".png");
        ASSERT_NE(shown.At(100, 100), kWhite);
        c.act();
        PmPumpMessages();
        ASSERT_TRUE(fViewerOpen);
        EXPECT_EQ(Title(), VIEW_TITLE);
        ClientShot s = ShootClient(std::string("empty_") + c.what + ".png");
        EXPECT_EQ(s.Count(kWhite), int(s.argb.size())) << "at (100, 100): " << std::hex << s.At(100, 100);
    }
}

// The red box shows on the preview it was drawn on while that preview is
// shown as it was, whatever repaints it; once another picture or another
// display of it is painted, the box is gone for good.
TEST_F(ViewerLookTest, TheScanBoxStaysOnThePreviewItWasDrawnOnOnly)
{
    ASSERT_NO_FATAL_FAILURE(MakeFile("OTHER.PNG", "-size 300x200 xc:#80C0E0"));
    const struct {
        const char *what;
        std::function<void()> act;
    } cases[] = {
        {"View Normal", [] { PmChooseMenuItem(hwndView, CMD_VIEWNORMAL); }},
        {"Normal and Fit again", [] {
             PmChooseMenuItem(hwndView, CMD_VIEWNORMAL);
             PmPumpMessages();
             PmChooseMenuItem(hwndView, CMD_FITIMAGE);
         }},
        {"Zoom Out", [] { PmChooseMenuItem(hwndView, CMD_ZOOMOUT2); }},
        {"Open", [this] {
             PmSetFileDialogAnswerer([](const PmFileDlgCall &, std::vector<std::string> *paths) {
                 paths->push_back("OTHER.PNG");
                 return true;
             });
             PmChooseMenuItem(hwndView, CMD_OPENIMAGE);
             PmPumpMessages();
             PmSetFileDialogAnswerer(nullptr);
             EXPECT_EQ(docImage.bmp.lWidth, 300);
             Command(CMD_FITIMAGE);  // the same display as the preview had
         }},
        {"Clear Image", [] { PmChooseMenuItem(hwndView, CMD_CLEARIMAGE); }},
        {"Invert", [] { PmChooseMenuItem(hwndView, kCmdInvert); }},
        {"Dithering", [] { PmChooseMenuItem(hwndView, CMD_DITHER_ORDERED); }},
        {"new empty viewer", [] {
             PmChooseMenuItem(hwndView, CMD_QUITVIEWER);
             PmPumpMessages();
             OpenViewer();
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(DrawBoxOnPreview());
        ClientShot drawn = ShootClient("box_drawn.png");
        EXPECT_GT(drawn.Count(kRed), 200);
        // Repaints of the same picture keep it.
        WinInvalidateRect(hwndViewClient, nullptr, FALSE);
        PmPumpMessages();
        EXPECT_EQ(ShootClient("box_repainted.png").Count(kRed), drawn.Count(kRed));

        c.act();
        PmPumpMessages();
        ClientShot after = ShootClient(std::string("box_after_") + c.what + ".png");
        EXPECT_EQ(after.Count(kRed), 0);
        // The record stays: the next click on a preview takes it away and
        // draws nothing.
        if (fViewerOpen && fPreviewScan) {
            EXPECT_FALSE(WinIsRectEmpty(hab, &rclScanArea));
        }
        if (!fViewerOpen)
            OpenViewer();
        ApplyDithering(hwndViewMenu, 0);
    }
}

// BGR video order is on at program start: the menu shows it, files load in
// that order with their own colours on the screen and in what is saved, and
// Color Resolution on an 8-bit image starts on BGR.
TEST_F(ViewerLookTest, BgrVideoOrderStartsOn)
{
    EXPECT_EQ(fBgrOrder, 1u);
    ASSERT_NO_FATAL_FAILURE(MakeFile("STRIPES.PNG", "-size 90x60 xc:#FF0000 xc:#00FF00 xc:#0000FF +append -define png:color-type=2"));
    OpenFile("STRIPES.PNG");
    EXPECT_TRUE(ItemChecked(CMD_BGRORDER));
    ASSERT_EQ(docImage.bmp.lWidth, 270);
    EXPECT_EQ(docImage.bmp.lOrder, ORDER_BGR);
    ClientShot s = ShootClient("bgr_stripes.png");
    const ULONG aStripe[3] = {0xFF0000, 0x00FF00, 0x0000FF};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s.At(45 + 90 * i, 30), aStripe[i]) << i;
        EXPECT_EQ(PixelRGB(&docImage.bmp, 45 + 90 * i, 30), aStripe[i]) << i;
    }
    ASSERT_EQ(L_SaveBitmap("SAVED.PNG", &docImage.bmp, LFMT_PNG, 24, 0), LSUCCESS);
    ASSERT_TRUE(HaveTool("pngtopnm"));
    PnmPicture pic = ParsePnm(RunTool("pngtopnm SAVED.PNG 2>/dev/null"));
    ASSERT_TRUE(pic.error.empty()) << pic.error;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pic.At(45 + 90 * i, 30), aStripe[i]) << i;

    // An 8-bit image: Color Resolution opens on 24 bits, byte order BGR.
    IMGBITMAP bmp;
    MakeImage(&bmp, 40, 30);
    ASSERT_EQ(L_SaveBitmap("EIGHT.BMP", &bmp, LFMT_BMP, 8, 0), LSUCCESS);
    L_FreeBitmap(&bmp);
    OpenFile("EIGHT.BMP");
    ASSERT_EQ(docImage.bmp.lBitsPerPixel, 8);
    HWND hwndSteps = CreateStepWindow(hab, 7);
    RunSteps(hwndSteps,
             {[](HWND hwndDlg) {
                 auto checked = [&](USHORT id) {
                     return SHORT1FROMMR(WinSendDlgItemMsg(hwndDlg, id, BM_QUERYCHECK, MPVOID, MPVOID)) != 0;
                 };
                 char sz[80] = "";
                 WinQueryWindowText(hwndDlg, sizeof sz, sz);
                 EXPECT_STREQ(sz, "Color Resolution");
                 EXPECT_TRUE(checked(IDC_CR_BITS24));
                 EXPECT_TRUE(checked(IDC_CR_BGR));
                 EXPECT_FALSE(checked(IDC_CR_RGB));
                 PmClickButton(WinWindowFromID(hwndDlg, DID_CANCEL));
             }},
             [this] { Command(kCmdColorRes); });
    WinDestroyWindow(hwndSteps);
}

// The image dialogs as laid out: no two groups overlap, every control lies
// wholly inside one group (under its title) or outside all, no two
// controls overlap, and dialog 101's buttons sit in the groups they belong
// to.  Pictures of each go to the test output.
TEST_F(ViewerLookTest, ImageDialogsKeepTheirGroupsApart)
{
    struct Group {
        const char *title;
        std::vector<USHORT> ids;
    };
    const struct {
        const PMRES_DIALOG *t;
        std::vector<Group> groups;
    } dialogs[] = {
        {&dlgRotateShear, {}},
        {&dlgResize, {{"Dimensions (Width x Height)", {225, 226, 520, 521, 522, 523}}}},
        {&dlgValue, {{"Value", {214, 215}}}},
        {&dlgColorRes,
         {{"Bits Per Pixel", {501, 502, 503, 504, 505, 506}},
          {"Dithering Method", {512, 513, 514, 515, 516, 517, 518}},
          {"Palette Option", {507, 508, 509, 510, 511}}}},
    };
    const LONG kTitle = 8;  // the height of a group's title line
    auto inside = [](const PMRES_DLGITEM &c, const PMRES_DLGITEM &g, LONG top) {
        return c.x >= g.x && c.x + c.cx <= g.x + g.cx && c.y >= g.y && c.y + c.cy <= top;
    };
    auto overlap = [](const PMRES_DLGITEM &a, const PMRES_DLGITEM &b) {
        return a.x < b.x + b.cx && b.x < a.x + a.cx && a.y < b.y + b.cy && b.y < a.y + a.cy;
    };
    for (const auto &d : dialogs) {
        const PMRES_DIALOG &t = *d.t;
        SCOPED_TRACE(t.pszTitle);
        std::vector<const PMRES_DLGITEM *> groups, controls;
        for (ULONG i = 0; i < t.cItems; ++i)
            (t.aItems[i].flStyle & SS_GROUPBOX) == SS_GROUPBOX && t.aItems[i].pszClass == WC_STATIC
                ? groups.push_back(&t.aItems[i])
                : controls.push_back(&t.aItems[i]);
        for (size_t i = 0; i < groups.size(); ++i)
            for (size_t j = i + 1; j < groups.size(); ++j)
                EXPECT_FALSE(overlap(*groups[i], *groups[j])) << groups[i]->pszText << " / " << groups[j]->pszText;
        for (const PMRES_DLGITEM *c : controls) {
            SCOPED_TRACE(c->id);
            for (const PMRES_DLGITEM *g : groups) {
                if (overlap(*c, *g)) {
                    EXPECT_TRUE(inside(*c, *g, g->y + g->cy - kTitle)) << "across " << g->pszText;
                }
            }
            for (const PMRES_DLGITEM *o : controls) {
                if (o != c) {
                    EXPECT_FALSE(overlap(*c, *o)) << "over " << o->id;
                }
            }
        }
        for (const Group &want : d.groups) {
            const PMRES_DLGITEM *g = nullptr;
            for (const PMRES_DLGITEM *x : groups)
                if (strcmp(x->pszText, want.title) == 0)
                    g = x;
            ASSERT_TRUE(g) << want.title;
            for (USHORT id : want.ids) {
                for (const PMRES_DLGITEM *c : controls) {
                    if (c->id == id) {
                        EXPECT_TRUE(inside(*c, *g, g->y + g->cy - kTitle)) << id << " outside " << want.title;
                    }
                }
            }
        }
        HWND hwndDlg = WinLoadDlg(HWND_DESKTOP, hwndMain, WinDefDlgProc, NULLHANDLE, t.id, nullptr);
        ASSERT_TRUE(hwndDlg);
        ExpectControlsClearFrame(hwndDlg, t);
        EXPECT_TRUE(PmGrabWindow(hwndDlg, Out("layout_dialog" + std::to_string(t.id) + ".png").c_str()));
        WinDestroyWindow(hwndDlg);
    }
}
