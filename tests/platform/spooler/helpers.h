// Shared pieces of the spooler tests: scratch folders, child processes, and
// documents through the printer device-context factory.
#pragma once

#include "gpi/devicecontext.h"
#include "spooler/host.h"
#include "spooler/spooler.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qmtest {

class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

// Runs a program (no shell) and returns its exit status; stdout into *out.
int Run(const std::vector<std::string> &argv, std::string *out = nullptr);
std::string ReadFile(const std::string &path);
bool WriteFile(const std::string &path, const std::string &bytes);
// Polls until the condition holds or about 20 seconds have passed.
bool WaitUntil(const std::function<bool()> &condition);
int PdfPages(const std::string &path, std::string *pageSize = nullptr);

std::unique_ptr<gpi::DeviceContext> OpenDc(LONG type, const std::string &queue, int copies,
                                           const std::string &docName, PDRIVDATA pdriv = nullptr,
                                           APIRET *err = nullptr);
LONG StartDoc(gpi::DeviceContext &dc, const std::string &name);
LONG SendRaw(gpi::DeviceContext &dc, const std::string &bytes);
LONG NewFrame(gpi::DeviceContext &dc);
LONG EndDoc(gpi::DeviceContext &dc, int *jobId = nullptr);
LONG AbortDoc(gpi::DeviceContext &dc);

// Every byte value, form feeds and NULs included.
std::string RawSample();

struct QueueRecord {
    std::string name, comment, printers, driver;
};
std::vector<QueueRecord> EnumQueues(SPLERR *rc = nullptr);

}  // namespace qmtest
