#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/fake/fake_platform.h"
#include "tests/game/game_fixture.h"
#include "tests/support/solver.h"

namespace {

const uint32_t White = 0xffffff;

class PlayTest : public GameTest {
protected:
    // Enters the play scene on picture p with a chosen board: solved, then
    // the gap swapped into `gap`. The clock starts at 0.
    void PlayOn(int picture, int gap = 15)
    {
        SetClock(0);
        game.scene = ScenePlay;
        game.selectedPicture = picture;
        game.startTime = 0;
        int* b = game.boards[picture].cells;
        for (int i = 0; i < 16; i++) b[i] = i;
        std::swap(b[gap], b[15]);
    }

    // The text written at the countdown's place in the frame last shown,
    // which must be white at 60 pixels; "" when there is none.
    std::string Countdown() const
    {
        for (const fake::Text& text : fake::Presented().texts) {
            if (text.x != CountdownPos.x || text.y != CountdownPos.y) continue;
            EXPECT_EQ(text.colour, White);
            EXPECT_EQ(text.size, 60);
            return text.text;
        }
        return "";
    }
};

}  // namespace

TEST_F(PlayTest, TheCountdownTruncatesTowardZeroAndEndsAtMinusOne)
{
    const struct {
        int32_t elapsed;
        const char* shown;
    } cases[] = {
        {0, "240"},      {1, "239"},      {1000, "239"},   {1001, "238"},   {60500, "179"},
        {239000, "  1"}, {239001, "  0"}, {240000, "  0"}, {240999, "  0"}, {241000, " -1"},
    };
    for (const auto& c : cases) {
        PlayOn(1);
        SetClock(c.elapsed);
        Frames();
        EXPECT_EQ(Countdown(), c.shown) << "after " << c.elapsed << " ms";
        const bool over = std::string(c.shown) == " -1";
        EXPECT_EQ(game.scene, over ? SceneGameOver : ScenePlay) << c.elapsed;
    }
}

TEST_F(PlayTest, TheCountdownCountsFromTheClockNotFrames)
{
    // startTime may be anywhere on the counter.
    PlayOn(2);
    game.startTime = 1000000;
    SetClock(1000000 + 30000);
    Frames(10);
    EXPECT_EQ(Countdown(), "210");
}

TEST_F(PlayTest, BoardPressesStopAtTheRightAndBottomEdges)
{
    struct Case {
        int picture, x, y, gap;
        int moved;   // the cell whose tile slid, or -1
    };
    std::vector<Case> cases;
    for (int picture : {0, 1}) {
        const BoardLayout& l = LayoutOf(picture);
        const Rect r = BoardRect(l);
        const int midX = r.left + l.cellWidth / 2, midY = r.top + l.cellHeight / 2;
        cases.insert(cases.end(), {
            // Last pixel of the right column and bottom row, then one past.
            {picture, r.right - 1, midY, 7, 3},   {picture, r.right, midY, 7, -1},
            {picture, midX, r.bottom - 1, 13, 12}, {picture, midX, r.bottom, 13, -1},
            // The top-left corner is in; one left or above is out.
            {picture, r.left, r.top, 1, 0},       {picture, r.left - 1, r.top, 1, -1},
            {picture, r.left, r.top - 1, 1, -1},
            // A cell's left edge belongs to it, not to its neighbour.
            {picture, r.left + l.cellWidth, r.top, 0, 1},
        });
    }
    for (const auto& c : cases) {
        PlayOn(c.picture, c.gap);
        Press(c.x, c.y);
        Frames();
        Release();
        const int* b = game.boards[c.picture].cells;
        if (c.moved >= 0) {
            EXPECT_EQ(b[c.moved], BlankTile) << c.x << "," << c.y;
            EXPECT_EQ(b[c.gap], c.moved) << c.x << "," << c.y;
        } else {
            EXPECT_EQ(b[c.gap], BlankTile) << c.x << "," << c.y;
        }
        EXPECT_EQ(game.mouseX, c.x);
        EXPECT_EQ(game.mouseY, c.y);
    }
}

TEST_F(PlayTest, HoldingOnATileMovesItOnce)
{
    PlayOn(2, 5);
    int x, y;
    CellCentre(4, &x, &y);
    Press(x, y);
    Frames();
    std::array<int, 16> afterOne = Board();
    EXPECT_EQ(afterOne[4], BlankTile);
    EXPECT_EQ(afterOne[5], 4);
    Frames(5);
    EXPECT_EQ(Board(), afterOne);
}

