// Text through SDL_ttf. Each text is kept as a texture while in use, so a
// steady frame renders and allocates nothing.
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

constexpr int DefaultFontSize = 16;
constexpr int FontSlots = 8;
constexpr int TextSlots = 16;   // the game shows at most three texts at once
constexpr size_t MaxCachedBytes = 128;
constexpr size_t MaxFontPath = 4096;   // Linux's PATH_MAX

struct OpenFont {
    int size;
    TTF_Font* font;   // nullptr when that size failed to open: not retried
};

struct Entry {
    char text[MaxCachedBytes];
    int size;
    Colour colour;
    SDL_Texture* texture;
    int w, h;
    uint64_t lastUse;   // 0: empty slot
};

struct Text {
    bool ttfReady = false;
    char fontPath[MaxFontPath] = "";
    int fontFaceIndex = 0;
    OpenFont fonts[FontSlots] = {};
    int fontCount = 0;
    int fontSize = DefaultFontSize;
    Entry drawn[TextSlots] = {};
    Entry measured[TextSlots] = {};
    uint64_t useClock = 0;
};
Text text;

TTF_Font* CurrentFont()
{
    if (!text.ttfReady || text.fontPath[0] == '\0') return nullptr;
    for (int i = 0; i < text.fontCount; ++i)
        if (text.fonts[i].size == text.fontSize) return text.fonts[i].font;
    int slot = text.fontCount;
    if (text.fontCount == FontSlots) {
        slot = FontSlots - 1;   // a game that uses this many sizes: recycle one
        if (text.fonts[slot].font) TTF_CloseFont(text.fonts[slot].font);
    } else {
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

// The entry for (string, size, colour), else the emptied slot to reuse;
// none for a text too long to keep.
Entry* Find(Entry (&entries)[TextSlots], const char* string, size_t length, Colour colour, bool* hit)
{
    *hit = false;
    if (length >= MaxCachedBytes) return nullptr;
    ++text.useClock;
    Entry* oldest = &entries[0];
    for (Entry& e : entries) {
        if (e.lastUse && e.size == text.fontSize && e.colour == colour &&
            std::strncmp(e.text, string, length) == 0 && e.text[length] == '\0') {
            e.lastUse = text.useClock;
            *hit = true;
            return &e;
        }
        if (e.lastUse < oldest->lastUse) oldest = &e;
    }
    if (oldest->texture) SDL_DestroyTexture(oldest->texture);
    *oldest = Entry{};
    std::memcpy(oldest->text, string, length);
    oldest->text[length] = '\0';
    oldest->size = text.fontSize;
    oldest->colour = colour;
    oldest->lastUse = text.useClock;
    return oldest;
}

}  // namespace

namespace detail {

void InitText()
{
    text = Text{};
    text.ttfReady = TTF_Init() == 0;
    if (!text.ttfReady) return;
    os::FindJapaneseFont(text.fontPath, sizeof text.fontPath, &text.fontFaceIndex);
}

void ShutdownText()
{
    for (Entry& e : text.drawn)
        if (e.texture) SDL_DestroyTexture(e.texture);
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
    return clamp(r) << 16 | clamp(g) << 8 | clamp(b);
}

void DrawText(int x, int y, const char* string, Colour colour)
{
    if (!string || !*string || !rt.renderer) return;
    TTF_Font* font = CurrentFont();
    if (!font) return;
    bool hit;
    Entry* e = Find(text.drawn, string, std::strlen(string), colour, &hit);
    SDL_Texture* texture = hit ? e->texture : nullptr;
    int w = hit ? e->w : 0, h = hit ? e->h : 0;
    if (!hit) {
        const SDL_Color c{Uint8(colour >> 16), Uint8(colour >> 8), Uint8(colour), 255};
        if (SDL_Surface* surface = TTF_RenderUTF8_Solid(font, string, c)) {
            texture = SDL_CreateTextureFromSurface(rt.renderer, surface);
            w = surface->w;
            h = surface->h;
            SDL_FreeSurface(surface);
        }
        if (e) {
            e->texture = texture;
            e->w = w;
            e->h = h;
        }
    }
    if (texture) {
        const SDL_Rect dest{x, y, w, h};
        SDL_RenderCopy(rt.renderer, texture, nullptr, &dest);
    }
    if (!e && texture) SDL_DestroyTexture(texture);   // too long to keep
}

void DrawFormattedText(int x, int y, Colour colour, const char* format, ...)
{
    if (!format) return;
    char buffer[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n >= 0) DrawText(x, y, buffer, colour);
}

int GetTextWidth(const char* string, int length)
{
    if (!string || length <= 0) return 0;
    TTF_Font* font = CurrentFont();
    if (!font) return 0;
    char copy[512];
    const size_t n = strnlen(string, std::min<size_t>(size_t(length), sizeof copy - 1));
    std::memcpy(copy, string, n);
    copy[n] = '\0';
    bool hit;
    Entry* e = Find(text.measured, copy, n, 0, &hit);
    if (hit) return e->w;
    int w = 0, h = 0;
    if (TTF_SizeUTF8(font, copy, &w, &h) != 0) w = 0;
    if (e) e->w = w;
    return w;
}

}  // namespace plat
