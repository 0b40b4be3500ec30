// The puzzle's rules as functions of their inputs: a 4 x 4 board, the
// sliding rule, the scramble, the solved test and the countdown. Nothing
// here reads the game state or the platform, so tests need neither.
// Cells are row-major 0-15; tile t belongs in cell t.
#pragma once

#include <cstdint>

constexpr int32_t CellCount = 16;
constexpr int32_t BlankTile = 15;     // the bottom-right piece, never shown
constexpr int32_t ShuffleMoves = 1000;
constexpr int32_t TimeLimitMs = 240000;

struct Board {
    int32_t cells[CellCount];
};

// A uniform integer 0..n inclusive; the game passes plat::GetRandom.
using RandomSource = int32_t (*)(int32_t n);

// Slides the tile at (column, row), both 0-3, into the gap when the gap is
// one of its four direct neighbours; otherwise nothing.
void MoveTile(Board& board, int32_t column, int32_t row);
// Slides the tile beside the gap on the side opposite (dx, dy) into it, so
// the tile moves by (dx, dy): (-1, 0) moves the tile right of the gap to the
// left. Nothing when the gap has no tile on that side.
void SlideIntoGap(Board& board, int32_t dx, int32_t dy);
// Resets the board to the solved order, then makes ShuffleMoves random move
// attempts (row drawn first, then column), so the result is always solvable.
void ShuffleBoard(Board& board, RandomSource random);
// True when every cell holds its own tile.
bool IsSolved(const Board& board);
// Whole seconds left of the time limit, truncated toward zero: 0 shows for
// almost two seconds and the game ends at -1. Both times are readings of
// the 31-bit millisecond counter, so a game across its wrap counts right.
int32_t SecondsLeft(int32_t startTime, int32_t now);
