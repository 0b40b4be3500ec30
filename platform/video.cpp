// Back buffer, frame pacing and images.
#include <SDL.h>
#include <png.h>
#include <time.h>

#include <cerrno>
#include <new>
#include <string>
#include <vector>

#include "platform/internal.h"
#include "platform/platform.h"

namespace plat {
using namespace detail;

namespace {

// Caps checked before anything is decoded. The game draws every image at
// most 800 x 600 and its largest asset is 600 pixels wide; a picture many
// times that is a mistake or hostile, and fifteen of them would take
// gigabytes. 2048 a side and 3.2 million pixels (12.8 MB decoded) leave
// room for art at twice the screen's size.
constexpr uint32_t MaxImageSide = 2048;
constexpr uint64_t MaxImagePixels = 2048 * 1600;
// The largest uncompressed PNG those pixels make, with room for chunks.
constexpr size_t MaxPngBytes = size_t{16} << 20;

// Each texture keeps one blend mode for life: changing it makes SDL's
// software renderer rebuild (and allocate) its blit mapping on the next draw.
struct Texture {
    SDL_Texture* texture;  // blended if seeThrough, else plain copy
    SDL_Texture* opaque;   // every pixel at full alpha, for opaque draws of a
                           // seeThrough picture's tiles; else nullptr
    std::string path;      // as asked for: the whole picture and its tiles share one
    std::string file;      // where it was found
    int width, height;
    bool seeThrough;       // some pixel has alpha below 255
};
struct Image {
    int texture;
    SDL_Rect source;
};

struct Video {
    std::vector<Texture> textures;
    std::vector<Image> images;
    // Paths no folder had a loadable picture for: the game asks for a
    // puzzle twice (tiles, then whole), and each file gets one line.
    std::vector<std::string> refused;
    int64_t framePeriodNs = 1000000000 / 60;
    int64_t nextDeadlineNs = 0;
};
Video video;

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
    if (video.nextDeadlineNs == 0 || now - video.nextDeadlineNs > video.framePeriodNs)
        video.nextDeadlineNs = now + video.framePeriodNs;
    else
        video.nextDeadlineNs += video.framePeriodNs;
    if (video.nextDeadlineNs <= now) return;
    timespec until{static_cast<time_t>(video.nextDeadlineNs / 1000000000),
                   static_cast<long>(video.nextDeadlineNs % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

const Image* FindImage(Handle handle) {
    if (handle < 0 || handle >= static_cast<Handle>(video.images.size())) return nullptr;
    return &video.images[static_cast<size_t>(handle)];
}

// A PNG read into memory and its header parsed; nothing decoded yet.
// libpng's simplified reader is used because it reports errors to us
// instead of printing them, and reading from memory means no chunk, however
// large it claims to be, can make it read past the file.
struct Png {
    std::vector<uint8_t> bytes;
    png_image image{};
    bool ownAlpha = false;  // alpha channel or tRNS: then black is not keyed
    ~Png() { png_image_free(&image); }
};

// Every chunk's length must fit in what is left of the file. libpng would
// otherwise allocate what a text chunk claims (up to 2 GB) before finding
// the file too short.
bool ChunksFit(const std::vector<uint8_t>& bytes) {
    size_t at = 8;
    while (at + 12 <= bytes.size()) {
        const uint8_t* p = &bytes[at];
        const uint32_t length = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
        if (length > bytes.size() - at - 12) return false;
        if (std::equal(p + 4, p + 8, "IEND")) return true;
        at += 12 + size_t{length};
    }
    return false;
}

LoadError OpenPng(const std::string& path, Png& png) {
    const LoadError read = ReadRegularFile(path, MaxPngBytes, png.bytes);
    if (read != LoadError::None) return read;
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (png.bytes.size() < 8 || !std::equal(signature, signature + 8, png.bytes.begin()))
        return LoadError::NotPng;
    if (!ChunksFit(png.bytes)) return LoadError::DamagedPng;
    png.image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png.image, png.bytes.data(), png.bytes.size()))
        return LoadError::DamagedPng;
    const uint32_t w = png.image.width, h = png.image.height;
    if (w > MaxImageSide || h > MaxImageSide || uint64_t{w} * h > MaxImagePixels)
        return LoadError::TooLarge;
    png.ownAlpha = png.image.format & PNG_FORMAT_FLAG_ALPHA;
    png.image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;  // as other viewers show them
    png.image.format = SDL_BYTEORDER == SDL_LIL_ENDIAN ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    return LoadError::None;
}

uint32_t* Row(void* pixels, int pitch, int y) {
    return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + size_t(y) * size_t(pitch));
}

// Decodes into rows `pitch` bytes apart, with the transparency rule applied
// once, here: an image with its own transparency keeps it; in any other
// exact black gets alpha 0. The key is matched on decoded colours, never on
// palette indexes, so a palette image without exact black keeps every pixel.
// *seeThrough tells whether any pixel came out below full alpha.
bool Decode(Png& png, void* pixels, int pitch, bool* seeThrough) {
    if (!png_image_finish_read(&png.image, nullptr, pixels, pitch, nullptr)) return false;
    const int w = static_cast<int>(png.image.width), h = static_cast<int>(png.image.height);
    *seeThrough = false;
    for (int y = 0; y < h; ++y) {
        uint32_t* row = Row(pixels, pitch, y);
        for (int x = 0; x < w; ++x) {
            if (!png.ownAlpha && row[x] == 0xFF000000u) row[x] = 0;
            if (row[x] < 0xFF000000u) *seeThrough = true;
        }
    }
    return true;
}

void Finish(SDL_Texture* tex, SDL_BlendMode blend) {
    SDL_SetTextureScaleMode(tex, SDL_ScaleModeNearest);
    SDL_SetTextureBlendMode(tex, blend);
}

// Decodes straight into a texture's own pixels: each picture's memory is
// touched once instead of going through a buffer first, which is most of
// what loading costs.
SDL_Texture* MakeTexture(Png& png, bool* seeThrough, LoadError* error) {
    const int w = static_cast<int>(png.image.width), h = static_cast<int>(png.image.height);
    SDL_Texture* tex = SDL_CreateTexture(rt.renderer, SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_STREAMING, w, h);
    void* pixels = nullptr;
    int pitch = 0;
    if (!tex || SDL_LockTexture(tex, nullptr, &pixels, &pitch) != 0) {
        if (tex) SDL_DestroyTexture(tex);
        *error = LoadError::NoMemory;
        return nullptr;
    }
    const bool ok = Decode(png, pixels, pitch, seeThrough);
    SDL_UnlockTexture(tex);
    if (!ok) {
        SDL_DestroyTexture(tex);
        *error = LoadError::DamagedPng;
        return nullptr;
    }
    Finish(tex, *seeThrough ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    return tex;
}

// The same pixels at full alpha, for drawing a see-through picture's tiles
// opaque. Only tiles get one, so the extra memory is spent only on puzzle
// pictures that contain see-through pixels.
SDL_Texture* MakeOpaqueTwin(const std::string& path) {
    Png png;
    if (OpenPng(path, png) != LoadError::None) return nullptr;
    const int w = static_cast<int>(png.image.width), h = static_cast<int>(png.image.height);
    std::vector<uint32_t> pixels;
    try {
        pixels.resize(size_t(w) * size_t(h));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    bool seeThrough;
    if (!Decode(png, pixels.data(), w * 4, &seeThrough)) return nullptr;
    for (uint32_t& p : pixels) p |= 0xFF000000u;
    SDL_Texture* tex = SDL_CreateTexture(rt.renderer, SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_STATIC, w, h);
    if (!tex) return nullptr;
    if (SDL_UpdateTexture(tex, nullptr, pixels.data(), w * 4) != 0) {
        SDL_DestroyTexture(tex);
        return nullptr;
    }
    Finish(tex, SDL_BLENDMODE_NONE);
    return tex;
}

// What a tiled load asks of its picture.
struct TileCut {
    int count, across, tileW, tileH;
};

// Every tile's top-left corner must lie inside the picture; a tile that
// only overhangs the right or bottom edge is clipped.
bool TilesFit(const TileCut& cut, int w, int h) {
    for (int k = 0; k < cut.count; ++k) {
        const int64_t x = int64_t{k % cut.across} * cut.tileW;
        const int64_t y = int64_t{k / cut.across} * cut.tileH;
        if (x >= w || y >= h) return false;
    }
    return true;
}

// The texture made from path (as the game named it), loading it from the
// asset folders if no earlier load did; -1 on failure. With a cut, a
// picture its tiles do not fit fails like a broken file.
int TextureFor(const char* path, const TileCut* cut) {
    if (!rt.renderer || !path) return -1;
    for (size_t i = 0; i < video.textures.size(); ++i) {
        Texture& t = video.textures[i];
        if (t.path != path) continue;
        if (!cut) return static_cast<int>(i);
        if (!TilesFit(*cut, t.width, t.height)) {
            ReportLoadError(t.file, LoadError::WrongSize);
            return -1;
        }
        // Tiles of a picture loaded whole first get their opaque twin now.
        if (t.seeThrough && !t.opaque) t.opaque = MakeOpaqueTwin(t.file);
        return static_cast<int>(i);
    }
    for (const std::string& refused : video.refused)
        if (refused == path) return -1;
    bool tilesDidNotFit = false;   // the whole picture may still load
    auto load = [&](const std::string& full, LoadError* error) -> int {
        Png png;
        *error = OpenPng(full, png);
        if (*error != LoadError::None) return -1;
        const int w = static_cast<int>(png.image.width), h = static_cast<int>(png.image.height);
        if (cut && !TilesFit(*cut, w, h)) {
            tilesDidNotFit = true;
            *error = LoadError::WrongSize;
            return -1;
        }
        bool seeThrough = false;
        SDL_Texture* tex = MakeTexture(png, &seeThrough, error);
        if (!tex) return -1;
        SDL_Texture* opaque = cut && seeThrough ? MakeOpaqueTwin(full) : nullptr;
        try {
            video.textures.push_back(Texture{tex, opaque, path, full, w, h, seeThrough});
        } catch (const std::bad_alloc&) {
            SDL_DestroyTexture(tex);
            if (opaque) SDL_DestroyTexture(opaque);
            *error = LoadError::NoMemory;
            return -1;
        }
        return static_cast<int>(video.textures.size() - 1);
    };
    const int tex = LoadFromAssetFolders(path, -1, load);
    if (tex < 0 && !tilesDidNotFit) {
        try {
            video.refused.push_back(path);
        } catch (const std::bad_alloc&) {
            // Then it is tried, and reported, again.
        }
    }
    return tex;
}

Handle AddImage(int texture, const SDL_Rect& source) {
    try {
        video.images.push_back(Image{texture, source});
    } catch (const std::bad_alloc&) {
        return NoHandle;
    }
    return static_cast<Handle>(video.images.size() - 1);
}

void Draw(const Image& image, const SDL_Rect& dest, bool transparent) {
    const Texture& t = video.textures[static_cast<size_t>(image.texture)];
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

void InitVideo() {
    video = Video{};
    int hz = 0;
    SDL_DisplayMode mode;
    const int display = SDL_GetWindowDisplayIndex(rt.window);
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0) hz = mode.refresh_rate;
    if (hz <= 0 || hz > 1000) hz = 60;
    video.framePeriodNs = 1000000000 / hz;
}

void ShutdownVideo() {
    for (Texture& t : video.textures) {
        if (t.texture) SDL_DestroyTexture(t.texture);
        if (t.opaque) SDL_DestroyTexture(t.opaque);
    }
    video = Video{};
    FreeCapture();
}

}  // namespace detail

void SetDrawToBackBuffer() {
    if (rt.renderer) SDL_SetRenderTarget(rt.renderer, nullptr);
}

void ClearScreen() {
    if (!rt.renderer) return;
    if (Letterboxed()) {
        // Black bars around the picture; the background colour is the game's.
        SDL_SetRenderDrawColor(rt.renderer, 0, 0, 0, 255);
        SDL_RenderClear(rt.renderer);
        SDL_SetRenderDrawColor(rt.renderer, settings.bgR, settings.bgG, settings.bgB, 255);
        const SDL_Rect screen{0, 0, settings.width, settings.height};
        SDL_RenderFillRect(rt.renderer, &screen);
        return;
    }
    SDL_SetRenderDrawColor(rt.renderer, settings.bgR, settings.bgG, settings.bgB, 255);
    SDL_RenderClear(rt.renderer);
}

void Flip() {
    if (!rt.renderer) return;
    CaptureFrame();
    SDL_RenderPresent(rt.renderer);
    // Vsync cannot be trusted to wait (virtual X servers, software renderer),
    // so the loop keeps its own pace. Tests run as fast as they can.
    if (!headlessState.enabled) PaceFrame();
}

Handle LoadImage(const char* path) {
    const int tex = TextureFor(path, nullptr);
    if (tex < 0) return NoHandle;
    const Texture& t = video.textures[size_t(tex)];
    return AddImage(tex, SDL_Rect{0, 0, t.width, t.height});
}

int LoadTiledImage(const char* path, int count, int across, int down, int tileW, int tileH,
                   Handle* out) {
    if (!out || count <= 0) return -1;
    for (int k = 0; k < count; ++k) out[k] = NoHandle;
    if (across <= 0 || down <= 0 || tileW <= 0 || tileH <= 0 || count > across * down)
        return -1;
    const TileCut cut{count, across, tileW, tileH};
    const int tex = TextureFor(path, &cut);
    if (tex < 0) return -1;
    const int w = video.textures[size_t(tex)].width, h = video.textures[size_t(tex)].height;
    for (int k = 0; k < count; ++k) {
        const int x = k % across * tileW, y = k / across * tileH;
        const int cw = tileW < w - x ? tileW : w - x;
        const int ch = tileH < h - y ? tileH : h - y;
        out[k] = AddImage(tex, SDL_Rect{x, y, cw, ch});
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

}  // namespace plat
