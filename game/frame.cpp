/*
 * Carries the program from start-up to shutdown. RunGame calls StartGame, then hands RunFrame and
 * EndGame to the platform's loop as callbacks. The steps share the global game record: LoadAssets
 * fills its image and sound handles, and the value of game.scene picks the one routine a frame
 * runs.
 */
#include "game/frame.h"

#include "game/boards.h"
#include "game/game_state.h"
#include "game/layout.h"
#include "platform/platform.h"
#include "scenes/scenes.h"

void LoadAssets()
{
    // The order is the picture number: LayoutOf(p) takes entries 0 and 3 as upright, so swapping
    // files would cut them with the wrong cell size.
    static const char* const puzzleFiles[PictureCount] = {
        "sozai/puzzle1.png", "sozai/puzzle2.png", "sozai/puzzle3.png",
        "sozai/puzzle4.png", "sozai/puzzle5.png", "sozai/puzzle6.png",
    };
    for (int32_t p = 0; p < PictureCount; p++) {
        const BoardLayout& layout = LayoutOf(p);
        plat::LoadTiledImage(puzzleFiles[p], CellCount, 4, 4, layout.cellWidth,
                             layout.cellHeight, game.tileImages[p]);
    }
    for (int32_t p = 0; p < PictureCount; p++)
        game.pictureImages[p] = plat::LoadImage(puzzleFiles[p]);
    game.startButtonImage = plat::LoadImage("sozai/start.png");
    game.titleImage = plat::LoadImage("sozai/title.png");
    game.sidePanelImage = plat::LoadImage("sozai/select2.png");
    game.hintButtonImage = plat::LoadImage("sozai/hint.png");
    game.portraitFrameImage = plat::LoadImage("sozai/frame01.png");
    game.landscapeFrameImage = plat::LoadImage("sozai/frame02.png");
    game.bgmSound = plat::LoadSound("sozai/bgm.mp3", 3);
    game.gameOverImage = plat::LoadImage("sozai/gameover1.png");
    game.gameClearImage = plat::LoadImage("sozai/gameclear1.png");
}

// One colour component: moves by its step, and turns at the top or at 0.
static void StepComponent(int32_t& value, int32_t& falling, int32_t step, int32_t top)
{
    // Nothing clamps the value, so top must be a multiple of step for it to stay in range. Blue
    // goes 252, 255, then 252 again, because the flag set at 255 acts from the next call.
    value += falling ? -step : step;
    if (value >= top)
        falling = 1;
    else if (value <= 0)
        falling = 0;
}

// From zero the three components repeat after 510, 254 and 170 frames, so the mixed colour takes
// far longer to recur.
void UpdateBackgroundColour()
{
    StepComponent(game.bgRed, game.bgRedFalling, 1, 255);
    // Green turns at 254: with steps of 2 from 0 it never reaches 255.
    StepComponent(game.bgGreen, game.bgGreenFalling, 2, 254);
    StepComponent(game.bgBlue, game.bgBlueFalling, 3, 255);
}

static void RunScene()
{
    switch (game.scene) {
    case SceneTitle: RunTitleScene(); break;
    case SceneSelect: RunSelectScene(); break;
    case ScenePlay: RunPlayScene(); break;
    case SceneGameOver: RunGameOverScene(); break;
    case SceneGameClear: RunGameClearScene(); break;
    default: break;   // an unknown scene leaves the frame cleared
    }
}

int StartGame()
{
    plat::SetWindowed(true);
    plat::SetScreenMode(ScreenWidth, ScreenHeight, 32, 60);
    plat::SetLogFile(false);
    plat::SetBackgroundColour(0, 0, 0);
    plat::SetWindowTitle("PALVO puzzle");
    // On failure the scene and the asset handles stay untouched.
    if (plat::Init() == -1) return -1;
    plat::SetDrawToBackBuffer();
    game.scene = SceneTitle;
    LoadAssets();
    return 0;
}

bool RunFrame()
{
    // The clear uses the colour sent in the previous frame.
    plat::ClearScreen();
    plat::SetBackgroundColour(game.bgRed, game.bgGreen, game.bgBlue);
    UpdateBackgroundColour();
    RunScene();
    plat::Flip();
    // A non-zero result ends the loop before Escape is looked at.
    if (plat::PumpMessages() != 0) return false;
    return !plat::IsKeyDown(plat::Key::Escape);
}

void EndGame()
{
    plat::Shutdown();
}

int RunGame()
{
    // EndGame is not called on this path.
    if (StartGame() == -1) return -1;
    // In a browser this returns at once and the frames run from its loop.
    plat::RunFrames(RunFrame, EndGame);
    return 0;
}
