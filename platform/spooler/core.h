// Inside the spooler layer: the configured backend, queue lookup by the names
// the program sees, and the job-properties block.
#pragma once

#include "backend.h"
#include "host.h"
#include "spooler.h"

#include <string>
#include <vector>

namespace spooler {

// A backend queue as the program sees it.
struct Queue {
    QueueInfo info;
    std::string shortName;  // also its printer's name
    std::string address;    // its printer's logical address
};

Status ListQueues(std::vector<Queue> *queues);
// By short name (or full name), case-insensitively.
Status FindQueue(const std::string &name, Queue *queue);
// By name, else by its printer's logical address.
Status FindQueueByAddress(const std::string &address, Queue *queue);
Status SubmitDocument(const Queue &queue, const Submission &doc, int *jobId);

Config CurrentConfig();
// Records a failure: its text for LastError() and the program's error
// output, and its PMERR_ code as the last error that WinGetLastError reads
// (code 0: the caller leaves its own code, as DevOpenDC does).
void SetLastError(const std::string &text, USHORT code);
void SetLastError(const Status &st);

// The driver's own part of DRIVDATA.
struct JobProps {
    int copies = 1;
    bool landscape = false;
    std::string form;  // empty = the queue's default
};
constexpr LONG kJobPropsSize = 84;
void WriteJobProps(PDRIVDATA pdriv, const std::string &deviceName, const JobProps &props);
// False when the block is not one of ours.
bool ReadJobProps(const DRIVDATA *pdriv, JobProps *props);
// The queue's forms with the one the job properties choose first.
std::vector<Form> FormsFor(const Queue &queue, const JobProps &props);
std::string DeviceNameOf(const std::string &driver);

bool EqualsNoCase(const std::string &a, const std::string &b);

}  // namespace spooler
