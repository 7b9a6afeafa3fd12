// PCL 5 raster page files.
#include "copier/pclwrite.h"

#include "copier/copier.h"
#include "copier/messages.h"
#include "copier/printers.h"
#include "dos/dos.h"

#include "copier/errors.h"
#include "copier/scan.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Turns a scanned bitmap into PCL 5 raster pages, choosing for each non-blank row the cheapest of
// up to three encodings. WritePclPage opens the file, reads rows through GetOutputRow and hands
// them to WritePclRasterRow, which opens a page on its first row, has PutRow encode, and closes
// the page after the announced row count or on PCL_ENDPAGE. The page in progress lives in the
// single global enc, so it must be closed or dropped before another begins. WritePclPageHeader
// writes straight to the file while rows gather in a batch, so the header has to come first.
static_assert(std::endian::native == std::endian::little, "the word scans read bytes low first");

namespace {

// Multiplying a byte by this repeats it in all eight positions: 0x41 becomes 0x4141414141414141.
const uint64_t kOnes = 0x0101010101010101ull;
const uint64_t kHighs = 0x8080808080808080ull;

inline uint64_t Load64(const BYTE *p)
{
    // memcpy allows an address of any alignment; 8 bytes must be readable there.
    uint64_t v;
    memcpy(&v, p, 8);
    return v;
}

// Bit 7 of each byte that is zero in v; exact for the lowest such byte.
inline uint64_t ZeroBytes(uint64_t v)
{
    // The subtraction borrows out of a zero byte, so a 0x01 byte just above one is marked as well.
    // Callers therefore use the lowest mark alone.
    return (v - kOnes) & ~v & kHighs;
}

APIRET WriteAll(HFILE hf, const void *pv, ULONG cb)
{
    ULONG cbDone = 0;
    APIRET rc = DosWrite(hf, pv, cb, &cbDone);
    // DosWrite can report success after writing less than asked when the disk is full; that
    // becomes an error here.
    if (rc == NO_ERROR && cbDone != cb)
        rc = ERROR_DISK_FULL;
    return rc;
}

PBYTE PutNumber(PBYTE p, ULONG v)
{
    // A 32-bit value has at most 10 digits. They are produced last digit first and copied out
    // backwards; the do loop makes 0 come out as "0".
    CHAR ach[12];
    int i = 0;
    do {
        ach[i++] = (CHAR)('0' + v % 10);
        v /= 10;
    } while (v);
    while (i)
        *p++ = (BYTE)ach[--i];
    return p;
}

PBYTE PutText(PBYTE p, const char *psz)
{
    size_t cb = strlen(psz);
    memcpy(p, psz, cb);
    return p + cb;
}

// Bytes up to and including the last non-zero one.
ULONG SignificantBytes(const BYTE *p, ULONG cb)
{
    // Works back from the end, eight bytes at a time while they are all zero. 00 41 00 00 gives 2,
    // and a blank row gives 0.
    while (cb >= 8 && Load64(p + cb - 8) == 0)
        cb -= 8;
    while (cb > 0 && p[cb - 1] == 0)
        cb--;
    return cb;
}

// First i >= from where three equal bytes start, or n.
ULONG FindRepeat(const BYTE *p, ULONG from, ULONG n)
{
    ULONG i = from;
#ifdef __SSE2__
    // The third load reads up to p[i + 17], hence the bound of 18. Bit k of the mask stands for
    // three equal bytes from i + k, so its lowest set bit is the first repeat.
    for (; i + 18 <= n; i += 16) {
        __m128i a = _mm_loadu_si128((const __m128i *)(p + i));
        __m128i b = _mm_loadu_si128((const __m128i *)(p + i + 1));
        __m128i c = _mm_loadu_si128((const __m128i *)(p + i + 2));
        int mask = _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, b), _mm_cmpeq_epi8(b, c)));
        if (mask)
            return i + (ULONG)std::countr_zero((unsigned)mask);
    }
