// Back buffer, frame pacing and images. Images the game loads before its
// first frame are checked at once (file, header, size) but decoded only when
// drawn or once that frame is out: the title needs two of fourteen. The rest
// are decoded on two threads before the first Flip returns, so no later
// frame ever meets an image still loading.
#include <SDL.h>
#include <png.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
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
// gigabytes. 2048 a side and 3.3 million pixels (13 MB decoded) leave
// room for art at twice the screen's size.
constexpr uint32_t MaxImageSide = 2048;
constexpr uint64_t MaxImagePixels = 2048 * 1600;
// The largest uncompressed PNG those pixels make, with room for chunks.
constexpr size_t MaxPngBytes = size_t{16} << 20;

// A PNG checked and waiting for its pixels: decoded on the loader thread,
// or on the main thread when a draw needs it first.
struct Job {
    std::string file;
    int width = 0, height = 0;   // as its header said when it was checked
    std::unique_ptr<uint32_t[]> pixels;   // decoded here, unless into a target
    SDL_Texture* target = nullptr;        // a locked texture to decode straight into
    uint32_t* targetPixels = nullptr;
    int targetPitch = 0;
    bool seeThrough = false;
    LoadError error = LoadError::None;    // why it failed
    enum { Queued, Decoding, Done, Failed } state = Queued;
};

// Each texture keeps one blend mode for life: changing it makes SDL's
// software renderer rebuild (and allocate) its blit mapping on the next draw.
struct Texture {
    SDL_Texture* texture;  // blended if seeThrough, else plain copy; null while pending
    SDL_Texture* opaque;   // every pixel at full alpha, for opaque draws of a
                           // seeThrough picture's tiles; else nullptr
    std::string path;      // as asked for: the whole picture and its tiles share one
    std::string file;      // where it was found
    int width, height;
    bool seeThrough;       // some pixel has alpha below 255
    bool forTiles;         // drawn opaque somewhere: wants the twin
    std::shared_ptr<Job> job;   // while its pixels are on the way
};
struct Image {
    int texture;
    SDL_Rect source;
};

struct Loader {
    std::mutex mutex;
    std::condition_variable done;
    std::vector<std::shared_ptr<Job>> queue;   // in load order
    std::thread thread;
    bool running = false;
};

struct Video {
    std::vector<Texture> textures;
    std::vector<Image> images;
    // Paths no folder had a loadable picture for: the game asks for a
    // puzzle twice (tiles, then whole), and each file gets one line.
    std::vector<std::string> refused;
    int64_t framePeriodNs = 1000000000 / 60;
    int64_t nextDeadlineNs = 0;
    bool deferring = false;   // loads before the first Flip go to the loader
};
Video video;
Loader loader;
std::thread pixelWarmer;   // see WarmWindowPixels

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
    Bytes bytes;
    png_image image{};
    bool ownAlpha = false;  // alpha channel or tRNS: then black is not keyed
    ~Png() { png_image_free(&image); }
};

// Every chunk's length must fit in what is left of the file. libpng would
// otherwise allocate what a text chunk claims (up to 2 GB) before finding
// the file too short.
bool ChunksFit(const Bytes& bytes) {
    size_t at = 8;
    while (at + 12 <= bytes.size) {
        const uint8_t* p = &bytes.data[at];
        const uint32_t length = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
        if (length > bytes.size - at - 12) return false;
        if (std::equal(p + 4, p + 8, "IEND")) return true;
        at += 12 + size_t{length};
    }
    return false;
}

const uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

bool OverCaps(uint32_t w, uint32_t h) {
    return w > MaxImageSide || h > MaxImageSide || uint64_t{w} * h > MaxImagePixels;
}

