// For the host (start-up code in platform/) and tests: how the spooler layer
// is configured and wired to the gpi and dos layers.
#pragma once

#include "dos/device.h"
#include "gpi/devicecontext.h"

#include <functional>
#include <string>
#include <vector>

namespace spooler {

struct PortMapping {
    std::string port;    // "LPT1", "COM1" ... (upper case, no ':')
    std::string target;  // "file:/path" (append), "device:/dev/..." or "queue:NAME"
};

struct Config {
    enum class Backend { Directory, Cups };
    Backend backend = Backend::Directory;
    std::string directory = "spool";  // directory spool root; relative to the working folder
    std::string cupsServer;           // "host:port"; empty = libcups' own default
    // Ports not listed here that are a queue's logical address send a raw job
    // to that queue when closed.
    std::vector<PortMapping> ports;
};

// Replaces the configuration (thread-safe).  Without a call the embedded
// default applies: a directory spool in ./spool.
void Configure(const Config &config);

// Hand to gpi::SetPrinterDcFactory: OD_QUEUED and OD_INFO contexts.
gpi::PrinterDcFactory MakePrinterDcFactory();

// Hand to dos::AddDeviceProvider: the printer ports.
dos::DeviceProvider MakePortProvider();

// What the job-properties dialog edits.
struct JobPropsEdit {
    std::string queue;        // short name
    std::string description;
    std::vector<std::string> forms;
    int form = 0;             // index into forms
    int copies = 1;
    bool landscape = false;
};
// Returns false when the user cancels.  nullptr restores the Qt dialog.
using JobPropsEditor = std::function<bool(JobPropsEdit &edit)>;
void SetJobPropsEditor(JobPropsEditor editor);

// Text of the last failure of this layer (for logs and tests).
std::string LastError();

// The short name the program sees for a backend queue name, and back.
std::string ShortQueueName(const std::string &fullName);

}  // namespace spooler
