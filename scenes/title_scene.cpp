// The first screen of every run: title picture, start button, music credit.
#include "game/game_state.h"
#include "scenes/scenes.h"

bool CountClick()
{
    if (!LeftButtonHeld() || game.clickLatch != 0) return false;
    game.clickLatch = 1;
    return true;
}

void ReleaseClickLatch()
{
    if (!LeftButtonHeld() && game.clickLatch == 1) game.clickLatch = 0;
}

void RunTitleScene()
{
    plat::Colour black = plat::MakeColour(0, 0, 0);
    plat::DrawImage(100, 100, game.titleImage, true);
    plat::DrawImage(315, 360, game.startButtonImage, true);
    plat::DrawText(690, 580, "音楽：ホロネ", black);

    plat::GetCursorPosition(&game.mouseX, &game.mouseY);
    // A press that starts outside the button and slides onto it does not
    // count: the latch already took it.
    if (CountClick() && 315 <= game.mouseX && game.mouseX <= 465 &&
        360 <= game.mouseY && game.mouseY <= 410)
        game.scene = SceneSelect;
    ReleaseClickLatch();
}
