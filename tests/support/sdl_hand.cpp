// The test's hand on the real platform, through SDL's offscreen driver with
// the software renderer (ctest sets SDL_VIDEODRIVER=offscreen): input is
// pushed as the window system's events, and the frame last presented is
// read from the window's own surface, which that renderer draws into.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/hand.h"

namespace hand {
namespace {

// What was last sent: button events carry this position, and SetButtons compares its new mask with
// this one.
struct Held {
    int buttons = 0;
    int x = 0, y = 0;
};
Held held;

SDL_Window* GameWindow()
{
    // SDL numbers windows from 1, so the lowest id below 64 that still has a window wins.
    for (Uint32 id = 1; id < 64; ++id)
        if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
    return nullptr;
}

Uint32 WindowId()
{
    SDL_Window* w = GameWindow();
    return w ? SDL_GetWindowID(w) : 0;
}

// SDL copies the event into its queue, so callers can pass a local one.
void Push(SDL_Event& e)
{
    e.common.timestamp = SDL_GetTicks();
    SDL_PushEvent(&e);
}

}  // namespace

void Reset()
{
    // Clears only the record; no button-up events are pushed for buttons still held.
    held = Held{};
}

void MoveCursor(int x, int y)
{
    held.x = x;
    held.y = y;
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = WindowId();
    e.motion.x = x;
    e.motion.y = y;
    Push(e);
}

void SetButtons(int buttons)
{
    static const Uint8 sdlButton[3] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE};
    // Bits 0, 1 and 2 are left, right and middle. Going from mask 1 to mask 2 gives 3 here, so a
    // left release is pushed, then a right press. An unchanged mask pushes nothing.
    const int changed = (held.buttons ^ buttons) & 7;
    held.buttons = buttons;
    for (int bit = 0; bit < 3; ++bit) {
        if (!(changed & 1 << bit)) continue;
        const bool down = buttons & 1 << bit;
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = WindowId();
        e.button.button = sdlButton[bit];
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = held.x;
        e.button.y = held.y;
        Push(e);
    }
}

void SetKey(plat::Key key, bool down)
{
    SDL_Keycode sym = SDLK_ESCAPE;
    switch (key) {
        case plat::Key::Escape: sym = SDLK_ESCAPE; break;
        case plat::Key::F1: sym = SDLK_F1; break;
        case plat::Key::F5: sym = SDLK_F5; break;
        case plat::Key::F6: sym = SDLK_F6; break;
        case plat::Key::Enter: sym = SDLK_RETURN; break;
        case plat::Key::Space: sym = SDLK_SPACE; break;
        case plat::Key::Left: sym = SDLK_LEFT; break;
        case plat::Key::Right: sym = SDLK_RIGHT; break;
        case plat::Key::Up: sym = SDLK_UP; break;
        case plat::Key::Down: sym = SDLK_DOWN; break;
        case plat::Key::H: sym = SDLK_h; break;
    }
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = WindowId();
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sym;
    // The scancode is looked up from the keycode through SDL's current keyboard layout.
    e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    Push(e);
}

void RequestQuit()
{
    SDL_Event e{};
    e.type = SDL_QUIT;
    Push(e);
}

void SetMilliseconds(int32_t)
{
    // A test that needs to set the clock stops here instead of running on with wrong times.
    std::fputs("hand::SetMilliseconds: the real platform keeps real time\n", stderr);
    std::abort();
}

uint32_t PresentedPixel(int x, int y)
{
    SDL_Window* window = GameWindow();
    SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
    // The 32-bit read below needs four-byte pixels. The 0 returned on failure is also what a black
    // pixel gives.
    if (!surface || x < 0 || y < 0 || x >= surface->w || y >= surface->h ||
        surface->format->BytesPerPixel != 4)
        return 0;
    // The pitch counts bytes and may include padding, so the row is found in bytes before it is
    // indexed as pixels.
    const auto* row = reinterpret_cast<const uint8_t*>(surface->pixels) + y * surface->pitch;
    Uint8 r, g, b;
    SDL_GetRGB(reinterpret_cast<const uint32_t*>(row)[x], surface->format, &r, &g, &b);
    // Packed as 0xRRGGBB whatever the surface's own channel order: red 255, green 128, blue 0
    // gives 0xFF8000.
    return uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

}  // namespace hand
