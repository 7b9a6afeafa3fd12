// L_SaveBitmap, L_FileInfo, L_LoadFile: the format table and the dispatch.
#include "imaging/codec.h"
#include "imaging/imaging_host.h"
#include "imaging/options.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace imaging {

namespace {

// Bit i of a depth mask stands for entry i of kDepths in L_SaveBitmap, so D8 = 4 is bit 2 and
// matches kDepths[2] = 8. The two lists must keep the same order.
constexpr uint16_t D1 = 1, D4 = 2, D8 = 4, D16 = 8, D24 = 16, D32 = 32;

// The depths column is what L_SaveBitmap rounds a requested depth up to, and multipage decides
// whether a page number of 2 or more may append. A row with a null saver still counts as a known
// format: saving to it gives LERR_FORMAT_NOT_AVAILABLE, whereas a number absent from the table
// gives LERR_INVALID_FORMAT.
const FormatRow kFormats[] = {
    {LFMT_OS2_2, "BMP [OS/2 2.x +]", D1 | D4 | D8 | D24, false, SaveBmp},
    {LFMT_BMP, "BMP [Windows]", D1 | D4 | D8 | D24, false, SaveBmp},
    {LFMT_OS2, "BMP [OS/2 1.x]", D1 | D4 | D8 | D24, false, SaveBmp},
    {LFMT_CALS, "CALS Raster", D1, false, SaveMagick},
    {LFMT_CCITT, "CCITT", D1, false, SaveTiff},
    {LFMT_CCITT_G3_1D, "CCITT Group 3 1dim", D1, true, SaveTiff},
    {LFMT_CCITT_G3_2D, "CCITT Group 3 2dim", D1, true, SaveTiff},
    {LFMT_CCITT_G4, "CCITT Group 4", D1, true, SaveTiff},
    {LFMT_CMP, "CMP [Lead]", D8 | D24, false, nullptr},
    {LFMT_LEAD1BIT, "CMP [Lead 1-bit]", D1, false, nullptr},
    {LFMT_EPS, "EPS [PostScript]", D8, false, SaveEps},
    {LFMT_ICA_G4, "IBM IOCA (MO:DCA) Group 4", D1, false, SaveIoca},
    {LFMT_RAWICA_G4, "IBM IOCA Group 4", D1, false, SaveIoca},
    {LFMT_IMG, "IMG [DRI GEM]", D1, false, SaveGem},
    {LFMT_JFIF, "JFIF", D24, false, SaveJpeg},
    {LFMT_LEAD1JFIF, "JFIF [Lead 1]", D24, false, SaveJpeg},
    {LFMT_LEAD2JFIF, "JFIF [Lead 2]", D24, false, SaveJpeg},
    {LFMT_JTIF, "JTIF [JPEG]", D24, false, SaveTiff},
    {LFMT_LEAD1JTIF, "JTIF [Lead 1]", D24, false, SaveTiff},
    {LFMT_LEAD2JTIF, "JTIF [Lead 2]", D24, false, SaveTiff},
    {LFMT_MAC, "MAC [MacPaint]", D1, false, SaveMac},
    {LFMT_MSP, "MSP [MSFT Paint]", D1, false, SaveMsp},
    {LFMT_PCT, "PCT [Macintosh]", D1 | D4 | D8 | D24, false, SaveMagick},
    {LFMT_PCX, "PCX [ZSoft]", D1 | D4 | D8 | D24, true, SavePcx},
    {LFMT_PNG, "PNG [replaces GIF]", D1 | D4 | D8 | D24, false, SavePng},
    {LFMT_PSD, "PSD [Photoshop 3.0]", D1 | D8 | D24, false, SaveMagick},
    {LFMT_RAS, "RAS [Sun]", D1 | D4 | D8 | D24 | D32, false, SaveRas},
    {LFMT_TGA, "TGA [Targa]", D8 | D16 | D24 | D32, false, SaveTga},
    {LFMT_TIF, "TIFF", D1 | D8 | D16 | D24, true, SaveTiff},
    {LFMT_TIFLZW, "TIFF LZW", D1 | D8 | D16 | D24, true, SaveTiff},
    {LFMT_WMF, "Windows Metafile", D8 | D24, false, SaveWmf},
    {LFMT_WFX_G3, "WinFax Group 3 [Delrina]", D1, true, nullptr},
    {LFMT_WFX_G4, "WinFax Group 4 [Delrina]", D1, true, nullptr},
    {LFMT_WPG, "WPG [WordPerfect]", D1 | D4 | D8, false, SaveWpg},
};

// FindDecoder calls sniff on these rows without a null check, so every row needs one. The first
// match wins, which makes the order part of the behaviour. The trailing true lets L_FileInfo and
// L_LoadFile retry a file through Magick when the row's own codec reports an unsupported subtype.
const Decoder kDecoders[] = {
    {"BMP", SniffBmp, InfoBmp, LoadBmp},
    {"TIFF", SniffTiff, InfoTiff, LoadTiff},
    {"JPEG", SniffJpeg, InfoJpeg, LoadJpeg},
    {"PNG", SniffPng, InfoPng, LoadPng},
    {"EPS", SniffEps, InfoEps, LoadEps},
    {"PCX", SniffPcx, InfoPcx, LoadPcx},
    {"IOCA", SniffIoca, InfoIoca, LoadIoca},
    {"MSP", SniffMsp, InfoMsp, LoadMsp},
    {"WPG", SniffWpg, InfoWpg, LoadWpg, true},
    {"WMF", SniffWmf, InfoWmf, LoadWmf, true},
    // Weak signatures last.
    {"MAC", SniffMac, InfoMac, LoadMac},
    {"GEM", SniffGem, InfoGem, LoadGem},
};
// Kept out of kDecoders because it has no sniff function. Identify picks it after the table fails,
// and the magickFallback retries use it directly.
const Decoder kMagickDecoder = {"Magick", nullptr, InfoMagick, LoadMagick};

// Guards gResolver, since a std::function cannot be copied while another thread assigns it. The
// load-info callback is a plain pointer, so an atomic is enough there.
std::mutex gHostLock;
PathResolver gResolver;
std::atomic<LOADINFOCALLBACK> gLoadInfo{nullptr};

L_INT ResolvePath(const char *pszFile, std::string *host)
{
    if (!pszFile || !*pszFile) return LERR_INVALID_FILENAME;
    PathResolver resolver;
    {
        // The resolver is copied under the lock and called after it is released, so a slow
        // resolver does not block other threads and one that calls SetPathResolver does not
        // deadlock.
        std::lock_guard<std::mutex> lock(gHostLock);
        resolver = gResolver;
    }
    if (!resolver) {
        *host = pszFile;
        return LSUCCESS;
    }
    return resolver(pszFile, host) ? LSUCCESS : LERR_INVALID_FILENAME;
}

// Reads the first bytes; LERR_FILE_NOT_FOUND / LERR_FILE_OPEN as fitting.
L_INT ReadHead(const std::string &path, uint8_t *head, size_t cap, size_t *n, uint64_t *size)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? LERR_FILE_NOT_FOUND : LERR_FILE_OPEN;
    // Folders, pipes and devices are refused before the open, because opening a pipe could block
    // and a folder has no bytes to sniff.
    if (!S_ISREG(st.st_mode)) return LERR_FILE_OPEN;
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f) return LERR_FILE_OPEN;
    *n = std::fread(head, 1, cap, f.get());
    *size = uint64_t(st.st_size);
    return LSUCCESS;
}

