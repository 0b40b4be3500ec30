// Each file of the asset table damaged in turn, one fixture folder per case:
// the game starts, plays through every scene with that one element absent
// (or clipped), shows every other element, and never crashes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "game/boards.h"
#include "game/frame.h"
#include "game/game_state.h"
#include "game/layout.h"
#include "tests/support/hand.h"
#include "tests/game/game_fixture.h"
#include "tests/reliability/support.h"
#include "tests/support/files.h"
#include "tests/support/png_writer.h"

namespace fs = std::filesystem;

namespace {

enum class Damage {
    Missing, Empty, Truncated, RandomBytes, Gif, Bmp, Jpeg, PngHeaderOnly, HugeHeader,
    TooSmall, ShortOfTiles,   // puzzle pictures only
    GarbageMp3, PngAsMp3,     // the music only
};

const char* DamageName(Damage d)
{
    switch (d) {
    case Damage::Missing: return "Missing";
    case Damage::Empty: return "Empty";
    case Damage::Truncated: return "Truncated";
    case Damage::RandomBytes: return "RandomBytes";
    case Damage::Gif: return "Gif";
    case Damage::Bmp: return "Bmp";
    case Damage::Jpeg: return "Jpeg";
    case Damage::PngHeaderOnly: return "PngHeaderOnly";
    case Damage::HugeHeader: return "HugeHeader";
    case Damage::TooSmall: return "TooSmall";
    case Damage::ShortOfTiles: return "ShortOfTiles";
    case Damage::GarbageMp3: return "GarbageMp3";
    case Damage::PngAsMp3: return "PngAsMp3";
    }
    return "?";
}

using Bytes = std::vector<uint8_t>;

// A well-formed small PNG whose header then claims width x height.
Bytes PngClaiming(uint32_t width, uint32_t height)
{
    return testpng::ClaimingSize(testpng::Encode(testpng::Filled(4, 4, 0x336699ff)), width, height);
}

Bytes RandomBytes(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    Bytes out(n);
    for (uint8_t& b : out) b = uint8_t(rng());
    return out;
}

// Tiny but complete files of other formats, as ImageMagick would write them.
const Bytes Gif1x1 = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xff, 0xff, 0xff,
                      0, 0, 0, 0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, 0x3b};

Bytes Bmp2x2()
{
    Bytes b(54 + 16, 0);
    b[0] = 'B', b[1] = 'M';
    b[2] = uint8_t(b.size());
    b[10] = 54;          // pixel data offset
    b[14] = 40;          // info header size
    b[18] = 2, b[22] = 2;
    b[26] = 1, b[28] = 24;
    b[34] = 16;          // image size
    for (size_t i = 54; i < b.size(); i++) b[i] = uint8_t(i * 37);
    return b;
}

// The start of a baseline JPEG (SOI, JFIF APP0, the start of a quantisation
// table) and then noise: a JPEG as far as any sniffer can tell.
Bytes JpegHead()
{
    Bytes b = {0xff, 0xd8, 0xff, 0xe0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0,
               0xff, 0xdb, 0, 67, 0};
    Bytes tail = RandomBytes(200, 7);
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

// MPEG-1 layer III frame headers with noise for audio data, behind an ID3
// tag: what a decoder must sift through in a corrupt download.
Bytes GarbageMp3()
{
    Bytes b = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0};
    std::mt19937 rng(11);
    for (int frame = 0; frame < 200; frame++) {
        const uint8_t header[4] = {0xff, 0xfb, 0x90, 0x64};
        b.insert(b.end(), header, header + 4);
        for (int i = 0; i < 413; i++) b.push_back(uint8_t(rng()));
    }
    return b;
}

void WriteFile(const fs::path& path, const Bytes& bytes)
{
    ASSERT_TRUE(testfiles::WriteBytes(path.string(), bytes)) << path;
}

// A puzzle picture of any size in the fixture's tile colours.
Bytes PuzzleOfSize(int picture, int width, int height)
{
    const BoardLayout& layout = LayoutOf(picture);
    testpng::Image image = testpng::Filled(width, height, 0);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            const int col = std::min(x / layout.cellWidth, 3), row = std::min(y / layout.cellHeight, 3);
            image.at(x, y) = fixture::TileColour(picture, col + 4 * row) << 8 | 0xff;
        }
    return testpng::Encode(image);
}

constexpr int Music = -2;   // `picture` of the music file
constexpr int Other = -1;   // `picture` of a single image

struct Case {
    std::string file;   // under sozai/
    int picture;        // 0-5 for a puzzle picture, else Other or Music
    Damage damage;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.file << " " << DamageName(c.damage);
}

