/*
 * Stands in for the C allocation functions: each wrapper counts the request, then passes it to
 * glibc's internal entry point, so failed requests are counted too. The atomics are shared by all
 * threads, while the watched flag belongs to one.
 */
#include "tests/support/alloc_count.h"

#include <cerrno>
#include <cstddef>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}

namespace alloc_count {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
std::atomic<long> ownThread{0};
void (*onOwnThread)() = nullptr;

namespace {
thread_local bool watched = false;

void Count()
{
    if (!counting.load(std::memory_order_relaxed)) return;
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (!watched) return;
    ownThread.fetch_add(1, std::memory_order_relaxed);
    // The hook runs inside the allocation call, so an allocation made here would come back through
    // Count and call the hook again.
    if (onOwnThread) onOwnThread();
}
}  // namespace

void WatchThisThread()
{
    watched = true;
}

}  // namespace alloc_count

using alloc_count::Count;

extern "C" {
void* malloc(size_t n) { Count(); return __libc_malloc(n); }
void* calloc(size_t n, size_t m) { Count(); return __libc_calloc(n, m); }
void* realloc(void* p, size_t n) { Count(); return __libc_realloc(p, n); }
void* memalign(size_t a, size_t n) { Count(); return __libc_memalign(a, n); }
void* aligned_alloc(size_t a, size_t n) { Count(); return __libc_memalign(a, n); }
int posix_memalign(void** out, size_t a, size_t n)
{
    Count();
    *out = __libc_memalign(a, n);
    // posix_memalign hands its error back as the result.
    return *out ? 0 : ENOMEM;
}
}
