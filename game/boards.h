// The puzzle itself: a 4 x 4 board per picture, the sliding rule, the
// scramble and the solved test. Every operation works on the board of
// game.selectedPicture. Cells are row-major 0-15; tile t belongs in cell t.
#pragma once

#include <cstdint>

constexpr int32_t BlankTile = 15;     // the bottom-right piece, never shown
constexpr int32_t ShuffleMoves = 1000;

// Where a picture's board lies on the screen.
struct BoardLayout {
    int32_t originX, originY;
    int32_t cellWidth, cellHeight;
};
constexpr BoardLayout PortraitLayout{125, 25, 100, 140};    // pictures 0, 3
constexpr BoardLayout LandscapeLayout{45, 100, 140, 100};   // the others

// Pictures 0 and 3 stand upright; the others lie on their side.
bool IsPortrait(int32_t picture);
// The layout of a picture's board.
const BoardLayout& LayoutOf(int32_t picture);

// Slides the tile at (column, row), both 0-3, into the gap when the gap is
// one of its four direct neighbours; otherwise nothing.
void MoveTile(int32_t column, int32_t row);
// Resets the board to the solved order, then makes ShuffleMoves random move
// attempts, so the result is always solvable.
void ShuffleBoard();
// True when every cell holds its own tile.
bool IsSolved();
