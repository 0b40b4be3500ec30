// The fake platform keeps platform.h's promises, or the game's tests would
// pass or fail for the fake's sake.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/fake/fake_platform.h"
#include "tests/support/files.h"
#include "tests/support/hand.h"
#include "tests/support/png_writer.h"

namespace fs = std::filesystem;

namespace {

// A 20 x 10 screen, started in a folder of its own.
class FakeTest : public testing::Test {
protected:
    // The order matters: the old working folder is noted before leaving it, and Reset comes before
    // SetScreenMode because it wipes the size. Init comes last, as files do not load without it.
    void SetUp() override
    {
        dir_ = testfiles::MakeTempDir("palvo-fake");
        ASSERT_FALSE(dir_.empty());
        top_ = fs::current_path();
        fs::current_path(dir_);
        hand::Reset();
        plat::SetScreenMode(20, 10, 32, 60);
        ASSERT_EQ(plat::Init(), 0);
    }
    // Goes back to the old working folder before deleting the one the test ran in.
    void TearDown() override
    {
        plat::Shutdown();
        fs::current_path(top_);
        fs::remove_all(dir_);
    }
    static void Png(const char* path, const testpng::Image& image,
                    testpng::Kind kind = testpng::Kind::Rgba)
    {
        // A failed ASSERT returns from this helper alone; the test is marked as failed but runs
        // on.
        ASSERT_TRUE(testpng::Write(path, image, kind));
    }

    fs::path dir_, top_;
};

}  // namespace

// One row per kind of path: a real PNG, a regular file that is no PNG, a folder named like one,
// and nothing at all. The second loads as a sound but not as an image. The two 1 x 1 tiles fit the
// 3 x 2 picture, so the file alone decides whether the set loads.
TEST_F(FakeTest, OnlyRegularFilesLoad)
{
    Png("a.png", testpng::Filled(3, 2, 0x102030ff));
    fs::create_directory("dir.png");
    ASSERT_TRUE(testfiles::WriteBytes("text.png", {'n', 'o', 't'}));
    const struct {
        const char* path;
        bool image, sound;
    } cases[] = {
        {"a.png", true, true},   {"text.png", false, true}, {"dir.png", false, false},
        {"none.png", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plat::LoadImage(c.path) != plat::NoHandle, c.image) << c.path;
        plat::Handle tiles[2];
        EXPECT_EQ(plat::LoadTiledImage(c.path, 2, 2, 1, 1, 1, tiles), c.image ? 0 : -1) << c.path;
        EXPECT_EQ(plat::LoadSound(c.path, 3) != plat::NoHandle, c.sound) << c.path;
    }
}

TEST_F(FakeTest, SoundsPlayUntilStoppedOrEndedAndBadHandlesReadMinusOne)
{
    ASSERT_TRUE(testfiles::WriteBytes("m.mp3", {1, 2, 3}));
    // The picture is here to supply a valid handle of the wrong kind for the loop of bad handles
    // below.
    Png("a.png", testpng::Filled(1, 1, 0xff));
    const plat::Handle sound = plat::LoadSound("m.mp3", 3), image = plat::LoadImage("a.png");
    EXPECT_EQ(plat::IsSoundPlaying(sound), 0);
    plat::PlaySound(sound);
    EXPECT_EQ(plat::IsSoundPlaying(sound), 1);
    plat::StopSound(sound);
    EXPECT_EQ(plat::IsSoundPlaying(sound), 0);
    plat::PlaySound(sound);
    fake::FinishSound(sound);
    EXPECT_EQ(plat::IsSoundPlaying(sound), 0);
    // No handle, an image's handle and an index past the end of the table must all read as not a
    // sound.
    for (plat::Handle bad : {plat::NoHandle, image, 99}) EXPECT_EQ(plat::IsSoundPlaying(bad), -1) << bad;
    // Shutdown empties the table, so the handle that was good a moment ago is now out of range.
    plat::Shutdown();
    EXPECT_EQ(plat::IsSoundPlaying(sound), -1);
    ASSERT_EQ(plat::Init(), 0);
}

