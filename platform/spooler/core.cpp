/*
 * Presents the backend's print queues under names the program can hold. The backend is made from
 * the configuration at first use and dropped by Configure; gMutex guards both and the last error
 * text. ListQueues adds a short name and an address to each backend queue, the two lookups search
 * a new listing on each call, and SubmitDocument goes back to the backend with the full name.
 * Backend failures go through SetLastError, which also hands a code to gpi. The rest packs copies,
 * orientation and form into a DRIVDATA block and reads them back.
 */
#include "core.h"

#include "gpi/lasterror.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace spooler {

namespace {

std::mutex gMutex;
Config gConfig;
std::shared_ptr<Backend> gBackend;  // backends are thread-safe themselves
std::string gLastError;

// The caller gets its own shared pointer, so Configure may reset gBackend while a backend call is
// running: the old backend lives until its last user lets go.
std::shared_ptr<Backend> CurrentBackend() {
    std::lock_guard lock(gMutex);
    if (!gBackend) {
        if (gConfig.backend == Config::Backend::Cups) {
            gBackend = MakeCupsBackend(gConfig.cupsServer);
        } else {
            std::filesystem::path root = gConfig.directory.empty() ? "spool" : gConfig.directory;
            // Made absolute once, when the backend is created, so the root stays put if the
            // working folder changes later.
            if (root.is_relative())
                root = std::filesystem::current_path() / root;
            gBackend = MakeDirectoryBackend(root.string());
        }
    }
    return gBackend;
}

// The program keeps names in fixed buffers and splits them at ";" and ",".
bool NeedsAlias(const std::string &name) {
    if (name.empty() || name.size() > QM_MAXQUEUENAME)
        return true;
    return name.find_first_of(";, ") != std::string::npos;
}

}  // namespace

bool EqualsNoCase(const std::string &a, const std::string &b) {
    if (a.size() != b.size())
        return false;
    // tolower is only defined for unsigned char values and EOF, so a plain char that may be
    // negative needs the cast.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i]))
            return false;
    return true;
}

std::string ShortQueueName(const std::string &fullName) {
    if (!NeedsAlias(fullName))
        return fullName;
    uint32_t hash = 2166136261u;  // FNV-1a: stable across runs and builds
    for (unsigned char c : fullName)
        hash = (hash ^ c) * 16777619u;
    std::string alias;
    // At most three characters of the name, then "~" and four hex digits: never more than
    // QM_MAXQUEUENAME. "My Printer" becomes "My_~" plus the digits; an empty name gives "~1CD9",
    // the folded start value alone.
    for (size_t i = 0; i < fullName.size() && alias.size() < 3; ++i) {
        char c = fullName[i];
        alias += (c == ';' || c == ',' || c == ' ') ? '_' : c;
    }
    char tail[8];
    std::snprintf(tail, sizeof tail, "~%04X", (unsigned)((hash ^ (hash >> 16)) & 0xFFFF));
    return alias + tail;
}

void Configure(const Config &config) {
    std::lock_guard lock(gMutex);
    gConfig = config;
    gBackend.reset();
}

Config CurrentConfig() {
    std::lock_guard lock(gMutex);
    return gConfig;
}

// gpi is told before gMutex is taken, so the lock is not held across a call into another layer.
void SetLastError(const std::string &text, USHORT code) {
    // The words go with the code, so that a report can tell the user which
    // failure it was.
    gpi::SetLastErrorText(code, text);
    std::lock_guard lock(gMutex);
    gLastError = text;
    std::fprintf(stderr, "spooler: %s\n", text.c_str());
}

void SetLastError(const Status &st) {
    SetLastError(st.message, st.unreachable ? PMERR_SPL_SPOOLER_NOT_INSTALLED
                             : st.notFound  ? PMERR_SPL_QUEUE_NOT_FOUND
                                            : PMERR_SPL_QUEUE_ERROR);
}

std::string LastError() {
    std::lock_guard lock(gMutex);
    return gLastError;
}

Status ListQueues(std::vector<Queue> *queues) {
    std::vector<QueueInfo> infos;
    Status st = CurrentBackend()->ListQueues(&infos);
    // Cleared before the status is tested, so a failed listing leaves the caller an empty list,
    // not an old one.
    queues->clear();
    if (!st.ok) {
        SetLastError(st);
        return st;
    }
    for (auto &info : infos) {
        Queue q;
        q.shortName = ShortQueueName(info.name);
        // A port such as "LPT1" is kept; one of more than 8 characters gives way to the short
        // name, which fits by construction.
        q.address = info.port.empty() ? q.shortName : info.port;
        if (q.address.size() > 8)
            q.address = q.shortName;
        // The move comes after the last use of info.name and info.port, which it may leave empty.
        q.info = std::move(info);
        if (q.info.forms.empty())
            q.info.forms = {LetterForm(), A4Form()};
        queues->push_back(std::move(q));
    }
    return st;
}

