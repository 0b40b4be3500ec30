// The game-over and game-clear screens: a picture and "press Enter".
#include <cstring>

#include "game/game_state.h"
#include "game/layout.h"
#include "scenes/scenes.h"

static void RunResultScene(plat::Handle picture)
{
    static const char message[] = "戻るにはエンターキーを押してください";

    plat::StopSound(game.bgmSound);
    const Rect& r = ResultPictureRect;
    plat::DrawStretchedImage(r.left, r.top, r.right, r.bottom, picture, true);

    plat::SetFontSize(12);
    plat::Colour white = plat::MakeColour(255, 255, 255);
    int32_t width, height, depth;
    plat::GetScreenState(&width, &height, &depth);
    int32_t textWidth = plat::GetTextWidth(message, int32_t(std::strlen(message)));
    plat::DrawText(width / 2 - textWidth / 2, ResultMessageTop, message, white);

    // The Enter that leaves counts as a press, so that held on it does not
    // also choose a picture.
    if (plat::IsKeyDown(plat::Key::Enter)) {
        game.scene = SceneSelect;
        game.keyLatch = 1;
    }
}

void RunGameOverScene()
{
    RunResultScene(game.gameOverImage);
}

void RunGameClearScene()
{
    RunResultScene(game.gameClearImage);
}
