// The spooler calls and printer contexts against a private cupsd.
#include "private_cupsd.h"

#include "gpi/lasterror.h"

#include <gtest/gtest.h>

#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace qmtest;

namespace {

// Prints through the spooler calls and device contexts to three queues on a private server, then
// reads what the recording backend was handed. The fixture makes the queues first and configures
// the spooler last; gtest builds a new fixture for each test, so job ids start at 1 again and a
// queue deleted by one test is back in the next. The spooler configuration is shared by the whole
// process, so the fixture and the test without a server both put the default back when they
// finish.
const char *kLongName = "Engineering_Plotter_3";

class CupsSpooler : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running. The three queues share one device
    // URI, so the recorded PRINTER= argument is what tells their jobs apart.
    void SetUp() override {
        ASSERT_TRUE(cupsd_.running());
        ASSERT_EQ(0, cupsd_.Admin({"-p", "Office", "-E", "-v", cupsd_.deviceUri(), "-D", "Office laser"}));
        // The media default makes A4 this queue's first form; Office is given none, and the tests
        // expect Letter there.
        ASSERT_EQ(0, cupsd_.Admin({"-p", "Metric", "-E", "-v", cupsd_.deviceUri(), "-D", "A4 printer", "-o",
                                   "media-default=iso_a4_210x297mm"}));
        ASSERT_EQ(0, cupsd_.Admin({"-p", kLongName, "-E", "-v", cupsd_.deviceUri(), "-D", "Plotter"}));
        ASSERT_EQ(0, cupsd_.Admin({"-d", "Office"}));
        spooler::Config config;
        config.backend = spooler::Config::Backend::Cups;
        config.cupsServer = cupsd_.server();
        spooler::Configure(config);
    }
    // Without the reset, later tests in this program would still be directed to a server that has
    // stopped.
    void TearDown() override { spooler::Configure(spooler::Config{}); }

    // The recorded job, once the backend has finished it.
    RecordedJob WaitForJob(int id) {
        // The backend may still be working when EndDoc returns, hence the polling. On a timeout
        // the failure is recorded and the caller gets an empty record.
        EXPECT_TRUE(WaitUntil([&] { return cupsd_.Jobs().count(id) == 1; })) << "job " << id << " never arrived";
        auto jobs = cupsd_.Jobs();
        return jobs.count(id) ? jobs[id] : RecordedJob{};
    }

    PrivateCupsd cupsd_;
};

TEST_F(CupsSpooler, QueuesDescribedAsTheProgramReadsThem) {
    // returned starts at 9, so the later check for 0 shows that the call wrote it.
    ULONG returned = 9, total = 0, needed = 0;
    EXPECT_EQ(NERR_BufTooSmall, SplEnumQueue(nullptr, 3, nullptr, 0, &returned, &total, &needed, nullptr));
    EXPECT_EQ(3u, total);
    EXPECT_EQ(0u, returned);
    // The strings that the records point to take room in the same buffer, so the size must exceed
    // three bare records.
    ASSERT_GT(needed, 3 * sizeof(PRQINFO3));
    // One record and 200 bytes for its strings: enough for the first queue but not for a second,
    // so the call reports more data and returns 1.
    std::vector<BYTE> small(sizeof(PRQINFO3) + 200);
    EXPECT_EQ(ERROR_MORE_DATA,
              SplEnumQueue(nullptr, 3, small.data(), ULONG(small.size()), &returned, &total, &needed, nullptr));
    EXPECT_EQ(1u, returned);

    SPLERR rc;
    auto queues = EnumQueues(&rc);
    EXPECT_EQ(NO_ERROR, rc);
    // Keyed by description, because the long queue is listed under an alias while its -D text
    // comes through unchanged.
    std::map<std::string, QueueRecord> byComment;
    for (auto &q : queues) {
        EXPECT_LE(std::strlen(q.name.c_str()), size_t(QM_MAXQUEUENAME));
        EXPECT_EQ(q.name, q.printers);
        EXPECT_EQ("LOCAL.Local Raw Printer", q.driver);
        byComment[q.comment] = q;
    }
    ASSERT_EQ(3u, byComment.size());
    EXPECT_EQ("Office", byComment["Office laser"].name);
    EXPECT_EQ("Metric", byComment["A4 printer"].name);
    std::string alias = byComment["Plotter"].name;
    EXPECT_EQ(spooler::ShortQueueName(kLongName), alias);

    char def[128];
    // Seven characters of "Office;" and the terminating null make 8.
    EXPECT_EQ(8u, PrfQueryProfileString(HINI_PROFILE, "PM_SPOOLER", "QUEUE", nullptr, def, sizeof def));
    EXPECT_STREQ("Office;", def);

    EXPECT_EQ(NERR_BufTooSmall, SplQueryQueue(nullptr, alias.c_str(), 3, nullptr, 0, &needed));
    std::vector<BYTE> buf(needed);
    ASSERT_EQ(NO_ERROR, SplQueryQueue(nullptr, alias.c_str(), 3, buf.data(), needed, &needed));
    EXPECT_STREQ("Plotter", reinterpret_cast<PRQINFO3 *>(buf.data())->pszComment);
    EXPECT_EQ(NERR_QNotFound, SplQueryQueue(nullptr, "Nowhere", 3, nullptr, 0, &needed));

    EXPECT_EQ(NERR_BufTooSmall, SplQueryDevice(nullptr, "Office", 3, nullptr, 0, &needed));
    // The buffer is reused at the new size, so pointers into the queue record read above no longer
    // hold.
    buf.assign(needed, 0);
    ASSERT_EQ(NO_ERROR, SplQueryDevice(nullptr, "Office", 3, buf.data(), needed, &needed));
    auto *dev = reinterpret_cast<PRDINFO3 *>(buf.data());
    // With CUPS the logical address is the queue's own name, not a port such as LPT1.
    EXPECT_STREQ("Office", dev->pszLogAddr);
    EXPECT_STREQ("Office laser", dev->pszComment);
}

