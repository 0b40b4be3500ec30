// Image loading and drawing, read back from the presented frame.
#include <algorithm>
#include <functional>
#include <set>

#include "platform/internal.h"
#include "tests/platform/support.h"
#include "tests/support/inflate_count.h"

using namespace palvo_test;
using hand::PresentedPixel;

namespace {

// Written as 0xRRGGBB with the top byte zero, the form PresentedPixel's results are compared in;
// the blue byte 0xC8 is 200. It has to match the colour set in SetUp, because the tests take a
// pixel of this value as one nothing was drawn on.
constexpr uint32_t Background = 0x0000C8;  // (0, 0, 200): no fixture uses it

// Drops the alpha byte, so that a fixture's ARGB value can be compared with a presented pixel.
uint32_t Rgb(uint32_t argb) { return argb & 0xFFFFFF; }

// Distinct opaque colour per source pixel, never black, never the background.
uint32_t Coded(int x, int y) { return 0xFF000000u | uint32_t(10 + 20 * x) << 16 | uint32_t(10 + 20 * y) << 8 | 0x11; }

// Row by row from the top, so pixel (x, y) lands at index y * w + x. Keep both sides at 13 or
// less: Coded(12, 0) has red 250, but a coordinate of 13 gives 270, which no longer fits its byte
// and spills into the next one.
std::vector<uint32_t> CodedPixels(int w, int h) {
    std::vector<uint32_t> px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px.push_back(Coded(x, y));
    return px;
}

class ImageTest : public PlatformTest {
protected:
    // The base set-up runs first. The colour given here must stay equal to Background.
    void SetUp() override {
        PlatformTest::SetUp();
        plat::SetBackgroundColour(0, 0, 200);
    }
    // Writes the fixture into the test's folder and loads it through the platform. The write is
    // checked with EXPECT because gtest's ASSERT macros need a function returning void; a failed
    // write is therefore recorded and the load still tried, and callers check the handle
    // themselves.
    plat::Handle Load(const std::string& name, int w, int h, const std::vector<uint32_t>& px,
                      PngKind kind) {
        const std::string path = dir.File(name);
        EXPECT_TRUE(WritePng(path, w, h, px, kind));
        return plat::LoadImage(path.c_str());
    }
    // The ASSERT leaves this helper at the first wrong pixel, so a bad frame gives one message
    // instead of one per pixel. It does not end the calling test.
    void ExpectScreenIsBackground() {
        for (int y = 0; y < ScreenHeight; ++y)
            for (int x = 0; x < ScreenWidth; ++x)
                ASSERT_EQ(PresentedPixel(x, y), Background) << x << "," << y;
    }
};

TEST_F(ImageTest, StretchedDrawIsExactNearestNeighbourWithExclusiveEdges) {
    const plat::Handle img = Load("coded.png", 3, 2, CodedPixels(3, 2), PngKind::Rgb);
    ASSERT_GE(img, 0);
    struct Case { int left, top, right, bottom; };
    // Whole-number scales of 2, 3 and 1: the first rectangle is 6 x 4 for a 3 x 2 picture, so each
    // source pixel becomes a 2 x 2 block. Only with such scales is the expected source pixel a
    // plain division.
    for (Case c : {Case{10, 20, 16, 24}, Case{100, 100, 109, 106}, Case{0, 0, 3, 2}}) {
        Frame([&] { plat::DrawStretchedImage(c.left, c.top, c.right, c.bottom, img, true); });
        const int sx = (c.right - c.left) / 3, sy = (c.bottom - c.top) / 2;
        // The scan takes in a border one pixel wide around the rectangle. For the first case x
        // runs from 9 to 16, and both of those must still be background.
        for (int y = c.top - 1; y <= c.bottom; ++y)
            for (int x = c.left - 1; x <= c.right; ++x) {
                const bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                // For example, x = 13 in the first case gives (13 - 10) / 2 = 1, the middle source
                // column.
                const uint32_t want = inside ? Rgb(Coded((x - c.left) / sx, (y - c.top) / sy)) : Background;
                // The third rectangle touches the screen's corner, so its border includes x = -1
                // and y = -1, which are not on the screen.
                if (x < 0 || y < 0) continue;
                ASSERT_EQ(PresentedPixel(x, y), want) << "rect " << c.left << "," << c.top << " at " << x << "," << y;
            }
    }
}

// A fill covers what lies below it, opaque, right and bottom exclusive; an
// empty or inverted one draws nothing.
TEST_F(ImageTest, FillsAreOpaqueWithExclusiveEdges) {
    const plat::Handle img = Load("coded.png", 3, 2, CodedPixels(3, 2), PngKind::Rgba);
    ASSERT_GE(img, 0);
    Frame([&] {
        plat::DrawStretchedImage(10, 10, 40, 30, img, true);
        // Drawn after the picture, and reaching from x = 20 to 49 while the picture ends at 39, so
        // the fill is tested over both picture and background.
        plat::FillRectangle(20, 15, 50, 18, plat::MakeColour(255, 255, 255));
        plat::FillRectangle(60, 60, 60, 70, plat::MakeColour(1, 2, 3));
        // Inverted: right is 70 and left is 80. The scan from 55 to 94 below also covers the area
        // it would fill if its edges were swapped.
        plat::FillRectangle(80, 80, 70, 90, plat::MakeColour(1, 2, 3));
    });
    for (int y = 5; y < 35; ++y)
        for (int x = 5; x < 55; ++x) {
            const bool filled = x >= 20 && x < 50 && y >= 15 && y < 18;
            const bool image = x >= 10 && x < 40 && y >= 10 && y < 30;
            // The fill is tested first because it lies on top; the picture's 30 x 20 area gives 10
            // x 10 screen pixels per source pixel.
            const uint32_t want = filled ? 0xFFFFFF : image ? Rgb(Coded((x - 10) / 10, (y - 10) / 10)) : Background;
            ASSERT_EQ(PresentedPixel(x, y), want) << x << "," << y;
        }
    for (int y = 55; y < 95; ++y)
        for (int x = 55; x < 95; ++x) ASSERT_EQ(PresentedPixel(x, y), Background) << x << "," << y;
}

TEST_F(ImageTest, UnevenStretchOnlyRepeatsSourcePixelsInOrder) {
    const plat::Handle img = Load("coded.png", 3, 2, CodedPixels(3, 2), PngKind::Rgb);
    ASSERT_GE(img, 0);
    Frame([&] { plat::DrawStretchedImage(50, 60, 57, 65, img, false); });  // 7 x 5 from 3 x 2
    std::set<uint32_t> seen;
    for (int y = 60; y < 65; ++y) {
        int lastColumn = 0;
        for (int x = 50; x < 57; ++x) {
            const uint32_t p = PresentedPixel(x, y);
            // Undoes Coded: red 50 gives (50 - 10) / 20 = 2. A mixed colour is rounded down here,
            // so red 40 gives column 1, whose true red is 30, and the comparison below fails.
            const int column = int((p >> 16) - 10) / 20, row = int(((p >> 8) & 0xFF) - 10) / 20;
            ASSERT_EQ(p, Rgb(Coded(column, row))) << "blended pixel at " << x << "," << y;
            // How the 7 screen columns are shared among 3 source columns is left open; they only
            // may not run backwards within a row.
            EXPECT_GE(column, lastColumn);
            lastColumn = column;
            seen.insert(p);
        }
    }
    EXPECT_EQ(seen.size(), 6u);  // every source pixel shows
    EXPECT_EQ(PresentedPixel(57, 62), Background);
    EXPECT_EQ(PresentedPixel(53, 65), Background);
}

TEST_F(ImageTest, TransparencyFollowsTheImagesOwnAlphaOrKeysExactBlack) {
    const uint32_t black = 0xFF000000, nearBlack = 0xFF010101, red = 0xFFFF0000;
    struct Case {
        const char* what;
        PngKind kind;
        uint32_t pixel;    // the one pixel under test, beside an opaque red one
        bool transparent;  // draw flag
        uint32_t want;
    };
    const Case cases[] = {
        {"alpha 0 is left out", PngKind::Rgba, 0x00123456, true, Background},
        {"opaque alpha black is drawn", PngKind::Rgba, black, true, 0x000000},
        {"opaque draw ignores alpha", PngKind::Rgba, 0x00123456, false, 0x123456},
        {"black keyed without alpha", PngKind::Rgb, black, true, Background},
        {"near-black not keyed", PngKind::Rgb, nearBlack, true, 0x010101},
        {"opaque draw keeps black", PngKind::Rgb, black, false, 0x000000},
        {"palette black keyed", PngKind::Palette, black, true, Background},
        {"palette nearest-to-black not keyed", PngKind::Palette, nearBlack, true, 0x010101},
        {"opaque palette keeps black", PngKind::Palette, black, false, 0x000000},
    };
    int n = 0;
    for (const Case& c : cases) {
        const plat::Handle img = Load(std::string("t") + std::to_string(n++) + ".png", 2, 1, {c.pixel, red}, c.kind);
        ASSERT_GE(img, 0) << c.what;
        Frame([&] { plat::DrawImage(30, 40, img, c.transparent); });
        EXPECT_EQ(PresentedPixel(30, 40), c.want) << c.what;
        EXPECT_EQ(PresentedPixel(31, 40), 0xFF0000u) << c.what;
    }
}

TEST_F(ImageTest, FixturesAreOfTheKindTheyClaim) {
    // Guards the test above: a writer that silently made RGB would hide the
    // palette-index keying fault.
    struct Case { PngKind kind; uint8_t colourType; };
    for (Case c : {Case{PngKind::Palette, 3}, Case{PngKind::Rgb, 2}, Case{PngKind::Rgba, 6}}) {
        const std::string path = dir.File("kind.png");
        ASSERT_TRUE(WritePng(path, 2, 1, {0xFF010101, 0xFFFF0000}, c.kind));
        const std::vector<uint8_t> bytes = ReadBytes(path);
        // Byte 25 follows the 8-byte signature, the chunk's length and type (8), width and height
        // (8) and the bit depth (1).
        ASSERT_GT(bytes.size(), 25u);
        EXPECT_EQ(bytes[25], c.colourType);   // IHDR's colour type
    }
}

TEST_F(ImageTest, HalfAlphaBlendsWithWhatIsBelow) {
    const plat::Handle img = Load("half.png", 1, 1, {0x80FF0000}, PngKind::Rgba);
    ASSERT_GE(img, 0);
    Frame([&] { plat::DrawImage(5, 5, img, true); });
    const uint32_t p = PresentedPixel(5, 5);
    // Alpha 0x80 is 128 of 255: red comes to 255 * 128 / 255 = 128, and the background's blue to
    // 200 * 127 / 255, about 100. The margin of 2 allows for rounding.
    EXPECT_NEAR(int(p >> 16), 128, 2);
    EXPECT_NEAR(int(p & 0xFF), 100, 2);
}

TEST_F(ImageTest, InvalidHandlesDrawNothing) {
    const plat::Handle missing = plat::LoadImage(dir.File("missing.png").c_str());
    EXPECT_EQ(missing, plat::NoHandle);
    // White, so that any stray draw of it would stand out against the background.
    const plat::Handle real = Load("real.png", 1, 1, {0xFFFFFFFF}, PngKind::Rgb);
    ASSERT_GE(real, 0);
    Frame([&] {
        for (plat::Handle h : {missing, plat::Handle{-7}, plat::Handle{real + 1}, plat::Handle{1000000}}) {
            plat::DrawImage(0, 0, h, true);
            plat::DrawImage(10, 10, h, false);
            plat::DrawStretchedImage(0, 0, ScreenWidth, ScreenHeight, h, true);
        }
        // Empty or inverted rectangles draw nothing either.
        plat::DrawStretchedImage(20, 20, 20, 30, real, true);
        plat::DrawStretchedImage(40, 40, 30, 50, real, true);
    });
    ExpectScreenIsBackground();
}

TEST_F(ImageTest, TilesComeInRowMajorOrderAndClipAtTheEdges) {
    // 10 x 7 cut into 3 x 2 tiles: the fourth column keeps 1 pixel of width,
    // the fourth row 1 pixel of height.
    const std::string path = dir.File("tiles.png");
    ASSERT_TRUE(WritePng(path, 10, 7, CodedPixels(10, 7), PngKind::Rgb));
    plat::Handle tiles[16];
    ASSERT_EQ(plat::LoadTiledImage(path.c_str(), 16, 4, 4, 3, 2, tiles), 0);
    // Each tile drawn on a 10-pixel grid, so clipping shows as background.
    Frame([&] {
        for (int k = 0; k < 16; ++k) plat::DrawImage(100 + 10 * (k % 4), 100 + 10 * (k / 4), tiles[k], false);
    });
    for (int k = 0; k < 16; ++k) {
        const int col = k % 4, row = k / 4;
        // Tile 7, for instance, is column 3, row 1: it starts at source x = 9 of 10 and so is 1
        // wide, but keeps its full height of 2.
        const int w = col == 3 ? 1 : 3, h = row == 3 ? 1 : 2;
        // The 4 x 4 probe is larger than a 3 x 2 tile, so pixels spilling over from a neighbouring
        // tile would be noticed.
        for (int dy = 0; dy < 4; ++dy)
            for (int dx = 0; dx < 4; ++dx) {
                const uint32_t want = dx < w && dy < h ? Rgb(Coded(col * 3 + dx, row * 2 + dy)) : Background;
                ASSERT_EQ(PresentedPixel(100 + 10 * col + dx, 100 + 10 * row + dy), want)
                    << "tile " << k << " +" << dx << "," << dy;
            }
    }
}

TEST_F(ImageTest, TileTopLeftOutsideTheImageFailsTheWholeSet) {
    struct Case { const char* what; int w, h; };
    // Tiles 3 x 2: the last column starts at x = 9, the last row at y = 6.
    for (Case c : {Case{"too narrow", 9, 8}, Case{"too short", 12, 6}}) {
        const std::string path = dir.File(std::string(c.what) + ".png");
        ASSERT_TRUE(WritePng(path, c.w, c.h, CodedPixels(c.w, c.h), PngKind::Rgb));
        plat::Handle tiles[16];
        // Filled with a value that is not expected back, so the check below proves that the
        // failing call itself reset every entry.
        std::fill(std::begin(tiles), std::end(tiles), 123);
        EXPECT_EQ(plat::LoadTiledImage(path.c_str(), 16, 4, 4, 3, 2, tiles), -1) << c.what;
        for (plat::Handle h : tiles) EXPECT_EQ(h, plat::NoHandle) << c.what;
    }
    plat::Handle tiles[16];
    EXPECT_EQ(plat::LoadTiledImage(dir.File("missing.png").c_str(), 16, 4, 4, 3, 2, tiles), -1);
    for (plat::Handle h : tiles) EXPECT_EQ(h, plat::NoHandle);
}

TEST_F(ImageTest, WholePictureAndItsTilesFromOneFileBothDraw) {
    // Black at (2, 2): left out of the whole picture, kept in the opaque tile.
    std::vector<uint32_t> px = CodedPixels(8, 8);
    // Index 18, the top left pixel of tile 5, which covers source pixels (2, 2) to (3, 3).
    px[2 * 8 + 2] = 0xFF000000;
    // Both load orders are tried, each with its own file, since neither load may change what the
    // other one draws.
    for (bool tilesFirst : {true, false}) {
        const std::string path = dir.File(tilesFirst ? "a.png" : "b.png");
        ASSERT_TRUE(WritePng(path, 8, 8, px, PngKind::Rgb));
        plat::Handle tiles[16];
        plat::Handle whole = plat::NoHandle;
        if (!tilesFirst) whole = plat::LoadImage(path.c_str());
        ASSERT_EQ(plat::LoadTiledImage(path.c_str(), 16, 4, 4, 2, 2, tiles), 0);
        if (tilesFirst) whole = plat::LoadImage(path.c_str());
        ASSERT_GE(whole, 0);
        Frame([&] {
            plat::DrawImage(0, 0, whole, true);
            plat::DrawImage(20, 0, tiles[5], false);
            // The same tile drawn with the flag set: its black corner now drops out, so the choice
            // is made per draw and not fixed at loading.
            plat::DrawImage(30, 0, tiles[5], true);
        });
        const char* order = tilesFirst ? "tiles first" : "whole first";
        EXPECT_EQ(PresentedPixel(7, 7), Rgb(Coded(7, 7))) << order;
        EXPECT_EQ(PresentedPixel(2, 2), Background) << order;
        EXPECT_EQ(PresentedPixel(8, 8), Background) << order;
        EXPECT_EQ(PresentedPixel(20, 0), 0x000000u) << order;
        EXPECT_EQ(PresentedPixel(21, 1), Rgb(Coded(3, 3))) << order;
        EXPECT_EQ(PresentedPixel(22, 0), Background) << order;
        EXPECT_EQ(PresentedPixel(30, 0), Background) << order;
        EXPECT_EQ(PresentedPixel(31, 0), Rgb(Coded(3, 2))) << order;
    }
}

// GDK_SCALE=2 on the offscreen driver's 1024 x 768 display fits the window
// at 1.2x. Rectangles drawn edge to edge, at sizes whose scaled corner and
// scaled width round apart, must still meet on screen.
class FractionalScaleTest : public ImageTest {
protected:
    void SetUp() override {
        setenv("GDK_SCALE", "2", 1);
        ImageTest::SetUp();
        unsetenv("GDK_SCALE");
    }
};

TEST_F(FractionalScaleTest, NeighboursLeaveNoBackgroundBetweenThem) {
    const SDL_Surface* screen = SDL_GetWindowSurface(plat::detail::rt.window);
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->w * ScreenHeight, screen->h * ScreenWidth);
    ASSERT_NE(screen->w % ScreenWidth, 0) << "a whole scale proves nothing";
    const double scale = double(screen->w) / ScreenWidth;
    // Tiles 3 x 3 of a 60 x 3 picture with no blue in it, nor in any blend
    // of its pixels: the blue background shows only where nothing was drawn.
    std::vector<uint32_t> px;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 60; ++x) px.push_back(0xFF000000u | uint32_t(60 + 3 * x) << 16 | uint32_t(80 + 40 * y) << 8);
    const std::string path = dir.File("strip.png");
    ASSERT_TRUE(WritePng(path, 60, 3, px, PngKind::Rgb));
    plat::Handle tiles[20];
    ASSERT_EQ(plat::LoadTiledImage(path.c_str(), 20, 20, 1, 3, 3, tiles), 0);
    struct Case {
        const char* what;
        int left, top, right, bottom;   // what they cover together, in game pixels
        std::function<void()> draw;
    };
    const Case cases[] = {
        {"fills 1 px wide", 0, 0, 60, 10, [] {
             for (int x = 0; x < 60; ++x) plat::FillRectangle(x, 0, x + 1, 10, x % 2 ? 0xFF0000 : 0x00FF00);
         }},
        {"fills 1 px high", 0, 20, 10, 80, [] {
             for (int y = 20; y < 80; ++y) plat::FillRectangle(0, y, 10, y + 1, y % 2 ? 0xFF0000 : 0x00FF00);
         }},
        {"tiles at their own size", 100, 100, 160, 103, [&] {
             for (int k = 0; k < 20; ++k) plat::DrawImage(100 + 3 * k, 100, tiles[k], false);
         }},
        {"tiles stretched", 100, 200, 170, 207, [&] {
             for (int k = 0; k < 10; ++k)
                 plat::DrawStretchedImage(100 + 7 * k, 200, 107 + 7 * k, 207, tiles[k], false);
         }},
    };
    for (const Case& c : cases) {
        Frame(c.draw);
        // Inside, one screen pixel clear of the outer edges, which may round either way.
        const int left = int(c.left * scale) + 1, right = int(c.right * scale) - 1;
        const int top = int(c.top * scale) + 1, bottom = int(c.bottom * scale) - 1;
        int lines = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) lines += PresentedPixel(x, y) == Background;
        EXPECT_EQ(lines, 0) << c.what << ": background pixels between neighbours at " << scale << "x";
    }
}

