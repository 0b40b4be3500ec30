// Back buffer, frame pacing, the headless frame copy, and images.
#include <SDL.h>
#include <png.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/internal.h"
#include "platform/platform.h"

namespace plat {
using namespace detail;

namespace {

// No picture of the game comes near this (its largest is 600 pixels wide);
// a bigger PNG header is a mistake or hostile, and decoding it could ask for
// hundreds of megabytes.
constexpr uint32_t MaxImageSide = 4096;

// Each texture keeps one blend mode for life: changing it makes SDL's
// software renderer rebuild (and allocate) its blit mapping on the next draw.
struct Texture {
    SDL_Texture* texture;  // blended if seeThrough, else plain copy
    SDL_Texture* opaque;   // every pixel at full alpha, for opaque draws of a
                           // seeThrough picture's tiles; else nullptr
    std::string path;      // lets the whole picture and its tiles share one
    int width, height;
    bool seeThrough;       // some pixel has alpha below 255
};
struct Image {
    int texture;
    SDL_Rect source;
};
std::vector<Texture> textures;
std::vector<Image> images;

int64_t framePeriodNs = 1000000000 / 60;
int64_t nextDeadlineNs = 0;

std::vector<uint32_t> frame;
int frameW = 0, frameH = 0;  // the screen mode when Init ran
bool frameCaptured = false;

int64_t NowNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Absolute deadlines, so sleep overshoot does not add up to drift; a loop
// that fell behind by more than a frame starts counting afresh instead of
// racing to catch up.
void PaceFrame() {
    const int64_t now = NowNs();
    if (nextDeadlineNs == 0 || now - nextDeadlineNs > framePeriodNs) {
        nextDeadlineNs = now + framePeriodNs;
    } else {
        nextDeadlineNs += framePeriodNs;
    }
    if (nextDeadlineNs <= now) return;
    timespec until{static_cast<time_t>(nextDeadlineNs / 1000000000),
                   static_cast<long>(nextDeadlineNs % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

const Image* FindImage(Handle handle) {
    if (handle < 0 || handle >= static_cast<Handle>(images.size())) return nullptr;
    return &images[static_cast<size_t>(handle)];
}

// Reads the size from the PNG header so absurd sizes are refused before
// anything is decoded.
bool PngHeaderFits(FILE* file) {
    unsigned char head[24];
    if (std::fread(head, 1, sizeof head, file) != sizeof head) return false;
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (std::memcmp(head, signature, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0)
        return false;
    auto be32 = [](const unsigned char* p) {
        return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    };
    const uint32_t w = be32(head + 16), h = be32(head + 20);
    return w >= 1 && h >= 1 && w <= MaxImageSide && h <= MaxImageSide;
}

// Decodes a PNG into ARGB8888 with the transparency rule applied once, at
// load: an image with its own transparency (alpha channel, or a tRNS colour
// key) keeps it; in any other image exact black gets alpha 0. The key is
// matched on decoded colours, never on palette indexes, so a palette image
// without exact black keeps every pixel. libpng's simplified reader is used
// because it reports errors to us instead of printing them.
struct PngReader {
    FILE* file = nullptr;
    png_image image{};
    bool ownAlpha = false;  // alpha channel or tRNS: then black is not keyed
};

void ClosePng(PngReader& png) {
    png_image_free(&png.image);
    if (png.file) std::fclose(png.file);
    png.file = nullptr;
}

// Reads the header; the size is known after this, nothing is decoded yet.
bool OpenPng(const char* path, PngReader& png) {
    if (!path) return false;
    png.file = std::fopen(path, "rb");
    if (!png.file) return false;
    png.image.version = PNG_IMAGE_VERSION;
    const bool ok = PngHeaderFits(png.file) && std::fseek(png.file, 0, SEEK_SET) == 0 &&
                    png_image_begin_read_from_stdio(&png.image, png.file) &&
                    png.image.width <= MaxImageSide && png.image.height <= MaxImageSide;
    if (!ok) {
        ClosePng(png);
        return false;
    }
    png.ownAlpha = png.image.format & PNG_FORMAT_FLAG_ALPHA;
    png.image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;  // as other viewers show them
    png.image.format = SDL_BYTEORDER == SDL_LIL_ENDIAN ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    return true;
}

// Decodes into rows `pitch` bytes apart and closes the reader.
bool DecodeInto(PngReader& png, uint32_t* pixels, int pitch) {
    const bool ok = png_image_finish_read(&png.image, nullptr, pixels, pitch, nullptr);
    const int w = static_cast<int>(png.image.width), h = static_cast<int>(png.image.height);
    ClosePng(png);
    if (!ok) return false;
    if (!png.ownAlpha)
        for (int y = 0; y < h; ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + y * pitch);
            for (int x = 0; x < w; ++x)
                if (row[x] == 0xFF000000u) row[x] = 0;
        }
    return true;
}

bool ReadPng(const char* path, std::vector<uint32_t>& pixels, int* width, int* height) {
    PngReader png;
    if (!OpenPng(path, png)) return false;
    *width = static_cast<int>(png.image.width);
    *height = static_cast<int>(png.image.height);
    pixels.resize(size_t{png.image.width} * png.image.height);
    return DecodeInto(png, pixels.data(), *width * 4);
}

bool AnySeeThrough(const uint32_t* pixels, int w, int h, int pitch) {
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels) + y * pitch);
        for (int x = 0; x < w; ++x)
            if (row[x] < 0xFF000000u) return true;
    }
    return false;
}

// Decodes straight into a texture's own pixels: each picture's memory is
// touched once instead of going through a buffer first, which is most of
// what loading costs.
SDL_Texture* LoadTexture(const char* path, int* w, int* h, bool* seeThrough) {
    PngReader png;
    if (!OpenPng(path, png)) return nullptr;
    *w = static_cast<int>(png.image.width);
    *h = static_cast<int>(png.image.height);
    SDL_Texture* tex = SDL_CreateTexture(rt.renderer, SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_STREAMING, *w, *h);
    void* pixels = nullptr;
    int pitch = 0;
    if (!tex || SDL_LockTexture(tex, nullptr, &pixels, &pitch) != 0) {
        ClosePng(png);
        if (tex) SDL_DestroyTexture(tex);
        return nullptr;
    }
    const bool ok = DecodeInto(png, static_cast<uint32_t*>(pixels), pitch);
    *seeThrough = ok && AnySeeThrough(static_cast<uint32_t*>(pixels), *w, *h, pitch);
    SDL_UnlockTexture(tex);
    if (!ok) {
        SDL_DestroyTexture(tex);
        return nullptr;
    }
    SDL_SetTextureScaleMode(tex, SDL_ScaleModeNearest);
    SDL_SetTextureBlendMode(tex, *seeThrough ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    return tex;
}

SDL_Texture* MakeTexture(const std::vector<uint32_t>& pixels, int w, int h, SDL_BlendMode blend) {
    SDL_Texture* tex = SDL_CreateTexture(rt.renderer, SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_STATIC, w, h);
    if (!tex) return nullptr;
    if (SDL_UpdateTexture(tex, nullptr, pixels.data(), w * 4) != 0) {
        SDL_DestroyTexture(tex);
        return nullptr;
    }
    SDL_SetTextureScaleMode(tex, SDL_ScaleModeNearest);
    SDL_SetTextureBlendMode(tex, blend);
    return tex;
}

// Gives the texture an opaque twin if it needs one. Only tiles get one
// (they are what the game draws opaque), so the extra memory is spent only
// on puzzle pictures that contain see-through pixels.
void AddOpaqueTwin(Texture& t, std::vector<uint32_t>* pixels) {
    if (!t.seeThrough || t.opaque) return;
    std::vector<uint32_t> reloaded;
    int w = 0, h = 0;
    if (!pixels) {
        if (!ReadPng(t.path.c_str(), reloaded, &w, &h) || w != t.width || h != t.height) return;
        pixels = &reloaded;
    }
    for (uint32_t& p : *pixels) p |= 0xFF000000u;
    t.opaque = MakeTexture(*pixels, t.width, t.height, SDL_BLENDMODE_NONE);
}

// Returns the index of the texture made from path, loading it if needed;
// -1 on failure. *fresh tells whether this call created it.
int TextureFor(const char* path, bool forTiles, bool* fresh) {
    *fresh = false;
    if (!rt.renderer || !path) return -1;
    for (size_t i = 0; i < textures.size(); ++i)
        if (textures[i].texture && textures[i].path == path) {
            if (forTiles) AddOpaqueTwin(textures[i], nullptr);
            return static_cast<int>(i);
        }

    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    bool seeThrough = false;
    SDL_Texture* tex = nullptr;
    PrefetchFolderOf(path);
    if (TakePrefetched(path, pixels, &w, &h)) {
        seeThrough = AnySeeThrough(pixels.data(), w, h, w * 4);
        tex = MakeTexture(pixels, w, h, seeThrough ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    } else {
        tex = LoadTexture(path, &w, &h, &seeThrough);
    }
    if (!tex) return -1;
    textures.push_back(Texture{tex, nullptr, path, w, h, seeThrough});
    if (forTiles) AddOpaqueTwin(textures.back(), pixels.empty() ? nullptr : &pixels);
    *fresh = true;
    return static_cast<int>(textures.size() - 1);
}

void DestroyTexture(Texture& t) {
    if (t.texture) SDL_DestroyTexture(t.texture);
    if (t.opaque) SDL_DestroyTexture(t.opaque);
    t.texture = t.opaque = nullptr;
}

void Draw(const Image& image, const SDL_Rect& dest, bool transparent) {
    const Texture& t = textures[static_cast<size_t>(image.texture)];
    if (transparent || !t.seeThrough) {
        SDL_RenderCopy(rt.renderer, t.texture, &image.source, &dest);
    } else if (t.opaque) {
        SDL_RenderCopy(rt.renderer, t.opaque, &image.source, &dest);
    } else {
        // Rare (the game draws only tiles opaque): NONE copies the stored
        // colour of every pixel, so keyed black comes out black again.
        SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_NONE);
        SDL_RenderCopy(rt.renderer, t.texture, &image.source, &dest);
        SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_BLEND);
    }
}

}  // namespace

namespace detail {

bool DecodePng(const char* path, std::vector<uint32_t>& pixels, int* width, int* height) {
    return ReadPng(path, pixels, width, height);
}

void InitPacing() {
    int hz = 0;
    SDL_DisplayMode mode;
    const int display = SDL_GetWindowDisplayIndex(rt.window);
    if (!settings.windowed)
        hz = settings.refreshHz;
    else if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0)
        hz = mode.refresh_rate;
    if (hz <= 0 || hz > 1000) hz = 60;
    framePeriodNs = 1000000000 / hz;
    nextDeadlineNs = 0;