TEST_F(PlayTest, ASweepMovesEachTileNextToTheGapWhenPassed)
{
    PlayOn(3, 0);
    // Along the top row, then down onto a cell the gap is not beside.
    for (int cell : {1, 2, 3, 9}) {
        int x, y;
        CellCentre(cell, &x, &y);
        Press(x, y);
        Frames();
    }
    std::array<int, 16> expected = {1, 2, 3, 15, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0};
    EXPECT_EQ(Board(), expected);
}

// Each picture's rectangle on the selection screen lies partly over its own
// board, so the press that chose it can still be held there when play
// begins: it is a board press like any other, with no latch to wait out.
TEST_F(PlayTest, ThePressThatChoseThePictureMovesATileWhileHeld)
{
    for (int p = 0; p < PictureCount; p++) {
        SCOPED_TRACE(testing::Message() << "picture " << p);
        SetUp();
        const Rect& picture = PictureRects[p];
        const Rect board = BoardRect(LayoutOf(p));
        const Rect both = {std::max(picture.left, board.left), std::max(picture.top, board.top),
                           std::min(picture.right, board.right - 1), std::min(picture.bottom, board.bottom - 1)};
        const Point at = Centre(both);
        const int cell = CellAt(LayoutOf(p), at.x, at.y);
        ASSERT_TRUE(InsideInclusive(picture, at.x, at.y));
        ASSERT_GE(cell, 0);

        game.scene = SceneSelect;
        Press(at.x, at.y);
        Frames();
        ASSERT_EQ(game.scene, ScenePlay);
        ASSERT_EQ(game.selectedPicture, p);

        // The scramble put the gap anywhere: put it beside the held cell.
        const int gap = cell % 4 < 3 ? cell + 1 : cell - 1;
        int* b = game.boards[p].cells;
        for (int i = 0; i < 16; i++) b[i] = i;
        std::swap(b[gap], b[15]);
        const int tile = b[cell];

        Frames();   // still held
        EXPECT_EQ(b[gap], tile) << "cell " << cell;
        EXPECT_EQ(b[cell], BlankTile) << "cell " << cell;
        Release();
    }
}

TEST_F(PlayTest, AnAlreadySolvedBoardClearsOnlyAfterAPressInsideTheBoard)
{
    PlayOn(4);
    Frames(3);
    EXPECT_EQ(game.scene, ScenePlay);
    const Rect board = BoardRect(LayoutOf(4));
    Press(board.right + 5, board.top + 5);   // beside the board
    Frames();
    EXPECT_EQ(game.scene, ScenePlay);
    Press(board.left + 5, board.top + 5);    // tile 0, which cannot move
    Frames();
    EXPECT_EQ(game.scene, SceneGameClear);
}

TEST_F(PlayTest, TheTilesAreDrawnWhereTheBoardSaysWithTheGapLeftOut)
{
    for (int p = 0; p < PictureCount; p++) {
        game.selectedPicture = p;
        ShuffleBoard(game.boards[p], plat::GetRandom);
        game.scene = ScenePlay;
        game.startTime = 0;
        SetClock(0);
        Frames();
        EXPECT_EQ(DrawnBoard(), Board()) << "picture " << p;
        EXPECT_EQ(Pixel(SidePanelPos.x, SidePanelPos.y), fixture::PanelColour);
        EXPECT_EQ(Pixel(HintButtonRect.left, HintButtonRect.top), fixture::HintColour);
        EXPECT_EQ(Pixel(HintButtonRect.right - 1, HintButtonRect.bottom - 1), fixture::HintColour);
    }
}

// Opaque, so black in a picture shows as black rather than the background.
TEST_F(PlayTest, TheTilesAreDrawnOpaque)
{
    for (int p = 0; p < PictureCount; p++) {
        PlayOn(p, 6);
        Frames();
        const plat::Handle* tiles = game.tileImages[p];
        int drawn = 0;
        for (const fake::Draw& d : fake::Presented().draws) {
            if (std::find(tiles, tiles + CellCount, d.image) == tiles + CellCount) continue;
            drawn++;
            EXPECT_FALSE(d.transparent) << "picture " << p << " at " << d.x << "," << d.y;
        }
        EXPECT_EQ(drawn, 15) << "picture " << p;
    }
}

