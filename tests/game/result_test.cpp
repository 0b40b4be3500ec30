#include <gtest/gtest.h>

#include "tests/game/game_fixture.h"

namespace {

struct ResultCase {
    int32_t scene;
    uint32_t colour;
};

class ResultTest : public GameTest, public testing::WithParamInterface<ResultCase> {};

}  // namespace

TEST_P(ResultTest, ShowsThePictureAndACentredMessage)
{
    game.scene = GetParam().scene;
    Frames();
    EXPECT_EQ(game.scene, GetParam().scene);
    EXPECT_EQ(Pixel(100, 50), GetParam().colour);
    EXPECT_EQ(Pixel(699, 349), GetParam().colour);
    EXPECT_NE(Pixel(700, 349), GetParam().colour);
    EXPECT_NE(Pixel(699, 350), GetParam().colour);

    // The message's ink: white, on the line at y = 400, centred.
    int left = 800, right = -1, top = 600, bottom = -1;
    for (int y = 360; y < 450; y++)
        for (int x = 0; x < 800; x++)
            if (Pixel(x, y) == 0xffffff) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0) << "no message drawn";
    EXPECT_GE(top, 400);
    EXPECT_LE(bottom, 400 + 16);
    EXPECT_GT(right - left, 150);   // 18 glyphs at 12 px
    EXPECT_NEAR(left, 799 - right, 3);
}

TEST_P(ResultTest, EnterLeadsBackToTheSelection)
{
    game.scene = GetParam().scene;
    Frames(3);
    EXPECT_EQ(game.scene, GetParam().scene);
    Key(plat::Key::Enter, true);
    Frames();
    EXPECT_EQ(game.scene, SceneSelect);
}

INSTANTIATE_TEST_SUITE_P(Results, ResultTest,
                         testing::Values(ResultCase{SceneGameOver, fixture::GameOverColour},
                                         ResultCase{SceneGameClear, fixture::GameClearColour}),
                         [](const testing::TestParamInfo<ResultCase>& info) {
                             return info.param.scene == SceneGameOver ? "GameOver" : "GameClear";
                         });

TEST_F(GameTest, EnterHeldAsTheGameEndsLeavesTheResultAfterOneFrame)
{
    game.scene = SceneSelect;
    Frames();
    ChoosePicture(0);
    Key(plat::Key::Enter, true);
    Key(plat::Key::F6, true);
    Frames();
    EXPECT_EQ(game.scene, SceneGameOver);
    Key(plat::Key::F6, false);
    Frames();
    EXPECT_EQ(game.scene, SceneSelect);
}