#endif
    for (; i + 10 <= n; i += 8) {
        uint64_t a = Load64(p + i), b = Load64(p + i + 1), c = Load64(p + i + 2);
        // A byte of this value is zero where all three loads agree. The mark sits in bit 7 of that
        // byte, so bit 23 shifted right by 3 gives byte 2.
        uint64_t z = ZeroBytes((a ^ b) | (b ^ c));
        if (z)
            return i + (std::countr_zero(z) >> 3);
    }
    for (; i + 2 < n; i++)
        if (p[i] == p[i + 1] && p[i + 1] == p[i + 2])
            return i;
    return n;
}

// End of the run of p[from]'s value that starts at from.
ULONG RunEnd(const BYTE *p, ULONG from, ULONG n)
{
    // from must be below n. XOR with the repeated byte leaves zeros while the run lasts, and the
    // lowest set bit falls in the first byte that differs.
    uint64_t pattern = p[from] * kOnes;
    ULONG i = from + 1;
    for (; i + 8 <= n; i += 8) {
        uint64_t x = Load64(p + i) ^ pattern;
        if (x)
            return i + (std::countr_zero(x) >> 3);
    }
    while (i < n && p[i] == p[from])
        i++;
    return i;
}

// pbLimit: end of the readable input.  The output always has 16 bytes of
// room past what it will hold (PCL_ENCODEROOM), so a short literal may be
// copied as one 16-byte block.
PBYTE PutLiteral(PBYTE o, const BYTE *p, ULONG cb, const BYTE *pbLimit)
{
    // With cb 0 the unsigned subtraction wraps, the test fails and nothing is written below. The
    // copy takes 16 bytes whatever cb is; the surplus is overwritten by the next output or lies
    // past the returned end.
    if (cb - 1 < 16 && p + 16 <= pbLimit) {   // 1 to 16 bytes
        *o++ = (BYTE)(cb - 1);
        memcpy(o, p, 16);
        return o + cb;
    }
    // A count byte of 127 announces 128 literal bytes, the most one command can hold. 300 bytes go
    // out as 128, 128 and 44.
    for (; cb >= 128; cb -= 128, p += 128) {
        *o++ = 127;
        memcpy(o, p, 128);
        o += 128;
    }
    if (cb) {
        *o++ = (BYTE)(cb - 1);
        memcpy(o, p, cb);
        o += cb;
    }
    return o;
}

// Bit k set when byte k of row and seed differ, for cb <= 64 bytes.
uint64_t DifferMask(const BYTE *pbSeed, const BYTE *pbRow, ULONG cb)
{
    uint64_t mask = 0;
    ULONG i = 0;
#ifdef __SSE2__
    for (; i + 16 <= cb; i += 16) {
        __m128i eq = _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i *)(pbSeed + i)),
                                    _mm_loadu_si128((const __m128i *)(pbRow + i)));
        // The compare marks equal bytes, so its mask is inverted and cut to the 16 lanes before it
        // moves into place.
        mask |= (uint64_t)(~(unsigned)_mm_movemask_epi8(eq) & 0xFFFFu) << i;
    }
#endif
    for (; i < cb; i++)
        mask |= (uint64_t)(pbSeed[i] != pbRow[i]) << i;
    return mask;
}

// Row bytes iStart to iEnd as delta commands of up to 8 bytes; the output
// has the encoders' slack, so whole 8-byte blocks are copied where the row
// allows it.
PBYTE PutReplacement(PBYTE o, ULONG ulOffset, const BYTE *pbRow, ULONG iStart, ULONG iEnd, ULONG cbWidth)
{
    // The command byte holds the count less one in its top three bits and the offset in the lower
    // five. Ten bytes at offset 3 become 0xE3 with 8 bytes, then 0x20 with 2; the second offset is
    // 0 because it follows on directly.
    for (ULONG i = iStart; i < iEnd;) {
        ULONG k = std::min<ULONG>(iEnd - i, 8);
        *o++ = (BYTE)(((k - 1) << 5) | std::min<ULONG>(ulOffset, 31));
        // 31 in the offset field announces further offset bytes, and a byte of 255 announces yet
        // another. Offset 31 adds a 0, and offset 300 adds 255 and 14.
        if (ulOffset >= 31) {
            ULONG e = ulOffset - 31;
            for (; e >= 255; e -= 255)
                *o++ = 255;
            *o++ = (BYTE)e;
        }
        // Near the row's end a full block would read past the row, so exactly k bytes are copied
        // there.
        if (i + 8 <= cbWidth)
            memcpy(o, pbRow + i, 8);
        else
            memcpy(o, pbRow + i, k);
        o += k;
        i += k;
        ulOffset = 0;
    }
    return o;
}

