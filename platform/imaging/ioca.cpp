// IBM's Image Object Content Architecture, bilevel pages in G4 (T.6, MMR),
// written and read by us after the published IOCA and MO:DCA references.
// - "IBM IOCA Group 4" (79): one IOCA image segment of function set 10:
//   Begin Segment (X'70'), Begin Image Content (X'91', object type X'FF'),
//   Image Size (X'94': unit base 0 = ten inches, points per unit base
//   across and down, width and height), Image Encoding (X'95': X'82' G4 MMR,
//   recording X'01' RIDIC), IDE Size (X'96': 1 bit), Image Data fields
//   (X'FE92', up to 65535 bytes each), End Image Content (X'93'), End
//   Segment (X'71').  An image data element of 1 is a significant (black)
//   point.  All numbers are big-endian.
// - "IBM IOCA (MO:DCA) Group 4" (73): the same segment in a MO:DCA document
//   of one page: structured fields (X'5A', a 2-byte length that counts
//   itself, a 3-byte identifier, flags and 2 reserved bytes) BDT, BPG, BAG,
//   PGD, EAG, BIM, BOG, OBD, OBP, MIO, IDD, EOG, IPD (the segment, in pieces
//   of at most 8192 bytes), EIM, EPG, EDT; names are 8 EBCDIC characters.
// The G4 data comes from the Group 4 TIFF writer.  The reader takes these
// files and others of the same kinds holding G4, G3 or uncompressed data.
#include "imaging/byteio.h"

