// The directory spool: each queue a folder with a description file; each
// finished document a data file NNNN.prn / NNNN.pdf beside its ticket.
// Files appear whole (temporary file, then link or rename), and the ticket
// last, so a ticket always names a complete document.
#include "backend.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace spooler {

namespace {

// Keeps print queues as folders under one root, with no print server. A folder counts as a queue
// only if it holds this description file. ListQueues creates an absent root with two default
// queues, then reads the descriptions; Submit stores the data file, then a ticket with the same
// number. Both take one mutex, which orders the threads using this object but not other processes.
// Contents go through WriteTemp first, and the finished file is then linked or renamed to its
// final name.
constexpr const char *kDescFile = "queue.desc";

// Closes the descriptor on each return path of WriteTemp; -1 means nothing is open.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

// Tickets hold one key per line, so a line break in a document name or option would start a line
// that reads as another key.
std::string OneLine(std::string s) {
    for (char &c : s)
        if (c == '\n' || c == '\r')
            c = ' ';
    return s;
}

// 215.9 by 279.4 mm named Letter gives "215.9 279.4 Letter". The name comes last because it may
// contain spaces. Margins and id are not stored.
std::string FormLine(const Form &f) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g %g ", f.widthMm, f.heightMm);
    return buf + f.name;
}

// Reverses FormLine: "210 297 A4 Plus" gives the name "A4 Plus", which also serves as id. Sizes
// must be above zero and the name not empty; otherwise *form is untouched.
bool ParseForm(const std::string &text, Form *form) {
    std::istringstream in(text);
    double w = 0, h = 0;
    if (!(in >> w >> h) || w <= 0 || h <= 0)
        return false;
    std::string name;
    std::getline(in >> std::ws, name);
    if (name.empty())
        return false;
    form->name = name;
    form->id = name;
    form->widthMm = w;
    form->heightMm = h;
    return true;
}

// Writes bytes to a new temporary file in dir; returns its path or "".
std::string WriteTemp(const fs::path &dir, const std::string &bytes, std::string *error) {
    // The file is made in the target folder because link and rename cannot cross file systems.
    // mkstemp puts the real name into tmpl, and the leading dot keeps NextNumber from counting it.
    std::string tmpl = (dir / ".tmp-XXXXXX").string();
    Fd f;
    f.fd = ::mkstemp(tmpl.data());
    if (f.fd < 0) {
        *error = "cannot create a file in " + dir.string() + ": " + std::strerror(errno);
        return {};
    }
    size_t done = 0;
    // write may take only part of the bytes, so the loop goes on from done. An interrupted call is
    // repeated; a result of 0 counts as failure, which avoids an endless loop.
    while (done < bytes.size()) {
        ssize_t n = ::write(f.fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *error = "cannot write " + tmpl + ": " + std::strerror(errno);
            ::unlink(tmpl.c_str());
            return {};
        }
        done += size_t(n);
    }
    // The bytes must reach the disk before the caller gives the file its final name, or a crash
    // could leave that name on incomplete data.
    if (::fsync(f.fd) != 0) {
        *error = "cannot write " + tmpl + ": " + std::strerror(errno);
        ::unlink(tmpl.c_str());
        return {};
    }
    ::fchmod(f.fd, 0644);
    // mkstemp creates files only their owner can read, hence the wider mode set above. The caller
    // now has to rename or unlink the file.
    return tmpl;
}

class DirectoryBackend final : public Backend {
public:
    explicit DirectoryBackend(std::string root) : root_(std::move(root)) {}

