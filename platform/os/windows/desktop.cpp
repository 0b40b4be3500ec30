// The Windows desktop: the window's scale, keys and buttons held, the
// window messages SDL 2 does not pass on, and a start-up failure shown to
// a player who has no terminal.
#include <windows.h>
#include <SDL_syswm.h>

#include <cmath>
#include <string>

#include "platform/os/os.h"
#include "platform/os/windows/wide.h"

namespace plat::os {
namespace {

HWND WindowOf(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WINDOWS) return nullptr;
    return info.info.win.window;
}

// GetProcAddress's answer as the function it is (through void*: GCC
// warns of the cast from FARPROC itself).
template <typename Function>
Function Lookup(HMODULE module, const char* name)
{
    return module ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

bool Down(int virtualKey)
{
    return (GetAsyncKeyState(virtualKey) & 0x8000) != 0;
}

// Windows 10 1607 has the window's own; 8.1 the monitor's; before, the
// desktop's one for all. Looked up, so the .exe starts on all of them.
UINT DpiOf(HWND window)
{
    using ForWindow = UINT(WINAPI*)(HWND);
    using ForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    static const auto forWindow = Lookup<ForWindow>(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow");
    static const auto forMonitor = Lookup<ForMonitor>(
        LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32), "GetDpiForMonitor");
    if (forWindow)
        if (const UINT dpi = forWindow(window)) return dpi;
    UINT x = 0, y = 0;
    if (forMonitor && forMonitor(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), 0 /* effective */, &x, &y) == S_OK)
        return x;
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen) ReleaseDC(nullptr, screen);
    return UINT(dpi > 0 ? dpi : 0);
}

}  // namespace

// SDL's own choice (windows) is the only one there is.
const char* VideoDriversToTry()
{
    return nullptr;
}

// The taskbar groups the game's windows by the program's own path.
void SetWindowClass(const char*) {}

void BeginQuietVideoStart() {}
void EndQuietVideoStart() {}

// Direct3D is there on every Windows; where it has no device SDL's
// software renderer takes over. Under wine, Direct3D is the host's GL,
// often a software rasteriser (Xvfb's llvmpipe): there the title screen
// took 120% of a core, SDL's software renderer 3%. Wine names itself in
// ntdll.
bool HasRealGpu()
{
    return !GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version");
}

// The desktop is always there; a failing window says why in SDL's words.
bool DisplayNamed()
{
    return true;
}

void LeaveOnLostDisplay(SDL_Window*) {}

bool DisplayLost(SDL_Window*)
{
    return false;
}

// WASAPI and DirectSound say nothing on stderr.
void SilenceSoundLibrary() {}

// A whole scale, rounded as on Linux: 144 dpi and up is 2. The window is
// DPI-aware per monitor (its manifest), so the monitor it opens on answers.
int DesktopScale(SDL_Window* window)
{
    HWND hwnd = WindowOf(window);
    const UINT dpi = hwnd ? DpiOf(hwnd) : 0;
    if (!dpi) return 0;
    const long s = std::lround(dpi / 96.0);
    return s < 1 ? 1 : s > 4 ? 4 : int(s);
}

// SDL reads the monitors again on WM_DISPLAYCHANGE: its bounds are right.
bool ScreenSize(SDL_Window*, int*, int*)
{
    return false;
}

// Every top-level window is sent WM_DISPLAYCHANGE unasked.
void WatchScreenSize(SDL_Window*) {}

bool ScreenResizedMessage(const SDL_SysWMmsg* msg)
{
    return msg && msg->subsystem == SDL_SYSWM_WINDOWS && msg->msg.win.msg == WM_DISPLAYCHANGE;
}

bool NoWindowManager(SDL_Window*)
{
    return false;
}

bool FullScreenEnded(SDL_Window*)
{
    return true;   // nothing to ask: the size says so
}

// Keypad Enter is VK_RETURN too.
bool KeyHeld(SDL_Window*, SDL_Keycode key)
{
    const int vk = key == SDLK_RETURN || key == SDLK_KP_ENTER ? VK_RETURN : key == SDLK_SPACE ? VK_SPACE : 0;
    return vk && Down(vk);
}

bool WaitWhileAway()
{
    return true;
}

bool TogglesFullScreenItself()
{
    return false;
}

// GetAsyncKeyState reads the physical buttons: a left-handed mouse swaps them.
bool MouseButtonsHeld(SDL_Window* window, int* buttons)
{
    // The physical buttons say nothing of a window that is not Windows' own.
    if (!WindowOf(window)) return false;
    const bool swapped = GetSystemMetrics(SM_SWAPBUTTON) != 0;
    const bool left = Down(swapped ? VK_RBUTTON : VK_LBUTTON), right = Down(swapped ? VK_LBUTTON : VK_RBUTTON);
    *buttons = (left ? 1 : 0) | (Down(VK_MBUTTON) ? 2 : 0) | (right ? 4 : 0);
    return true;
}

int ButtonPressMessage(const SDL_SysWMmsg* msg, int* x, int* y)
{
    if (!msg || msg->subsystem != SDL_SYSWM_WINDOWS) return 0;
    const UINT m = msg->msg.win.msg;
    const int button = m == WM_LBUTTONDOWN ? 1 : m == WM_MBUTTONDOWN ? 2 : m == WM_RBUTTONDOWN ? 3 : 0;
    if (!button) return 0;
    const LPARAM at = msg->msg.win.lParam;
    *x = short(LOWORD(at));
    *y = short(HIWORD(at));
    return button;
}

// Started from Explorer or the Start menu a GUI program's stderr goes
// nowhere: the line is shown in a box too, as it is to a player at a
// console. Where stderr goes to a file, a pipe or NUL, whoever started the
// game chose where the line goes, and nothing waits for a click.
void TellStartFailure(const std::string& line)
{
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    const DWORD type = err && err != INVALID_HANDLE_VALUE ? GetFileType(err) : FILE_TYPE_UNKNOWN;
    DWORD mode;
    if (type != FILE_TYPE_UNKNOWN && !(type == FILE_TYPE_CHAR && GetConsoleMode(err, &mode))) return;
    std::string text = line;
    const std::string name = "palvo-puzzle: ";
    if (text.compare(0, name.size(), name) == 0) text.erase(0, name.size());
    while (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty()) text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
    const std::wstring wide = Wide(text + ".");
    MessageBoxW(nullptr, wide.empty() ? L"PALVO puzzle cannot start." : wide.c_str(), L"PALVO puzzle",
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace plat::os