namespace imaging {

namespace {

constexpr uint32_t kBDT = 0xD3A8A8, kEDT = 0xD3A9A8, kBPG = 0xD3A8AF, kEPG = 0xD3A9AF, kBAG = 0xD3A8C9,
                   kEAG = 0xD3A9C9, kPGD = 0xD3A6AF, kBIM = 0xD3A8FB, kEIM = 0xD3A9FB, kBOG = 0xD3A8C7,
                   kEOG = 0xD3A9C7, kOBD = 0xD3A66B, kOBP = 0xD3AC6B, kMIO = 0xD3ABFB, kIDD = 0xD3A6FB,
                   kIPD = 0xD3EEFB;
constexpr uint8_t kG3MH = 0x80, kG3MR = 0x81, kG4MMR = 0x82, kUncompressed = 0x03;
constexpr L_INT kMaxIocaSize = 0x7FFF;  // sizes and resolutions are 15-bit
constexpr size_t kIpdPiece = 8192;

using Bytes = std::vector<uint8_t>;

void Put8(Bytes &b, uint32_t v) { b.push_back(uint8_t(v)); }
void Put16(Bytes &b, uint32_t v) { Put8(b, v >> 8); Put8(b, v); }
void Put24(Bytes &b, uint32_t v) { Put8(b, v >> 16); Put16(b, v); }

// Upper-case letters and digits in EBCDIC.
void PutName(Bytes &b, const char *name)
{
    for (int i = 0; i < 8; ++i) {
        char c = name[i];
        uint8_t e = 0x40;  // space
        if (c >= '0' && c <= '9') e = uint8_t(0xF0 + (c - '0'));
        else if (c >= 'A' && c <= 'I') e = uint8_t(0xC1 + (c - 'A'));
        else if (c >= 'J' && c <= 'R') e = uint8_t(0xD1 + (c - 'J'));
        else if (c >= 'S' && c <= 'Z') e = uint8_t(0xE2 + (c - 'S'));
        Put8(b, e);
    }
}

void PutField(Bytes &out, uint32_t id, const Bytes &params)
{
    Put8(out, 0x5A);
    Put16(out, uint32_t(8 + params.size()));
    Put24(out, id);
    Put8(out, 0);   // flags
    Put16(out, 0);  // reserved
    out.insert(out.end(), params.begin(), params.end());
}

void PutNamedField(Bytes &out, uint32_t id, const char *name)
{
    Bytes p;
    PutName(p, name);
    PutField(out, id, p);
}

Bytes Segment(const Image &img, L_INT xres, L_INT yres, const Bytes &g4)
{
    Bytes s = {0x70, 0x00, 0x91, 0x01, 0xFF, 0x94, 0x09, 0x00};
    Put16(s, uint32_t(xres * 10));
    Put16(s, uint32_t(yres * 10));
    Put16(s, uint32_t(img.width));
    Put16(s, uint32_t(img.height));
    const uint8_t encoding[] = {0x95, 0x02, kG4MMR, 0x01, 0x96, 0x01, 0x01};
    s.insert(s.end(), encoding, encoding + sizeof encoding);
    for (size_t at = 0; at < g4.size(); at += 65535) {
        size_t n = std::min<size_t>(65535, g4.size() - at);
        Put16(s, 0xFE92);
        Put16(s, uint32_t(n));
        s.insert(s.end(), g4.begin() + long(at), g4.begin() + long(at + n));
    }
    const uint8_t end[] = {0x93, 0x00, 0x71, 0x00};
    s.insert(s.end(), end, end + sizeof end);
    return s;
}

Bytes Document(const Image &img, L_INT xres, L_INT yres, const Bytes &segment)
{
    Bytes d, p;
    p.clear();
    PutName(p, "QMDOC001");
    Put16(p, 0);  // reserved
    PutField(d, kBDT, p);
    PutNamedField(d, kBPG, "QMPAGE01");
    PutNamedField(d, kBAG, "QMPAGE01");
    // The page is the image: units of one point each way.
    p.clear();
    Put8(p, 0x00);
    Put8(p, 0x00);
    Put16(p, uint32_t(xres * 10));
    Put16(p, uint32_t(yres * 10));
    Put24(p, uint32_t(img.width));
    Put24(p, uint32_t(img.height));
    Put24(p, 0);
    PutField(d, kPGD, p);
    PutNamedField(d, kEAG, "QMPAGE01");
    PutNamedField(d, kBIM, "QMIMG001");
    PutNamedField(d, kBOG, "QMIMG001");
    // Object area: descriptor position 1, measurement units, size.
    p.clear();
    const uint8_t position[] = {0x03, 0x43, 0x01};
    p.insert(p.end(), position, position + 3);
    Put8(p, 0x08); Put8(p, 0x4B); Put8(p, 0x00); Put8(p, 0x00);
    Put16(p, uint32_t(xres * 10));
    Put16(p, uint32_t(yres * 10));
    Put8(p, 0x09); Put8(p, 0x4C); Put8(p, 0x02);
    Put24(p, uint32_t(img.width));
    Put24(p, uint32_t(img.height));
    PutField(d, kOBD, p);
    // At the page origin, axes at 0 and 90 degrees, content at the area's
    // origin, relative to the page.
    p = {0x01, 0x17, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x2D, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x2D, 0x00, 0x01};
    PutField(d, kOBP, p);
    p = {0x00, 0x05, 0x03, 0x04, 0x00};  // mapping option: position
    PutField(d, kMIO, p);
    p.clear();
    Put8(p, 0x00);
    Put16(p, uint32_t(xres * 10));
    Put16(p, uint32_t(yres * 10));
    Put16(p, uint32_t(img.width));
    Put16(p, uint32_t(img.height));
    const uint8_t functionSet[] = {0xF7, 0x02, 0x01, 0x0A};  // IOCA function set 10
    p.insert(p.end(), functionSet, functionSet + 4);
    PutField(d, kIDD, p);
    PutNamedField(d, kEOG, "QMIMG001");
    for (size_t at = 0; at < segment.size(); at += kIpdPiece) {
        size_t n = std::min(kIpdPiece, segment.size() - at);
        PutField(d, kIPD, Bytes(segment.begin() + long(at), segment.begin() + long(at + n)));
    }
    PutNamedField(d, kEIM, "QMIMG001");
    PutNamedField(d, kEPG, "QMPAGE01");
    p.clear();
    PutName(p, "QMDOC001");
    PutField(d, kEDT, p);
    return d;
}

// ---- reading ---------------------------------------------------------------

bool IsSegmentStart(const uint8_t *h, size_t n)
{
    if (n >= 5 && h[0] == 0x70 && h[1] == 0x00) return h[2] == 0x91 && h[3] == 0x01 && h[4] == 0xFF;
    return n >= 9 && h[0] == 0x70 && h[1] == 0x04 && h[6] == 0x91 && h[7] == 0x01 && h[8] == 0xFF;
}

bool IsDocumentStart(const uint8_t *h, size_t n)
{
    return n >= 9 && h[0] == 0x5A && h[3] == 0xD3 && h[4] == 0xA8 && h[5] == 0xA8;
}

struct Picture {
    L_INT width = 0, height = 0, xres = 0, yres = 0;
    uint8_t compression = kUncompressed;
    bool lsbFirst = false;
    Bytes data;
    bool document = false;
};

L_INT ReadAll(const std::string &path, Bytes &b)
{
    ByteReader r(path);
    if (!r.ok()) return LERR_FILE_OPEN;
    if (r.size() > kMaxBytes) return LERR_INVALID_SIZE;
    b.resize(size_t(r.size()));
    return r.Read(b.data(), b.size()) ? LSUCCESS : LERR_FILE_READ;
}

// The image segment carried by the first image object's IPD fields.
L_INT Unwrap(const Bytes &b, Bytes &segment)
{
    size_t at = 0;
    bool inImage = false, done = false;
    while (at < b.size() && !done) {
        if (b[at] != 0x5A) return LERR_INVALID_FORMAT;
        if (at + 9 > b.size()) return LERR_FILE_READ;
        size_t len = (size_t(b[at + 1]) << 8) | b[at + 2];
        if (len < 8 || at + 1 + len > b.size()) return LERR_FILE_READ;
        uint32_t id = (uint32_t(b[at + 3]) << 16) | (uint32_t(b[at + 4]) << 8) | b[at + 5];
        size_t params = at + 9, end = at + 1 + len;
        uint8_t flags = b[at + 6];
        if (flags & 0x80) {  // an introducer extension before the data
            if (params >= end) return LERR_INVALID_FORMAT;
            params += b[params];
        }
        if ((flags & 0x08) && end > params) {  // padding at the end, its length last
            size_t pad = b[end - 1];
            if (pad == 0 && end - params >= 3) pad = (size_t(b[end - 3]) << 8) | b[end - 2];
            end = pad <= end - params ? end - pad : params;
        }
        if (id == kBIM) inImage = true;
        else if (id == kEIM) done = inImage;
        else if (id == kIPD && inImage && params <= end)
            segment.insert(segment.end(), b.begin() + long(params), b.begin() + long(end));
        at += 1 + len;
    }
    return segment.empty() ? LERR_FILE_READ : LSUCCESS;
}

L_INT ParseSegment(const Bytes &s, Picture &p)
{
    size_t at = 0;
    bool sized = false, ended = false;
    while (at + 2 <= s.size() && !ended) {
        uint32_t id = s[at];
        size_t len, head;
        if (id == 0xFE) {
            if (at + 4 > s.size()) return LERR_FILE_READ;
            id = 0xFE00 | s[at + 1];
            len = (size_t(s[at + 2]) << 8) | s[at + 3];
            head = 4;
        } else {
            len = s[at + 1];
            head = 2;
        }
        if (at + head + len > s.size()) return LERR_FILE_READ;
        const uint8_t *v = s.data() + at + head;
        switch (id) {
        case 0x94: {
            if (len < 9) return LERR_INVALID_FORMAT;
            uint32_t hres = (uint32_t(v[1]) << 8) | v[2], vres = (uint32_t(v[3]) << 8) | v[4];
            double perInch = v[0] == 0x00 ? 0.1 : v[0] == 0x01 ? 0.254 : 0;
            p.xres = ClampDpi(hres * perInch);
            p.yres = ClampDpi(vres * perInch);
            p.width = L_INT((uint32_t(v[5]) << 8) | v[6]);
            p.height = L_INT((uint32_t(v[7]) << 8) | v[8]);
            sized = true;
            break;
        }
        case 0x95:
            if (len < 2) return LERR_INVALID_FORMAT;
            p.compression = v[0];
            p.lsbFirst = len >= 3 && v[2] == 0x01;
            break;
        case 0x96:
            if (len < 1 || v[0] != 1) return LERR_INVALID_BITS;
            break;
        case 0xFE92: p.data.insert(p.data.end(), v, v + len); break;
        case 0x71: ended = true; break;
        default: break;  // begin fields, LUT and structure parameters
        }
        at += head + len;
    }
    if (!sized) return LERR_INVALID_FORMAT;
    if (p.width < 1 || p.height < 1) return LERR_INVALID_SIZE;
    return p.data.empty() ? LERR_FILE_READ : LSUCCESS;
}

L_INT ReadPicture(const std::string &path, Picture &p)
{
    Bytes b;
    L_INT rc = ReadAll(path, b);
    if (rc != LSUCCESS) return rc;
    Bytes segment;
    p.document = IsDocumentStart(b.data(), b.size());
    if (p.document) {
        rc = Unwrap(b, segment);
        if (rc != LSUCCESS) return rc;
    } else {
        segment = std::move(b);
    }
    if (!IsSegmentStart(segment.data(), segment.size())) return LERR_INVALID_FORMAT;
    return ParseSegment(segment, p);
}

const char *CompressionName(uint8_t c)
{
    switch (c) {
    case kG4MMR: return "IOCA G4";
    case kG3MH: return "IOCA G3 MH";
    case kG3MR: return "IOCA G3 MR";
    case kUncompressed: return "IOCA none";
    default: return "IOCA other";
    }
}

}  // namespace

bool SniffIoca(const uint8_t *head, size_t n)
{
    return IsDocumentStart(head, n) || IsSegmentStart(head, n);
}

L_INT InfoIoca(const std::string &path, L_INT page, FileInfoOut &out)
{
    if (page != 1) return LERR_INVALID_PARAMETER;
    Picture p;
    L_INT rc = ReadPicture(path, p);
    if (rc != LSUCCESS) return rc;
    out.format = p.document ? LFMT_ICA_G4 : LFMT_RAWICA_G4;
    out.width = p.width;
    out.height = p.height;
    out.bpp = 1;
    out.xres = p.xres;
    out.yres = p.yres;
    out.compression = CompressionName(p.compression);
    return LSUCCESS;
}

L_INT LoadIoca(const std::string &path, L_INT page, Image &out)
{
    if (page != 1) return LERR_INVALID_PARAMETER;
    Picture p;
    L_INT rc = ReadPicture(path, p);
    if (rc != LSUCCESS) return rc;
    if (p.compression == kUncompressed) {
        // Rows of whole bytes, 1 = black.
        size_t rowBytes = (size_t(p.width) + 7) / 8;
        if (p.data.size() < rowBytes * size_t(p.height)) return LERR_FILE_READ;
        rc = AllocImage(out, p.width, p.height, 1, ORDER_BGR);
        if (rc != LSUCCESS) return rc;
        SetInkPalette(out);
        for (L_INT y = 0; y < p.height; ++y) std::memcpy(out.Row(y), &p.data[size_t(y) * rowBytes], rowBytes);
    } else {
        IMGLOADINFO li{};
        li.lFormat = p.compression == kG4MMR ? LFMT_FAX_G4 : p.compression == kG3MR ? LFMT_FAX_G3_2D
                   : p.compression == kG3MH ? LFMT_FAX_G3_1D : 0;
        if (!li.lFormat) return LERR_UNKNOWN_COMPRESSION;
        li.lWidth = p.width;
        li.lHeight = p.height;
        li.lFlags = p.lsbFirst ? LOADINFO_LSB : 0;
        rc = DecodeFax(p.data.data(), p.data.size(), li, out);
        if (rc != LSUCCESS) return rc;
    }
    out.xres = p.xres;
    out.yres = p.yres;
    return LSUCCESS;
}

L_INT SaveIoca(const SaveRequest &req)
{
    const Image &img = *req.image;
    if (img.bpp != 1) return LERR_INVALID_BITS;
    L_INT xres = img.xres > 0 ? img.xres : 300, yres = img.yres > 0 ? img.yres : 300;
    if (img.width > kMaxIocaSize || img.height > kMaxIocaSize || xres * 10 > kMaxIocaSize || yres * 10 > kMaxIocaSize)
        return LERR_INVALID_SIZE;
    Bytes g4;
    L_INT rc = EncodeG4(img, g4);
    if (rc != LSUCCESS) return rc;
    Bytes segment = Segment(img, xres, yres, g4);
    Bytes file = req.format == LFMT_ICA_G4 ? Document(img, xres, yres, segment) : std::move(segment);
    FilePtr f(std::fopen(req.path.c_str(), "wb"));
    if (!f) return LERR_FILE_OPEN;
    rc = std::fwrite(file.data(), 1, file.size(), f.get()) == file.size() ? LSUCCESS : LERR_FILE_WRITE;
    return CloseWritten(f, rc);
}

}  // namespace imaging
