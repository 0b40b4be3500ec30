// The game's one window on the machine: window, back buffer, images, text,
// sound, mouse and keys, clock and random numbers. Game code includes this
// header and nothing of SDL; everything behind it lives in platform/.
//
// All calls are made from the program's one thread. Handles are plain ints;
// a load that fails hands out -1, and every call given a handle that did not
// load does nothing, so a missing asset is simply absent. An image handle
// means a picture: the first asset folder's copy that decodes completely,
// whenever the decode happens (see Images); only where no copy decodes does
// it draw nothing.
#pragma once

#include <cstdint>

namespace plat {

using Handle = int32_t;          // image or sound; -1 = did not load
using Colour = uint32_t;         // 0x00RRGGBB, made by MakeColour
constexpr Handle NoHandle = -1;

enum class Key { Escape, F1, F5, F6, Enter, Space, Left, Right, Up, Down, H };

// --- Settings: called by the start-up before Init, kept until shutdown. ---

// Kept for the start-up's settings, and taking nothing: the window always
// opens windowed (F11 is the player's), and the layer never writes a log.
void SetWindowed(bool windowed);
// Size of the back buffer and the window's client area; the depth is
// always 32 and the pace follows the display. Start-up passes 800, 600, 32, 60.
void SetScreenMode(int width, int height, int depth, int refreshHz);
// See SetWindowed; start-up passes false.
void SetLogFile(bool enabled);
// Colour every later ClearScreen fills with. Valid before and after Init;
// the frame loop sets it every frame.
void SetBackgroundColour(int r, int g, int b);
// Caption of the window. Start-up passes "PALVO puzzle" (UTF-8).
void SetWindowTitle(const char* title);

// --- Life cycle ---

// Takes the one-copy-per-user lock, then opens the window (client area the
// screen mode times the desktop's scale, not resizable, centred, arrow
// cursor, the game's icon), the renderer and, if there is one, the audio
// device. Returns 0, or -1 after undoing its own set-up and printing one
// line to stderr saying why (no display, another copy already running:
// that copy's window is brought to the front). A missing audio device is
// not a failure: the game runs on, silent.
int Init();
// Makes later drawing go to the back buffer, shown only at Flip.
void SetDrawToBackBuffer();
// Fills the whole draw screen with the background colour.
void ClearScreen();
// Shows the back buffer, then waits so the loop runs at the display's
// refresh rate (60 Hz when unknown), without busy-waiting and without drift.
// The first Flip of a session also decodes every image not drawn yet, after
// showing the frame, so the window shows before the pictures it does not
// need; no later frame meets an image still to decode.
void Flip();
// Handles the window's messages. Returns -1 once the window was closed or a
// quit request (SIGINT, SIGTERM) arrived, else 0. A request that this does
// not get to within about two seconds (the thread is stuck), or a second
// one, ends the process at once, killed by that signal. While the window is
// minimised or has lost focus it does not return (the music is paused
// meanwhile); the millisecond counter runs on.
int PumpMessages();
// Closes the window and releases every image, sound and font.
void Shutdown();
// Runs frame until it returns false, then end, once. On the desktop this
// loops here and returns after end; in a browser the page paces the frames
// and this returns at once, the loop going on from the browser's own.
void RunFrames(bool (*frame)(), void (*end)());

// --- Images ---

// Asset paths: a relative path ("sozai/title.png") is looked for file by
// file in the player's own data folder ($XDG_DATA_HOME/palvo-puzzle,
// default ~/.local/share/palvo-puzzle), then the working folder, then the
// data folder installed beside the game; the first copy that loads wins. A
// load checks an image's header and chunk lengths (kind, size, every chunk
// there); it is read and decoded when first drawn or at the first Flip,
// and a copy that fails then (damaged inside, or no longer the size
// checked) passes on to the next folder's copy. Every file that is
// missing everywhere, or there but does not load, gets one line on stderr
// naming it and why. Only regular files are read, and files over generous
// caps are refused before decoding.

// Loads a PNG. Returns a handle or -1.
Handle LoadImage(const char* path);
// Cuts a PNG into count tiles, `across` by `down`, each tileW x tileH;
// out[k] is the tile at column k % across, row k / across. A tile whose
// top-left corner lies outside the image fails the whole set (every out[k]
// = -1, result -1); a tile that only overhangs the right or bottom edge is
// clipped. Returns 0 on success.
int LoadTiledImage(const char* path, int count, int across, int down,
                   int tileW, int tileH, Handle* out);
// Draws the image at its own size, top-left at (x, y). transparent: alpha
// honoured, and in an image without alpha exact black (0, 0, 0) is left out;
// opaque: every pixel drawn.
void DrawImage(int x, int y, Handle image, bool transparent);
// Draws the whole image scaled to (left, top)-(right, bottom), right and
// bottom exclusive, nearest-neighbour.
void DrawStretchedImage(int left, int top, int right, int bottom,
                        Handle image, bool transparent);
// False only while the image's file is still on its way (a browser page
// streams what the title does not need); true on the desktop, and for a
// handle that did not load, which will never be more ready than it is.
bool IsImageReady(Handle image);
// Fills (left, top)-(right, bottom), right and bottom exclusive, opaque.
void FillRectangle(int left, int top, int right, int bottom, Colour colour);

// --- Text (UTF-8) in the Japanese gothic default font, not antialiased ---

// Pixel size of all later text; 16 until first set.
void SetFontSize(int pixels);
Colour MakeColour(int r, int g, int b);
// Draws text with the top-left of its line at (x, y).
void DrawText(int x, int y, const char* text, Colour colour);
// printf-style, e.g. DrawFormattedText(675, 50, white, "%3d", seconds).
void DrawFormattedText(int x, int y, Colour colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// Width in pixels that the first `length` bytes of text take at the current
// size.
int GetTextWidth(const char* text, int length);
// The screen mode: width, height and colour depth.
void GetScreenState(int* width, int* height, int* depth);

// --- Input ---

// Cursor position in client pixels, not clamped (may lie outside the window).
void GetCursorPosition(int* x, int* y);
// Buttons held as a bit set: 1 = left. A press that began and ended since
// the previous PumpMessages still reads as held until the next one.
int GetMouseButtons();
// Non-zero while the key is held (or was tapped since the last pump).
// Keypad Enter counts as Enter, and a game controller's buttons as keys:
// the D-pad and the left stick as the arrows, A and Start as Enter, Y as H,
// Back as F1. F11 (full screen) and M (the music muted, or heard again;
// it plays on meanwhile) are the platform's own and never read here.
int IsKeyDown(Key key);

// --- Sound ---

// Loads an MP3: the whole file is read into memory and decoded from there
// as it plays, so nothing done to the file later changes what plays.
// buffers is accepted for the game's sake; the layer sizes its own. Returns
// a handle, or -1 when the file holds no playable MPEG audio or there is no
// device.
Handle LoadSound(const char* path, int buffers);
// Plays the sound once from the beginning, in the background. One sound
// plays at a time: playing another stops it.
void PlaySound(Handle sound);
// 1 while playing, 0 when not. An invalid handle (or no audio device)
// reports -1, never 0, so a game that restarts stopped music does nothing.
int IsSoundPlaying(Handle sound);
void StopSound(Handle sound);
// True while the player has the music muted with M (see IsKeyDown); false
// until the first M of a session. For the panel's sign.
bool IsMusicMuted();

// --- Clock and random ---

// Milliseconds since Init, non-negative, 31 bits. From one call to the next
// it moves on by at most 2^30 (12 days), so time away never wraps around
// into a small difference.
int32_t GetMilliseconds();
// Uniform integer 0..n inclusive; seeded differently in every run.
int32_t GetRandom(int32_t n);

}  // namespace plat
