/*
 * Builds images whose flat colours identify each tile, starts the game on them in a temporary
 * folder, and turns presented pixels back into tile numbers. A suite writes the assets before it
 * starts its one session, and SetUp then resets the global game state and the hand between tests.
 * Input helpers set the hand and pump messages at once, but the game acts on the input only when
 * Frames runs. GameFolder changes the working folder of the whole process, so its destructor has
 * to restore it.
 */
#include "tests/game/game_fixture.h"


#include <filesystem>

#include "tests/support/files.h"
#include "tests/support/png_writer.h"

namespace fs = std::filesystem;

namespace fixture {

uint32_t TileColour(int picture, int tile)
{
    // Each sum has to fit in a byte or it would spill into the next colour: at tile 15 of picture
    // 5 they reach 220, 171 and 235. Picture 1, tile 2 gives 64, 51, 118, or 0x403376.
    return uint32_t(40 + 12 * tile) << 16 | uint32_t(21 + 30 * picture) << 8 | uint32_t(100 + 9 * tile);
}

namespace {

void WriteSolid(const fs::path& path, int w, int h, uint32_t rgb)
{
    // A failed assertion returns from this helper only, so WriteAssets goes on to the next image.
    ASSERT_TRUE(testpng::Write(path.string(), testpng::Filled(w, h, rgb << 8 | 0xff)));
}

// An image exactly the size of the place it is drawn at.
void WriteSolid(const fs::path& path, const Rect& place, uint32_t rgb)
{
    WriteSolid(path, place.right - place.left, place.bottom - place.top, rgb);
}

}  // namespace

void WriteAssets(const std::string& dir, const std::string& repoTop)
{
    fs::path sozai = fs::path(dir) / "sozai";
    fs::create_directories(sozai);
    for (int p = 0; p < PictureCount; p++) {
        const BoardLayout& layout = LayoutOf(p);
        testpng::Image image = testpng::Filled(4 * layout.cellWidth, 4 * layout.cellHeight, 0);
        for (int y = 0; y < image.height; y++)
            for (int x = 0; x < image.width; x++) {
                // With cells of 100 x 140, pixel (250, 150) is column 2, row 1, so tile 6.
                int tile = x / layout.cellWidth + 4 * (y / layout.cellHeight);
                image.at(x, y) = TileColour(p, tile) << 8 | 0xff;
            }
        ASSERT_TRUE(testpng::Write((sozai / ("puzzle" + std::to_string(p + 1) + ".png")).string(), image));
    }
    WriteSolid(sozai / "title.png", 600, 250, TitleColour);
    WriteSolid(sozai / "start.png", StartButtonRect, StartColour);
    WriteSolid(sozai / "select2.png", {SidePanelPos.x, SidePanelPos.y, ScreenWidth, ScreenHeight}, PanelColour);
    WriteSolid(sozai / "hint.png", HintButtonRect, HintColour);
    WriteSolid(sozai / "frame01.png", FrameRects[0], PortraitFrameColour);
    WriteSolid(sozai / "frame02.png", FrameRects[1], LandscapeFrameColour);
    WriteSolid(sozai / "gameover1.png", ResultPictureRect, GameOverColour);
    WriteSolid(sozai / "gameclear1.png", ResultPictureRect, GameClearColour);
    fs::path music = fs::path(repoTop) / "sozai" / "bgm.mp3";
    // Without the file the game has no music and the music test skips. copy_file throws if the
    // target exists, so dir must not already hold a copy.
    if (fs::exists(music)) fs::copy_file(music, sozai / "bgm.mp3");
}

std::array<int, 16> DrawnBoard(int picture)
{
    const BoardLayout& layout = LayoutOf(picture);
    std::array<int, 16> board;
    for (int cell = 0; cell < 16; cell++) {
        const Point o = CellOrigin(layout, cell);
        uint32_t colour =
            hand::PresentedPixel(o.x + layout.cellWidth / 2, o.y + layout.cellHeight / 2);
        // The loop below overwrites this for tiles 0 to 14. Tile 15 is left out of it, so the
        // gap's own piece, if drawn, reads as -1 and not as an empty cell.
        board[cell] = ((colour >> 8) & 1) ? -1 : 15;   // even green: background
        for (int t = 0; t < 15; t++)
            if (colour == TileColour(picture, t)) board[cell] = t;
    }
    return board;
}

}  // namespace fixture

namespace fixture {

GameFolder::GameFolder(const std::string& name) : top_(fs::current_path().string())
{
    path_ = testfiles::MakeTempDir("palvo-" + name);
    EXPECT_FALSE(path_.empty()) << "cannot make a folder for " << name;
}

GameFolder::~GameFolder()
{
    // The game ends while its folder still exists, and the process leaves the folder before it is
    // removed. The error code keeps a failed removal from throwing out of the destructor.
    if (started_) EndGame();
    fs::current_path(top_);
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
}

int GameFolder::Start()
{
    fs::current_path(path_);
    game = GameState{};
    hand::Reset();
    const int result = StartGame();
    started_ = result == 0;
    return result;
}

}  // namespace fixture

