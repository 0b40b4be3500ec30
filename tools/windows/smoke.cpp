// Smoke test of the cross-built Windows libraries, run under wine by
// tools/windows/build_deps.sh. SMOKE_FONT, SMOKE_PNG and SMOKE_MP3 name the
// files to decode; a case whose file is not given is skipped.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

const char* SmokeFile(const char* what) {
  const char* name = std::strcmp(what, "font") == 0      ? "SMOKE_FONT"
                     : std::strcmp(what, "picture") == 0 ? "SMOKE_PNG"
                                                          : "SMOKE_MP3";
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? v : nullptr;
}

#include "../deps/smoke_cases.h"

TEST(Sdl, StartsWithDummyVideoAndAudio) {
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
  SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO), 0) << SDL_GetError();
  SDL_Window* w = SDL_CreateWindow("smoke", 0, 0, 800, 600, 0);
  ASSERT_NE(w, nullptr) << SDL_GetError();
  SDL_Renderer* r = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE);
  ASSERT_NE(r, nullptr) << SDL_GetError();
  EXPECT_EQ(SDL_SetRenderDrawColor(r, 10, 20, 30, 255), 0);
  EXPECT_EQ(SDL_RenderClear(r), 0);
  SDL_RenderPresent(r);
  SDL_AudioSpec want{}, got{};
  want.freq = 44100;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
  EXPECT_NE(dev, 0u) << SDL_GetError();
  if (dev != 0) SDL_CloseAudioDevice(dev);
  SDL_DestroyRenderer(r);
  SDL_DestroyWindow(w);
  SDL_Quit();
}

// The posix-threads toolchain: std::thread and std::mutex must work.
TEST(Threads, StdThreadAndMutex) {
  std::mutex m;
  int count = 0;
  std::vector<std::thread> ts;
  for (int i = 0; i < 4; ++i)
    ts.emplace_back([&] {
      for (int k = 0; k < 1000; ++k) {
        std::lock_guard<std::mutex> lock(m);
        ++count;
      }
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(count, 4000);
}

}  // namespace

int main(int argc, char* argv[]) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
