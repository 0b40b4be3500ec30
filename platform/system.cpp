// Settings, life cycle, the one-copy lock, clock and random numbers.
#include <SDL.h>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "platform/internal.h"
#include "platform/platform.h"

namespace plat::detail {

Settings settings;
Runtime rt;

}  // namespace plat::detail

namespace plat {
using namespace detail;

namespace {

struct System {
    std::mt19937 random{std::random_device{}()};
    uint64_t startTicks = 0;
    std::vector<int> lockFds;
};
System sys;

void SilentLog(void*, int, SDL_LogPriority, const char*) {}

void IgnoreAlsa(const char*, int, const char*, int, const char*, ...) {}

// ALSA reports a missing sound card on stderr; the game just runs silent.
void SilenceAlsa() {
    using Handler = decltype(&IgnoreAlsa);
    static void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (!alsa) return;
    auto set = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (set) set(IgnoreAlsa);
}

// --- The one-copy lock ---

// A real folder (no link), ours, closed to everyone else.
bool PrivateFolder(const std::string& path, bool create) {
    if (create && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 077) == 0;
}

struct LockFolder {
    std::string path;
    bool create;    // ours to make (with its parent) when missing
    bool standIn;   // used only where the temporary folder's could not be
};

// A copy holds the lock in each of the first two places it can use, so
// copies started with and without XDG_RUNTIME_DIR still meet in the
// temporary folder's; the cache's stands in only where that one cannot be
// had (another user took its name).
std::vector<LockFolder> LockFolders() {
    std::vector<LockFolder> folders;
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    if (runtimeDir && runtimeDir[0] == '/') folders.push_back({runtimeDir, false, false});
    const char* tmp = std::getenv("TMPDIR");
    const std::string temp = tmp && tmp[0] == '/' ? tmp : "/tmp";
    folders.push_back({temp + "/palvo-puzzle-" + std::to_string(geteuid()), true, false});
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    if (cache && cache[0] == '/')
        folders.push_back({std::string(cache) + "/palvo-puzzle", true, true});
    else if (home && home[0] == '/')
        folders.push_back({std::string(home) + "/.cache/palvo-puzzle", true, true});
    return folders;
}

// Anything but our own regular file with one link (a FIFO, a hard link to
// someone's file, mode 000...) is replaced.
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

// A running copy's lock holds its process id and, once shown, its X window.
struct LockHolder {
    long pid = 0;
    unsigned long window = 0;
};

LockHolder ReadLock(int fd) {
    char text[64] = {};
    LockHolder holder;
    if (pread(fd, text, sizeof text - 1, 0) > 0) std::sscanf(text, "%ld %lu", &holder.pid, &holder.window);
    return holder;
}

void WriteLock(unsigned long window) {
    const std::string line = std::to_string(getpid()) + (window ? " " + std::to_string(window) : "") + "\n";
    for (int fd : sys.lockFds)
        if (ftruncate(fd, 0) == 0 && pwrite(fd, line.data(), line.size(), 0) < 0) {
            // A lock without them still keeps a second copy out.
        }
}

void ReleaseInstanceLock() {
    for (int fd : sys.lockFds) close(fd);
    sys.lockFds.clear();
}

// 1: held; 0: another copy holds it (*holder); -1: no private place.
int TakeInstanceLock(LockHolder* holder) {
    bool tempHeld = false;
    for (const LockFolder& place : LockFolders()) {
        if (place.standIn && tempHeld) break;
        const std::string& folder = place.path;
        // A missing ~/.cache is made private too.
        if (place.create) mkdir(folder.substr(0, folder.rfind('/')).c_str(), 0700);
        if (!PrivateFolder(folder, place.create)) continue;
        const int fd = OpenLockFile(folder);
        if (fd < 0) continue;
        // The kernel drops a dead holder's flock: a crash blocks nothing.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const bool busy = errno == EWOULDBLOCK;
            if (busy) *holder = ReadLock(fd);
            close(fd);
            if (!busy) continue;
            ReleaseInstanceLock();
            return 0;
        }
        sys.lockFds.push_back(fd);
        tempHeld = tempHeld || place.create;
    }
    WriteLock(0);
    return sys.lockFds.empty() ? -1 : 1;
}

// A display, session bus or input method that never answers can hold
// SDL_Init for ever. Meanwhile SIGTERM and SIGINT end the process at once
// (SDL's handlers would wait for a frame loop), and after five seconds one
// line says why it is waiting.
struct StartWatch {
    struct sigaction term{}, interrupt{}, alarm{};
    StartWatch() {
        struct sigaction leave{}, say{};
        leave.sa_handler = [](int) { _exit(0); };
        sigaction(SIGTERM, &leave, &term);
        sigaction(SIGINT, &leave, &interrupt);
        say.sa_handler = [](int) {
            static const char line[] =
                "palvo-puzzle: still waiting for the display to open the window: the display, "
                "the session bus or an input method does not answer\n";
            if (write(STDERR_FILENO, line, sizeof line - 1) < 0) {}
        };
        sigaction(SIGALRM, &say, &alarm);
        ::alarm(5);
    }
    ~StartWatch() {
        ::alarm(0);
        sigaction(SIGALRM, &alarm, nullptr);
        sigaction(SIGTERM, &term, nullptr);
        sigaction(SIGINT, &interrupt, nullptr);
    }
    StartWatch(const StartWatch&) = delete;
    StartWatch& operator=(const StartWatch&) = delete;
};

}  // namespace

