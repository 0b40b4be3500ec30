// Settings, life cycle, the one-copy lock, clock and random numbers.
#include <SDL.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <random>

#include "platform/internal.h"
#include "platform/platform.h"

namespace plat::detail {
Settings settings;
Headless headlessState;
Runtime rt;

QuietStderr::QuietStderr() {
    std::fflush(stderr);
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devNull < 0) return;
    saved_ = fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (saved_ >= 0) dup2(devNull, 2);
    close(devNull);
}

QuietStderr::~QuietStderr() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
}
}  // namespace plat::detail

namespace plat {
using namespace detail;

namespace {

std::mt19937 randomEngine{std::random_device{}()};

// The one line Init may print; SDL's own logging is silenced, so this is all
// a failed start ever shows.
void Complain(const char* what, const char* why) {
    if (why && *why)
        std::fprintf(stderr, "palvo-puzzle: %s: %s\n", what, why);
    else
        std::fprintf(stderr, "palvo-puzzle: %s\n", what);
}

void SilentLog(void*, int, SDL_LogPriority, const char*) {}

// Returns 1 when the lock is held, 0 when another copy holds it, and -1 when
// no lock file could be opened at all (the game then runs unguarded rather
// than refusing to start over a broken temp directory).
int TakeInstanceLock() {
    char path[PATH_MAX];
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    int n;
    if (runtimeDir && runtimeDir[0] == '/')
        n = std::snprintf(path, sizeof path, "%s/palvo-puzzle.lock", runtimeDir);
    else
        n = std::snprintf(path, sizeof path, "/tmp/palvo-puzzle-%u.lock",
                          static_cast<unsigned>(getuid()));
    if (n < 0 || n >= static_cast<int>(sizeof path)) return -1;

    // O_NOFOLLOW: in a shared /tmp a planted symlink must not make us create
    // or lock some other file.
    int fd = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        return -1;
    }
    // The kernel drops a flock when its holder dies, so a crashed copy never
    // blocks the next start.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        bool busy = errno == EWOULDBLOCK;
        close(fd);
        return busy ? 0 : -1;
    }
    rt.lockFd = fd;
    return 1;
}

void ReleaseInstanceLock() {
    if (rt.lockFd >= 0) close(rt.lockFd);
    rt.lockFd = -1;
}

// Renderer choice, in one place. With a real GPU (a DRM render node) the
// accelerated renderer is fastest. Without one (Xvfb, offscreen, CI) GL is a
// software rasteriser: SDL's own software renderer costs a fraction of it,
// but only when the window framebuffer is not itself presented through GL,
// which SDL does unless SDL_FRAMEBUFFER_ACCELERATION is 0.
bool HasRealGpu() {
    if (headlessState.enabled) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || !std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy"))
        return false;
    const char* forceSoftware = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    if (forceSoftware && *forceSoftware && std::strcmp(forceSoftware, "0") != 0)
        return false;
    DIR* dri = opendir("/dev/dri");
    if (!dri) return false;
    bool found = false;
    while (dirent* e = readdir(dri))
        if (!std::strncmp(e->d_name, "renderD", 7)) found = true;
    closedir(dri);
    return found;
}

SDL_Renderer* CreateRenderer(SDL_Window* window) {
    if (HasRealGpu()) {
        if (SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED))
            return r;
    }
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

// A 32x32 picture of the puzzle itself: 4x4 coloured tiles, one gap.
void SetWindowIcon(SDL_Window* window) {
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, 32, 32, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!icon) return;
    auto* px = static_cast<uint32_t*>(icon->pixels);
    const int pitch = icon->pitch / 4;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            int col = x / 8, row = y / 8, tile = col + 4 * row;
            bool edge = x % 8 == 7 || y % 8 == 7;
            uint32_t c = 0;
            if (tile != 15 && !edge)
                c = 0xFF000000u | static_cast<uint32_t>(60 + tile * 12) << 16 |
                    static_cast<uint32_t>(200 - tile * 8) << 8 | 0x90u;
            px[y * pitch + x] = c;
        }
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

void UndoInit() {
    ShutdownText();
    ShutdownImages();
    ShutdownSound();
    FreeCapture();
    if (rt.cursor) SDL_FreeCursor(rt.cursor);
    if (rt.renderer) SDL_DestroyRenderer(rt.renderer);
    if (rt.window) SDL_DestroyWindow(rt.window);
    SDL_Quit();
    ReleaseInstanceLock();
    rt = Runtime{};
    ResetInput();
}

}  // namespace

void SetWindowed(bool windowed) { settings.windowed = windowed; }