    Status ListQueues(std::vector<QueueInfo> *queues) override {
        std::lock_guard lock(mutex_);
        Status st = EnsureRoot();
        if (!st.ok)
            return st;
        std::error_code ec;
        std::vector<fs::path> dirs;
        for (auto &entry : fs::directory_iterator(root_, ec))
            if (entry.is_directory() && fs::exists(entry.path() / kDescFile))
                dirs.push_back(entry.path());
        if (ec)
            return Status::Fail("cannot read the spool folder " + root_ + ": " + ec.message());
        // Directory order is unspecified; sorting keeps the list stable and settles which default
        // is "first" below.
        std::sort(dirs.begin(), dirs.end());
        for (auto &dir : dirs) {
            QueueInfo q;
            if (ReadDescription(dir, &q))
                queues->push_back(std::move(q));
        }
        // Leaves exactly one default in a list that is not empty: if the second and third queues
        // are marked, the second keeps it; if none is, the first queue gets it.
        bool anyDefault = false;
        for (auto &q : *queues) {
            if (q.isDefault && anyDefault)
                q.isDefault = false;  // the first marked one wins
            anyDefault |= q.isDefault;
        }
        if (!anyDefault && !queues->empty())
            queues->front().isDefault = true;
        return Status::Ok();
    }

    Status Submit(const std::string &queue, const Submission &doc, int *jobId) override {
        std::lock_guard lock(mutex_);
        fs::path dir = fs::path(root_) / queue;
        // A '/' would let the name reach into another folder. The root is not created here, so
        // before the first ListQueues a missing spool reports an unknown queue.
        if (queue.empty() || queue.find('/') != std::string::npos || !fs::exists(dir / kDescFile))
            return Status::Fail("queue \"" + queue + "\" does not exist", true);

        std::string error;
        std::string dataTemp = WriteTemp(dir, doc.data, &error);
        if (dataTemp.empty())
            return Status::Fail(error);

        const char *ext = doc.pdf ? "pdf" : "prn";
        int number = NextNumber(dir);
        std::string dataName;
        // NextNumber only gives a starting point. If it returns 8 and 0008.ticket or a data file
        // of that name has appeared since, the loop moves on to 9.
        for (;; ++number) {
            char name[32], ticket[32];
            std::snprintf(name, sizeof name, "%04d.%s", number, ext);
            std::snprintf(ticket, sizeof ticket, "%04d.ticket", number);
            if (fs::exists(dir / ticket))
                continue;
            // link fails with EEXIST where rename would silently replace another document.
            if (::link(dataTemp.c_str(), (dir / name).c_str()) == 0) {
                dataName = name;
                break;
            }
            if (errno != EEXIST) {
                error = std::string("cannot store the document: ") + std::strerror(errno);
                ::unlink(dataTemp.c_str());
                return Status::Fail(error);
            }
        }
        ::unlink(dataTemp.c_str());

        std::ostringstream ticket;
        ticket << "document=" << OneLine(doc.docName) << "\n"
               << "copies=" << doc.copies << "\n"
               << "format=" << (doc.pdf ? "pdf" : "raw") << "\n"
               << "file=" << dataName << "\n";
        // The "option." prefix keeps option names apart from the fixed keys above.
        for (auto &[key, value] : doc.options)
            ticket << "option." << OneLine(key) << "=" << OneLine(value) << "\n";
        std::string ticketTemp = WriteTemp(dir, ticket.str(), &error);
        // number still has the value whose link succeeded, so ticket and data file match.
        char ticketName[32];
        std::snprintf(ticketName, sizeof ticketName, "%04d.ticket", number);
        if (ticketTemp.empty() || ::rename(ticketTemp.c_str(), (dir / ticketName).c_str()) != 0) {
            // WriteTemp has filled error if it failed; an empty error means rename did, and errno
            // is read before the unlink calls can change it. The data file is removed too, so that
            // no document stays without a ticket.
            if (error.empty())
                error = std::string("cannot store the ticket: ") + std::strerror(errno);
            if (!ticketTemp.empty())
                ::unlink(ticketTemp.c_str());
            ::unlink((dir / dataName).c_str());
            return Status::Fail(error);
        }
        *jobId = number;
        return Status::Ok();
    }

private:
    // The embedded default queues appear only when there is no spool at all;
    // an existing but empty spool means every queue was removed.
    Status EnsureRoot() {
        std::error_code ec;
        // If the check itself fails, exists returns false and create_directories below reports the
        // trouble.
        if (fs::exists(root_, ec))
            return Status::Ok();
        fs::create_directories(root_, ec);
        if (ec)
            return Status::Fail("cannot create the spool folder " + root_ + ": " + ec.message());
        // The values follow the field order of QueueInfo, ending with forms and isDefault. The
        // name also becomes the folder name.
        QueueInfo copier{"Copier", "Copy printer", "QMSPOOL.Copy printer", "LPT1",
                         {LetterForm(), A4Form()}, true};
        QueueInfo fax{"FxPrint", "Fax printer", "FAXPRN.Fax printer", "LPT3",
                      {LetterForm(), A4Form()}, false};
        for (auto *q : {&copier, &fax}) {
            Status st = WriteDescription(*q);
            if (!st.ok)
                return st;
        }
        return Status::Ok();
    }

