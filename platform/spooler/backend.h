// Inside the spooler layer only: what a print backend (CUPS, directory
// spool) offers to the OS/2-style calls above it.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace spooler {

// Errors are values inside the layer; the facade maps them to return codes.
struct Status {
    bool ok = true;
    bool notFound = false;     // the queue does not exist (any more)
    bool unreachable = false;  // the print server did not answer
    std::string message;

    static Status Ok() { return {}; }
    static Status Fail(std::string text, bool missing = false) {
        Status s;
        s.ok = false;
        s.notFound = missing;
        s.message = std::move(text);
        return s;
    }
    static Status Unreachable(std::string text) {
        Status s = Fail(std::move(text));
        s.unreachable = true;
        return s;
    }
};

struct Form {
    std::string name;   // shown to the program ("Letter", "A4" ...)
    std::string id;     // the backend's own media name (CUPS "na_letter_8.5x11in")
    double widthMm = 0;
    double heightMm = 0;
    // Unprintable margins in millimetres.
    double left = 0, bottom = 0, right = 0, top = 0;
};

struct QueueInfo {
    std::string name;         // the backend's full name
    std::string description;  // what the user sees
    std::string driver;       // DRIVER.DEVICE
    std::string port;         // logical address of its printer; empty = the queue's short name
    std::vector<Form> forms;  // the default form first
    bool isDefault = false;
};

using Options = std::vector<std::pair<std::string, std::string>>;

struct Submission {
    std::string docName;
    int copies = 1;
    bool pdf = false;  // else raw printer data
    Options options;
    std::string data;
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual Status ListQueues(std::vector<QueueInfo> *queues) = 0;
    // On success *jobId is the backend's number for the job.
    virtual Status Submit(const std::string &queue, const Submission &doc, int *jobId) = 0;
};

std::unique_ptr<Backend> MakeCupsBackend(const std::string &server);
std::unique_ptr<Backend> MakeDirectoryBackend(const std::string &root);

// Well-known sizes for backends that list no media of their own.
Form LetterForm();
Form A4Form();

}  // namespace spooler
