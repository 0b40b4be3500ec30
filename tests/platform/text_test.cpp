// Text drawing in the default font, and its width.
#include <algorithm>
#include <cstring>
#include <string>

#include "tests/platform/support.h"

using namespace palvo_test;
using hand::PresentedPixel;

namespace {

// Pixels are compared as 0xRRGGBB, the layout MakeColour returns: MakeColour(1, 2, 3) is 0x010203.
constexpr uint32_t White = 0xFFFFFF;

struct Ink {
    int count = 0;
    // Both start outside the screen, so the first lit pixel replaces them. With no ink they stay
    // at 1 << 30 and -1, and a lower bound on left would pass; that is why the tests also check
    // count.
    int left = 1 << 30, right = -1;  // right is inclusive
    bool onlyTextColour = true;
};

// Lit pixels in a box of the presented frame (background black).
Ink InkIn(int x0, int y0, int x1, int y1, uint32_t colour) {
    Ink ink;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint32_t p = PresentedPixel(x, y);
            // Black is the background, so black text would count as no ink.
            if (p == 0) continue;
            ++ink.count;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            // One blended pixel, such as a grey edge on white text, clears the flag for the whole
            // box.
            if (p != colour) ink.onlyTextColour = false;
        }
    return ink;
}

// Pixels go in row by row, so snapshots of equally sized boxes compare position by position.
std::vector<uint32_t> Snapshot(int x0, int y0, int x1, int y1) {
    std::vector<uint32_t> px;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) px.push_back(PresentedPixel(x, y));
    return px;
}

using TextTest = PlatformTest;

TEST_F(TextTest, JapaneseGlyphsAreDrawnUnantialiased) {
    const plat::Colour white = plat::MakeColour(255, 255, 255);
    // A font without Japanese would draw the same empty box for both.
    Frame([&] { plat::DrawText(100, 100, "あ", white); });
    // The box starts 10 pixels left of and above the draw position, so ink spilling left of x =
    // 100 is caught by the check on left.
    const Ink a = InkIn(90, 90, 150, 150, White);
    const auto first = Snapshot(100, 100, 120, 120);
    Frame([&] { plat::DrawText(100, 100, "ホ", white); });
    const auto second = Snapshot(100, 100, 120, 120);
    EXPECT_GT(a.count, 20);
    EXPECT_TRUE(a.onlyTextColour) << "every lit pixel is the text colour: no antialiasing";
    EXPECT_GE(a.left, 100);
    EXPECT_NE(first, second);

    Frame([&] { plat::DrawText(CreditPos.x, CreditPos.y, "音楽：ホロネ", plat::MakeColour(0, 255, 0)); });
    const Ink credit = InkIn(CreditPos.x - 10, CreditPos.y - 10, ScreenWidth, ScreenHeight, 0x00FF00);
    EXPECT_GT(credit.count, 100);
    EXPECT_TRUE(credit.onlyTextColour);
}

TEST_F(TextTest, WidthMatchesWhatIsDrawn) {
    struct Case { const char* text; int size; };
    const Case cases[] = {{"A", 16}, {"ああ", 16}, {"GAME OVER - Enter", 12}, {" 42", 60}, {"音楽：ホロネ", 16}};
    for (const Case& c : cases) {
        plat::SetFontSize(c.size);
        // The length is in bytes, not characters: "ああ" passes 6.
        const int w = plat::GetTextWidth(c.text, int(std::strlen(c.text)));
        ASSERT_GT(w, 0) << c.text;
        Frame([&] { plat::DrawText(200, 200, c.text, plat::MakeColour(255, 255, 255)); });
        const Ink ink = InkIn(150, 150, 600, 300, White);
        ASSERT_GT(ink.count, 0) << c.text;
        EXPECT_GE(ink.left, 200) << c.text;
        // right is inclusive, so text of width w covers at most 200 to 199 + w. With size 16 and w
        // = 32, this check and the next allow right from 227 to 231.
        EXPECT_LT(ink.right, 200 + w) << c.text;
        // The last glyph reaches close to the measured end: no extra slack.
        EXPECT_GE(ink.right, 200 + w - 1 - c.size / 4) << c.text;
    }
}

TEST_F(TextTest, WidthCountsOnlyTheGivenBytes) {
    const char* text = "あい12";  // two 3-byte characters, then two digits
    const int one = plat::GetTextWidth("あ", 3);
    EXPECT_GT(one, 0);
    EXPECT_EQ(plat::GetTextWidth(text, 3), one);
    EXPECT_EQ(plat::GetTextWidth(text, 6), plat::GetTextWidth("あい", 6));
    // The text is 3 + 3 + 1 + 1 = 8 bytes, so a length of 100 must stop at the terminator.
    EXPECT_EQ(plat::GetTextWidth(text, 100), plat::GetTextWidth(text, 8)) << "stops at the end";
    EXPECT_EQ(plat::GetTextWidth(text, 0), 0);
    EXPECT_EQ(plat::GetTextWidth(text, -5), 0);
    EXPECT_EQ(plat::GetTextWidth(nullptr, 4), 0);
}

