/*
 * Checks the two screens that end a game, by running real frames and reading back what was shown.
 * The tests on ResultTest run once for each ResultCase, while those on GameTest run once and name
 * their scenes themselves. Most set game.scene directly instead of playing up to it, then look at
 * the presented pixels, texts, draws and stopped sounds. Keys stay down until a test lifts them,
 * and several cases depend on Enter being held across a change of scene.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/fake/fake_platform.h"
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
    // Right and bottom are exclusive when drawing, so the picture's colour must end one pixel
    // before them.
    EXPECT_NE(Pixel(r.right, r.bottom - 1), GetParam().colour);
    EXPECT_NE(Pixel(r.right - 1, r.bottom), GetParam().colour);

    // The message: white, on its line, centred by the width the platform
    // gives for it.
    const std::vector<fake::Text>& texts = fake::Presented().texts;
    // ASSERT, since texts[0] below would be out of range on an empty list.
    ASSERT_EQ(texts.size(), 1u);
    const fake::Text& message = texts[0];
    EXPECT_EQ(message.text, "戻るにはエンターキーを押してください");
    EXPECT_EQ(message.colour, 0xffffffu);
    EXPECT_EQ(message.size, 12);
    EXPECT_EQ(message.y, ResultMessageTop);
    const int width = fake::TextWidth(message.text, message.size);
    // Halving drops the half pixel of an odd width (217 gives 108), hence the tolerance of 1.
    EXPECT_NEAR(message.x + width / 2, ScreenWidth / 2, 1);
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

// The music belongs to a game only: every frame of these screens stops
// it, even when something started it behind their back.
TEST_F(GameTest, TheScreensOutsideAGameStopTheMusicEveryFrame)
{
    if (game.bgmSound == plat::NoHandle) GTEST_SKIP() << "no sozai/bgm.mp3 in this tree";
    for (int32_t scene : {SceneSelect, SceneGameOver, SceneGameClear}) {
        game.scene = scene;
        for (int frame = 0; frame < 3; frame++) {
            // Started again before each frame, so a stop made only on entering the scene would
            // fail from the second frame on.
            plat::PlaySound(game.bgmSound);
            Frames();
            ASSERT_EQ(game.scene, scene);
            const std::vector<plat::Handle>& stopped = fake::Presented().stopped;
            EXPECT_GE(std::count(stopped.begin(), stopped.end(), game.bgmSound), 1)
                << "scene " << scene << ", frame " << frame;
            EXPECT_EQ(plat::IsSoundPlaying(game.bgmSound), 0) << "scene " << scene;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Results, ResultTest,
                         testing::Values(ResultCase{SceneGameOver, fixture::GameOverColour},
                                         ResultCase{SceneGameClear, fixture::GameClearColour}),
                         [](const testing::TestParamInfo<ResultCase>& info) {
                             // Names must be unique within the suite, so a third scene needs its
                             // own branch here.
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
    // Enter has been down since the play frame: the result screen takes a held key, not just a new
    // press.
    Frames();
    EXPECT_EQ(game.scene, SceneSelect);
}

// The Enter that leaves a result, held on, neither chooses a picture nor
// shows the focus frame a mouse player never asked for.
TEST_P(ResultTest, TheEnterThatLeavesChoosesNothing)
{
    game.scene = GetParam().scene;
    Frames();
    Key(plat::Key::Enter, true);
    // The first frame leaves the result; the other three run the selection with Enter still down.
    Frames(4);
    EXPECT_EQ(game.scene, SceneSelect);
    EXPECT_EQ(game.focusShown, 0);
    for (const fake::Draw& d : fake::Presented().draws) EXPECT_FALSE(d.filled);
    Key(plat::Key::Enter, false);
    Frames();
    EXPECT_EQ(game.scene, SceneSelect);
}
