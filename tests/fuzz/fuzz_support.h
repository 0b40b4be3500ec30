// What the fuzzers share: a folder of their own for every process, holding
// the inputs' files and the one-copy lock. libFuzzer's -jobs workers are
// copies of the game to each other, so with one folder for all they would
// refuse to start. The folder goes at exit; run.sh removes whatever a crash
// leaves, since every folder lies under the TMPDIR it gives.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/platform.h"

namespace fuzz {

inline std::string folder;

// On SDL's offscreen driver (run.sh sets it).
inline void StartPlatform()
{
    if (plat::Init() != 0) std::abort();
    plat::SetDrawToBackBuffer();
}

// libFuzzer ends with exit(): shut the platform down first, as the game
// does, so the audio thread is over before its destructors run.
inline void AtExit()
{
    plat::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// In LLVMFuzzerInitialize, before anything of the platform.
inline void Start()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/palvo-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    folder = pattern;
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    setenv("TMPDIR", folder.c_str(), 1);
    StartPlatform();
    std::atexit(AtExit);
}

// The input as a file of its own: the platform keeps what loaded by path.
inline std::string WriteInput(const uint8_t* data, size_t size, const char* suffix)
{
    static unsigned long count = 0;
    const std::string path = folder + "/" + std::to_string(count++) + suffix;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    return path;
}

}  // namespace fuzz
