// The first screen of every run: title picture, start button, music credit.
#include "game/game_state.h"
#include "game/layout.h"
#include "scenes/scenes.h"

bool CountPress(int32_t& latch, bool held)
{
    const bool counted = held && latch == 0;
    latch = held ? 1 : 0;
    return counted;
}

bool CountClick()
{
    return CountPress(game.clickLatch, LeftButtonHeld());
}

bool CountEnter()
{
    return CountPress(game.keyLatch, plat::IsKeyDown(plat::Key::Enter) || plat::IsKeyDown(plat::Key::Space));
}

bool CountArrow(int32_t a)
{
    return CountPress(game.arrowLatches[a], plat::IsKeyDown(Arrows[a]) != 0);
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
    const bool clicked = CountClick() && InsideInclusive(StartButtonRect, game.mouseX, game.mouseY);
    const bool keyed = CountEnter();
    if (clicked || keyed) game.scene = SceneSelect;
    // Who starts by key sees the selection's focus frame at once.
    if (keyed) game.focusShown = 1;
}