TEST_F(CupsSpooler, FormsPutTheQueueDefaultFirst) {
    // Sizes are whole millimetres: Letter is 215.9 by 279.4, which rounds to 216 by 279.
    struct Case {
        const char *queue;
        const char *form;
        LONG cx, cy;
    } cases[] = {{"Metric", "A4", 210, 297}, {"Office", "Letter", 216, 279}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.queue);
        auto dc = OpenDc(OD_INFO, c.queue, 1, "");
        ASSERT_TRUE(dc);
        // A count of 0 with no buffer asks how many forms there are; the second call then fetches
        // that many.
        LONG n = dc->QueryHardcopyCaps(0, 0, nullptr);
        ASSERT_GE(n, 1);
        std::vector<HCINFO> forms(static_cast<size_t>(n));
        ASSERT_EQ(n, dc->QueryHardcopyCaps(0, n, forms.data()));
        EXPECT_STREQ(c.form, forms[0].szFormname);
        EXPECT_EQ(c.cx, forms[0].cx);
        EXPECT_EQ(c.cy, forms[0].cy);
        EXPECT_TRUE(forms[0].flAttributes & HCAPS_CURRENT);
        EXPECT_EQ(nullptr, dc->Painter());  // information only
    }
}

TEST_F(CupsSpooler, RawDocumentArrivesByteForByteWithCopies) {
    auto dc = OpenDc(OD_QUEUED, "Office", 2, "Quillmar/2");
    ASSERT_TRUE(dc);
    const std::string bytes = RawSample();
    EXPECT_EQ(DEV_OK, StartDoc(*dc, "Quillmar/2 2 pages"));
    // The split at 5000 with a NewFrame between shows that a page break adds nothing to raw data.
    // The sample needs at least 5000 bytes, or substr throws.
    EXPECT_EQ(DEV_OK, SendRaw(*dc, bytes.substr(0, 5000)));
    EXPECT_EQ(DEV_OK, NewFrame(*dc));
    EXPECT_EQ(DEV_OK, SendRaw(*dc, bytes.substr(5000)));
    int job = 0;
    ASSERT_EQ(DEV_OK, EndDoc(*dc, &job));
    RecordedJob rec = WaitForJob(job);
    ASSERT_GE(rec.args.size(), 5u);
    EXPECT_EQ("Quillmar/2 2 pages", rec.args[2]);
    // The copies travel as an argument and the data is sent once, not repeated.
    EXPECT_EQ("2", rec.args[3]);
    EXPECT_EQ("PRINTER=Office", rec.args.back());
    // EXPECT_TRUE with the two sizes keeps a mismatch from dumping the binary data into the log.
    EXPECT_TRUE(rec.data == bytes) << "got " << rec.data.size() << " bytes of " << bytes.size();
    dc->Close();
}

TEST_F(CupsSpooler, DrawnPagesArriveAsOnePdfOnTheDefaultForm) {
    auto dc = OpenDc(OD_QUEUED, "Metric", 1, "Quillmar/2");
    ASSERT_TRUE(dc);
    EXPECT_EQ(nullptr, dc->Painter());  // no document yet
    StartDoc(*dc, "Quillmar/2 3 pages");
    for (int page = 0; page < 3; ++page) {
        // NewFrame separates pages, so three pages take two calls.
        if (page)
            NewFrame(*dc);
        EXPECT_NE(nullptr, dc->Painter());
    }
    int job = 0;
    ASSERT_EQ(DEV_OK, EndDoc(*dc, &job));
    RecordedJob rec = WaitForJob(job);
    // rfind with position 0 matches at the very start of the data and nowhere else.
    ASSERT_EQ(0u, rec.data.rfind("%PDF", 0));
    TempDir tmp;
    WriteFile(tmp.path() + "/job.pdf", rec.data);
    std::string size;
    EXPECT_EQ(3, PdfPages(tmp.path() + "/job.pdf", &size));
    EXPECT_NE(std::string::npos, size.find("(A4)")) << size;
}