// What a load checks at once, reading only the signature and the header:
// the file, its kind and its size. The rest is read when it is decoded.
LoadError CheckPng(const std::string& path, int* width, int* height) {
    LoadError error;
    const int fd = OpenRegularFile(path, MaxPngBytes, &error);
    if (fd < 0) return error;
    auto be32 = [](const uint8_t* p) {
        return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    };
    uint8_t head[33];
    const ssize_t n = pread(fd, head, sizeof head, 0);
    // A truncated file is the common breakage: walk the chunks' lengths
    // (a few reads; our pictures have three chunks) to find it now, while a
    // load can still fall back to another folder's copy.
    bool whole = false;
    struct stat st;
    if (n == sizeof head && fstat(fd, &st) == 0) {
        const uint64_t size = static_cast<uint64_t>(st.st_size);
        uint64_t at = 8;
        for (int chunks = 0; chunks < 65536 && at + 12 <= size; ++chunks) {
            uint8_t chunk[8];
            if (pread(fd, chunk, sizeof chunk, static_cast<off_t>(at)) != sizeof chunk) break;
            const uint64_t length = be32(chunk);
            if (length > size - at - 12) break;
            if (std::equal(chunk + 4, chunk + 8, "IEND")) {
                whole = true;
                break;
            }
            at += 12 + length;
        }
    }
    close(fd);
    if (n < 8 || !std::equal(Signature, Signature + 8, head)) return LoadError::NotPng;
    if (n < 33 || !std::equal(head + 12, head + 16, "IHDR") || !whole) return LoadError::DamagedPng;
    const uint32_t w = be32(head + 16), h = be32(head + 20);
    if (w == 0 || h == 0) return LoadError::DamagedPng;
    if (OverCaps(w, h)) return LoadError::TooLarge;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return LoadError::None;
}

LoadError OpenPng(const std::string& path, Png& png) {
    const LoadError read = ReadRegularFile(path, MaxPngBytes, png.bytes);
    if (read != LoadError::None) return read;
    if (png.bytes.size < 8 || !std::equal(Signature, Signature + 8, png.bytes.data.get()))
        return LoadError::NotPng;
    if (!ChunksFit(png.bytes)) return LoadError::DamagedPng;
    png.image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png.image, png.bytes.data.get(), png.bytes.size))
        return LoadError::DamagedPng;
    if (OverCaps(png.image.width, png.image.height)) return LoadError::TooLarge;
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

// Reads and decodes the job's file. A file changed since its check (other
// size, now broken) fails like a broken file.
bool DecodeJob(Job& job) {
    Png png;
    job.error = OpenPng(job.file, png);
    if (job.error == LoadError::None && (static_cast<int>(png.image.width) != job.width ||
                                         static_cast<int>(png.image.height) != job.height))
        job.error = LoadError::DamagedPng;
    if (job.error != LoadError::None) return false;
    uint32_t* pixels = job.targetPixels;
    int pitch = job.targetPitch;
    if (!pixels) {
        job.pixels.reset(new (std::nothrow) uint32_t[size_t(job.width) * size_t(job.height)]);
        pixels = job.pixels.get();
        pitch = job.width * 4;
    }
    if (!pixels) job.error = LoadError::NoMemory;
    else if (!Decode(png, pixels, pitch, &job.seeThrough)) job.error = LoadError::DamagedPng;
    return job.error == LoadError::None;
}

// The loader thread: decodes queued jobs in load order until none is left.
void Load() {
    std::unique_lock<std::mutex> lock(loader.mutex);
    for (;;) {
        std::shared_ptr<Job> next;
        for (const auto& job : loader.queue)
            if (job->state == Job::Queued) {
                next = job;
                break;
            }
        if (!next) break;
        next->state = Job::Decoding;
        lock.unlock();
        const bool ok = DecodeJob(*next);
        lock.lock();
        next->state = ok ? Job::Done : Job::Failed;
        loader.done.notify_all();
    }
    loader.running = false;
}

// Waits for a job's pixels, decoding them here if the loader has not begun.
bool Finish(Job& job) {
    std::unique_lock<std::mutex> lock(loader.mutex);
    if (job.state == Job::Queued) {
        job.state = Job::Decoding;
        lock.unlock();
        const bool ok = DecodeJob(job);
        lock.lock();
        job.state = ok ? Job::Done : Job::Failed;
    }
    loader.done.wait(lock, [&] { return job.state == Job::Done || job.state == Job::Failed; });
    return job.state == Job::Done;
}

