#include "game/boards.h"

#include "game/game_state.h"

bool IsPortrait(int32_t picture)
{
    return picture == 0 || picture == 3;
}

const BoardLayout& LayoutOf(int32_t picture)
{
    return IsPortrait(picture) ? PortraitLayout : LandscapeLayout;
}

void MoveTile(int32_t column, int32_t row)
{
    int32_t* b = game.boards[game.selectedPicture];
    int32_t k = column + 4 * row;
    int32_t target = -1;
    if (column > 0 && b[k - 1] == BlankTile) target = k - 1;
    if (column < 3 && b[k + 1] == BlankTile) target = k + 1;
    if (row > 0 && b[k - 4] == BlankTile) target = k - 4;
    if (row < 3 && b[k + 4] == BlankTile) target = k + 4;
    if (target >= 0) {
        b[target] = b[k];
        b[k] = BlankTile;
    }
}

void ShuffleBoard()
{
    int32_t* b = game.boards[game.selectedPicture];
    for (int32_t i = 0; i < CellCount; i++) b[i] = i;
    for (int32_t n = 0; n < ShuffleMoves; n++) {
        // Row first, then column: the order of the draws is part of the rule.
        int32_t row = plat::GetRandom(3);
        int32_t column = plat::GetRandom(3);
        MoveTile(column, row);
    }
}

bool IsSolved()
{
    const int32_t* b = game.boards[game.selectedPicture];
    for (int32_t i = 0; i < CellCount; i++)
        if (b[i] != i) return false;
    return true;
}
