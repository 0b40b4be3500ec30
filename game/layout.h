// Every place on the 800 x 600 screen that a scene draws at or hit-tests.
// Scenes, tests and benchmarks include this; scripts read it (one constant
// a line, in the forms below), so a number here is never written again.
#pragma once

#include <cstdint>

struct Point {
    int32_t x, y;
};

// left, top, right, bottom. Drawn with right and bottom exclusive; hit
// tests say which edges they include.
struct Rect {
    int32_t left, top, right, bottom;
};

// Where a picture's board lies on the screen.
struct BoardLayout {
    int32_t originX, originY;
    int32_t cellWidth, cellHeight;
};

constexpr int32_t ScreenWidth = 800;
constexpr int32_t ScreenHeight = 600;

// Title.
constexpr Point TitlePicturePos{100, 100};
constexpr Rect StartButtonRect{315, 360, 465, 410};   // clicked with every edge inclusive
constexpr Point CreditPos{690, 580};

// Selection: each picture in its frame; pictures 0 and 3 stand upright.
constexpr Rect FrameRects[6] = {
    {23, 30, 223, 300}, {235, 65, 505, 255}, {512, 65, 782, 255},
    {23, 310, 223, 580}, {235, 345, 505, 535}, {512, 345, 782, 535},
};
constexpr Rect PictureRects[6] = {   // clicked with every edge inclusive
    {48, 60, 198, 270}, {265, 87, 475, 237}, {542, 87, 752, 237},
    {48, 340, 198, 550}, {265, 367, 475, 517}, {542, 367, 752, 517},
};
constexpr int32_t PicturesAcross = 3;   // two rows of three, for the arrow keys
// The focus frame of a player without a mouse: a ring FocusRingWidth thick
// inside each, half over its picture's frame and half outside it.
constexpr Rect FocusRects[6] = {
    {20, 27, 226, 303}, {232, 62, 508, 258}, {509, 62, 785, 258},
    {20, 307, 226, 583}, {232, 342, 508, 538}, {509, 342, 785, 538},
};
constexpr int32_t FocusRingWidth = 6;

// Play.
constexpr BoardLayout PortraitLayout{125, 25, 100, 140};    // pictures 0, 3
constexpr BoardLayout LandscapeLayout{45, 100, 140, 100};   // the others
constexpr Point SidePanelPos{650, 0};
constexpr Point CountdownPos{675, 50};
constexpr Rect HintButtonRect{650, 500, 800, 600};   // clicked with every edge inclusive
constexpr Point MuteSignPos{706, 476};   // under the panel's M key, while the music is muted

// Game over and game clear.
constexpr Rect ResultPictureRect{100, 50, 700, 350};
constexpr int32_t ResultMessageTop = 400;

// True when (x, y) lies in r, every edge included.
constexpr bool InsideInclusive(const Rect& r, int32_t x, int32_t y)
{
    return r.left <= x && x <= r.right && r.top <= y && y <= r.bottom;
}

// The whole board area of a layout, right and bottom exclusive.
constexpr Rect BoardRect(const BoardLayout& l)
{
    return {l.originX, l.originY, l.originX + 4 * l.cellWidth, l.originY + 4 * l.cellHeight};
}

// The cell (0-15, row-major) under (x, y), or -1 off the board; right and
// bottom edges excluded.
constexpr int32_t CellAt(const BoardLayout& l, int32_t x, int32_t y)
{
    const int32_t dx = x - l.originX, dy = y - l.originY;
    if (dx < 0 || dx >= 4 * l.cellWidth || dy < 0 || dy >= 4 * l.cellHeight) return -1;
    return dx / l.cellWidth + 4 * (dy / l.cellHeight);
}

// The top-left corner of a cell.
constexpr Point CellOrigin(const BoardLayout& l, int32_t cell)
{
    return {l.originX + cell % 4 * l.cellWidth, l.originY + cell / 4 * l.cellHeight};
}

// Pictures 0 and 3 stand upright; the others lie on their side.
constexpr bool IsPortrait(int32_t picture)
{
    return picture == 0 || picture == 3;
}

constexpr const BoardLayout& LayoutOf(int32_t picture)
{
    return IsPortrait(picture) ? PortraitLayout : LandscapeLayout;
}
