/*
 * Stands in front of zlib's inflate under the same name, adding up the output bytes and refusing
 * calls once the total has passed the limit.
 */
#include "tests/support/inflate_count.h"

#include <dlfcn.h>
#include <zlib.h>

#include <cstdlib>

namespace inflate_count {

std::atomic<uint64_t> bytes{0};
std::atomic<uint64_t> limit{~uint64_t{0}};

}  // namespace inflate_count

extern "C" int inflate(z_streamp stream, int flush)
{
    using Inflate = int (*)(z_streamp, int);
    static const Inflate zlibs = reinterpret_cast<Inflate>(dlsym(RTLD_NEXT, "inflate"));
    if (!zlibs) std::abort();
    if (inflate_count::bytes.load() > inflate_count::limit.load()) return Z_DATA_ERROR;
    // avail_out falls by what the call wrote: 4096 before and 1000 after adds 3096.
    const uInt room = stream->avail_out;
    const int result = zlibs(stream, flush);
    inflate_count::bytes += room - stream->avail_out;
    return result;
}
