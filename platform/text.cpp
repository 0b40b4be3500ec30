// Text in the Japanese gothic default font, unantialiased. Text is drawn
// glyph by glyph from a cache of rendered glyphs, so a text that changes
// every second (the countdown) costs no rendering and no allocation once its
// few glyphs have been seen.
#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <new>
#include <system_error>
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

// How long the first text waits for the font search. It normally takes a
// few milliseconds; a broken fontconfig set-up can take forever, and then
// the game draws without text rather than freeze.
constexpr auto FontWaitLimit = std::chrono::milliseconds(1500);
const char* const KnownFonts[] = {"/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"};

// The font search (fontconfig reads its whole configuration) runs beside
// the window's creation and publishes its answer once.
struct FontSearch {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    char path[PATH_MAX] = "";
    int faceIndex = 0;
};

struct Text {
    bool ttfReady = false;
    bool fontKnown = false;     // the search's answer has been taken
    bool gaveUpWaiting = false; // the first wait timed out: never wait again
    char fontPath[PATH_MAX] = "";
    int fontFaceIndex = 0;
    OpenFont fonts[FontSlots] = {};
    int fontCount = 0;
    int fontSize = DefaultFontSize;
    Glyph glyphs[GlyphSlots] = {};
    uint64_t useClock = 0;
    int renderCount = 0;
};
Text text;
// Shared with a search thread that may outlive a shutdown (it cannot be
// stopped), so it is never freed.
FontSearch* search = nullptr;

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
void FindFont(char* fontPath, size_t pathSize, int* fontFaceIndex) {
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
            std::snprintf(fontPath, pathSize, "%s", reinterpret_cast<const char*>(file));
            *fontFaceIndex = index;
        }
        FcPatternDestroy(match);
        if (japanese) break;
    }
    FcConfigDestroy(config);
}

void Search(FontSearch* s) {
    char path[PATH_MAX];
    int index = 0;
    FindFont(path, sizeof path, &index);
    std::lock_guard<std::mutex> lock(s->mutex);
    std::snprintf(s->path, sizeof s->path, "%s", path);
    s->faceIndex = index;
    s->finished = true;
    s->done.notify_all();
}

// Takes the search's answer once it is there. The first call waits a
// little for it; after that a search still running is left alone and text
// stays undrawn until it ends.
bool FontKnown() {
    if (text.fontKnown) return true;
    if (!search) return false;
    std::unique_lock<std::mutex> lock(search->mutex);
    if (!search->finished && !text.gaveUpWaiting &&
        !search->done.wait_for(lock, FontWaitLimit, [] { return search->finished; }))
        text.gaveUpWaiting = true;
    if (!search->finished) return false;
    std::snprintf(text.fontPath, sizeof text.fontPath, "%s", search->path);
    text.fontFaceIndex = search->faceIndex;
    text.fontKnown = true;
    return true;
}

// Each size is opened once and kept for the run.
TTF_Font* CurrentFont() {
    if (!text.ttfReady || !FontKnown() || text.fontPath[0] == '\0') return nullptr;
    for (int i = 0; i < text.fontCount; ++i)
        if (text.fonts[i].size == text.fontSize) return text.fonts[i].font;
    int slot = text.fontCount;
    if (text.fontCount == FontSlots) {
        slot = FontSlots - 1;  // a game that uses this many sizes: recycle one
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
    Glyph* oldest = &text.glyphs[0];
    for (Glyph& g : text.glyphs) {
        if (g.lastUse && g.codepoint == codepoint && g.size == text.fontSize && g.colour == colour) {
            g.lastUse = text.useClock;
            return &g;
        }
        if (g.lastUse < oldest->lastUse) oldest = &g;
    }
    Glyph& g = *oldest;
    if (g.texture) SDL_DestroyTexture(g.texture);
    g = Glyph{codepoint, text.fontSize, colour, nullptr, 0, 0, 0, 0, text.useClock};
    Metrics(font, codepoint, &g.advance, &g.offset);
    ++text.renderCount;
    if (SDL_Surface* surface = TTF_RenderGlyph32_Solid(font, codepoint, ToSdl(colour))) {
        g.texture = SDL_CreateTextureFromSurface(rt.renderer, surface);
        g.w = surface->w;
        g.h = surface->h;
        SDL_FreeSurface(surface);
        if (g.texture) SDL_SetTextureBlendMode(g.texture, SDL_BLENDMODE_BLEND);
    }
    return &g;
}

}  // namespace

namespace detail {

void InitText() {
    text = Text{};
    text.ttfReady = TTF_Init() == 0;
    if (!text.ttfReady) return;
    // Where Debian's IPAGothic (the metric twin of the game's face) lives,
    // the search is not needed at all: fontconfig would only read its whole
    // configuration to name this same file.
    for (const char* known : KnownFonts) {
        if (headlessState.searchFonts) break;
        struct stat st;
        if (stat(known, &st) == 0 && S_ISREG(st.st_mode) && access(known, R_OK) == 0) {
            std::snprintf(text.fontPath, sizeof text.fontPath, "%s", known);
            text.fontKnown = true;
            return;
        }
    }
    // A search left running by an earlier run keeps its own record.
    if (!search || search->finished) {
        delete search;
        search = new (std::nothrow) FontSearch;
        if (!search) return;
        try {
            std::thread(Search, search).detach();
        } catch (const std::system_error&) {
            Search(search);   // no thread to be had: search here instead
        }
    }
}

void ShutdownText() {
    for (Glyph& g : text.glyphs)
        if (g.texture) SDL_DestroyTexture(g.texture);
    for (int i = 0; i < text.fontCount; ++i)
        if (text.fonts[i].font) TTF_CloseFont(text.fonts[i].font);
    if (text.ttfReady) TTF_Quit();
    text = Text{};
}

int GlyphRenders() { return text.renderCount; }

}  // namespace detail

void SetFontSize(int pixels) {
    if (pixels >= 1 && pixels <= 1000) text.fontSize = pixels;
}

Colour MakeColour(int r, int g, int b) {
    auto clamp = [](int v) { return static_cast<Colour>(v < 0 ? 0 : v > 255 ? 255 : v); };
    return clamp(r) << 16 | clamp(g) << 8 | clamp(b);
}

void DrawText(int x, int y, const char* string, Colour colour) {
    if (!string || !rt.renderer) return;
    TTF_Font* font = CurrentFont();
    if (!font) return;
    ++text.useClock;
    size_t left = std::strlen(string);
    int pen = x;
    while (left > 0) {
        uint32_t codepoint;
        const int used = NextCodepoint(string, left, &codepoint);
        string += used;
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
int GetTextWidth(const char* string, int length) {
    if (!string || length <= 0) return 0;
    TTF_Font* font = CurrentFont();
    if (!font) return 0;
    size_t left = strnlen(string, size_t(length));
    int width = 0;
    while (left > 0) {
        uint32_t codepoint;
        const int used = NextCodepoint(string, left, &codepoint);
        string += used;
        left -= size_t(used);
        int advance, offset;
        Metrics(font, codepoint, &advance, &offset);
        width += advance;
    }
    return width;
}


}  // namespace plat