fixture::GameFolder* GameTest::folder_ = nullptr;

void GameTest::SetUpTestSuite()
{
    folder_ = new fixture::GameFolder("game");
    fixture::WriteAssets(folder_->Path(), folder_->Top());
    ASSERT_EQ(folder_->Start(), 0);
}

void GameTest::TearDownTestSuite()
{
    delete folder_;
    folder_ = nullptr;
}

void GameTest::SetUp()
{
    // A test that closed the window ends the session: start another.
    if (plat::PumpMessages() != 0) {
        // The working folder is still the game's, so the assets written for the suite serve the
        // new session too.
        EndGame();
        game = GameState{};
        hand::Reset();
        ASSERT_EQ(StartGame(), 0);
    }
    // Everything the game may have changed, back to how StartGame left it;
    // the loaded assets stay.
    plat::StopSound(game.bgmSound);
    // An asset handle added to GameState has to be copied here as well, or it is lost before the
    // first test runs.
    GameState fresh{};
    std::copy(&game.tileImages[0][0], &game.tileImages[0][0] + PictureCount * CellCount,
              &fresh.tileImages[0][0]);
    std::copy(game.pictureImages, game.pictureImages + PictureCount, fresh.pictureImages);
    fresh.titleImage = game.titleImage;
    fresh.startButtonImage = game.startButtonImage;
    fresh.sidePanelImage = game.sidePanelImage;
    fresh.hintButtonImage = game.hintButtonImage;
    fresh.portraitFrameImage = game.portraitFrameImage;
    fresh.landscapeFrameImage = game.landscapeFrameImage;
    fresh.gameOverImage = game.gameOverImage;
    fresh.gameClearImage = game.gameClearImage;
    fresh.bgmSound = game.bgmSound;
    fresh.scene = SceneTitle;
    game = fresh;
    plat::SetBackgroundColour(0, 0, 0);
    plat::SetFontSize(16);
    hand::SetButtons(0);
    for (plat::Key key : AllKeys) hand::SetKey(key, false);
    // This also pumps, which is how the released buttons and keys above get taken; it has to come
    // after them.
    MoveCursor(0, 0);
    SetClock(0);
}

void GameTest::Frames(int n)
{
    for (int i = 0; i < n; i++) ASSERT_TRUE(RunFrame());
}

// Input goes in through the hand, taken by the platform's own pump as if it
// had arrived before the next frame.
void GameTest::MoveCursor(int x, int y)
{
    hand::MoveCursor(x, y);
    ASSERT_EQ(plat::PumpMessages(), 0);
}

void GameTest::Press(int x, int y)
{
    // The button stays down until Release, so several presses in a row make a drag across cells.
    hand::MoveCursor(x, y);
    hand::SetButtons(1);
    ASSERT_EQ(plat::PumpMessages(), 0);
}

void GameTest::Release()
{
    hand::SetButtons(0);
    ASSERT_EQ(plat::PumpMessages(), 0);
}

void GameTest::Key(plat::Key key, bool down)
{
    hand::SetKey(key, down);
    ASSERT_EQ(plat::PumpMessages(), 0);
}

void GameTest::Tap(plat::Key key)
{
    Key(key, true);
    Frames();
    Key(key, false);
    // The frame with the key up lets the next Tap count as a new press, and draws the new scene if
    // the first frame changed it.
    Frames();
}

void GameTest::SetClock(int32_t ms)
{
    hand::SetMilliseconds(ms);
}

void GameTest::ChoosePicture(int picture)
{
    const Point centre = Centre(PictureRects[picture]);
    game.scene = SceneSelect;
    Press(centre.x, centre.y);
    Frames();
    // Still held, the press would move a tile in the first play frame.
    Release();
    ASSERT_EQ(game.scene, ScenePlay);
    ASSERT_EQ(game.selectedPicture, picture);
}

void GameTest::CellCentre(int cell, int* x, int* y) const
{
    const BoardLayout& layout = LayoutOf(game.selectedPicture);
    const Point origin = CellOrigin(layout, cell);
    *x = origin.x + layout.cellWidth / 2;
    *y = origin.y + layout.cellHeight / 2;
}

uint32_t GameTest::Pixel(int x, int y) const
{
    return hand::PresentedPixel(x, y);
}

std::array<int, 16> GameTest::DrawnBoard() const
{
    return fixture::DrawnBoard(game.selectedPicture);
}

std::array<int, 16> GameTest::Board() const
{
    std::array<int, 16> board;
    for (int i = 0; i < 16; i++) board[i] = game.boards[game.selectedPicture].cells[i];
    return board;
}