TEST_F(FakeTest, TilesAreCutRowByRowAndClippedAtTheEdges)
{
    // 10 x 7 in tiles of 4 x 4, three across: the right column is 2 wide,
    // the lower row 3 high.
    testpng::Image image = testpng::Filled(10, 7, 0);
    // Paints tile k in the colour k + 1, held in the blue byte of an RGBA value. Pixel (9, 6) gets
    // 9 / 4 + 3 * (6 / 4) + 1 = 6 and belongs to tile 5, the last. A tile cut from the wrong place
    // shows a wrong number.
    for (int y = 0; y < 7; y++)
        for (int x = 0; x < 10; x++) image.at(x, y) = uint32_t(x / 4 + 3 * (y / 4) + 1) << 8 | 0xff;
    Png("t.png", image);
    plat::Handle tiles[6];
    ASSERT_EQ(plat::LoadTiledImage("t.png", 6, 3, 2, 4, 4, tiles), 0);
    for (int k = 0; k < 6; k++) {
        plat::ClearScreen();
        plat::DrawImage(1, 1, tiles[k], false);
        plat::Flip();
        const fake::Draw& d = fake::Presented().draws.at(0);
        EXPECT_EQ(d.width, k % 3 == 2 ? 2 : 4) << k;
        EXPECT_EQ(d.height, k < 3 ? 4 : 3) << k;
        EXPECT_EQ(hand::PresentedPixel(1, 1), uint32_t(k + 1)) << k;
    }
    // A third row would start below the picture: the whole set fails.
    plat::Handle more[9];
    // Tiles 0 to 5 would fit, but tile 6 starts at y = 8 in a picture 7 high. The loop below
    // checks that the six good ones are not handed out either.
    EXPECT_EQ(plat::LoadTiledImage("t.png", 9, 3, 3, 4, 4, more), -1);
    for (plat::Handle h : more) EXPECT_EQ(h, plat::NoHandle);
}

TEST_F(FakeTest, PixelsComeFromTheTopmostDrawOfTheFrameShown)
{
    EXPECT_EQ(hand::PresentedPixel(0, 0), 0u) << "before the first Flip";
    testpng::Image halves = testpng::Filled(2, 1, 0x0000ffff);   // blue, then see-through
    // Red with alpha 0: a transparent draw must show the background here and an opaque one the
    // red, so the two cannot be confused.
    halves.at(1, 0) = 0xff000000;
    Png("alpha.png", halves);
    testpng::Image keyed = testpng::Filled(2, 1, 0x00ff00ff);   // green, then black
    keyed.at(1, 0) = 0x000000ff;
    // Written without an alpha channel, so a transparent draw falls back on black as the colour
    // key.
    Png("key.png", keyed, testpng::Kind::Rgb);
    const plat::Handle alpha = plat::LoadImage("alpha.png"), key = plat::LoadImage("key.png");

    plat::SetBackgroundColour(1, 2, 3);
    plat::ClearScreen();
    plat::DrawImage(0, 0, key, false);
    plat::DrawImage(2, 0, key, true);
    plat::DrawImage(4, 0, alpha, true);
    plat::DrawImage(6, 0, alpha, false);
    plat::DrawStretchedImage(0, 5, 8, 7, key, false);   // each pixel 4 wide
    plat::FillRectangle(10, 1, 13, 3, plat::MakeColour(9, 8, 7));
    plat::Flip();
    const struct {
        int x, y;
        uint32_t colour;
    } cases[] = {
        {0, 0, 0x00ff00}, {1, 0, 0x000000},   // opaque: black is black
        {2, 0, 0x00ff00}, {3, 0, 0x010203},   // transparent: black left out
        {4, 0, 0x0000ff}, {5, 0, 0x010203},   // transparent: alpha honoured
        {6, 0, 0x0000ff}, {7, 0, 0xff0000},   // opaque: alpha ignored
        {0, 5, 0x00ff00}, {3, 6, 0x00ff00},  {4, 5, 0x000000}, {7, 6, 0x000000},
        {8, 5, 0x010203}, {0, 7, 0x010203},   // the stretch's right and bottom are out
        {19, 9, 0x010203}, {20, 0, 0},       {0, -1, 0},
        {10, 1, 0x090807}, {12, 2, 0x090807}, {13, 1, 0x010203}, {10, 3, 0x010203},   // a fill
    };
    for (const auto& c : cases) EXPECT_EQ(hand::PresentedPixel(c.x, c.y), c.colour) << c.x << "," << c.y;

    // A clear in mid-frame wipes what came before it.
    plat::DrawImage(0, 0, key, false);
    plat::DrawText(0, 0, "x", 0);
    plat::SetBackgroundColour(4, 5, 6);
    plat::ClearScreen();
    plat::DrawImage(10, 0, alpha, false);
    plat::Flip();
    EXPECT_EQ(fake::Presented().draws.size(), 1u);
    EXPECT_TRUE(fake::Presented().texts.empty());
    // The green pixel drawn here before the clear is gone, and the second background colour shows.
    EXPECT_EQ(hand::PresentedPixel(0, 0), 0x040506u);
    EXPECT_EQ(hand::PresentedPixel(10, 0), 0x0000ffu);
    // The log keeps what the clear wiped.
    std::vector<fake::Op> ops;
    // Flips() already counts the Flip just made, so the frame it presented is one less.
    for (const fake::Call& call : fake::CallsOfFrame(fake::Flips() - 1)) ops.push_back(call.op);
    // The list starts after the previous Flip, which belongs to the frame before, and ends with
    // this frame's own.
    const std::vector<fake::Op> expected = {fake::Op::DrawImage, fake::Op::DrawText,
                                            fake::Op::SetBackgroundColour, fake::Op::ClearScreen,
                                            fake::Op::DrawImage, fake::Op::Flip};
    EXPECT_EQ(ops, expected);
}