// Equal to no method number in use, so the first encoded row of a page states its method.
enum { METHOD_NONE = -1 };

// One page at a time; cRowsDone 0 = no page open.
struct PCLENCODER {
    ULONG cRowsDone;
    ULONG cRows;
    ULONG cbWidth;
    HFILE hf;
    // Blank rows not yet written; PutRow turns them into one skip command before the next row with
    // data.
    ULONG cBlank;
    int iPrevMethod;
    BOOL fDelta;     // method 3 is tried (300 dpi or less)
    PBYTE pbBlock;   // one allocation for the buffers below
    PBYTE pbSeed;
    PBYTE pbPack;
    PBYTE pbDelta;
    PBYTE pbOut;     // rows gather here; written when full and at the page end
    ULONG cbOut;
    ULONG cbOutRoom;
};
PCLENCODER enc;

const ULONG kOutBatch = 256 * 1024;

void FreePage()
{
    // Zeroing the block also marks the page as closed and discards rows still in the batch. With
    // no page open this does no harm, since free accepts a null pointer.
    free(enc.pbBlock);
    memset(&enc, 0, sizeof enc);
}

APIRET FlushOut()
{
    APIRET rc = enc.cbOut ? WriteAll(enc.hf, enc.pbOut, enc.cbOut) : NO_ERROR;
    // The batch is emptied even after a failed write, so the same bytes are not sent again.
    enc.cbOut = 0;
    return rc;
}

// Room for cb more bytes in the batch.
APIRET MakeRoom(ULONG cb)
{
    // The flush makes enough room because OpenPage sizes the batch for the largest request PutRow
    // makes.
    return enc.cbOut + cb > enc.cbOutRoom ? FlushOut() : NO_ERROR;
}

APIRET OpenPage(const PCLRASTER *pd)
{
    // Dots are rounded up to whole bytes: 2550 dots take 319.
    ULONG cbWidth = ((ULONG)pd->cxWidth + 7) / 8;
    ULONG cbWork = PCL_ENCODEROOM(cbWidth);
    ULONG cbOutRoom = std::max(kOutBatch, 2 * cbWork + 64);
    // calloc matters for the seed row: the first delta row is encoded against zeros, which is also
    // what the printer starts from.
    PBYTE pb = (PBYTE)calloc(1, (size_t)cbWidth + 2 * cbWork + cbOutRoom);
    if (!pb)
        return ERROR_NOT_ENOUGH_MEMORY;
    enc.cRows = (ULONG)pd->cRows;
    enc.cbWidth = cbWidth;
    enc.hf = pd->hf;
    enc.cBlank = 0;
    enc.iPrevMethod = METHOD_NONE;
    enc.fDelta = pd->lRes <= 300;
    enc.pbBlock = pb;
    enc.pbSeed = pb;
    enc.pbPack = pb + cbWidth;
    enc.pbDelta = enc.pbPack + cbWork;
    enc.pbOut = enc.pbDelta + cbWork;
    enc.cbOutRoom = cbOutRoom;
    PBYTE p = enc.pbOut;
    // Saves the cursor, moves to x and y, then sets resolution, raster height and width and starts
    // raster graphics at the cursor. A lower-case letter keeps the escape sequence open for the
    // next value; the capital ends it.
    p = PutText(p, "\x1B&f0S\x1B*p");
    p = PutNumber(p, (ULONG)pd->x);
    *p++ = 'x';
    p = PutNumber(p, (ULONG)pd->y);
    p = PutText(p, "Y\x1B*t");
    p = PutNumber(p, (ULONG)pd->lRes);
    p = PutText(p, "R\x1B*r0f");
    p = PutNumber(p, (ULONG)pd->cRows);
    *p++ = 't';
    p = PutNumber(p, (ULONG)pd->cxWidth);
    p = PutText(p, "s1A");
    enc.cbOut = (ULONG)(p - enc.pbOut);
    return NO_ERROR;
}