TEST_F(PlayTest, TheHintButtonIncludesItsEdgesAndShowsOnlyThePicture)
{
    const Rect& h = HintButtonRect;
    const Point mid = Centre(h);
    const struct {
        int x, y;
        bool hint;
    } cases[] = {
        {h.left, h.top, true},       {h.right, h.bottom, true},   {mid.x, mid.y, true},
        {h.right, h.top, true},      {h.left - 1, mid.y, false},  {mid.x, h.top - 1, false},
        {h.right + 1, h.bottom, false}, {mid.x, h.bottom + 1, false},
    };
    const Point panel{SidePanelPos.x + 50, (SidePanelPos.y + HintButtonRect.top) / 2};
    for (const auto& c : cases) {
        PlayOn(0, 5);
        ShuffleBoard(game.boards[0], plat::GetRandom);
        Press(c.x, c.y);
        Frames();
        Release();
        bool panelShown = Pixel(panel.x, panel.y) == fixture::PanelColour;
        EXPECT_EQ(panelShown, !c.hint) << c.x << "," << c.y;
        if (!c.hint) continue;
        EXPECT_NE(Pixel(mid.x, mid.y), fixture::HintColour);
        // The whole picture in order, the gap's piece included.
        for (int cell = 0; cell < 16; cell++) {
            int x, y;
            CellCentre(cell, &x, &y);
            EXPECT_EQ(Pixel(x, y), fixture::TileColour(0, cell)) << "cell " << cell;
        }
        const Rect board = BoardRect(PortraitLayout);
        EXPECT_EQ(Pixel(board.left, board.top), fixture::TileColour(0, 0));
        EXPECT_EQ(Pixel(board.right - 1, board.bottom - 1), fixture::TileColour(0, 15));
        EXPECT_NE(Pixel(board.right, board.bottom - 1), fixture::TileColour(0, 15));
    }
}

TEST_F(PlayTest, TimeRunsOutWhileTheHintIsHeld)
{
    PlayOn(1, 3);
    const Point hint = Centre(HintButtonRect);
    Press(hint.x, hint.y);
    SetClock(240999);
    Frames();
    EXPECT_EQ(game.scene, ScenePlay);
    SetClock(241000);
    Frames();
    EXPECT_EQ(game.scene, SceneGameOver);
}

TEST_F(PlayTest, RunningOutOfTimeBeatsASolveInTheSameFrame)
{
    for (int32_t clock : {240999, 241000}) {
        PlayOn(2, 14);
        SetClock(clock);
        int x, y;
        CellCentre(15, &x, &y);
        Press(x, y);
        Frames();
        EXPECT_TRUE(IsSolved(game.boards[2]));
        EXPECT_EQ(game.scene, clock < 241000 ? SceneGameClear : SceneGameOver) << clock;
    }
}

TEST_F(PlayTest, FunctionKeysLaterInTheOrderWin)
{
    const struct {
        bool f1, f5, f6;
        int32_t scene;
    } cases[] = {
        {false, false, false, ScenePlay},  {true, false, false, SceneSelect},
        {false, true, false, SceneGameClear}, {false, false, true, SceneGameOver},
        {true, true, false, SceneGameClear},  {true, false, true, SceneGameOver},
        {false, true, true, SceneGameOver},   {true, true, true, SceneGameOver},
    };
    for (const auto& c : cases) {
        PlayOn(5, 9);
        Key(plat::Key::F1, c.f1);
        Key(plat::Key::F5, c.f5);
        Key(plat::Key::F6, c.f6);
        Frames();
        EXPECT_EQ(game.scene, c.scene) << c.f1 << c.f5 << c.f6;
    }
}

// An arrow slides the tile beside the gap into it, so that tile moves the
// arrow's way; with no tile on that side nothing happens.
TEST_F(PlayTest, AnArrowSlidesTheTileBesideTheGapItsWay)
{
    const struct {
        int gap;
        plat::Key arrow;
        int from;   // the cell whose tile moves into the gap, or -1
    } cases[] = {
        {5, plat::Key::Left, 6},   {5, plat::Key::Right, 4},  {5, plat::Key::Up, 9},
        {5, plat::Key::Down, 1},   {0, plat::Key::Left, 1},   {0, plat::Key::Up, 4},
        {0, plat::Key::Right, -1}, {0, plat::Key::Down, -1},  {15, plat::Key::Right, 14},
        {15, plat::Key::Down, 11}, {11, plat::Key::Left, -1}, {14, plat::Key::Up, -1},
        {3, plat::Key::Left, -1},  {3, plat::Key::Up, 7},     {12, plat::Key::Down, 8},
        {12, plat::Key::Right, -1}, {8, plat::Key::Right, -1}, {8, plat::Key::Left, 9},
    };
    for (int picture : {0, 2})   // each shape of board
        for (const auto& c : cases) {
            PlayOn(picture, c.gap);
            Frames();
            std::array<int, 16> expected = Board();
            if (c.from >= 0) std::swap(expected[c.gap], expected[c.from]);
            Tap(c.arrow);
            EXPECT_EQ(Board(), expected) << "gap " << c.gap << ", arrow " << int(c.arrow);
            EXPECT_EQ(DrawnBoard(), expected) << "gap " << c.gap << ", arrow " << int(c.arrow);
            EXPECT_EQ(game.scene, ScenePlay);
        }
}

