// The game proper: side panel with the countdown, the tiles, the hint
// button and the music, against a four-minute limit.
#include "game/boards.h"
#include "game/game_state.h"
#include "scenes/scenes.h"

constexpr int32_t TimeLimitMs = 240000;

namespace {

// The cell under (x, y) on the layout's board, or -1 outside it (right and
// bottom edges excluded).
int32_t CellAt(const BoardLayout& layout, int32_t x, int32_t y)
{
    int32_t dx = x - layout.originX;
    int32_t dy = y - layout.originY;
    if (dx < 0 || dx >= 4 * layout.cellWidth || dy < 0 || dy >= 4 * layout.cellHeight)
        return -1;
    return dx / layout.cellWidth + 4 * (dy / layout.cellHeight);
}

}  // namespace

void RunPlayScene()
{
    const int32_t picture = game.selectedPicture;
    const BoardLayout& layout = LayoutOf(picture);

    plat::DrawImage(650, 0, game.sidePanelImage, true);

    // Restarted whenever found stopped, so the music repeats all game long.
    if (plat::IsSoundPlaying(game.bgmSound) == 0) plat::PlaySound(game.bgmSound);

    // Later keys override earlier ones.
    if (plat::IsKeyDown(plat::Key::F1)) game.scene = SceneSelect;
    if (plat::IsKeyDown(plat::Key::F5)) game.scene = SceneGameClear;
    if (plat::IsKeyDown(plat::Key::F6)) game.scene = SceneGameOver;

    // Signed division truncates toward zero, so 0 shows for almost two
    // seconds and the game ends at -1. The elapsed time is taken modulo the
    // counter's 31 bits, so a game across its wrap (after 24.8 days) still
    // counts right instead of overflowing.
    int32_t elapsed = (plat::GetMilliseconds() - game.startTime) & 0x7fffffff;
    int32_t remaining = (TimeLimitMs - elapsed) / 1000;
    plat::SetFontSize(60);
    plat::DrawFormattedText(675, 50, plat::MakeColour(255, 255, 255), "%3d", remaining);

    // No latch here: every frame the button is held counts, so a sweep
    // moves each tile it passes that is next to the gap.
    if (LeftButtonHeld()) {
        plat::GetCursorPosition(&game.mouseX, &game.mouseY);
        int32_t cell = CellAt(layout, game.mouseX, game.mouseY);
        if (cell >= 0) {
            MoveTile(cell % 4, cell / 4);
            if (IsSolved()) game.scene = SceneGameClear;
        }
    }

    plat::DrawStretchedImage(650, 500, 800, 600, game.hintButtonImage, true);

    const int32_t* board = game.boards[picture];
    for (int32_t i = 0; i < CellCount; i++) {
        int32_t tile = board[i];
        if (tile == BlankTile) continue;
        plat::DrawImage(layout.originX + (i % 4) * layout.cellWidth,
                        layout.originY + (i / 4) * layout.cellHeight,
                        game.tileImages[picture][tile], false);
    }

    // While the hint is held the frame shows only the whole picture.
    if (LeftButtonHeld()) {
        plat::GetCursorPosition(&game.mouseX, &game.mouseY);
        if (650 <= game.mouseX && game.mouseX <= 800 && 500 <= game.mouseY &&
            game.mouseY <= 600) {
            plat::ClearScreen();
            plat::DrawStretchedImage(layout.originX, layout.originY,
                                     layout.originX + 4 * layout.cellWidth,
                                     layout.originY + 4 * layout.cellHeight,
                                     game.pictureImages[picture], true);
        }
    }

    // Last, so running out of time beats a solve in the same frame.
    if (remaining < 0) {
        game.scene = SceneGameOver;
        plat::StopSound(game.bgmSound);
    }
}
