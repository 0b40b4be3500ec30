// What the platform's sources share. Only platform/*.cpp include this; the
// game sees platform.h alone. Each area keeps its own state in one record
// inside its source, reset in one place by its Shutdown below.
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
    int refreshHz = 60;
    uint8_t bgR = 0, bgG = 0, bgB = 0;
    char title[256] = "PALVO puzzle";
};

// What every area may look at once Init has run.
struct Runtime {
    bool initialised = false;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    bool audio = false;          // audio device usable: sounds can load and play
};

// The test-only side (headless.cpp): everything the real platform asks of
// it is here.
struct Headless {
    bool enabled = false;
    bool captureFrames = true;   // keep a copy of each presented frame
    bool fixedClock = true;      // GetMilliseconds returns `ms`
    bool singleInstance = false; // take the one-copy lock in Init
    bool searchFonts = false;    // skip the known font files
    int32_t ms = 0;
};

extern Settings settings;
extern Runtime rt;
extern Headless headlessState;

// One line on stderr, "palvo-puzzle: what[: why]": the platform's only way
// of speaking.
void Complain(const char* what, const char* why = nullptr);

// --- Areas, in the order Init sets them up; Shutdown undoes them in reverse.
void InitInput();
void ShutdownInput();
void InitText();     // starts looking for the font
void ShutdownText();
int GlyphRenders();  // for tests: text cache misses so far
// The window's icon and cursor, once the first frame is out (system.cpp).
void FinishStartUp();
void InitVideo();    // pacing and the frame copy, once the window exists
void ShutdownVideo();  // images, textures, the frame copy
void InitSound();
void ShutdownSound();
// The window's scale, full screen and repaints (desktop.cpp).
void InitDesktop();          // once the window and renderer exist, before showing
void ShutdownDesktop();
void FitToWindow();          // after any change of the window's pixel size
bool Letterboxed();          // the picture leaves bars around it
void ToggleFullScreen();
void WindowResized(int width, int height);
void ShowLastFrameAgain();   // the window system asked for a repaint while paused
// Asks the window system to bring the copy with this process id to the front.
void RaiseRunningCopy(long pid);
// While the window is away the audio device is closed (no wake-ups).
void PauseSound();
void ResumeSound();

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
    Reported,      // failed, and its line is out already
};
const char* Describe(LoadError error);

// The folders a relative asset path is looked up in, in order: the working
// folder, the player's own data folder, the installed data folder. Made
// once at Init.
void FindAssetFolders();
// Loads a relative asset path from the first folder that has a good copy:
// load(fullPath, &error) is tried in each folder in turn; a file that is
// there but fails is reported on stderr and the next folder tried, so one
// broken file of the player's falls back to the game's own. A path found
// nowhere is reported as not found. An absolute path is tried as it is.
template <typename Result, typename Load>
Result LoadFromAssetFolders(const char* path, Result fail, Load load);

// Big blocks (memory.cpp): requests of BigBlockBytes and more come from a
// region of RegionBytes that the kernel may back with huge pages, and reuse
// what was freed there; the rest, and whatever the region cannot hold, come
// from malloc. Any thread may call them. AllocateBig gives nullptr when no
// memory is left; FreeBig takes any pointer AllocateBig gave (or nullptr).
constexpr size_t BigBlockBytes = size_t{64} << 10;
constexpr size_t RegionBytes = size_t{64} << 20;
void* AllocateBig(size_t bytes);
void FreeBig(void* block);
long BigBlocksHandedOut();   // for plat::headless
// Once start-up's file buffers are done with: gives the memory of freed
// blocks back (the region keeps what it holds resident otherwise), and has
// later blocks backed by small pages.
void TrimBigBlocks();
// SDL's allocations go through the same two from here on; called before
// SDL's first one, and never undone (its blocks outlive a session).
void UseBigBlocksForSdl();
struct FreeBigBlock {
    void operator()(uint8_t* block) const { FreeBig(block); }
};

// A file's bytes, not zero-filled first: fresh memory costs a page fault a
// page, and paying twice for it (zeroes, then the file) shows at start-up.
struct Bytes {
    std::unique_ptr<uint8_t[], FreeBigBlock> data;
    size_t size = 0;
};
// Reads a whole regular file of at most maxBytes. Never opens a FIFO,
// device or folder for reading, so nothing can block the start.
LoadError ReadRegularFile(const std::string& path, size_t maxBytes, Bytes& bytes);
// The same check, handing back a blocking descriptor to read from; -1 and
// *error otherwise.
int OpenRegularFile(const std::string& path, size_t maxBytes, LoadError* error);

const std::vector<std::string>& AssetFolders();   // "" = the working folder
void ReportLoadError(const std::string& path, LoadError error);

template <typename Result, typename Load>
Result LoadFromAssetFolders(const char* path, Result fail, Load load)
{
    if (!path || !*path) return fail;
    static const std::vector<std::string> asItIs{""};
    const auto& folders = path[0] == '/' ? asItIs : AssetFolders();
    bool reported = false;
    for (const std::string& folder : folders) {
        const std::string full = folder.empty() ? std::string(path) : folder + "/" + path;
        LoadError error = LoadError::None;
        Result r = load(full, &error);
        if (error == LoadError::None) return r;
        if (error != LoadError::NotFound) {
            if (error != LoadError::Reported) ReportLoadError(full, error);
            reported = true;
        }
    }
    if (!reported) ReportLoadError(path, LoadError::NotFound);
    return fail;
}

// --- Headless hooks (headless.cpp), inert unless a test enabled it ---
void ApplyHeadlessHints();   // before SDL_Init
void CaptureFrame();         // at Flip, before presenting
void FreeCapture();

}  // namespace plat::detail
