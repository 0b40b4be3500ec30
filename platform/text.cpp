// Text through SDL_ttf, rendered each time it is drawn (SDL_ttf keeps the
// glyphs).
#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/internal.h"
#include "platform/os/os.h"
#include "platform/platform.h"

namespace plat {
using namespace detail;

namespace {

// Draws and measures UTF-8 strings in one font face, at a pixel size that stays set until it is
// changed. Drawing and measuring both get their font from one lookup, which opens a size on first
// use and keeps it in a small table. InitText must run first and ShutdownText last; without a
// usable font, drawing does nothing and widths are 0.
constexpr int DefaultFontSize = 16;
constexpr int FontSlots = 8;
constexpr size_t MaxFontPath = 4096;   // Linux's PATH_MAX

struct OpenFont {
    int size;
    TTF_Font* font;   // nullptr when that size failed to open: not retried
};

struct Text {
    bool ttfReady = false;
    char fontPath[MaxFontPath] = "";
    int fontFaceIndex = 0;
    OpenFont fonts[FontSlots] = {};
    int fontCount = 0;
    int fontSize = DefaultFontSize;
};
Text text;

TTF_Font* CurrentFont()
{
    if (!text.ttfReady || text.fontPath[0] == '\0') return nullptr;
    for (int i = 0; i < text.fontCount; ++i)
        if (text.fonts[i].size == text.fontSize) return text.fonts[i].font;
    // Slots fill in order of first use. Once all 8 are taken, a new size replaces slot 7, so the
    // first seven sizes stay open until shutdown.
    int slot = text.fontCount;
    if (text.fontCount == FontSlots) {
        slot = FontSlots - 1;   // a game that uses this many sizes: recycle one
        if (text.fonts[slot].font) TTF_CloseFont(text.fonts[slot].font);
    } else {
        // Counted before the open is tried, so a failed size keeps its slot and its nullptr
        // answers later lookups.
        ++text.fontCount;
    }
    TTF_Font* font = TTF_OpenFontIndex(text.fontPath, text.fontSize, text.fontFaceIndex);
    if (font) {
        TTF_SetFontHinting(font, TTF_HINTING_MONO);
        TTF_SetFontKerning(font, 0);
    }
    text.fonts[slot] = OpenFont{text.fontSize, font};
    return font;
}

}  // namespace

namespace detail {

void InitText()
{
    // This also puts the size back to 16, so a SetFontSize made before Init is lost.
    text = Text{};
    text.ttfReady = TTF_Init() == 0;
    if (!text.ttfReady) return;
    os::FindJapaneseFont(text.fontPath, sizeof text.fontPath, &text.fontFaceIndex);
}

void ShutdownText()
{
    // Fonts must be closed before TTF_Quit. UndoInit may call this before InitText has run: the
    // count is then 0 and ttfReady false, so nothing is touched.
    for (int i = 0; i < text.fontCount; ++i)
        if (text.fonts[i].font) TTF_CloseFont(text.fonts[i].font);
    if (text.ttfReady) TTF_Quit();
    text = Text{};
}

}  // namespace detail

void SetFontSize(int pixels)
{
    if (pixels >= 1 && pixels <= 1000) text.fontSize = pixels;
}

Colour MakeColour(int r, int g, int b)
{
    auto clamp = [](int v) { return static_cast<Colour>(v < 0 ? 0 : v > 255 ? 255 : v); };
    // Packed as 0xRRGGBB after clamping: (300, -5, 16) gives 0xFF0010.
    return clamp(r) << 16 | clamp(g) << 8 | clamp(b);
}

void DrawText(int x, int y, const char* string, Colour colour)
{
    if (!string || !*string || !rt.renderer) return;
    TTF_Font* font = CurrentFont();
    if (!font) return;
    const SDL_Color c{Uint8(colour >> 16), Uint8(colour >> 8), Uint8(colour), 255};
    SDL_Surface* surface = TTF_RenderUTF8_Solid(font, string, c);
    if (!surface) return;
    if (SDL_Texture* texture = SDL_CreateTextureFromSurface(rt.renderer, surface)) {
        const SDL_Rect dest{x, y, surface->w, surface->h};
        SDL_RenderCopy(rt.renderer, texture, nullptr, &dest);
        SDL_DestroyTexture(texture);
    }
    SDL_FreeSurface(surface);
}

void DrawFormattedText(int x, int y, Colour colour, const char* format, ...)
{
    if (!format) return;
    char buffer[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // Longer output is cut to 511 bytes and still drawn; a negative n is a formatting error.
    if (n >= 0) DrawText(x, y, buffer, colour);
}

int GetTextWidth(const char* string, int length)
{
    if (!string || length <= 0) return 0;
    TTF_Font* font = CurrentFont();
    if (!font) return 0;
    char copy[512];
    // `length` counts bytes, not characters; a terminator found earlier, or the 511-byte limit,
    // ends the copy sooner.
    const size_t n = strnlen(string, std::min<size_t>(size_t(length), sizeof copy - 1));
    std::memcpy(copy, string, n);
    copy[n] = '\0';
    int w = 0, h = 0;
    if (TTF_SizeUTF8(font, copy, &w, &h) != 0) w = 0;
    return w;
}

}  // namespace plat
