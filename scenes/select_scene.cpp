// The picture selection: six pictures in frames; a click starts a game.
#include "game/boards.h"
#include "game/game_state.h"
#include "scenes/scenes.h"

namespace {

struct Rect {
    int32_t left, top, right, bottom;
};

struct PicturePlace {
    Rect frame;     // drawn, right and bottom exclusive
    Rect picture;   // drawn; clicked with every edge inclusive
};

const PicturePlace places[PictureCount] = {
    {{23, 30, 223, 300}, {48, 60, 198, 270}},
    {{235, 65, 505, 255}, {265, 87, 475, 237}},
    {{512, 65, 782, 255}, {542, 87, 752, 237}},
    {{23, 310, 223, 580}, {48, 340, 198, 550}},
    {{235, 345, 505, 535}, {265, 367, 475, 517}},
    {{512, 345, 782, 535}, {542, 367, 752, 517}},
};

bool Inside(const Rect& r, int32_t x, int32_t y)
{
    return r.left <= x && x <= r.right && r.top <= y && y <= r.bottom;
}

}  // namespace

void RunSelectScene()
{
    plat::StopSound(game.bgmSound);   // the music belongs to a game only

    for (int32_t p = 0; p < PictureCount; p++) {
        const PicturePlace& place = places[p];
        plat::Handle frame =
            IsPortrait(p) ? game.portraitFrameImage : game.landscapeFrameImage;
        plat::DrawStretchedImage(place.frame.left, place.frame.top, place.frame.right,
                                 place.frame.bottom, frame, true);
        plat::DrawStretchedImage(place.picture.left, place.picture.top,
                                 place.picture.right, place.picture.bottom,
                                 game.pictureImages[p], true);
    }

    plat::GetCursorPosition(&game.mouseX, &game.mouseY);
    if (CountClick()) {
        for (int32_t p = 0; p < PictureCount; p++) {
            if (!Inside(places[p].picture, game.mouseX, game.mouseY)) continue;
            game.selectedPicture = p;
            game.scene = ScenePlay;
            ShuffleBoard();
            // Taken after the scramble so the player loses none of the time.
            game.startTime = plat::GetMilliseconds();
            break;
        }
    }
    ReleaseClickLatch();
}
