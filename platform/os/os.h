// What the platform's core asks of the operating system and its desktop.
// Each call answers one question and decides nothing: what the game does
// with the answer stays in the core. One backend per system implements
// them (os/posix, os/linux; cmake/platforms/<os>.cmake picks the sources).
// A call that has nothing to ask on a system answers "nothing known".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/internal.h"

namespace plat::os {

using detail::Bytes;
using detail::LoadError;

// --- The process (core: system.cpp) ---

// Before anything else: the standard streams open (so no file of ours can
// become one), and a write past a file-size limit fails instead of ending
// the process.
void SteadyProcess();
// A monotonic clock, in nanoseconds.
int64_t NowNs();
// Sleeps until NowNs() reaches deadlineNs, whatever interrupts it.
void SleepUntil(int64_t deadlineNs);
// Runs work on a thread of its own, never waited for; on this thread
// where none can be had.
void RunBeside(void (*work)());
// One line straight to stderr, unbuffered; it may block.
void WriteToStderr(const std::string& line);
// Ends the process now with status, running no clean-up of any kind.
[[noreturn]] void EndAtOnce(int status);
// Hands freed heap memory back to the system, where the allocator keeps it.
void ReturnFreedMemory();
// Runs frame until it returns false, then end: a loop here, or, where the
// system paces frames itself (a browser), handed to its loop, returning at once.
void RunFrames(bool (*frame)(), void (*end)());

// --- Quit requests (SIGINT, SIGTERM; a console's Ctrl+C) ---

// step runs on a thread of its own, which alone takes quit requests, so one
// is heard whatever the game's thread is stuck in. It is called first with
// 0, then with each request taken (a number > 0), and with 0 whenever its
// deadline passed or the watch was woken; it returns the next deadline on
// NowNs()'s clock, 0 for none. 1: started; 0: it already runs in this
// process, and was woken to read its deadline again; -1: no thread to be
// had (the process is left as it was).
int WatchQuitRequests(int64_t (*step)(int request));
// Ends the process as that request would have without the watch (killed
// by its signal). Safe on the watch's thread while the game's is stuck.
[[noreturn]] void EndByQuitRequest(int request);

// --- The one-copy lock ---

// The copy that holds the lock, as far as its lock says.
struct RunningCopy {
    int64_t pid = 0;        // 0: not known
    uint64_t window = 0;    // what RaiseRunningCopy needs of it; 0: not shown yet
};
enum class Lock { Held, HeldElsewhere, NoPrivatePlace, NoDescriptors };
// Takes the lock for this user; HeldElsewhere fills *other.
Lock TakeOneCopyLock(RunningCopy* other);
// Once the window exists: what a second copy needs to raise it.
void NameWindowInLock(SDL_Window* window);
void ReleaseOneCopyLock();
// From any thread, while the game's may be stuck: lets go of the lock
// without waiting on anything, so a new copy can start before this one ends.
void LetGoOfLockAtOnce();
// Whether pid is a live process of this user's (the lock's text is
// anyone's to write).
bool OurLiveProcess(int64_t pid);
// Asks the desktop to bring that copy's window to the front.
void RaiseRunningCopy(const RunningCopy& copy);

// --- Starting the video ---

// The SDL video drivers to try, in order, or null to leave SDL's choice
// (the user named one, or the system has one).
const char* VideoDriversToTry();
// The class the desktop matches the window with its menu entry by.
void SetWindowClass(const char* name);
// Around SDL's video start: start-up work the game has no use for is
// skipped unless the user asked for it, and asked for again after.
void BeginQuietVideoStart();
void EndQuietVideoStart();
// Whether a real GPU is to be had, not a software rasteriser.
bool HasRealGpu();
// Whether the user named a display to open.
bool DisplayNamed();
// Whether the process has (nearly) run out of file descriptors.
bool OutOfDescriptors();
// A lost display ends the process at once with status 1.
void LeaveOnLostDisplay(SDL_Window* window);
// Whether the connection to the display was lost.
bool DisplayLost(SDL_Window* window);
// Keeps the sound library's complaints (no sound card) off stderr.
void SilenceSoundLibrary();

// --- The desktop (core: desktop.cpp, input.cpp) ---

// The whole scale the desktop asks windows for (96 dpi = 1), 0 when unset.
int DesktopScale(SDL_Window* window);
// The whole screen's size now; false where the system cannot say.
bool ScreenSize(SDL_Window* window, int* width, int* height);
// Asks for messages saying the screen's size changed, and tells them.
void WatchScreenSize(SDL_Window* window);
bool ScreenResizedMessage(const SDL_SysWMmsg* msg);
// True when no window manager runs: nobody acts on requests for full screen.
bool NoWindowManager(SDL_Window* window);
// True when the window manager no longer has the window in full screen.
bool FullScreenEnded(SDL_Window* window);
// Whether the system answers F11 itself (a browser's page, which may ask
// for full screen only within the key press): the game then leaves it be.
bool TogglesFullScreenItself();
// Whether Enter, keypad Enter or Space (key) is held down now.
bool KeyHeld(SDL_Window* window, SDL_Keycode key);
// Whether the game may block in the window system's wait while its window
// is away (a browser's page never may).
bool WaitWhileAway();
// Which mouse buttons (bits 0-2: left, middle, right) are really held now,
// wherever the pointer is; false where the system cannot say.
bool MouseButtonsHeld(SDL_Window* window, int* buttons);
// The button (1 left, 2 middle, 3 right, as SDL counts them) that a window
// system message presses, and where in the window; 0 for any other.
int ButtonPressMessage(const SDL_SysWMmsg* msg, int* x, int* y);

// --- Folders and files (core: files.cpp, video.cpp, sound.cpp) ---

// The folder under which this user's programs keep their data
// (~/.local/share), "" when there is none.
std::string PlayerDataHome();
bool IsFolder(const std::string& path);
// Whether path names the same file from any working folder.
bool IsAbsolutePath(const std::string& path);
// A regular file of at most maxBytes opened for reading, its size in
// *size; -1 and *error otherwise. Never opens a FIFO, device or folder
// for reading: nothing blocks.
int OpenRegularFile(const std::string& path, size_t maxBytes, LoadError* error, size_t* size);
// Up to length bytes at offset of a file OpenRegularFile gave; -1 on error.
int64_t ReadAt(int file, void* into, size_t length, uint64_t offset);
void CloseFile(int file);
// A whole regular file of at most maxBytes in memory.
LoadError ReadRegularFile(const std::string& path, size_t maxBytes, Bytes& bytes);
// Whether the file at path is on its way but not in yet (a browser page
// fetching it); false once it is in, and for any file nobody sends.
bool FileStillComing(const std::string& path);

// --- Text (core: text.cpp) ---

// The file (and face in it) of the desktop's Japanese gothic into path;
// false, path untouched, when there is none.
bool FindJapaneseFont(char* path, size_t size, int* face);

}  // namespace plat::os
