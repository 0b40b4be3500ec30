// The picture selection: six pictures in frames; a click, or the keys'
// focus frame and Enter, starts a game.
#include "game/boards.h"
#include "game/game_state.h"
#include "game/layout.h"
#include "scenes/scenes.h"

// A ring `width` thick inside r: four bars.
static void DrawRing(const Rect& r, int32_t width, plat::Colour colour)
{
    plat::FillRectangle(r.left, r.top, r.right, r.top + width, colour);
    plat::FillRectangle(r.left, r.bottom - width, r.right, r.bottom, colour);
    plat::FillRectangle(r.left, r.top + width, r.left + width, r.bottom - width, colour);
    plat::FillRectangle(r.right - width, r.top + width, r.right, r.bottom - width, colour);
}

// The picture beside p towards arrow a, or p itself at an edge.
static int32_t Beside(int32_t p, int32_t a)
{
    const int32_t column = p % PicturesAcross + ArrowSteps[a].x;
    const int32_t row = p / PicturesAcross + ArrowSteps[a].y;
    const bool inside = column >= 0 && column < PicturesAcross && row >= 0 &&
                        row < PictureCount / PicturesAcross;
    return inside ? row * PicturesAcross + column : p;
}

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
        // A picture still on its way (a browser streams them) leaves its
        // frame empty and is not offered until it is in.
        if (plat::IsImageReady(game.pictureImages[p]))
            plat::DrawStretchedImage(picture.left, picture.top, picture.right, picture.bottom,
                                     game.pictureImages[p], true);
    }

    // The focus frame is for players without a mouse: any motion of it
    // hides the frame, so the screen stays as it was for those with one.
    int32_t x, y;
    plat::GetCursorPosition(&x, &y);
    if (x != game.mouseX || y != game.mouseY) game.focusShown = 0;
    game.mouseX = x;
    game.mouseY = y;

    int32_t chosen = -1;
    if (CountClick()) {
        for (int32_t p = 0; p < PictureCount; p++)
            if (InsideInclusive(PictureRects[p], game.mouseX, game.mouseY)) chosen = p;
    }
    // A key first shows the frame where it is; then arrows move it,
    // stopping at the edges, and Enter chooses its picture.
    for (int32_t a = 0; a < 4; a++) {
        if (!CountArrow(a)) continue;
        if (game.focusShown) game.focusPicture = Beside(game.focusPicture, a);
        game.focusShown = 1;
    }
    if (CountEnter()) {
        if (game.focusShown && chosen < 0) chosen = game.focusPicture;
        game.focusShown = 1;
    }

    if (chosen >= 0 && !plat::IsImageReady(game.pictureImages[chosen])) chosen = -1;
    if (chosen >= 0) {
        game.selectedPicture = chosen;
        game.focusPicture = chosen;
        game.scene = ScenePlay;
        ShuffleBoard(game.boards[chosen], plat::GetRandom);
        // Taken after the scramble so the player loses none of the time.
        game.startTime = plat::GetMilliseconds();
    }

    if (game.focusShown) {
        // White with a dark edge, seen against the frame and every colour
        // the background cycles through.
        const Rect& r = FocusRects[game.focusPicture];
        DrawRing(r, FocusRingWidth, plat::MakeColour(0, 0, 0));
        DrawRing({r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, FocusRingWidth - 2,
                 plat::MakeColour(255, 255, 255));
    }
}
