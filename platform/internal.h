// State shared by the platform's sources. Only platform/*.cpp include this;
// the game sees platform.h alone.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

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
    bool audio = false;          // audio device usable: sounds can load and play
    bool globalMouse = false;    // driver reports the pointer outside the window
    uint64_t startTicks = 0;
    int lockFd = -1;
};

extern Settings settings;
extern Headless headlessState;
extern Runtime rt;

// Libraries below us (ALSA, the MP3 decoder, Wayland's client) print their
// own complaints to stderr, and the layer prints nothing but Init's one line:
// while one of them works, stderr goes nowhere.
class QuietStderr {
public:
    QuietStderr();
    ~QuietStderr();
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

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

// Decodes a PNG into ARGB8888 with the transparency rule applied; false for
// a missing, damaged or oversized file. Safe on any thread.
bool DecodePng(const char* path, std::vector<uint32_t>& pixels, int* width, int* height);

// Start-up on two cores (prefetch.cpp): the first image load of a folder
// starts a worker on its other PNGs; later loads take its results.
void PrefetchFolderOf(const char* path);
// True (and the pixels) when the worker decoded this file; false: decode it.
bool TakePrefetched(const char* path, std::vector<uint32_t>& pixels, int* width, int* height);
// Joins the worker and frees what no load took; no prefetch for the rest of
// the run. Called at every Flip (cheap after the first) and at shutdown.
void FinishPrefetch();
// Lets the next run prefetch again.
void ResetPrefetch();

}  // namespace plat::detail