// Builds the short display name from the last path component, cutting the stem to 8 characters and
// the extension to 3: C:\SCANS\LONGFILENAME.TIFF becomes LONGFILE.TIF. The split is at the last
// dot, so a.b.tiff keeps a.b as its stem. Letter case is left alone.
void FormatName83(const std::string &programPath, char *out, size_t cap)
{
    // Both slash kinds and the colon end a folder part, so Q:PAGE.TIF without a slash also yields
    // PAGE.TIF.
    size_t slash = programPath.find_last_of("\\/:");
    std::string base = slash == std::string::npos ? programPath : programPath.substr(slash + 1);
    size_t dot = base.find_last_of('.');
    std::string stem = dot == std::string::npos ? base : base.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : base.substr(dot + 1);
    std::string name = stem.substr(0, 8);
    if (dot != std::string::npos) name += "." + ext.substr(0, 3);
    std::strncpy(out, name.c_str(), cap - 1);
    out[cap - 1] = 0;
}

// The result of Identify. On success either decoder is set, or raw is true and li holds the layout
// the load-info callback supplied; callers test raw first because decoder is then null.
struct Identified {
    const Decoder *decoder = nullptr;
    bool raw = false;
    IMGLOADINFO li{};
};

// Tries three sources in turn: the signature table, a Magick probe of page 1, and last the
// program's load-info callback, which may describe the file as raw data. The callback gets the
// program's own path, not the resolved host path.
L_INT Identify(const std::string &hostPath, const char *programPath, Identified &id, uint64_t *size)
{
    uint8_t head[64] = {};
    size_t n = 0;
    L_INT rc = ReadHead(hostPath, head, sizeof head, &n, size);
    if (rc != LSUCCESS) return rc;
    id.decoder = FindDecoder(head, n);
    if (id.decoder) return LSUCCESS;
    FileInfoOut probe;
    // An empty file skips the Magick probe but still reaches the callback, as if no codec had
    // known it.
    rc = n > 0 ? InfoMagick(hostPath, 1, probe) : LERR_INVALID_FORMAT;
    if (rc == LSUCCESS) id.decoder = &kMagickDecoder;
    // A file Magick knows but will not read (too large) is refused as such.
    if (rc != LERR_INVALID_FORMAT) return rc;
    // Loaded once into a local, so that a callback cleared by another thread between the test and
    // the call cannot lead to a call through null.
    LOADINFOCALLBACK cb = gLoadInfo.load();
    if (!cb) return LERR_INVALID_FORMAT;
    IMGLOADINFO li{};
    L_INT answer = cb(programPath, &li);
    // A negative answer is an error code and is passed on; a positive one merely declines, and the
    // file is reported as an invalid format.
    if (answer != LSUCCESS) return answer < 0 ? answer : LERR_INVALID_FORMAT;
    id.raw = true;
    id.li = li;
    return LSUCCESS;
}