    Status WriteDescription(const QueueInfo &q) {
        fs::path dir = fs::path(root_) / q.name;
        std::error_code ec;
        // An error here is not examined; without the folder, WriteTemp fails and supplies the
        // message.
        fs::create_directories(dir, ec);
        std::ostringstream out;
        out << "name=" << q.name << "\n"
            << "description=" << q.description << "\n"
            << "driver=" << q.driver << "\n"
            << "port=" << q.port << "\n"
            << "default=" << (q.isDefault ? "yes" : "no") << "\n";
        // Order matters: ReadDescription appends forms as it meets them, and the first one is the
        // default.
        for (auto &f : q.forms)
            out << "form=" << FormLine(f) << "\n";
        std::string error;
        std::string temp = WriteTemp(dir, out.str(), &error);
        if (temp.empty())
            return Status::Fail(error);
        if (::rename(temp.c_str(), (dir / kDescFile).c_str()) != 0) {
            ::unlink(temp.c_str());
            return Status::Fail("cannot write " + (dir / kDescFile).string());
        }
        return Status::Ok();
    }

    static bool ReadDescription(const fs::path &dir, QueueInfo *q) {
        std::ifstream in(dir / kDescFile);
        if (!in)
            return false;
        q->name = dir.filename().string();
        std::string line;
        while (std::getline(in, line)) {
            size_t eq = line.find('=');
            // An empty line has no '=', so the first test stops before line[0] is read. Unknown
            // keys are passed over, as is "name".
            if (eq == std::string::npos || line[0] == '#')
                continue;
            std::string key = line.substr(0, eq), value = line.substr(eq + 1);
            if (key == "description")
                q->description = value;
            else if (key == "driver")
                q->driver = value;
            else if (key == "port")
                q->port = value;
            else if (key == "default")
                q->isDefault = value == "yes" || value == "1" || value == "true";
            else if (key == "form") {
                Form f;
                // A malformed form line is dropped, and the queue stays listed with its other
                // forms.
                if (ParseForm(value, &f))
                    q->forms.push_back(f);
            }
        }
        // Jobs are stored under the folder's name, so that is the queue's name.
        if (q->driver.empty())
            q->driver = "QMSPOOL." + q->name;
        return true;
    }

    // atoi reads the leading digits, so "0012.ticket" counts as 12, and data files and tickets
    // both count. An empty or unreadable folder gives 1. Only files still present matter, so a
    // number can return once its files are gone.
    static int NextNumber(const fs::path &dir) {
        int highest = 0;
        std::error_code ec;
        for (auto &entry : fs::directory_iterator(dir, ec)) {
            std::string name = entry.path().filename().string();
            if (name.size() >= 5 && std::isdigit((unsigned char)name[0]))
                highest = std::max(highest, std::atoi(name.c_str()));
        }
        return highest + 1;
    }

    std::mutex mutex_;
    std::string root_;
};

}  // namespace

// Touches no files yet; the root is checked at the first ListQueues.
std::unique_ptr<Backend> MakeDirectoryBackend(const std::string &root) {
    return std::make_unique<DirectoryBackend>(root);
}

}  // namespace spooler