    frameCaptured = false;
    if (headlessState.enabled && headlessState.options.captureFrames)
        frame.assign(static_cast<size_t>(settings.width) * settings.height, 0);
    frameW = settings.width;
    frameH = settings.height;
}

void CaptureFrame() {
    if (frame.empty()) return;
    // Headless draws in software straight into the window surface: copying
    // it avoids the temporary surfaces that SDL_RenderReadPixels allocates.
    SDL_Surface* surface = SDL_GetWindowSurface(rt.window);
    if (surface && surface->w >= frameW && surface->h >= frameH &&
        (surface->format->format == SDL_PIXELFORMAT_RGB888 ||
         surface->format->format == SDL_PIXELFORMAT_ARGB8888) &&
        SDL_RenderFlush(rt.renderer) == 0) {
        for (int y = 0; y < frameH; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(
                static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch);
            uint32_t* out = &frame[static_cast<size_t>(y) * frameW];
            for (int x = 0; x < frameW; ++x) out[x] = row[x] & 0x00FFFFFFu;
        }
        frameCaptured = true;
        return;
    }
    SDL_Rect whole{0, 0, frameW, frameH};
    if (SDL_RenderReadPixels(rt.renderer, &whole, SDL_PIXELFORMAT_RGB888, frame.data(),
                             frameW * 4) != 0)
        return;
    for (uint32_t& p : frame) p &= 0x00FFFFFFu;
    frameCaptured = true;
}

void FreeCapture() {
    std::vector<uint32_t>().swap(frame);
    frameCaptured = false;
}

void ShutdownImages() {
    ResetPrefetch();
    for (Texture& t : textures) DestroyTexture(t);
    std::vector<Texture>().swap(textures);
    std::vector<Image>().swap(images);
}

}  // namespace detail

