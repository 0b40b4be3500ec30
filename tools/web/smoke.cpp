// Smoke test of the wasm libraries, under node. tools/web/build_deps.sh
// embeds the files it reads under /smoke/ and prints OK when every case
// passes.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {

const char* SmokeFile(const char* what) {
  return std::strcmp(what, "font") == 0      ? "/smoke/font.ttf"
         : std::strcmp(what, "picture") == 0 ? "/smoke/picture.png"
                                              : "/smoke/start.mp3";
}

#include "../deps/smoke_cases.h"

// Video and audio need a page; timers and events are what runs anywhere.
TEST(Sdl, StartsTimersAndEvents) {
  ASSERT_EQ(SDL_Init(SDL_INIT_TIMER | SDL_INIT_EVENTS), 0) << SDL_GetError();
  SDL_Event e{};
  e.type = SDL_USEREVENT;
  ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  SDL_Event got{};
  EXPECT_EQ(SDL_PollEvent(&got), 1);
  EXPECT_EQ(got.type, static_cast<Uint32>(SDL_USEREVENT));
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 64, 48, 32, SDL_PIXELFORMAT_RGBA32);
  ASSERT_NE(s, nullptr) << SDL_GetError();
  EXPECT_EQ(SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 10, 20, 30)), 0);
  SDL_FreeSurface(s);
  SDL_Quit();
}

}  // namespace

int main(int argc, char* argv[]) {
  testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  if (rc == 0) std::puts("OK");
  return rc;
}