void SetScreenMode(int width, int height, int depth, int refreshHz) {
    if (width > 0 && height > 0 && width <= 16384 && height <= 16384) {
        settings.width = width;
        settings.height = height;
    }
    settings.depth = depth;
    settings.refreshHz = refreshHz;
}

void SetLogFile(bool enabled) { settings.logFile = enabled; }

void SetBackgroundColour(int r, int g, int b) {
    settings.bgR = static_cast<uint8_t>(r < 0 ? 0 : r > 255 ? 255 : r);
    settings.bgG = static_cast<uint8_t>(g < 0 ? 0 : g > 255 ? 255 : g);
    settings.bgB = static_cast<uint8_t>(b < 0 ? 0 : b > 255 ? 255 : b);
}

void SetWindowTitle(const char* title) {
    if (!title) title = "";
    std::snprintf(settings.title, sizeof settings.title, "%s", title);
    if (rt.window) SDL_SetWindowTitle(rt.window, settings.title);
}

int Init() {
    if (rt.initialised) return 0;
    SDL_LogSetOutputFunction(SilentLog, nullptr);

    const bool headless = headlessState.enabled;
    if (headless) {
        // Hints rather than setenv: SDL_Quit clears them, so each Init sets
        // them afresh and nothing leaks into child processes.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
        SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
        if (!std::getenv("SDL_AUDIODRIVER")) SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    } else if (!std::getenv("SDL_VIDEODRIVER")) {
        // Without a display SDL would quietly fall back to its offscreen
        // driver, and the game would run in a window nobody can see.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
    }

    if (!headless || headlessState.options.singleInstance) {
        if (TakeInstanceLock() == 0) {
            Complain("another copy is already running", nullptr);
            return -1;
        }
    }

    InitText();   // looks for the font while the window is being made
    int videoFailed;
    {
        QuietStderr quiet;
        videoFailed = SDL_Init(SDL_INIT_VIDEO);
    }
    if (videoFailed != 0) {
        char why[256];
        std::snprintf(why, sizeof why, "%s", SDL_GetError());
        UndoInit();
        Complain("cannot open a window (no display?)", why);
        return -1;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");

    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (!settings.windowed) flags |= SDL_WINDOW_FULLSCREEN;
    // Not resizable: SDL then gives the window equal minimum and maximum size
    // hints, which also takes away the maximise button.
    rt.window = SDL_CreateWindow(settings.title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 settings.width, settings.height, flags);
    if (rt.window) rt.renderer = CreateRenderer(rt.window);
    if (!rt.window || !rt.renderer) {
        char why[256];
        std::snprintf(why, sizeof why, "%s", SDL_GetError());
        UndoInit();
        Complain("cannot create the window", why);
        return -1;
    }
    if (!settings.windowed) {
        SDL_DisplayMode mode{0, settings.width, settings.height, settings.refreshHz, nullptr};
        SDL_SetWindowDisplayMode(rt.window, &mode);
        SDL_RenderSetLogicalSize(rt.renderer, settings.width, settings.height);
    }
    SetWindowIcon(rt.window);
    rt.cursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    if (rt.cursor) SDL_SetCursor(rt.cursor);
    SDL_ShowWindow(rt.window);

    const char* driver = SDL_GetCurrentVideoDriver();
    rt.globalMouse = driver && !std::strcmp(driver, "x11");

    InitSound();
    InitPacing();
    ResetInput();
    randomEngine.seed(std::random_device{}() ^ static_cast<unsigned>(std::time(nullptr)) ^
                      static_cast<unsigned>(SDL_GetPerformanceCounter()));
    rt.startTicks = SDL_GetTicks64();
    rt.initialised = true;
    return 0;
}

void Shutdown() {
    if (!rt.initialised) return;
    UndoInit();
}

void GetScreenState(int* width, int* height, int* depth) {
    if (width) *width = settings.width;
    if (height) *height = settings.height;
    if (depth) *depth = settings.depth;
}

int32_t GetMilliseconds() {
    if (headlessState.enabled && headlessState.options.scriptedClock)
        return headlessState.ms & 0x7fffffff;
    if (!rt.initialised) return 0;
    return static_cast<int32_t>((SDL_GetTicks64() - rt.startTicks) & 0x7fffffffu);
}

int32_t GetRandom(int32_t n) {
    if (n <= 0) return 0;
    std::uniform_int_distribution<int32_t> dist(0, n);
    return dist(randomEngine);
}

namespace headless {

void Enable(const Options& options) {
    // A fresh script each time, so one test's held keys never leak into the next.
    headlessState = Headless{};
    headlessState.enabled = true;
    headlessState.options = options;
}

void SetMilliseconds(int32_t ms) { headlessState.ms = ms; }

}  // namespace headless
}  // namespace plat