TEST_F(PlayTest, AnArrowHeldMovesOnce)
{
    PlayOn(1, 0);
    Key(plat::Key::Left, true);
    Frames(5);
    Key(plat::Key::Left, false);
    Frames();
    std::array<int, 16> expected = {1, 15, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0};
    EXPECT_EQ(Board(), expected);
    // Two arrows held together move once each.
    Key(plat::Key::Left, true);
    Key(plat::Key::Up, true);
    Frames(3);
    Key(plat::Key::Left, false);
    Key(plat::Key::Up, false);
    expected = {1, 2, 6, 3, 4, 5, 15, 7, 8, 9, 10, 11, 12, 13, 14, 0};
    EXPECT_EQ(Board(), expected);
}

// As on the mouse: a press that moves nothing still clears a whole board.
TEST_F(PlayTest, AnArrowClearsABoardThatIsWholeAlready)
{
    PlayOn(4);
    Frames(3);
    EXPECT_EQ(game.scene, ScenePlay);
    Tap(plat::Key::Left);
    EXPECT_EQ(game.scene, SceneGameClear);
}

// H held is the hint button held: the whole picture alone, and the tiles
// stay put under it.
TEST_F(PlayTest, HHeldShowsTheHintAndTheArrowsWait)
{
    PlayOn(0, 5);
    const std::array<int, 16> before = Board();
    const Point panel{SidePanelPos.x + 50, (SidePanelPos.y + HintButtonRect.top) / 2};
    Key(plat::Key::H, true);
    Frames();
    EXPECT_NE(Pixel(panel.x, panel.y), fixture::PanelColour);
    for (int cell = 0; cell < 16; cell++) {
        int x, y;
        CellCentre(cell, &x, &y);
        EXPECT_EQ(Pixel(x, y), fixture::TileColour(0, cell)) << "cell " << cell;
    }
    Tap(plat::Key::Left);
    EXPECT_EQ(Board(), before);
    Key(plat::Key::H, false);
    Frames();
    EXPECT_EQ(Pixel(panel.x, panel.y), fixture::PanelColour);
    EXPECT_EQ(DrawnBoard(), before);
}

TEST_F(PlayTest, TheMuteSignShowsOnThePanelOnlyWhileMuted)
{
    // The texts written at the sign's place in the frame last shown.
    auto sign = [] {
        std::vector<std::string> out;
        for (const fake::Text& t : fake::Presented().texts)
            if (t.x == MuteSignPos.x && t.y == MuteSignPos.y) out.push_back(t.text);
        return out;
    };
    // M as the fixture's keys go in: taken before the next frame.
    auto pressM = [] {
        fake::PressMuteKey();
        ASSERT_EQ(plat::PumpMessages(), 0);
    };
    const std::vector<std::string> none, shown = {"♪ OFF"};
    ASSERT_FALSE(plat::IsMusicMuted());
    PlayOn(1);
    Frames();
    EXPECT_EQ(sign(), none);

    pressM();
    Frames();
    ASSERT_TRUE(plat::IsMusicMuted());
    EXPECT_EQ(sign(), shown);
    Frames(3);
    EXPECT_EQ(sign(), shown) << "the sign stays while the mute lasts";
    // The panel's, so gone with it while the hint is held, and on other screens.
    Key(plat::Key::H, true);
    Frames();
    EXPECT_EQ(sign(), none);
    Key(plat::Key::H, false);
    Frames();
    EXPECT_EQ(sign(), shown);
    game.scene = SceneSelect;
    Frames();
    EXPECT_EQ(sign(), none);

    PlayOn(1);
    pressM();
    Frames();
    EXPECT_FALSE(plat::IsMusicMuted());
    EXPECT_EQ(sign(), none);
}

