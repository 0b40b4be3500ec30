// What the Linux backend's own sources ask of a Wayland compositor
// (wayland.cpp), for the relaunch: xdg-activation-v1 carries its token
// from the second copy to the running one. Where the compositor offers no
// xdg-activation-v1 (weston), each answers "nothing".
#pragma once

#include <string>

#include "platform/os/os.h"

namespace plat::os {

// The second copy's token: its launcher's (XDG_ACTIVATION_TOKEN, taken out
// of the environment as the protocol asks), else one the compositor gives
// it; "" when neither can be had within a second.
std::string WaylandActivationToken();
// Whether the token is one this backend passes on: printable, no spaces,
// at most MaxActivationToken bytes.
constexpr size_t MaxActivationToken = 255;
bool GoodActivationToken(const std::string& token);
// The running copy: whether its window is a Wayland one whose compositor
// offers xdg-activation-v1; if so, WaylandActivate may be called from any
// thread until SDL hides the window for good.
bool WaylandCanActivate(SDL_Window* window);
// Asks the compositor to bring the window to the front with a second
// copy's token; nothing once the window is going.
void WaylandActivate(const std::string& token);

}  // namespace plat::os