TEST_F(ImageTest, BrokenOrHugeFilesAreRefused) {
    const std::string good = dir.File("good.png");
    ASSERT_TRUE(WritePng(good, 4, 4, CodedPixels(4, 4), PngKind::Rgb));
    const std::vector<uint8_t> bytes = ReadBytes(good);
    // The signature and the whole IHDR chunk take 8 + 25 = 33 bytes; the "header only" case cuts
    // there and needs at least that many.
    ASSERT_GT(bytes.size(), 33u);

    auto withSize = [&](uint32_t w, uint32_t h) { return testpng::ClaimingSize(bytes, w, h); };
    struct Case { const char* name; std::vector<uint8_t> data; };
    const Case cases[] = {
        {"huge", withSize(100000, 100000)},
        {"wide", withSize(70000, 1)},
        {"zero", withSize(0, 4)},
        {"truncated", std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(bytes.size() / 2))},
        {"header only", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 33)},
        {"garbage", std::vector<uint8_t>(300, 0x5A)},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        const std::string path = dir.File(std::string(c.name) + ".png");
        WriteBytes(path, c.data);
        EXPECT_EQ(plat::LoadImage(path.c_str()), plat::NoHandle) << c.name;
        plat::Handle tiles[16];
        // Tiles of 1 x 1 fit a 4 x 4 picture exactly, so for the cut-off copies the refusal comes
        // from the file and not from the tile layout.
        EXPECT_EQ(plat::LoadTiledImage(path.c_str(), 16, 4, 4, 1, 1, tiles), -1) << c.name;
    }
    EXPECT_EQ(plat::LoadImage(dir.Path().c_str()), plat::NoHandle) << "a folder";
    EXPECT_EQ(plat::LoadImage(nullptr), plat::NoHandle);
    // Loaded last, which also shows that the refusals before it do not keep a good file from
    // loading.
    EXPECT_GE(plat::LoadImage(good.c_str()), 0) << "the untouched file still loads";
}

