// The screen places of game/layout.h against the game's design, written out
// here as numbers. Every other test reads layout.h, so a wrong number there
// would move the test with it; this table is the one place that does not.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "game/layout.h"

namespace {

using Numbers = std::vector<int32_t>;

Numbers Of(const Rect& r) { return {r.left, r.top, r.right, r.bottom}; }
Numbers Of(const Point& p) { return {p.x, p.y}; }
Numbers Of(const BoardLayout& l) { return {l.originX, l.originY, l.cellWidth, l.cellHeight}; }

struct Place {
    const char* what;
    Numbers inLayout, designed;
};

TEST(LayoutTest, EveryScreenPlaceIsTheDesignedOne)
{
    const Place places[] = {
        {"screen", {ScreenWidth, ScreenHeight}, {800, 600}},
        // Title: rectangles are left, top, right, bottom.
        {"title picture", Of(TitlePicturePos), {100, 100}},
        {"start button", Of(StartButtonRect), {315, 360, 465, 410}},
        {"credit", Of(CreditPos), {690, 580}},
        // Selection.
        {"frame 0", Of(FrameRects[0]), {23, 30, 223, 300}},
        {"frame 1", Of(FrameRects[1]), {235, 65, 505, 255}},
        {"frame 2", Of(FrameRects[2]), {512, 65, 782, 255}},
        {"frame 3", Of(FrameRects[3]), {23, 310, 223, 580}},
        {"frame 4", Of(FrameRects[4]), {235, 345, 505, 535}},
        {"frame 5", Of(FrameRects[5]), {512, 345, 782, 535}},
        {"picture 0", Of(PictureRects[0]), {48, 60, 198, 270}},
        {"picture 1", Of(PictureRects[1]), {265, 87, 475, 237}},
        {"picture 2", Of(PictureRects[2]), {542, 87, 752, 237}},
        {"picture 3", Of(PictureRects[3]), {48, 340, 198, 550}},
        {"picture 4", Of(PictureRects[4]), {265, 367, 475, 517}},
        {"picture 5", Of(PictureRects[5]), {542, 367, 752, 517}},
        // Boards: origin x, y, cell width, height; pictures 0 and 3 upright.
        {"portrait layout", Of(PortraitLayout), {125, 25, 100, 140}},
        {"landscape layout", Of(LandscapeLayout), {45, 100, 140, 100}},
        {"board of picture 0", Of(LayoutOf(0)), {125, 25, 100, 140}},
        {"board of picture 1", Of(LayoutOf(1)), {45, 100, 140, 100}},
        {"board of picture 2", Of(LayoutOf(2)), {45, 100, 140, 100}},
        {"board of picture 3", Of(LayoutOf(3)), {125, 25, 100, 140}},
        {"board of picture 4", Of(LayoutOf(4)), {45, 100, 140, 100}},
        {"board of picture 5", Of(LayoutOf(5)), {45, 100, 140, 100}},
        {"portrait board area", Of(BoardRect(PortraitLayout)), {125, 25, 525, 585}},
        {"landscape board area", Of(BoardRect(LandscapeLayout)), {45, 100, 605, 500}},
        {"portrait cell 0", Of(CellOrigin(PortraitLayout, 0)), {125, 25}},
        {"portrait cell 6", Of(CellOrigin(PortraitLayout, 6)), {325, 165}},
        {"portrait cell 15", Of(CellOrigin(PortraitLayout, 15)), {425, 445}},
        {"landscape cell 0", Of(CellOrigin(LandscapeLayout, 0)), {45, 100}},
        {"landscape cell 6", Of(CellOrigin(LandscapeLayout, 6)), {325, 200}},
        {"landscape cell 15", Of(CellOrigin(LandscapeLayout, 15)), {465, 400}},
        // Presses: the board's left and top edges count, its right and
        // bottom ones do not.
        {"portrait press at 125, 25", {CellAt(PortraitLayout, 125, 25)}, {0}},
        {"portrait press at 524, 584", {CellAt(PortraitLayout, 524, 584)}, {15}},
        {"portrait press at 124, 25", {CellAt(PortraitLayout, 124, 25)}, {-1}},
        {"portrait press at 525, 25", {CellAt(PortraitLayout, 525, 25)}, {-1}},
        {"portrait press at 125, 585", {CellAt(PortraitLayout, 125, 585)}, {-1}},
        {"landscape press at 45, 100", {CellAt(LandscapeLayout, 45, 100)}, {0}},
        {"landscape press at 604, 499", {CellAt(LandscapeLayout, 604, 499)}, {15}},
        {"landscape press at 45, 99", {CellAt(LandscapeLayout, 45, 99)}, {-1}},
        {"landscape press at 605, 100", {CellAt(LandscapeLayout, 605, 100)}, {-1}},
        {"landscape press at 45, 500", {CellAt(LandscapeLayout, 45, 500)}, {-1}},
        // Play.
        {"side panel", Of(SidePanelPos), {650, 0}},
        {"countdown", Of(CountdownPos), {675, 50}},
        {"hint button", Of(HintButtonRect), {650, 500, 800, 600}},
        // Game over and game clear.
        {"result picture", Of(ResultPictureRect), {100, 50, 700, 350}},
        {"message row", {ResultMessageTop}, {400}},
    };
    for (const Place& p : places) EXPECT_EQ(p.inLayout, p.designed) << p.what;
}

}  // namespace
