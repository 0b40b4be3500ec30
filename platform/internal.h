// What the platform's sources share. Only platform/*.cpp (and the platform's
// own tests) include this; the game sees platform.h alone. Each area keeps
// its state in one record inside its source, reset by its Init and Shutdown.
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

// One line on stderr, "palvo-puzzle: what[: why]", with control characters
// shown escaped: the platform's only way of speaking.
void Complain(const std::string& what, const char* why = nullptr);
// text with control characters (C0, DEL, UTF-8's C1) as \n, \t, \033...:
// a folder's name can then neither drive the terminal nor forge a line.
std::string Printable(const std::string& text);

// --- Areas, in the order Init sets them up; Shutdown undoes them in reverse.
void InitVideo();       // pacing, once the window exists
void ShutdownVideo();   // images and their textures
// At the first Flip, what that frame did not need: every image not drawn
// yet decoded, the window's icon and its arrow cursor (a few milliseconds
// that would otherwise come before the window shows).
void FinishLoading();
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
void ShowLastFrameAgain();   // the window system asked for a repaint while paused

// What SDL does not offer, for X11 only (x11.cpp); elsewhere each answers
// "nothing known" and does nothing.
// A lost X server ends the process at once, with status 1.
void X11LeaveOnLostDisplay(SDL_Window* window);
// Whether Enter, keypad Enter or Space (key) is held down now.
bool X11KeyHeld(SDL_Window* window, SDL_Keycode key);
// The desktop's Xft.dpi as a whole scale (96 dpi = 1), or 0 when unset.
int X11DesktopScale(SDL_Window* window);
// True when no window manager runs: nobody acts on requests for full screen.
bool X11NoWindowManager(SDL_Window* window);
// True when the window manager no longer has the window in full screen.
bool X11FullScreenEnded(SDL_Window* window);
// The window's X id, or 0.
unsigned long X11WindowId(SDL_Window* window);
// Asks the window manager to bring the running copy's window (its process
// id and X window as its lock says) to the front.
void X11RaiseRunningCopy(long pid, unsigned long window);

// --- Frame pacing (video.cpp) ---

// The next deadline, in ns, for a frame presented at `now`: one period
// after the previous deadline, so sleep overshoot never adds up to drift;
// but a loop that fell more than a period behind (or the first frame)
// counts afresh from now instead of racing to catch up.
int64_t NextFrameDeadline(int64_t now, int64_t previous, int64_t period);

// --- Asset files (files.cpp) ---

// Why a file did not load, as the stderr line names it.
enum class LoadError {
    None,
    NotFound,
    NotRegular,    // a folder, FIFO, device...: never opened for reading
    Unreadable,    // exists, but open or read failed
    TooLarge,      // over the caps, refused before decoding
    NotPng,
    DamagedPng,
    WrongSize,     // its tiles do not fit it
    NotMp3,
    NoMemory,
};
const char* Describe(LoadError error);
void ReportLoadError(const std::string& path, LoadError error);

// The folders a relative asset path is looked up in, in order: the
// player's own data folder, the working folder (""), the installed data
// folder. Made at Init.
void FindAssetFolders();
const std::vector<std::string>& AssetFolders();
// Where a relative asset path lies in folder i of AssetFolders().
std::string InFolder(size_t folder, const std::string& path);

// A whole file in memory.
struct Bytes {
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
};
// Reads a whole regular file of at most maxBytes. Never opens a FIFO,
// device or folder for reading, so nothing can block the start.
LoadError ReadRegularFile(const std::string& path, size_t maxBytes, Bytes& bytes);

// Loads a relative asset path from the first folder whose copy loads:
// load(fullPath) gives LoadError::None or why not; a copy that is there but
// fails is reported and the next folder tried, so one broken file of the
// player's falls back to the game's own. A path found nowhere is reported
// as not found. An absolute path is tried as it is. True once one loaded.
template <typename Load>
bool LoadFromAssetFolders(const std::string& path, size_t firstFolder, Load load)
{
    if (path.empty()) return false;
    const size_t folders = path[0] == '/' ? 1 : AssetFolders().size();
    bool reported = false;
    for (size_t i = firstFolder; i < folders; ++i) {
        const std::string full = path[0] == '/' ? path : InFolder(i, path);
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
