// The message pump, mouse and keys.
#include <SDL.h>

#include "platform/internal.h"
#include "platform/platform.h"

namespace plat {
using namespace detail;

namespace {

int cursorX = 0, cursorY = 0;
int buttonsHeld = 0;
int buttonsPressed = 0;  // went down since the last pump
bool keysHeld[SlotCount] = {};
bool keysPressed[SlotCount] = {};
bool quitSeen = false;
bool suspended = false;  // focus lost or minimised: the pump waits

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

void HandleEvent(const SDL_Event& e, bool scripted) {
    switch (e.type) {
        case SDL_QUIT:
            quitSeen = true;
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE: quitSeen = true; break;
                // Only a focus that was actually lost suspends: a window
                // that never had focus (no window manager) runs on.
                case SDL_WINDOWEVENT_FOCUS_LOST:
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_HIDDEN: suspended = true; break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_SHOWN: suspended = false; break;
                default: break;
            }
            break;
        case SDL_MOUSEMOTION:
            if (!scripted) {
                cursorX = e.motion.x;
                cursorY = e.motion.y;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (!scripted) {
                buttonsHeld |= ButtonBit(e.button.button);
                buttonsPressed |= ButtonBit(e.button.button);
                cursorX = e.button.x;
                cursorY = e.button.y;
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (!scripted) buttonsHeld &= ~ButtonBit(e.button.button);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (!scripted) {
                const int slot = SlotOf(e.key.keysym.sym);
                if (slot < 0) break;
                keysHeld[slot] = e.type == SDL_KEYDOWN;
                if (e.type == SDL_KEYDOWN) keysPressed[slot] = true;
            }
            break;
        default:
            break;
    }
}

// Motion events stop at the window's edge unless a button is held, so while
// the pointer is elsewhere ask the server where it is.
void TrackPointerOutside() {
    if (!rt.globalMouse || !rt.window || SDL_GetMouseFocus() == rt.window) return;
    int gx, gy, wx, wy;
    SDL_GetGlobalMouseState(&gx, &gy);
    SDL_GetWindowPosition(rt.window, &wx, &wy);
    cursorX = gx - wx;
    cursorY = gy - wy;
}

}  // namespace

namespace detail {

void ResetInput() {
    cursorX = cursorY = 0;
    buttonsHeld = buttonsPressed = 0;
    for (int i = 0; i < SlotCount; ++i) keysHeld[i] = keysPressed[i] = false;
    quitSeen = false;
    suspended = false;
}

}  // namespace detail

int PumpMessages() {
    if (!rt.initialised) return -1;
    const bool headless = headlessState.enabled;
    const bool scripted = headless && headlessState.options.scriptedInput;
    buttonsPressed = 0;
    for (bool& k : keysPressed) k = false;

    SDL_Event e;
    while (SDL_PollEvent(&e)) HandleEvent(e, scripted);
    if (headless) {
        suspended = false;  // tests must never hang on a focus event
    } else if (suspended && !quitSeen) {
        // Blocks without a timeout: no CPU and no wake-ups until the window
        // is back or closed. The clock runs on meanwhile.
        PauseSound();
        while (suspended && !quitSeen && SDL_WaitEvent(&e)) HandleEvent(e, scripted);
        ResumeSound();
    }
    if (!scripted) TrackPointerOutside();
    if (headless && headlessState.quitRequested) {
        headlessState.quitRequested = false;
        quitSeen = true;
    }
    return quitSeen ? -1 : 0;
}

void GetCursorPosition(int* x, int* y) {
    const bool scripted = headlessState.enabled && headlessState.options.scriptedInput;
    if (x) *x = scripted ? headlessState.cursorX : cursorX;
    if (y) *y = scripted ? headlessState.cursorY : cursorY;
}

int GetMouseButtons() {
    if (headlessState.enabled && headlessState.options.scriptedInput) return headlessState.buttons;
    return buttonsHeld | buttonsPressed;
}

int IsKeyDown(Key key) {
    const bool scripted = headlessState.enabled && headlessState.options.scriptedInput;
    const bool* held = scripted ? headlessState.keys : keysHeld;
    auto down = [&](int slot) { return held[slot] || (!scripted && keysPressed[slot]); };
    switch (key) {
        case Key::Escape: return down(SlotEscape);
        case Key::F1: return down(SlotF1);
        case Key::F5: return down(SlotF5);
        case Key::F6: return down(SlotF6);
        case Key::Enter: return down(SlotReturn) || down(SlotKpEnter);
    }
    return 0;
}

namespace headless {

void SetCursor(int x, int y) {
    headlessState.cursorX = x;
    headlessState.cursorY = y;
}
void SetButtons(int buttons) { headlessState.buttons = buttons; }
void SetKey(Key key, bool down) {
    int slot = SlotEscape;
    switch (key) {
        case Key::Escape: slot = SlotEscape; break;
        case Key::F1: slot = SlotF1; break;
        case Key::F5: slot = SlotF5; break;
        case Key::F6: slot = SlotF6; break;
        case Key::Enter: slot = SlotReturn; break;
    }
    headlessState.keys[slot] = down;
}
void RequestQuit() { headlessState.quitRequested = true; }

}  // namespace headless
}  // namespace plat
