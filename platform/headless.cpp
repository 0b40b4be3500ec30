// Everything the platform does only for tests and benchmarks.
#include <SDL.h>

#include "platform/headless.h"
#include "platform/internal.h"

namespace plat::detail {

// Drives the game with scripted input and keeps a copy of the drawn frame for a test to read back.
// Enable starts a fresh script, and ApplyHeadlessHints then turns it into SDL hints, which must be
// set before SDL picks its drivers. The input functions only queue SDL events, so nothing changes
// for the game until PumpMessages takes them. CaptureFrame fills the copy that PresentedPixel and
// PresentedFrame read.
Headless headlessState;

namespace {

// The pixels count only while captured is true; after a failed capture, frame may hold old ones.
struct Capture {
    std::vector<uint32_t> frame;
    int width = 0, height = 0;
    bool captured = false;
    int buttons = 0;              // as last sent, to send only changes
    int cursorX = 0, cursorY = 0;
};
Capture capture;

void Push(SDL_Event& e) {
    e.common.timestamp = SDL_GetTicks();
    SDL_PushEvent(&e);
}

}  // namespace

void ApplyHeadlessHints() {
    if (!headlessState.enabled) return;
    // Hints rather than setenv: SDL_Quit clears them, so each Init sets them
    // afresh and nothing leaks into child processes.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
    // An audio driver named in the environment wins over the silent one, while the video driver
    // above is forced.
    if (!SDL_getenv("SDL_AUDIODRIVER")) SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
}

void CaptureFrame() {
    if (!headlessState.enabled || !headlessState.captureFrames || !rt.window) return;
    capture.width = settings.width;
    capture.height = settings.height;
    capture.frame.resize(size_t(capture.width) * size_t(capture.height));
    // Cleared before the checks, so an early return leaves no frame rather than a stale one.
    capture.captured = false;
    // Headless draws in software straight into the window surface: copying
    // it avoids the temporary surfaces that SDL_RenderReadPixels allocates.
    SDL_Surface* surface = SDL_GetWindowSurface(rt.window);
    // The flush comes last: drawing still queued in the renderer must reach the surface before the
    // copy.
    if (!surface || surface->w < capture.width || surface->h < capture.height ||
        (surface->format->format != SDL_PIXELFORMAT_RGB888 &&
         surface->format->format != SDL_PIXELFORMAT_ARGB8888) ||
        SDL_RenderFlush(rt.renderer) != 0)
        return;
    for (int y = 0; y < capture.height; ++y) {
        // pitch counts bytes and may exceed width * 4, so the row is found on a byte pointer
        // before the cast.
        const auto* row = reinterpret_cast<const uint32_t*>(
            static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch);
        uint32_t* out = &capture.frame[size_t(y) * size_t(capture.width)];
        // Drops the top byte, alpha or unused: 0xFF102030 becomes 0x00102030.
        for (int x = 0; x < capture.width; ++x) out[x] = row[x] & 0x00FFFFFFu;
    }
    capture.captured = true;
}

void FreeCapture() {
    const int buttons = capture.buttons, x = capture.cursorX, y = capture.cursorY;
    capture = Capture{};
    // What the test's hand holds outlives a restart of the platform.
    capture.buttons = buttons;
    capture.cursorX = x;
    capture.cursorY = y;
}

}  // namespace plat::detail

namespace plat::headless {
using namespace detail;

void Enable(const Options& options) {
    // A fresh script each time, so one test's held keys never leak into the next.
    headlessState = Headless{};
    headlessState.enabled = true;
    headlessState.captureFrames = options.captureFrames;
    headlessState.fixedClock = options.fixedClock;
    headlessState.singleInstance = options.singleInstance;
    headlessState.searchFonts = options.searchFonts;
    // Also forgets held buttons without queueing releases; the next SetButtons compares against
    // none held.
    capture = Capture{};
}

void MoveCursor(int x, int y) {
    capture.cursorX = x;
    capture.cursorY = y;
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = rt.window ? SDL_GetWindowID(rt.window) : 0;
    e.motion.x = x;
    e.motion.y = y;
    Push(e);
}

void SetButtons(int buttons) {
    static const Uint8 sdlButton[3] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE};
    // One bit per button that differs: from 1 to 3 gives 2, so only a right press is sent. Bits
    // above the third are ignored.
    const int changed = (capture.buttons ^ buttons) & 7;
    capture.buttons = buttons;
    for (int bit = 0; bit < 3; ++bit) {
        if (!(changed & 1 << bit)) continue;
        const bool down = buttons & 1 << bit;
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = rt.window ? SDL_GetWindowID(rt.window) : 0;
        e.button.button = sdlButton[bit];
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        // HandleEvent moves the cursor to where a press happened, so a press must carry the last
        // scripted position.
        e.button.x = capture.cursorX;
        e.button.y = capture.cursorY;
        Push(e);
    }
}

void SetKey(Key key, bool down) {
    SDL_Keycode sym = SDLK_ESCAPE;
    switch (key) {
        case Key::Escape: sym = SDLK_ESCAPE; break;
        case Key::F1: sym = SDLK_F1; break;
        case Key::F5: sym = SDLK_F5; break;
        case Key::F6: sym = SDLK_F6; break;
        case Key::Enter: sym = SDLK_RETURN; break;
    }
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = rt.window ? SDL_GetWindowID(rt.window) : 0;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    Push(e);
}

void RequestQuit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    Push(e);
}

// Enable replaces headlessState, so a time set before it is lost.
void SetMilliseconds(int32_t ms) { headlessState.ms = ms; }

uint32_t PresentedPixel(int x, int y) {
    // Without the x check, x == width would read the next row's first pixel.
    if (!capture.captured || x < 0 || y < 0 || x >= capture.width || y >= capture.height) return 0;
    return capture.frame[size_t(y) * size_t(capture.width) + size_t(x)];
}

// Points into the capture's own buffer: use it before the next CaptureFrame, FreeCapture or
// Enable.
const uint32_t* PresentedFrame() { return capture.captured ? capture.frame.data() : nullptr; }

int TextRenderCount() { return GlyphRenders(); }

// The qualifier matters: the bare name would find this function first and recurse forever.
long BigBlocksHandedOut() { return detail::BigBlocksHandedOut(); }

}  // namespace plat::headless
