// procmem from Windows' counters: the working set is the resident set.
#include <windows.h>
#include <psapi.h>

#include "tests/reliability/support.h"

namespace procmem {
namespace {

PROCESS_MEMORY_COUNTERS Counters()
{
    PROCESS_MEMORY_COUNTERS c{};
    c.cb = sizeof c;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c)) c.cb = 0;
    return c;
}

}  // namespace

int64_t ResidentKiB()
{
    const PROCESS_MEMORY_COUNTERS c = Counters();
    return c.cb ? int64_t(c.WorkingSetSize / 1024) : -1;
}

int64_t PeakKiB()
{
    const PROCESS_MEMORY_COUNTERS c = Counters();
    return c.cb ? int64_t(c.PeakWorkingSetSize / 1024) : -1;
}

// Windows keeps the peak for the process's whole life.
bool ResetPeak() { return false; }

}  // namespace procmem
