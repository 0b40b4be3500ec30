#include <gtest/gtest.h>

#include "tests/game/game_fixture.h"

namespace {

struct Point {
    int x, y;
};

// A frame with the button up, then one pressed at p; released after.
class TitleTest : public GameTest {
protected:
    void Click(Point p)
    {
        Release();
        Frames();
        Press(p.x, p.y);
        Frames();
        Release();
    }
};

}  // namespace

TEST_F(TitleTest, TheStartButtonIncludesItsEdges)
{
    const struct {
        Point p;
        bool starts;
    } cases[] = {
        {{315, 360}, true},  {{465, 410}, true},  {{465, 360}, true},  {{315, 410}, true},
        {{390, 385}, true},  {{314, 360}, false}, {{466, 410}, false}, {{315, 359}, false},
        {{465, 411}, false}, {{-5, -5}, false},   {{900, 700}, false},
    };
    for (const auto& c : cases) {
        game.scene = SceneTitle;
        Click(c.p);
        EXPECT_EQ(game.scene, c.starts ? SceneSelect : SceneTitle) << c.p.x << "," << c.p.y;
    }
}

TEST_F(TitleTest, APressSlidOntoTheButtonDoesNotStart)
{
    Press(100, 500);
    Frames();
    MoveCursor(390, 385);
    Frames(3);
    EXPECT_EQ(game.scene, SceneTitle);
    EXPECT_EQ(game.clickLatch, 1);
    // Released and pressed again on the button, it starts.
    Click({390, 385});
    EXPECT_EQ(game.scene, SceneSelect);
}

TEST_F(TitleTest, ThePressThatLeftTheTitleDoesNotChooseAPicture)
{
    Press(390, 385);
    Frames();
    ASSERT_EQ(game.scene, SceneSelect);
    // Still held, and dragged over picture 1.
    MoveCursor(370, 162);
    Frames(3);
    EXPECT_EQ(game.scene, SceneSelect);
    Release();
    Frames();
    Press(370, 162);
    Frames();
    EXPECT_EQ(game.scene, ScenePlay);
    EXPECT_EQ(game.selectedPicture, 1);
}

TEST_F(TitleTest, EachPictureIsChosenByItsInclusiveRectangle)
{
    const int rects[PictureCount][4] = {
        {48, 60, 198, 270},   {265, 87, 475, 237},  {542, 87, 752, 237},
        {48, 340, 198, 550},  {265, 367, 475, 517}, {542, 367, 752, 517},
    };
    for (int p = 0; p < PictureCount; p++) {
        const int* r = rects[p];
        const Point inside[] = {{r[0], r[1]}, {r[2], r[1]}, {r[0], r[3]}, {r[2], r[3]}};
        for (Point pt : inside) {
            game.scene = SceneSelect;
            game.selectedPicture = -1;
            Click(pt);
            EXPECT_EQ(game.scene, ScenePlay) << "picture " << p << " at " << pt.x << "," << pt.y;
            EXPECT_EQ(game.selectedPicture, p);
        }
        // Just outside the picture, on its frame's border.
        const Point outside[] = {{r[0] - 1, r[1]}, {r[2] + 1, r[3]}, {r[0], r[1] - 1}, {r[2], r[3] + 1}};
        for (Point pt : outside) {
            game.scene = SceneSelect;
            Click(pt);
            EXPECT_EQ(game.scene, SceneSelect) << "picture " << p << " at " << pt.x << "," << pt.y;
        }
    }
}

TEST_F(TitleTest, ChoosingAPictureScramblesItAndStartsTheClock)
{
    game.scene = SceneSelect;
    SetClock(5000);
    Press(647, 442);
    Frames();
    EXPECT_EQ(game.scene, ScenePlay);
    EXPECT_EQ(game.selectedPicture, 5);
    EXPECT_EQ(game.startTime, 5000);
    std::array<int, 16> first = Board();

    Release();
    Key(plat::Key::F1, true);
    Frames();
    Key(plat::Key::F1, false);
    ASSERT_EQ(game.scene, SceneSelect);
    SetClock(9000);
    Click({647, 442});
    EXPECT_EQ(game.startTime, 9000);
    EXPECT_NE(Board(), first);
}

TEST_F(TitleTest, TheSelectionShowsFramesAndPictures)
{
    game.scene = SceneSelect;
    Frames();
    // Frame borders, then each picture's first tile at its top left corner.
    EXPECT_EQ(Pixel(30, 40), fixture::PortraitFrameColour);
    EXPECT_EQ(Pixel(240, 70), fixture::LandscapeFrameColour);
    for (int p = 0; p < PictureCount; p++) {
        const int corners[PictureCount][2] = {{48, 60}, {265, 87}, {542, 87}, {48, 340}, {265, 367}, {542, 367}};
        EXPECT_EQ(Pixel(corners[p][0], corners[p][1]), fixture::TileColour(p, 0)) << p;
    }
    // Right and bottom edges are exclusive when drawing.
    EXPECT_EQ(Pixel(198, 165), fixture::PortraitFrameColour);
    EXPECT_EQ(Pixel(197, 269), fixture::TileColour(0, 15));
}