TEST_F(PlayTest, TheMusicPlaysOnlyDuringAGame)
{
    if (game.bgmSound == plat::NoHandle) GTEST_SKIP() << "no sozai/bgm.mp3 in this tree";
    game.scene = SceneSelect;
    Frames();
    EXPECT_EQ(plat::IsSoundPlaying(game.bgmSound), 0);
    ChoosePicture(1);
    Frames();
    EXPECT_EQ(plat::IsSoundPlaying(game.bgmSound), 1);

    // Come to its end, it starts again on the next frame.
    fake::FinishSound(game.bgmSound);
    Frames();
    EXPECT_EQ(plat::IsSoundPlaying(game.bgmSound), 1);

    Key(plat::Key::F1, true);
    Frames(2);
    Key(plat::Key::F1, false);
    EXPECT_EQ(game.scene, SceneSelect);
    EXPECT_EQ(plat::IsSoundPlaying(game.bgmSound), 0);

    Frames();
    ChoosePicture(2);
    Frames();
    ASSERT_EQ(plat::IsSoundPlaying(game.bgmSound), 1);
    SetClock(game.startTime + 241000);
    Frames();
    EXPECT_EQ(game.scene, SceneGameOver);
    EXPECT_EQ(plat::IsSoundPlaying(game.bgmSound), 0);
    Frames(3);
    EXPECT_EQ(plat::IsSoundPlaying(game.bgmSound), 0);
}

// The whole road: title, selection, a game solved by clicks computed from
// the drawn board alone, and the game-clear screen.
TEST_F(PlayTest, AWholeGameSolvedThroughTheMouse)
{
    Frames();
    const Point start = Centre(StartButtonRect), picture = Centre(PictureRects[4]);
    Press(start.x, start.y);
    Frames();
    Release();
    Frames();
    ASSERT_EQ(game.scene, SceneSelect);
    Press(picture.x, picture.y);
    Frames();
    Release();
    Frames();
    ASSERT_EQ(game.scene, ScenePlay);

    std::array<int, 16> drawn = DrawnBoard();
    ASSERT_EQ(drawn, Board());
    std::vector<int> presses = testsolver::Solve(drawn);
    ASSERT_FALSE(presses.empty());
    for (int cell : presses) {
        ASSERT_EQ(game.scene, ScenePlay);
        int x, y;
        CellCentre(cell, &x, &y);
        Press(x, y);
        Frames();
    }
    EXPECT_EQ(game.scene, SceneGameClear);
    Release();
    Frames();
    EXPECT_EQ(Pixel(ResultPictureRect.left, ResultPictureRect.top), fixture::GameClearColour);
}

// The same road on the keys alone: Enter, the arrows to a picture, Enter,
// arrows until it is whole, Enter back to the selection.
TEST_F(PlayTest, AWholeGameSolvedThroughTheKeys)
{
    Frames();
    Tap(plat::Key::Enter);
    ASSERT_EQ(game.scene, SceneSelect);
    Tap(plat::Key::Down);
    Tap(plat::Key::Right);
    Tap(plat::Key::Right);
    Tap(plat::Key::Space);
    ASSERT_EQ(game.scene, ScenePlay);
    ASSERT_EQ(game.selectedPicture, 5);

    std::array<int, 16> drawn = DrawnBoard();
    ASSERT_EQ(drawn, Board());
    std::vector<int> presses = testsolver::Solve(drawn);
    ASSERT_FALSE(presses.empty());
    int gap = int(std::find(drawn.begin(), drawn.end(), 15) - drawn.begin());
    for (int cell : presses) {
        ASSERT_EQ(game.scene, ScenePlay);
        // The tile at cell moves into the gap: the arrow its way.
        const plat::Key arrow = cell == gap + 1 ? plat::Key::Left
                                : cell == gap - 1 ? plat::Key::Right
                                : cell == gap + 4 ? plat::Key::Up
                                                  : plat::Key::Down;
        Tap(arrow);
        gap = cell;
    }
    EXPECT_EQ(game.scene, SceneGameClear);
    EXPECT_EQ(Pixel(ResultPictureRect.left, ResultPictureRect.top), fixture::GameClearColour);
    Tap(plat::Key::Enter);
    EXPECT_EQ(game.scene, SceneSelect);
}
