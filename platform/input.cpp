// The message pump, mouse and keys.
#include <SDL.h>

#include <cmath>

#include "platform/internal.h"
#include "platform/platform.h"

namespace plat {
using namespace detail;

namespace {

// Keys as tracked: Enter and keypad Enter are kept apart so that releasing
// one while the other is held does not read as released.
enum KeySlot { SlotEscape, SlotF1, SlotF5, SlotF6, SlotReturn, SlotKpEnter, SlotCount };

struct Input {
    int cursorX = 0, cursorY = 0;
    int buttonsHeld = 0;
    int buttonsPressed = 0;      // went down since the last pump
    bool keysHeld[SlotCount] = {};
    bool keysPressed[SlotCount] = {};
    bool quit = false;
    // The game stands still while any of these holds. Focus counts only
    // once it was really lost: a window that never had it (no window
    // manager) runs on.
    bool unfocused = false;
    bool minimised = false;
    bool hidden = false;
    bool globalMouse = false;    // the driver can say where the pointer is outside
};
Input input;

bool Away() {
    return input.unfocused || input.minimised || input.hidden;
}

int ButtonBit(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT: return 1;
        case SDL_BUTTON_RIGHT: return 2;
        case SDL_BUTTON_MIDDLE: return 4;
        default: return 0;
    }
}

int SlotOf(SDL_Keycode key) {
    switch (key) {
        case SDLK_ESCAPE: return SlotEscape;
        case SDLK_F1: return SlotF1;
        case SDLK_F5: return SlotF5;
        case SDLK_F6: return SlotF6;
        case SDLK_RETURN: return SlotReturn;
        case SDLK_KP_ENTER: return SlotKpEnter;
        default: return -1;
    }
}

void HandleWindowEvent(const SDL_WindowEvent& w) {
    switch (w.event) {
        case SDL_WINDOWEVENT_CLOSE: input.quit = true; break;
        case SDL_WINDOWEVENT_FOCUS_LOST: input.unfocused = true; break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: input.unfocused = false; break;
        case SDL_WINDOWEVENT_MINIMIZED: input.minimised = true; break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED: input.minimised = false; break;
        case SDL_WINDOWEVENT_HIDDEN: input.hidden = true; break;
        case SDL_WINDOWEVENT_SHOWN: input.hidden = false; break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: WindowResized(w.data1, w.data2); break;
        case SDL_WINDOWEVENT_EXPOSED:
            if (Away()) ShowLastFrameAgain();
            break;
        default: break;
    }
}

void HandleEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT:
            input.quit = true;
            break;
        case SDL_WINDOWEVENT:
            HandleWindowEvent(e.window);
            break;
        case SDL_MOUSEMOTION:
            input.cursorX = e.motion.x;
            input.cursorY = e.motion.y;
            break;
        case SDL_MOUSEBUTTONDOWN:
            input.buttonsHeld |= ButtonBit(e.button.button);
            input.buttonsPressed |= ButtonBit(e.button.button);
            input.cursorX = e.button.x;
            input.cursorY = e.button.y;
            // Input reaching the window means it has the focus, whatever the
            // last focus event said: without a window manager (or after it
            // died) no focus event will ever come back.
            input.unfocused = false;
            break;
        case SDL_MOUSEBUTTONUP:
            input.buttonsHeld &= ~ButtonBit(e.button.button);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (e.type == SDL_KEYDOWN) input.unfocused = false;
            // Full screen is the window's business; the game never sees F11.
            if (e.key.keysym.sym == SDLK_F11) {
                if (e.type == SDL_KEYDOWN && !e.key.repeat) ToggleFullScreen();
                break;
            }
            const int slot = SlotOf(e.key.keysym.sym);
            if (slot < 0) break;
            input.keysHeld[slot] = e.type == SDL_KEYDOWN;
            if (e.type == SDL_KEYDOWN) input.keysPressed[slot] = true;
            break;
        }
        default:
            break;
    }
}

// Motion events stop at the window's edge unless a button is held, so while
// the pointer is elsewhere ask the server where it is.
void TrackPointerOutside() {
    if (!input.globalMouse || !rt.window || SDL_GetMouseFocus() == rt.window) return;
    int gx, gy, wx, wy;
    SDL_GetGlobalMouseState(&gx, &gy);
    SDL_GetWindowPosition(rt.window, &wx, &wy);
    float x, y;
    SDL_RenderWindowToLogical(rt.renderer, gx - wx, gy - wy, &x, &y);
    input.cursorX = static_cast<int>(std::floor(x));
    input.cursorY = static_cast<int>(std::floor(y));
}

bool Down(int slot) {
    return input.keysHeld[slot] || input.keysPressed[slot];
}

}  // namespace

namespace detail {

void InitInput() {
    input = Input{};
    const char* driver = SDL_GetCurrentVideoDriver();
    input.globalMouse = driver && SDL_strcmp(driver, "x11") == 0;
}

void ShutdownInput() {
    input = Input{};
}

}  // namespace detail

int PumpMessages() {
    if (!rt.initialised) return -1;
    input.buttonsPressed = 0;
    for (bool& k : input.keysPressed) k = false;

    SDL_Event e;
    while (SDL_PollEvent(&e)) HandleEvent(e);
    if (Away() && !input.quit) {
        // Blocks without a timeout: no CPU and no wake-ups until the window
        // is back or closed. The clock runs on meanwhile.
        PauseSound();
        while (Away() && !input.quit && SDL_WaitEvent(&e)) HandleEvent(e);
        ResumeSound();
    }
    TrackPointerOutside();
    return input.quit ? -1 : 0;
}

void GetCursorPosition(int* x, int* y) {
    if (x) *x = input.cursorX;
    if (y) *y = input.cursorY;
}

int GetMouseButtons() {
    return input.buttonsHeld | input.buttonsPressed;
}

int IsKeyDown(Key key) {
    switch (key) {
        case Key::Escape: return Down(SlotEscape);
        case Key::F1: return Down(SlotF1);
        case Key::F5: return Down(SlotF5);
        case Key::F6: return Down(SlotF6);
        case Key::Enter: return Down(SlotReturn) || Down(SlotKpEnter);
    }
    return 0;
}

}  // namespace plat