SDL_Texture* Upload(const uint32_t* pixels, int w, int h, SDL_BlendMode blend) {
    SDL_Texture* tex = SDL_CreateTexture(rt.renderer, SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_STATIC, w, h);
    if (!tex) return nullptr;
    if (SDL_UpdateTexture(tex, nullptr, pixels, w * 4) != 0) {
        SDL_DestroyTexture(tex);
        return nullptr;
    }
    SDL_SetTextureScaleMode(tex, SDL_ScaleModeNearest);
    SDL_SetTextureBlendMode(tex, blend);
    return tex;
}

// The same pixels at full alpha, for drawing a see-through picture's tiles.
SDL_Texture* OpaqueTwin(Job& job) {
    std::unique_ptr<uint32_t[]> opaque(new (std::nothrow) uint32_t[size_t(job.width) * size_t(job.height)]);
    if (!opaque) return nullptr;
    for (int y = 0; y < job.height; ++y) {
        const uint32_t* from = job.targetPixels ? Row(job.targetPixels, job.targetPitch, y)
                                                : job.pixels.get() + size_t(y) * size_t(job.width);
        uint32_t* to = opaque.get() + size_t(y) * size_t(job.width);
        for (int x = 0; x < job.width; ++x) to[x] = from[x] | 0xFF000000u;
    }
    return Upload(opaque.get(), job.width, job.height, SDL_BLENDMODE_NONE);
}

