// libFuzzer target for the image-loading path: the fuzz input becomes a file
// that plat::LoadImage and plat::LoadTiledImage read, and whatever loads is
// drawn, so a lying size or a broken decode shows up as an ASan report.
#include <cstdint>
#include <cstdio>

#include "platform/platform.h"
#include "tests/fuzz/fuzz_support.h"

namespace {
int keptImages = 0;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Every input gets a path of its own; what loaded stays until the
    // platform is restarted.
    const std::string path = fuzz::WriteInput(data, size, ".png");
    const plat::Handle whole = plat::LoadImage(path.c_str());
    // Tile sizes from the last byte: the game's own two and odd ones that
    // clip or fail the set.
    static const int sizes[][2] = {{100, 140}, {140, 100}, {1, 1}, {3, 7}, {64, 2}};
    const int* tile = sizes[size ? data[size - 1] % 5 : 0];
    plat::Handle tiles[16];
    const int tiled = plat::LoadTiledImage(path.c_str(), 16, 4, 4, tile[0], tile[1], tiles);
    std::remove(path.c_str());

    plat::ClearScreen();
    plat::DrawImage(10, 10, whole, true);
    plat::DrawStretchedImage(0, 0, 800, 600, whole, false);
    if (tiled == 0)
        for (int k = 0; k < 16; k++) plat::DrawImage(k * 40, k * 30, tiles[k], k % 2 == 0);
    // No Flip: it would keep the game's pace. A draw decodes what it needs.

    if (whole >= 0 || tiled == 0) keptImages++;
    if (keptImages >= 200) {
        plat::Shutdown();
        fuzz::StartPlatform();
        keptImages = 0;
    }
    return 0;
}
