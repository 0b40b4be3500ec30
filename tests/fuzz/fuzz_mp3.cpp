// libFuzzer target for the music: the fuzz input becomes a file that
// plat::LoadSound reads and probes, and what loads is played through, so a
// decoder that overreads shows as an ASan report and one that stalls as
// libFuzzer's -timeout.
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "platform/platform.h"
#include "tests/fuzz/fuzz_support.h"

namespace {
int keptSounds = 0;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // SDL's disk driver writing to /dev/null, a millisecond between buffers
    // of tens of milliseconds each: the audio thread decodes far faster
    // than at the dummy driver's real-time pace, and does not spin while
    // nothing plays.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);
    fuzz::Start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::WriteInput(data, size, ".mp3");
    const plat::Handle sound = plat::LoadSound(path.c_str(), 2);
    std::remove(path.c_str());
    if (sound < 0) return 0;

    // Played to its end, or for a second at most: longer inputs need not
    // be heard whole. A stalled decoder holds the device's lock, so the
    // StopSound waits on it and -timeout reports the input.
    plat::PlaySound(sound);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (plat::IsSoundPlaying(sound) == 1 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    plat::StopSound(sound);

    // Each loaded sound stays until the platform is restarted.
    if (++keptSounds >= 100) {
        plat::Shutdown();
        fuzz::StartPlatform();
        keptSounds = 0;
    }
    return 0;
}
