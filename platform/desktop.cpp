// The window among the desktop's others: its scale on HiDPI screens, full
// screen, and repainting while the game stands still.
#include <SDL.h>

#include <algorithm>
#include <cstdlib>

#include "platform/internal.h"

namespace plat::detail {
namespace {

struct Desktop {
    int scale = 1;            // window pixels per game pixel, windowed
    bool fullScreen = false;
    bool letterboxed = false; // the game's picture does not fill the window
};
Desktop desktop;

// The integer scale the desktop asks for: GDK_SCALE where set (as GTK
// programs follow it), else the X resource Xft.dpi. A Wayland compositor's
// output scale needs nothing here: SDL gives the window a buffer that many
// times larger by itself.
int AskedScale()
{
    const char* gdk = std::getenv("GDK_SCALE");
    if (gdk && *gdk) {
        const int s = std::atoi(gdk);
        if (s >= 1) return s > 4 ? 4 : s;
    }
    const int s = X11DesktopScale(rt.window);
    return s >= 1 ? s : 1;
}

// Whether a full-screen window now sized width x height was taken out of
// full screen by the window system: smaller than its display, and no
// longer in the window manager's full-screen state. (Entering, the window
// only ever grows to the display's size.)
bool WindowSystemLeftFullScreen(int width, int height)
{
    SDL_Rect bounds;
    const int display = SDL_GetWindowDisplayIndex(rt.window);
    if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0) return false;
    if (width >= bounds.w && height >= bounds.h) return false;
    return X11FullScreenEnded(rt.window);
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

}  // namespace plat::detail
