// This process's memory as the kernel counts it, for the flat-memory and
// no-huge-allocation checks; and the fixture folder the suites start from.
#pragma once

#include <cstdint>
#include <string>

namespace reliability {

// Puts the colour-coded fixture assets into dir/sozai/: a copy of those
// written at build time, or written afresh when there are none.
void CopyFixtureAssets(const std::string& dir, const std::string& repoTop);

}  // namespace reliability

namespace procmem {

// Resident set now, in KiB (VmRSS), or -1 when /proc cannot be read.
int64_t ResidentKiB();
// Peak resident set since start or the last ResetPeak (VmHWM), in KiB.
int64_t PeakKiB();
// Starts a new peak from the current resident set; false when the kernel
// does not allow it.
bool ResetPeak();

}  // namespace procmem
