// What reaches the printer and what the user is told: image pages kept whole
// in the PDF (read back with pdfimages), and a print server that does not
// answer.
#include "print_fixture.h"

#include "copier/errors.h"

#include <cctype>

using namespace printtest;

namespace {

// An own suite name over the PrintJob fixture, so these tests get their own instantiation at the
// end of the file and run once for each kind of spool.
class PrintResult : public PrintJob {};

// A page as netpbm writes it: P4 (1 bit, 1 = black), P5 (grey) or P6 (RGB),
// with a pattern that JPEG cannot keep exactly.
std::string Pnm(char kind, int cx, int cy)
{
    std::string out = std::string("P") + kind + "\n" + std::to_string(cx) + " " + std::to_string(cy) + "\n";
    // The one-bit form has no maximum value in its header; writing one would be taken as the start
    // of the raster.
    if (kind != '4')
        out += "255\n";
    for (int y = 0; y < cy; ++y) {
        if (kind == '4') {
            // Rows are padded to whole bytes, so 203 pels take 26. The leftmost pel is the highest
            // bit: x = 10 lands in byte 1 with mask 0x20.
            std::string row(size_t((cx + 7) / 8), '\0');
            for (int x = 0; x < cx; ++x)
                if (((x / 3) + (y / 2)) % 2 == 0 || x == y)
                    row[size_t(x / 8)] |= char(0x80 >> (x % 8));
            out += row;
        } else {
            for (int x = 0; x < cx; ++x) {
                if (kind == '5') {
                    // Values wrap at 256, which gives sharp jumps between neighbours.
                    out += char((x * 7 + y * 13) & 0xFF);
                } else {
                    out += char(x * 5);
                    out += char(y * 3);
                    out += char((x ^ y) * 11);
                }
            }
        }
    }
    return out;
}

// The rows of a netpbm file after its header (the raster), or "" when it
// is not the expected kind and size.
std::string Raster(const std::string &pnm, char kind, int cx, int cy)
{
    std::istringstream in(pnm);
    std::string magic;
    // The maximum value starts at 1 so that the one-bit form, which has none to read, passes the
    // zero check below. An empty string leaves the magic empty and is rejected.
    int w = 0, h = 0, maxval = 1;
    in >> magic >> w >> h;
    if (kind != '4')
        in >> maxval;
    // Exactly one whitespace byte separates the header from the raster. Skipping more could eat
    // pels whose values happen to look like whitespace.
    in.get();
    if (magic != std::string("P") + kind || w != cx || h != cy || maxval == 0)
        return "";
    return pnm.substr(size_t(in.tellg()));
}

// Each picture goes from generated pels to a TIFF, through a Print File job into a PDF, and back
// out with pdfimages. The extracted raster is compared with the generator's pels, so a loss at any
// stage shows up.
TEST_P(PrintResult, ImagePagesReachThePdfWithoutLoss)
{
    // Each page a TIFF as an outside writer makes it: the PDF carries the
    // page at its own depth where that is one bit, and every pel exactly.
    struct Case {
        const char *name;
        char kind;                  // netpbm kind of the source
        std::vector<std::string> tiffArgs;
        const char *pdfColor;       // pdfimages -list "color" column
        const char *pdfBpc;
        // For grey the colour name is left open and the kind is zero: the page may arrive as grey
        // or as RGB, and the kind is then taken from what pdfimages lists.
        char extractedKind;         // netpbm kind pdfimages writes
    } cases[] = {
        {"mono", '4', {"-g4"}, "gray", "1", '4'},
        {"grey", '5', {}, nullptr, "8", '\0'},
        {"colour", '6', {}, "rgb", "8", '6'},
    };
    // A width of 203 is no multiple of 8, so the last byte of each one-bit row is partly padding
    // and a mistake in row length would show.
    const int cx = 203, cy = 117;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string base = std::string("page-") + c.name;
        dir.Write(base + ".pnm", Pnm(c.kind, cx, cy));
        std::vector<std::string> argv = {"pnmtotiff"};
        argv.insert(argv.end(), c.tiffArgs.begin(), c.tiffArgs.end());
        argv.push_back(dir.File(base + ".pnm"));
        std::string tiff;
        ASSERT_EQ(printtest::Run(argv, &tiff), 0);
        dir.Write(base + ".TIF", tiff);

        // The cases share one spool, so the job's own document is the one after those already
        // there.
        size_t before = Documents(0).size();
        JOBATTR *pja = Job(CMD_PRINTFILE, 1, 1, FALSE);
        snprintf(pja->szCurFile, sizeof(pja->szCurFile), "%s.TIF", base.c_str());
        Print(pja);
        EXPECT_EQ(Errors(), "");
        auto docs = Documents(before + 1);
        ASSERT_EQ(docs.size(), before + 1);
        fs::path pdf = fs::path(dir.Path()) / (base + ".pdf");
        WriteAll(pdf, docs.back().data);

        std::string list;
        ASSERT_EQ(printtest::Run({"pdfimages", "-list", pdf.string()}, &list), 0);
        std::istringstream rows(list);
        std::vector<std::vector<std::string>> images;
        for (std::string l; std::getline(rows, l);) {
            std::istringstream f(l);
            std::vector<std::string> cols;
            for (std::string w; f >> w;)
                cols.push_back(w);
            // Keeps only image rows: the heading and the dashed line do not begin with a digit.
            if (cols.size() >= 10 && std::isdigit(static_cast<unsigned char>(cols[0][0])))
                images.push_back(cols);
        }
        // More than one image would mean the page was cut into pieces, and none that it was not
        // drawn as an image.
        ASSERT_EQ(images.size(), 1u) << list;
        const auto &img = images[0];  // page num type width height color comp bpc enc ...
        EXPECT_EQ(img[2], "image") << list;
        EXPECT_EQ(img[3], std::to_string(cx)) << list;
        EXPECT_EQ(img[4], std::to_string(cy)) << list;
        if (c.pdfColor) {
            EXPECT_EQ(img[5], c.pdfColor) << list;
        }
        EXPECT_EQ(img[7], c.pdfBpc) << list;
        EXPECT_NE(img[8], "jpeg") << list;

        ASSERT_EQ(printtest::Run({"pdfimages", pdf.string(), (fs::path(dir.Path()) / base).string()}), 0);
        std::string extracted;
        // The extension depends on the kind pdfimages chose to write, so the file is found by its
        // stem and image number.
        for (auto &e : fs::directory_iterator(dir.Path()))
            if (e.path().filename().string().rfind(base + "-000.", 0) == 0)
                extracted = ReadAll(e.path());
        char kind = c.extractedKind ? c.extractedKind : img[5] == "gray" ? '5' : '6';
        std::string got = Raster(extracted, kind, cx, cy);
        std::string want = Raster(Pnm(c.kind, cx, cy), c.kind, cx, cy);
        // A grey value g matches a pel of g, g, g, so the expected raster is widened to three
        // bytes per pel before comparing.
        if (kind == '6' && c.kind == '5') {  // grey drawn as RGB: three equal channels
            std::string rgb;
            for (char g : want)
                rgb.append(3, g);
            want = rgb;
        }
        ASSERT_FALSE(got.empty()) << "pdfimages wrote no " << kind << " image";
        // A plain comparison inside EXPECT_TRUE keeps a mismatch from dumping the binary rasters
        // into the test output.
        EXPECT_TRUE(got == want) << "the page's pels differ";
    }
}
// A port on loopback where nothing listens.
int DeadPort()
{
    // Port 0 in the zeroed address lets the system choose a free port, and getsockname tells
    // which. The socket is closed without listening, so a connection there is refused. If bind or
    // getsockname fails, the result is 0.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    close(s);
    return port;
}

