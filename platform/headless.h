// Headless mode for tests and benchmarks: no display, no sound card. The
// test sends the cursor, buttons, keys and close requests as real window
// events, which the next PumpMessages handles like any other; it may fix the
// clock; and it reads back the pixels of the frame last presented. Game
// code never includes this.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace plat::headless {

struct Options {
    bool fixedClock = true;       // GetMilliseconds returns SetMilliseconds' value
    bool captureFrames = true;    // keep a copy of each presented frame
    bool singleInstance = false;  // take the one-copy-per-user lock in Init
    bool searchFonts = false;     // ask fontconfig even where the font's file is known
};

// Call before Init: later Inits use the offscreen video driver with the
// software renderer and a silent audio driver.
void Enable(const Options& options = {});

// Queue the events a player's hand would make; the next PumpMessages takes
// them.
void MoveCursor(int x, int y);
void SetButtons(int buttons);          // 1 = left; events for what changed
void SetKey(Key key, bool down);
void RequestQuit();                    // as the window's close button
void SetMilliseconds(int32_t ms);

// The frame last presented by Flip, 0x00RRGGBB; (0, 0, 0) outside it or
// before the first Flip.
uint32_t PresentedPixel(int x, int y);
// Row-major width x height pixels of that frame, or nullptr.
const uint32_t* PresentedFrame();

// Number of glyph renderings done so far (text cache misses).
int TextRenderCount();

// Blocks handed out so far by the platform's big-block region (texture
// pixels, files), which a count of malloc calls does not see.
long BigBlocksHandedOut();

}  // namespace plat::headless
