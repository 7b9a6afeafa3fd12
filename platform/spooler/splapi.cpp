// Spl*, Prf and DevPostDeviceModes: the queue records the program reads.
#include "core.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <mutex>

namespace spooler {
bool RunJobPropsDialog(JobPropsEdit &edit);  // jobprops_dialog.cpp
}

using namespace spooler;

namespace {

// Guards gEditor only and is held just long enough to copy or replace it.
std::mutex gEditorMutex;
JobPropsEditor gEditor;

// Rounds up to a multiple of 8: 84 becomes 88, and 88 stays.
size_t Align8(size_t n) { return (n + 7) & ~size_t(7); }

// Variable data of one record, placed after the fixed records of a buffer.
class Packer {
public:
    // Does not check for the end of the buffer. The caller must first compare its size with the
    // sum for the same record.
    Packer(BYTE *base, size_t at) : base_(base), at_(at) {}
    // The pointer returned lies inside the caller's buffer, so the strings live as long as that
    // buffer and are not freed separately.
    PSZ Str(const std::string &s) {
        PSZ p = reinterpret_cast<PSZ>(base_ + at_);
        std::memcpy(p, s.c_str(), s.size() + 1);
        at_ += s.size() + 1;
        return p;
    }
    BYTE *Block(size_t cb) {
        // Aligns the offset, not the address: 101 becomes 104. DRIVDATA starts with LONG fields,
        // which strings of odd length would otherwise push out of line.
        at_ = Align8(at_);
        BYTE *p = base_ + at_;
        at_ += cb;
        return p;
    }
    size_t at() const { return at_; }

private:
    BYTE *base_;
    size_t at_;
};

const char *kProcessor = "PMPRINT";

// An upper bound for what FillQueue packs, and it must change with it. The 8 covers padding before
// the block, each lone 1 is a terminator or an empty string, and the short name counts twice
// because it is stored twice.
size_t QueueVarSize(const Queue &q) {
    return 8 + Align8(kJobPropsSize) + q.shortName.size() + 1 + 1 + std::strlen(kProcessor) + 1 + 1 +
           q.info.description.size() + 1 + q.shortName.size() + 1 + q.info.driver.size() + 1;
}

JobProps DefaultProps(const Queue &q) {
    JobProps props;
    // The first form listed serves as the default.
    props.form = q.info.forms.empty() ? std::string() : q.info.forms.front().name;
    return props;
}

void FillQueue(PRQINFO3 *rec, Packer &pk, const Queue &q) {
    std::memset(rec, 0, sizeof *rec);
    auto *pdriv = reinterpret_cast<PDRIVDATA>(pk.Block(kJobPropsSize));
    WriteJobProps(pdriv, DeviceNameOf(q.info.driver), DefaultProps(q));
    rec->pDriverData = pdriv;
    rec->pszName = pk.Str(q.shortName);
    rec->uPriority = 5;
    rec->uStartTime = 0;
    rec->uUntilTime = 0;
    rec->fsType = PRQ3_TYPE_RAW;
    rec->pszSepFile = pk.Str("");
    rec->pszPrProc = pk.Str(kProcessor);
    rec->pszParms = pk.Str("");
    rec->pszComment = pk.Str(q.info.description);
    rec->fsStatus = PRQ_ACTIVE;
    rec->cJobs = 0;
    rec->pszPrinters = pk.Str(q.shortName);
    rec->pszDriverName = pk.Str(q.info.driver);
}

// Prefers the queue marked as default. False means that the listing failed or was empty.
bool DefaultQueue(Queue *out) {
    std::vector<Queue> queues;
    if (!ListQueues(&queues).ok || queues.empty())
        return false;
    for (auto &q : queues)
        if (q.info.isDefault) {
            *out = q;
            return true;
        }
    *out = queues.front();  // a server without a default still has a first queue
    return true;
}

std::string Text(PCSZ psz) { return psz ? std::string(psz) : std::string(); }

}  // namespace

namespace spooler {
void SetJobPropsEditor(JobPropsEditor editor) {
    std::lock_guard lock(gEditorMutex);
    gEditor = std::move(editor);
}
}  // namespace spooler

