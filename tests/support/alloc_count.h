// Counts every heap allocation of the process: linking alloc_count.cpp in
// replaces malloc and its kin with counting wrappers around glibc's. For
// tests and benchmarks that check frames allocate nothing; never in a
// sanitizer build, whose allocator owns malloc.
#pragma once

#include <atomic>

namespace alloc_count {

extern std::atomic<bool> counting;      // off until a test turns it on
extern std::atomic<long> allocations;   // any thread, while counting
extern std::atomic<long> ownThread;     // threads that called WatchThisThread

// Counts this thread's allocations in ownThread too, and calls onOwnThread
// (if set) for each: a hook must not allocate itself.
void WatchThisThread();
extern void (*onOwnThread)();

}  // namespace alloc_count
