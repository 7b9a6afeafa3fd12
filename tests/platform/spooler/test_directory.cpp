// The directory spool (the embedded default), job properties and ports.
#include "helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;
using namespace qmtest;

namespace {

// Checks the spool kept in plain folders: a directory per queue, in which a finished document
// becomes a numbered data file beside a ticket of key=value lines. Tests write through device
// contexts or through ports from the provider, then read the folder back with the helpers here.
// Every test has its own temporary folder, so numbering starts at 0001 in each queue and file
// names can be written out in advance. The configuration and the job properties editor are shared
// by the whole process, and TearDown resets both.
std::map<std::string, std::string> ReadTicket(const std::string &path) {
    std::map<std::string, std::string> t;
    std::istringstream lines(ReadFile(path));
    // Splits at the first '=', so a value may contain another one. Lines without '=' are skipped,
    // and the last of repeated keys wins.
    for (std::string line; std::getline(lines, line);)
        if (auto eq = line.find('='); eq != std::string::npos)
            t[line.substr(0, eq)] = line.substr(eq + 1);
    return t;
}

// Sorted because directory_iterator promises no order; it throws if the folder is missing.
std::vector<std::string> FilesIn(const std::string &dir) {
    std::vector<std::string> names;
    for (auto &e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class DirectorySpooler : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = tmp_.path() + "/spool";  // not there yet: first use creates it
        spooler::Config config;
        config.directory = root_;
        // LPT2 goes to a file and COM1 to a queue. LPT1 and LPT3 stay unmapped, as they are the
        // addresses of the two queues made on first use.
        config.ports = {{"LPT2", "file:" + tmp_.path() + "/lpt2.out"}, {"COM1", "queue:FxPrint"}};
        spooler::Configure(config);
    }
    void TearDown() override {
        // The editor set by a test refers to that test's locals, so it must be gone before another
        // test can call it.
        spooler::SetJobPropsEditor(nullptr);
        spooler::Configure(spooler::Config{});
    }
    std::string Queue(const std::string &name) { return root_ + "/" + name; }

    TempDir tmp_;
    std::string root_;
};

TEST_F(DirectorySpooler, FirstUseCreatesCopyAndFaxQueues) {
    auto queues = EnumQueues();
    ASSERT_EQ(2u, queues.size());
    EXPECT_EQ("Copier", queues[0].name);
    EXPECT_EQ("Copy printer", queues[0].comment);
    EXPECT_EQ("FxPrint", queues[1].name);
    EXPECT_EQ("Fax printer", queues[1].comment);
    EXPECT_EQ("FAXPRN.Fax printer", queues[1].driver);
    char def[16];
    PrfQueryProfileString(HINI_PROFILE, "PM_SPOOLER", "QUEUE", nullptr, def, sizeof def);
    EXPECT_STREQ("Copier;", def);
    // A buffer of 4 holds three characters and the terminating null, and the result counts both.
    EXPECT_EQ(4u, PrfQueryProfileString(HINI_PROFILE, "PM_SPOOLER", "QUEUE", nullptr, def, 4));
    EXPECT_STREQ("Cop", def);  // cut, never overrun
    // An unknown key with no default text gives length 0.
    EXPECT_EQ(0u, PrfQueryProfileString(HINI_PROFILE, "PM_SPOOLER", "OTHER", nullptr, def, sizeof def));

    for (auto [queue, port] : {std::pair{"Copier", "LPT1"}, {"FxPrint", "LPT3"}}) {
        SCOPED_TRACE(queue);
        ULONG needed = 0;
        ASSERT_EQ(NERR_BufTooSmall, SplQueryDevice(nullptr, queue, 3, nullptr, 0, &needed));
        std::vector<BYTE> buf(needed);
        ASSERT_EQ(NO_ERROR, SplQueryDevice(nullptr, queue, 3, buf.data(), needed, &needed));
        EXPECT_STREQ(port, reinterpret_cast<PRDINFO3 *>(buf.data())->pszLogAddr);
        // The information context opens on the printer's logical address.
        auto dc = OpenDc(OD_INFO, port, 1, "");
        ASSERT_TRUE(dc);
        HCINFO form;
        ASSERT_EQ(1, dc->QueryHardcopyCaps(0, 1, &form));
        EXPECT_STREQ("Letter", form.szFormname);
        // Letter is 8.5 inches wide, and 8.5 x 300 dots per inch is 2550.
        EXPECT_EQ(LONG(2550), dc->PageSizePels().cx);
    }
}

TEST_F(DirectorySpooler, FinishedDocumentsAreFilesWithTickets) {
    // Both cases print to one queue, so their order fixes the numbers: the raw document is 0001
    // and the drawn one 0002.
    const std::string raw = RawSample();
    struct Case {
        const char *what;
        int copies;
        bool draw;
        const char *file;
        const char *format;
    } cases[] = {{"raw", 2, false, "0001.prn", "raw"}, {"drawn", 1, true, "0002.pdf", "pdf"}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto dc = OpenDc(OD_QUEUED, "Copier", c.copies, "Quillmar/2");
        ASSERT_TRUE(dc);
        StartDoc(*dc, std::string("doc ") + c.what);
        for (int page = 0; page < 3; ++page) {
            if (page)
                NewFrame(*dc);
            // Asking for the painter is enough to make a page a drawn one. Raw pages send bytes
            // 0-999, 1000-1999 and 2000-2999, so the file must equal the first 3000 bytes.
            if (c.draw)
                ASSERT_NE(nullptr, dc->Painter());
            else
                SendRaw(*dc, raw.substr(size_t(page) * 1000, 1000));
        }
        int job = 0;
        ASSERT_EQ(DEV_OK, EndDoc(*dc, &job));
        // The ticket shares the data file's number: "0001.prn" goes with "0001.ticket".
        auto ticket = ReadTicket(Queue("Copier") + "/" + std::string(c.file).substr(0, 4) + ".ticket");
        EXPECT_EQ(std::string("doc ") + c.what, ticket["document"]);
        EXPECT_EQ(std::to_string(c.copies), ticket["copies"]);
        EXPECT_EQ(c.format, ticket["format"]);
        EXPECT_EQ(c.file, ticket["file"]);
        EXPECT_EQ("Letter", ticket["option.media"]);
        std::string data = Queue("Copier") + "/" + c.file;
        if (c.draw)
            EXPECT_EQ(3, PdfPages(data));
        else
            EXPECT_EQ(raw.substr(0, 3000), ReadFile(data));
    }
    // Aborted, and closed without ENDDOC: nothing more, and no temporary files.
    auto dc = OpenDc(OD_QUEUED, "Copier", 1, "x");
    StartDoc(*dc, "aborted");
    SendRaw(*dc, "x");
    AbortDoc(*dc);
    StartDoc(*dc, "unended");
    // Starts a drawn page, so Close has an unfinished PDF to drop rather than raw data.
    dc->Painter();
    dc->Close();
    EXPECT_EQ((std::vector<std::string>{"0001.prn", "0001.ticket", "0002.pdf", "0002.ticket", "queue.desc"}),
              FilesIn(Queue("Copier")));
}

TEST_F(DirectorySpooler, SecondStartDocEndsTheOpenDocument) {
    // Uncollated raw copies start a document per page without ending the last.
    auto dc = OpenDc(OD_QUEUED, "Copier", 3, "x");
    for (const char *page : {"page1", "page2"}) {
        StartDoc(*dc, page);
        SendRaw(*dc, page);
    }
    // Ends page2; page1 was already finished by the second StartDoc.
    EndDoc(*dc);
    EXPECT_EQ("page1", ReadFile(Queue("Copier") + "/0001.prn"));
    EXPECT_EQ("page2", ReadFile(Queue("Copier") + "/0002.prn"));
    EXPECT_EQ("3", ReadTicket(Queue("Copier") + "/0002.ticket")["copies"]);
}

TEST_F(DirectorySpooler, RemovedQueueOrMixedDocumentIsAnError) {
    auto dc = OpenDc(OD_QUEUED, "FxPrint", 1, "x");
    ASSERT_TRUE(dc);
    StartDoc(*dc, "mixed");
    SendRaw(*dc, "raw");
    // Asking for the painter after raw data mixes the two kinds in one document, which EndDoc
    // refuses.
    dc->Painter();
    EXPECT_EQ(DEV_ERROR, EndDoc(*dc));
    // The context stays usable after the failed EndDoc, so the second failure comes from the
    // removed folder.
    StartDoc(*dc, "orphan");
    SendRaw(*dc, "orphan");
    fs::remove_all(Queue("FxPrint"));
    EXPECT_EQ(DEV_ERROR, EndDoc(*dc));
    EXPECT_NE("", spooler::LastError());
    ULONG needed;
    // Also shows that the failed EndDoc did not bring the queue's folder back.
    EXPECT_EQ(NERR_QNotFound, SplQueryQueue(nullptr, "FxPrint", 3, nullptr, 0, &needed));
}

TEST_F(DirectorySpooler, LongQueueNameGetsStableAlias) {
    EnumQueues();  // creates the spool
    const std::string full = "Engineering Plotter 3";
    fs::create_directories(Queue(full));
    // The form line holds width and height in millimetres, then the name.
    WriteFile(Queue(full) + "/queue.desc", "description=Plotter\ndriver=PLOT.Big\nform=420 594 A2\n");
    std::string alias = spooler::ShortQueueName(full);
    EXPECT_LE(alias.size(), size_t(QM_MAXQUEUENAME));
    // Queue names are reported with a closing ';', as in "Copier;", so an alias must not contain
    // list separators or spaces.
    EXPECT_EQ(std::string::npos, alias.find_first_of(";, "));
    // The two names differ in their last character alone, so merely cutting the end off would give
    // both the same alias.
    EXPECT_NE(alias, spooler::ShortQueueName("Engineering Plotter 4"));
    EXPECT_EQ("Copier", spooler::ShortQueueName("Copier"));

    bool listed = false;
    for (auto &q : EnumQueues())
        listed |= q.name == alias && q.comment == "Plotter";
    EXPECT_TRUE(listed);
    auto dc = OpenDc(OD_QUEUED, alias, 1, "x");
    ASSERT_TRUE(dc);
    // 420 mm at 300 dots per inch is 4960.6, rounded to 4961.
    EXPECT_EQ(LONG(std::lround(420 * 300 / 25.4)), dc->PageSizePels().cx);
    StartDoc(*dc, "plot");
    SendRaw(*dc, "plot");
    ASSERT_EQ(DEV_OK, EndDoc(*dc));
    EXPECT_EQ("plot", ReadFile(Queue(full) + "/0001.prn"));
}

TEST_F(DirectorySpooler, JobPropertiesChooseFormOrientationAndCopies) {
    EnumQueues();
    // A null block asks for the size, which exceeds DRIVDATA because the driver's own data is kept
    // in the block too.
    LONG cb = DevPostDeviceModes(0, nullptr, "QMSPOOL", "Copy printer", "Copier", DPDM_QUERYJOBPROP);
    ASSERT_GT(cb, LONG(sizeof(DRIVDATA)));
    // The 0xEE filling makes sure that the values checked below were written by the call.
    std::vector<BYTE> block(size_t(cb), 0xEE);
    auto *pdriv = reinterpret_cast<PDRIVDATA>(block.data());
    pdriv->cb = 41;  // as the program prepares a new block
    EXPECT_EQ(DEV_OK, DevPostDeviceModes(0, pdriv, "QMSPOOL", "Copy printer", "Copier", DPDM_QUERYJOBPROP));
    EXPECT_EQ(cb, pdriv->cb);
    EXPECT_STREQ("Copy printer", pdriv->szDeviceName);

    int shown = 0;
    // Takes the place of the dialog: returning true accepts the edit, false cancels it.
    spooler::SetJobPropsEditor([&](spooler::JobPropsEdit &edit) {
        ++shown;
        EXPECT_EQ("Copier", edit.queue);
        if (shown == 2) {  // starts from what the first run chose; then cancelled
            EXPECT_EQ(3, edit.copies);
            EXPECT_TRUE(edit.landscape);
            edit.copies = 7;
            return false;
        }
        // The form is chosen by its index in the list, so A4 has to be found there first.
        edit.form = int(std::find(edit.forms.begin(), edit.forms.end(), "A4") - edit.forms.begin());
        edit.copies = 3;
        edit.landscape = true;
        return true;
    });
    // Both runs use one block. Cancelling still returns DEV_OK, so the block's contents are what
    // show whether an edit was kept.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(DEV_OK, DevPostDeviceModes(0, pdriv, "QMSPOOL", "Copy printer", "Copier", DPDM_POSTJOBPROP));
    EXPECT_EQ(2, shown);

    auto info = OpenDc(OD_INFO, "LPT1", 1, "", pdriv);
    HCINFO form;
    ASSERT_EQ(1, info->QueryHardcopyCaps(0, 1, &form));
    EXPECT_STREQ("A4", form.szFormname);
    EXPECT_EQ(297, form.cx);  // landscape
    EXPECT_EQ(210, form.cy);

    auto dc = OpenDc(OD_QUEUED, "Copier", 2, "x", pdriv);
    StartDoc(*dc, "props");
    ASSERT_NE(nullptr, dc->Painter());
    ASSERT_EQ(DEV_OK, EndDoc(*dc));
    auto ticket = ReadTicket(Queue("Copier") + "/0001.ticket");
    // 2 copies from the context times 3 from the first edit; had the cancelled 7 been kept, this
    // would be 14.
    EXPECT_EQ("6", ticket["copies"]);  // queue copies times the job's own
    EXPECT_EQ("A4", ticket["option.media"]);
    std::string size;
    PdfPages(Queue("Copier") + "/0001.pdf", &size);
    // Points, 72 to the inch: 297 mm is 841.9 and 210 mm is 595.3, with the long side first for
    // landscape.
    EXPECT_NE(std::string::npos, size.find("842 x 595")) << size;
}

TEST_F(DirectorySpooler, PortsWriteToFilesAndQueues) {
    auto provider = spooler::MakePortProvider();
    // The port is opened and closed once per text, so the final file shows that a second opening
    // appends.
    for (const char *text : {"first\n", "second\n"}) {
        APIRET rc = 99;
        auto port = provider("LPT2", &rc);
        ASSERT_TRUE(port);
        ULONG written = 0;
        EXPECT_EQ(0u, port->Write(text, ULONG(std::strlen(text)), &written));
        EXPECT_EQ(std::strlen(text), written);
        EXPECT_EQ(0u, port->Close());
    }
    EXPECT_EQ("first\nsecond\n", ReadFile(tmp_.path() + "/lpt2.out"));

    struct Case {
        const char *port, *queue;
    } cases[] = {{"LPT1", "Copier"}, {"COM1", "FxPrint"}};  // by the queue's address, and mapped
    for (auto &c : cases) {
        SCOPED_TRACE(c.port);
        APIRET rc = 99;
        auto port = provider(c.port, &rc);
        ASSERT_TRUE(port);
        ULONG written = 0;
        // The literal is split because E is a hex digit: in one piece, the escape would swallow
        // it.
        port->Write("\x1b" "E", 2, &written);
        EXPECT_EQ(0u, port->Close());
        EXPECT_EQ("\x1b" "E", ReadFile(Queue(c.queue) + "/0001.prn"));
        // A document that arrives through a port is titled with the port's name.
        EXPECT_EQ(c.port, ReadTicket(Queue(c.queue) + "/0001.ticket")["document"]);
    }
    APIRET rc = 99;
    EXPECT_FALSE(provider("LPT9", &rc));
    EXPECT_EQ(0u, rc);  // not ours: the next provider may know it
}

}  // namespace
