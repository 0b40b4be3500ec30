/*
 * Drives the game frame by frame on the fake platform and checks the colours presented, the scene
 * reached and whether the loop goes on. The GameTest cases share one started game, whose state the
 * fixture restores before each of them. The plain TEST cases set up the global game state
 * themselves, since they need a bare state, an empty folder or a platform that fails to start.
 */
#include <gtest/gtest.h>

#include "tests/fake/fake_platform.h"
#include "tests/game/game_fixture.h"

namespace {

// Packs into 0xRRGGBB, the form in which presented pixels are read. Each component must lie in 0
// to 255, or it spills into its neighbour.
uint32_t Rgb(int r, int g, int b)
{
    return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

TEST(BackgroundColour, CyclesEachComponentWithinItsRange)
{
    game = GameState{};
    int maxSeen[3] = {0, 0, 0};
    // (red, green, blue) after n updates.
    struct Step {
        int n, r, g, b;
    };
    // Red moves by 1, green by 2 and blue by 3. Green turns at 254 after 127 updates and is home
    // after 254, so update 255 finds it at 2 again; blue turns after 85 and is home after 170.
    const Step checks[] = {
        {1, 1, 2, 3},       {2, 2, 4, 6},         {85, 85, 170, 255},  // blue at its top
        {86, 86, 172, 252}, {127, 127, 254, 129}, {128, 128, 252, 126},  // green turns at 254
        {170, 170, 168, 0}, {254, 254, 0, 252},   {255, 255, 2, 255},  // red at its top
        {510, 0, 4, 0},
    };
    int n = 0;
    for (const Step& s : checks) {
        // n runs on from one row to the next, so the rows must stay in rising order.
        while (n < s.n) {
            UpdateBackgroundColour();
            n++;
            maxSeen[0] = std::max(maxSeen[0], game.bgRed);
            maxSeen[1] = std::max(maxSeen[1], game.bgGreen);
            maxSeen[2] = std::max(maxSeen[2], game.bgBlue);
            // Checked after every update, not just at the listed ones, so a step below zero
            // between two rows is caught too.
            ASSERT_GE(std::min({game.bgRed, game.bgGreen, game.bgBlue}), 0) << "update " << n;
        }
        EXPECT_EQ(Rgb(game.bgRed, game.bgGreen, game.bgBlue), Rgb(s.r, s.g, s.b)) << "update " << n;
    }
    EXPECT_EQ(maxSeen[0], 255);
    EXPECT_EQ(maxSeen[1], 254);
    EXPECT_EQ(maxSeen[2], 255);

    // Periods 510, 254 and 170: after their common multiple all are home.
    game = GameState{};
    // 510 * 127 = 64770 is the least common multiple of the three periods.
    for (int i = 0; i < 510 * 127; i++) UpdateBackgroundColour();
    EXPECT_EQ(Rgb(game.bgRed, game.bgGreen, game.bgBlue), 0u);
    // The values alone could be home while a direction is not; the flags must be back at their
    // start as well.
    EXPECT_EQ(game.bgRedFalling + game.bgGreenFalling + game.bgBlueFalling, 0);
}

}  // namespace

TEST_F(GameTest, EachClearUsesTheColourSentTheFrameBefore)
{
    game.scene = 0;
    // Frame n shows the colour after n - 2 updates, and the first two are black: the first clears
    // with the black that SetUp sent, the fifth with three updates, (3, 6, 9).
    const uint32_t expected[] = {Rgb(0, 0, 0), Rgb(0, 0, 0), Rgb(1, 2, 3), Rgb(2, 4, 6), Rgb(3, 6, 9)};
    for (uint32_t colour : expected) {
        Frames();
        EXPECT_EQ(Pixel(400, 300), colour);
    }
}

TEST_F(GameTest, AnUnknownSceneLeavesAPlainClearedFrame)
{
    for (int32_t scene : {0, 6, -1}) {
        game.scene = scene;
        // Three frames, because the first two after SetUp still clear in black and would fail the
        // check for a non-zero colour.
        Frames(3);
        const fake::Frame& frame = fake::Presented();
        EXPECT_TRUE(frame.draws.empty()) << scene;
        EXPECT_TRUE(frame.texts.empty()) << scene;
        EXPECT_NE(frame.clearColour, 0u);
        EXPECT_EQ(Pixel(0, 0), frame.clearColour);
        EXPECT_EQ(Pixel(ScreenWidth - 1, ScreenHeight - 1), frame.clearColour);
        EXPECT_EQ(game.scene, scene);
    }
}

TEST_F(GameTest, EscapeEndsTheLoopInEveryScene)
{
    for (int32_t scene : {SceneTitle, SceneSelect, ScenePlay, SceneGameOver, SceneGameClear}) {
        game.scene = scene;
        Frames();
        Key(plat::Key::Escape, true);
        EXPECT_FALSE(RunFrame()) << "scene " << scene;
        // The key must be up again, or the next scene's first frame would end the loop too.
        Key(plat::Key::Escape, false);
    }
}

TEST_F(GameTest, ClosingTheWindowEndsTheLoop)
{
    Frames(2);
    // Nothing here pumps after the request, so RunFrame has to notice it through its own pump. The
    // next SetUp then starts a new session.
    hand::RequestQuit();
    EXPECT_FALSE(RunFrame());
}

TEST_F(GameTest, TheTitleComesFirst)
{
    EXPECT_EQ(game.scene, SceneTitle);
    Frames();
    EXPECT_EQ(Pixel(TitlePicturePos.x + 10, TitlePicturePos.y + 10), fixture::TitleColour);
    EXPECT_EQ(Pixel(StartButtonRect.left + 5, StartButtonRect.top + 5), fixture::StartColour);
}

// With no sozai/ folder at all every element is simply absent.
TEST(MissingAssets, TheGameStillRunsThroughEveryScene)
{
    fixture::GameFolder empty("empty");
    // Starting succeeds although no picture or sound can be loaded; the handles just stay
    // NoHandle.
    ASSERT_EQ(empty.Start(), 0);
    EXPECT_EQ(game.titleImage, plat::NoHandle);
    EXPECT_EQ(game.bgmSound, plat::NoHandle);
    EXPECT_EQ(game.tileImages[0][0], plat::NoHandle);

    // Start, pick picture 1, slide around, hint, time out, back, and F5.
    const Point start = Centre(StartButtonRect), picture = Centre(PictureRects[1]);
    // Picture 1 is a landscape one, so its board lies where LandscapeLayout says.
    const Point board = Centre(BoardRect(LandscapeLayout)), hint = Centre(HintButtonRect);
    const struct {
        Point at;
        int buttons;
        int32_t clock;
    } script[] = {
        {start, 1, 0},  {start, 0, 0},  {picture, 1, 10}, {picture, 0, 10},
        {board, 1, 20}, {hint, 1, 30},  {hint, 0, 30},    {{10, 10}, 0, 241000 + 10},
    };
    for (const auto& s : script) {
        hand::MoveCursor(s.at.x, s.at.y);
        hand::SetButtons(s.buttons);
        hand::SetMilliseconds(s.clock);
        ASSERT_EQ(plat::PumpMessages(), 0);
        ASSERT_TRUE(RunFrame());
    }
    EXPECT_EQ(game.scene, SceneGameOver);
    hand::SetKey(plat::Key::Enter, true);
    ASSERT_EQ(plat::PumpMessages(), 0);
    ASSERT_TRUE(RunFrame());
    EXPECT_EQ(game.scene, SceneSelect);
    hand::SetKey(plat::Key::Enter, false);
    // The background still cycles on an empty screen.
    EXPECT_NE(hand::PresentedPixel(ScreenWidth / 2, ScreenHeight / 2), 0u);

    hand::SetKey(plat::Key::Escape, true);
    EXPECT_FALSE(RunFrame());
}

// A platform that cannot start leaves nothing else done: no scene, no
// asset asked for, no frame; RunGame gives up at once.
TEST(StartUp, APlatformThatCannotStartIsLeftAtOnce)
{
    hand::Reset();
    fake::SetInitFails(true);
    game = GameState{};
    EXPECT_EQ(StartGame(), -1);
    // Still the value from GameState{}, where a successful start would have set SceneTitle.
    EXPECT_EQ(game.scene, 0);
    hand::RequestQuit();   // so a loop run by mistake ends at its first pump
    EXPECT_EQ(RunGame(), -1);
    EXPECT_EQ(fake::Flips(), 0);
    // The log is searched because a handle cannot tell: a load that was tried and failed leaves
    // NoHandle as well.
    for (const fake::Call& call : fake::Calls()) {
        EXPECT_NE(call.op, fake::Op::LoadImage) << call.path;
        EXPECT_NE(call.op, fake::Op::LoadTiledImage) << call.path;
        EXPECT_NE(call.op, fake::Op::LoadSound) << call.path;
    }
    hand::Reset();
}
