// The CUPS backend: destinations of one print server, a job per document.
#include "backend.h"

#include <cups/cups.h>

#include <cctype>
#include <chrono>
#include <thread>

namespace spooler {

namespace {

// Prints through libcups, opening a new connection for each ListQueues or Submit call. Listing
// turns each destination into a QueueInfo with its driver name and forms. Submitting looks up the
// destination, creates a job, streams the document in chunks and finishes it; a failure after the
// job exists cancels that job. The small owner types release the libcups objects on every return
// path, and Connect has to come first because it also sets the thread's server.
struct HttpClose {
    void operator()(http_t *http) const { httpClose(http); }
};
using HttpPtr = std::unique_ptr<http_t, HttpClose>;

struct DestFree {
    void operator()(cups_dest_t *dest) const { cupsFreeDests(1, dest); }
};
using DestPtr = std::unique_ptr<cups_dest_t, DestFree>;

struct DinfoFree {
    void operator()(cups_dinfo_t *dinfo) const { cupsFreeDestInfo(dinfo); }
};
using DinfoPtr = std::unique_ptr<cups_dinfo_t, DinfoFree>;

// Holds the array and its length together, since cupsFreeDests needs both. The initial zero and
// null make an early return harmless.
class Dests {
public:
    ~Dests() { cupsFreeDests(count, dests); }
    int count = 0;
    cups_dest_t *dests = nullptr;
};

// Inside this unnamed namespace the name hides spooler::Options, the vector of pairs that a
// Submission carries.
class Options {
public:
    ~Options() { cupsFreeOptions(count, options); }
    void Add(const std::string &name, const std::string &value) {
        // cupsAddOption may move the array and returns the new length, so both members are updated
        // on each call.
        count = cupsAddOption(name.c_str(), value.c_str(), count, &options);
    }
    int count = 0;
    cups_option_t *options = nullptr;
};

// Success codes are the lowest IPP values, so this also accepts a job whose attributes were partly
// ignored or substituted.
bool IsSuccess(ipp_status_t status) { return status <= IPP_STATUS_OK_CONFLICTING; }

std::string LastText() {
    const char *text = cupsLastErrorString();
    return text ? text : "unknown error";
}

// CUPS gives sizes in hundredths of a millimetre: a width of 21590 becomes 215.9. The name is the
// short PPD one where the PWG table has it, else the media name.
Form FormFromSize(const cups_size_t &size) {
    Form f;
    f.id = size.media;
    pwg_media_t *pwg = pwgMediaForPWG(size.media);
    f.name = pwg && pwg->ppd ? pwg->ppd : size.media;
    // Only the displayed name is cut; id stays whole, because ReadForms compares forms by it.
    if (f.name.size() > 31)
        f.name.resize(31);
    f.widthMm = size.width / 100.0;
    f.heightMm = size.length / 100.0;
    f.left = size.left / 100.0;
    f.bottom = size.bottom / 100.0;
    f.right = size.right / 100.0;
    f.top = size.top / 100.0;
    return f;
}

// Builds a form from the PWG table alone, which has no margins, so they stay 0. On failure *form
// is left untouched.
bool FormFromName(const char *name, Form *form) {
    pwg_media_t *pwg = name ? pwgMediaForPWG(name) : nullptr;
    if (!pwg)
        return false;
    cups_size_t size{};
    snprintf(size.media, sizeof size.media, "%s", pwg->pwg);
    size.width = pwg->width;
    size.length = pwg->length;
    *form = FormFromSize(size);
    return true;
}

// "HP LaserJet 4250" -> "HP.HP LaserJet 4250": the program splits DRIVER.DEVICE.
std::string DriverName(const char *makeAndModel) {
    // The driver part is the first word in capitals, at most 8 letters or digits: "Panasonic KX"
    // gives "PANASONI.Panasonic KX". A missing model gives "IPP.IPP Printer".
    std::string device = makeAndModel && *makeAndModel ? makeAndModel : "IPP Printer";
    std::string driver;
    for (char c : device) {
        if (c == ' ' || c == '-' || driver.size() == 8)
            break;
        if (std::isalnum((unsigned char)c))
            driver += char(std::toupper((unsigned char)c));
    }
    if (driver.empty())
        driver = "IPP";
    // Dots in the device part become spaces, so the result has exactly one dot to split at.
    for (char &c : device)
        if (c == '.')
            c = ' ';
    return driver + "." + device;
}

class CupsBackend final : public Backend {
public:
    explicit CupsBackend(std::string server) : server_(std::move(server)) {}

