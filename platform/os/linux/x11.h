// What the Linux backend's own sources ask of X11 (x11.cpp); elsewhere
// (Wayland) each answers "nothing known".
#pragma once

#include <cstdint>

#include "platform/os/os.h"

namespace plat::os {

// The window's X id, or 0.
unsigned long X11WindowId(SDL_Window* window);
// Asks the window manager to bring the running copy's window (its process
// id and X window as its lock says) to the front.
void X11RaiseRunningCopy(int64_t pid, unsigned long window);
// The desktop's Xft.dpi as a whole scale (96 dpi = 1), or 0 when unset.
int X11DesktopScale(SDL_Window* window);

}  // namespace plat::os
