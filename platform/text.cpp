// Text in the Japanese gothic default font, unantialiased, with a small
// cache so that text drawn every frame is rendered once, not every frame.
#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <climits>
#include <initializer_list>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/internal.h"
#include "platform/platform.h"

namespace plat {
using namespace detail;

namespace {

constexpr int DefaultFontSize = 16;
constexpr int FontSlots = 8;
constexpr int CacheSlots = 16;
constexpr int CacheTextBytes = 128;  // longer texts are rendered uncached

struct OpenFont {
    int size;
    TTF_Font* font;  // nullptr when that size failed to open: not retried
};
struct Rendered {
    char text[CacheTextBytes];
    int size;
    Colour colour;
    SDL_Texture* texture;
    int w, h;
    uint64_t lastUse;
};
struct Measured {
    char text[CacheTextBytes];
    int size;
    int width;
    uint64_t lastUse;
};

bool ttfReady = false;
// Finding the font (fontconfig reads its whole configuration) runs beside
// the window's creation; fontPath is read only after joining it.
std::thread fontFinder;
char fontPath[PATH_MAX] = "";
int fontFaceIndex = 0;
OpenFont fonts[FontSlots];
int fontCount = 0;
int fontSize = DefaultFontSize;
Rendered rendered[CacheSlots];
Measured measured[CacheSlots];
uint64_t useClock = 0;
int renderCount = 0;

bool CoversJapanese(FcPattern* font) {
    FcCharSet* chars = nullptr;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) != FcResultMatch) return false;
    // Kana and a kanji of the game's own texts.
    for (FcChar32 c : {FcChar32{0x3042}, FcChar32{0x30DB}, FcChar32{0x697D}})
        if (!FcCharSetHasChar(chars, c)) return false;
    return true;
}

// One fontconfig match, not a scan of every font: start-up time matters.
// Debian's fontconfig has no alias for the Windows gothic face, so ask for
// its metric twin IPAGothic in Japanese and check that the answer really
// has Japanese glyphs; otherwise take any Japanese face, else whatever
// fontconfig offers (Latin text still shows).
void FindFont() {
    fontPath[0] = '\0';
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return;
    const char* queries[] = {"IPAGothic:lang=ja", ":lang=ja"};
    for (const char* query : queries) {
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(query));
        if (!pattern) continue;
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        FcPattern* match = FcFontMatch(config, pattern, &result);
        FcPatternDestroy(pattern);
        if (!match) continue;
        FcChar8* file = nullptr;
        int index = 0;
        const bool japanese = CoversJapanese(match);
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
            (japanese || fontPath[0] == '\0')) {
            if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
            std::snprintf(fontPath, sizeof fontPath, "%s", reinterpret_cast<const char*>(file));
            fontFaceIndex = index;
        }
        FcPatternDestroy(match);
        if (japanese) break;
    }
    FcConfigDestroy(config);
}

// Each size is opened once and kept for the run.
TTF_Font* CurrentFont() {
    if (fontFinder.joinable()) fontFinder.join();
    if (!ttfReady || fontPath[0] == '\0') return nullptr;
    for (int i = 0; i < fontCount; ++i)
        if (fonts[i].size == fontSize) return fonts[i].font;
    int slot = fontCount;
    if (fontCount == FontSlots) {
        slot = FontSlots - 1;  // a game that uses this many sizes: recycle one
        if (fonts[slot].font) TTF_CloseFont(fonts[slot].font);
    } else {
        ++fontCount;
    }
    TTF_Font* font = TTF_OpenFontIndex(fontPath, fontSize, fontFaceIndex);
    if (font) {
        TTF_SetFontHinting(font, TTF_HINTING_MONO);
        TTF_SetFontKerning(font, 0);
    }
    fonts[slot] = OpenFont{fontSize, font};
    return font;
}

SDL_Color ToSdl(Colour c) {
    return SDL_Color{static_cast<Uint8>(c >> 16), static_cast<Uint8>(c >> 8),
                     static_cast<Uint8>(c), 255};
}

SDL_Texture* Render(TTF_Font* font, const char* text, Colour colour, int* w, int* h) {
    ++renderCount;
    SDL_Surface* surface = TTF_RenderUTF8_Solid(font, text, ToSdl(colour));
    if (!surface) return nullptr;
    SDL_Texture* texture = SDL_CreateTextureFromSurface(rt.renderer, surface);
    *w = surface->w;
    *h = surface->h;
    SDL_FreeSurface(surface);
    if (texture) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    return texture;
}

