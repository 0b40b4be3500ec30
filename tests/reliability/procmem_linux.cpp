// procmem from /proc/self.
#include <cstdio>
#include <cstring>

#include "tests/reliability/support.h"

namespace procmem {
namespace {

int64_t StatusField(const char* name)
{
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    int64_t value = -1;
    const size_t n = std::strlen(name);
    while (std::fgets(line, sizeof line, f)) {
        // The colon must follow at once, so a longer field that merely starts with name is passed
        // over.
        if (std::strncmp(line, name, n) == 0 && line[n] == ':') {
            // From "VmRSS:    5124 kB" the scan skips the padding and takes 5124.
            long long v;
            if (std::sscanf(line + n + 1, "%lld", &v) == 1) value = v;
            break;
        }
    }
    std::fclose(f);
    return value;
}

}  // namespace

int64_t ResidentKiB() { return StatusField("VmRSS"); }
int64_t PeakKiB() { return StatusField("VmHWM"); }

bool ResetPeak()
{
    // "5" resets the peak resident set (see proc(5), clear_refs).
    std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f) return false;
    const bool ok = std::fputs("5", f) >= 0;
    // The write is buffered, so the kernel's refusal may surface only in fclose, which comes first
    // so the file is closed either way.
    return std::fclose(f) == 0 && ok;
}

}  // namespace procmem
