// The message pump, mouse and keys.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "platform/internal.h"
#include "platform/os/os.h"
#include "platform/platform.h"

namespace plat {
using namespace detail;

namespace {

// Every input the game reads and the key it stands for. Each is tracked on
// its own, so letting go of one (keypad Enter, the pad's A) while another
// standing for the same key is held does not read as released.
constexpr int Button = -100;   // Button - b: the game controller's button b
constexpr int Stick = -200;    // Stick - a: its left stick towards Left, Right, Up, Down (a 0-3)
constexpr struct {
    int code;   // an SDL key code, or one of the above
    Key key;
} Sources[] = {
    {SDLK_ESCAPE, Key::Escape}, {SDLK_F1, Key::F1}, {SDLK_F5, Key::F5}, {SDLK_F6, Key::F6},
    {SDLK_RETURN, Key::Enter}, {SDLK_KP_ENTER, Key::Enter}, {SDLK_SPACE, Key::Space}, {SDLK_h, Key::H},
    {SDLK_LEFT, Key::Left}, {SDLK_RIGHT, Key::Right}, {SDLK_UP, Key::Up}, {SDLK_DOWN, Key::Down},
    {Button - SDL_CONTROLLER_BUTTON_A, Key::Enter}, {Button - SDL_CONTROLLER_BUTTON_START, Key::Enter},
    {Button - SDL_CONTROLLER_BUTTON_Y, Key::H}, {Button - SDL_CONTROLLER_BUTTON_BACK, Key::F1},
    {Button - SDL_CONTROLLER_BUTTON_DPAD_LEFT, Key::Left}, {Button - SDL_CONTROLLER_BUTTON_DPAD_RIGHT, Key::Right},
    {Button - SDL_CONTROLLER_BUTTON_DPAD_UP, Key::Up}, {Button - SDL_CONTROLLER_BUTTON_DPAD_DOWN, Key::Down},
    {Stick, Key::Left}, {Stick - 1, Key::Right}, {Stick - 2, Key::Up}, {Stick - 3, Key::Down},
};
constexpr int SourceCount = int(std::size(Sources));
constexpr int StickPush = 16384, StickDeadZone = 8192;   // half and a quarter of its travel

struct Input {
    int cursorX = 0, cursorY = 0;
    int buttonsHeld = 0;
    int buttonsPressed = 0;      // went down since the last pump
    bool held[SourceCount] = {};
    bool pressed[SourceCount] = {};
    bool fromBefore[SourceCount] = {};   // held as the window opened: not pressed here
    int stickX = 0, stickY = 0;
    int stickArrow = -1;         // what the stick holds, as in Sources, or -1
    int pads = 0;                // the game controller subsystem: 1 up, -1 not to be had, 0 not yet
    bool quit = false;
    // The game stands still while any holds; a window that never had the
    // focus (no window manager) runs on.
    bool unfocused = false;
    bool minimised = false;
    bool hidden = false;
    bool wentAway = false;       // not yet back since: the buttons are read again then
    int stale = 0;               // buttons SDL still takes as held, which are not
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

void Set(int code, bool down) {
    for (int i = 0; i < SourceCount; ++i)
        if (Sources[i].code == code && !(down && input.fromBefore[i])) {
            input.held[i] = down;
            input.pressed[i] |= down;
            input.fromBefore[i] = false;
        }
}

// One was unplugged, or they were used for another window.
void ReleasePads() {
    for (int i = 0; i < SourceCount; ++i) input.held[i] &= Sources[i].code >= 0;
    input.stickX = input.stickY = 0;
    input.stickArrow = -1;
}

// One arrow at a time, read once a pump so a diagonal push is one press:
// the way it leans most, past half way, kept until back in the dead zone.
void ReadStick() {
    const int x = input.stickX, y = input.stickY, held = input.stickArrow;
    const int along[4] = {-x, x, -y, y};
    const int lean = std::abs(x) >= std::abs(y) ? (x < 0 ? 0 : 1) : (y < 0 ? 2 : 3);
    int arrow = held;
    if (std::max(std::abs(x), std::abs(y)) < StickDeadZone) arrow = -1;
    else if (along[lean] > StickPush && (held < 0 || along[held] <= StickPush)) arrow = lean;
    if (arrow == held) return;
    if (held >= 0) Set(Stick - held, false);
    if (arrow >= 0) Set(Stick - arrow, true);
    input.stickArrow = arrow;
}

// A button let go while the window is away is let go where the game never
// hears of it (SDL gives up the pointer with the focus; a minimised window
// has none), so none counts as held from before.
void GoAway(bool& flag) {
    flag = true;
    input.wentAway = true;
    input.buttonsHeld = input.buttonsPressed = 0;
}

int ButtonBits(Uint32 sdlButtons) {
    int bits = 0;
    for (Uint8 b : {SDL_BUTTON_LEFT, SDL_BUTTON_MIDDLE, SDL_BUTTON_RIGHT})
        if (sdlButtons & SDL_BUTTON(b)) bits |= ButtonBit(b);
    return bits;
}

// SDL's own record keeps a button let go while away held, and takes its
// next press for no change: until SDL sees it let go, presses of it are
// read from the window system's events.
void WatchStaleButtons() {
    input.stale = ButtonBits(SDL_GetMouseState(nullptr, nullptr)) & ~input.buttonsHeld;
}

// Back: held is what the window system holds now and SDL saw pressed
// here (one pressed on a title bar is let go where SDL never hears of it).
// Where the window system cannot say, only a press from now on holds.
void ComeBack() {
    input.wentAway = false;
    int buttons;
    if (!os::MouseButtonsHeld(rt.window, &buttons)) return;
    input.buttonsHeld = ButtonBits(Uint32(buttons)) & ButtonBits(SDL_GetMouseState(nullptr, nullptr));
    WatchStaleButtons();
}

void PressButton(Uint8 button, int x, int y) {
    input.buttonsHeld |= ButtonBit(button);
    input.buttonsPressed |= ButtonBit(button);
    input.cursorX = x;
    input.cursorY = y;
    // Input means focus: without a window manager no focus event
    // will ever come back.
    input.unfocused = false;
}

void HandleWindowEvent(const SDL_WindowEvent& w) {
    switch (w.event) {
        case SDL_WINDOWEVENT_CLOSE: input.quit = true; break;
        case SDL_WINDOWEVENT_FOCUS_LOST: GoAway(input.unfocused); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: input.unfocused = false; break;
        case SDL_WINDOWEVENT_MINIMIZED: GoAway(input.minimised); break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED: input.minimised = false; break;
        case SDL_WINDOWEVENT_HIDDEN: GoAway(input.hidden); break;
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
            PressButton(e.button.button, e.button.x, e.button.y);
            break;
        case SDL_MOUSEBUTTONUP:
            input.buttonsHeld &= ~ButtonBit(e.button.button);
            break;
        case SDL_SYSWMEVENT: {
            if (os::ScreenResizedMessage(e.syswm.msg)) ScreenResized();
            int x, y;
            const int button = os::ButtonPressMessage(e.syswm.msg, &x, &y);
            if (button && (input.stale & ButtonBit(Uint8(button)))) {
                float lx, ly;
                SDL_RenderWindowToLogical(rt.renderer, x, y, &lx, &ly);
                PressButton(Uint8(button), int(std::floor(lx)), int(std::floor(ly)));
            }
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (e.type == SDL_KEYDOWN) input.unfocused = false;
            if (e.key.keysym.sym == SDLK_F11) {
                if (e.type == SDL_KEYDOWN && !e.key.repeat && !os::TogglesFullScreenItself())
                    ToggleFullScreen();
                break;
            }
            if (e.key.keysym.sym == SDLK_m) {
                if (e.type == SDL_KEYDOWN && !e.key.repeat) ToggleMute();
                break;
            }
            Set(e.key.keysym.sym, e.type == SDL_KEYDOWN);
            break;
        }
        case SDL_CONTROLLERDEVICEADDED:
            SDL_GameControllerOpen(e.cdevice.which);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            SDL_GameControllerClose(SDL_GameControllerFromInstanceID(e.cdevice.which));
            ReleasePads();
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            Set(Button - e.cbutton.button, e.type == SDL_CONTROLLERBUTTONDOWN);
            break;
        case SDL_CONTROLLERAXISMOTION:
            if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) input.stickX = e.caxis.value;
            if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) input.stickY = e.caxis.value;
            break;
        default:
            break;
    }
}

// Motion events stop at the window's edge unless a button is held.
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

}  // namespace

