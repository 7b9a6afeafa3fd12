// Printer device contexts: OD_INFO answers questions about a queue's printer;
// OD_QUEUED buffers one spooler document at a time (raw bytes, or pages drawn
// into a PDF) and hands it to the backend whole at ENDDOC.
#include "core.h"

#include <QBuffer>
#include <QByteArray>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace spooler {

namespace {

constexpr int kDpi = 300;

// Rounds to the nearest pel: A4's 210 mm give 210 * 300 / 25.4 = 2480.3, so 2480, and 297 mm give
// 3508.
LONG MmToPels(double mm) { return LONG(std::lround(mm * kDpi / 25.4)); }

// Yields 1 to 999, with 1 for a missing or unreadable number.
int CopiesFrom(const std::string &params) {
    // "COP=n" among blank-separated queue-processor parameters.
    size_t at = 0;
    while ((at = params.find("COP=", at)) != std::string::npos) {
        // The match must start a word. In "XCOP=5 COP=2" the first hit follows an "X" and is
        // skipped, and the second gives 2.
        if (at == 0 || params[at - 1] == ' ') {
            int n = std::atoi(params.c_str() + at + 4);
            return std::clamp(n, 1, 999);
        }
        at += 4;
    }
    return 1;
}

// Holds one document at a time. STARTDOC opens it, raw bytes gather in raw_ or drawing goes to a
// PDF in pdf_, and ENDDOC sends it or ABORTDOC drops it. The queue and page stay the same for the
// life of the context.
class PrinterDc final : public gpi::DeviceContext {
public:
    PrinterDc(LONG type, Queue queue, JobProps props, int copies, std::string comment)
        : type_(type), queue_(std::move(queue)), props_(std::move(props)), copies_(copies),
          comment_(std::move(comment)) {
        forms_ = FormsFor(queue_, props_);
        if (props_.landscape)
            for (auto &f : forms_) {
                std::swap(f.widthMm, f.heightMm);
                // The new Form is built completely from the old margins before it is assigned, so
                // no margin is overwritten while still needed.
                f = Form{f.name, f.id, f.widthMm, f.heightMm, f.bottom, f.right, f.top, f.left};
            }
        // Relies on ListQueues giving a queue without forms two standard ones.
        page_ = forms_.front();
    }
    ~PrinterDc() override { Close(); }

    LONG Escape(LONG lCode, LONG cbIn, const BYTE *pbIn, LONG *pcbOut, BYTE *pbOut) override {
        if (cbIn < 0 || (cbIn > 0 && !pbIn))
            return DEV_BAD_PARAMETERS;
        // Answered before the checks on type and state, so an OD_INFO context can be asked too.
        if (lCode == DEVESC_QUERYESCSUPPORT) {
            if (cbIn < LONG(sizeof(LONG)))
                return DEV_BAD_PARAMETERS;
            LONG code;
            // Copied because the program's byte buffer need not be aligned for a LONG.
            std::memcpy(&code, pbIn, sizeof code);
            return Supported(code) ? DEV_OK : DEV_NOT_SUPPORTED;
        }
        if (type_ != OD_QUEUED || closed_ || !Supported(lCode))
            return DEV_NOT_SUPPORTED;
        switch (lCode) {
        case DEVESC_STARTDOC: {
            // A second STARTDOC ends the open document rather than merging
            // the two, so each keeps its own copies.
            if (open_)
                EndDoc(nullptr, nullptr);
            // Stops at a zero or at cbIn, whichever comes first, so the name may come without a
            // terminator.
            std::string name(reinterpret_cast<const char *>(pbIn), strnlen(reinterpret_cast<const char *>(pbIn), size_t(cbIn)));
            docName_ = name.empty() ? comment_ : name;
            open_ = true;
            return DEV_OK;
        }
        case DEVESC_RAWDATA:
            if (!open_)
                return DEV_ERROR;
            raw_.append(reinterpret_cast<const char *>(pbIn), size_t(cbIn));
            return DEV_OK;
        // Frames that end before any drawing are only counted here; Painter() turns them into
        // blank pages if drawing follows.
        case DEVESC_NEWFRAME:
            if (!open_)
                return DEV_ERROR;
            // Raw data carries its own form feeds; only drawn pages need one.
            if (painter_)
                writer_->newPage();
            else
                ++framesBeforeDrawing_;
            return DEV_OK;
        case DEVESC_ENDDOC:
            if (!open_)
                return DEV_ERROR;
            return EndDoc(pcbOut, pbOut);
        // Succeeds without an open document too, as Drop only resets state.
        case DEVESC_ABORTDOC:
            Drop();
            return DEV_OK;
        default:  // DRAFTMODE, FLUSHOUTPUT: nothing to do
            return DEV_OK;
        }
    }

