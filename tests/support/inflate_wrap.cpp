// inflate_count where zlib is linked in statically (the Windows tree): the
// link's -Wl,--wrap=inflate sends every call, libpng's too, here first.
#include <zlib.h>

#include "tests/support/inflate_count.h"

namespace inflate_count {

std::atomic<uint64_t> bytes{0};
std::atomic<uint64_t> limit{~uint64_t{0}};

}  // namespace inflate_count

extern "C" int __real_inflate(z_streamp stream, int flush);

extern "C" int __wrap_inflate(z_streamp stream, int flush)
{
    if (inflate_count::bytes.load() > inflate_count::limit.load()) return Z_DATA_ERROR;
    const uInt room = stream->avail_out;
    const int result = __real_inflate(stream, flush);
    inflate_count::bytes += room - stream->avail_out;
    return result;
}