namespace {

// Start-up work the game has no use for (about 10 ms of the first frame),
// skipped while SDL starts unless the user asked for it: Xlib's Compose
// table (the game takes no typed text; X11 only, as Wayland's keyboard
// library cannot map /dev/null), and libdbus forking a session bus for
// SDL's screensaver question.
struct QuietVideoStart {
    bool compose = false, bus = false;
    QuietVideoStart() {
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        const char* driver = std::getenv("SDL_VIDEODRIVER");
        const bool x11 = !wayland || !*wayland || (driver && !std::strcmp(driver, "x11"));
        compose = x11 && !std::getenv("XCOMPOSEFILE") && setenv("XCOMPOSEFILE", "/dev/null", 0) == 0;
        const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
        struct stat st;
        if (!std::getenv("DBUS_SESSION_BUS_ADDRESS") && runtimeDir && runtimeDir[0] == '/') {
            const std::string socket = std::string(runtimeDir) + "/bus";
            bus = stat(socket.c_str(), &st) != 0 &&
                  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket).c_str(), 0) == 0;
        }
    }
    ~QuietVideoStart() {
        if (compose) unsetenv("XCOMPOSEFILE");
        if (bus) unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
};

// Without a DRM render node GL is a software rasteriser, and SDL's own
// software renderer, presented without GL, costs a fraction of it.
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

// "No display?" only when none is named; otherwise SDL's reason helps.
void ComplainNoWindow(const char* why) {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!x || !*x) && (!wayland || !*wayland))
        Complain("cannot open a window (no display?)", why);
    else
        Complain("cannot open a window", why);
}

void UndoInit() {
    ShutdownSound();
    ShutdownVideo();
    ShutdownText();
    ShutdownInput();
    if (rt.renderer) SDL_DestroyRenderer(rt.renderer);
    if (rt.window) SDL_DestroyWindow(rt.window);
    SDL_Quit();
    ReleaseInstanceLock();
    rt = Runtime{};
}

}  // namespace

void SetWindowed(bool) {}

void SetScreenMode(int width, int height, int /*depth*/, int /*refreshHz*/) {
    if (width > 0 && height > 0 && width <= 16384 && height <= 16384) {
        settings.width = width;
        settings.height = height;
    }
}

void SetLogFile(bool) {}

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

// Otherwise the lock file could become stderr, its pid overwritten.
void OpenStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF && open("/dev/null", O_RDWR) < 0) return;
}

int Init() {
    if (rt.initialised) return 0;
    OpenStandardDescriptors();
    SDL_LogSetOutputFunction(SilentLog, nullptr);
    if (!std::getenv("SDL_VIDEODRIVER")) {
        // Named outright: without a display SDL would fall back to its
        // offscreen driver, a window nobody sees.
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        SDL_SetHint(SDL_HINT_VIDEODRIVER, wayland && *wayland ? "wayland,x11" : "x11");
    }
    // The name docks match with the menu entry, whatever the binary's is.
    setenv("SDL_VIDEO_X11_WMCLASS", "palvo-puzzle", 1);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", "palvo-puzzle", 1);

    LockHolder holder;
    const int lock = TakeInstanceLock(&holder);
    if (lock == 0) {
        Complain("another copy is already running",
                 holder.pid > 0 ? ("process " + std::to_string(holder.pid)).c_str() : nullptr);
        X11RaiseRunningCopy(holder.pid, holder.window);
        return -1;
    }
    if (lock < 0)
        Complain("no private folder for the one-copy lock", "a second copy would not be stopped");

    FindAssetFolders();
    int videoFailed;
    {
        QuietVideoStart quiet;
        videoFailed = SDL_Init(SDL_INIT_EVENTS);
        if (videoFailed == 0) {
            StartWatch watch;
            videoFailed = SDL_InitSubSystem(SDL_INIT_VIDEO);
        }
    }
    if (videoFailed != 0) {
        const std::string why = SDL_GetError();
        UndoInit();
        ComplainNoWindow(why.c_str());
        return -1;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");

    // Not resizable: equal min and max size hints, no maximise button.
    rt.window = SDL_CreateWindow(settings.title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 settings.width, settings.height,
                                 SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI);
    if (rt.window) rt.renderer = CreateRenderer(rt.window);
    if (!rt.window || !rt.renderer) {
        const std::string why = SDL_GetError();
        UndoInit();
        Complain("cannot create the window", why.c_str());
        return -1;
    }
    X11LeaveOnLostDisplay(rt.window);
    WriteLock(X11WindowId(rt.window));
    InitVideo();
    InitDesktop();
    SDL_ShowWindow(rt.window);

    InitText();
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
    if (!rt.initialised) return 0;
    return static_cast<int32_t>((SDL_GetTicks64() - sys.startTicks) & 0x7fffffffu);
}

int32_t GetRandom(int32_t n) {
    if (n <= 0) return 0;
    std::uniform_int_distribution<int32_t> dist(0, n);
    return dist(sys.random);
}

}  // namespace plat