    Status ListQueues(std::vector<QueueInfo> *queues) override {
        HttpPtr http;
        Status st = Connect(&http);
        if (!st.ok)
            return st;
        Dests dests;
        dests.count = cupsGetDests2(http.get(), &dests.dests);
        // A count of 0 can mean an error or simply no queues. Only a real error fails; "not found"
        // counts as an empty list.
        if (dests.count == 0 && cupsLastError() > IPP_STATUS_OK_CONFLICTING &&
            cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND)
            return Status::Fail("cannot list the print queues: " + LastText());
        for (int i = 0; i < dests.count; ++i) {
            cups_dest_t *dest = &dests.dests[i];
            // An instance is a saved set of options for the same queue, so listing it would show
            // the queue twice.
            if (dest->instance)
                continue;
            QueueInfo q;
            q.name = dest->name;
            q.isDefault = dest->is_default != 0;
            const char *info = cupsGetOption("printer-info", dest->num_options, dest->options);
            q.description = info ? info : "";
            q.driver = DriverName(cupsGetOption("printer-make-and-model", dest->num_options, dest->options));
            ReadForms(http.get(), dest, &q.forms);
            queues->push_back(std::move(q));
        }
        return Status::Ok();
    }

    Status Submit(const std::string &queue, const Submission &doc, int *jobId) override {
        HttpPtr http;
        Status st = Connect(&http);
        if (!st.ok)
            return st;
        DestPtr dest(cupsGetNamedDest(http.get(), queue.c_str(), nullptr));
        if (!dest)
            return Status::Fail("queue \"" + queue + "\" does not exist", true);
        DinfoPtr dinfo(cupsCopyDestInfo(http.get(), dest.get()));
        if (!dinfo)
            return Status::Fail("cannot query queue \"" + queue + "\": " + LastText(),
                                cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND);

        Options options;
        // Added first on purpose of order: cupsAddOption replaces an option of the same name, so a
        // "copies" entry in doc.options takes precedence over doc.copies.
        options.Add("copies", std::to_string(doc.copies));
        for (auto &[name, value] : doc.options)
            options.Add(name, value);

        int job = 0;
        ipp_status_t status = IPP_STATUS_OK;
        // Only a busy or unavailable server is tried again, up to five attempts in all, with waits
        // of 200, 400, 600 and 800 ms: 2 seconds at most between them.
        for (int attempt = 0;; ++attempt) {
            status = cupsCreateDestJob(http.get(), dest.get(), dinfo.get(), &job, doc.docName.c_str(),
                                       options.count, options.options);
            bool busy = status == IPP_STATUS_ERROR_BUSY || status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
            if (!busy || attempt == 4)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(200 * (attempt + 1)));
        }
        if (!IsSuccess(status) || job <= 0)
            return Status::Fail("queue \"" + queue + "\" refused the job: " + LastText(),
                                status == IPP_STATUS_ERROR_NOT_FOUND);

