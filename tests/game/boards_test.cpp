#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <random>
#include <vector>

#include "game/boards.h"
#include "game/layout.h"
#include "tests/support/solver.h"

namespace {

// A board with the gap at `gap` and every other cell holding a distinct
// tile, so any move shows up as a swap.
Board BoardWithGap(int gap)
{
    Board board;
    for (int i = 0; i < 16; i++) board.cells[i] = i;
    std::swap(board.cells[gap], board.cells[15]);
    return board;
}

struct MoveCase {
    const char* what;
    int gap;
    int column, row;
    bool moves;
};

class MoveTileTest : public testing::TestWithParam<MoveCase> {};

TEST_P(MoveTileTest, SlidesOnlyIntoANeighbouringGap)
{
    const MoveCase& c = GetParam();
    Board board = BoardWithGap(c.gap);
    const Board before = board;
    int k = c.column + 4 * c.row;

    MoveTile(board, c.column, c.row);

    const int* b = board.cells;
    if (c.moves) {
        EXPECT_EQ(b[k], BlankTile);
        EXPECT_EQ(b[c.gap], before.cells[k]);
    }
    for (int i = 0; i < 16; i++) {
        if (!c.moves || (i != k && i != c.gap)) {
            EXPECT_EQ(b[i], before.cells[i]) << "cell " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cells, MoveTileTest,
    testing::Values(
        // Corner (0, 0): right and down neighbours only; a gap across the
        // row wrap (cell 3 for cell 4) is no neighbour.
        MoveCase{"corner-right", 1, 0, 0, true}, MoveCase{"corner-down", 4, 0, 0, true},
        MoveCase{"corner-diagonal", 5, 0, 0, false},
        MoveCase{"row-wrap", 3, 0, 1, false}, MoveCase{"row-wrap-back", 4, 3, 0, false},
        // Corner (3, 3) and edges.
        MoveCase{"far-corner-left", 14, 3, 3, true}, MoveCase{"far-corner-up", 11, 3, 3, true},
        MoveCase{"left-edge-up", 0, 0, 1, true}, MoveCase{"left-edge-right", 5, 0, 1, true},
        MoveCase{"left-edge-down", 8, 0, 1, true},
        MoveCase{"top-edge-left", 1, 2, 0, true}, MoveCase{"top-edge-right", 3, 2, 0, true},
        MoveCase{"top-edge-down", 6, 2, 0, true}, MoveCase{"top-edge-far", 0, 2, 0, false},
        // Middle: all four.
        MoveCase{"middle-left", 4, 1, 1, true}, MoveCase{"middle-right", 6, 1, 1, true},
        MoveCase{"middle-up", 1, 1, 1, true}, MoveCase{"middle-down", 9, 1, 1, true},
        MoveCase{"two-away", 7, 1, 1, false},
        // The gap itself.
        MoveCase{"gap-cell", 5, 1, 1, false}, MoveCase{"gap-corner", 15, 3, 3, false}),
    [](const testing::TestParamInfo<MoveCase>& info) {
        std::string name = info.param.what;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

TEST(Boards, LayoutsFollowThePictureShape)
{
    // Each board covers a picture of 400 x 560 (upright) or 560 x 400.
    for (int p = 0; p < 6; p++) {
        const BoardLayout& l = LayoutOf(p);
        bool portrait = p == 0 || p == 3;
        EXPECT_EQ(IsPortrait(p), portrait);
        EXPECT_EQ(4 * l.cellWidth, portrait ? 400 : 560);
        EXPECT_EQ(4 * l.cellHeight, portrait ? 560 : 400);
    }
}

TEST(Boards, SolvedOnlyWhenEveryCellHoldsItsTile)
{
    EXPECT_TRUE(IsSolved(BoardWithGap(15)));
    for (int gap = 0; gap < 15; gap++) EXPECT_FALSE(IsSolved(BoardWithGap(gap))) << gap;
    Board swapped = BoardWithGap(15);
    std::swap(swapped.cells[0], swapped.cells[1]);
    EXPECT_FALSE(IsSolved(swapped));
}

// Random sources for ShuffleBoard, which takes a plain function.
std::mt19937 engine;
int32_t Seeded(int32_t n)
{
    return std::uniform_int_distribution<int32_t>(0, n)(engine);
}
struct Draw {
    int32_t n, value;
};
std::vector<Draw> draws;
int32_t Recorded(int32_t n)
{
    draws.push_back({n, Seeded(n)});
    return draws.back().value;
}

TEST(Boards, ShuffleAlwaysGivesASolvablePermutation)
{
    engine.seed(1234);
    std::set<std::array<int, 16>> seen;
    Board board = BoardWithGap(3);
    for (int n = 0; n < 500; n++) {
        ShuffleBoard(board, Seeded);
        std::array<int, 16> b;
        std::copy(board.cells, board.cells + 16, b.begin());
        std::array<int, 16> sorted = b;
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < 16; i++) ASSERT_EQ(sorted[i], i) << "not a permutation";
        ASSERT_TRUE(testsolver::IsSolvable(b));
        seen.insert(b);
    }
    // 1000 attempts leave the board far from home almost always.
    EXPECT_GT(seen.size(), 490u);
}

TEST(Boards, ShuffleStartsSolvedAndDrawsRowThenColumnEachMove)
{
    // Replaying the recorded draws by hand from the solved board, each pair
    // as row then column, must give the same board: a swapped draw order or
    // a scramble that does not start from the solved board shows.
    engine.seed(99);
    draws.clear();
    Board shuffled = BoardWithGap(7);
    ShuffleBoard(shuffled, Recorded);
    ASSERT_EQ(draws.size(), size_t(2 * ShuffleMoves));
    for (const Draw& d : draws) EXPECT_EQ(d.n, 3);
    Board replay = BoardWithGap(15);
    for (size_t i = 0; i + 1 < draws.size(); i += 2)
        MoveTile(replay, draws[i + 1].value, draws[i].value);
    EXPECT_EQ(std::vector<int32_t>(shuffled.cells, shuffled.cells + 16),
              std::vector<int32_t>(replay.cells, replay.cells + 16));
    EXPECT_FALSE(IsSolved(shuffled));
}

TEST(Boards, SecondsLeftTruncatesTowardZeroAcrossTheCountersWrap)
{
    const int32_t top = 0x7fffffff;
    const struct {
        int32_t start, now, left;
    } cases[] = {
        {0, 0, 240},          {0, 1, 239},          {0, 1000, 239},      {0, 1001, 238},
        {0, 239001, 0},       {0, 240999, 0},       {0, 241000, -1},     {1000000, 1030000, 210},
        // The counter has 31 bits: after 24.8 days it starts at 0 again.
        {top - 1000, top, 239}, {top - 1000, 500, 238}, {top - 100000, 150000, -10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SecondsLeft(c.start, c.now), c.left) << c.start << " to " << c.now;
}

// Over every gap: a slide swaps the gap with the one neighbour that lies
// against the step (never across a row's end), exactly where there is one
// (three of four columns or rows), and the opposite step undoes it.
TEST(Boards, SlideIntoGapMovesTheTileOppositeTheStep)
{
    const Point steps[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (const Point step : steps) {
        int moves = 0;
        for (int gap = 0; gap < 16; gap++) {
            Board board = BoardWithGap(gap);
            const Board before = board;
            SlideIntoGap(board, step.x, step.y);
            std::vector<int> changed;
            for (int i = 0; i < 16; i++)
                if (board.cells[i] != before.cells[i]) changed.push_back(i);
            if (changed.empty()) continue;
            moves++;
            ASSERT_EQ(changed.size(), 2u) << "gap " << gap;
            const int from = changed[0] == gap ? changed[1] : changed[0];
            EXPECT_EQ(from % 4 - gap % 4, -step.x) << "gap " << gap;
            EXPECT_EQ(from / 4 - gap / 4, -step.y) << "gap " << gap;
            EXPECT_EQ(board.cells[gap], before.cells[from]);
            EXPECT_EQ(board.cells[from], BlankTile);
            SlideIntoGap(board, -step.x, -step.y);
            for (int i = 0; i < 16; i++) EXPECT_EQ(board.cells[i], before.cells[i]) << "gap " << gap;
        }
        EXPECT_EQ(moves, 12) << step.x << "," << step.y;
    }
}

TEST(Layout, CellAtExcludesTheRightAndBottomEdges)
{
    for (const BoardLayout* l : {&PortraitLayout, &LandscapeLayout}) {
        const Rect r = BoardRect(*l);
        EXPECT_EQ(CellAt(*l, r.left, r.top), 0);
        EXPECT_EQ(CellAt(*l, r.right - 1, r.bottom - 1), 15);
        EXPECT_EQ(CellAt(*l, r.left + l->cellWidth, r.top), 1);
        EXPECT_EQ(CellAt(*l, r.left + l->cellWidth - 1, r.top + l->cellHeight), 4);
        for (Point off : {Point{r.right, r.top}, Point{r.left, r.bottom}, Point{r.left - 1, r.top},
                          Point{r.left, r.top - 1}})
            EXPECT_EQ(CellAt(*l, off.x, off.y), -1) << off.x << "," << off.y;
        for (int cell = 0; cell < 16; cell++) {
            const Point o = CellOrigin(*l, cell);
            EXPECT_EQ(CellAt(*l, o.x, o.y), cell);
        }
    }
}

}  // namespace