std::vector<Case> AllCases()
{
    const Damage anyFile[] = {Damage::Missing, Damage::Empty, Damage::Truncated, Damage::RandomBytes};
    const Damage notPng[] = {Damage::Gif, Damage::Bmp, Damage::Jpeg, Damage::PngHeaderOnly,
                             Damage::HugeHeader};
    std::vector<Case> cases;
    std::vector<std::pair<std::string, int>> images;
    for (int p = 0; p < PictureCount; p++) images.push_back({"puzzle" + std::to_string(p + 1) + ".png", p});
    for (const char* f : {"start.png", "title.png", "select2.png", "hint.png", "frame01.png",
                          "frame02.png", "gameover1.png", "gameclear1.png"})
        images.push_back({f, Other});
    for (const auto& [file, picture] : images) {
        for (Damage d : anyFile) cases.push_back({file, picture, d});
        for (Damage d : notPng) cases.push_back({file, picture, d});
        if (picture >= 0) {
            cases.push_back({file, picture, Damage::TooSmall});
            cases.push_back({file, picture, Damage::ShortOfTiles});
        }
    }
    for (Damage d : anyFile) cases.push_back({"bgm.mp3", Music, d});
    cases.push_back({"bgm.mp3", Music, Damage::GarbageMp3});
    cases.push_back({"bgm.mp3", Music, Damage::PngAsMp3});
    return cases;
}

bool IsTileColourOf(int picture, uint32_t colour)
{
    for (int t = 0; t < 16; t++)
        if (colour == fixture::TileColour(picture, t)) return true;
    return false;
}

// A point of the screen where one file's picture shows in one scene.
struct Probe {
    const char* file;
    Scene scene;
    int x, y;
    uint32_t colour;
};
const Probe Probes[] = {
    {"title.png", SceneTitle, TitlePicturePos.x + 10, TitlePicturePos.y + 10, fixture::TitleColour},
    {"start.png", SceneTitle, StartButtonRect.left + 5, StartButtonRect.top + 5, fixture::StartColour},
    {"frame01.png", SceneSelect, FrameRects[0].left + 5, FrameRects[0].top + 5, fixture::PortraitFrameColour},
    {"frame02.png", SceneSelect, FrameRects[1].left + 5, FrameRects[1].top + 5, fixture::LandscapeFrameColour},
    {"select2.png", ScenePlay, SidePanelPos.x + 10, ScreenHeight / 2, fixture::PanelColour},
    {"hint.png", ScenePlay, Centre(HintButtonRect).x, Centre(HintButtonRect).y, fixture::HintColour},
    {"gameover1.png", SceneGameOver, Centre(ResultPictureRect).x, Centre(ResultPictureRect).y, fixture::GameOverColour},
    {"gameclear1.png", SceneGameClear, Centre(ResultPictureRect).x, Centre(ResultPictureRect).y, fixture::GameClearColour},
};

class BadAssetTest : public testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        reliability::CopyFixtureAssets(dir_, folder_.Top());
        hasMusic_ = fs::exists(fs::path(dir_) / "sozai" / "bgm.mp3");
    }

    void DamageFile(const Case& c);
    void Start() { ASSERT_EQ(folder_.Start(), 0); }
    // Input sent before a frame reaches the game through the pump.
    void Frames(int n = 1)
    {
        for (int i = 0; i < n; i++) {
            ASSERT_EQ(plat::PumpMessages(), 0);
            ASSERT_TRUE(RunFrame());
        }
    }
    void Click(Point at)
    {
        hand::MoveCursor(at.x, at.y);
        hand::SetButtons(1);
        Frames();
        hand::SetButtons(0);
    }
    void TapKey(plat::Key key)
    {
        hand::SetKey(key, true);
        Frames();
        hand::SetKey(key, false);
    }
    void ChoosePicture(int p)
    {
        ASSERT_EQ(game.scene, SceneSelect);
        Frames();   // the selection sees the button up before the click
        Click(Centre(PictureRects[p]));
        ASSERT_EQ(game.scene, ScenePlay);
        ASSERT_EQ(game.selectedPicture, p);
    }
    // In a frame just drawn by `scene`: every probe of that scene shows its
    // colour, except the damaged file's, which must not.
    void CheckProbes(Scene scene, const std::string& damaged)
    {
        for (const Probe& probe : Probes) {
            if (probe.scene != scene) continue;
            const uint32_t seen = hand::PresentedPixel(probe.x, probe.y);
            if (damaged == probe.file)
                EXPECT_NE(seen, probe.colour) << probe.file << " should be absent";
            else
                EXPECT_EQ(seen, probe.colour) << probe.file << " should show";
        }
    }

    fixture::GameFolder folder_{"bad-asset"};
    const std::string& dir_ = folder_.Path();
    bool hasMusic_ = false;
};

