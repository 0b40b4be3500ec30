// libFuzzer target for the image-loading path: the fuzz input becomes a file
// that plat::LoadImage and plat::LoadTiledImage read, and whatever loads is
// drawn, so a lying size or a broken decode shows up as an ASan report.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/platform.h"

namespace {

std::string folder;
unsigned long inputCount = 0;
int keptImages = 0;

// On SDL's offscreen driver (run.sh sets it).
void StartPlatform()
{
    if (plat::Init() != 0) std::abort();
    plat::SetDrawToBackBuffer();
}

// libFuzzer ends with exit(): shut the platform down first, as the game
// does, so the audio thread is over before its destructors run.
void AtExit()
{
    plat::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    folder = "/tmp/palvo-fuzz-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    StartPlatform();
    std::atexit(AtExit);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The platform keeps one texture per path, so every input gets a path of
    // its own; what loaded stays until the platform is restarted.
    const std::string path = folder + "/" + std::to_string(inputCount++) + ".png";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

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
        StartPlatform();
        keptImages = 0;
    }
    return 0;
}