    BOOL QueryCaps(LONG lStart, LONG lCount, LONG *alArray) override {
        if (lStart < 0 || lCount < 0 || (lCount > 0 && !alArray))
            return FALSE;
        SIZEL size = PageSizePels();
        for (LONG i = 0; i < lCount; ++i) {
            // A capability without a case below reports 0 and does not fail the call.
            LONG v = 0;
            switch (lStart + i) {
            case CAPS_FAMILY: v = type_; break;
            case CAPS_IO_CAPS: v = 2; break;        // output only
            case CAPS_TECHNOLOGY: v = 3; break;     // raster printer
            case CAPS_DRIVER_VERSION: v = 0x0200; break;
            case CAPS_HEIGHT: v = size.cy; break;
            case CAPS_WIDTH: v = size.cx; break;
            // Six lines and ten columns to the inch, fractions cut: A4 portrait has 297 / 25.4 * 6
            // = 70 lines and 82 columns.
            case CAPS_HEIGHT_IN_CHARS: v = LONG(page_.heightMm / 25.4 * 6); break;
            case CAPS_WIDTH_IN_CHARS: v = LONG(page_.widthMm / 25.4 * 10); break;
            case CAPS_VERTICAL_RESOLUTION: v = PelsPerMetreY(); break;
            case CAPS_HORIZONTAL_RESOLUTION: v = PelsPerMetreX(); break;
            case CAPS_COLOR_PLANES: v = 1; break;
            case CAPS_COLOR_BITCOUNT: v = 24; break;
            default: break;
            }
            alArray[i] = v;
        }
        return TRUE;
    }

    // A count of 0 asks how many forms there are; otherwise the result is the number of records
    // filled.
    LONG QueryHardcopyCaps(LONG lStartForm, LONG lForms, PHCINFO pInfo) override {
        LONG total = LONG(forms_.size());
        if (lForms == 0)
            return total;
        if (lStartForm < 0 || lForms < 0 || !pInfo)
            return DQHC_ERROR;
        LONG n = 0;
        // Stops at the end of the list or of the caller's array: start 1 and room for 5 with 3
        // forms fills 2 records.
        for (LONG i = lStartForm; i < total && n < lForms; ++i, ++n) {
            const Form &f = forms_[size_t(i)];
            HCINFO &hc = pInfo[n];
            std::memset(&hc, 0, sizeof hc);
            std::snprintf(hc.szFormname, sizeof hc.szFormname, "%s", f.name.c_str());
            hc.cx = LONG(std::lround(f.widthMm));
            hc.cy = LONG(std::lround(f.heightMm));
            hc.xLeftClip = LONG(std::lround(f.left));
            hc.yBottomClip = LONG(std::lround(f.bottom));
            // The clip limits are positions measured from the left and bottom edges, not margins:
            // 210 mm wide with a 5 mm right margin gives 205.
            hc.xRightClip = LONG(std::lround(f.widthMm - f.right));
            hc.yTopClip = LONG(std::lround(f.heightMm - f.top));
            hc.xPels = MmToPels(f.widthMm - f.left - f.right);
            hc.yPels = MmToPels(f.heightMm - f.top - f.bottom);
            // The constructor has put the chosen form first, so index 0 is the current one.
            hc.flAttributes = HCAPS_SELECTABLE | (i == 0 ? HCAPS_CURRENT : 0);
        }
        return n;
    }