TEST_F(CupsSpooler, AbortedOrUnendedDocumentsNeverReachTheServer) {
    {
        auto dc = OpenDc(OD_QUEUED, "Office", 1, "x");
        StartDoc(*dc, "aborted");
        SendRaw(*dc, "dropped");
        EXPECT_EQ(DEV_OK, AbortDoc(*dc));
        EXPECT_EQ(DEV_ERROR, EndDoc(*dc));  // nothing left to end
        // The same context takes a new document after an abort.
        StartDoc(*dc, "closed unended");
        SendRaw(*dc, "dropped too");
        dc->Close();
    }
    auto dc = OpenDc(OD_QUEUED, "Office", 1, "x");
    StartDoc(*dc, "kept");
    SendRaw(*dc, "kept");
    int job = 0;
    ASSERT_EQ(DEV_OK, EndDoc(*dc, &job));
    EXPECT_EQ(1, job);  // the server's first job: the others were never created
    EXPECT_EQ("kept", WaitForJob(job).data);
    // Checked after the wait, when the kept job is known to be recorded.
    EXPECT_EQ(1u, cupsd_.Jobs().size());
}

TEST_F(CupsSpooler, LongQueueNameAliasReachesItsQueue) {
    std::string alias = spooler::ShortQueueName(kLongName);
    auto dc = OpenDc(OD_QUEUED, alias, 1, "x");
    ASSERT_TRUE(dc);
    StartDoc(*dc, "to the plotter");
    SendRaw(*dc, "plot");
    int job = 0;
    ASSERT_EQ(DEV_OK, EndDoc(*dc, &job));
    // The context was opened by alias, yet the job must carry the full queue name.
    EXPECT_EQ(std::string("PRINTER=") + kLongName, WaitForJob(job).args.back());
}

TEST_F(CupsSpooler, QueueRemovedBeforeEndDocIsAnError) {
    auto dc = OpenDc(OD_QUEUED, "Office", 1, "x");
    ASSERT_TRUE(dc);
    StartDoc(*dc, "orphan");
    SendRaw(*dc, "orphan");
    // The queue goes while the document is open, so EndDoc is where the loss has to show.
    ASSERT_EQ(0, cupsd_.Admin({"-x", "Office"}));
    EXPECT_EQ(DEV_ERROR, EndDoc(*dc));
    EXPECT_NE("", spooler::LastError());
    APIRET err = 0;
    EXPECT_FALSE(OpenDc(OD_QUEUED, "Office", 1, "x", nullptr, &err));
    EXPECT_EQ(ULONG(NERR_QNotFound), err);
    EXPECT_TRUE(cupsd_.Jobs().empty());
}

TEST(CupsServerGone, EveryCallNamesTheServerAndLeavesALastError) {
    // A loopback port where nothing listens.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The zeroed port lets the kernel pick a free one, and getsockname reads it back. The socket
    // never listens and is closed, so connections to that port are refused.
    ASSERT_EQ(0, bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr));
    ASSERT_EQ(0, getsockname(s, reinterpret_cast<sockaddr *>(&addr), &len));
    close(s);
    const std::string server = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
    spooler::Config config;
    config.backend = spooler::Config::Backend::Cups;
    config.cupsServer = server;
    // No ASSERT follows this line, so the reset at the end of the test is reached.
    spooler::Configure(config);

    const ULONG notInstalled = MAKEERRORID(SEVERITY_ERROR, PMERR_SPL_SPOOLER_NOT_INSTALLED);
    ULONG needed = 0, returned = 0, total = 0;
    // Calls report failure differently: by return code, by a length of 0, or by a null context
    // with err set. Each lambda turns its own form into true.
    struct Call {
        const char *name;
        std::function<bool()> fails;
    } calls[] = {
        {"SplEnumQueue", [&] { return SplEnumQueue(nullptr, 3, nullptr, 0, &returned, &total, &needed, nullptr) ==
                                      NERR_SpoolerNotLoaded; }},
        {"SplQueryQueue", [&] { return SplQueryQueue(nullptr, "Office", 3, nullptr, 0, &needed) ==
                                       NERR_SpoolerNotLoaded; }},
        {"PrfQueryProfileString", [&] {
             char buf[32];
             return PrfQueryProfileString(HINI_SYSTEMPROFILE, "PM_SPOOLER", "QUEUE", nullptr, buf, sizeof buf) == 0;
         }},
        {"DevOpenDC", [&] {
             APIRET err = 0;
             return !OpenDc(OD_QUEUED, "Office", 1, "x", nullptr, &err) && err == NERR_SpoolerNotLoaded;
         }},
    };
    for (const Call &c : calls) {
        SCOPED_TRACE(c.name);
        // Drains an error left by the previous call, so the one read afterwards belongs to this
        // call.
        gpi::TakeLastError();
        EXPECT_TRUE(c.fails());
        EXPECT_EQ(notInstalled, gpi::TakeLastError());
        EXPECT_NE(std::string::npos, spooler::LastError().find("cannot reach the print server " + server + ": "))
            << spooler::LastError();
    }
    spooler::Configure(spooler::Config{});
}

}  // namespace
