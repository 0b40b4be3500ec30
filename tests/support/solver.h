// Finds a way to solve a 4 x 4 sliding puzzle, for tests that play a whole
// game through the mouse. Not optimal, but quick on any solvable board.
#pragma once

#include <array>
#include <vector>

namespace testsolver {

using Board = std::array<int, 16>;   // cell -> tile, 15 = gap

// The cells to press, in order, to bring every tile home; empty when the
// board is solved already or cannot be solved.
std::vector<int> Solve(const Board& board);

// Whether the board can be solved at all (the parity rule).
bool IsSolvable(const Board& board);

}  // namespace testsolver