void BadAssetTest::DamageFile(const Case& c)
{
    const fs::path path = fs::path(dir_) / "sozai" / c.file;
    const Bytes original = testfiles::ReadBytes(path.string());
    const bool landscape = c.picture >= 0 && !IsPortrait(c.picture);
    switch (c.damage) {
    case Damage::Missing: fs::remove(path); break;
    case Damage::Empty: WriteFile(path, {}); break;
    case Damage::Truncated:
        if (original.empty()) GTEST_SKIP() << "no music to truncate in this checkout";
        WriteFile(path, Bytes(original.begin(), original.begin() + long(original.size() / 2)));
        break;
    case Damage::RandomBytes: WriteFile(path, RandomBytes(4096, 3)); break;
    case Damage::Gif: WriteFile(path, Gif1x1); break;
    case Damage::Bmp: WriteFile(path, Bmp2x2()); break;
    case Damage::Jpeg: WriteFile(path, JpegHead()); break;
    case Damage::PngHeaderOnly: WriteFile(path, Bytes(original.begin(), original.begin() + 33)); break;
    case Damage::HugeHeader: WriteFile(path, PngClaiming(100000, 100000)); break;
    // One tile too few across (portrait) or down (landscape): the last
    // column's or row's top-left corner lies outside.
    case Damage::TooSmall:
        WriteFile(path, landscape ? PuzzleOfSize(c.picture, 560, 290) : PuzzleOfSize(c.picture, 290, 560));
        break;
    // Half of the last column (portrait) or row (landscape) is missing.
    case Damage::ShortOfTiles:
        WriteFile(path, landscape ? PuzzleOfSize(c.picture, 500, 350) : PuzzleOfSize(c.picture, 350, 500));
        break;
    case Damage::GarbageMp3: WriteFile(path, GarbageMp3()); break;
    case Damage::PngAsMp3: WriteFile(path, testpng::Encode(testpng::Filled(8, 8, 0xff0000ff))); break;
    }
}

