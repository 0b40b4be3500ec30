#include <gtest/gtest.h>

#include "tests/fake/fake_platform.h"
#include "tests/game/game_fixture.h"

namespace {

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

TEST_F(TitleTest, TheTitleCreditsTheMusicInBlack)
{
    Frames();
    const std::vector<fake::Text>& texts = fake::Presented().texts;
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "音楽：ホロネ");
    EXPECT_EQ(texts[0].x, CreditPos.x);
    EXPECT_EQ(texts[0].y, CreditPos.y);
    EXPECT_EQ(texts[0].colour, 0x000000u);
}

TEST_F(TitleTest, TheStartButtonIncludesItsEdges)
{
    const Rect& b = StartButtonRect;
    const struct {
        Point p;
        bool starts;
    } cases[] = {
        {{b.left, b.top}, true},         {{b.right, b.bottom}, true},      {{b.right, b.top}, true},
        {{b.left, b.bottom}, true},      {Centre(b), true},                {{b.left - 1, b.top}, false},
        {{b.right + 1, b.bottom}, false}, {{b.left, b.top - 1}, false},    {{b.right, b.bottom + 1}, false},
        {{-5, -5}, false},               {{900, 700}, false},
    };
    for (const auto& c : cases) {
        game.scene = SceneTitle;
        Click(c.p);
        EXPECT_EQ(game.scene, c.starts ? SceneSelect : SceneTitle) << c.p.x << "," << c.p.y;
    }
}

// Pressed and released between two frames, the click still counts.
TEST_F(TitleTest, AClickShorterThanAFrameStarts)
{
    const Point button = Centre(StartButtonRect);
    Frames();
    hand::MoveCursor(button.x, button.y);
    hand::SetButtons(1);
    hand::SetButtons(0);
    ASSERT_EQ(plat::PumpMessages(), 0);
    Frames();
    EXPECT_EQ(game.scene, SceneSelect);
    EXPECT_EQ(plat::GetMouseButtons(), 0);   // the next pump saw it released
}

TEST_F(TitleTest, APressSlidOntoTheButtonDoesNotStart)
{
    const Point button = Centre(StartButtonRect);
    Press(button.x, StartButtonRect.bottom + 90);
    Frames();
    MoveCursor(button.x, button.y);
    Frames(3);
    EXPECT_EQ(game.scene, SceneTitle);
    EXPECT_EQ(game.clickLatch, 1);
    // Released and pressed again on the button, it starts.
    Click(button);
    EXPECT_EQ(game.scene, SceneSelect);
}

TEST_F(TitleTest, ThePressThatLeftTheTitleDoesNotChooseAPicture)
{
    const Point button = Centre(StartButtonRect), picture = Centre(PictureRects[1]);
    Press(button.x, button.y);
    Frames();
    ASSERT_EQ(game.scene, SceneSelect);
    // Still held, and dragged over picture 1.
    MoveCursor(picture.x, picture.y);
    Frames(3);
    EXPECT_EQ(game.scene, SceneSelect);
    Release();
    Frames();
    Press(picture.x, picture.y);
    Frames();
    EXPECT_EQ(game.scene, ScenePlay);
    EXPECT_EQ(game.selectedPicture, 1);
}

TEST_F(TitleTest, EachPictureIsChosenByItsInclusiveRectangle)
{
    for (int p = 0; p < PictureCount; p++) {
        const Rect& r = PictureRects[p];
        // Each picture lies inside its own frame, clear of the others.
        EXPECT_LT(FrameRects[p].left, r.left);
        EXPECT_GT(FrameRects[p].right, r.right);
        const Point inside[] = {{r.left, r.top}, {r.right, r.top}, {r.left, r.bottom}, {r.right, r.bottom}};
        for (Point pt : inside) {
            game.scene = SceneSelect;
            game.selectedPicture = -1;
            Click(pt);
            EXPECT_EQ(game.scene, ScenePlay) << "picture " << p << " at " << pt.x << "," << pt.y;
            EXPECT_EQ(game.selectedPicture, p);
        }
        // Just outside the picture, on its frame's border.
        const Point outside[] = {{r.left - 1, r.top}, {r.right + 1, r.bottom}, {r.left, r.top - 1}, {r.right, r.bottom + 1}};
        for (Point pt : outside) {
            game.scene = SceneSelect;
            Click(pt);
            EXPECT_EQ(game.scene, SceneSelect) << "picture " << p << " at " << pt.x << "," << pt.y;
        }
    }
}

TEST_F(TitleTest, ChoosingAPictureScramblesItAndStartsTheClock)
{
    const Point picture = Centre(PictureRects[5]);
    game.scene = SceneSelect;
    SetClock(5000);
    Press(picture.x, picture.y);
    Frames();
    EXPECT_EQ(game.scene, ScenePlay);
    EXPECT_EQ(game.selectedPicture, 5);
    EXPECT_EQ(game.startTime, 5000);
    std::array<int, 16> first = Board();
    for (int p = 0; p < 5; p++)
        for (int i = 0; i < 16; i++) EXPECT_EQ(game.boards[p].cells[i], 0) << "only picture 5's board";

    Release();
    Key(plat::Key::F1, true);
    Frames();
    Key(plat::Key::F1, false);
    ASSERT_EQ(game.scene, SceneSelect);
    SetClock(9000);
    Click(picture);
    EXPECT_EQ(game.startTime, 9000);
    EXPECT_NE(Board(), first);
}

TEST_F(TitleTest, TheSelectionShowsFramesAndPictures)
{
    game.scene = SceneSelect;
    Frames();
    // Frame borders, then each picture's first tile at its top left corner
    // and its last at the bottom right; right and bottom edges are
    // exclusive when drawing.
    for (int p = 0; p < PictureCount; p++) {
        const Rect& frame = FrameRects[p];
        const Rect& picture = PictureRects[p];
        const uint32_t frameColour =
            IsPortrait(p) ? fixture::PortraitFrameColour : fixture::LandscapeFrameColour;
        EXPECT_EQ(Pixel(frame.left + 2, frame.top + 2), frameColour) << p;
        EXPECT_EQ(Pixel(picture.left, picture.top), fixture::TileColour(p, 0)) << p;
        EXPECT_EQ(Pixel(picture.right - 1, picture.bottom - 1), fixture::TileColour(p, 15)) << p;
        EXPECT_NE(Pixel(picture.right, picture.bottom - 1), fixture::TileColour(p, 15)) << p;
        EXPECT_EQ(Pixel(frame.right - 1, frame.top + 2), frameColour) << p;
        EXPECT_NE(Pixel(frame.right, frame.top + 2), frameColour) << p;
    }
}
