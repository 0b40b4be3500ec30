// Settings, life cycle, the one-copy lock, clock and random numbers.
#include <SDL.h>
#include <dirent.h>
#include <png.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/internal.h"
#include "platform/platform.h"
#include "window_icon.h"

namespace plat::detail {

Settings settings;
Runtime rt;

void Complain(const char* what, const char* why) {
    if (why && *why)
        std::fprintf(stderr, "palvo-puzzle: %s: %s\n", what, why);
    else
        std::fprintf(stderr, "palvo-puzzle: %s\n", what);
}

}  // namespace plat::detail

namespace plat {
using namespace detail;

namespace {

struct System {
    std::mt19937 random{std::random_device{}()};
    uint64_t startTicks = 0;
    int lockFd = -1;
    SDL_Cursor* cursor = nullptr;
};
System sys;

void SilentLog(void*, int, SDL_LogPriority, const char*) {}

void IgnoreAlsa(const char*, int, const char*, int, const char*, ...) {}

// ALSA reports a missing sound card on stderr through its own handler; the
// game runs silent then and has nothing to add. Only when SDL would load
// ALSA anyway is its handler replaced.
void SilenceAlsa() {
    using Handler = decltype(&IgnoreAlsa);
    static void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (!alsa) return;
    auto set = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (set) set(IgnoreAlsa);
}

// Losing the X server (killed, or the window force-quit) ends the game with
// status 1. Xlib's own handler would print and call exit(), which runs
// static destructors while the audio thread still plays from them; leaving
// at once touches nothing.
void LeaveOnLostDisplay() {
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!x11) return;
    using IoHandler = int (*)(void*);
    auto set = reinterpret_cast<IoHandler (*)(IoHandler)>(dlsym(x11, "XSetIOErrorHandler"));
    if (set) set([](void*) -> int { _exit(1); });
    dlclose(x11);
}

// --- The one-copy lock ---

// A folder only this user can write: a real folder (no link), ours, with
// no access for anyone else. Made 0700 when missing.
bool PrivateFolder(const std::string& path, bool create) {
    if (create && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 077) == 0;
}

struct LockFolder {
    std::string path;
    bool create;   // ours to make (with its parent) when missing
};

// The folders the lock may live in, best first: the session's runtime
// folder, then a private one in the temporary folder, then one in the
// user's cache. Another
// user can plant or hold nothing in any of them.
std::vector<LockFolder> LockFolders() {
    std::vector<LockFolder> folders;
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    if (runtimeDir && runtimeDir[0] == '/') folders.push_back({runtimeDir, false});
    const char* tmp = std::getenv("TMPDIR");
    const std::string temp = tmp && tmp[0] == '/' ? tmp : "/tmp";
    folders.push_back({temp + "/palvo-puzzle-" + std::to_string(geteuid()), true});
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    if (cache && cache[0] == '/')
        folders.push_back({std::string(cache) + "/palvo-puzzle", true});
    else if (home && home[0] == '/')
        folders.push_back({std::string(home) + "/.cache/palvo-puzzle", true});
    return folders;
}

// Opens folder/palvo-puzzle.lock as this user's own regular file with one
// link; a file that is not (a FIFO, a hard link to someone's file, mode
// 000...) is replaced, which only we can do in a private folder.
int OpenLockFile(const std::string& folder) {
    const std::string path = folder + "/palvo-puzzle.lock";
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        struct stat st;
        if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
            st.st_nlink == 1)
            return fd;
        if (fd >= 0) close(fd);
        if (unlink(path.c_str()) != 0 && errno != ENOENT) rmdir(path.c_str());
    }
    return -1;
}

// The process id a running copy wrote into its lock, or 0.
long LockHolder(int fd) {
    char text[32] = {};
    const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    return n > 0 ? std::strtol(text, nullptr, 10) : 0;
}

// 1 when the lock is held, 0 when another copy holds it (its process id in
// *holder), -1 when no private place for it could be had.
int TakeInstanceLock(long* holder) {
    for (const LockFolder& place : LockFolders()) {
        const std::string& folder = place.path;
        // A missing parent (~/.cache) is made private too; an existing one
        // is left as it is.
        if (place.create) mkdir(folder.substr(0, folder.rfind('/')).c_str(), 0700);
        if (!PrivateFolder(folder, place.create)) continue;
        const int fd = OpenLockFile(folder);
        if (fd < 0) continue;
        // The kernel drops a flock when its holder dies, so a crashed copy
        // never blocks the next start.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const bool busy = errno == EWOULDBLOCK;
            if (busy) *holder = LockHolder(fd);
            close(fd);
            if (busy) return 0;
            continue;
        }
        const std::string pid = std::to_string(getpid()) + "\n";
        if (ftruncate(fd, 0) == 0 && pwrite(fd, pid.data(), pid.size(), 0) < 0) {
            // A lock without its process id still keeps a second copy out.
        }
        sys.lockFd = fd;
        return 1;
    }
    return -1;
}