TEST(PrintServerGone, StartUpSaysSoOnceAndTheJobBoxHasTheLastError)
{
    ScratchDir dir;
    BoxScript boxes;
    dos::test::SetDriveMap({{'C', dir.Path()}}, 'C');
    hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, "PrintTestSink", SinkProc, 0, 0);
    hwndMain = WinCreateWindow(HWND_OBJECT, "PrintTestSink", "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 1, nullptr,
                               nullptr);
    ASSERT_TRUE(hwndMain);
    std::vector<Msg> msgs;
    pMsgs = &msgs;
    const std::string server = "127.0.0.1:" + std::to_string(DeadPort());
    spooler::Config config;
    config.backend = spooler::Config::Backend::Cups;
    config.cupsServer = server;
    spooler::Configure(config);
    settingsLive = settingsBuiltIn;
    snprintf(settingsLive.fax.szQueue, sizeof(settingsLive.fax.szQueue), "Fax;");
    const SETTINGS before = settingsLive;

    testing::internal::CaptureStderr();
    InitPrinters(hwndMain);
    const std::string errOut = testing::internal::GetCapturedStderr();
    ASSERT_EQ(boxes.Shown().size(), 1u) << testing::PrintToString(boxes.Titles());
    EXPECT_EQ(boxes.Shown()[0].title, "PROBLEM");
    EXPECT_EQ(boxes.Shown()[0].text, "SplEnumQueue error: return code = 2161.");
    EXPECT_NE(errOut.find("cannot reach the print server " + server + ": "), std::string::npos) << errOut;
    EXPECT_EQ(std::string(settingsLive.copy.szQueue), before.copy.szQueue);
    EXPECT_EQ(std::string(settingsLive.fax.szQueue), before.fax.szQueue);
    EXPECT_EQ(prnCopy.hdcInfo, HDC(0));

    // A job then cannot open its printer; its box tells why in its last
    // error line: the code and the spooler's reason.
    JOBATTR *pja = NewJob(CMD_COPY, 1, 1, FALSE);
    IMGBITMAP bmp;
    ASSERT_EQ(L_CreateBitmap(&bmp, TYPE_CONV, 64, 64, 1, ORDER_RGB, nullptr, 0), LSUCCESS);
    ASSERT_EQ(L_SaveBitmap("Quill001.TMP", &bmp, LFMT_OS2_2, 1, 0), LSUCCESS);
    L_FreeBitmap(&bmp);
    testing::internal::CaptureStderr();
    PrintPages(pja);
    PmPumpMessages();
    const std::string jobErrOut = testing::internal::GetCapturedStderr();
    EXPECT_NE(jobErrOut.find(server), std::string::npos) << jobErrOut;
    auto posted = std::find_if(msgs.begin(), msgs.end(), [](const Msg &m) {
        return m.msg == UM_JOBERROR && m.text == "Error creating printer DC or PS";
    });
    ASSERT_NE(posted, msgs.end());
    const std::string &text = posted->box;
    auto at = text.find("\nLast window error = ");
    ASSERT_NE(at, std::string::npos) << text;
    char *pchEnd = nullptr;
    const unsigned long ulError = strtoul(text.c_str() + at + 21, &pchEnd, 16);
    EXPECT_EQ(ulError & 0xFFFF, unsigned(NERR_SpoolerNotLoaded)) << text;
    EXPECT_NE(ulError >> 16, 0u) << text;  // with its severity
    EXPECT_EQ(std::string(pchEnd).rfind(": DevOpenDC: cannot reach the print server " + server, 0), 0u) << text;

    pMsgs = nullptr;
    WinDestroyWindow(hwndMain);
    hwndMain = NULLHANDLE;
    WinDestroyMsgQueue(hmq);
    spooler::Configure(spooler::Config{});
    dos::test::ResetDriveState();
    fAbort = 0;
}

INSTANTIATE_TEST_SUITE_P(Spools, PrintResult, ::testing::Values(Spool::Directory, Spool::Cups),
                         [](const auto &info) { return info.param == Spool::Cups ? "Cups" : "Directory"; });

}  // namespace