// ---- replacing a file only with a whole one --------------------------------

std::atomic<unsigned> gTempCount{0};

// A hidden name in the target's own folder, so that the rename stays on one
// file system.
std::string TempBeside(const std::string &target)
{
    size_t slash = target.find_last_of('/');
    std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    return dir + "." + base + "." + std::to_string(::getpid()) + "-" + std::to_string(++gTempCount) + ".qmsave";
}

// write may take fewer bytes than offered, so the loop advances by what was accepted and repeats
// after an interrupting signal. A result of 0 counts as failure, since retrying it could loop
// forever.
L_INT WriteAll(int fd, const uint8_t *p, size_t n)
{
    while (n) {
        ssize_t k = ::write(fd, p, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return LERR_FILE_WRITE;
        p += k;
        n -= size_t(k);
    }
    return LSUCCESS;
}

L_INT CopyFileInto(const std::string &from, int fd)
{
    FilePtr in(std::fopen(from.c_str(), "rb"));
    if (!in) return LERR_FILE_OPEN;
    std::vector<uint8_t> chunk(1 << 16);
    size_t n;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), in.get())) > 0) {
        L_INT rc = WriteAll(fd, chunk.data(), n);
        if (rc != LSUCCESS) return rc;
    }
    // fread returns 0 both at the end and on an error; without this test a read error would pass
    // for a complete copy and the append would lose pages.
    return std::ferror(in.get()) ? LERR_FILE_READ : LSUCCESS;
}

// The codec writes a new file beside the target (for an appended page: a
// copy of the target with the page added), which replaces the target only
// when every write, flush and close succeeded.  A full disk leaves the old
// file as it was, or no file, and never a part of one.
L_INT SaveReplacing(SaveFn save, SaveRequest req)
{
    std::string target = req.path;
    std::error_code ec;
    // A symbolic link stays and names the new file.
    if (std::filesystem::is_symlink(target, ec)) {
        // The target must be the real file before TempBeside runs, because the link and its file
        // may lie on different file systems, where rename fails.
        std::filesystem::path real = std::filesystem::weakly_canonical(target, ec);
        if (!ec) target = real.string();
    }
    struct stat st;
    bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) return LERR_FILE_OPEN;
    std::string tmp = TempBeside(target);
    // O_EXCL makes the open fail if the name is already taken, instead of writing into somebody
    // else's file.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return errno == ENOSPC || errno == EDQUOT ? LERR_FILE_WRITE : LERR_FILE_OPEN;
    L_INT rc = LSUCCESS;
    // The new file takes over the permission bits of the one it replaces. This is done on the
    // descriptor because the mode given to open is reduced by the umask.
    if (exists && ::fchmod(fd, st.st_mode & 07777) != 0) rc = LERR_FILE_OPEN;
    if (rc == LSUCCESS && req.append) rc = CopyFileInto(target, fd);
    // Closed before the saver runs, since the saver gets a path and opens the file itself. A close
    // error counts too, as it can be the first report of a failed write.
    if (::close(fd) != 0 && rc == LSUCCESS) rc = LERR_FILE_WRITE;
    if (rc == LSUCCESS) {
        req.path = tmp;
        rc = save(req);
    }
    if (rc == LSUCCESS && ::rename(tmp.c_str(), target.c_str()) != 0) rc = LERR_FILE_WRITE;
    if (rc != LSUCCESS) ::unlink(tmp.c_str());
    return rc;
}

