// The first screen of every run: title picture, start button, music credit.
#include "game/game_state.h"
#include "game/layout.h"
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
    plat::DrawImage(TitlePicturePos.x, TitlePicturePos.y, game.titleImage, true);
    plat::DrawImage(StartButtonRect.left, StartButtonRect.top, game.startButtonImage, true);
    plat::DrawText(CreditPos.x, CreditPos.y, "音楽：ホロネ", black);

    plat::GetCursorPosition(&game.mouseX, &game.mouseY);
    // A press that starts outside the button and slides onto it does not
    // count: the latch already took it.
    if (CountClick() && InsideInclusive(StartButtonRect, game.mouseX, game.mouseY))
        game.scene = SceneSelect;
    ReleaseClickLatch();
}
