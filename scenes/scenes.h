// One routine per screen, called once per frame by the frame loop while
// game.scene selects it. A routine hands over by setting game.scene; the new
// one runs from the next frame.
#pragma once

#include "platform/platform.h"

void RunTitleScene();
void RunSelectScene();
void RunPlayScene();
void RunGameOverScene();
void RunGameClearScene();

// The click latch shared by the title and selection screens, which turns
// the held left button into single clicks. CountClick is true once per
// press, and only when the previous press was seen released.
bool CountClick();
// Re-arms the latch once the button is seen released.
void ReleaseClickLatch();

inline bool LeftButtonHeld()
{
    return (plat::GetMouseButtons() & 1) != 0;
}
