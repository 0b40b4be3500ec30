#include "game/boards.h"

void MoveTile(Board& board, int32_t column, int32_t row)
{
    int32_t* b = board.cells;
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

void SlideIntoGap(Board& board, int32_t dx, int32_t dy)
{
    int32_t gap = 0;
    while (gap < CellCount - 1 && board.cells[gap] != BlankTile) gap++;
    int32_t column = gap % 4 - dx, row = gap / 4 - dy;
    if (column >= 0 && column < 4 && row >= 0 && row < 4) MoveTile(board, column, row);
}

void ShuffleBoard(Board& board, RandomSource random)
{
    for (int32_t i = 0; i < CellCount; i++) board.cells[i] = i;
    for (int32_t n = 0; n < ShuffleMoves; n++) {
        // Row first, then column: the order of the draws is part of the rule.
        int32_t row = random(3);
        int32_t column = random(3);
        MoveTile(board, column, row);
    }
}

bool IsSolved(const Board& board)
{
    for (int32_t i = 0; i < CellCount; i++)
        if (board.cells[i] != i) return false;
    return true;
}

int32_t SecondsLeft(int32_t startTime, int32_t now)
{
    // Modulo the counter's 31 bits rather than a plain difference, which
    // would overflow once the counter wraps after 24.8 days.
    int32_t elapsed = (now - startTime) & 0x7fffffff;
    return (TimeLimitMs - elapsed) / 1000;
}
