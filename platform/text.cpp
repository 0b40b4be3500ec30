// Text in the Japanese gothic default font, unantialiased. Text is drawn
// glyph by glyph from a cache of rendered glyphs, so a text that changes
// every second (the countdown) costs no rendering and no allocation once its
// few glyphs have been seen.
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
constexpr int GlyphSlots = 256;   // far more than the game's texts hold

struct OpenFont {
    int size;
    TTF_Font* font;  // nullptr when that size failed to open: not retried
};
struct Glyph {
    uint32_t codepoint;
    int size;
    Colour colour;
    SDL_Texture* texture;  // a line-high box with the glyph at its pen origin
    int w, h;
    int offset;            // where the box starts relative to the pen
    int advance;
    uint64_t lastUse;      // 0: empty slot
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
Glyph glyphs[GlyphSlots];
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

// One UTF-8 character from text (at most `left` bytes); malformed bytes
// read as U+FFFD one at a time, so no input stops the walk.
int NextCodepoint(const char* text, size_t left, uint32_t* codepoint) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const int length = p[0] < 0x80 ? 1 : (p[0] >> 5) == 6 ? 2 : (p[0] >> 4) == 14 ? 3
                     : (p[0] >> 3) == 30 ? 4 : 0;
    bool valid = length > 0 && size_t(length) <= left;
    uint32_t c = length == 1 ? p[0] : length == 2 ? p[0] & 0x1Fu : length == 3 ? p[0] & 0x0Fu : p[0] & 0x07u;
    for (int i = 1; valid && i < length; ++i) {
        valid = (p[i] >> 6) == 2;
        c = c << 6 | (p[i] & 0x3Fu);
    }
    *codepoint = valid ? c : 0xFFFDu;
    return valid ? length : 1;
}

// Pen advance and left bearing of a glyph; SDL_ttf keeps the metrics of
// glyphs it has seen, so asking again costs nothing.
void Metrics(TTF_Font* font, uint32_t codepoint, int* advance, int* offset) {
    int minx = 0, maxx = 0, miny = 0, maxy = 0;
    *advance = 0;
    if (TTF_GlyphMetrics32(font, codepoint, &minx, &maxx, &miny, &maxy, advance) != 0) *advance = 0;
    *offset = minx < 0 ? minx : 0;
}

Glyph* GlyphFor(TTF_Font* font, uint32_t codepoint, Colour colour) {
    Glyph* oldest = &glyphs[0];
    for (Glyph& g : glyphs) {
        if (g.lastUse && g.codepoint == codepoint && g.size == fontSize && g.colour == colour) {
            g.lastUse = useClock;
            return &g;
        }
        if (g.lastUse < oldest->lastUse) oldest = &g;
    }
    Glyph& g = *oldest;
    if (g.texture) SDL_DestroyTexture(g.texture);
    g = Glyph{codepoint, fontSize, colour, nullptr, 0, 0, 0, 0, useClock};
    Metrics(font, codepoint, &g.advance, &g.offset);
    ++renderCount;
    if (SDL_Surface* surface = TTF_RenderGlyph32_Solid(font, codepoint, ToSdl(colour))) {
        g.texture = SDL_CreateTextureFromSurface(rt.renderer, surface);
        g.w = surface->w;
        g.h = surface->h;
        SDL_FreeSurface(surface);
        if (g.texture) SDL_SetTextureBlendMode(g.texture, SDL_BLENDMODE_BLEND);
    }
    return &g;
}

void DropCache() {
    for (Glyph& g : glyphs) {
        if (g.texture) SDL_DestroyTexture(g.texture);
        g = Glyph{};
    }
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
    if (!text || !rt.renderer) return;
    TTF_Font* font = CurrentFont();
    if (!font) return;
    ++useClock;
    size_t left = std::strlen(text);
    int pen = x;
    while (left > 0) {
        uint32_t codepoint;
        const int used = NextCodepoint(text, left, &codepoint);
        text += used;
        left -= size_t(used);
        const Glyph* g = GlyphFor(font, codepoint, colour);
        if (g->texture) {
            SDL_Rect dest{pen + g->offset, y, g->w, g->h};
            SDL_RenderCopy(rt.renderer, g->texture, nullptr, &dest);
        }
        pen += g->advance;
    }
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

// The pen's travel over the text, which is where DrawText stops drawing.
int GetTextWidth(const char* text, int length) {
    if (!text || length <= 0) return 0;
    TTF_Font* font = CurrentFont();
    if (!font) return 0;
    size_t left = strnlen(text, size_t(length));
    int width = 0;
    while (left > 0) {
        uint32_t codepoint;
        const int used = NextCodepoint(text, left, &codepoint);
        text += used;
        left -= size_t(used);
        int advance, offset;
        Metrics(font, codepoint, &advance, &offset);
        width += advance;
    }
    return width;
}

namespace headless {
int TextRenderCount() { return renderCount; }
}  // namespace headless

}  // namespace plat