SPLERR SplEnumQueue(PCSZ pszComputerName, ULONG ulLevel, PVOID pBuf, ULONG cbBuf, PULONG pcReturned,
                    PULONG pcTotal, PULONG pcbNeeded, PVOID pReserved) {
    // The counts are cleared before the checks, so an early error does not leave old numbers in
    // them.
    if (pcReturned)
        *pcReturned = 0;
    if (pcTotal)
        *pcTotal = 0;
    if (pcbNeeded)
        *pcbNeeded = 0;
    if (ulLevel != 3)
        return ERROR_INVALID_LEVEL;
    if (!pcReturned || !pcTotal || !pcbNeeded || (cbBuf && !pBuf))
        return ERROR_INVALID_PARAMETER;
    std::vector<Queue> queues;
    if (!ListQueues(&queues).ok)
        return NERR_SpoolerNotLoaded;

    // The whole records that fit, fixed parts first and their strings after.
    size_t needed = 0, fits = 0, fitSize = 0;
    for (size_t i = 0; i < queues.size(); ++i) {
        // Goes on adding after the buffer is full, so *pcbNeeded covers all queues. With three
        // queues of 300 bytes and a buffer of 700, the sums are 300, 600 and 900: two records fit,
        // and 900 is reported.
        needed += sizeof(PRQINFO3) + QueueVarSize(queues[i]);
        if (needed <= cbBuf) {
            fits = i + 1;
            fitSize = needed;
        }
    }
    *pcTotal = ULONG(queues.size());
    *pcbNeeded = ULONG(needed);
    if (fits > 0) {
        auto *base = static_cast<BYTE *>(pBuf);
        // Strings start after the records that fit, not after room for all queues; the sums above
        // assume this.
        Packer pk(base, fits * sizeof(PRQINFO3));
        for (size_t i = 0; i < fits; ++i)
            FillQueue(reinterpret_cast<PRQINFO3 *>(base) + i, pk, queues[i]);
        (void)fitSize;
        *pcReturned = ULONG(fits);
    }
    // Also covers a server without queues, where both are 0 and the empty result is a success.
    if (fits == queues.size())
        return NO_ERROR;
    return fits > 0 ? ERROR_MORE_DATA : NERR_BufTooSmall;
}

// A call with cbBuf 0 yields NERR_BufTooSmall and the size in *pcbNeeded, which the program can
// use to allocate for a second call.
SPLERR SplQueryQueue(PCSZ pszComputerName, PCSZ pszQueueName, ULONG ulLevel, PVOID pBuf, ULONG cbBuf,
                     PULONG pcbNeeded) {
    if (pcbNeeded)
        *pcbNeeded = 0;
    if (ulLevel != 3)
        return ERROR_INVALID_LEVEL;
    if (!pcbNeeded || !pszQueueName || (cbBuf && !pBuf))
        return ERROR_INVALID_PARAMETER;
    Queue q;
    Status st = FindQueue(pszQueueName, &q);
    if (!st.ok)
        return st.notFound ? NERR_QNotFound : NERR_SpoolerNotLoaded;
    size_t needed = sizeof(PRQINFO3) + QueueVarSize(q);
    *pcbNeeded = ULONG(needed);
    // Tested before the first write, so a buffer that is too small is left untouched.
    if (cbBuf < needed)
        return NERR_BufTooSmall;
    Packer pk(static_cast<BYTE *>(pBuf), sizeof(PRQINFO3));
    FillQueue(static_cast<PRQINFO3 *>(pBuf), pk, q);
    return NO_ERROR;
}

SPLERR SplQueryDevice(PCSZ pszComputerName, PCSZ pszPrintDeviceName, ULONG ulLevel, PVOID pBuf,
                      ULONG cbBuf, PULONG pcbNeeded) {
    if (pcbNeeded)
        *pcbNeeded = 0;
    if (ulLevel != 3)
        return ERROR_INVALID_LEVEL;
    if (!pcbNeeded || !pszPrintDeviceName || (cbBuf && !pBuf))
        return ERROR_INVALID_PARAMETER;
    // A printer list "A,B" names its first printer first; each queue has one.
    std::string name = pszPrintDeviceName;
    // Without a comma, find returns npos and the whole name is kept.
    name = name.substr(0, name.find(','));
    Queue q;
    Status st = FindQueue(name, &q);
    if (!st.ok)
        return st.notFound ? NERR_DestNotFound : NERR_SpoolerNotLoaded;
    // Has to match the Str calls below, where each lone 1 is a terminator or an empty string.
    // There is no aligned block here, so no padding is counted.
    size_t needed = sizeof(PRDINFO3) + q.shortName.size() + 1 + 1 + q.address.size() + 1 + 1 +
                    q.info.description.size() + 1 + q.info.driver.size() + 1;
    *pcbNeeded = ULONG(needed);
    if (cbBuf < needed)
        return NERR_BufTooSmall;
    auto *rec = static_cast<PRDINFO3 *>(pBuf);
    std::memset(rec, 0, sizeof *rec);
    Packer pk(static_cast<BYTE *>(pBuf), sizeof(PRDINFO3));
    rec->pszPrinterName = pk.Str(q.shortName);
    rec->pszUserName = pk.Str("");
    rec->pszLogAddr = pk.Str(q.address);
    rec->uJobId = 0;
    rec->fsStatus = PRD_ACTIVE;
    rec->pszStatus = pk.Str("");
    rec->pszComment = pk.Str(q.info.description);
    rec->pszDrivers = pk.Str(q.info.driver);
    rec->time = 0;
    rec->usTimeOut = 45;
    return NO_ERROR;
}