TEST_F(TextTest, SizeIsSixteenUntilSetAndThenStays) {
    // Measured before any SetFontSize call, because a size once set stays. The 12 bytes are four
    // 3-byte characters, about 4 * 16 = 64 pixels wide.
    const int initial = plat::GetTextWidth("ああああ", 12);
    plat::SetFontSize(60);
    const int big = plat::GetTextWidth("ああああ", 12);
    Frame([&] { plat::DrawText(0, 0, "x", plat::MakeColour(255, 255, 255)); });
    EXPECT_EQ(plat::GetTextWidth("ああああ", 12), big) << "kept across frames";
    plat::SetFontSize(16);
    EXPECT_EQ(plat::GetTextWidth("ああああ", 12), initial);
    EXPECT_NEAR(initial, 64, 4);  // a full-width glyph is about one em wide
    // 60 / 16 is 3.75, so a factor of 3 leaves room for rounding.
    EXPECT_GT(big, 3 * initial);
}

// The same text drawn again takes the colour and size of that draw.
TEST_F(TextTest, SameTextTakesEachDrawsColourAndSize) {
    const plat::Colour white = plat::MakeColour(255, 255, 255);
    const plat::Colour red = plat::MakeColour(255, 0, 0);
    plat::SetFontSize(12);
    Frame([&] { plat::DrawText(300, ResultMessageTop, "GAME CLEAR", white); });
    const Ink small = InkIn(0, ResultMessageTop - 10, ScreenWidth, ResultMessageTop + 40, White);
    Frame([&] { plat::DrawText(300, ResultMessageTop, "GAME CLEAR", red); });
    const Ink redInk = InkIn(0, ResultMessageTop - 10, ScreenWidth, ResultMessageTop + 40, 0xFF0000);
    // Equal counts show that only the colour changed between the two draws.
    EXPECT_EQ(redInk.count, small.count);
    EXPECT_TRUE(redInk.onlyTextColour) << "the white text came back for the red";
    plat::SetFontSize(16);
    Frame([&] { plat::DrawText(300, ResultMessageTop, "GAME CLEAR", white); });
    // Text, colour and position match the first draw, so only the size can add ink; a reused size
    // 12 rendering would fail here.
    EXPECT_GT(InkIn(0, ResultMessageTop - 10, ScreenWidth, ResultMessageTop + 40, White).count, small.count);
}

TEST_F(TextTest, LongAndEmptyTextsAreSafe) {
    std::string longText(600, 'W');
    Frame([&] {
        plat::DrawText(0, 0, longText.c_str(), plat::MakeColour(255, 255, 255));
        plat::DrawText(0, 100, "", plat::MakeColour(255, 255, 255));
        plat::DrawText(0, 100, nullptr, plat::MakeColour(255, 255, 255));
        // Malformed and cut-off UTF-8 draws replacement marks, never reads on.
        plat::DrawText(0, 300, "\xff\xfe A \xe3\x81", plat::MakeColour(255, 255, 255));
        plat::DrawFormattedText(0, 200, plat::MakeColour(255, 255, 255), "%s", longText.c_str());
    });
    EXPECT_GT(InkIn(0, 0, ScreenWidth, 40, White).count, 0);
    // Neither the empty nor the null text leaves ink here, and the long line at y = 0 doesn't wrap
    // down into these rows.
    EXPECT_EQ(InkIn(0, 100, ScreenWidth, 130, White).count, 0);
    // The measured width isn't cut at the screen edge, though the drawing is.
    EXPECT_GT(plat::GetTextWidth(longText.c_str(), int(longText.size())), ScreenWidth);
    EXPECT_GT(InkIn(0, 300, ScreenWidth, 330, White).count, 0);
    // These are the first two bytes of a 3-byte character; the cut-off sequence still has a width.
    EXPECT_GT(plat::GetTextWidth("\xe3\x81", 2), 0);
}

TEST_F(TextTest, ColoursAndScreenState) {
    EXPECT_EQ(plat::MakeColour(255, 255, 255), 0xFFFFFFu);
    EXPECT_EQ(plat::MakeColour(1, 2, 3), 0x010203u);
    // 300 becomes 0xFF and -4 becomes 0. Unclamped, 300 is 0x12C and would carry beyond red's
    // eight bits.
    EXPECT_EQ(plat::MakeColour(300, -4, 128), 0xFF0080u) << "components clamp, never spill";
    // Starting at 0 makes an output left unwritten fail its check.
    int w = 0, h = 0, d = 0;
    plat::GetScreenState(&w, &h, &d);
    EXPECT_EQ(w, ScreenWidth);
    EXPECT_EQ(h, ScreenHeight);
    EXPECT_EQ(d, 32);
}

}  // namespace
