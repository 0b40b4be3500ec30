// Helpers shared by the platform tests: a private temp folder, PNG fixtures
// in the platform's 0xAARRGGBB, and a session per test on SDL's offscreen
// driver (ctest sets SDL_VIDEODRIVER=offscreen, SDL_AUDIODRIVER=dummy).
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "game/layout.h"
#include "platform/platform.h"
#include "tests/support/hand.h"
#include "tests/support/files.h"
#include "tests/support/png_writer.h"

namespace palvo_test {

// A folder of its own per test process, so test binaries run in parallel.
class TempDir {
public:
    TempDir() : path_(testfiles::MakeTempDir("palvo-plat")) {}
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

using PngKind = testpng::Kind;
using testfiles::ReadBytes;

// Writes w x h pixels (0xAARRGGBB, row-major) as a PNG of the given kind.
inline bool WritePng(const std::string& path, int w, int h, const std::vector<uint32_t>& argb,
                     PngKind kind) {
    testpng::Image image{w, h, {}};
    for (uint32_t p : argb) image.rgba.push_back(p << 8 | p >> 24);
    return testpng::Write(path, image, kind);
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(testfiles::WriteBytes(path, bytes)) << path;
}

// A session with the whole default set-up; each test starts clean.
class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override {
        hand::Reset();
        plat::SetWindowed(true);
        plat::SetScreenMode(ScreenWidth, ScreenHeight, 32, 60);
        plat::SetBackgroundColour(0, 0, 0);
        ASSERT_EQ(plat::Init(), 0);
        plat::SetDrawToBackBuffer();
    }
    void TearDown() override { plat::Shutdown(); }

    // Clears to the background, lets draw() paint, presents.
    template <typename F>
    void Frame(F draw) {
        plat::ClearScreen();
        draw();
        plat::Flip();
    }

    TempDir dir;
};

}  // namespace palvo_test