Status FindQueue(const std::string &name, Queue *queue) {
    std::vector<Queue> queues;
    Status st = ListQueues(&queues);
    if (!st.ok)
        return st;
    // Exact matches are tried over all queues first: with "lp" and "LP" both listed, "LP" finds
    // its own queue and not the first one that differs only in case.
    for (int pass = 0; pass < 2; ++pass)
        for (auto &q : queues) {
            bool hit = pass == 0 ? (q.shortName == name || q.info.name == name)
                                 : (EqualsNoCase(q.shortName, name) || EqualsNoCase(q.info.name, name));
            if (hit) {
                *queue = q;
                return Status::Ok();
            }
        }
    return Status::Fail("no queue named \"" + name + "\"", true);
}

// A name match wins over an address. Only a notFound status leads to the second search; a failed
// listing is returned at once.
Status FindQueueByAddress(const std::string &address, Queue *queue) {
    Status st = FindQueue(address, queue);
    if (st.ok || !st.notFound)
        return st;
    std::vector<Queue> queues;
    ListQueues(&queues);
    for (auto &q : queues)
        if (EqualsNoCase(q.address, address)) {
            *queue = q;
            return Status::Ok();
        }
    return st;
}

Status SubmitDocument(const Queue &queue, const Submission &doc, int *jobId) {
    Status st = CurrentBackend()->Submit(queue.info.name, doc, jobId);
    if (!st.ok)
        SetLastError(st);
    return st;
}

// ---- job properties ------------------------------------------------------

namespace {

constexpr ULONG kMagic = 0x504A4D51;  // "QMJP"

struct JOBDATA {
    ULONG magic;
    LONG copies;
    LONG landscape;
    CHAR szForm[32];
};
constexpr size_t kDataOffset = offsetof(DRIVDATA, abGeneralData);
static_assert(kDataOffset + sizeof(JOBDATA) == kJobPropsSize);

// Needs cb of at least 1. Cuts the text to cb - 1 bytes and zeroes the rest, so the field is
// terminated and holds no stale bytes.
void CopyBounded(char *dst, size_t cb, const std::string &src) {
    size_t n = std::min(src.size(), cb - 1);
    std::memcpy(dst, src.data(), n);
    std::memset(dst + n, 0, cb - n);
}

}  // namespace

std::string DeviceNameOf(const std::string &driver) {
    size_t dot = driver.find('.');
    return dot == std::string::npos ? std::string() : driver.substr(dot + 1);
}

// The caller's buffer must hold kJobPropsSize bytes, since the data runs on from abGeneralData to
// that size.
void WriteJobProps(PDRIVDATA pdriv, const std::string &deviceName, const JobProps &props) {
    pdriv->cb = kJobPropsSize;
    pdriv->lVersion = 0;
    CopyBounded(pdriv->szDeviceName, sizeof pdriv->szDeviceName, deviceName);
    JOBDATA data{};
    data.magic = kMagic;
    data.copies = props.copies;
    data.landscape = props.landscape ? 1 : 0;
    CopyBounded(data.szForm, sizeof data.szForm, props.form);
    std::memcpy(reinterpret_cast<BYTE *>(pdriv) + kDataOffset, &data, sizeof data);
}

bool ReadJobProps(const DRIVDATA *pdriv, JobProps *props) {
    if (!pdriv || pdriv->cb < kJobPropsSize)
        return false;
    JOBDATA data;
    std::memcpy(&data, reinterpret_cast<const BYTE *>(pdriv) + kDataOffset, sizeof data);
    if (data.magic != kMagic)
        return false;
    // Clamped to 1 to 999 here, because WriteJobProps stores the number as given: 0 reads back as
    // 1, 5000 as 999.
    props->copies = data.copies < 1 ? 1 : (data.copies > 999 ? 999 : data.copies);
    props->landscape = data.landscape != 0;
    props->form.assign(data.szForm, strnlen(data.szForm, sizeof data.szForm));
    return true;
}

std::vector<Form> FormsFor(const Queue &queue, const JobProps &props) {
    std::vector<Form> forms = queue.info.forms;
    if (!props.form.empty())
        for (size_t i = 0; i < forms.size(); ++i)
            if (forms[i].name == props.form || forms[i].id == props.form) {
                // Moves the match to the front and keeps the others in order: for Letter, A4,
                // Legal and i = 2 the result is Legal, Letter, A4. An unknown form changes
                // nothing.
                std::rotate(forms.begin(), forms.begin() + i, forms.begin() + i + 1);
                break;
            }
    return forms;
}

Form LetterForm() {
    return {"Letter", "na_letter_8.5x11in", 215.9, 279.4, 0, 0, 0, 0};
}

Form A4Form() {
    return {"A4", "iso_a4_210x297mm", 210, 297, 0, 0, 0, 0};
}

}  // namespace spooler
