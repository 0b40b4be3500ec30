// Settings, life cycle, the one-copy lock, clock and random numbers.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <random>
#include <string>

#include "platform/internal.h"
#include "platform/os/os.h"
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
    GameClock clock;
};
System sys;

void SilentLog(void*, int, SDL_LogPriority, const char*) {}

// --- Quit requests, and a start that hangs ---

// Quit requests (SIGINT, SIGTERM) are taken by a thread of their own, so a
// request is heard whatever the game's thread is stuck in: a
// display that stopped, a decode, even a read that only a fatal signal
// ends. The frame loop gets it as SDL_QUIT. One not done within two
// seconds, or a second one, ends the process at once, killed by that
// signal (the kernel drops the lock). Until the first frame is out the
// thread also says, after five seconds, what the start waits for.
constexpr int64_t QuitGraceNs = 2'000'000'000;
constexpr int64_t StartPatienceNs = 5'000'000'000;

struct QuitWatch {
    std::atomic<int> quitRequest{0};
    std::atomic<const char*> waitingFor{nullptr};   // the start's step; null once a frame is out
    std::atomic<int64_t> startNs{0};
    std::atomic<int> start{0};     // which Init, so each start is timed afresh
    int64_t quitDeadline = 0;      // the watch's own
    int saidFor = 0;               // the start already spoken of (the watch's own)
    std::mutex events;             // SDL's event queue is up: a request can be pushed
    bool eventsUp = false;
};
QuitWatch watch;

// A process stuck on a file system that does not answer cannot finish
// dying (closing that file waits on it too), and the kernel lets go of the
// rest only at the end: the lock goes first, so a new copy can start.
[[noreturn]] void EndByQuit(int request) {
    os::LetGoOfLockAtOnce();
    os::EndByQuitRequest(request);
}

void PushQuit() {
    std::lock_guard<std::mutex> held(watch.events);
    if (!watch.eventsUp) return;
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

std::atomic<const char*> sayWaiting{nullptr};

void SayWaiting() {
    os::WriteToStderr(std::string("palvo-puzzle: still waiting for ") + sayWaiting.load() + "\n");
}

// On the watch's thread. Anything that may block (SDL's locks, a stderr
// nobody reads) runs beside it, never in it: its deadline must hold.
int64_t WatchQuit(int request) {
    if (request) {
        if (watch.quitRequest) EndByQuit(request);
        watch.quitDeadline = os::NowNs() + QuitGraceNs;
        watch.quitRequest = request;
        os::RunBeside(PushQuit);
    } else {
        const int quit = watch.quitRequest, start = watch.start;
        if (quit && os::NowNs() >= watch.quitDeadline) EndByQuit(quit);
        const char* step = watch.waitingFor;
        if (step && watch.saidFor != start && os::NowNs() >= watch.startNs + StartPatienceNs) {
            watch.saidFor = start;
            sayWaiting = step;
            os::RunBeside(SayWaiting);
        }
    }
    if (watch.quitRequest) return watch.quitDeadline;
    if (watch.waitingFor && watch.saidFor != watch.start) return watch.startNs + StartPatienceNs;
    return 0;
}

// At the top of Init, before anything that can hang.
void WatchStart(const char* step) {
    watch.waitingFor = step;
    watch.startNs = os::NowNs();
    ++watch.start;
    // Without a thread: SDL's own handlers, as far as they go.
    if (os::WatchQuitRequests(WatchQuit) == 1) SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
}

void WatchEvents(bool up) {
    std::lock_guard<std::mutex> held(watch.events);
    watch.eventsUp = up;
    if (up && watch.quitRequest) {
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

// SDL's own software renderer, presented without GL, costs a fraction of
// GL on a software rasteriser.
bool HasRealGpu() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || !std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy"))
        return false;
    return os::HasRealGpu();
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
// out; "No display?" only when none is named, otherwise SDL's reason helps.
void ComplainNoWindow(const char* why, bool outOfFds) {
    if (outOfFds)
        Complain("cannot open a window: out of file descriptors", why);
    else if (!os::DisplayNamed())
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
    WatchEvents(false);
    SDL_Quit();
    Waiting(nullptr);
    os::ReleaseOneCopyLock();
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

int Init() {
    if (rt.initialised) return 0;
    os::SteadyProcess();
    WatchStart("the folders of the one-copy lock: their file system does not answer");
    SDL_LogSetOutputFunction(SilentLog, nullptr);
    if (const char* drivers = os::VideoDriversToTry()) SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers);
    // The name docks match with the menu entry, whatever the binary's is.
    os::SetWindowClass("palvo-puzzle");

    os::RunningCopy holder;
    const os::Lock lock = os::TakeOneCopyLock(&holder);
    if (lock == os::Lock::HeldElsewhere) {
        if (!os::OurLiveProcess(holder.pid)) holder = os::RunningCopy{};
        Complain("another copy is already running",
                 holder.pid > 0 ? ("process " + std::to_string(holder.pid)).c_str() : nullptr);
        os::RaiseRunningCopy(holder);
        Waiting(nullptr);
        return -1;
    }
    if (lock != os::Lock::Held)
        Complain(lock == os::Lock::NoDescriptors ? "no file descriptor left for the one-copy lock"
                                                 : "no private folder for the one-copy lock",
                 "a second copy would not be stopped");

    Waiting("the asset folders: their file system does not answer");
    FindAssetFolders();
    int videoFailed;
    os::BeginQuietVideoStart();
    Waiting("the session bus: it does not answer");
    videoFailed = SDL_Init(SDL_INIT_EVENTS);
    if (videoFailed == 0) {
        WatchEvents(true);
        Waiting("the display to open the window: the display, the session bus or an input "
                "method does not answer");
        videoFailed = SDL_InitSubSystem(SDL_INIT_VIDEO);
    }
    os::EndQuietVideoStart();
    if (videoFailed != 0) {
        const std::string why = SDL_GetError();
        const bool outOfFds = os::OutOfDescriptors();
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
        const bool outOfFds = os::OutOfDescriptors();
        UndoInit();
        Complain(outOfFds ? "cannot create the window: out of file descriptors" : "cannot create the window",
                 why.c_str());
        return -1;
    }
    os::LeaveOnLostDisplay(rt.window);
    os::NameWindowInLock(rt.window);
    InitVideo();
    InitDesktop();
    SDL_ShowWindow(rt.window);

    Waiting("the fonts: fontconfig or a font folder does not answer");
    InitText();
    InitInput();
    // A missing sound card is no news: the game just runs silent.
    os::SilenceSoundLibrary();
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
    // A lost display is no normal end, and nothing is left to tidy on it.
    if (os::DisplayLost(rt.window)) os::EndAtOnce(1);
    UndoInit();
}

void RunFrames(bool (*frame)(), void (*end)()) {
    os::RunFrames(frame, end);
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