void SetDrawToBackBuffer() {
    if (rt.renderer) SDL_SetRenderTarget(rt.renderer, nullptr);
}

void ClearScreen() {
    if (!rt.renderer) return;
    SDL_SetRenderDrawColor(rt.renderer, settings.bgR, settings.bgG, settings.bgB, 255);
    SDL_RenderClear(rt.renderer);
}

void Flip() {
    if (!rt.renderer) return;
    FinishPrefetch();   // every picture the game wanted is loaded by now
    const bool headless = headlessState.enabled;
    if (headless) CaptureFrame();
    SDL_RenderPresent(rt.renderer);
    // Vsync cannot be trusted to wait (virtual X servers, software renderer),
    // so the loop keeps its own pace.
    if (!headless || headlessState.options.paceFrames) PaceFrame();
}

Handle LoadImage(const char* path) {
    bool fresh;
    const int tex = TextureFor(path, false, &fresh);
    if (tex < 0) return NoHandle;
    images.push_back(Image{tex, SDL_Rect{0, 0, textures[tex].width, textures[tex].height}});
    return static_cast<Handle>(images.size() - 1);
}

int LoadTiledImage(const char* path, int count, int across, int down, int tileW, int tileH,
                   Handle* out) {
    if (!out || count <= 0) return -1;
    for (int k = 0; k < count; ++k) out[k] = NoHandle;
    if (across <= 0 || down <= 0 || tileW <= 0 || tileH <= 0 || count > across * down)
        return -1;
    bool fresh;
    const int tex = TextureFor(path, true, &fresh);
    if (tex < 0) return -1;
    const int w = textures[tex].width, h = textures[tex].height;
    for (int k = 0; k < count; ++k) {
        const int64_t x = int64_t{k % across} * tileW, y = int64_t{k / across} * tileH;
        if (x >= w || y >= h) {
            if (fresh) {  // nothing else uses it: do not keep it resident
                DestroyTexture(textures[tex]);
                textures.pop_back();
            }
            return -1;
        }
    }
    for (int k = 0; k < count; ++k) {
        const int x = k % across * tileW, y = k / across * tileH;
        const int cw = tileW < w - x ? tileW : w - x;
        const int ch = tileH < h - y ? tileH : h - y;
        images.push_back(Image{tex, SDL_Rect{x, y, cw, ch}});
        out[k] = static_cast<Handle>(images.size() - 1);
    }
    return 0;
}

void DrawImage(int x, int y, Handle image, bool transparent) {
    const Image* img = FindImage(image);
    if (!img || !rt.renderer) return;
    Draw(*img, SDL_Rect{x, y, img->source.w, img->source.h}, transparent);
}

void DrawStretchedImage(int left, int top, int right, int bottom, Handle image,
                        bool transparent) {
    const Image* img = FindImage(image);
    if (!img || !rt.renderer || right <= left || bottom <= top) return;
    Draw(*img, SDL_Rect{left, top, right - left, bottom - top}, transparent);
}

namespace headless {

uint32_t PresentedPixel(int x, int y) {
    if (!frameCaptured || x < 0 || y < 0 || x >= frameW || y >= frameH) return 0;
    return frame[static_cast<size_t>(y) * frameW + x];
}

const uint32_t* PresentedFrame() { return frameCaptured ? frame.data() : nullptr; }

}  // namespace headless
}  // namespace plat
