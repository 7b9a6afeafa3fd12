// Printer ports ("LPT1", "COM1" ...) for output that bypasses the spooler's
// documents: appended to a file, written to a device node, or sent as one raw
// job to a queue when the port is closed.  No shell is ever involved.
#include "core.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace spooler {

namespace {

constexpr APIRET kAccessDenied = 5;
constexpr APIRET kPathNotFound = 3;
constexpr APIRET kWriteFault = 29;
constexpr APIRET kOpenFailed = 110;

// Errors without a case of their own, such as a busy device, become kOpenFailed.
APIRET FromErrno(int e) {
    switch (e) {
    case ENOENT:
    case ENOTDIR: return kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return kAccessDenied;
    default: return kOpenFailed;
    }
}

// Owns the descriptor; -1 marks the port as closed.
class FilePort final : public dos::Device {
public:
    explicit FilePort(int fd) : fd_(fd) {}
    ~FilePort() override { Close(); }
    APIRET Read(void *, ULONG, ULONG *pcbActual) override {
        if (pcbActual)
            *pcbActual = 0;
        return kAccessDenied;
    }
    APIRET Write(const void *buffer, ULONG cb, ULONG *pcbActual) override {
        ULONG done = 0;
        // write may take less than asked. If it takes 600 of 1000 bytes, the next turn starts at
        // offset 600 with 400 left; an interrupted call is simply repeated.
        while (fd_ >= 0 && done < cb) {
            ssize_t n = ::write(fd_, static_cast<const char *>(buffer) + done, cb - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += ULONG(n);
        }
        // Set on failure too, so the caller learns how much went out before the error.
        if (pcbActual)
            *pcbActual = done;
        return done == cb ? 0 : kWriteFault;
    }
    APIRET Close() override {
        if (fd_ < 0)
            return 0;
        int rc = ::close(fd_);
        // Cleared whatever close returned, so the destructor does not close a number that another
        // file may have taken since.
        fd_ = -1;
        return rc == 0 ? 0 : kWriteFault;
    }

private:
    int fd_;
};

// Collects everything written in memory and sends it as one job on Close, or from the destructor
// if nobody closed it.
class QueuePort final : public dos::Device {
public:
    QueuePort(Queue queue, std::string port) : queue_(std::move(queue)), port_(std::move(port)) {}
    ~QueuePort() override { Close(); }
    APIRET Read(void *, ULONG, ULONG *pcbActual) override {
        if (pcbActual)
            *pcbActual = 0;
        return kAccessDenied;
    }
    APIRET Write(const void *buffer, ULONG cb, ULONG *pcbActual) override {
        if (closed_)
            return kWriteFault;
        data_.append(static_cast<const char *>(buffer), cb);
        if (pcbActual)
            *pcbActual = cb;
        return 0;
    }
    APIRET Close() override {
        if (closed_)
            return 0;
        // Set before sending, so a failed job is not sent again by the destructor.
        closed_ = true;
        Submission doc;
        doc.docName = port_;
        doc.data = std::move(data_);
        int job = 0;
        return SubmitDocument(queue_, doc, &job).ok ? 0 : kWriteFault;
    }

private:
    Queue queue_;
    std::string port_;
    std::string data_;
    bool closed_ = false;
};

// Sets *rc only on failure; the caller has put 0 there. The target's prefix chooses the kind of
// port.
std::unique_ptr<dos::Device> OpenTarget(const std::string &port, const std::string &target, APIRET *rc) {
    auto openFd = [&](const std::string &path, int flags) -> std::unique_ptr<dos::Device> {
        // Close-on-exec keeps the descriptor out of programs started later. The mode counts only
        // where O_CREAT is given.
        int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
        if (fd < 0) {
            *rc = FromErrno(errno);
            SetLastError("port " + port + ": cannot open " + path + ": " + std::strerror(errno), PMERR_SPL_DEVICE_ERROR);
            return nullptr;
        }
        return std::make_unique<FilePort>(fd);
    };
    if (target.rfind("file:", 0) == 0)
        return openFd(target.substr(5), O_WRONLY | O_APPEND | O_CREAT);
    if (target.rfind("device:", 0) == 0)
        return openFd(target.substr(7), O_WRONLY | O_NOCTTY);
    if (target.rfind("queue:", 0) == 0) {
        Queue q;
        Status st = FindQueue(target.substr(6), &q);
        if (!st.ok) {
            *rc = kOpenFailed;
            // Only the text gains the port name; the flags in st still choose the error code.
            st.message = "port " + port + ": " + st.message;
            SetLastError(st);
            return nullptr;
        }
        return std::make_unique<QueuePort>(std::move(q), port);
    }
    *rc = kOpenFailed;
    SetLastError("port " + port + ": unknown target \"" + target + "\"", PMERR_SPL_DEVICE_ERROR);
    return nullptr;
}

}  // namespace

dos::DeviceProvider MakePortProvider() {
    return [](const std::string &name, APIRET *rc) -> std::unique_ptr<dos::Device> {
        APIRET dummy;
        if (!rc)
            rc = &dummy;
        *rc = 0;
        // Loops over a copy of the settings, so the lock is free when OpenTarget records an error.
        // The first mapping for a name decides, and if its target fails the queues are not tried.
        for (auto &mapping : CurrentConfig().ports)
            if (EqualsNoCase(mapping.port, name))
                return OpenTarget(name, mapping.target, rc);
        // Unmapped: the port a queue's printer is attached to.
        std::vector<Queue> queues;
        if (!ListQueues(&queues).ok)
            return nullptr;
        for (auto &q : queues)
            if (EqualsNoCase(q.address, name))
                return std::make_unique<QueuePort>(q, name);
        // Null with *rc still 0 means that no mapping or queue has this name.
        return nullptr;
    };
}

}  // namespace spooler
