// The game proper: side panel with the countdown, the tiles, the hint
// button and the music, against a four-minute limit.
#include "game/boards.h"
#include "game/game_state.h"
#include "game/layout.h"
#include "scenes/scenes.h"

void RunPlayScene()
{
    const int32_t picture = game.selectedPicture;
    const BoardLayout& layout = LayoutOf(picture);
    Board& board = game.boards[picture];

    plat::DrawImage(SidePanelPos.x, SidePanelPos.y, game.sidePanelImage, true);

    // Restarted whenever found stopped, so the music repeats all game long.
    if (plat::IsSoundPlaying(game.bgmSound) == 0) plat::PlaySound(game.bgmSound);

    // Later keys override earlier ones.
    if (plat::IsKeyDown(plat::Key::F1)) game.scene = SceneSelect;
    if (plat::IsKeyDown(plat::Key::F5)) game.scene = SceneGameClear;
    if (plat::IsKeyDown(plat::Key::F6)) game.scene = SceneGameOver;

    int32_t remaining = SecondsLeft(game.startTime, plat::GetMilliseconds());
    plat::SetFontSize(60);
    plat::DrawFormattedText(CountdownPos.x, CountdownPos.y, plat::MakeColour(255, 255, 255),
                            "%3d", remaining);
    // Muting is the platform's own key; without a sign a player who pressed
    // M by chance could not tell a mute from a broken sound.
    if (plat::IsMusicMuted()) {
        plat::SetFontSize(14);
        plat::DrawText(MuteSignPos.x, MuteSignPos.y, "♪ OFF", plat::MakeColour(255, 211, 106));
    }

    // No latch here: every frame the button is held counts, so a sweep
    // moves each tile it passes that is next to the gap.
    if (LeftButtonHeld()) {
        plat::GetCursorPosition(&game.mouseX, &game.mouseY);
        int32_t cell = CellAt(layout, game.mouseX, game.mouseY);
        if (cell >= 0) {
            MoveTile(board, cell % 4, cell / 4);
            if (IsSolved(board)) game.scene = SceneGameClear;
        }
    }

    const Rect& hint = HintButtonRect;
    // Held on its button or by H, the hint hides the tiles, so arrows leave
    // them alone meanwhile.
    const bool hintHeld = plat::IsKeyDown(plat::Key::H) ||
                          (LeftButtonHeld() && InsideInclusive(hint, game.mouseX, game.mouseY));

    // An arrow slides the tile beside the gap into it, once a press: repeated
    // at the desktop's rate while held, it would overshoot along a row of four.
    for (int32_t a = 0; a < 4; a++) {
        if (!CountArrow(a) || hintHeld) continue;
        SlideIntoGap(board, ArrowSteps[a].x, ArrowSteps[a].y);
        if (IsSolved(board)) game.scene = SceneGameClear;
    }

    plat::DrawStretchedImage(hint.left, hint.top, hint.right, hint.bottom, game.hintButtonImage,
                             true);

    for (int32_t i = 0; i < CellCount; i++) {
        int32_t tile = board.cells[i];
        if (tile == BlankTile) continue;
        Point at = CellOrigin(layout, i);
        plat::DrawImage(at.x, at.y, game.tileImages[picture][tile], false);
    }

    // While the hint is held the frame shows only the whole picture.
    if (hintHeld) {
        plat::ClearScreen();
        Rect area = BoardRect(layout);
        plat::DrawStretchedImage(area.left, area.top, area.right, area.bottom,
                                 game.pictureImages[picture], true);
    }

    // Last, so running out of time beats a solve in the same frame.
    if (remaining < 0) {
        game.scene = SceneGameOver;
        plat::StopSound(game.bgmSound);
    }
}
