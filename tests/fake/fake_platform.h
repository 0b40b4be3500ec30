// What the fake platform saw: the game's tests link fake_platform.cpp in
// place of platform/, drive it through tests/support/hand.h and read back
// here what the game drew, wrote and played. No SDL, no window, no sound
// card. Test code only.
//
// Two records are kept. The frame: what the back buffer held at each Flip
// (a ClearScreen wipes the draws and texts before it, as a real one wipes
// their pixels) plus the sound calls made since the previous Flip. The
// call log: every call that draws, writes, plays, stops, loads or marks a
// frame's edge, in order, for the frame being drawn and the KeptFrames
// before it; older calls are dropped, so a long soak's memory stays flat.
// Queries (IsSoundPlaying, GetMouseButtons...) are not logged.
//
// Images: a load after Init succeeds only for a regular file, relative to
// the working folder (no data-folder search), that libpng decodes; sounds
// only need the regular file. Handles that did not load are recorded like
// any other but show no pixels and play nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace fake {

// One DrawImage, DrawStretchedImage or FillRectangle: the place on screen,
// right and bottom exclusive as x + width, y + height. DrawImage's size is
// the image's (tile's) own; 0 x 0 for a handle that did not load. A fill
// has no image and its colour.
struct Draw {
    plat::Handle image = plat::NoHandle;
    int x = 0, y = 0, width = 0, height = 0;
    bool transparent = false;
    bool stretched = false;
    bool filled = false;
    plat::Colour colour = 0;
};

// One DrawText or DrawFormattedText (formatted), at the font size then set.
struct Text {
    int x = 0, y = 0;
    std::string text;
    plat::Colour colour = 0;
    int size = 0;
};

struct Frame {
    uint32_t clearColour = 0;   // 0x00RRGGBB of the last ClearScreen; black before any
    std::vector<Draw> draws;    // bottom first
    std::vector<Text> texts;
    std::vector<plat::Handle> played, stopped;   // PlaySound / StopSound, as passed
};

// The frame last presented by Flip; empty before the first.
const Frame& Presented();
// Flips made since hand::Reset; the frame Presented() shows is Flips() - 1.
int Flips();

enum class Op {
    Init, Shutdown, SetBackgroundColour, ClearScreen, Flip, PumpMessages,
    LoadImage, LoadTiledImage, LoadSound,
    DrawImage, DrawStretchedImage, FillRectangle, SetFontSize, DrawText, PlaySound, StopSound,
};

struct Call {
    Op op;
    int frame = 0;        // Flips made before it: a frame's Flip carries its own number
    plat::Handle handle = plat::NoHandle;   // drawn, played, stopped; a load's (first) result
    Draw draw;            // DrawImage, DrawStretchedImage, FillRectangle
    Text text;            // DrawText
    int value = 0;        // SetFontSize's pixels, SetBackgroundColour's 0xRRGGBB,
                          // the result of Init and PumpMessages
    std::string path;     // loads
};

constexpr int KeptFrames = 8;

// Every call since hand::Reset, or since the start of frame
// Flips() - KeptFrames when that is later.
const std::vector<Call>& Calls();
// The calls of frame n: from the Flip before it up to and including its
// own; empty once dropped.
std::vector<Call> CallsOfFrame(int n);

// GetTextWidth's rule, chosen to be simple and fixed: a character of one
// UTF-8 byte is size / 2 wide, any longer one size (a gothic font's half-
// and full-width cells). Counts every character that starts in `text`.
int TextWidth(std::string_view text, int size);

// The next Init fails (returns -1, changes nothing) until set back;
// hand::Reset sets it back.
void SetInitFails(bool fails);
// GetRandom's generator restarts from seed; hand::Reset restarts it from
// std::mt19937's default seed, so every session's numbers repeat.
void SeedRandom(uint32_t seed);
// A playing sound reaches its end: IsSoundPlaying reads 0 from now on.
void FinishSound(plat::Handle sound);
// The player's M, which the platform keeps to itself: taken at the next
// pump, it turns IsMusicMuted over. hand::Reset unmutes.
void PressMuteKey();
// The image's file is on its way (as a browser streams it), or in: while
// coming, IsImageReady reads false. Drawing it still draws, as the fake has
// its pixels; the game must not offer it.
void SetImageComing(plat::Handle image, bool coming);

}  // namespace fake