// The load page: 0 and the page-count query mean page 1.
L_INT LoadPage(L_INT page)
{
    return (page <= 0 || page >= PAGE_QUERY_COUNT) ? 1 : page;
}

// Hands the finished image to the callback 16 rows at a time, the last band being shorter: 40 rows
// arrive as 16, 16 and 8. A negative answer is returned unchanged and a positive one becomes
// LERR_USER_ABORT. Without a callback there is nothing to deliver and the load succeeds.
L_INT DeliverBands(IMGBITMAP *bmp, Image &img, LOADFILECALLBACK cb, void *user)
{
    if (!cb) return LSUCCESS;
    const L_INT band = 16;
    for (L_INT y = 0; y < img.height; y += band) {
        L_INT rows = std::min(band, img.height - y);
        L_INT r = cb(bmp, img.Row(y), rows, user);
        if (r != LSUCCESS) return r < 0 ? r : LERR_USER_ABORT;
    }
    return LSUCCESS;
}

}  // namespace

const FormatRow *FindFormat(L_INT format)
{
    for (const FormatRow &row : kFormats)
        if (row.format == format) return &row;
    return nullptr;
}

// A saver belongs here only if it honours the image's order field at 24 bits; otherwise
// L_SaveBitmap would skip the conversion and red and blue would be exchanged in the file.
bool TakesRgb(SaveFn save)
{
    return save == SavePng || save == SaveJpeg || save == SaveTiff || save == SaveBmp;
}

const Decoder *FindDecoder(const uint8_t *head, size_t n)
{
    for (const Decoder &d : kDecoders)
        if (d.sniff(head, n)) return &d;
    return nullptr;
}

void SetPathResolver(PathResolver resolver)
{
    std::lock_guard<std::mutex> lock(gHostLock);
    gResolver = std::move(resolver);
}

// Maps 2..255 linearly onto 100..1: 2 gives 100, 128 gives 100 - 12474 / 253 = 51, and 255 gives
// 1. The range is the caller's duty; L_SaveBitmap checks it for the JPEG formats.
int JpegQuality(L_INT q)
{
    return 100 - int((int64_t(q) - 2) * 99 / 253);
}

// Rounds to the nearest whole number, so 299.6 gives 300, and anything below 0.5 becomes 0. The
// upper limit is tested before the cast because converting a double that does not fit an integer
// is undefined.
L_INT ClampDpi(double dpi)
{
    if (!(dpi >= 0.5)) return 0;  // NaN too
    if (dpi >= double(kMaxResolution)) return kMaxResolution;
    return L_INT(dpi + 0.5);
}

uint64_t FileSizeOf(FILE *f)
{
    struct stat st;
    return f && ::fstat(::fileno(f), &st) == 0 && st.st_size > 0 ? uint64_t(st.st_size) : 0;
}

}  // namespace imaging

using namespace imaging;

L_INT L_SetLoadInfoCallback(LOADINFOCALLBACK pfnCallback)
{
    gLoadInfo.store(pfnCallback);
    return LSUCCESS;
}

