// The picture selection: six pictures in frames; a click starts a game.
#include "game/boards.h"
#include "game/game_state.h"
#include "game/layout.h"
#include "scenes/scenes.h"

void RunSelectScene()
{
    plat::StopSound(game.bgmSound);   // the music belongs to a game only

    for (int32_t p = 0; p < PictureCount; p++) {
        const Rect& frame = FrameRects[p];
        const Rect& picture = PictureRects[p];
        plat::Handle frameImage =
            IsPortrait(p) ? game.portraitFrameImage : game.landscapeFrameImage;
        plat::DrawStretchedImage(frame.left, frame.top, frame.right, frame.bottom, frameImage,
                                 true);
        plat::DrawStretchedImage(picture.left, picture.top, picture.right, picture.bottom,
                                 game.pictureImages[p], true);
    }

    plat::GetCursorPosition(&game.mouseX, &game.mouseY);
    if (CountClick()) {
        for (int32_t p = 0; p < PictureCount; p++) {
            if (!InsideInclusive(PictureRects[p], game.mouseX, game.mouseY)) continue;
            game.selectedPicture = p;
            game.scene = ScenePlay;
            ShuffleBoard(game.boards[p], plat::GetRandom);
            // Taken after the scramble so the player loses none of the time.
            game.startTime = plat::GetMilliseconds();
            break;
        }
    }
    ReleaseClickLatch();
}
