// Runs the real game, frame by frame, on whichever platform the binary
// links (the fake of tests/fake/, or the real one with its hand in
// tests/support/sdl_hand.cpp), with input sent through the test's hand and
// taken by the platform's own pump, on colour-coded fixture assets whose
// pixels tell the tests what was drawn where.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "game/boards.h"
#include "game/frame.h"
#include "game/game_state.h"
#include "game/layout.h"
#include "tests/support/hand.h"

constexpr Point Centre(const Rect& r)
{
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Every key the game reads.
constexpr plat::Key AllKeys[] = {
    plat::Key::Escape, plat::Key::F1, plat::Key::F5, plat::Key::F6, plat::Key::Enter, plat::Key::Space,
    plat::Key::Left, plat::Key::Right, plat::Key::Up, plat::Key::Down, plat::Key::H,
};

namespace fixture {

// Colours (0xRRGGBB) of the fixture images. Tile colours have an odd green
// component, which the cycling background (green in steps of 2) never has.
uint32_t TileColour(int picture, int tile);
constexpr uint32_t TitleColour = 0x2040a1;
constexpr uint32_t StartColour = 0x40a041;
constexpr uint32_t PanelColour = 0x303031;
constexpr uint32_t HintColour = 0xa0a021;
constexpr uint32_t PortraitFrameColour = 0x805011;
constexpr uint32_t LandscapeFrameColour = 0x508011;
constexpr uint32_t GameOverColour = 0x901011;
constexpr uint32_t GameClearColour = 0x109011;

// The board of picture p as last presented, read back from the fixture
// colours: tile number per cell, 15 where nothing of the picture was drawn,
// -1 where the colour fits no tile.
std::array<int, 16> DrawnBoard(int picture);

// Writes a complete sozai/ folder into dir; the music is the repository's
// own when it has one, since no fixture can be smaller and still be MP3.
void WriteAssets(const std::string& dir, const std::string& repoTop);

// A folder of its own under /tmp for a game's assets, and the game started
// with the working folder there. Going out of scope ends the game
// (if started), goes back to the folder it came from and removes its own.
class GameFolder {
public:
    explicit GameFolder(const std::string& name);   // /tmp/palvo-NAME-XXXXXX
    ~GameFolder();
    GameFolder(const GameFolder&) = delete;
    GameFolder& operator=(const GameFolder&) = delete;
    const std::string& Path() const { return path_; }
    const std::string& Top() const { return top_; }   // the working folder before
    // A fresh GameState, the hand reset and StartGame() in this folder; its
    // result.
    int Start();

private:
    std::string top_, path_;
    bool started_ = false;
};

}  // namespace fixture

// One game session serves every test of a suite, since starting and
// stopping the platform costs more than most tests; each test begins at the
// title with a fresh state, nothing held and the clock at 0.
class GameTest : public testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    // Runs n frames; each must let the loop go on.
    void Frames(int n = 1);
    void MoveCursor(int x, int y);
    void Press(int x, int y);
    void Release();
    void Key(plat::Key key, bool down);
    // Pressed for a frame, then released for one: what a frame shows
    // after one press.
    void Tap(plat::Key key);
    void SetClock(int32_t ms);

    // From the selection screen: a click on picture p's centre, released
    // before the first play frame.
    void ChoosePicture(int picture);
    // The centre of a cell of the selected picture's board.
    void CellCentre(int cell, int* x, int* y) const;

    uint32_t Pixel(int x, int y) const;
    // The board as drawn: tile number per cell from the pixels, 15 where
    // nothing of the picture was drawn, -1 where the colour fits no tile.
    std::array<int, 16> DrawnBoard() const;
    std::array<int, 16> Board() const;

    static fixture::GameFolder* folder_;
};