// Checks the bitmap, format, depth and quality before touching the disk, converts the image if the
// saver cannot take it as it is, then writes through SaveReplacing.
L_INT L_SaveBitmap(const char *pszFile, IMGBITMAP *pBitmap, L_INT nFormat, L_INT nBitsPerPixel, L_INT nQuality)
{
    L_INT page = TakePageNumber();
    auto img = Lookup(pBitmap);
    if (!img) return LERR_INVALID_BITMAP;
    const FormatRow *row = FindFormat(nFormat);
    if (!row) return LERR_INVALID_FORMAT;
    if (!row->save) return LERR_FORMAT_NOT_AVAILABLE;
    if (nBitsPerPixel == 0) nBitsPerPixel = img->bpp;
    if (!ValidDepth(nBitsPerPixel)) return LERR_INVALID_BITS;
    // A depth the format lacks is raised to the next one it holds.
    static const L_INT kDepths[] = {1, 4, 8, 16, 24, 32};
    // The first supported depth at or above the request wins: 4 bits to TIFF, which lacks it, is
    // written as 8, and 1 bit to JFIF as 24. Depths are not lowered, so 24 bits to EPS ends in
    // LERR_INVALID_BITS.
    L_INT bpp = 0;
    for (int i = 0; i < 6 && !bpp; ++i)
        if (kDepths[i] >= nBitsPerPixel && (row->depths & (1u << i))) bpp = kDepths[i];
    if (!bpp) return LERR_INVALID_BITS;
    bool jpeg = nFormat == LFMT_JFIF || nFormat == LFMT_LEAD1JFIF || nFormat == LFMT_LEAD2JFIF ||
                nFormat == LFMT_JTIF || nFormat == LFMT_LEAD1JTIF || nFormat == LFMT_LEAD2JTIF;
    if (jpeg && (nQuality < 2 || nQuality > 255)) return LERR_INVALID_QFACTOR;
    std::string host;
    L_INT rc = ResolvePath(pszFile, &host);
    if (rc != LSUCCESS) return rc;

    Image converted;
    const Image *out = img.get();
    // Channel order matters from 24 bits up. An RGB image is passed on unconverted only when it is
    // written at 24 bits by a saver that TakesRgb lists; at 32 bits it is converted to BGR.
    bool orderOk = img->order == ORDER_BGR || (bpp == 24 && TakesRgb(row->save));
    if (bpp != img->bpp || (bpp >= 24 && !orderOk)) {
        rc = ConvertImage(*img, bpp, ORDER_BGR, converted);
        if (rc != LSUCCESS) return rc;
        out = &converted;
    }
    struct stat st;
    // Page 2 or higher adds to an existing file of a multipage format. In other cases, including a
    // page number for a file that does not exist yet, a new file is written from scratch.
    bool append = row->multipage && page >= 2 && page < PAGE_QUERY_COUNT && ::stat(host.c_str(), &st) == 0;
    IMGFILEOPTIONS options = ThreadOptions();
    SaveRequest req{host, out, nFormat, nQuality, append, &options};
    return SaveReplacing(row->save, req);
}

// Collects everything in a local FileInfoOut first, so pInfo is left untouched when any step
// fails.
L_INT L_FileInfo(const char *pszFile, IMGFILEINFO *pInfo)
{
    L_INT page = TakePageNumber();
    if (!pInfo) return LERR_INVALID_PARAMETER;
    std::string host;
    L_INT rc = ResolvePath(pszFile, &host);
    if (rc != LSUCCESS) return rc;
    Identified id;
    uint64_t size = 0;
    rc = Identify(host, pszFile, id, &size);
    if (rc != LSUCCESS) return rc;
    FileInfoOut out;
    if (id.raw) {
        out.format = id.li.lFormat;
        out.width = id.li.lWidth;
        out.height = id.li.lHeight;
        out.bpp = id.li.lBitsPerPixel;
        out.xres = id.li.lXResolution;
        out.yres = id.li.lYResolution;
        out.headerSize = id.li.lOffset;
        out.compression = "Raw";
    } else {
        rc = id.decoder->info(host, LoadPage(page), out);
        if (rc == LERR_SUBTYPE_UNSUPPORTED && id.decoder->magickFallback) {
            id.decoder = &kMagickDecoder;
            // Cleared because the first codec may have filled in some fields before it gave up.
            out = FileInfoOut{};
            rc = id.decoder->info(host, LoadPage(page), out);
        }
        if (rc != LSUCCESS) return rc;
    }
    std::memset(pInfo, 0, sizeof *pInfo);
    pInfo->bFormat = BYTE(out.format);
    pInfo->lFormat = out.format;
    FormatName83(pszFile, pInfo->szName, sizeof pInfo->szName);
    pInfo->lWidth = out.width;
    pInfo->lHeight = out.height;
    pInfo->lBitsPerPixel = out.bpp;
    // The sizes are capped at 0x7FFFFFFF, since a larger value would not fit the signed 32-bit
    // range and could turn negative.
    pInfo->lSizeDisk = size > 0x7FFFFFFF ? 0x7FFFFFFF : LONG(size);
    // Computed in 64 bits so that a large page does not overflow before the cap. A depth of 0 is
    // counted as 1 bit.
    int64_t mem = int64_t(StrideFor(out.width, out.bpp ? out.bpp : 1)) * out.height;
    pInfo->lSizeMem = mem > 0x7FFFFFFF ? 0x7FFFFFFF : LONG(mem);
    std::strncpy(pInfo->szCompression, out.compression.c_str(), sizeof pInfo->szCompression - 1);
    pInfo->lTotalPages = out.pages;
    pInfo->lXResolution = out.xres;
    pInfo->lYResolution = out.yres;
    pInfo->lHeaderSize = out.headerSize;
    return LSUCCESS;
}

