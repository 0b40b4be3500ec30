// State shared by the platform's sources. Only platform/*.cpp include this;
// the game sees platform.h alone.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "platform/headless.h"

namespace plat::detail {

// Keys as tracked internally: Enter and keypad Enter are kept apart so that
// releasing one while the other is held does not read as released.
enum KeySlot { SlotEscape, SlotF1, SlotF5, SlotF6, SlotReturn, SlotKpEnter, SlotCount };

struct Settings {
    bool windowed = true;
    int width = 800;
    int height = 600;
    int depth = 32;
    int refreshHz = 60;
    bool logFile = false;
    uint8_t bgR = 0, bgG = 0, bgB = 0;
    char title[256] = "PALVO puzzle";
};

struct Headless {
    bool enabled = false;
    headless::Options options;
    int cursorX = 0, cursorY = 0;
    int buttons = 0;
    bool keys[SlotCount] = {};
    int32_t ms = 0;
    bool quitRequested = false;
};

struct Runtime {
    bool initialised = false;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Cursor* cursor = nullptr;
    bool audio = false;          // mixer open: sounds can load and play
    bool globalMouse = false;    // driver reports the pointer outside the window
    uint64_t startTicks = 0;
    int lockFd = -1;
};

extern Settings settings;
extern Headless headlessState;
extern Runtime rt;

// Per-area set-up and tear-down, called by Init/Shutdown in system.cpp.
void ResetInput();
void InitText();
void ShutdownText();
void ShutdownImages();
void InitSound();
void ShutdownSound();
void PauseSound();
void ResumeSound();
void InitPacing();
void CaptureFrame();
void FreeCapture();

}  // namespace plat::detail
