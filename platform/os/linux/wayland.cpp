// What SDL does not tell of a Wayland connection, asked of libwayland.
// os.h first: Xlib's macros (None...) would clash with it.
#include "platform/os/os.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

namespace plat::os {

// SDL turns a compositor that went away into SDL_QUIT, a quit request like
// any other; libwayland still knows the connection is dead.
bool DisplayLost(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND)
        return false;
    void* wayland = dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (!wayland) return false;
    auto error = reinterpret_cast<int (*)(wl_display*)>(dlsym(wayland, "wl_display_get_error"));
    const bool lost = error && error(info.info.wl.display) != 0;
    dlclose(wayland);
    return lost;
#else
    (void)window;
    return false;
#endif
}

}  // namespace plat::os
