// The cases every build of the libraries is checked with: each library starts
// and does one real piece of work. Included by tools/<system>/smoke.cpp
// inside its namespace, once it defines SmokeFile(what): the file to read
// for "font", "picture" or "music", or null where none is given (the case
// is then skipped).
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <mpg123.h>
#include <png.h>
#include <zlib.h>

#include <string>
#include <vector>

TEST(Ttf, RendersJapaneseText) {
  ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
  FT_Library ft = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&ft), 0);
  FT_Done_FreeType(ft);
  const char* font = SmokeFile("font");
  if (font == nullptr) {
    TTF_Quit();
    GTEST_SKIP() << "no font given";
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
  const char* file = SmokeFile("picture");
  if (file == nullptr) GTEST_SKIP() << "no picture given";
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
  const char* file = SmokeFile("music");
  if (file == nullptr) {
    mpg123_delete(h);
    GTEST_SKIP() << "no music given";
  }
  // A file cut short would be warned about by its Xing header.
  mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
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
