// One routine per screen, called once per frame by the frame loop while
// game.scene selects it. A routine hands over by setting game.scene; the new
// one runs from the next frame.
#pragma once

#include "game/game_state.h"
#include "game/layout.h"
#include "platform/platform.h"

void RunTitleScene();
void RunSelectScene();
void RunPlayScene();
void RunGameOverScene();
void RunGameClearScene();

// The latch that turns something held into single presses: true once per
// press, and only when it saw it released since the press it last counted.
// latch is 1 while a counted press is still held. Called every frame a
// screen reads that input, so each release is seen.
bool CountPress(int32_t& latch, bool held);
// The left button, on game.clickLatch: shared by the title and selection
// screens, so the press that leaves the title does not choose a picture.
bool CountClick();
// Enter or Space, on game.keyLatch, shared in the same way.
bool CountEnter();

// The arrows and where each moves, in the order of game.arrowLatches.
constexpr plat::Key Arrows[4] = {plat::Key::Left, plat::Key::Right, plat::Key::Up, plat::Key::Down};
constexpr Point ArrowSteps[4] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
// Arrow a (0-3) pressed.
bool CountArrow(int32_t a);

inline bool LeftButtonHeld()
{
    return (plat::GetMouseButtons() & 1) != 0;
}
