// The test's hand on a running game: it moves the mouse, holds buttons and
// keys and closes the window, and reads back the frame last presented.
// Input goes in as the player's would, taken by the next PumpMessages.
// Two implementations: the fake platform of the game's tests
// (tests/fake/), and one over SDL's offscreen driver for suites that run
// the real platform (tests/support/sdl_hand.cpp).
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace hand {

// Forgets what the hand held and what was presented; call before Init.
void Reset();

void MoveCursor(int x, int y);
void SetButtons(int buttons);   // 1 = left
void SetKey(plat::Key key, bool down);
void RequestQuit();             // as the window's close button

// The fake platform's clock reads this value; the real platform keeps real
// time, and a suite on it that calls this fails at once.
void SetMilliseconds(int32_t ms);

// The frame last presented, 0x00RRGGBB; 0 outside it or before the first
// Flip.
uint32_t PresentedPixel(int x, int y);

}  // namespace hand
