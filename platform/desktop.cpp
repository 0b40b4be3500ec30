// The window among the desktop's others: its scale on HiDPI screens, full
// screen, and repainting while the game stands still.
#include <SDL.h>

#include <algorithm>
#include <numeric>

#include "platform/internal.h"
#include "platform/os/os.h"

namespace plat::detail {
namespace {

struct Desktop {
    int asked = 1;            // the whole scale the desktop asks for
    bool fullScreen = false;
    bool letterboxed = false; // the game's picture does not fill the window
};
Desktop desktop;

// Between 1 and 4, 1 where the desktop does not say.
int AskedScale()
{
    const int s = os::DesktopScale(rt.window);
    return s < 1 ? 1 : s > 4 ? 4 : s;
}

// The window's display, or its part free of panels (usable). SDL 2 reads
// the displays once: after xrandr its sizes are the old ones, so on X11
// they are taken as the screen's own where there is one display, and cut
// to the screen where there are several.
bool DisplayArea(SDL_Rect* area, bool usable)
{
    const int display = SDL_GetWindowDisplayIndex(rt.window);
    if (display < 0 ||
        (usable ? SDL_GetDisplayUsableBounds(display, area) : SDL_GetDisplayBounds(display, area)) != 0)
        return false;
    SDL_Rect screen{0, 0, 0, 0};
    if (!os::ScreenSize(rt.window, &screen.w, &screen.h)) return true;
    // Without a window manager nobody marks panels: usable is all of it.
    if (SDL_GetNumVideoDisplays() == 1 && (!usable || os::NoWindowManager(rt.window))) *area = screen;
    else if (!SDL_IntersectRect(area, &screen, area)) *area = screen;
    return true;
}

// Smaller than its display and no longer in the window manager's
// full-screen state (entering, the window only grows).
bool WindowSystemLeftFullScreen(int width, int height)
{
    SDL_Rect bounds;
    if (!DisplayArea(&bounds, false)) return false;
    if (width >= bounds.w && height >= bounds.h) return false;
    return os::FullScreenEnded(rt.window);
}

// The asked scale, or the largest size of the game's shape that fits the
// usable area with the frame, centred. SDL knows the frame only once the
// window is mapped: until then an allowance stands in for it. False when
// it was left as it was.
bool PlaceWindow(int width, int height)
{
    SDL_Rect usable;
    if (!DisplayArea(&usable, true)) return false;
    int top, left, bottom, right;   // all 0 while unknown, as with no frame at all
    SDL_GetWindowBordersSize(rt.window, &top, &left, &bottom, &right);
    const bool guess = top + left + bottom + right == 0 && !os::NoWindowManager(rt.window);
    const int frameW = guess ? 16 : left + right, frameH = guess ? 48 : top + bottom;
    const int unit = std::gcd(settings.width, settings.height);
    const int uw = settings.width / unit, uh = settings.height / unit;
    const int k = std::max(1, std::min({desktop.asked * unit, (usable.w - frameW) / uw,
                                        (usable.h - frameH) / uh}));
    if (uw * k == width && uh * k == height) return false;
    SDL_SetWindowSize(rt.window, uw * k, uh * k);
    SDL_SetWindowPosition(rt.window, usable.x + (usable.w - uw * k - frameW) / 2 + left,
                          usable.y + (usable.h - uh * k - frameH) / 2 + top);
    return true;
}

bool CoverDisplay()
{
    SDL_Rect bounds;
    if (!DisplayArea(&bounds, false)) return false;
    SDL_SetWindowSize(rt.window, bounds.w, bounds.h);
    SDL_SetWindowPosition(rt.window, bounds.x, bounds.y);
    return true;
}

// A window left partly off a screen that shrank is moved back, frame and all.
void KeepOnScreen()
{
    SDL_Rect usable;
    if (!DisplayArea(&usable, true)) return;
    int x, y, w, h, top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowPosition(rt.window, &x, &y);
    SDL_GetWindowSize(rt.window, &w, &h);
    SDL_GetWindowBordersSize(rt.window, &top, &left, &bottom, &right);
    const int nx = std::max(usable.x + left, std::min(x, usable.x + usable.w - w - right));
    const int ny = std::max(usable.y + top, std::min(y, usable.y + usable.h - h - bottom));
    if (nx != x || ny != y) SDL_SetWindowPosition(rt.window, nx, ny);
}

}  // namespace

void InitDesktop() {
    desktop = Desktop{};
    desktop.asked = AskedScale();
    os::WatchScreenSize(rt.window);
    PlaceWindow(settings.width, settings.height);
    FitToWindow();
}

// SDL maps the mouse back to game pixels by itself. A fractional scale
// would make uneven blocks, so it is smoothed.
void FitToWindow() {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(rt.renderer, &w, &h) != 0) return;
    const int gw = settings.width, gh = settings.height;
    const bool same = w == gw && h == gh;
    SDL_RenderSetLogicalSize(rt.renderer, same ? 0 : gw, same ? 0 : gh);
    const int64_t across = int64_t{w} * gh, down = int64_t{h} * gw;
    const bool whole = across <= down ? w % gw == 0 : h % gh == 0;
    SmoothTextures(!whole);
    desktop.letterboxed = across != down;
}

bool Letterboxed() { return desktop.letterboxed; }

void ToggleFullScreen() {
    desktop.fullScreen = !desktop.fullScreen;
    if (!os::NoWindowManager(rt.window)) {
        SDL_SetWindowFullscreen(rt.window, desktop.fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        return;
    }
    // Nobody would act on SDL's request, and SDL would draw for a window the
    // display's size that never came: the window covers the display itself.
    if (!desktop.fullScreen || !CoverDisplay()) {
        desktop.fullScreen = false;
        PlaceWindow(-1, -1);
    }
}

void ScreenResized() {
    // A window manager fits its full-screen windows itself.
    if (desktop.fullScreen) {
        if (os::NoWindowManager(rt.window)) CoverDisplay();
        return;
    }
    int w, h;
    SDL_GetWindowSize(rt.window, &w, &h);
    if (!PlaceWindow(w, h)) KeepOnScreen();   // placed afresh if it no longer fits
}

void WindowResized(int width, int height) {
    // The window manager may end full screen by itself; SDL does not notice
    // on X11 and would take the next F11 as the way out.
    if ((SDL_GetWindowFlags(rt.window) & SDL_WINDOW_FULLSCREEN) && WindowSystemLeftFullScreen(width, height))
        SDL_SetWindowFullscreen(rt.window, 0);
    if (!os::NoWindowManager(rt.window))
        desktop.fullScreen = (SDL_GetWindowFlags(rt.window) & SDL_WINDOW_FULLSCREEN) != 0;
    // Without a window manager anybody can resize the window, and a huge
    // one costs a huge frame buffer.
    if (!desktop.fullScreen) PlaceWindow(width, height);
    FitToWindow();
}

void ShowLastFrameAgain() {
    // Only the software renderer's window surface still holds the last frame.
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(rt.renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE))
        SDL_RenderPresent(rt.renderer);
}

}  // namespace plat::detail
