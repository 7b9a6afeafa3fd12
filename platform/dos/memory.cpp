// Memory objects and the sub-allocator over them.
#include "dos/internal.h"

#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <sys/mman.h>

namespace dos {
namespace {

// Hands out page-backed memory objects and runs 8-byte-granular heaps inside them. Allocate maps a
// block and records it in g_blocks; DosSubSetMem then places a Heap over part of a block, from
// which DosSubAllocMem and DosSubFreeMem serve pieces. g_memMutex guards both maps, and each Heap
// has its own mutex for its lists. Where both are needed, g_memMutex is taken first. Freeing a
// block also discards the heaps that start inside it.
constexpr size_t kPage = 4096;

struct Block {
    size_t size;  // whole pages
    ULONG flags;
    bool shared;
    std::string name;
};

// One sub-allocated heap.  Its bookkeeping lives outside the block, so a
// stray write into the block cannot corrupt the free list.
struct Heap {
    std::mutex m;
    uintptr_t base = 0;
    // Changed only with both g_memMutex and m held, so holding either one is enough to read it.
    size_t size = 0;
    std::map<size_t, size_t> freeList;  // offset -> length
    std::map<size_t, size_t> used;      // offset -> length

    // Returns a range to the free list, merging it with neighbours so that no two free ranges
    // touch. With {0:16, 32:8}, adding 16 bytes at 16 first absorbs the range at 32, then extends
    // the one at 0, leaving {0:40}. The caller holds m once the heap is visible to others.
    void AddFree(size_t off, size_t len)
    {
        auto next = freeList.lower_bound(off);
        if (next != freeList.end() && off + len == next->first) {
            len += next->second;
            next = freeList.erase(next);
        }
        if (next != freeList.begin()) {
            auto prev = std::prev(next);
            if (prev->first + prev->second == off) {
                prev->second += len;
                return;
            }
        }
        freeList.emplace(off, len);
    }
};

std::mutex g_memMutex;
std::map<uintptr_t, Block> g_blocks;
std::map<uintptr_t, std::shared_ptr<Heap>> g_heaps;

// The block that holds address p; g_blocks.end() when none.  Caller locks.
std::map<uintptr_t, Block>::iterator BlockOf(uintptr_t p)
{
    // upper_bound finds the first block above p, so only the one before it can contain p. The end
    // is exclusive: a 0x1000-byte block at 0x10000 does not hold 0x11000.
    auto it = g_blocks.upper_bound(p);
    if (it == g_blocks.begin())
        return g_blocks.end();
    --it;
    return p < it->first + it->second.size ? it : g_blocks.end();
}

// Returns a counted reference, so the bookkeeping survives if the heap is unset after g_memMutex
// is released. The caller then locks the heap's own mutex.
std::shared_ptr<Heap> HeapAt(PVOID base)
{
    std::lock_guard<std::mutex> lock(g_memMutex);
    auto it = g_heaps.find((uintptr_t)base);
    return it == g_heaps.end() ? nullptr : it->second;
}

APIRET Allocate(PPVOID ppb, ULONG cb, ULONG flag, bool shared, PCSZ name)
{
    if (!ppb || cb == 0 || !(flag & fPERM))
        return ERROR_INVALID_PARAMETER;
    std::string nm;
    if (name) {
        nm = name;
        for (char &c : nm)
            c = (char)std::toupper((unsigned char)c);
        if (nm.rfind("\\SHAREMEM\\", 0) != 0)
            return ERROR_INVALID_NAME;
    }
    // Rounds up to whole pages: 5000 bytes become 8192.
    size_t size = ((size_t)cb + kPage - 1) / kPage * kPage;
    // Execute permission is accepted but not granted: nothing runs code
    // from these objects.
    int prot = (flag & (PAG_READ | PAG_WRITE)) == PAG_READ ? PROT_READ : PROT_READ | PROT_WRITE;
    // With neither read nor write requested, as for execute alone, the choice above would be
    // read-write; this narrows it to read.
    if (!(flag & (PAG_READ | PAG_WRITE)))
        prot = PROT_READ;
    std::lock_guard<std::mutex> lock(g_memMutex);
    // Names were upper-cased, so they clash regardless of case. The check and the insertion share
    // one lock, so two callers cannot both claim a name.
    if (!nm.empty())
        for (auto &[b, blk] : g_blocks)
            if (blk.name == nm)
                return ERROR_ALREADY_EXISTS;
    void *p = ::mmap(nullptr, size, prot, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return ERROR_NOT_ENOUGH_MEMORY;
    g_blocks[(uintptr_t)p] = Block{size, flag, shared, nm};
    *ppb = p;
    return NO_ERROR;
}

size_t Round8(size_t n) { return (n + 7) & ~(size_t)7; }

}  // namespace
}  // namespace dos

APIRET DosAllocMem(PPVOID ppb, ULONG cb, ULONG flag)
{
    DOS_INJECT("DosAllocMem");
    return dos::Allocate(ppb, cb, flag, false, nullptr);
}

APIRET DosAllocSharedMem(PPVOID ppb, PCSZ pszName, ULONG cb, ULONG flag)
{
    DOS_INJECT("DosAllocSharedMem");
    return dos::Allocate(ppb, cb, flag, true, pszName);
}

APIRET DosFreeMem(PVOID pb)
{
    DOS_INJECT("DosFreeMem");
    std::lock_guard<std::mutex> lock(dos::g_memMutex);
    // Only the exact start of a block is accepted; an address inside one is refused.
    auto it = dos::g_blocks.find((uintptr_t)pb);
    if (it == dos::g_blocks.end())
        return ERROR_INVALID_ADDRESS;
    uintptr_t base = it->first, end = base + it->second.size;
    // Heaps starting within the block go first, since their base addresses would otherwise refer
    // to unmapped memory.
    for (auto h = dos::g_heaps.lower_bound(base); h != dos::g_heaps.end() && h->first < end;)
        h = dos::g_heaps.erase(h);
    ::munmap(pb, it->second.size);
    dos::g_blocks.erase(it);
    return NO_ERROR;
}

APIRET DosQueryMem(PVOID pb, PULONG pcb, PULONG pFlag)
{
    DOS_INJECT("DosQueryMem");
    if (!pcb || !pFlag)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> lock(dos::g_memMutex);
    auto it = dos::BlockOf((uintptr_t)pb);
    if (it == dos::g_blocks.end())
        return ERROR_INVALID_ADDRESS;
    // *pcb is a limit on input and the length found on output. Asking for 10000 bytes from 4096
    // into an 8192-byte block returns 4096.
    size_t left = it->first + it->second.size - (uintptr_t)pb;
    if (*pcb < left)
        left = *pcb;
    *pcb = (ULONG)left;
    ULONG f = (it->second.flags & fPERM) | PAG_COMMIT;
    if ((uintptr_t)pb == it->first)
        f |= PAG_BASE;
    if (it->second.shared)
        f |= PAG_SHARED;
    *pFlag = f;
    return NO_ERROR;
}

APIRET DosSubSetMem(PVOID pbBase, ULONG flag, ULONG cb)
{
    DOS_INJECT("DosSubSetMem");
    if (flag & ~(ULONG)(DOSSUB_INIT | DOSSUB_GROW | DOSSUB_SPARSE_OBJ | DOSSUB_SERIALIZE))
        return ERROR_DOSSUB_BADFLAG;
    std::lock_guard<std::mutex> lock(dos::g_memMutex);
    uintptr_t base = (uintptr_t)pbBase;
    auto blk = dos::BlockOf(base);
    if (blk == dos::g_blocks.end())
        return ERROR_INVALID_PARAMETER;
    // The base may lie inside a block, so one block can hold several heaps; room is what remains
    // from there to the block's end.
    size_t room = blk->first + blk->second.size - base;
    size_t size = (size_t)cb & ~(size_t)7;  // whole units of 8 bytes
    if (size == 0 || size > room)
        return ERROR_DOSSUB_BADSIZE;
    auto existing = dos::g_heaps.find(base);
    if (flag & DOSSUB_INIT) {
        // Half-open ranges are compared, so heaps may touch but not overlap. The same base is
        // exempt: initialising it again replaces the heap and forgets its earlier allocations.
        for (auto &[hb, h] : dos::g_heaps)
            if (hb != base && hb < base + size && base < hb + h->size)
                return ERROR_DOSSUB_OVERLAP;
        auto heap = std::make_shared<dos::Heap>();
        heap->base = base;
        heap->size = size;
        heap->freeList.emplace(0, size);
        dos::g_heaps[base] = heap;
        return NO_ERROR;
    }
    if (existing == dos::g_heaps.end())
        return ERROR_INVALID_PARAMETER;
    if (flag & DOSSUB_GROW) {
        dos::Heap &h = *existing->second;
        std::lock_guard<std::mutex> hl(h.m);
        // cb is the new total, not an increment. Growing from 64 to 96 frees 32 bytes at offset
        // 64, which merge with any free space at the old end.
        if (size < h.size)
            return ERROR_DOSSUB_SHRINK;
        if (size > h.size)
            h.AddFree(h.size, size - h.size);
        h.size = size;
    }
    return NO_ERROR;
}

APIRET DosSubAllocMem(PVOID pbBase, PPVOID ppb, ULONG cb)
{
    DOS_INJECT("DosSubAllocMem");
    if (!ppb)
        return ERROR_INVALID_PARAMETER;
    if (cb == 0)
        return ERROR_DOSSUB_BADSIZE;
    auto heap = dos::HeapAt(pbBase);
    if (!heap)
        return ERROR_INVALID_PARAMETER;
    size_t need = dos::Round8(cb);
    std::lock_guard<std::mutex> lock(heap->m);
    // First fit, lowest offset first. A request for 10 bytes needs 16; from {0:64} it takes offset
    // 0 and leaves {16:48}.
    for (auto it = heap->freeList.begin(); it != heap->freeList.end(); ++it) {
        if (it->second < need)
            continue;
        // Copied out because erasing the entry invalidates the iterator.
        size_t off = it->first, len = it->second;
        heap->freeList.erase(it);
        if (len > need)
            heap->freeList.emplace(off + need, len - need);
        heap->used.emplace(off, need);
        *ppb = (void *)(heap->base + off);
        return NO_ERROR;
    }
    return ERROR_DOSSUB_NOMEM;
}

APIRET DosSubFreeMem(PVOID pbBase, PVOID pb, ULONG cb)
{
    DOS_INJECT("DosSubFreeMem");
    auto heap = dos::HeapAt(pbBase);
    if (!heap)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> lock(heap->m);
    uintptr_t p = (uintptr_t)pb;
    // Checked before the subtraction below, which would wrap for an address under the base.
    if (p < heap->base || p >= heap->base + heap->size)
        return ERROR_DOSSUB_OVERLAP;
    auto it = heap->used.find(p - heap->base);
    if (it == heap->used.end())
        return ERROR_DOSSUB_OVERLAP;
    // The caller must pass the size it allocated, up to rounding: a 10-byte piece can be freed
    // with 9 to 16. Partial frees are refused.
    if (dos::Round8(cb) != it->second)
        return ERROR_DOSSUB_BADSIZE;
    size_t off = it->first, len = it->second;
    heap->used.erase(it);
    heap->AddFree(off, len);
    return NO_ERROR;
}

APIRET DosSubUnsetMem(PVOID pbBase)
{
    DOS_INJECT("DosSubUnsetMem");
    std::lock_guard<std::mutex> lock(dos::g_memMutex);
    // Drops the bookkeeping only; the pages stay mapped until DosFreeMem.
    return dos::g_heaps.erase((uintptr_t)pbBase) ? NO_ERROR : ERROR_INVALID_PARAMETER;
}
