#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tests/game/game_fixture.h"
#include "tests/support/solver.h"

namespace {

// A board with the gap at `gap` and every other cell holding a distinct
// tile, so any move shows up as a swap.
void SetBoardWithGap(int gap)
{
    game = GameState{};
    game.selectedPicture = 2;
    int* b = game.boards[2];
    for (int i = 0; i < 16; i++) b[i] = i;
    std::swap(b[gap], b[15]);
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
    SetBoardWithGap(c.gap);
    int before[16];
    std::copy(game.boards[2], game.boards[2] + 16, before);
    int k = c.column + 4 * c.row;

    MoveTile(c.column, c.row);

    const int* b = game.boards[2];
    if (c.moves) {
        EXPECT_EQ(b[k], BlankTile);
        EXPECT_EQ(b[c.gap], before[k]);
    }
    for (int i = 0; i < 16; i++) {
        if (!c.moves || (i != k && i != c.gap)) {
            EXPECT_EQ(b[i], before[i]) << "cell " << i;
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
    for (int p = 0; p < PictureCount; p++) {
        const BoardLayout& l = LayoutOf(p);
        bool portrait = p == 0 || p == 3;
        EXPECT_EQ(IsPortrait(p), portrait);
        EXPECT_EQ(l.originX + 4 * l.cellWidth, portrait ? 525 : 605);
        EXPECT_EQ(l.originY + 4 * l.cellHeight, portrait ? 585 : 500);
    }
}

TEST(Boards, SolvedOnlyWhenEveryCellHoldsItsTile)
{
    SetBoardWithGap(15);
    EXPECT_TRUE(IsSolved());
    SetBoardWithGap(14);
    EXPECT_FALSE(IsSolved());
}

}  // namespace

// Scrambles use the platform's random numbers, so they run on the game.
TEST_F(GameTest, ShuffleAlwaysGivesASolvablePermutation)
{
    std::set<std::array<int, 16>> seen;
    for (int n = 0; n < 500; n++) {
        game.selectedPicture = n % PictureCount;
        ShuffleBoard();
        std::array<int, 16> b = Board();
        std::array<int, 16> sorted = b;
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < 16; i++) ASSERT_EQ(sorted[i], i) << "not a permutation";
        ASSERT_TRUE(testsolver::IsSolvable(b));
        seen.insert(b);
    }
    // 1000 attempts leave the board far from home almost always.
    EXPECT_GT(seen.size(), 490u);
}

TEST_F(GameTest, ShuffleTouchesOnlyTheSelectedBoard)
{
    game.selectedPicture = 4;
    ShuffleBoard();
    for (int p = 0; p < PictureCount; p++) {
        if (p == 4) continue;
        for (int i = 0; i < 16; i++) EXPECT_EQ(game.boards[p][i], 0);
    }
}

TEST_F(GameTest, ScramblesDifferFromRunToRun)
{
    ShuffleBoard();
    std::array<int, 16> first = Board();
    EndGame();
    started_ = false;
    game = GameState{};
    plat::headless::Enable();
    ASSERT_EQ(StartGame(), 0);
    started_ = true;
    ShuffleBoard();
    EXPECT_NE(Board(), first);
}
