// What the browser's page answers for the desktop: the page itself holds
// the one-copy lock (the Web Locks API, before the game starts), fetches the
// files, scales the canvas to the window and goes full screen on F11.
#include <SDL.h>
#include <emscripten.h>
#include <unistd.h>

#include "platform/os/os.h"

namespace plat::os {
namespace {

// Where the page puts the font it fetched before the title.
const char* const PageFont = "/font/palvo-gothic.otf";
// The page scales the game to the browser's window itself: the game's
// canvas never has to fit a screen.
constexpr int UnboundedScreen = 16384;

EM_JS(int, PageStillSending, (const char* path), {
    const coming = Module['palvoComing'];
    return coming && coming.has(UTF8ToString(path)) ? 1 : 0;
});

}  // namespace

// --- The one-copy lock: taken by the page before the game was started ---

Lock TakeOneCopyLock(RunningCopy*) { return Lock::Held; }
void NameWindowInLock(SDL_Window*) {}
void ReleaseOneCopyLock() {}
void LetGoOfLockAtOnce() {}
bool OurLiveProcess(int64_t) { return false; }
void RaiseRunningCopy(const RunningCopy&) {}

// --- Video ---

const char* VideoDriversToTry() { return nullptr; }
void SetWindowClass(const char*) {}
void BeginQuietVideoStart() {}
void EndQuietVideoStart() {}
// WebGL where the browser has it; SDL falls back to a 2D canvas otherwise.
bool HasRealGpu() { return true; }
bool DisplayNamed() { return true; }
bool OutOfDescriptors() { return false; }
void LeaveOnLostDisplay(SDL_Window*) {}
bool DisplayLost(SDL_Window*) { return false; }
void SilenceSoundLibrary() {}

// --- The desktop ---

// The canvas keeps the game's own size (times the device's pixel ratio,
// SDL's doing); the page's style sheet scales it.
int DesktopScale(SDL_Window*) { return 1; }

bool ScreenSize(SDL_Window*, int* width, int* height) {
    *width = *height = UnboundedScreen;
    return true;
}

void WatchScreenSize(SDL_Window*) {}
bool ScreenResizedMessage(const SDL_SysWMmsg*) { return false; }
bool NoWindowManager(SDL_Window*) { return true; }
bool FullScreenEnded(SDL_Window*) { return false; }
bool TogglesFullScreenItself() { return true; }
// The page's keys start nothing before it has loaded.
bool KeyHeld(SDL_Window*, SDL_Keycode) { return false; }
bool WaitWhileAway() { return false; }
bool MouseButtonsHeld(SDL_Window*, int*) { return false; }
int ButtonPressMessage(const SDL_SysWMmsg*, int*, int*) { return 0; }

// --- Folders and files ---

// No player's own pictures in a browser.
std::string PlayerDataHome() { return {}; }

bool FileStillComing(const std::string& path) {
    return PageStillSending(path.c_str()) != 0;
}

// --- Text ---

bool FindJapaneseFont(char* path, size_t size, int* face) {
    if (access(PageFont, R_OK) != 0) return false;
    SDL_strlcpy(path, PageFont, size);
    *face = 0;
    return true;
}

}  // namespace plat::os
