// Settings, life cycle, the one-copy lock, clock and random numbers.
#include <SDL.h>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "platform/internal.h"
#include "platform/platform.h"
// After internal.h: Xlib's macros (None...) would clash with it.
#include <SDL_syswm.h>

namespace plat::detail {

Settings settings;
Runtime rt;

}  // namespace plat::detail

namespace plat {
using namespace detail;

namespace {

struct System {
    std::mt19937 random{std::random_device{}()};
    GameClock clock;
    std::vector<int> lockFds;
    int lockSocket = -1;
    bool lockOutOfFds = false;   // a lock file could not be opened for want of a descriptor
    // What the quit watch lets go of before it ends the process: the lock
    // files' descriptors, then the socket's (-1: none).
    std::atomic<int> lockHeld[3] = {-1, -1, -1};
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
        if (fd < 0 && (errno == EMFILE || errno == ENFILE)) {
            sys.lockOutOfFds = true;
            return -1;
        }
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

// Kept where the quit watch's thread can read it without a lock.
void ShowLockToWatch() {
    for (size_t i = 0; i < 2; ++i) sys.lockHeld[i] = i < sys.lockFds.size() ? sys.lockFds[i] : -1;
    sys.lockHeld[2] = sys.lockSocket;
}

void ReleaseInstanceLock() {
    for (std::atomic<int>& fd : sys.lockHeld) fd = -1;
    for (int fd : sys.lockFds) close(fd);
    sys.lockFds.clear();
    if (sys.lockSocket >= 0) close(sys.lockSocket);
    sys.lockSocket = -1;
}

// A tmp cleaner can delete the temporary folder's lock while a copy runs,
// or put a link in its place; it cannot take an abstract socket's name. So
// a copy also holds one named after that folder (Linux only), and the
// kernel says who holds it. A name held by another user is not ours to obey.
// 1: held; 0: a process of ours holds it (*pid); -1: no help either way.
int TakeLockSocket(const std::string& folder, long* pid) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string name = "palvo-puzzle " + folder;
    if (name.size() >= sizeof address.sun_path - 1) {
        uint64_t hash = 14695981039346656037u;   // FNV-1a
        for (unsigned char c : folder) hash = (hash ^ c) * 1099511628211u;
        name = "palvo-puzzle " + std::to_string(geteuid()) + " " + std::to_string(hash);
    }
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    // The queue never drains: SOMAXCONN refused starts before it is full.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(fd, SOMAXCONN) == 0) {
        sys.lockSocket = fd;
        return 1;
    }
    int result = -1;
    ucred holder{};
    socklen_t size = sizeof holder;
    if (errno == EADDRINUSE && connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &holder, &size) == 0 && holder.uid == geteuid()) {
        *pid = holder.pid;
        result = 0;
    }
    close(fd);
    return result;
}

