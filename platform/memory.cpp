// Big blocks: texture pixels (SDL's, through its allocator hooks) and whole
// files. They come from one region the kernel may back with 2 MiB pages,
// because fresh memory here costs a page fault a 4 KiB page (about 11 µs on
// a virtual machine), and the pictures' eight megabytes alone took 20 ms of
// faults after the first frame. Small requests, and big ones the region
// cannot hold, go to the C library as before.
#include <SDL.h>
#include <malloc.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/internal.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define PALVO_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define PALVO_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define PALVO_POISON(p, n) ((void)(p), (void)(n))
#define PALVO_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace plat::detail {

namespace {

constexpr size_t HugePage = size_t{2} << 20;
constexpr size_t Unit = 64;   // block sizes and starts: whole cache lines
constexpr size_t Header = Unit;
constexpr int MaxFreeRanges = 256;

// Blocks carry their size in a header; free ranges are kept in a table
// outside the region, in address order, merged with their neighbours.
struct Range {
    size_t at, size;
};
// Reserved once, never given back: blocks outlive any one session.
struct Region {
    std::mutex mutex;
    std::atomic<uint8_t*> base{nullptr};   // read without the lock by FreeBig
    size_t top = 0;          // never handed out from here on
    size_t touched = 0;      // how far blocks have ever reached
    Range free[MaxFreeRanges];
    int freeCount = 0;
    bool tried = false;      // a failed reservation is not retried
    long handedOut = 0;      // blocks taken from the region so far
};
Region region;

bool InRegion(const void* p) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    const uint8_t* base = region.base.load(std::memory_order_acquire);
    return base && b >= base && b < base + RegionBytes;
}

