// Back buffer, frame pacing and images. The title needs two pictures of
// fourteen: the window shows sooner if the other twelve decode after it.
#include <SDL.h>
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "platform/internal.h"
#include "platform/os/os.h"
#include "platform/platform.h"
#include "window_icon.h"

namespace plat {
using namespace detail;

namespace {

// The game draws at most 800 x 600; these leave room for art at twice
// that, and refuse a picture that would take gigabytes.
constexpr uint32_t MaxImageSide = 2048;
constexpr uint64_t MaxImagePixels = 2048 * 1600;
// The largest uncompressed PNG those pixels make, with room for chunks.
constexpr size_t MaxPngBytes = size_t{16} << 20;

struct TileCut {
    int count = 0, across = 1, tileW = 0, tileH = 0;
};

// One file's pictures. Each texture keeps one blend mode for life: changing
// it makes the software renderer allocate a new blit mapping.
struct Texture {
    std::string path;       // as asked for: the whole picture and its tiles share one
    size_t folder = 0;      // the asset folder of the copy in use
    std::string file;       // that copy
    int width = 0, height = 0;
    TileCut cut;            // count 0: never cut into tiles
    // Coming: its file is on its way (a browser streams what the title does not need).
    enum class State { Checked, Ready, Failed, Coming } state = State::Checked;
    SDL_Texture* texture = nullptr;   // blended if seeThrough, else a plain copy
    SDL_Texture* opaque = nullptr;    // a seeThrough picture's tiles, drawn opaque
    bool seeThrough = false;          // some pixel has alpha below 255
};

// A handle: a whole texture, or one tile of it (tileW > 0).
struct Image {
    size_t texture;
    int column, row, tileW, tileH;
};

struct Video {
    std::vector<Texture> textures;
    std::vector<Image> images;
    int64_t framePeriodNs = 1000000000 / 60;
    int64_t deadlineNs = 0;
    bool firstFrame = true;   // images, icon and cursor wait until it is out
    SDL_Cursor* cursor = nullptr;
    bool smooth = false;      // scaled by a fraction: filtered, not blocky
};
Video video;

// Vsync cannot be trusted to wait (virtual X servers, the software
// renderer), so the loop keeps its own pace.
void PaceFrame()
{
    const int64_t now = os::NowNs();
    video.deadlineNs = NextFrameDeadline(now, video.deadlineNs, video.framePeriodNs);
    os::SleepUntil(video.deadlineNs);
}

uint32_t BigEndian32(const uint8_t* p)
{
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

const uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

bool OverCaps(uint32_t w, uint32_t h)
{
    return w > MaxImageSide || h > MaxImageSide || uint64_t{w} * h > MaxImagePixels;
}

// The most image data an encoder can need for the rows a header promises:
// deflate's stored blocks add 5 bytes in 65535, a fixed Huffman code one
// bit in eight, a flush a few bytes a row. 0 for a header libpng refuses.
uint64_t MaxImageData(const uint8_t* ihdr)
{
    const uint32_t w = BigEndian32(ihdr), h = BigEndian32(ihdr + 4);
    const uint8_t depth = ihdr[8], colour = ihdr[9], interlace = ihdr[12];
    const int channels = colour == 0 || colour == 3 ? 1 : colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 0;
    const bool depthFits = colour == 0 ? depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16
                         : colour == 3 ? depth == 1 || depth == 2 || depth == 4 || depth == 8
                         : depth == 8 || depth == 16;
    if (!channels || !depthFits || interlace > 1) return 0;
    // Each Adam7 pass: where it starts and its step, across and down.
    static const uint8_t passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                         {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    static const uint8_t whole[4] = {0, 0, 1, 1};
    uint64_t raw = 0, rows = 0;
    for (int i = 0; i < (interlace ? 7 : 1); ++i) {
        const uint8_t* p = interlace ? passes[i] : whole;
        const uint64_t pw = w > p[0] ? (w - p[0] + p[2] - 1) / p[2] : 0;
        const uint64_t ph = h > p[1] ? (h - p[1] + p[3] - 1) / p[3] : 0;
        if (pw && ph) {
            raw += ph * (1 + (pw * channels * depth + 7) / 8);
            rows += ph;
        }
    }
    return raw + raw / 8 + 16 * rows + 4096;
}

// Reads only the header and each chunk's length, and the pixels when they
// are decoded: reading every picture whole first made the first frame
// 15-20 ms later. Every chunk up to IEND must fit in the file, so a file
// cut short (the common breakage) is refused here, not at its first draw,
// and so is image data past what the rows can need.
LoadError CheckPng(const std::string& file, int* width, int* height)
{
    LoadError error;
    size_t size = 0;
    const int fd = os::OpenRegularFile(file, MaxPngBytes, &error, &size);
    if (fd < 0) return error;
    uint8_t head[33] = {}, chunk[8];
    const int64_t n = os::ReadAt(fd, head, sizeof head, 0);
    bool whole = false;
    size_t at = 8;
    uint64_t imageData = 0;
    // Encoders write a few large chunks; a file of millions of tiny ones
    // would cost a read each.
    for (int chunks = 0; n == sizeof head && !whole && at + 12 <= size && chunks < 65536; ++chunks) {
        if (os::ReadAt(fd, chunk, sizeof chunk, at) != sizeof chunk) break;
        const uint32_t length = BigEndian32(chunk);
        if (length > size - at - 12) break;
        whole = std::equal(chunk + 4, chunk + 8, "IEND");
        if (std::equal(chunk + 4, chunk + 8, "IDAT")) imageData += length;
        at += 12 + size_t{length};
    }
    os::CloseFile(fd);
    // A file that reports no size and fails to read (/proc/self/mem).
    if (n < 0) return LoadError::Unreadable;
    if (n < 8 || !std::equal(Signature, Signature + 8, head)) return LoadError::NotPng;
    if (n < 33 || !std::equal(head + 12, head + 16, "IHDR") || !whole) return LoadError::DamagedPng;
    const uint32_t w = BigEndian32(head + 16), h = BigEndian32(head + 20);
    if (w == 0 || h == 0) return LoadError::DamagedPng;
    if (OverCaps(w, h)) return LoadError::TooLarge;
    if (imageData > MaxImageData(head + 16)) return LoadError::DamagedPng;
    *width = int(w);
    *height = int(h);
    return LoadError::None;
}

// libpng's progressive reader, given the whole file: it stops inflating at
// the last row, where its simplified reader inflates on to the end of the
// data, and the chunks read here are only those that change the pixels, so
// compressed text and profiles are passed over unread.
struct PngRead {
    int wantWidth = 0, wantHeight = 0;   // 0: any size within the caps
    LoadError error = LoadError::DamagedPng;
    uint32_t width = 0, height = 0;
    bool ownAlpha = false;   // alpha channel or tRNS: then black is not keyed
    bool interlaced = false, lastRow = false;
    std::unique_ptr<uint32_t[]> pixels;
};

void PngFailed(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void PngWarned(png_structp, png_const_charp) {}

void PngHeader(png_structp png, png_infop info)
{
    PngRead& r = *static_cast<PngRead*>(png_get_progressive_ptr(png));
    png_uint_32 w = 0, h = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &colour, &interlace, nullptr, nullptr);
    const bool changed = r.wantWidth && (int(w) != r.wantWidth || int(h) != r.wantHeight);
    if (changed || OverCaps(w, h)) {
        r.error = changed ? LoadError::Changed : LoadError::TooLarge;
        png_error(png, "size");
    }
    r.width = w;
    r.height = h;
    r.interlaced = interlace != PNG_INTERLACE_NONE;
    r.ownAlpha = (colour & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    // 8-bit sRGB, as the simplified reader gives it: a 16-bit picture is
    // taken as sRGB too, as other viewers show them.
    png_set_expand(png);
    if (!(colour & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
    png_set_alpha_mode(png, PNG_ALPHA_PNG, PNG_DEFAULT_sRGB);
    if (depth == 16) png_set_scale_16(png);
    const bool little = SDL_BYTEORDER == SDL_LIL_ENDIAN;   // 0xAARRGGBB is BGRA in memory
    if (!r.ownAlpha) png_set_add_alpha(png, 0xff, little ? PNG_FILLER_AFTER : PNG_FILLER_BEFORE);
    else if (!little) png_set_swap_alpha(png);
    if (little) png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    r.pixels.reset(new (std::nothrow) uint32_t[size_t{w} * h]);
    if (!r.pixels) {
        r.error = LoadError::NoMemory;
        png_error(png, "memory");
    }
}

void PngRow(png_structp png, png_bytep row, png_uint_32 y, int pass)
{
    PngRead& r = *static_cast<PngRead*>(png_get_progressive_ptr(png));
    if (!r.pixels || y >= r.height) return;
    png_progressive_combine_row(png, reinterpret_cast<png_bytep>(r.pixels.get() + size_t{y} * r.width), row);
    // The last call of the last pass, with or without new pixels for it.
    if (y == r.height - 1 && (!r.interlaced || pass == 6)) r.lastRow = true;
}

void PngReadAll(const uint8_t* data, size_t size, PngRead& r)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFailed, PngWarned);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        r.error = LoadError::NoMemory;
        png_destroy_read_struct(&png, nullptr, nullptr);
        return;
    }
    if (setjmp(png_jmpbuf(png)) == 0) {
        // All that changes pixels: PLTE and tRNS are always read, then gamma.
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
        static const png_byte gamma[] = {'g', 'A', 'M', 'A', 0, 's', 'R', 'G', 'B', 0};
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_AS_DEFAULT, gamma, 2);
        png_set_progressive_read_fn(png, &r, PngHeader, PngRow, nullptr);
        png_process_data(png, info, const_cast<png_bytep>(data), size);
        // Data that stops short of the last row ends the reading quietly.
        if (r.lastRow) r.error = LoadError::None;
    }
    if (r.error != LoadError::None) r.pixels.reset();
    png_destroy_read_struct(&png, &info, nullptr);
}

// 0xAARRGGBB with the transparency rule applied once: without alpha of its
// own, exact black (by colour, never by palette index) gets alpha 0. A
// picture not the size it was checked at has changed since.
std::unique_ptr<uint32_t[]> Decode(const uint8_t* data, size_t size, int wantWidth, int wantHeight,
                                   bool* seeThrough, LoadError* error, int* width = nullptr,
                                   int* height = nullptr)
{
    PngRead r;
    r.wantWidth = wantWidth;
    r.wantHeight = wantHeight;
    if (size < 8 || !std::equal(Signature, Signature + 8, data)) {
        *error = LoadError::NotPng;
        return nullptr;
    }
    PngReadAll(data, size, r);
    *error = r.error;
    if (*error != LoadError::None) return nullptr;
    const size_t count = size_t{r.width} * r.height;
    std::unique_ptr<uint32_t[]> pixels = std::move(r.pixels);
    *seeThrough = false;
    for (size_t i = 0; i < count; ++i) {
        if (!r.ownAlpha && pixels[i] == 0xFF000000u) pixels[i] = 0;
        if (pixels[i] < 0xFF000000u) *seeThrough = true;
    }
    if (width) *width = int(r.width);
    if (height) *height = int(r.height);
    return pixels;
}

SDL_Texture* Upload(const uint32_t* pixels, int w, int h, SDL_BlendMode blend)
{
    SDL_Texture* tex = SDL_CreateTexture(rt.renderer, SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_STATIC, w, h);
    if (!tex) return nullptr;
    if (SDL_UpdateTexture(tex, nullptr, pixels, w * 4) != 0) {
        SDL_DestroyTexture(tex);
        return nullptr;
    }
    SDL_SetTextureScaleMode(tex, video.smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    SDL_SetTextureBlendMode(tex, blend);
    return tex;
}

bool TilesFit(const TileCut& cut, int w, int h)
{
    for (int k = 0; k < cut.count; ++k)
        if (int64_t{k % cut.across} * cut.tileW >= w || int64_t{k / cut.across} * cut.tileH >= h)
            return false;
    return true;
}

void Release(Texture& t)
{
    if (t.texture) SDL_DestroyTexture(t.texture);
    if (t.opaque) SDL_DestroyTexture(t.opaque);
    t.texture = t.opaque = nullptr;
}

// The first copy of t.path, from folder `from` on, that passes the checks.
bool Locate(Texture& t, size_t from, bool* tilesDidNotFit = nullptr)
{
    auto check = [&](const std::string& full, size_t folder) {
        int w = 0, h = 0;
        LoadError error = CheckPng(full, &w, &h);
        if (error == LoadError::None && t.cut.count && !TilesFit(t.cut, w, h)) {
            if (tilesDidNotFit) *tilesDidNotFit = true;
            error = LoadError::WrongSize;
        }
        if (error != LoadError::None) return error;
        t.folder = folder;
        t.file = full;
        t.width = w;
        t.height = h;
        return LoadError::None;
    };
    return LoadFromAssetFolders(t.path, from, check);
}

// Decodes the copy located, or else the next folder's that decodes.
bool Resolve(Texture& t)
{
    if (t.state == Texture::State::Coming) return false;
    while (t.state == Texture::State::Checked) {
        Bytes bytes;
        bool seeThrough = false;
        std::unique_ptr<uint32_t[]> pixels;
        LoadError error = os::ReadRegularFile(t.file, MaxPngBytes, bytes);
        // Damage inside the data shows only now, and the file may have
        // changed since its check: it must still be the size checked.
        if (error == LoadError::None)
            pixels = Decode(bytes.data.get(), bytes.size, t.width, t.height, &seeThrough, &error);
        if (error == LoadError::None) {
            t.seeThrough = seeThrough;
            t.texture = Upload(pixels.get(), t.width, t.height,
                               seeThrough ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
            // Only tiles are drawn opaque, so only a see-through picture cut
            // into tiles spends memory on an opaque twin.
            if (t.texture && seeThrough && t.cut.count) {
                const size_t count = size_t(t.width) * size_t(t.height);
                for (size_t i = 0; i < count; ++i) pixels[i] |= 0xFF000000u;
                t.opaque = Upload(pixels.get(), t.width, t.height, SDL_BLENDMODE_NONE);
            }
            if (t.texture && (t.opaque || !seeThrough || !t.cut.count)) {
                t.state = Texture::State::Ready;
                return true;
            }
            Release(t);
            error = LoadError::NoMemory;
        }
        ReportLoadError(t.file, error);
        if (!Locate(t, t.folder + 1)) t.state = Texture::State::Failed;
    }
    return t.state == Texture::State::Ready;
}

// One picture a frame that has come in since: located, and decoded now
// rather than at its first draw.
void TakeOneArrived()
{
    for (Texture& t : video.textures) {
        if (t.state != Texture::State::Coming || os::FileStillComing(t.path)) continue;
        t.state = Locate(t, 0) ? Texture::State::Checked : Texture::State::Failed;
        Resolve(t);
        return;
    }
}

// The texture for path, shared by its whole and its tiles; -1 on failure.
int TextureFor(const char* path, const TileCut* cut)
{
    if (!rt.renderer || !path || !*path) return -1;
    for (size_t i = 0; i < video.textures.size(); ++i) {
        Texture& t = video.textures[i];
        if (t.path != path) continue;
        if (t.state == Texture::State::Failed) return -1;   // said so already
        if (cut && t.state != Texture::State::Coming && !TilesFit(*cut, t.width, t.height)) {
            ReportLoadError(t.file, LoadError::WrongSize);
            return -1;
        }
        if (cut && !t.cut.count) {
            t.cut = *cut;
            // Loaded whole and ready already: decode again for its twin.
            if (t.state == Texture::State::Ready && t.seeThrough && !t.opaque) {
                Release(t);
                t.state = Texture::State::Checked;
                if (!Resolve(t)) return -1;
            }
        }
        return static_cast<int>(i);
    }
    Texture t;
    t.path = path;
    if (cut) t.cut = *cut;
    bool tilesDidNotFit = false;
    const bool coming = os::FileStillComing(path);
    const bool found = !coming && Locate(t, 0, &tilesDidNotFit);
    // A picture whose tiles did not fit may still load whole; any other
    // failure is kept so the next request for it is not reported again.
    if (!found && tilesDidNotFit) return -1;
    if (!found) t.state = coming ? Texture::State::Coming : Texture::State::Failed;
    try {
        video.textures.push_back(std::move(t));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    Texture& added = video.textures.back();
    if (added.state == Texture::State::Failed ||
        (found && !video.firstFrame && !Resolve(added)))
        return -1;
    return static_cast<int>(video.textures.size() - 1);
}

Handle AddImage(int texture, int column, int row, int tileW, int tileH)
{
    try {
        video.images.push_back(Image{size_t(texture), column, row, tileW, tileH});
    } catch (const std::bad_alloc&) {
        return NoHandle;
    }
    return static_cast<Handle>(video.images.size() - 1);
}

// The texture to draw and the part of it that is the image's, or null.
Texture* Prepare(Handle handle, SDL_Rect* source)
{
    if (!rt.renderer || handle < 0 || handle >= static_cast<Handle>(video.images.size()))
        return nullptr;
    const Image& image = video.images[size_t(handle)];
    Texture& t = video.textures[image.texture];
    if (!Resolve(t)) return nullptr;
    if (image.tileW == 0) {
        *source = SDL_Rect{0, 0, t.width, t.height};
    } else {
        const int x = image.column * image.tileW, y = image.row * image.tileH;
        *source = SDL_Rect{x, y, std::min(image.tileW, t.width - x), std::min(image.tileH, t.height - y)};
    }
    return &t;
}

// At a fractional scale SDL rounds a rectangle's corner and its size each
// on their own, so two tiles side by side could leave a line of background
// between them. Both edges go to the nearest screen pixel instead, and
// neighbours share theirs. A 64th of a pixel inwards of each edge, SDL's
// truncating software renderer and a GPU's pixel centres pick the same
// pixels, whatever the float error.
SDL_FRect OnScreenPixels(const SDL_Rect& r)
{
    float sx = 1, sy = 1;
    SDL_RenderGetScale(rt.renderer, &sx, &sy);
    if (sx == std::floor(sx) && sy == std::floor(sy))
        return SDL_FRect{float(r.x), float(r.y), float(r.w), float(r.h)};
    constexpr double inwards = 1.0 / 64;
    const double left = std::round(r.x * double(sx)), right = std::round((r.x + r.w) * double(sx));
    const double top = std::round(r.y * double(sy)), bottom = std::round((r.y + r.h) * double(sy));
    return SDL_FRect{float((left + inwards) / sx), float((top + inwards) / sy),
                     float((right - left + inwards) / sx), float((bottom - top + inwards) / sy)};
}

void Draw(Texture& t, const SDL_Rect& source, const SDL_Rect& dest, bool transparent)
{
    const SDL_FRect to = OnScreenPixels(dest);
    if (transparent || !t.seeThrough || t.opaque) {
        SDL_RenderCopyF(rt.renderer, transparent || !t.seeThrough ? t.texture : t.opaque, &source, &to);
        return;
    }
    // Rare (the game draws only tiles opaque): NONE copies the stored colour
    // of every pixel, so keyed black comes out black again.
    SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_NONE);
    SDL_RenderCopyF(rt.renderer, t.texture, &source, &to);
    SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_BLEND);
}

}  // namespace

namespace detail {

int64_t NextFrameDeadline(int64_t now, int64_t previous, int64_t period)
{
    if (previous == 0 || now - previous > period) return now + period;
    return previous + period;
}

void InitVideo()
{
    video = Video{};
    int hz = 0;
    SDL_DisplayMode mode;
    const int display = SDL_GetWindowDisplayIndex(rt.window);
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0) hz = mode.refresh_rate;
    if (hz <= 0 || hz > 1000) hz = 60;
    video.framePeriodNs = 1000000000 / hz;

}

void FinishLoading()
{
    video.firstFrame = false;
    // Events are taken between decodes: SDL drops a click read within 10 ms
    // of the focus (as the focusing click), and a click on the title just
    // shown would otherwise wait out the decoding beside the focus.
    for (Texture& t : video.textures) {
        SDL_PumpEvents();
        Resolve(t);
    }
    SDL_PumpEvents();
    // Task bars pick the icon up whenever it comes.
    bool seeThrough = false;
    LoadError error;
    int w = 0, h = 0;
    if (const std::unique_ptr<uint32_t[]> pixels =
            Decode(kEmbedded, sizeof kEmbedded, 0, 0, &seeThrough, &error, &w, &h)) {
        if (SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
                pixels.get(), w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888)) {
            SDL_SetWindowIcon(rt.window, surface);
            SDL_FreeSurface(surface);
        }
    }
    video.cursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    if (video.cursor) SDL_SetCursor(video.cursor);
    // About 1.2 MiB of freed file and pixel buffers would stay resident.
    os::ReturnFreedMemory();
}

void SmoothTextures(bool smooth)
{
    video.smooth = smooth;
    for (Texture& t : video.textures)
        for (SDL_Texture* texture : {t.texture, t.opaque})
            if (texture) SDL_SetTextureScaleMode(texture, smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
}

void ShutdownVideo()
{
    for (Texture& t : video.textures) Release(t);
    if (video.cursor) SDL_FreeCursor(video.cursor);
    video = Video{};
}

}  // namespace detail

void SetDrawToBackBuffer()
{
    if (rt.renderer) SDL_SetRenderTarget(rt.renderer, nullptr);
}

void ClearScreen()
{
    if (!rt.renderer) return;
    if (Letterboxed()) {
        // Black bars around the picture; the background colour is the game's.
        SDL_SetRenderDrawColor(rt.renderer, 0, 0, 0, 255);
        SDL_RenderClear(rt.renderer);
        SDL_SetRenderDrawColor(rt.renderer, settings.bgR, settings.bgG, settings.bgB, 255);
        const SDL_FRect screen = OnScreenPixels(SDL_Rect{0, 0, settings.width, settings.height});
        SDL_RenderFillRectF(rt.renderer, &screen);
        return;
    }
    SDL_SetRenderDrawColor(rt.renderer, settings.bgR, settings.bgG, settings.bgB, 255);
    SDL_RenderClear(rt.renderer);
}

void Flip()
{
    if (!rt.renderer) return;
    SDL_RenderPresent(rt.renderer);
    if (video.firstFrame) FirstFrameOut();
    if (video.firstFrame) FinishLoading();
    else TakeOneArrived();
    PaceFrame();
}

Handle LoadImage(const char* path)
{
    const int tex = TextureFor(path, nullptr);
    return tex < 0 ? NoHandle : AddImage(tex, 0, 0, 0, 0);
}

int LoadTiledImage(const char* path, int count, int across, int down, int tileW, int tileH,
                   Handle* out)
{
    if (!out || count <= 0) return -1;
    for (int k = 0; k < count; ++k) out[k] = NoHandle;
    if (across <= 0 || down <= 0 || tileW <= 0 || tileH <= 0 || count > across * down) return -1;
    const TileCut cut{count, across, tileW, tileH};
    const int tex = TextureFor(path, &cut);
    if (tex < 0) return -1;
    for (int k = 0; k < count; ++k) out[k] = AddImage(tex, k % across, k / across, tileW, tileH);
    return 0;
}

void DrawImage(int x, int y, Handle image, bool transparent)
{
    SDL_Rect source;
    if (Texture* t = Prepare(image, &source))
        Draw(*t, source, SDL_Rect{x, y, source.w, source.h}, transparent);
}

void DrawStretchedImage(int left, int top, int right, int bottom, Handle image, bool transparent)
{
    SDL_Rect source;
    if (right <= left || bottom <= top) return;
    if (Texture* t = Prepare(image, &source))
        Draw(*t, source, SDL_Rect{left, top, right - left, bottom - top}, transparent);
}

bool IsImageReady(Handle image)
{
    if (image < 0 || image >= static_cast<Handle>(video.images.size())) return true;
    return video.textures[video.images[size_t(image)].texture].state != Texture::State::Coming;
}

void FillRectangle(int left, int top, int right, int bottom, Colour colour)
{
    const SDL_Rect r{left, top, right - left, bottom - top};
    if (!rt.renderer || r.w <= 0 || r.h <= 0) return;
    SDL_SetRenderDrawColor(rt.renderer, Uint8(colour >> 16), Uint8(colour >> 8), Uint8(colour), 255);
    const SDL_FRect to = OnScreenPixels(r);
    SDL_RenderFillRectF(rt.renderer, &to);
}

}  // namespace plat
