// The tests' puzzle solver on the command line, for the end-to-end test that
// plays a game by clicks: sixteen tile numbers (cell order, 15 = the gap) in,
// the cells to click out, on one line. Exit status 1 for a board that cannot
// be solved, 2 for bad arguments.
#include <cstdio>
#include <cstdlib>

#include "tests/support/solver.h"

int main(int argc, char** argv)
{
    testsolver::Board board;
    int seen = 0;
    if (argc != 17) return 2;
    for (int i = 0; i < 16; i++) {
        char* end = nullptr;
        const long tile = std::strtol(argv[i + 1], &end, 10);
        if (end == argv[i + 1] || *end || tile < 0 || tile > 15 || (seen >> tile & 1)) return 2;
        seen |= 1 << tile;
        board[i] = int(tile);
    }
    if (!testsolver::IsSolvable(board)) return 1;
    const char* sep = "";
    for (int cell : testsolver::Solve(board)) {
        std::printf("%s%d", sep, cell);
        sep = " ";
    }
    std::printf("\n");
    return 0;
}
