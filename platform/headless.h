// Headless mode for tests and benchmarks: no display, no sound card. The
// test scripts the cursor, buttons, keys and clock, and reads back the
// pixels of the frame last presented. Game code never includes this.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace plat::headless {

struct Options {
    bool scriptedInput = true;   // input comes only from the Set* calls below
    bool scriptedClock = true;   // GetMilliseconds returns SetMilliseconds' value
    bool captureFrames = true;   // keep a copy of each presented frame
    bool paceFrames = false;     // Flip waits for the refresh like the real thing
    bool singleInstance = false; // take the one-copy-per-user lock in Init
};

// Call before Init: selects the offscreen video driver with the pure software
// renderer and a silent audio driver.
void Enable(const Options& options = {});

void SetCursor(int x, int y);
void SetButtons(int buttons);            // 1 = left
void SetKey(Key key, bool down);
void SetMilliseconds(int32_t ms);
// Queues a quit request, as the window's close button would.
void RequestQuit();

// The frame last presented by Flip, 0x00RRGGBB; (0, 0, 0) outside it or
// before the first Flip.
uint32_t PresentedPixel(int x, int y);
// Row-major width x height pixels of that frame, or nullptr.
const uint32_t* PresentedFrame();

// Number of glyph renderings done so far (text cache misses).
int TextRenderCount();

}  // namespace plat::headless
