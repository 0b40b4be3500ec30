// This process's memory as the kernel counts it, for the flat-memory and
// no-huge-allocation checks.
#pragma once

#include <cstdint>

namespace procmem {

// Resident set now, in KiB (VmRSS), or -1 when /proc cannot be read.
int64_t ResidentKiB();
// Peak resident set since start or the last ResetPeak (VmHWM), in KiB.
int64_t PeakKiB();
// Starts a new peak from the current resident set; false when the kernel
// does not allow it.
bool ResetPeak();

}  // namespace procmem
