// The Linux desktop session: which display to open and how, the player's
// folders, the GPU, and the libraries that would talk on stderr.
#include <dirent.h>
#include <dlfcn.h>
#include <malloc.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/os/linux/x11.h"
#include "platform/os/os.h"

namespace plat::os {
namespace {

void IgnoreAlsa(const char*, int, const char*, int, const char*, ...) {}

struct QuietStart {
    bool compose = false, bus = false;
};
QuietStart quiet;

}  // namespace

void ReturnFreedMemory() {
    malloc_trim(0);
}

// ALSA reports a missing sound card on stderr.
void SilenceSoundLibrary() {
    using Handler = decltype(&IgnoreAlsa);
    static void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (!alsa) return;
    auto set = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (set) set(IgnoreAlsa);
}

// Named outright: without a display SDL would fall back to its offscreen
// driver, a window nobody sees.
const char* VideoDriversToTry() {
    if (std::getenv("SDL_VIDEODRIVER")) return nullptr;
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return wayland && *wayland ? "wayland,x11" : "x11";
}

void SetWindowClass(const char* name) {
    setenv("SDL_VIDEO_X11_WMCLASS", name, 1);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", name, 1);
}

// About 10 ms of the first frame: Xlib's Compose table (the game takes no
// typed text; X11 only, as Wayland's keyboard library cannot map
// /dev/null), and libdbus forking a session bus for SDL's screensaver
// question.
void BeginQuietVideoStart() {
    quiet = QuietStart{};
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const bool x11 = !wayland || !*wayland || (driver && !std::strcmp(driver, "x11"));
    quiet.compose = x11 && !std::getenv("XCOMPOSEFILE") && setenv("XCOMPOSEFILE", "/dev/null", 0) == 0;
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    struct stat st;
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS") && runtimeDir && runtimeDir[0] == '/') {
        const std::string socket = std::string(runtimeDir) + "/bus";
        quiet.bus = stat(socket.c_str(), &st) != 0 &&
                    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket).c_str(), 0) == 0;
    }
}

void EndQuietVideoStart() {
    if (quiet.compose) unsetenv("XCOMPOSEFILE");
    if (quiet.bus) unsetenv("DBUS_SESSION_BUS_ADDRESS");
    quiet = QuietStart{};
}

// Without a DRM render node GL is a software rasteriser.
bool HasRealGpu() {
    const char* forceSoftware = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    if (forceSoftware && *forceSoftware && std::strcmp(forceSoftware, "0") != 0)
        return false;
    DIR* dri = opendir("/dev/dri");
    if (!dri) return false;
    bool found = false;
    while (dirent* e = readdir(dri))
        if (!std::strncmp(e->d_name, "renderD", 7)) found = true;
    closedir(dri);
    return found;
}

bool WaitWhileAway() {
    return true;
}

bool TogglesFullScreenItself() {
    return false;
}

// Installed, every file is in place before the game starts.
bool FileStillComing(const std::string&) {
    return false;
}

bool DisplayNamed() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

// GDK_SCALE where set, as GTK follows it, else Xft.dpi. On Wayland SDL
// scales the window's buffer by itself.
int DesktopScale(SDL_Window* window) {
    const char* gdk = std::getenv("GDK_SCALE");
    if (gdk && *gdk) {
        const int s = std::atoi(gdk);
        if (s >= 1) return s;
    }
    return X11DesktopScale(window);
}

// A relative XDG_DATA_HOME is ignored (the XDG rule); a relative HOME
// gives way to the passwd entry's.
std::string PlayerDataHome() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        const passwd* pw = getpwuid(getuid());
        home = pw ? pw->pw_dir : nullptr;
    }
    if (!home || home[0] != '/') return {};
    return std::string(home) + "/.local/share";
}

}  // namespace plat::os
