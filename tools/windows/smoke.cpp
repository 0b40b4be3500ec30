// Smoke test of the cross-built Windows libraries: each one starts and does
// one real piece of work. Run under wine by tools/windows/build_deps.sh.
// SMOKE_PNG, SMOKE_MP3 and SMOKE_FONT name files to decode; a test whose file
// is not given is skipped.
#include <SDL.h>
#include <SDL_ttf.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <mpg123.h>
#include <png.h>
#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* File(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? v : nullptr;
}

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

TEST(Ttf, RendersJapaneseText) {
  ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
  FT_Library ft = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&ft), 0);
  FT_Done_FreeType(ft);
  const char* font = File("SMOKE_FONT");
  if (font == nullptr) {
    TTF_Quit();
    GTEST_SKIP() << "SMOKE_FONT not set";
  }
  TTF_Font* f = TTF_OpenFont(font, 24);
  ASSERT_NE(f, nullptr) << TTF_GetError();
  EXPECT_TRUE(TTF_GlyphIsProvided32(f, 0x30D1));  // katakana PA, not a missing-glyph box
  SDL_Surface* s = TTF_RenderUTF8_Blended(f, "パズル 123", SDL_Color{255, 255, 255, 255});
  ASSERT_NE(s, nullptr) << TTF_GetError();
  EXPECT_GT(s->w, 60);
  EXPECT_GT(s->h, 10);
  SDL_FreeSurface(s);
  TTF_CloseFont(f);
  TTF_Quit();
}

TEST(Png, DecodesAFile) {
  png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  ASSERT_NE(p, nullptr);
  png_destroy_read_struct(&p, nullptr, nullptr);
  const char* file = File("SMOKE_PNG");
  if (file == nullptr) GTEST_SKIP() << "SMOKE_PNG not set";
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_file(&img, file), 0) << img.message;
  img.format = PNG_FORMAT_RGBA;
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(img));
  ASSERT_NE(png_image_finish_read(&img, nullptr, pixels.data(), 0, nullptr), 0) << img.message;
  EXPECT_GT(img.width, 0u);
  EXPECT_GT(img.height, 0u);
  long sum = 0;
  for (png_byte b : pixels) sum += b;
  EXPECT_GT(sum, 0);
}

TEST(Mpg123, DecodesAFile) {
  ASSERT_EQ(mpg123_init(), MPG123_OK);
  int err = 0;
  mpg123_handle* h = mpg123_new(nullptr, &err);
  ASSERT_NE(h, nullptr) << mpg123_plain_strerror(err);
  const char* file = File("SMOKE_MP3");
  if (file == nullptr) {
    mpg123_delete(h);
    GTEST_SKIP() << "SMOKE_MP3 not set";
  }
  ASSERT_EQ(mpg123_open(h, file), MPG123_OK) << mpg123_strerror(h);
  long rate = 0;
  int channels = 0, encoding = 0;
  ASSERT_EQ(mpg123_getformat(h, &rate, &channels, &encoding), MPG123_OK);
  EXPECT_EQ(rate, 44100);
  std::vector<unsigned char> buf(1 << 16);
  size_t total = 0;
  bool sound = false;
  for (int i = 0; i < 40; ++i) {
    size_t done = 0;
    int rc = mpg123_read(h, buf.data(), buf.size(), &done);
    total += done;
    for (size_t k = 0; k < done && !sound; ++k) sound = buf[k] != 0;
    if (rc != MPG123_OK) break;
  }
  EXPECT_GT(total, 100000u);
  EXPECT_TRUE(sound);
  mpg123_close(h);
  mpg123_delete(h);
}

TEST(Zlib, RoundTrips) {
  std::string text(10000, 'a');
  for (size_t i = 0; i < text.size(); i += 7) text[i] = static_cast<char>('a' + i % 26);
  uLongf packed_len = compressBound(text.size());
  std::vector<Bytef> packed(packed_len);
  ASSERT_EQ(compress(packed.data(), &packed_len, reinterpret_cast<const Bytef*>(text.data()), text.size()), Z_OK);
  EXPECT_LT(packed_len, text.size() / 4);
  std::string back(text.size(), '\0');
  uLongf back_len = back.size();
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(back.data()), &back_len, packed.data(), packed_len), Z_OK);
  EXPECT_EQ(back, text);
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
