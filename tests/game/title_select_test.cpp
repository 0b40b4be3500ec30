#include <gtest/gtest.h>

#include <algorithm>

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

    // The picture whose focus frame the last frame showed (white, edged in
    // black, over its picture frame's edge), or -1 for none.
    int FocusShown() const
    {
        int shown = -1;
        for (int p = 0; p < PictureCount; p++) {
            const Rect& r = FocusRects[p];
            const int midY = (r.top + r.bottom) / 2, midX = (r.left + r.right) / 2;
            const bool white = Pixel(r.left + FocusRingWidth / 2, midY) == 0xffffff &&
                               Pixel(midX, r.bottom - FocusRingWidth / 2) == 0xffffff;
            if (!white) continue;
            EXPECT_EQ(Pixel(r.left, midY), 0u) << p;
            EXPECT_EQ(Pixel(r.right - 1, midY), 0u) << p;
            EXPECT_EQ(Pixel(r.left + FocusRingWidth - 1, midY), 0u) << p;
            EXPECT_EQ(shown, -1) << "two focus frames: " << shown << " and " << p;
            shown = p;
        }
        return shown;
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

// The keys' latch is the mouse's: the press that left the title, held on,
// does not also choose a picture; released and pressed again, it does.
TEST_F(TitleTest, EnterOrSpaceStartsAndHeldOnChoosesNothing)
{
    for (plat::Key key : {plat::Key::Enter, plat::Key::Space}) {
        game.scene = SceneTitle;
        game.focusShown = 0;
        Frames();
        Key(key, true);
        Frames();
        EXPECT_EQ(game.scene, SceneSelect) << int(key);
        Frames(3);
        EXPECT_EQ(game.scene, SceneSelect) << int(key);
        Key(key, false);
        Frames();
        Tap(key);
        EXPECT_EQ(game.scene, ScenePlay) << int(key);
        EXPECT_EQ(game.selectedPicture, 0) << int(key);
    }
}

// A mouse player never sees the focus frame: it is drawn only once a key
// of the keyboard's play is used, and any mouse motion takes it away.
TEST_F(TitleTest, TheFocusFrameShowsOnlyAfterAKeyUntilTheMouseMoves)
{
    const Point start = Centre(StartButtonRect);
    Click(start);
    Frames(2);
    ASSERT_EQ(game.scene, SceneSelect);
    EXPECT_EQ(FocusShown(), -1);
    for (const fake::Draw& d : fake::Presented().draws) EXPECT_FALSE(d.filled);

    // The first arrow shows the frame where it is, on the first picture.
    Tap(plat::Key::Right);
    EXPECT_EQ(FocusShown(), 0);
    Tap(plat::Key::Right);
    EXPECT_EQ(FocusShown(), 1);

    const Point clear{FrameRects[0].right + 5, 5};   // on no picture
    MoveCursor(clear.x, clear.y);
    Frames();
    EXPECT_EQ(FocusShown(), -1);
    Frames(3);
    EXPECT_EQ(FocusShown(), -1);
    // A press of the button without motion leaves it hidden too; the next
    // key brings it back where it was.
    Press(clear.x, clear.y);
    Frames();
    Release();
    Frames();
    EXPECT_EQ(FocusShown(), -1);
    Tap(plat::Key::Down);
    EXPECT_EQ(FocusShown(), 1);

    // Started by key, the selection shows the frame at once.
    game.scene = SceneTitle;
    game.focusShown = 0;
    game.focusPicture = 0;
    Frames();
    Tap(plat::Key::Space);
    Frames();
    EXPECT_EQ(game.scene, SceneSelect);
    EXPECT_EQ(FocusShown(), 0);
}

TEST_F(TitleTest, ArrowsMoveTheFocusOverTheTwoRowsAndStopAtTheEdges)
{
    const struct {
        int from;
        plat::Key arrow;
        int to;
    } cases[] = {
        {0, plat::Key::Right, 1}, {0, plat::Key::Down, 3},  {0, plat::Key::Left, 0},
        {0, plat::Key::Up, 0},    {1, plat::Key::Right, 2}, {2, plat::Key::Right, 2},
        {2, plat::Key::Down, 5},  {2, plat::Key::Up, 2},    {3, plat::Key::Left, 3},
        {3, plat::Key::Up, 0},    {4, plat::Key::Left, 3},  {4, plat::Key::Up, 1},
        {4, plat::Key::Down, 4},  {5, plat::Key::Right, 5}, {5, plat::Key::Down, 5},
        {5, plat::Key::Left, 4},
    };
    for (const auto& c : cases) {
        game.scene = SceneSelect;
        game.focusPicture = c.from;
        game.focusShown = 1;
        Frames();
        ASSERT_EQ(FocusShown(), c.from);
        // Held for three frames: one step.
        Key(c.arrow, true);
        Frames(3);
        Key(c.arrow, false);
        Frames();
        EXPECT_EQ(FocusShown(), c.to) << c.from << " arrow " << int(c.arrow);
        EXPECT_EQ(game.scene, SceneSelect);
    }
}

TEST_F(TitleTest, EnterOrSpaceChoosesTheFocusedPictureAsAClickDoes)
{
    const struct {
        plat::Key key;
        int picture;
    } cases[] = {{plat::Key::Enter, 4}, {plat::Key::Space, 2}, {plat::Key::Enter, 0}};
    for (const auto& c : cases) {
        game.scene = SceneSelect;
        game.focusPicture = c.picture;
        game.focusShown = 1;
        SetClock(7000 + c.picture);
        for (int32_t& cell : game.boards[c.picture].cells) cell = 0;
        Frames();
        Tap(c.key);
        EXPECT_EQ(game.scene, ScenePlay) << c.picture;
        EXPECT_EQ(game.selectedPicture, c.picture);
        EXPECT_EQ(game.startTime, 7000 + c.picture);
        std::array<int, 16> board = Board();
        std::sort(board.begin(), board.end());
        for (int i = 0; i < 16; i++) EXPECT_EQ(board[i], i) << "no board was dealt";
    }

    // With the frame hidden, Enter only shows it.
    game.scene = SceneSelect;
    game.focusPicture = 3;
    game.focusShown = 0;
    Frames();
    Tap(plat::Key::Enter);
    EXPECT_EQ(game.scene, SceneSelect);
    EXPECT_EQ(FocusShown(), 3);
    Tap(plat::Key::Enter);
    EXPECT_EQ(game.scene, ScenePlay);
    EXPECT_EQ(game.selectedPicture, 3);

    // A click wins over the frame, and the frame follows it.
    game.scene = SceneSelect;
    game.focusShown = 1;
    Frames();
    Click(Centre(PictureRects[5]));
    EXPECT_EQ(game.selectedPicture, 5);
    EXPECT_EQ(game.focusPicture, 5);
}

// A picture whose file is still on its way (a browser streams them after
// the title) leaves its frame empty and is chosen neither by a click nor
// by Enter, while the others are; once in, it is offered as any other.
TEST_F(TitleTest, APictureStillComingIsNotOffered)
{
    const int coming = 2;
    fake::SetImageComing(game.pictureImages[coming], true);
    game.scene = SceneSelect;
    Frames();
    const Rect& r = PictureRects[coming];
    EXPECT_NE(Pixel(r.left, r.top), fixture::TileColour(coming, 0));
    EXPECT_EQ(Pixel(PictureRects[1].left, PictureRects[1].top), fixture::TileColour(1, 0));

    Click(Centre(r));
    EXPECT_EQ(game.scene, SceneSelect);
    game.focusPicture = coming;
    game.focusShown = 1;
    Tap(plat::Key::Enter);
    EXPECT_EQ(game.scene, SceneSelect);
    Click(Centre(PictureRects[1]));
    EXPECT_EQ(game.scene, ScenePlay);
    EXPECT_EQ(game.selectedPicture, 1);

    fake::SetImageComing(game.pictureImages[coming], false);
    game.scene = SceneSelect;
    Frames();
    EXPECT_EQ(Pixel(r.left, r.top), fixture::TileColour(coming, 0));
    Click(Centre(r));
    EXPECT_EQ(game.scene, ScenePlay);
    EXPECT_EQ(game.selectedPicture, coming);
}
