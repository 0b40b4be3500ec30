// alloc_count where the C library cannot be replaced but every library is
// linked in statically (the Windows tree): the link's --wrap options send
// each call of malloc and its kin, from libstdc++, SDL and libpng too, here
// first. Allocations inside the system's own DLLs go uncounted.
#include <windows.h>

#include <cstddef>

#include "tests/support/alloc_count.h"

namespace alloc_count {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
std::atomic<long> ownThread{0};
void (*onOwnThread)() = nullptr;

// The watched threads by id: MinGW's thread_local allocates on a thread's
// first use, which here would count itself, and call itself, without end.
namespace {
std::atomic<DWORD> watched[16];

bool Watched()
{
    const DWORD self = GetCurrentThreadId();
    for (const std::atomic<DWORD>& id : watched)
        if (id.load(std::memory_order_relaxed) == self) return true;
    return false;
}
}  // namespace

void WatchThisThread()
{
    if (Watched()) return;
    for (std::atomic<DWORD>& id : watched) {
        DWORD free = 0;
        if (id.compare_exchange_strong(free, GetCurrentThreadId())) return;
    }
}

namespace {
void Count()
{
    if (!counting.load(std::memory_order_relaxed)) return;
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (!Watched()) return;
    ownThread.fetch_add(1, std::memory_order_relaxed);
    if (onOwnThread) onOwnThread();
}
}  // namespace

}  // namespace alloc_count

extern "C" {
void* __real_malloc(size_t n);
void* __real_calloc(size_t n, size_t m);
void* __real_realloc(void* p, size_t n);
void* __real__aligned_malloc(size_t n, size_t a);

void* __wrap_malloc(size_t n) { alloc_count::Count(); return __real_malloc(n); }
void* __wrap_calloc(size_t n, size_t m) { alloc_count::Count(); return __real_calloc(n, m); }
void* __wrap_realloc(void* p, size_t n) { alloc_count::Count(); return __real_realloc(p, n); }
void* __wrap__aligned_malloc(size_t n, size_t a) { alloc_count::Count(); return __real__aligned_malloc(n, a); }
}