APIRET PutRow(const BYTE *pbRow)
{
    ULONG n = SignificantBytes(pbRow, enc.cbWidth);
    if (n == 0) {
        enc.cBlank++;
        return NO_ERROR;
    }
    // The request covers the worst encoded row and its commands. The output pointer has to be
    // taken afterwards, because a flush moves the batch back to its start.
    APIRET rc = MakeRoom(2 * PCL_ENCODEROOM(enc.cbWidth) + 64);
    if (rc)
        return rc;
    PBYTE p = enc.pbOut + enc.cbOut;
    if (enc.cBlank) {
        p = PutText(p, "\x1B*b");
        p = PutNumber(p, enc.cBlank);
        *p++ = 'Y';
        enc.cBlank = 0;
    }
    // Indexed by method number; entry 1 is never set or read. Methods 0 and 2 may leave out
    // trailing zeros, which the printer fills in, but delta needs the full width because such
    // zeros may have to replace seed bytes.
    ULONG acb[4];
    acb[0] = n;
    acb[2] = EncodePackBits(enc.pbPack, pbRow, n);
    acb[3] = enc.fDelta ? EncodeDeltaRow(enc.pbDelta, enc.pbSeed, pbRow, enc.cbWidth) : 0;
    auto cost = [&](int m) -> ULONG {
        if (m == 3 && !enc.fDelta)
            return 0xFFFFFFFFu;
        // A change of method costs two more bytes, the digit and the m. With method 2 in force at
        // 100 bytes, a delta row of 99 costs 101 and loses.
        return acb[m] + (m == enc.iPrevMethod ? 0 : 2);
    };
    int m;
    if (cost(0) < cost(2))
        m = cost(3) < cost(0) ? 3 : 0;
    else
        m = cost(3) < cost(2) ? 3 : 2;
    p = PutText(p, "\x1B*b");
    if (m != enc.iPrevMethod) {
        *p++ = (BYTE)('0' + m);
        *p++ = 'm';
    }
    // The length may be 0: a delta row equal to the seed needs no data, and the printer repeats
    // the row before it.
    p = PutNumber(p, acb[m]);
    *p++ = 'W';
    const BYTE *pbData = m == 0 ? pbRow : m == 2 ? enc.pbPack : enc.pbDelta;
    memcpy(p, pbData, acb[m]);
    p += acb[m];
    enc.iPrevMethod = m;
    enc.cbOut = (ULONG)(p - enc.pbOut);
    return NO_ERROR;
}

APIRET ClosePage()
{
    APIRET rc = MakeRoom(16);
    if (rc == NO_ERROR) {
        // Ends the raster, restores the saved cursor and ejects the page, 10 bytes in all. Blank
        // rows still counted in cBlank are not written, as nothing follows them.
        PBYTE p = PutText(enc.pbOut + enc.cbOut, "\x1B*rB\x1B&f1S\f");
        enc.cbOut = (ULONG)(p - enc.pbOut);
        rc = FlushOut();
    }
    FreePage();
    return rc;
}

}  // namespace