// Decodes the whole page first, then brings it to the requested depth and order, and only then
// touches pBitmap. ALLOCATE with STORE attaches a new image, STORE alone overwrites an existing
// one, and without STORE the rows go just to the callback.
L_INT L_LoadFile(const char *pszFile, IMGBITMAP *pBitmap, L_INT nBitsPerPixel, L_INT nOrder, L_UINT uFlags,
                 LOADFILECALLBACK pfnCallback, void *pUserData)
{
    L_INT page = TakePageNumber();
    if (!pBitmap) return LERR_INVALID_PARAMETER;
    if (nBitsPerPixel != 0 && !ValidDepth(nBitsPerPixel)) return LERR_INVALID_BITS;
    if (!(uFlags & LOADFILE_ALLOCATE) && (uFlags & LOADFILE_STORE) && !Lookup(pBitmap)) return LERR_INVALID_BITMAP;
    std::string host;
    L_INT rc = ResolvePath(pszFile, &host);
    if (rc != LSUCCESS) return rc;
    Identified id;
    uint64_t size = 0;
    rc = Identify(host, pszFile, id, &size);
    if (rc != LSUCCESS) return rc;
    auto decoded = std::make_unique<Image>();
    rc = id.raw ? LoadRawFax(host, id.li, *decoded) : id.decoder->load(host, LoadPage(page), *decoded);
    if (rc == LERR_SUBTYPE_UNSUPPORTED && !id.raw && id.decoder->magickFallback) {
        *decoded = Image{};
        rc = kMagickDecoder.load(host, LoadPage(page), *decoded);
    }
    if (rc != LSUCCESS) return rc;
    // Any value other than ORDER_BGR is treated as RGB.
    L_INT order = nOrder == ORDER_BGR ? ORDER_BGR : ORDER_RGB;
    L_INT bpp = nBitsPerPixel ? nBitsPerPixel : decoded->bpp;
    // When just the channel order differs at 24 bits, the swap happens in place and spares a
    // second full image.
    if (bpp == 24 && decoded->bpp == 24 && order != decoded->order) {
        SwapRedBlue(*decoded);
    } else if (bpp != decoded->bpp || (bpp >= 24 && order != decoded->order)) {
        auto conv = std::make_unique<Image>();
        rc = ConvertImage(*decoded, bpp, order, *conv);
        if (rc != LSUCCESS) return rc;
        decoded = std::move(conv);
    }
    decoded->order = bpp >= 24 ? order : decoded->order;
    if (uFlags & LOADFILE_ALLOCATE) {
        // These two settings outlive the reset of the record; everything else in it is cleared.
        LONG method = pBitmap->lDitheringMethod;
        BYTE flags2 = pBitmap->bFlags2 & BMF2_VIEWER16;
        std::memset(pBitmap, 0, sizeof *pBitmap);
        pBitmap->lDitheringMethod = method;
        pBitmap->bFlags2 = flags2;
        if (!(uFlags & LOADFILE_STORE)) {
            return DeliverBands(pBitmap, *decoded, pfnCallback, pUserData);
        }
        // Taken before the move, which leaves decoded empty; the bands are delivered from this
        // pointer.
        Image *raw = decoded.get();
        rc = Attach(pBitmap, std::move(decoded));
        if (rc != LSUCCESS) return rc;
        rc = DeliverBands(pBitmap, *raw, pfnCallback, pUserData);
        // A callback that stops the load also undoes the attach, so the caller does not keep a
        // bitmap from a failed call.
        if (rc != LSUCCESS) Release(pBitmap);
        return rc;
    }
    if (uFlags & LOADFILE_STORE) {
        auto target = Lookup(pBitmap);
        if (!target) return LERR_INVALID_BITMAP;
        // The existing bitmap must match in size and depth after conversion. Loading a 1-bit page
        // with a depth of 0 into a 24-bit bitmap therefore fails with LERR_INVALID_SIZE.
        if (target->width != decoded->width || target->height != decoded->height || target->bpp != decoded->bpp)
            return LERR_INVALID_SIZE;
        *target = std::move(*decoded);
        SyncRecord(pBitmap, *target);
        return DeliverBands(pBitmap, *target, pfnCallback, pUserData);
    }
    return DeliverBands(pBitmap, *decoded, pfnCallback, pUserData);
}