namespace detail {

void InitInput() {
    input = Input{};
    const char* driver = SDL_GetCurrentVideoDriver();
    input.globalMouse = driver && SDL_strcmp(driver, "x11") == 0;
    // What SDL 2 does not pass on: a new screen size, a press it drops.
    if (input.globalMouse) SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    // The Enter that started the game from a terminal may still be held.
    for (int i = 0; i < SourceCount; ++i)
        input.fromBefore[i] = Sources[i].code >= 0 && os::KeyHeld(rt.window, Sources[i].code);
    // Read at each pump: inside SDL_WaitEvent SDL would wake a game
    // standing still every few seconds to look for new pads.
    SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
    // The pump decides when input counts; SDL would drop a pad's whenever
    // no window has the keys.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
}

void ShutdownInput() {
    SDL_EventState(SDL_SYSWMEVENT, SDL_IGNORE);
    if (input.pads > 0) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);   // closes the pads
    input = Input{};
}

}  // namespace detail

int PumpMessages() {
    if (!rt.initialised) return -1;
    input.buttonsPressed = 0;
    for (bool& k : input.pressed) k = false;

    // Once the first frame is out: it takes milliseconds.
    if (input.pads == 0) input.pads = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0 ? 1 : -1;
    if (input.pads > 0) SDL_GameControllerUpdate();
    SDL_Event e;
    while (SDL_PollEvent(&e)) HandleEvent(e);
    ReadStick();
    if (Away() && !input.quit && os::WaitWhileAway()) {
        // No timeout: no CPU and no wake-ups until the window is back.
        PauseSound();
        while (Away() && !input.quit && SDL_WaitEvent(&e)) HandleEvent(e);
        ResumeSound();
        if (input.pads > 0) SDL_GameControllerUpdate();
        SDL_FlushEvents(SDL_CONTROLLERAXISMOTION, SDL_CONTROLLERBUTTONUP);   // meant for another window
        ReleasePads();
    }
    if (input.wentAway && !Away()) ComeBack();
    else if (input.stale) WatchStaleButtons();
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
    for (int i = 0; i < SourceCount; ++i)
        if (Sources[i].key == key && (input.held[i] || input.pressed[i])) return 1;
    return 0;
}

}  // namespace plat