// Runs of three or more equal bytes become repeats and the rest literals; a pair stays literal
// because a separate repeat would save nothing. 41 41 41 42 becomes FE 41 00 42, and n of 0 writes
// nothing.
ULONG EncodePackBits(PBYTE pbOut, const BYTE *pbIn, ULONG n)
{
    PBYTE o = pbOut;
    ULONG iLiteral = 0;  // start of the literal material not yet written
    ULONG i = 0;
    while (i < n) {
        ULONG iRun = FindRepeat(pbIn, i, n);
        if (iRun == n)
            break;
        o = PutLiteral(o, pbIn + iLiteral, iRun - iLiteral, pbIn + n);
        ULONG iEnd = RunEnd(pbIn, iRun, n);
        ULONG cRepeat = iEnd - iRun;
        BYTE b = pbIn[iRun];
        // 0x81 means 128 repeats, since the decoder takes 257 less the count byte. The same rule
        // gives 0xFE for 3. A run of 130 becomes 0x81 and then 0xFF.
        for (; cRepeat >= 128; cRepeat -= 128) {
            *o++ = 0x81;
            *o++ = b;
        }
        if (cRepeat >= 2) {
            *o++ = (BYTE)((1 - cRepeat) & 0xFF);
            *o++ = b;
            iLiteral = iEnd;
        } else {
            // A single byte left over from 128-byte repeats joins the literals.
            iLiteral = iEnd - cRepeat;
        }
        i = iEnd;
    }
    o = PutLiteral(o, pbIn + iLiteral, n - iLiteral, pbIn + n);
    return (ULONG)(o - pbOut);
}

// Writes just the stretches where the row differs from the seed, each with its distance from the
// end of the one before. Against a seed of four zeros, 00 41 42 00 becomes 21 41 42; equal rows
// give 0 bytes.
ULONG EncodeDeltaRow(PBYTE pbOut, const BYTE *pbSeed, const BYTE *pbRow, ULONG cbWidth)
{
    PBYTE o = pbOut;
    ULONG iLast = 0;            // end of the previous replacement run
    const ULONG kNone = 0xFFFFFFFFu;
    ULONG iRun = kNone;         // start of the run being gathered
    for (ULONG ibBase = 0; ibBase < cbWidth; ibBase += 64) {
        ULONG cb = std::min<ULONG>(64, cbWidth - ibBase);
        uint64_t fDiffer = DifferMask(pbSeed + ibBase, pbRow + ibBase, cb);
        // Shifting a 64-bit value by 64 is undefined, so a full block is a case of its own. The
        // mask keeps the inverted bits past cb from passing for equal bytes.
        uint64_t fValid = cb == 64 ? ~0ull : (1ull << cb) - 1;
        ULONG bit = 0;
        while (bit < cb) {
            if (iRun == kNone) {
                uint64_t m = fDiffer >> bit;
                if (!m)
                    break;
                bit += (ULONG)std::countr_zero(m);
                iRun = ibBase + bit;
            } else {
                uint64_t m = (~fDiffer & fValid) >> bit;
                if (!m)
                    break;   // the run goes on into the next block
                bit += (ULONG)std::countr_zero(m);
                o = PutReplacement(o, iRun - iLast, pbRow, iRun, ibBase + bit, cbWidth);
                iLast = ibBase + bit;
                iRun = kNone;
            }
        }
    }
    // A run that reaches the end of the row met no equal byte to close it.
    if (iRun != kNone)
        o = PutReplacement(o, iRun - iLast, pbRow, iRun, cbWidth, cbWidth);
    return (ULONG)(o - pbOut);
}

APIRET WritePclPageHeader(HFILE hf, USHORT cCopies, BOOL fReset)
{
    BYTE ab[32];
    PBYTE p = ab;
    // The reset must come first, as it would undo the margins and the copy count. The longest
    // header is 21 bytes, well within the buffer.
    if (fReset) {
        DosBeep(1200, 750);
        p = PutText(p, "\x1B" "E");
    }
    p = PutText(p, "\x1B&l0E\x1B&a0L");
    if (fReset && cCopies > 1) {
        p = PutText(p, "\x1B&l");
        p = PutNumber(p, cCopies);
        *p++ = 'X';
    }
    return WriteAll(hf, ab, (ULONG)(p - ab));
}