void ReleaseInstanceLock() {
    if (sys.lockFd >= 0) close(sys.lockFd);
    sys.lockFd = -1;
}

// While the video starts, a display, session bus or input method that never
// answers can hold SDL_Init for ever, with the one-copy lock taken and no
// window shown. Meanwhile a thread of its own takes SIGTERM and SIGINT
// (SDL's handlers would only note them for a frame loop that never comes)
// and ends the process, and after a few seconds says why it is waiting.
class StartWatch {
public:
    StartWatch() {
        sigset_t quit;
        sigemptyset(&quit);
        sigaddset(&quit, SIGTERM);
        sigaddset(&quit, SIGINT);
        sigaddset(&quit, SIGUSR2);   // from the destructor: the start is over
        pthread_sigmask(SIG_BLOCK, &quit, &saved_);
        try {
            thread_ = std::thread([this, quit] { Watch(quit); });
        } catch (const std::system_error&) {
            // No thread to spare: start unwatched, as before.
            pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
        }
    }
    ~StartWatch() {
        over_ = true;
        if (!thread_.joinable()) return;
        pthread_kill(thread_.native_handle(), SIGUSR2);
        thread_.join();
        // A signal that came as the start ended now reaches SDL's handler.
        pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
    }
    StartWatch(const StartWatch&) = delete;
    StartWatch& operator=(const StartWatch&) = delete;

private:
    void Watch(sigset_t quit) {
        const timespec tick{0, 100 * 1000 * 1000};
        for (int ticks = 0; !over_; ++ticks) {
            const int sig = sigtimedwait(&quit, nullptr, &tick);
            if (sig == SIGTERM || sig == SIGINT) _exit(0);
            if (ticks == 50)
                Complain("still waiting for the display to open the window",
                         "the display, the session bus or an input method does not answer");
        }
    }

    std::atomic<bool> over_{false};
    sigset_t saved_;
    std::thread thread_;
};

// The desktop icon's art on the window, for task bars and switchers.
void SetWindowIcon() {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, kEmbedded, sizeof kEmbedded)) return;
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint32_t> pixels(size_t(image.width) * image.height);
    if (png_image_finish_read(&image, nullptr, pixels.data(), int(image.width) * 4, nullptr)) {
        SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
            pixels.data(), int(image.width), int(image.height), 32, int(image.width) * 4,
            SDL_PIXELFORMAT_ARGB8888);
        if (icon) {
            SDL_SetWindowIcon(rt.window, icon);
            SDL_FreeSurface(icon);
        }
    }
    png_image_free(&image);
}

}  // namespace

// The window's icon and arrow cursor cost about 2 ms (a PNG to decode, the
// cursor theme's files to read) and show nothing in the first frame: the
// window manager picks up the icon whenever it is set.
void detail::FinishStartUp() {
    if (!rt.window) return;   // once a session: the first Flip calls it
    SetWindowIcon();
    sys.cursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    if (sys.cursor) SDL_SetCursor(sys.cursor);
}

namespace {

// Renderer choice, in one place. With a real GPU (a DRM render node) the
// accelerated renderer is fastest. Without one (Xvfb, offscreen, CI) GL is a
// software rasteriser: SDL's own software renderer costs a fraction of it,
// but only when the window framebuffer is not itself presented through GL,
// which SDL does unless SDL_FRAMEBUFFER_ACCELERATION is 0.
bool HasRealGpu() {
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
    if (SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE)) return r;
    // Wayland has no window framebuffer of its own: there the software
    // renderer needs GL to show its pixels, or another renderer does.
    SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    if (SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE)) return r;
    return SDL_CreateRenderer(window, -1, 0);
}

// Why the window could not be opened. "No display?" only when there is
// none to name; otherwise SDL's own reason (out of file descriptors, a
// refused connection...) is the useful one.
void ComplainNoWindow(const char* why) {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!x || !*x) && (!wayland || !*wayland))
        Complain("cannot open a window (no display?)", why);
    else
        Complain("cannot open a window", why);
}

void UndoInit() {
    ShutdownDesktop();
    ShutdownSound();
    ShutdownVideo();
    ShutdownText();
    ShutdownInput();
    if (sys.cursor) SDL_FreeCursor(sys.cursor);
    sys.cursor = nullptr;
    if (rt.renderer) SDL_DestroyRenderer(rt.renderer);
    if (rt.window) SDL_DestroyWindow(rt.window);
    SDL_Quit();
    ReleaseInstanceLock();
    rt = Runtime{};
}

}  // namespace

void SetWindowed(bool) {}   // the game is always windowed