// Address space only: pages are backed as they are first touched.
void Reserve() {
    region.tried = true;
    const size_t size = RegionBytes;
    void* raw = mmap(nullptr, size + HugePage, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (raw == MAP_FAILED) return;
    // Aligned to a huge page, the slack on both sides given back.
    uint8_t* start = static_cast<uint8_t*>(raw);
    uint8_t* aligned = reinterpret_cast<uint8_t*>(
        (reinterpret_cast<uintptr_t>(start) + HugePage - 1) & ~uintptr_t{HugePage - 1});
    if (aligned > start) munmap(start, size_t(aligned - start));
    munmap(aligned + size, size_t(start + HugePage - aligned));
    madvise(aligned, size, MADV_HUGEPAGE);   // a kernel without it still works
    PALVO_POISON(aligned, size);
    region.base.store(aligned, std::memory_order_release);
}

void* Take(size_t bytes) {
    if (bytes > RegionBytes) return nullptr;
    const size_t need = (bytes + Header + Unit - 1) / Unit * Unit;
    std::lock_guard<std::mutex> lock(region.mutex);
    if (!region.tried) Reserve();
    uint8_t* const base = region.base.load(std::memory_order_relaxed);
    if (!base) return nullptr;
    size_t at = SIZE_MAX;
    for (int i = 0; i < region.freeCount; ++i) {
        Range& r = region.free[i];
        if (r.size < need) continue;
        at = r.at;
        r.at += need;
        r.size -= need;
        if (r.size == 0) {
            std::memmove(&region.free[i], &region.free[i + 1],
                         sizeof(Range) * size_t(region.freeCount - i - 1));
            --region.freeCount;
        }
        break;
    }
    if (at == SIZE_MAX) {
        if (need > RegionBytes - region.top) return nullptr;
        at = region.top;
        region.top += need;
        if (region.top > region.touched) region.touched = region.top;
    }
    ++region.handedOut;
    uint8_t* block = base + at;
    PALVO_UNPOISON(block, Header);
    std::memcpy(block, &need, sizeof need);
    PALVO_POISON(block, Header);
    PALVO_UNPOISON(block + Header, bytes);
    return block + Header;
}

size_t BlockBytes(const void* p) {
    const uint8_t* block = static_cast<const uint8_t*>(p) - Header;
    size_t size;
    PALVO_UNPOISON(block, Header);
    std::memcpy(&size, block, sizeof size);
    PALVO_POISON(block, Header);
    return size;
}

void Give(void* p) {
    const size_t size = BlockBytes(p);
    std::lock_guard<std::mutex> lock(region.mutex);
    uint8_t* const base = region.base.load(std::memory_order_relaxed);
    const size_t at = size_t(static_cast<uint8_t*>(p) - Header - base);
    PALVO_POISON(base + at, size);
    // The last block handed out goes back to the untouched end.
    if (at + size == region.top) {
        region.top = at;
        if (region.freeCount > 0) {
            Range& last = region.free[region.freeCount - 1];
            if (last.at + last.size == region.top) {
                region.top = last.at;
                --region.freeCount;
            }
        }
        return;
    }
    int i = 0;
    while (i < region.freeCount && region.free[i].at < at) ++i;
    const bool joinsPrevious = i > 0 && region.free[i - 1].at + region.free[i - 1].size == at;
    const bool joinsNext = i < region.freeCount && at + size == region.free[i].at;
    if (joinsPrevious && joinsNext) {
        region.free[i - 1].size += size + region.free[i].size;
        std::memmove(&region.free[i], &region.free[i + 1],
                     sizeof(Range) * size_t(region.freeCount - i - 1));
        --region.freeCount;
    } else if (joinsPrevious) {
        region.free[i - 1].size += size;
    } else if (joinsNext) {
        region.free[i].at = at;
        region.free[i].size += size;
    } else if (region.freeCount < MaxFreeRanges) {
        std::memmove(&region.free[i + 1], &region.free[i],
                     sizeof(Range) * size_t(region.freeCount - i));
        region.free[i] = Range{at, size};
        ++region.freeCount;
    }
    // A full table drops the range: the block is lost to the region, never
    // handed out twice.
}

// Whole pages inside [from, to) given back to the kernel; they read as
// zeroes when next touched.
void GiveBackPages(uint8_t* base, size_t from, size_t to) {
    const size_t page = 4096;
    from = (from + page - 1) / page * page;
    to = to / page * page;
    if (to > from) madvise(base + from, to - from, MADV_DONTNEED);
}

void* SDLCALL SdlMalloc(size_t bytes) { return AllocateBig(bytes); }

void* SDLCALL SdlCalloc(size_t count, size_t each) {
    if (each != 0 && count > SIZE_MAX / each) return nullptr;
    const size_t bytes = count * each;
    if (bytes < BigBlockBytes) return std::calloc(count, each);
    void* p = AllocateBig(bytes);
    if (p) std::memset(p, 0, bytes);   // reused blocks are not clean
    return p;
}

void* SDLCALL SdlRealloc(void* p, size_t bytes) {
    if (!p) return AllocateBig(bytes);
    if (!InRegion(p) && bytes < BigBlockBytes) return std::realloc(p, bytes);
    const size_t old = InRegion(p) ? BlockBytes(p) - Header : malloc_usable_size(p);
    if (InRegion(p) && bytes <= old) return p;
    void* moved = AllocateBig(bytes);
    if (!moved) return nullptr;   // p stays as it was, as realloc promises
    std::memcpy(moved, p, old < bytes ? old : bytes);
    FreeBig(p);
    return moved;
}

void SDLCALL SdlFree(void* p) { FreeBig(p); }

}  // namespace

void* AllocateBig(size_t bytes) {
    if (bytes >= BigBlockBytes)
        if (void* p = Take(bytes)) return p;
    return std::malloc(bytes ? bytes : 1);
}

void FreeBig(void* p) {
    if (!p) return;
    if (InRegion(p))
        Give(p);
    else
        std::free(p);
}

void TrimBigBlocks() {
    std::lock_guard<std::mutex> lock(region.mutex);
    uint8_t* const base = region.base.load(std::memory_order_relaxed);
    if (!base) return;
    for (int i = 0; i < region.freeCount; ++i)
        GiveBackPages(base, region.free[i].at, region.free[i].at + region.free[i].size);
    GiveBackPages(base, region.top, region.touched);
    region.touched = region.top;
    // From here on a block is backed page by page: a huge page for a late
    // small block would hold 2 MiB resident for it.
    madvise(base, RegionBytes, MADV_NOHUGEPAGE);
}

long BigBlocksHandedOut() {
    std::lock_guard<std::mutex> lock(region.mutex);
    return region.handedOut;
}

void UseBigBlocksForSdl() {
    SDL_SetMemoryFunctions(SdlMalloc, SdlCalloc, SdlRealloc, SdlFree);
}

}  // namespace plat::detail