// Returns the number of rows taken while the page stays open, 0 once it is closed, or
// PCL_ROWFAILED with the reason in pd->rc. Size, resolution, position and file are taken from the
// page's first row; later calls supply just pbRow.
LONG WritePclRasterRow(PCLRASTER *pd)
{
    pd->rc = NO_ERROR;
    if (pd->cxWidth == PCL_ENDPAGE) {
        // The last announced row has already closed its page, so a PCL_ENDPAGE after it does
        // nothing.
        if (enc.cRowsDone == 0)
            return 0;
        pd->rc = ClosePage();
        return pd->rc ? PCL_ROWFAILED : 0;
    }
    if (enc.cRowsDone == 0) {
        if (pd->cxWidth <= 0 || pd->cRows <= 0 || pd->lRes <= 0) {
            pd->rc = ERROR_INVALID_PARAMETER;
            return PCL_ROWFAILED;
        }
        pd->rc = OpenPage(pd);
        if (pd->rc)
            return PCL_ROWFAILED;
    }
    pd->rc = PutRow(pd->pbRow);
    if (pd->rc) {
        // Dropping the page makes the next row start a new one.
        FreePage();
        return PCL_ROWFAILED;
    }
    if (++enc.cRowsDone == enc.cRows) {
        pd->rc = ClosePage();
        return pd->rc ? PCL_ROWFAILED : 0;
    }
    // Blank rows are copied too. That matches the printer, whose seed row becomes zero when the
    // skip command is carried out.
    if (enc.fDelta)
        memcpy(enc.pbSeed, pd->pbRow, enc.cbWidth);
    return (LONG)enc.cRowsDone;
}

namespace {

void PostErrorNumber(USHORT usCode, ULONG ulValue)
{
    WinPostMsg(hwndMain, UM_JOBERROR, MPFROMSHORT(usCode), MPFROMLONG(ulValue));
}

const char *ReasonText(APIRET rc)
{
    switch (rc) {
    case ERROR_FILE_NOT_FOUND: return "File not found";
    case ERROR_PATH_NOT_FOUND: return "Path not found";
    case ERROR_ACCESS_DENIED: return "Access denied";
    case ERROR_SHARING_VIOLATION: return "File in use";
    case ERROR_DISK_FULL: return "Disk full";
    case ERROR_NOT_READY: return "Drive not ready";
    case ERROR_INVALID_DRIVE: return "Invalid drive";
    case ERROR_NOT_ENOUGH_MEMORY: return "Out of memory";
    default: return "Failed";
    }
}

// Output rows of a page: PCL raster has one resolution, so rows scanned at
// another vertical resolution are merged (OR, so thin lines survive) or
// repeated to the horizontal one.
ULONG OutputRows(const JOBATTR *pja)
{
    if (pja->usResY == pja->usResX || pja->usResX == 0 || pja->usResY == 0 || pja->cLines == 0)
        return pja->cLines;
    // Rounds to the nearest row in 64 bits: 1100 lines at 150 dpi down and 300 across give 2200.
    uint64_t c = ((uint64_t)pja->cLines * pja->usResX + pja->usResY / 2) / pja->usResY;
    return (ULONG)std::max<uint64_t>(c, 1);
}

// Reads output row j (scan rows merged or repeated) into pb.
BOOL GetOutputRow(const JOBATTR *pja, ULONG cOut, ULONG j, PBYTE pb, PBYTE pbMerge, ULONG cbRow,
                  L_INT *plResult)
{
    ULONG iFirst = j, iEnd = j + 1;
    if (cOut != pja->cLines) {
        // Scan rows iFirst up to but not including iEnd make up output row j. With 600 dpi down
        // and 300 across, row 5 merges 10 and 11; with 150 down it repeats row 2.
        iFirst = (ULONG)((uint64_t)j * pja->usResY / pja->usResX);
        iEnd = (ULONG)((uint64_t)(j + 1) * pja->usResY / pja->usResX);
        iFirst = std::min<ULONG>(iFirst, pja->cLines - 1u);
        // When rows are repeated the range can come out empty, so it is widened to one row, and it
        // never passes the last line.
        iEnd = std::clamp<ULONG>(iEnd, iFirst + 1, pja->cLines);
    }
    *plResult = L_GetBitmapRow(pScanBitmap, pb, (L_INT)iFirst, (L_INT)cbRow);
    if (*plResult < 0)
        return FALSE;
    for (ULONG i = iFirst + 1; i < iEnd; i++) {
        *plResult = L_GetBitmapRow(pScanBitmap, pbMerge, (L_INT)i, (L_INT)cbRow);
        if (*plResult < 0)
            return FALSE;
        for (ULONG k = 0; k < cbRow; k++)
            pb[k] |= pbMerge[k];
    }
    return TRUE;
}

}  // namespace