    // Creates the PDF on the first request within a document, so a document that only sends raw
    // data never gets a painter, which is how EndDoc tells the two apart.
    QPainter *Painter() override {
        if (type_ != OD_QUEUED || !open_ || closed_)
            return nullptr;
        if (!painter_) {
            pdf_.clear();
            buffer_ = std::make_unique<QBuffer>(&pdf_);
            buffer_->open(QIODevice::WriteOnly);
            writer_ = std::make_unique<QPdfWriter>(buffer_.get());
            // Makes one painter unit one pel at kDpi, in step with PageSizePels.
            writer_->setResolution(kDpi);
            writer_->setCreator(QStringLiteral("Quillmar/2"));
            writer_->setTitle(QString::fromStdString(docName_));
            // Page sizes are portrait by definition; landscape is the layout's.
            bool wide = page_.widthMm > page_.heightMm;
            // A landscape page_ of 297 x 210 becomes a 210 x 297 size plus the Landscape flag,
            // which turns it back.
            QSizeF portrait(std::min(page_.widthMm, page_.heightMm), std::max(page_.widthMm, page_.heightMm));
            QPageLayout layout(QPageSize(portrait, QPageSize::Millimeter, QString::fromStdString(page_.name),
                                         QPageSize::ExactMatch),
                               wide ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                               QPageLayout::Millimeter);
            // Has to come before begin(), which starts the first page with the layout then in
            // force.
            writer_->setPageLayout(layout);
            painter_ = std::make_unique<QPainter>();
            if (!painter_->begin(writer_.get())) {
                SetLastError("cannot start a PDF page", PMERR_SPL_DRIVER_ERROR);
                painter_.reset();
                return nullptr;
            }
            // Without it Qt stores every image but a black-and-white one as JPEG.
            painter_->setRenderHint(QPainter::LosslessImageRendering);
            // The writer can add pages only once painting has begun. Two earlier NEWFRAMEs leave
            // two blank pages, and drawing starts on the third; the counter ends at 0.
            for (; framesBeforeDrawing_ > 0; --framesBeforeDrawing_)
                writer_->newPage();
        }
        return painter_.get();
    }

    SIZEL PageSizePels() const override { return {MmToPels(page_.widthMm), MmToPels(page_.heightMm)}; }
    // 300 dots per inch are 300 / 0.0254 = 11811 per metre after rounding.
    LONG PelsPerMetreX() const override { return LONG(std::lround(kDpi / 0.0254)); }
    LONG PelsPerMetreY() const override { return PelsPerMetreX(); }

    // A document still open here is discarded, not sent; only ENDDOC or a second STARTDOC sends.
    // Afterwards Escape and Painter refuse work.
    void Close() override {
        if (open_)
            Drop();
        closed_ = true;
    }

private:
    // Both the support query and Escape itself use this list, so a code added to the switch in
    // Escape has to be added here too.
    static bool Supported(LONG code) {
        switch (code) {
        case DEVESC_QUERYESCSUPPORT:
        case DEVESC_STARTDOC:
        case DEVESC_ENDDOC:
        case DEVESC_ABORTDOC:
        case DEVESC_NEWFRAME:
        case DEVESC_RAWDATA:
        case DEVESC_DRAFTMODE:
        case DEVESC_FLUSHOUTPUT:
            return true;
        default:
            return false;
        }
    }

    // Moves the document into a Submission, resets the context and then sends. The pointers are
    // null when STARTDOC ends the previous document, and then no job id is returned.
    LONG EndDoc(LONG *pcbOut, BYTE *pbOut) {
        Submission doc;
        doc.docName = docName_;
        // The two counts multiply: COP=2 with 3 copies in the job properties prints 6. Both are at
        // most 999, so the product fits an int before it is limited.
        doc.copies = std::clamp(copies_ * props_.copies, 1, 999);
        doc.pdf = painter_ != nullptr;
        if (painter_) {
            // Must come before pdf_ is read, since ending the painter writes the closing part of
            // the PDF.
            painter_->end();
            doc.data.assign(pdf_.constData(), size_t(pdf_.size()));
        } else {
            doc.data = std::move(raw_);
        }
        // Must be worked out before Drop empties raw_. For a raw document the first test is
        // already false.
        bool mixed = doc.pdf && !raw_.empty();
        // Done before sending, so the context can take a new document even if this one fails; doc
        // holds its own data.
        Drop();
        if (mixed) {
            SetLastError("document \"" + doc.docName + "\" mixes raw data and drawn pages; not sent",
                         PMERR_SPL_INV_DATATYPE);
            return DEV_ERROR;
        }
        doc.options.push_back({"media", page_.id.empty() ? page_.name : page_.id});
        // A PDF already has landscape pages. Raw data does not say, so the backend is told; 4 is
        // landscape in IPP.
        if (props_.landscape && !doc.pdf)
            doc.options.push_back({"orientation-requested", "4"});
        int job = 0;
        if (!SubmitDocument(queue_, doc, &job).ok)
            return DEV_ERROR;
        // On entry *pcbOut is the room at pbOut, on return the bytes used. With too little room
        // the job is still sent and both stay as they were.
        if (pcbOut && pbOut && *pcbOut >= LONG(sizeof(USHORT))) {
            USHORT id = USHORT(job);
            std::memcpy(pbOut, &id, sizeof id);
            *pcbOut = sizeof id;
        }
        return DEV_OK;
    }

