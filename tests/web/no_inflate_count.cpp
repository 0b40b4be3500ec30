// The counters of tests/support/inflate_count without the wrapper in front
// of zlib: a static wasm link has no next symbol to call on to. The case
// that reads them is left out under node.
#include "tests/support/inflate_count.h"

namespace inflate_count {

std::atomic<uint64_t> bytes{0};
std::atomic<uint64_t> limit{~uint64_t{0}};

}  // namespace inflate_count