void SetScreenMode(int width, int height, int /*depth*/, int refreshHz) {
    if (width > 0 && height > 0 && width <= 16384 && height <= 16384) {
        settings.width = width;
        settings.height = height;
    }
    settings.refreshHz = refreshHz;
}

void SetLogFile(bool) {}    // the layer never writes a log

void SetBackgroundColour(int r, int g, int b) {
    auto clamp = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    settings.bgR = clamp(r);
    settings.bgG = clamp(g);
    settings.bgB = clamp(b);
}

void SetWindowTitle(const char* title) {
    std::snprintf(settings.title, sizeof settings.title, "%s", title ? title : "");
    if (rt.window) SDL_SetWindowTitle(rt.window, settings.title);
}

// Start-up work the game has no use for, skipped only where the user has
// not asked for it: Xlib parses the whole Compose table when the window is
// made (about 15 ms), for composing typed characters, and the game takes no
// typed text; and with no session bus at its usual place, libdbus would
// fork to launch one, for SDL to ask it about a screensaver that the player,
// who moves the mouse all game long, never triggers.
void SkipUnusedStartUpWork() {
    // Only where the window will be an X11 one: Wayland's keyboard library
    // reads the same variable and cannot map /dev/null.
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const bool x11Only = (!wayland || !*wayland) || (driver && !std::strcmp(driver, "x11"));
    if (x11Only && !std::getenv("XCOMPOSEFILE")) setenv("XCOMPOSEFILE", "/dev/null", 0);
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS") && runtimeDir && runtimeDir[0] == '/') {
        const std::string bus = std::string(runtimeDir) + "/bus";
        struct stat st;
        if (stat(bus.c_str(), &st) != 0)
            setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + bus).c_str(), 0);
    }
}

int Init() {
    if (rt.initialised) return 0;
    UseBigBlocksForSdl();
    SDL_LogSetOutputFunction(SilentLog, nullptr);
    SkipUnusedStartUpWork();

    if (headlessState.enabled) {
        ApplyHeadlessHints();
    } else if (!std::getenv("SDL_VIDEODRIVER")) {
        // Native Wayland where the session has it, X11 otherwise. Named
        // outright: without a display SDL would quietly fall back to its
        // offscreen driver, and the game would run in a window nobody can see.
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        SDL_SetHint(SDL_HINT_VIDEODRIVER, wayland && *wayland ? "wayland,x11" : "x11");
    }

    if (!headlessState.enabled || headlessState.singleInstance) {
        long holder = 0;
        const int lock = TakeInstanceLock(&holder);
        if (lock == 0) {
            char why[64] = "";
            if (holder > 0) std::snprintf(why, sizeof why, "process %ld", holder);
            Complain("another copy is already running", why);
            RaiseRunningCopy(holder);
            return -1;
        }
        if (lock < 0)
            Complain("no private folder for the one-copy lock", "a second copy would not be stopped");
    }

    FindAssetFolders();
    InitText();   // looks for the font while the window is being made
    int videoFailed;
    {
        StartWatch watch;
        videoFailed = SDL_Init(SDL_INIT_VIDEO);
    }
    if (videoFailed != 0) {
        char why[256];
        std::snprintf(why, sizeof why, "%s", SDL_GetError());
        UndoInit();
        ComplainNoWindow(why);
        return -1;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");

    // Not resizable: SDL then gives the window equal minimum and maximum size
    // hints, which also takes away the maximise button.
    rt.window = SDL_CreateWindow(settings.title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 settings.width, settings.height,
                                 SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI);
    if (rt.window) rt.renderer = CreateRenderer(rt.window);
    if (!rt.window || !rt.renderer) {
        char why[256];
        std::snprintf(why, sizeof why, "%s", SDL_GetError());
        UndoInit();
        Complain("cannot create the window", why);
        return -1;
    }
    InitVideo();   // first: it readies the window's pixels for the first frame
    LeaveOnLostDisplay();
    InitDesktop();
    SDL_ShowWindow(rt.window);

    InitInput();
    SilenceAlsa();
    InitSound();
    sys.random.seed(std::random_device{}() ^ static_cast<unsigned>(std::time(nullptr)) ^
                    static_cast<unsigned>(SDL_GetPerformanceCounter()));
    sys.startTicks = SDL_GetTicks64();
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
    if (depth) *depth = 32;
}

int32_t GetMilliseconds() {
    if (headlessState.enabled && headlessState.fixedClock) return headlessState.ms & 0x7fffffff;
    if (!rt.initialised) return 0;
    return static_cast<int32_t>((SDL_GetTicks64() - sys.startTicks) & 0x7fffffffu);
}

int32_t GetRandom(int32_t n) {
    if (n <= 0) return 0;
    std::uniform_int_distribution<int32_t> dist(0, n);
    return dist(sys.random);
}

}  // namespace plat
