// Smoke test of the wasm libraries: each one starts and does one real piece of
// work, under node. tools/web/build_deps.sh embeds the files it reads under
// /smoke/ and prints OK when every case passes.
#include <SDL.h>
#include <SDL_ttf.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <mpg123.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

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

TEST(Ttf, RendersJapaneseText) {
  ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
  FT_Library ft = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&ft), 0);
  FT_Done_FreeType(ft);
  TTF_Font* f = TTF_OpenFont("/smoke/font.ttf", 24);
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
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_file(&img, "/smoke/picture.png"), 0) << img.message;
  img.format = PNG_FORMAT_RGBA;
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(img));
  ASSERT_NE(png_image_finish_read(&img, nullptr, pixels.data(), 0, nullptr), 0) << img.message;
  EXPECT_GT(img.width, 0u);
  EXPECT_GT(img.height, 0u);
  long sum = 0;
  for (png_byte b : pixels) sum += b;
  EXPECT_GT(sum, 0);
}

TEST(Mpg123, DecodesTheStartOfAFile) {
  ASSERT_EQ(mpg123_init(), MPG123_OK);
  int err = 0;
  mpg123_handle* h = mpg123_new(nullptr, &err);
  ASSERT_NE(h, nullptr) << mpg123_plain_strerror(err);
  // The file is cut short, which its Xing header would warn about.
  mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  ASSERT_EQ(mpg123_open(h, "/smoke/start.mp3"), MPG123_OK) << mpg123_strerror(h);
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

}  // namespace

int main(int argc, char* argv[]) {
  testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  if (rc == 0) std::puts("OK");
  return rc;
}