        const char *format = doc.pdf ? CUPS_FORMAT_PDF : CUPS_FORMAT_RAW;
        // From here on the server holds a job, so each failure goes through Cancel rather than
        // leaving it without a document. The final 1 marks this as the job's last document.
        if (cupsStartDestDocument(http.get(), dest.get(), dinfo.get(), job, doc.docName.c_str(), format,
                                  0, nullptr, 1) != HTTP_STATUS_CONTINUE)
            return Cancel(http.get(), dest.get(), job, "cannot send the document: " + LastText());
        constexpr size_t kChunk = 65536;
        // For 150000 bytes the chunks are 65536, 65536 and 18928. Empty data sends no chunk but is
        // still finished below.
        for (size_t done = 0; done < doc.data.size(); done += kChunk) {
            size_t n = std::min(kChunk, doc.data.size() - done);
            if (cupsWriteRequestData(http.get(), doc.data.data() + done, n) != HTTP_STATUS_CONTINUE) {
                // The open document request is ended first, because the cancel request uses the
                // same connection.
                cupsFinishDestDocument(http.get(), dest.get(), dinfo.get());
                return Cancel(http.get(), dest.get(), job, "cannot send the document: " + LastText());
            }
        }
        // The server's verdict on the whole document arrives only here, so *jobId is set after
        // this check.
        status = cupsFinishDestDocument(http.get(), dest.get(), dinfo.get());
        if (!IsSuccess(status))
            return Cancel(http.get(), dest.get(), job, "the queue did not accept the document: " + LastText());
        *jobId = job;
        return Status::Ok();
    }

private:
    Status Connect(HttpPtr *http) {
        // libcups keeps its server per thread, and cupsCopyDestInfo asks that
        // server rather than the connection it is given: name ours here.
        if (!server_.empty())
            cupsSetServer(server_.c_str());
        std::string host = server_.empty() ? cupsServer() : server_;
        int port = ippPort();
        // "print:8631" splits into host and port. In "[::1]" a ']' follows the last colon, so that
        // colon belongs to the address and the default port stays; "[::1]:631" does split. A
        // leading '/' is a socket path and is kept whole.
        size_t colon = host.rfind(':');
        if (!host.empty() && host[0] != '/' && colon != std::string::npos &&
            host.find(']', colon) == std::string::npos) {
            port = std::atoi(host.c_str() + colon + 1);
            host.resize(colon);
        }
        // The connection is blocking, and the attempt is given up after 10000 ms.
        http->reset(httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED,
                                 1, 10000, nullptr));
        if (!*http)
            return Status::Unreachable("cannot reach the print server " + host + ":" + std::to_string(port) +
                                       ": " + LastText());
        return Status::Ok();
    }

    // The caller builds text before the cancel request runs, so the message does not report the
    // cancel's own outcome, which is ignored.
    static Status Cancel(http_t *http, cups_dest_t *dest, int job, std::string text) {
        cupsCancelDestJob(http, dest, job);
        return Status::Fail(std::move(text));
    }

    // The default medium first, so that a job's page size is the queue's default.
    static void ReadForms(http_t *http, cups_dest_t *dest, std::vector<Form> *forms) {
        // Without destination details the list stays empty, yet ListQueues still shows the queue.
        DinfoPtr dinfo(cupsCopyDestInfo(http, dest));
        if (!dinfo)
            return;
        cups_size_t size{};
        Form form;
        // If the full default size is not available, the "media" default's name is looked up
        // instead, which gives a form without margins.
        if (cupsGetDestMediaDefault(http, dest, dinfo.get(), CUPS_MEDIA_FLAGS_DEFAULT, &size))
            forms->push_back(FormFromSize(size));
        else if (ipp_attribute_t *attr = cupsFindDestDefault(http, dest, dinfo.get(), "media");
                 attr && FormFromName(ippGetString(attr, 0, nullptr), &form))
            forms->push_back(form);
        int count = cupsGetDestMediaCount(http, dest, dinfo.get(), CUPS_MEDIA_FLAGS_DEFAULT);
        // The default is already in front, so it is skipped when its id turns up again here.
        for (int i = 0; i < count; ++i)
            if (cupsGetDestMediaByIndex(http, dest, dinfo.get(), i, CUPS_MEDIA_FLAGS_DEFAULT, &size) &&
                (forms->empty() || forms->front().id != size.media))
                forms->push_back(FormFromSize(size));
        if (count == 0)  // a raw queue lists no media: offer the usual two
            for (const Form &f : {LetterForm(), A4Form()})
                if (forms->empty() || forms->front().id != f.id)
                    forms->push_back(f);
    }

    // Host, host:port or socket path; empty means the libcups default.
    std::string server_;
};

}  // namespace

std::unique_ptr<Backend> MakeCupsBackend(const std::string &server) {
    return std::make_unique<CupsBackend>(server);
}

}  // namespace spooler