// Turns a texture's decoded pixels into SDL textures; false when there is
// nothing to draw (the decode or the memory failed, said on stderr).
bool MakeReady(Texture& t) {
    if (!t.job) return t.texture != nullptr;
    std::shared_ptr<Job> job = std::move(t.job);
    const bool decoded = Finish(*job);
    if (job->target) {
        // Decoded straight into its texture.
        if (decoded) {
            t.seeThrough = job->seeThrough;
            if (t.seeThrough && t.forTiles) t.opaque = OpaqueTwin(*job);
        }
        SDL_UnlockTexture(job->target);
        if (decoded) {
            t.texture = job->target;
            SDL_SetTextureScaleMode(t.texture, SDL_ScaleModeNearest);
            SDL_SetTextureBlendMode(t.texture, t.seeThrough ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
        } else {
            SDL_DestroyTexture(job->target);
        }
    } else if (decoded) {
        t.seeThrough = job->seeThrough;
        t.texture = Upload(job->pixels.get(), t.width, t.height,
                           t.seeThrough ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
        // Only tiles are drawn opaque, so only a see-through picture cut
        // into tiles spends memory on an opaque twin.
        if (t.texture && t.seeThrough && t.forTiles) t.opaque = OpaqueTwin(*job);
    }
    // Decoded but not made into a texture: SDL found no memory for it.
    if (!t.texture) ReportLoadError(t.file, decoded ? LoadError::NoMemory : job->error);
    return t.texture != nullptr;
}

// Queues a checked PNG for after the first frame; false when even the queue
// cannot grow (the caller then decodes it at once).
bool Defer(const std::shared_ptr<Job>& job) {
    std::lock_guard<std::mutex> lock(loader.mutex);
    try {
        loader.queue.push_back(job);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Every deferred image made ready, the loader joined and its queue freed.
// The loader thread starts only now, once the first frame is out: before,
// it would take the cores from the first frame and the X server showing it.
// Decoding runs on both threads; uploading on this one.
void FinishLoading() {
    // Each picture still waiting gets its texture first, locked, so that
    // both threads decode straight into texture memory: no buffer to fill
    // and copy, and each page is touched once, here, by SDL's clearing.
    for (Texture& t : video.textures) {
        if (!t.job || t.job->state != Job::Queued) continue;
        SDL_Texture* tex = SDL_CreateTexture(rt.renderer, SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_STREAMING, t.width, t.height);
        void* pixels = nullptr;
        int pitch = 0;
        if (!tex) continue;   // decoded into a buffer then, and failing like it
        if (SDL_LockTexture(tex, nullptr, &pixels, &pitch) != 0) {
            SDL_DestroyTexture(tex);
            continue;
        }
        t.job->target = tex;
        t.job->targetPixels = static_cast<uint32_t*>(pixels);
        t.job->targetPitch = pitch;
    }
    bool pending = false;
    for (const auto& job : loader.queue) pending = pending || job->state == Job::Queued;
    if (pending) {
        try {
            loader.running = true;
            loader.thread = std::thread(Load);
        } catch (const std::system_error&) {
            loader.running = false;   // no thread: this one decodes them all
        }
    }
    for (Texture& t : video.textures)
        if (t.job) MakeReady(t);
    if (loader.thread.joinable()) loader.thread.join();
    std::vector<std::shared_ptr<Job>>().swap(loader.queue);
    loader.running = false;
    video.deferring = false;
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
        if (cut && !TilesFit(*cut, t.width, t.height)) {
            ReportLoadError(t.file, LoadError::WrongSize);
            return -1;
        }
        if (cut && !t.forTiles) {
            t.forTiles = true;
            // Loaded whole and ready already: give it its twin now.
            if (!t.job && t.texture && t.seeThrough && !t.opaque) {
                Job job;
                job.file = t.file;
                job.width = t.width;
                job.height = t.height;
                if (DecodeJob(job)) t.opaque = OpaqueTwin(job);
            }
        }
        return static_cast<int>(i);
    }
    for (const std::string& refused : video.refused)
        if (refused == path) return -1;
    bool tilesDidNotFit = false;   // the whole picture may still load
    auto load = [&](const std::string& full, LoadError* error) -> int {
        int w = 0, h = 0;
        *error = CheckPng(full, &w, &h);
        if (*error != LoadError::None) return -1;
        if (cut && !TilesFit(*cut, w, h)) {
            tilesDidNotFit = true;
            *error = LoadError::WrongSize;
            return -1;
        }
        std::shared_ptr<Job> job;
        try {
            job = std::make_shared<Job>();
            job->file = full;
            job->width = w;
            job->height = h;
            video.textures.push_back(Texture{nullptr, nullptr, path, full, w, h, false,
                                             cut != nullptr, job});
        } catch (const std::bad_alloc&) {
            *error = LoadError::NoMemory;
            return -1;
        }
        Texture& t = video.textures.back();
        if (video.deferring && Defer(job)) return static_cast<int>(video.textures.size() - 1);
        if (!MakeReady(t)) {
            video.textures.pop_back();
            *error = LoadError::Reported;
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
    Texture& t = video.textures[static_cast<size_t>(image.texture)];
    if (!MakeReady(t)) return;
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

// The software renderer's window pixels (shared memory with the X server)
// are backed page by page as the first frame first touches them: about
// 5 ms of faults. One madvise on a helper thread backs them all at once,
// without touching their contents, while that frame is being built.
void WarmWindowPixels() {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(rt.renderer, &info) != 0 || !(info.flags & SDL_RENDERER_SOFTWARE))
        return;   // other renderers have no window surface to ask for
    SDL_Surface* surface = SDL_GetWindowSurface(rt.window);
    if (!surface || !surface->pixels) return;
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t start = reinterpret_cast<uintptr_t>(surface->pixels) & ~(page - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(surface->pixels) +
                          size_t(surface->pitch) * size_t(surface->h);
    auto populate = [start, end] {
        madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
    };
    try {
        pixelWarmer = std::thread(populate);
    } catch (const std::system_error&) {
        populate();   // no thread: still cheaper than a fault a page
    }
}

}  // namespace

namespace detail {

void InitVideo() {
    video = Video{};
    video.deferring = true;
    int hz = 0;
    SDL_DisplayMode mode;
    const int display = SDL_GetWindowDisplayIndex(rt.window);
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0) hz = mode.refresh_rate;
    if (hz <= 0 || hz > 1000) hz = 60;
    video.framePeriodNs = 1000000000 / hz;
    WarmWindowPixels();
}

void ShutdownVideo() {
    if (pixelWarmer.joinable()) pixelWarmer.join();
    FinishLoading();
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
    if (pixelWarmer.joinable()) pixelWarmer.join();
    SDL_RenderPresent(rt.renderer);
    // The first frame is out: now everything else loaded, once.
    if (video.deferring) {
        FinishLoading();
        FinishStartUp();
        TrimBigBlocks();
    }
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