// Files small on disk that inflate to far more: compressed text, a colour
// profile, zeros after the last row. Each loads or is refused having
// inflated no more than its rows; a decode that inflates them all would take
// seconds (up to 8 MB a text chunk, gigabytes after the rows).
TEST_F(ImageTest, CompressedDataBeyondThePixelsIsNeverInflated) {
    const int w = 12, h = 10;
    std::vector<uint32_t> rgba;
    for (uint32_t p : CodedPixels(w, h)) rgba.push_back(p << 8 | p >> 24);
    const testpng::Image coded{w, h, rgba};
    const std::vector<uint8_t> good = testpng::Encode(coded);
    const size_t rows = testpng::Rows(coded).size();
    // `count` chunks of `type`: a header, then compressed data.
    auto withChunks = [&](const char* type, const std::string& head, const std::vector<uint8_t>& zlib,
                          int count) {
        std::vector<uint8_t> data(head.begin(), head.end());
        data.insert(data.end(), zlib.begin(), zlib.end());
        return testpng::WithChunks(good, testpng::Chunk(type, data), count);
    };
    const std::vector<uint8_t> text = testpng::ZlibWithZeros({}, 2 << 20);
    // A profile header libpng accepts, so it inflates the rest: size, class,
    // colour space, connection space, signature, D50 white, no tags.
    std::vector<uint8_t> profile(132, 0);
    const uint32_t profileSize = 4 << 20;
    for (int i = 0; i < 4; ++i) profile[i] = uint8_t(profileSize >> (24 - 8 * i));
    std::copy_n("\x02\x10\0\0mntrRGB XYZ ", 16, profile.begin() + 8);
    std::copy_n("acsp", 4, profile.begin() + 36);
    const uint8_t d50[12] = {0, 0, 0xf6, 0xd6, 0, 1, 0, 0, 0, 0, 0xd3, 0x2d};
    std::copy(d50, d50 + 12, profile.begin() + 68);
    // All zero, filter bytes too: a large picture whose rows take little room,
    // leaving the room its size allows for zeros after them.
    const testpng::Image clear = testpng::Filled(1024, 1024, 0);
    const size_t clearRows = testpng::Rows(clear).size();

    struct Case {
        const char* what;
        std::vector<uint8_t> png;
        size_t rows, row;   // bytes of the picture's rows, and of one
        bool loads;         // else refused, unread
    };
    const Case cases[] = {
        {"16 zTXt chunks of 2 MB", withChunks("zTXt", std::string("Comment\0\0", 9), text, 16), rows, rows / h,
         true},
        {"16 iTXt chunks of 2 MB", withChunks("iTXt", std::string("Comment\0\1\0\0\0", 12), text, 16), rows,
         rows / h, true},
        {"a 4 MB colour profile",
         withChunks("iCCP", std::string("icc\0\0", 5), testpng::ZlibWithZeros(profile, profileSize - 132), 1),
         rows, rows / h, true},
        {"500 MB of zeros after the rows",
         testpng::WithImageData(testpng::Encode(clear), testpng::ZlibWithZeros({}, clearRows + (uint64_t{500} << 20))),
         clearRows, clearRows / 1024, true},
        {"more image data than its rows can need",
         testpng::WithImageData(good, testpng::ZlibWithZeros(testpng::Rows(coded), 16 << 20)), rows, rows / h, false},
    };
    Frame([] {});   // the first frame is out: a load decodes at once
    inflate_count::limit = 64 << 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.File(std::string(c.what) + ".png");
        WriteBytes(path, c.png);
        inflate_count::bytes = 0;
        plat::Handle image = plat::NoHandle;
        const std::string said = testfiles::CaptureStderr([&] { image = plat::LoadImage(path.c_str()); });
        const uint64_t inflated = inflate_count::bytes;
        // Data going on past the last row shows in one row more.
        EXPECT_LE(inflated, c.loads ? c.rows + c.row : 0);
        if (!c.loads) {
            EXPECT_EQ(image, plat::NoHandle);
            EXPECT_EQ(said, "palvo-puzzle: " + path + ": damaged PNG\n");
            continue;
        }
        EXPECT_GE(inflated, c.rows) << "inflate not counted";
        EXPECT_EQ(said, "");
        if (image < 0) {
            ADD_FAILURE() << "refused";
            continue;
        }
        if (c.rows != rows) continue;
        Frame([&] { plat::DrawImage(0, 0, image, true); });
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) ASSERT_EQ(PresentedPixel(x, y), Rgb(Coded(x, y))) << x << "," << y;
    }
    inflate_count::limit = ~uint64_t{0};
}

}  // namespace