    // Takes things down from the top: the painter uses the writer, the writer the buffer, and the
    // buffer pdf_. Another order would leave one of them pointing at a destroyed object.
    void Drop() {
        if (painter_ && painter_->isActive())
            painter_->end();
        painter_.reset();
        writer_.reset();
        buffer_.reset();
        pdf_.clear();
        raw_.clear();
        framesBeforeDrawing_ = 0;
        open_ = false;
    }

    LONG type_;
    Queue queue_;
    JobProps props_;
    int copies_;
    std::string comment_;
    std::vector<Form> forms_;  // current form first
    Form page_;

    bool open_ = false;
    bool closed_ = false;
    std::string docName_;
    std::string raw_;
    int framesBeforeDrawing_ = 0;
    // Declared before the objects that use it: members are destroyed in reverse order, so the
    // painter goes first and the bytes last.
    QByteArray pdf_;
    std::unique_ptr<QBuffer> buffer_;
    std::unique_ptr<QPdfWriter> writer_;
    std::unique_ptr<QPainter> painter_;
};

// A short or null array counts as empty fields, so callers may ask for an index past lCount.
std::string Field(LONG lCount, const PSZ *pdopData, int index) {
    if (!pdopData || index >= lCount || !pdopData[index])
        return {};
    return pdopData[index];
}

}  // namespace

gpi::PrinterDcFactory MakePrinterDcFactory() {
    return [](LONG lType, PCSZ pszToken, LONG lCount, const PSZ *pdopData,
              APIRET *perr) -> std::unique_ptr<gpi::DeviceContext> {
        APIRET dummy;
        if (!perr)
            perr = &dummy;
        *perr = 0;
        if (lType != OD_QUEUED && lType != OD_INFO) {
            *perr = ERROR_INVALID_PARAMETER;
            return nullptr;
        }
        std::string address = Field(lCount, pdopData, 0);
        Queue queue;
        Status st;
        // Without an address the backend's default queue is used, or the first in the list if none
        // is marked.
        if (address.empty()) {
            std::vector<Queue> queues;
            st = ListQueues(&queues);
            if (st.ok && queues.empty())
                st = Status::Fail("no print queue", true);
            if (st.ok) {
                queue = queues.front();
                for (auto &q : queues)
                    if (q.info.isDefault) {
                        queue = q;
                        break;
                    }
            }
        } else {
            st = FindQueueByAddress(address, &queue);
        }
        if (!st.ok) {
            SetLastError("DevOpenDC: " + st.message, 0);
            *perr = st.notFound ? NERR_QNotFound : NERR_SpoolerNotLoaded;
            return nullptr;
        }
        JobProps props;
        auto *pdriv = lCount > 2 && pdopData ? reinterpret_cast<const DRIVDATA *>(pdopData[2]) : nullptr;
        if (!ReadJobProps(pdriv, &props))
            props = JobProps{};
        int copies = CopiesFrom(Field(lCount, pdopData, 6));
        // The context gets its own copy of the queue, so its forms stay fixed even if the
        // backend's list changes later.
        return std::make_unique<PrinterDc>(lType, std::move(queue), std::move(props), copies,
                                           Field(lCount, pdopData, 4));
    };
}

}  // namespace spooler