void DropCache() {
    for (Rendered& r : rendered) {
        if (r.texture) SDL_DestroyTexture(r.texture);
        r = Rendered{};
    }
    for (Measured& m : measured) m = Measured{};
}

}  // namespace

namespace detail {

void InitText() {
    fontSize = DefaultFontSize;
    fontCount = 0;
    DropCache();
    ttfReady = TTF_Init() == 0;
    if (ttfReady) fontFinder = std::thread(FindFont);
}

void ShutdownText() {
    if (fontFinder.joinable()) fontFinder.join();
    DropCache();
    for (int i = 0; i < fontCount; ++i)
        if (fonts[i].font) TTF_CloseFont(fonts[i].font);
    fontCount = 0;
    fontSize = DefaultFontSize;
    if (ttfReady) TTF_Quit();
    ttfReady = false;
}

}  // namespace detail

void SetFontSize(int pixels) {
    if (pixels >= 1 && pixels <= 1000) fontSize = pixels;
}

Colour MakeColour(int r, int g, int b) {
    auto clamp = [](int v) { return static_cast<Colour>(v < 0 ? 0 : v > 255 ? 255 : v); };
    return clamp(r) << 16 | clamp(g) << 8 | clamp(b);
}

void DrawText(int x, int y, const char* text, Colour colour) {
    if (!text || !*text || !rt.renderer) return;
    TTF_Font* font = CurrentFont();
    if (!font) return;
    ++useClock;
    const size_t length = std::strlen(text);
    if (length >= CacheTextBytes) {
        int w, h;
        if (SDL_Texture* texture = Render(font, text, colour, &w, &h)) {
            SDL_Rect dest{x, y, w, h};
            SDL_RenderCopy(rt.renderer, texture, nullptr, &dest);
            SDL_DestroyTexture(texture);
        }
        return;
    }
    Rendered* hit = nullptr;
    Rendered* oldest = &rendered[0];
    for (Rendered& r : rendered) {
        if (r.texture && r.size == fontSize && r.colour == colour && !std::strcmp(r.text, text)) {
            hit = &r;
            break;
        }
        if (!r.texture || (oldest->texture && r.lastUse < oldest->lastUse)) oldest = &r;
    }
    if (!hit) {
        hit = oldest;
        if (hit->texture) SDL_DestroyTexture(hit->texture);
        hit->texture = Render(font, text, colour, &hit->w, &hit->h);
        if (!hit->texture) return;
        std::memcpy(hit->text, text, length + 1);
        hit->size = fontSize;
        hit->colour = colour;
    }
    hit->lastUse = useClock;
    SDL_Rect dest{x, y, hit->w, hit->h};
    SDL_RenderCopy(rt.renderer, hit->texture, nullptr, &dest);
}

void DrawFormattedText(int x, int y, Colour colour, const char* format, ...) {
    if (!format) return;
    char buffer[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return;
    DrawText(x, y, buffer, colour);
}

int GetTextWidth(const char* text, int length) {
    if (!text || length <= 0) return 0;
    TTF_Font* font = CurrentFont();
    if (!font) return 0;
    char buffer[CacheTextBytes * 4];
    size_t n = 0;
    while (n < static_cast<size_t>(length) && n + 1 < sizeof buffer && text[n]) {
        buffer[n] = text[n];
        ++n;
    }
    buffer[n] = '\0';
    if (n == 0) return 0;
    ++useClock;
    // Measuring shapes the text anew each time (and allocates), so widths
    // asked every frame are remembered like rendered texts.
    const bool cacheable = n < CacheTextBytes;
    Measured* oldest = &measured[0];
    if (cacheable) {
        for (Measured& m : measured) {
            if (m.size == fontSize && m.lastUse && !std::strcmp(m.text, buffer)) {
                m.lastUse = useClock;
                return m.width;
            }
            if (m.lastUse < oldest->lastUse) oldest = &m;
        }
    }
    int w = 0, h = 0;
    if (TTF_SizeUTF8(font, buffer, &w, &h) != 0) return 0;
    if (cacheable) {
        std::memcpy(oldest->text, buffer, n + 1);
        oldest->size = fontSize;
        oldest->width = w;
        oldest->lastUse = useClock;
    }
    return w;
}

namespace headless {
int TextRenderCount() { return renderCount; }
}  // namespace headless

}  // namespace plat
