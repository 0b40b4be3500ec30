// The window among the desktop's others: its scale on HiDPI screens, full
// screen, repainting while the game stands still, and bringing the running
// copy to the front when the game is started again.
// internal.h first: Xlib's macros (None, Success...) would clash with it.
#include "platform/internal.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace plat::detail {
namespace {

struct Desktop {
    int scale = 1;            // window pixels per game pixel, windowed
    bool fullScreen = false;
    bool letterboxed = false; // the game's picture does not fill the window
};
Desktop desktop;

// The integer scale the desktop asks for: GDK_SCALE where set (as GTK
// programs follow it), else the X resource Xft.dpi in steps of 96. A
// Wayland compositor's output scale needs nothing here: SDL gives the
// window a buffer that many times larger by itself.
int AskedScale() {
    const char* gdk = std::getenv("GDK_SCALE");
    if (gdk && *gdk) {
        const int s = std::atoi(gdk);
        if (s >= 1) return s > 4 ? 4 : s;
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(rt.window, &info) || info.subsystem != SDL_SYSWM_X11) return 1;
    const char* dpi = XGetDefault(info.info.x11.display, "Xft", "dpi");
    if (!dpi) return 1;
    const double value = std::atof(dpi);
    const int s = static_cast<int>(std::lround(value / 96.0));
    return s < 1 ? 1 : s > 4 ? 4 : s;
}

// Whether a full-screen window now sized width x height was taken out of
// full screen by the window system: smaller than its display, and on X11
// no longer in the window manager's full-screen state. (Entering, the
// window only ever grows to the display's size.)
bool WindowSystemLeftFullScreen(int width, int height) {
    SDL_Rect bounds;
    const int display = SDL_GetWindowDisplayIndex(rt.window);
    if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0) return false;
    if (width >= bounds.w && height >= bounds.h) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(rt.window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    Display* d = info.info.x11.display;
    const Atom full = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
    Atom type;
    int format;
    unsigned long items = 0, after;
    unsigned char* data = nullptr;
    bool inState = false;
    if (XGetWindowProperty(d, info.info.x11.window, XInternAtom(d, "_NET_WM_STATE", False), 0, 64,
                           False, XA_ATOM, &type, &format, &items, &after, &data) == Success &&
        data && format == 32) {
        const Atom* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < items; ++i) inState = inState || atoms[i] == full;
    }
    if (data) XFree(data);
    return !inState;
}

}  // namespace

void InitDesktop() {
    desktop = Desktop{};
    desktop.scale = AskedScale();
    if (desktop.scale > 1) {
        SDL_SetWindowSize(rt.window, settings.width * desktop.scale, settings.height * desktop.scale);
        SDL_SetWindowPosition(rt.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
    FitToWindow();
}

void ShutdownDesktop() {
    desktop = Desktop{};
}

// The game's 800 x 600 drawn at the largest whole scale the window's pixels
// allow, centred; SDL then maps the mouse back to game pixels by itself. At
// 1x nothing is scaled.
void FitToWindow() {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(rt.renderer, &w, &h) != 0) return;
    if (w == settings.width && h == settings.height) {
        SDL_RenderSetLogicalSize(rt.renderer, 0, 0);
        desktop.letterboxed = false;
        return;
    }
    SDL_RenderSetLogicalSize(rt.renderer, settings.width, settings.height);
    SDL_RenderSetIntegerScale(rt.renderer, SDL_TRUE);
    const int s = std::min(w / settings.width, h / settings.height);
    desktop.letterboxed = s < 1 || w != settings.width * s || h != settings.height * s;
}

bool Letterboxed() { return desktop.letterboxed; }

void ToggleFullScreen() {
    desktop.fullScreen = !desktop.fullScreen;
    SDL_SetWindowFullscreen(rt.window, desktop.fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void WindowResized(int width, int height) {
    // The window system may end full screen by itself (a task bar, a key of
    // the window manager's). SDL does not notice on X11 and would take the
    // next F11 as the way out, so it is told.
    if ((SDL_GetWindowFlags(rt.window) & SDL_WINDOW_FULLSCREEN) && WindowSystemLeftFullScreen(width, height))
        SDL_SetWindowFullscreen(rt.window, 0);
    desktop.fullScreen = (SDL_GetWindowFlags(rt.window) & SDL_WINDOW_FULLSCREEN) != 0;
    // Window managers honour the fixed-size hints; without one anybody can
    // resize the window, and a huge one costs a huge frame buffer. Windowed,
    // it keeps the size the game chose.
    const int wantW = settings.width * desktop.scale, wantH = settings.height * desktop.scale;
    if (!desktop.fullScreen && (width != wantW || height != wantH))
        SDL_SetWindowSize(rt.window, wantW, wantH);
    FitToWindow();
}

void ShowLastFrameAgain() {
    // The software renderer draws into the window's own surface, which
    // still holds the frame last shown; other renderers keep nothing to show.
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(rt.renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE))
        SDL_RenderPresent(rt.renderer);
}

namespace {

// The top-level window that process `pid` made, found by its _NET_WM_PID.
Window WindowOfProcess(Display* d, Window parent, Atom pidAtom, long pid, int depth) {
    Window root, up, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, parent, &root, &up, &children, &count)) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                               &items, &after, &data) == Success &&
            data && items == 1 && format == 32 &&
            static_cast<long>(*reinterpret_cast<unsigned long*>(data)) == pid)
            found = children[i];
        if (data) XFree(data);
        // Window managers put each client window inside a frame of their own.
        if (!found && depth < 2) found = WindowOfProcess(d, children[i], pidAtom, pid, depth + 1);
    }
    if (children) XFree(children);
    return found;
}

// Asks the window manager to restore, raise and focus the window, the way
// pagers and task bars do; without one, maps and raises it directly.
void Raise(long pid) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    const Window root = DefaultRootWindow(d);
    const Window w = WindowOfProcess(d, root, XInternAtom(d, "_NET_WM_PID", False), pid, 0);
    if (w) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = 1;   // from an application
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XMapRaised(d, w);
        XSync(d, False);
    }
    XCloseDisplay(d);
}

}  // namespace

// Only the X server is spoken to: the running copy takes no requests of
// its own, so nobody else can make it do anything. A display that does not
// answer is given a second, then left.
void RaiseRunningCopy(long pid) {
    if (pid <= 0) return;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return;
    struct Done {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
    };
    auto state = std::make_shared<Done>();
    try {
        std::thread([state, pid] {
            Raise(pid);
            std::lock_guard<std::mutex> lock(state->mutex);
            state->done = true;
            state->cv.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return;
    }
    std::unique_lock<std::mutex> lock(state->mutex);
    state->cv.wait_for(lock, std::chrono::seconds(1), [&] { return state->done; });
}

}  // namespace plat::detail
