// Extended attributes as user xattrs: EA "NAME" is "user.NAME" (upper case,
// as OS/2 keeps EA names), the value stored byte for byte.
#include "dos/internal.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <sys/xattr.h>
#include <vector>

namespace dos {
namespace {

// Four bytes of offset, one of flags, one of name length, two of value length. The name, a zero
// byte and the value follow.
constexpr size_t kFeaHeader = 8;  // oNextEntryOffset, fEA, cbName, cbValue
constexpr size_t kGeaHeader = 5;  // oNextEntryOffset, cbName

// The name is taken by count, so it needs no terminating zero. Any change here must suit both
// QueryEas and SetEas, or stored values are no longer found.
std::string XattrName(const char *name, size_t len)
{
    std::string s = "user.";
    for (size_t i = 0; i < len; ++i)
        s += (char)std::toupper((unsigned char)name[i]);
    return s;
}

// A valid descriptor takes precedence and the path serves only when fd is negative. With cb 0 the
// call returns just the size of the value.
ssize_t GetX(const std::string &host, int fd, const std::string &name, void *buf, size_t cb)
{
    return fd >= 0 ? ::fgetxattr(fd, name.c_str(), buf, cb) : ::getxattr(host.c_str(), name.c_str(), buf, cb);
}

int SetX(const std::string &host, int fd, const std::string &name, const void *v, size_t cb)
{
    return fd >= 0 ? ::fsetxattr(fd, name.c_str(), v, cb, 0) : ::setxattr(host.c_str(), name.c_str(), v, cb, 0);
}

int RemoveX(const std::string &host, int fd, const std::string &name)
{
    return fd >= 0 ? ::fremovexattr(fd, name.c_str()) : ::removexattr(host.c_str(), name.c_str());
}

size_t Align4(size_t n) { return (n + 3) & ~(size_t)3; }

ULONG ReadU32(const BYTE *p)
{
    // Copied bytewise because a caller's list may place this field at an unaligned address.
    ULONG v;
    std::memcpy(&v, p, 4);
    return v;
}

void WriteU32(BYTE *p, ULONG v) { std::memcpy(p, &v, 4); }

}  // namespace

// Walks the GEA2 list of wanted names and writes one FEA2 entry for each into the caller's buffer.
// A name that has no value still gets an entry, with cbValue 0. Both lists start with their own
// total length, and that of the FEA2 list is read as the buffer's capacity before it is
// overwritten with the used size.
APIRET QueryEas(const std::string &host, int fd, EAOP2 *eaop)
{
    if (!eaop || !eaop->fpGEA2List || !eaop->fpFEA2List)
        return ERROR_INVALID_PARAMETER;
    const BYTE *gea = (const BYTE *)eaop->fpGEA2List;
    BYTE *fea = (BYTE *)eaop->fpFEA2List;
    ULONG geaSize = ReadU32(gea);
    ULONG capacity = ReadU32(fea);
    if (capacity < 4)
        return ERROR_BUFFER_OVERFLOW;

    size_t in = 4, out = 4, lastOut = 0;
    bool first = true;
    while (geaSize >= 4 + kGeaHeader && in + kGeaHeader <= geaSize) {
        ULONG next = ReadU32(gea + in);
        BYTE cbName = gea[in + 4];
        // Checked before the name is touched; oError tells the caller the offset of the bad entry.
        if (in + kGeaHeader + cbName > geaSize) {
            eaop->oError = (ULONG)in;
            return ERROR_EA_LIST_INCONSISTENT;
        }
        const char *name = (const char *)gea + in + kGeaHeader;
        std::vector<BYTE> value;
        if (host.empty() && fd < 0) {
            // a device: no attributes
        } else {
            std::string xname = XattrName(name, cbName);
            ssize_t n = GetX(host, fd, xname, nullptr, 0);
            // The first call gave the size. The value may change before the second, so the vector
            // is cut to what was really read, or emptied if that read fails.
            if (n > 0) {
                value.resize((size_t)n);
                n = GetX(host, fd, xname, value.data(), value.size());
                value.resize(n > 0 ? (size_t)n : 0);
            } else if (n < 0 && errno != ENODATA && errno != ENOTSUP) {
                return ApiretFromErrno(errno);
            }
        }
        // cbValue is a 16-bit field and could not express a longer value.
        if (value.size() > 0xFFFF)
            return ERROR_EAS_DIDNT_FIT;
        // A 4-letter name with a 2-byte value takes 8 + 4 + 1 + 2 = 15 bytes. Placed at 4 it ends
        // at 19, the next entry starts at 20, and the first one's oNextEntryOffset becomes 16.
        size_t entry = kFeaHeader + cbName + 1 + value.size();
        if (!first)
            out = Align4(out);
        if (out + entry > capacity)
            return ERROR_BUFFER_OVERFLOW;
        // The previous entry is linked only once this one is known to fit; until then its offset
        // stays 0, which marks the end of the list.
        if (!first)
            WriteU32(fea + lastOut, (ULONG)(out - lastOut));
        WriteU32(fea + out, 0);
        fea[out + 4] = 0;
        fea[out + 5] = cbName;
        USHORT cbValue = (USHORT)value.size();
        std::memcpy(fea + out + 6, &cbValue, 2);
        std::memcpy(fea + out + kFeaHeader, name, cbName);
        fea[out + kFeaHeader + cbName] = 0;
        if (!value.empty())
            std::memcpy(fea + out + kFeaHeader + cbName + 1, value.data(), value.size());
        lastOut = out;
        out += entry;
        first = false;
        if (next == 0)
            break;
        in += next;
    }
    WriteU32(fea, (ULONG)out);
    return NO_ERROR;
}

// Applies the FEA2 entries one after another, so those before a failing entry remain applied. An
// entry with cbValue 0 deletes the attribute.
APIRET SetEas(const std::string &host, int fd, const EAOP2 *eaop)
{
    if (!eaop || !eaop->fpFEA2List)
        return ERROR_INVALID_PARAMETER;
    const BYTE *fea = (const BYTE *)eaop->fpFEA2List;
    ULONG size = ReadU32(fea);
    size_t at = 4;
    while (size >= 4 + kFeaHeader && at + kFeaHeader <= size) {
        ULONG next = ReadU32(fea + at);
        BYTE cbName = fea[at + 5];
        USHORT cbValue;
        std::memcpy(&cbValue, fea + at + 6, 2);
        if (at + kFeaHeader + cbName + 1 + cbValue > size)
            return ERROR_EA_LIST_INCONSISTENT;
        if (cbName == 0)
            return ERROR_INVALID_EA_NAME;
        std::string xname = XattrName((const char *)fea + at + kFeaHeader, cbName);
        const BYTE *value = fea + at + kFeaHeader + cbName + 1;
        int r = cbValue ? SetX(host, fd, xname, value, cbValue) : RemoveX(host, fd, xname);
        // Deleting an attribute that is not there counts as success.
        if (r != 0 && !(cbValue == 0 && errno == ENODATA))
            return errno == ENOTSUP ? ERROR_EAS_NOT_SUPPORTED : ApiretFromErrno(errno);
        if (next == 0)
            break;
        at += next;
    }
    return NO_ERROR;
}

// Copies every "user." xattr, which includes the attribute bits that fileinfo.cpp keeps under such
// a name. A failed write does not stop the loop; the first such error is returned at the end.
APIRET CopyEas(int srcFd, int dstFd, bool *hadEas)
{
    *hadEas = false;
    ssize_t n = ::flistxattr(srcFd, nullptr, 0);
    if (n <= 0)
        return NO_ERROR;
    std::vector<char> names((size_t)n);
    n = ::flistxattr(srcFd, names.data(), names.size());
    if (n <= 0)
        return NO_ERROR;
    APIRET result = NO_ERROR;
    // The names come back as one block of zero-terminated strings, hence the step of length plus
    // one.
    for (size_t i = 0; i < (size_t)n; i += std::strlen(names.data() + i) + 1) {
        const char *name = names.data() + i;
        if (std::strncmp(name, "user.", 5) != 0)
            continue;
        *hadEas = true;
        ssize_t len = ::fgetxattr(srcFd, name, nullptr, 0);
        if (len < 0)
            continue;
        std::vector<char> value((size_t)len);
        len = ::fgetxattr(srcFd, name, value.data(), value.size());
        if (len < 0)
            continue;
        if (::fsetxattr(dstFd, name, value.data(), (size_t)len, 0) != 0 && !result)
            result = errno == ENOTSUP ? ERROR_EAS_NOT_SUPPORTED : ApiretFromErrno(errno);
    }
    return result;
}

}  // namespace dos