// The running copy's window, from whichever lock of its is still there.
unsigned long WindowOf(long pid) {
    for (const LockFolder& place : LockFolders()) {
        if (!PrivateFolder(place.path, false)) continue;
        const int fd = open((place.path + "/palvo-puzzle.lock").c_str(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        const LockHolder holder = ReadLock(fd);
        close(fd);
        if (holder.pid == pid && holder.window) return holder.window;
    }
    return 0;
}

// The lock's text is anyone's to write: only a live process of ours is named.
bool OurProcess(long pid) {
    struct stat st;
    return pid > 0 && pid <= INT32_MAX && kill(pid_t(pid), 0) == 0 &&
           stat(("/proc/" + std::to_string(pid)).c_str(), &st) == 0 && st.st_uid == geteuid();
}

// 1: held; 0: another copy holds it (*holder); -1: no private place.
int TakeInstanceLock(LockHolder* holder) {
    bool tempHeld = false;
    sys.lockOutOfFds = false;
    const std::vector<LockFolder> places = LockFolders();
    for (const LockFolder& place : places) {
        if (!place.create || place.standIn) continue;
        long pid = 0;
        if (TakeLockSocket(place.path, &pid) == 0) {
            *holder = LockHolder{pid, WindowOf(pid)};
            return 0;
        }
    }
    for (const LockFolder& place : places) {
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
    ShowLockToWatch();
    if (!sys.lockFds.empty()) return 1;
    ReleaseInstanceLock();   // the name alone would guard copies the message says are not
    return -1;
}

// --- Quit requests, and a start that hangs ---

// SIGINT and SIGTERM are taken by a thread of their own, blocked everywhere
// else, so a request is heard whatever the game's thread is stuck in: a
// display that stopped, a decode, even a read that only a fatal signal
// ends. The frame loop gets it as SDL_QUIT. One not done within two
// seconds, or a second one, ends the process at once, killed by that
// signal (the kernel drops the lock). Until the first frame is out the
// thread also says, after five seconds, what the start waits for.
constexpr int64_t QuitGraceNs = 2'000'000'000;
constexpr int64_t StartPatienceNs = 5'000'000'000;

struct QuitWatch {
    pid_t owner = 0;               // the process the thread runs in
    pthread_t thread{};
    sigset_t taken{}, before{};    // its signals; the mask before they were blocked
    std::atomic<int> quitSignal{0};
    std::atomic<const char*> waitingFor{nullptr};   // the start's step; null once a frame is out
    std::atomic<int64_t> startNs{0};
    std::atomic<int> start{0};     // which Init, so each start is timed afresh
    std::mutex events;             // SDL's event queue is up: a request can be pushed
    bool eventsUp = false;
};
QuitWatch watch;

int64_t NowNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// A process stuck on a file system that does not answer cannot finish
// dying (closing that file waits on it too), and the kernel lets go of the
// rest only at the end: the lock goes first, so a new copy can start.
[[noreturn]] void EndBySignal(int sig) {
    for (int i = 0; i < 2; ++i)
        if (const int fd = sys.lockHeld[i]; fd >= 0) flock(fd, LOCK_UN);
    if (const int fd = sys.lockHeld[2]; fd >= 0) close(fd);
    struct sigaction fatal{};
    fatal.sa_handler = SIG_DFL;
    sigaction(sig, &fatal, nullptr);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(sig);
    _exit(128 + sig);
}

void PushQuit() {
    std::lock_guard<std::mutex> held(watch.events);
    if (!watch.eventsUp) return;
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

// Anything that may block (SDL's locks, a stderr nobody reads) runs beside
// the watch, never in it: its deadline must hold.
void Beside(void (*work)()) {
    pthread_t t;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (pthread_create(&t, &attr, [](void* w) -> void* { reinterpret_cast<void (*)()>(w)(); return nullptr; },
                       reinterpret_cast<void*>(work)) != 0)
        work();
    pthread_attr_destroy(&attr);
}

std::atomic<const char*> sayWaiting{nullptr};

void SayWaiting() {
    const std::string line = std::string("palvo-puzzle: still waiting for ") + sayWaiting.load() + "\n";
    if (write(STDERR_FILENO, line.data(), line.size()) < 0) {}
}

void* WatchQuit(void*) {
    int64_t quitDeadline = 0;
    int saidFor = 0;   // the start already spoken of
    for (;;) {
        const int quit = watch.quitSignal, start = watch.start;
        int64_t deadline = 0;
        if (quit) deadline = quitDeadline;
        else if (watch.waitingFor && saidFor != start) deadline = watch.startNs + StartPatienceNs;
        int sig;
        if (deadline) {
            const int64_t left = std::max<int64_t>(deadline - NowNs(), 0);
            const timespec wait{time_t(left / 1'000'000'000), long(left % 1'000'000'000)};
            sig = sigtimedwait(&watch.taken, nullptr, &wait);
        } else {
            sig = sigwaitinfo(&watch.taken, nullptr);
        }
        if (sig == SIGINT || sig == SIGTERM) {
            if (quit) EndBySignal(sig);
            quitDeadline = NowNs() + QuitGraceNs;
            watch.quitSignal = sig;
            Beside(PushQuit);
            continue;
        }
        if (sig > 0) continue;   // SIGRTMIN: a new start began
        if (quit && NowNs() >= quitDeadline) EndBySignal(quit);
        const char* step = watch.waitingFor;
        if (step && saidFor != start && NowNs() >= watch.startNs + StartPatienceNs) {
            saidFor = start;
            sayWaiting = step;
            Beside(SayWaiting);
        }
    }
}

// At the top of Init, before anything that can hang.
void WatchStart(const char* step) {
    watch.waitingFor = step;
    watch.startNs = NowNs();
    ++watch.start;
    if (watch.owner == getpid()) {
        pthread_kill(watch.thread, SIGRTMIN);   // time this start
        return;
    }
    // A forked child (libdbus's, a test's) has no watch thread: it gets the
    // signals back, and a child that starts the game makes its own.
    static const bool once = pthread_atfork(nullptr, nullptr, [] {
        pthread_sigmask(SIG_SETMASK, &watch.before, nullptr);
        watch.owner = 0;
    }) == 0;
    (void)once;
    sigemptyset(&watch.taken);
    for (int sig : {SIGINT, SIGTERM, SIGRTMIN}) sigaddset(&watch.taken, sig);
    pthread_sigmask(SIG_BLOCK, &watch.taken, &watch.before);
    if (pthread_create(&watch.thread, nullptr, WatchQuit, nullptr) != 0) {
        // No thread to be had: SDL's own handlers, as far as they go.
        pthread_sigmask(SIG_SETMASK, &watch.before, nullptr);
        return;
    }
    watch.owner = getpid();
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
}

void WatchEvents(bool up) {
    std::lock_guard<std::mutex> held(watch.events);
    watch.eventsUp = up;
    if (up && watch.quitSignal) {
        SDL_Event e{};
        e.type = SDL_QUIT;
        SDL_PushEvent(&e);
    }
}

void Waiting(const char* step) {
    watch.waitingFor = step;
}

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

// SDL's reasons ("x11 not available") do not say that this process ran
// out. Opening a display takes a few descriptors; fewer than 8 left is out.
bool OutOfDescriptors() {
    int fds[8];
    int opened = 0, error = 0;
    while (opened < 8 && (fds[opened] = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0) ++opened;
    if (opened < 8) error = errno;
    while (opened > 0) close(fds[--opened]);
    return error == EMFILE || error == ENFILE;
}

// "No display?" only when none is named; otherwise SDL's reason helps.
void ComplainNoWindow(const char* why, bool outOfFds) {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (outOfFds)
        Complain("cannot open a window: out of file descriptors", why);
    else if ((!x || !*x) && (!wayland || !*wayland))
        Complain("cannot open a window (no display?)", why);
    else
        Complain("cannot open a window", why);
}

// SDL turns a Wayland compositor that went away into SDL_QUIT, a quit
// request like any other; libwayland still knows the connection is dead.
bool WaylandDisplayLost() {
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!rt.window || !SDL_GetWindowWMInfo(rt.window, &info) || info.subsystem != SDL_SYSWM_WAYLAND)
        return false;
    void* wayland = dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (!wayland) return false;
    auto error = reinterpret_cast<int (*)(wl_display*)>(dlsym(wayland, "wl_display_get_error"));
    const bool lost = error && error(info.info.wl.display) != 0;
    dlclose(wayland);
    return lost;
#else
    return false;
#endif
}

void UndoInit() {
    ShutdownSound();
    ShutdownVideo();
    ShutdownText();
    ShutdownInput();
    if (rt.renderer) SDL_DestroyRenderer(rt.renderer);
    if (rt.window) SDL_DestroyWindow(rt.window);
    WatchEvents(false);
    SDL_Quit();
    Waiting(nullptr);
    ReleaseInstanceLock();
    rt = Runtime{};
}

}  // namespace

int32_t detail::ReadGameClock(GameClock& clock, uint64_t ticks) {
    clock.count += std::min<uint64_t>(ticks - clock.ticks, MaxClockStep);
    clock.ticks = ticks;
    return static_cast<int32_t>(clock.count & 0x7fffffffu);
}

void detail::FirstFrameOut() {
    Waiting(nullptr);
}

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
    WatchStart("the folders of the one-copy lock: their file system does not answer");
    // A lock that cannot be written (ulimit -f 0) still locks.
    signal(SIGXFSZ, SIG_IGN);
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
        if (!OurProcess(holder.pid)) holder = LockHolder{};
        Complain("another copy is already running",
                 holder.pid > 0 ? ("process " + std::to_string(holder.pid)).c_str() : nullptr);
        X11RaiseRunningCopy(holder.pid, holder.window);
        Waiting(nullptr);
        return -1;
    }
    if (lock < 0)
        Complain(sys.lockOutOfFds ? "no file descriptor left for the one-copy lock"
                                  : "no private folder for the one-copy lock",
                 "a second copy would not be stopped");

    Waiting("the asset folders: their file system does not answer");
    FindAssetFolders();
    int videoFailed;
    {
        QuietVideoStart quiet;
        Waiting("the session bus: it does not answer");
        videoFailed = SDL_Init(SDL_INIT_EVENTS);
        if (videoFailed == 0) {
            WatchEvents(true);
            Waiting("the display to open the window: the display, the session bus or an input "
                    "method does not answer");
            videoFailed = SDL_InitSubSystem(SDL_INIT_VIDEO);
        }
    }
    if (videoFailed != 0) {
        const std::string why = SDL_GetError();
        const bool outOfFds = OutOfDescriptors();
        UndoInit();
        ComplainNoWindow(why.c_str(), outOfFds);
        return -1;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");

    Waiting("the display to make the window: the display does not answer");
    // Not resizable: equal min and max size hints, no maximise button.
    rt.window = SDL_CreateWindow(settings.title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 settings.width, settings.height,
                                 SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI);
    if (rt.window) rt.renderer = CreateRenderer(rt.window);
    if (!rt.window || !rt.renderer) {
        const std::string why = SDL_GetError();
        const bool outOfFds = OutOfDescriptors();
        UndoInit();
        Complain(outOfFds ? "cannot create the window: out of file descriptors" : "cannot create the window",
                 why.c_str());
        return -1;
    }
    X11LeaveOnLostDisplay(rt.window);
    WriteLock(X11WindowId(rt.window));
    InitVideo();
    InitDesktop();
    SDL_ShowWindow(rt.window);

    Waiting("the fonts: fontconfig or a font folder does not answer");
    InitText();
    InitInput();
    SilenceAlsa();
    Waiting("the sound device: the sound server does not answer");
    InitSound();
    sys.random.seed(std::random_device{}() ^ static_cast<unsigned>(std::time(nullptr)) ^
                    static_cast<unsigned>(SDL_GetPerformanceCounter()));
    sys.clock = GameClock{SDL_GetTicks64(), 0};
    rt.initialised = true;
    Waiting("the pictures and the music: a file or its file system does not answer");
    return 0;
}

void Shutdown() {
    if (!rt.initialised) return;
    // As on X11 (x11.cpp): a lost display is no normal end, and nothing
    // is left to tidy on it.
    if (WaylandDisplayLost()) _exit(1);
    UndoInit();
}

void GetScreenState(int* width, int* height, int* depth) {
    if (width) *width = settings.width;
    if (height) *height = settings.height;
    if (depth) *depth = 32;
}

int32_t GetMilliseconds() {
    if (!rt.initialised) return 0;
    return ReadGameClock(sys.clock, SDL_GetTicks64());
}

int32_t GetRandom(int32_t n) {
    if (n <= 0) return 0;
    std::uniform_int_distribution<int32_t> dist(0, n);
    return dist(sys.random);
}

}  // namespace plat