ULONG PrfQueryProfileString(HINI hini, PCSZ pszApp, PCSZ pszKey, PCSZ pszDefault, PVOID pBuffer,
                            ULONG cchBufferMax) {
    if (!pBuffer || cchBufferMax == 0)
        return 0;
    std::string value;
    bool found = false;
    bool profile = hini == HINI_PROFILE || hini == HINI_SYSTEMPROFILE || hini == HINI_USERPROFILE;
    // Only the default queue and printer are answered from the backend; other keys get the
    // caller's default. Both keys give the same name, as a queue and its printer share it.
    if (profile && pszApp && pszKey && EqualsNoCase(pszApp, "PM_SPOOLER") &&
        (EqualsNoCase(pszKey, "QUEUE") || EqualsNoCase(pszKey, "PRINTER"))) {
        Queue q;
        if (DefaultQueue(&q)) {
            value = q.shortName + ";";
            found = true;
        }
    }
    if (!found) {
        // Without a default the result is 0 and the buffer is not written.
        if (!pszDefault)
            return 0;
        value = pszDefault;
    }
    // Leaves room for the zero, which the result counts: "LAB;" returns 5, and in a buffer of 3 it
    // becomes "LA" and returns 3.
    size_t n = std::min<size_t>(value.size(), cchBufferMax - 1);
    std::memcpy(pBuffer, value.data(), n);
    static_cast<char *>(pBuffer)[n] = '\0';
    return ULONG(n + 1);
}

LONG DevPostDeviceModes(HAB hab, PDRIVDATA pdrivDriverData, PCSZ pszDriverName, PCSZ pszDeviceName,
                        PCSZ pszName, ULONG flOptions) {
    Queue q;
    std::string printer = Text(pszName);
    printer = printer.substr(0, printer.find(','));
    // The queue is resolved before the block is looked at, so even the size query fails for an
    // unknown printer.
    if (printer.empty() ? !DefaultQueue(&q) : !FindQueue(printer, &q).ok) {
        SetLastError("DevPostDeviceModes: no printer \"" + printer + "\"", PMERR_SPL_PRINTER_NOT_FOUND);
        return DPDM_ERROR;
    }
    // A null block asks for the size to allocate.
    if (!pdrivDriverData)
        return kJobPropsSize;
    // The program sets the size of a new block to that of a bare DRIVDATA;
    // the block itself was allocated at the size asked above.
    if (pdrivDriverData->cb < LONG(offsetof(DRIVDATA, abGeneralData) + 1)) {
        SetLastError("DevPostDeviceModes: job-properties block too small", PMERR_SPL_DRIVER_ERROR);
        return DPDM_ERROR;
    }
    std::string device = DeviceNameOf(q.info.driver);
    JobProps props;
    switch (flOptions) {
    case DPDM_QUERYJOBPROP:
        WriteJobProps(pdrivDriverData, device, DefaultProps(q));
        return DEV_OK;
    case DPDM_POSTJOBPROP: {
        // A block that is new or from another driver has no valid magic, so editing starts from
        // the queue's defaults.
        if (!ReadJobProps(pdrivDriverData, &props))
            props = DefaultProps(q);
        JobPropsEdit edit;
        edit.queue = q.shortName;
        edit.description = q.info.description;
        for (auto &f : q.info.forms) {
            // The size before the push is the index this form is about to get. If no name matches,
            // the index stays 0, the first form.
            if (f.name == props.form)
                edit.form = int(edit.forms.size());
            edit.forms.push_back(f.name);
        }
        edit.copies = props.copies;
        edit.landscape = props.landscape;
        JobPropsEditor editor;
        {
            std::lock_guard lock(gEditorMutex);
            // Copied so that the editor runs without the lock; it may wait for the user for long,
            // or install another editor itself.
            editor = gEditor;
        }
        bool ok = editor ? editor(edit) : RunJobPropsDialog(edit);
        if (ok) {
            // Limited again because an installed editor, unlike the dialog's spin box, may return
            // any number.
            props.copies = std::clamp(edit.copies, 1, 999);
            props.landscape = edit.landscape;
            // An index outside the list, such as -1 from an empty combo box, keeps the earlier
            // form.
            if (edit.form >= 0 && edit.form < int(edit.forms.size()))
                props.form = edit.forms[edit.form];
        }
        // Cancel keeps what the block held, or the defaults for a new block.
        WriteJobProps(pdrivDriverData, device, props);
        return DEV_OK;
    }
    default:
        return DPDM_NONE;
    }
}
