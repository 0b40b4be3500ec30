// What the platform's sources (and its own tests) share. Each area keeps
// its state in one record, reset by its Init and Shutdown.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat::detail {

// Settings made before Init, kept for the whole run.
struct Settings {
    int width = 800;
    int height = 600;
    uint8_t bgR = 0, bgG = 0, bgB = 0;
    char title[256] = "PALVO puzzle";
};

// What every area may look at once Init has run.
struct Runtime {
    bool initialised = false;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
};

extern Settings settings;
extern Runtime rt;

// "palvo-puzzle: what[: why]" on stderr, control characters escaped; the
// line is given back.
std::string Complain(const std::string& what, const char* why = nullptr);
// C0, DEL and UTF-8's C1 controls as \n, \t, \033...: a folder's name can
// neither drive the terminal nor forge a line.
std::string Printable(const std::string& text);

// --- Areas, in the order Init sets them up; Shutdown undoes them in reverse.
void InitVideo();       // pacing, once the window exists
void ShutdownVideo();   // images and their textures
// At the first Flip: what that frame did not need (images, icon, cursor).
void FinishLoading();
// The first frame is out: the start no longer waits on anything (system.cpp).
void FirstFrameOut();
void SmoothTextures(bool smooth);   // images' filter when scaled: linear or nearest
void InitText();
void ShutdownText();
void InitInput();
void ShutdownInput();
void InitSound();       // no device is no failure: the game runs silent
void ShutdownSound();
// While the window is away the audio device is closed (no wake-ups).
void PauseSound();
void ResumeSound();
// M: the music is silenced, or heard again; it plays on meanwhile.
void ToggleMute();

// The window's scale, full screen and repaints (desktop.cpp).
void InitDesktop();          // once the window and renderer exist, before showing
void FitToWindow();          // after any change of the window's pixel size
bool Letterboxed();          // the picture leaves bars around it
void ToggleFullScreen();
void WindowResized(int width, int height);
void ScreenResized();        // the X screen's size changed (xrandr)
void ShowLastFrameAgain();   // the window system asked for a repaint while paused

// --- Frame pacing (video.cpp) ---

// One period after the previous deadline, so overshoot never drifts; a
// loop more than a period behind counts afresh from now, not racing.
int64_t NextFrameDeadline(int64_t now, int64_t previous, int64_t period);

// --- The millisecond counter (system.cpp) ---

// The game takes differences of a 31-bit count, which a wrap would turn
// into time handed back. From one read to the next the count moves on by
// at most 2^30 ms (a month away counts as 12 days), so a difference under
// 2^30 at one read cannot pass 2^31 by the next: the game, reading every
// frame, sees its 240 s run out before anything could wrap.
constexpr uint64_t MaxClockStep = uint64_t(1) << 30;
struct GameClock {
    uint64_t ticks = 0;   // SDL's at the last read
    uint64_t count = 0;
};
int32_t ReadGameClock(GameClock& clock, uint64_t ticks);

// --- Asset files (files.cpp) ---

enum class LoadError {
    None,
    NotFound,
    NotRegular,    // a folder, FIFO, device...: never opened for reading
    Unreadable,    // exists, but open or read failed
    NoDescriptors, // the process has no file descriptor left to open it with
    TooLarge,      // over the caps, refused before decoding
    NotPng,
    DamagedPng,
    Changed,       // not the picture checked a moment before
    WrongSize,     // its tiles do not fit it
    NotMp3,
    NoMemory,
};
const char* Describe(LoadError error);
void ReportLoadError(const std::string& path, LoadError error);

// The player's data folder, the working folder (""), the installed one.
void FindAssetFolders();
const std::vector<std::string>& AssetFolders();
// Where a relative asset path lies in folder i of AssetFolders().
std::string InFolder(size_t folder, const std::string& path);
// Whether path names a file wherever the game runs from (/..., C:\...).
bool IsAbsolutePath(const std::string& path);

// A whole file in memory.
struct Bytes {
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
};

// load(fullPath, folder) gives None or why not; a copy there that fails is
// reported and the next folder's tried. An absolute path is tried as is.
template <typename Load>
bool LoadFromAssetFolders(const std::string& path, size_t firstFolder, Load load)
{
    if (path.empty()) return false;
    const bool absolute = IsAbsolutePath(path);
    const size_t folders = absolute ? 1 : AssetFolders().size();
    bool reported = false;
    for (size_t i = firstFolder; i < folders; ++i) {
        const std::string full = absolute ? path : InFolder(i, path);
        const LoadError error = load(full, i);
        if (error == LoadError::None) return true;
        if (error != LoadError::NotFound) {
            ReportLoadError(full, error);
            reported = true;
        }
    }
    if (!reported && firstFolder == 0) ReportLoadError(path, LoadError::NotFound);
    return false;
}

}  // namespace plat::detail
