// Counts the bytes zlib's inflate gives out in this process: linking
// inflate_count.cpp in puts a counting wrapper in front of zlib's, for tests
// that show a decode's work is bounded by the picture, not by the file.
#pragma once

#include <atomic>
#include <cstdint>

namespace inflate_count {

extern std::atomic<uint64_t> bytes;
// Past this many bytes every call fails as damaged data, so a decode that
// would inflate gigabytes ends at once and the test reads the count.
extern std::atomic<uint64_t> limit;

}  // namespace inflate_count