ULONG WritePclPage(JOBATTR *pja, PCSZ pszFile)
{
    // The job log printout follows the copy printer.
    snprintf(szPort, sizeof szPort, "%s", szCopyPort);
    const ULONG cbLine = pja->cbLine;
    const ULONG cbRow = std::min<ULONG>(pja->cbPixelLine, cbLine);
    // At full size and above the scanner's left edge is dropped.
    const ULONG cbShift = pja->usScaleX < 100 ? 0 : (ULONG)pja->usResX * 5 / 300;
    // The encoder reads cbLine bytes starting cbShift into the buffer, so the buffer extends that
    // much further. Bytes beyond the copied row stay zero from calloc. At 300 dpi the shift is 5
    // bytes, or 40 dots.
    const ULONG cbBuffer = cbLine + std::max<ULONG>(16, cbShift);
    PBYTE pbBuffer = (PBYTE)calloc(2, cbBuffer);
    if (!pbBuffer) {
        PostErrorNumber(ERR_ALLOC, 0);
        fAbort = 1;
        pja->fCancel = 1;
        return 1;
    }
    PBYTE pbMerge = pbBuffer + cbBuffer;
    CHAR szText[ERRORTEXT_SIZE];
    if (pScanBitmap)
        L_AccessBitmap(pScanBitmap);

    // A two-sided scan starts a new file even when appending is chosen.
    const BOOL fNew = pja->fTwoSidedScan || !pja->fAppend;
    const char *pszMode = fNew ? "wb" : "ab";
    HFILE hf = 0;
    ULONG ulAction = 0;
    APIRET rc = DosOpen(pszFile, &hf, &ulAction, 0, FILE_NORMAL,
                        OPEN_ACTION_CREATE_IF_NEW |
                            (fNew ? OPEN_ACTION_REPLACE_IF_EXISTS : OPEN_ACTION_OPEN_IF_EXISTS),
                        OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYWRITE | OPEN_FLAGS_SEQUENTIAL, nullptr);
    // Where this page begins: 0 in a new file, the old end in an appended one. A failed page is
    // cut off from here.
    ULONG ibPageStart = 0;
    if (rc == NO_ERROR && !fNew) {
        rc = DosSetFilePtr(hf, 0, FILE_END, &ibPageStart);
        if (rc)
            DosClose(hf);
    }
    if (rc) {
        snprintf(szText, sizeof szText,
                 "Couldn't open %s file with %s parameter; position 10; reason: %s", pszFile, pszMode,
                 ReasonText(rc));
        PostJobErrorText(ERR_FILEOPEN, szText);
        pja->fCancel = 1;
        if (pScanBitmap)
            L_ReleaseBitmap(pScanBitmap);
        free(pbBuffer);
        return 1;
    }

    const time_t tStart = time(nullptr);
    const ULONG cOut = OutputRows(pja);
    APIRET rcWrite = NO_ERROR;
    L_INT lGetResult = 0;
    BOOL fGetFailed = FALSE;
    if (!pja->fCancel && !fAbort) {
        PostJobTextMsg(UM_SAVINGFILE, pszFile, MPFROM2SHORT(0, 0));
        for (ULONG j = 0; j < cOut; j++) {
            if (!pScanBitmap || !GetOutputRow(pja, cOut, j, pbBuffer, pbMerge, cbRow, &lGetResult)) {
                fGetFailed = TRUE;
                break;
            }
            // The header waits until the first row has been read. Collated, two-sided and file
            // jobs get no reset or copy count; otherwise the printer is told to make the copies
            // itself.
            if (j == 0) {
                if (pja->fCollate || pja->fTwoSidedScan || pja->chOutput == JOBOUT_FILE)
                    rcWrite = WritePclPageHeader(hf, 1, FALSE);
                else
                    rcWrite = WritePclPageHeader(hf, pja->cCopies, TRUE);
                if (rcWrite)
                    break;
            }
            PCLRASTER d = {pbBuffer + cbShift, hf, (LONG)cOut, (LONG)(cbLine * 8), 0, 0, pja->usResX,
                           NO_ERROR};
            if (WritePclRasterRow(&d) == PCL_ROWFAILED) {
                rcWrite = d.rc;
                break;
            }
            if (pja->fCancel || fAbort) {
                // A cancelled page is closed in the regular way, so the file ends with a complete
                // page and this alone does not count as a failure.
                d.cxWidth = PCL_ENDPAGE;
                if (WritePclRasterRow(&d) == PCL_ROWFAILED)
                    rcWrite = d.rc;
                break;
            }
        }
    }
    // A page left open by a failure is dropped, never finished.
    PCLRASTER dEnd = {};
    if (rcWrite || fGetFailed) {
        FreePage();
    } else {
        // Does nothing when the last row has already closed the page or no row was written.
        dEnd.cxWidth = PCL_ENDPAGE;
        WritePclRasterRow(&dEnd);
    }

    ULONG ulResult = 0;
    if (rcWrite || fGetFailed) {
        // Take the broken page back out, so an appended file keeps its whole pages.
        DosSetFileSize(hf, ibPageStart);
        if (fGetFailed) {
            snprintf(szText, sizeof szText, "L_GetBitmapRow returned %d", (int)lGetResult);
            PostJobErrorText(ERR_IMAGELIB, szText);
        } else if (rcWrite == ERROR_NOT_ENOUGH_MEMORY) {
            // The encoder's buffers: as serious as the row buffer.
            PostErrorNumber(ERR_ALLOC, 0);
            fAbort = 1;
        } else {
            snprintf(szText, sizeof szText,
                     "Write error: %s file, return code = %lu (%s).  Position = 12.", pszFile,
                     (unsigned long)rcWrite, ReasonText(rcWrite));
            PostJobErrorText(ERR_FILECLOSE, szText);
        }
        pja->fCancel = 1;
        ulResult = 1;
    } else {
        // A page finished within the same second is reported as 1.
        ULONG cSeconds = (ULONG)std::max<time_t>(time(nullptr) - tStart, 1);
        if (pja->chOutput == JOBOUT_FILE)
            PostJobTextMsg(UM_SAVINGFILE, pszFile, MPFROM2SHORT(cSeconds, 0));
        else
            WinPostMsg(hwndMain, UM_PAGEPROCESSED, MPFROMLONG(cSeconds), MPFROMSHORT(pja->cPages));
    }

    if (pScanBitmap)
        L_ReleaseBitmap(pScanBitmap);
    rc = DosClose(hf);
    // An earlier failure has already been reported, so a close error on top of it is not posted.
    if (rc && !ulResult) {
        snprintf(szText, sizeof szText, "Close error: %s file, errno = %d.  Position = 13.",
                 pszFile, (int)rc);
        PostJobErrorText(ERR_FILECLOSE, szText);
        pja->fCancel = 1;
        ulResult = 1;
    }
    free(pbBuffer);
    return ulResult;
}
