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
    const Rect& r = ResultPictureRect;
    EXPECT_EQ(Pixel(r.left, r.top), GetParam().colour);
    EXPECT_EQ(Pixel(r.right - 1, r.bottom - 1), GetParam().colour);
    EXPECT_NE(Pixel(r.right, r.bottom - 1), GetParam().colour);
    EXPECT_NE(Pixel(r.right - 1, r.bottom), GetParam().colour);

    // The message's ink: white, on its line, centred.
    int left = ScreenWidth, right = -1, top = ScreenHeight, bottom = -1;
    for (int y = ResultMessageTop - 40; y < ResultMessageTop + 50; y++)
        for (int x = 0; x < ScreenWidth; x++)
            if (Pixel(x, y) == 0xffffff) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0) << "no message drawn";
    EXPECT_GE(top, ResultMessageTop);
    EXPECT_LE(bottom, ResultMessageTop + 16);
    EXPECT_GT(right - left, 150);   // 18 glyphs at 12 px
    EXPECT_NEAR(left, ScreenWidth - 1 - right, 3);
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