TEST_P(BadAssetTest, GameRunsWithThatElementAbsent)
{
    const Case& c = GetParam();
    DamageFile(c);
    if (IsSkipped() || HasFatalFailure()) return;
    Start();
    if (HasFatalFailure()) return;

    // Only the damaged file's handles are missing.
    const bool wholeSetFails = c.damage != Damage::ShortOfTiles;
    const bool pictureFails = c.damage != Damage::TooSmall && c.damage != Damage::ShortOfTiles;
    for (int p = 0; p < PictureCount; p++) {
        for (int t = 0; t < 16; t++)
            EXPECT_EQ(game.tileImages[p][t] < 0, p == c.picture && wholeSetFails) << p << "/" << t;
        EXPECT_EQ(game.pictureImages[p] < 0, p == c.picture && pictureFails) << p;
    }
    const std::pair<const char*, plat::Handle> singles[] = {
        {"start.png", game.startButtonImage}, {"title.png", game.titleImage},
        {"select2.png", game.sidePanelImage}, {"hint.png", game.hintButtonImage},
        {"frame01.png", game.portraitFrameImage}, {"frame02.png", game.landscapeFrameImage},
        {"gameover1.png", game.gameOverImage}, {"gameclear1.png", game.gameClearImage},
    };
    for (const auto& [file, handle] : singles) EXPECT_EQ(handle < 0, c.file == file) << file;
    if (c.picture == Music && (c.damage == Damage::Missing || c.damage == Damage::Empty)) {
        EXPECT_LT(game.bgmSound, 0);
    } else if (c.picture != Music && hasMusic_) {
        EXPECT_GE(game.bgmSound, 0);
    }

    // Title, then the selection.
    Frames();
    CheckProbes(SceneTitle, c.file);
    Click(Centre(StartButtonRect));
    ASSERT_EQ(game.scene, SceneSelect);
    Frames();
    CheckProbes(SceneSelect, c.file);
    for (int p = 0; p < PictureCount; p++) {
        const Point at = Centre(PictureRects[p]);
        const uint32_t centre = hand::PresentedPixel(at.x, at.y);
        EXPECT_EQ(IsTileColourOf(p, centre), !(p == c.picture && pictureFails)) << "picture " << p;
    }

    // A game on the damaged picture (or on picture 1): its board as drawn.
    const int picture = c.picture >= 0 ? c.picture : 1;
    ASSERT_NO_FATAL_FAILURE(ChoosePicture(picture));
    Frames();
    CheckProbes(ScenePlay, c.file);
    const BoardLayout& layout = LayoutOf(picture);
    for (int cell = 0; cell < 16; cell++) {
        const Point o = CellOrigin(layout, cell);
        const int x = o.x + layout.cellWidth / 2, y = o.y + layout.cellHeight / 2;
        const int tile = game.boards[picture].cells[cell];
        // Clipping takes the centre of the last column's (portrait) or last
        // row's (landscape) tiles; the rest of the picture is whole.
        bool shown = tile != BlankTile;
        if (picture == c.picture && wholeSetFails) shown = false;
        if (picture == c.picture && c.damage == Damage::ShortOfTiles)
            shown = shown && (IsPortrait(picture) ? tile % 4 != 3 : tile / 4 != 3);
        const uint32_t seen = hand::PresentedPixel(x, y);
        EXPECT_EQ(seen == fixture::TileColour(picture, tile), shown) << "cell " << cell;
    }

    // Presses over the board, the hint held, and a little real time so the
    // audio thread decodes what it was given.
    for (int i = 0; i < 16; i++) {
        const Point o = CellOrigin(layout, i);
        hand::MoveCursor(o.x + 5, o.y + 5);
        hand::SetButtons(1);
        Frames();
    }
    hand::MoveCursor(Centre(HintButtonRect).x, Centre(HintButtonRect).y);
    Frames(3);
    hand::SetButtons(0);
    if (c.picture == Music) {
        for (int i = 0; i < 20; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
            Frames();
        }
    }
    game.scene = ScenePlay;   // should the presses have solved it

    // Each way out of a game, and back to the selection.
    TapKey(plat::Key::F5);
    ASSERT_EQ(game.scene, SceneGameClear);
    Frames();
    CheckProbes(SceneGameClear, c.file);
    TapKey(plat::Key::Enter);
    ASSERT_EQ(game.scene, SceneSelect);
    ASSERT_NO_FATAL_FAILURE(ChoosePicture(picture));
    TapKey(plat::Key::F6);
    ASSERT_EQ(game.scene, SceneGameOver);
    Frames();
    CheckProbes(SceneGameOver, c.file);
    TapKey(plat::Key::Enter);
    ASSERT_NO_FATAL_FAILURE(ChoosePicture(picture));
    // The real clock runs on: the game is made to have started long ago.
    game.startTime = plat::GetMilliseconds() - 241000;
    Frames();
    EXPECT_EQ(game.scene, SceneGameOver);
    Frames(5);
}

INSTANTIATE_TEST_SUITE_P(EveryFile, BadAssetTest, testing::ValuesIn(AllCases()),
                         [](const testing::TestParamInfo<Case>& info) {
                             std::string name = info.param.file;
                             for (char& ch : name)
                                 if (ch == '.') ch = '_';
                             return name + "_" + DamageName(info.param.damage);
                         });

// A header claiming 100 000 x 100 000 pixels (40 GB decoded) must be turned
// away before anything that size is allocated; so must the same lie told by
// an image that the game has already loaded under another name.
TEST(HugeImageTest, RefusedWithoutAllocatingItsClaimedSize)
{
    fixture::GameFolder folder("huge");
    reliability::CopyFixtureAssets(folder.Path(), folder.Top());
    ASSERT_EQ(folder.Start(), 0);

    struct Claim { uint32_t w, h; };
    const Claim claims[] = {{100000, 100000}, {100000, 1}, {1, 100000}, {0x7fffffff, 0x7fffffff},
                            {0xffffffff, 0xffffffff}, {20000, 20000}};
    for (const Claim& claim : claims) {
        const std::string file = "huge-" + std::to_string(claim.w) + "x" + std::to_string(claim.h) + ".png";
        WriteFile(file, PngClaiming(claim.w, claim.h));
        ASSERT_TRUE(procmem::ResetPeak());
        const int64_t before = procmem::PeakKiB();
        EXPECT_EQ(plat::LoadImage(file.c_str()), plat::NoHandle) << file;
        plat::Handle tiles[16];
        EXPECT_EQ(plat::LoadTiledImage(file.c_str(), 16, 4, 4, PortraitLayout.cellWidth,
                                       PortraitLayout.cellHeight, tiles), -1) << file;
        for (plat::Handle h : tiles) EXPECT_EQ(h, plat::NoHandle);
        EXPECT_LT(procmem::PeakKiB() - before, 16 * 1024) << file;
    }
}

}  // namespace