TEST_F(FakeTest, InputWaitsForThePumpAndATapLastsUntilTheNext)
{
    // Press and release are both queued before any pump. Up to the pump all reads as untouched;
    // after it the button is up again, but the tap still reads as down: held 0 | tapped 1 = 1.
    hand::MoveCursor(-3, 900);
    hand::SetButtons(1);
    hand::SetButtons(0);
    hand::SetKey(plat::Key::Enter, true);
    hand::SetKey(plat::Key::Enter, false);
    int x = 0, y = 0;
    plat::GetCursorPosition(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(plat::GetMouseButtons(), 0);
    EXPECT_EQ(plat::IsKeyDown(plat::Key::Enter), 0);

    ASSERT_EQ(plat::PumpMessages(), 0);
    plat::GetCursorPosition(&x, &y);
    EXPECT_EQ(x, -3);   // not clamped
    EXPECT_EQ(y, 900);
    EXPECT_EQ(plat::GetMouseButtons(), 1);
    EXPECT_NE(plat::IsKeyDown(plat::Key::Enter), 0);
    EXPECT_EQ(plat::IsKeyDown(plat::Key::F1), 0);

    // Nothing new is queued, so this pump just forgets the taps, and both read as up.
    ASSERT_EQ(plat::PumpMessages(), 0);
    EXPECT_EQ(plat::GetMouseButtons(), 0);
    EXPECT_EQ(plat::IsKeyDown(plat::Key::Enter), 0);

    // Held across pumps until released.
    hand::SetButtons(1);
    ASSERT_EQ(plat::PumpMessages(), 0);
    // The second pump clears the tap, so the 1 read below comes from the held state alone.
    ASSERT_EQ(plat::PumpMessages(), 0);
    EXPECT_EQ(plat::GetMouseButtons(), 1);

    // M, the platform's own, turns the mute over at the pump, not before.
    fake::PressMuteKey();
    EXPECT_FALSE(plat::IsMusicMuted());
    ASSERT_EQ(plat::PumpMessages(), 0);
    EXPECT_TRUE(plat::IsMusicMuted());
    fake::PressMuteKey();
    ASSERT_EQ(plat::PumpMessages(), 0);
    EXPECT_FALSE(plat::IsMusicMuted());

    hand::RequestQuit();
    EXPECT_EQ(plat::PumpMessages(), -1);
    // The request was used up by the first pump; the second still returns -1 because the quit flag
    // stays set.
    EXPECT_EQ(plat::PumpMessages(), -1);
}
