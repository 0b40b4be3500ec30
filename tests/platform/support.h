// Helpers shared by the platform tests: a private temp folder, PNG fixtures
// written from pixels, and a headless session per test.
#pragma once

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/platform.h"

namespace palvo_test {

// A folder of its own per test process, so test binaries run in parallel.
class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/palvo-plat-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made) path_ = made;
    }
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

enum class PngKind { Rgba, Rgb, Palette };

// Writes w x h pixels (0xAARRGGBB, row-major) as a PNG of the given kind.
// A palette PNG gets one entry per distinct colour, in order of appearance.
inline bool WritePng(const std::string& path, int w, int h, const std::vector<uint32_t>& argb,
                     PngKind kind) {
    SDL_Surface* s = nullptr;
    if (kind == PngKind::Palette) {
        s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 8, SDL_PIXELFORMAT_INDEX8);
        if (!s) return false;
        std::vector<SDL_Color> colours;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t c = argb[static_cast<size_t>(y * w + x)];
                SDL_Color sc{Uint8(c >> 16), Uint8(c >> 8), Uint8(c), 255};
                size_t i = 0;
                while (i < colours.size() && (colours[i].r != sc.r || colours[i].g != sc.g ||
                                              colours[i].b != sc.b))
                    ++i;
                if (i == colours.size()) colours.push_back(sc);
                static_cast<Uint8*>(s->pixels)[y * s->pitch + x] = static_cast<Uint8>(i);
            }
        SDL_SetPaletteColors(s->format->palette, colours.data(), 0, int(colours.size()));
    } else {
        const Uint32 format = kind == PngKind::Rgba ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_RGB24;
        SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<uint32_t*>(argb.data()), w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888);
        if (!src) return false;
        s = SDL_ConvertSurfaceFormat(src, format, 0);
        SDL_FreeSurface(src);
        if (!s) return false;
    }
    const bool ok = IMG_SavePNG(s, path.c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);  // an empty vector may hand out null
    std::fclose(f);
}

// Headless session with the whole default set-up; each test starts clean.
class HeadlessTest : public ::testing::Test {
protected:
    virtual plat::headless::Options HeadlessOptions() const { return {}; }
    void SetUp() override {
        plat::headless::Enable(HeadlessOptions());
        plat::SetWindowed(true);
        plat::SetScreenMode(800, 600, 32, 60);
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
