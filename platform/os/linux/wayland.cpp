// What SDL does not tell of a Wayland connection, or does not do with it,
// asked of libwayland. os.h first: Xlib's macros (None...) would clash
// with it.
#include "platform/os/os.h"
#include "platform/os/linux/wayland.h"

#include <SDL_syswm.h>
#include <poll.h>
#include <wayland-client.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "xdg-activation-v1-client-protocol.h"

namespace plat::os {
namespace {

constexpr int64_t PatienceNs = 1'000'000'000;

bool WaylandWindow(SDL_Window* window, wl_display** display, wl_surface** surface) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND)
        return false;
    *display = info.info.wl.display;
    *surface = info.info.wl.surface;
    return *display && *surface;
}

// Reads and runs queue's events until done or the deadline; false when
// the connection broke or the compositor kept silent. On SDL's connection
// too: events for SDL's own queue wait there for SDL.
bool DispatchUntil(wl_display* display, wl_event_queue* queue, const bool& done, int64_t deadlineNs) {
    while (!done) {
        if (wl_display_prepare_read_queue(display, queue) != 0) {
            if (wl_display_dispatch_queue_pending(display, queue) < 0) return false;
            continue;
        }
        wl_display_flush(display);   // EAGAIN: the rest goes with the next flush
        const int64_t left = deadlineNs - NowNs();
        pollfd ready{wl_display_get_fd(display), POLLIN, 0};
        if (left <= 0 || poll(&ready, 1, int(left / 1'000'000) + 1) <= 0) {
            wl_display_cancel_read(display);
            if (left <= 0) return false;
            continue;
        }
        if (wl_display_read_events(display) < 0 ||
            wl_display_dispatch_queue_pending(display, queue) < 0)
            return false;
    }
    return true;
}

void OnGlobal(void* found, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* activation = static_cast<xdg_activation_v1**>(found);
    if (!*activation && std::strcmp(interface, xdg_activation_v1_interface.name) == 0)
        *activation = static_cast<xdg_activation_v1*>(
            wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
}
void OnGlobalRemoved(void*, wl_registry*, uint32_t) {}
const wl_registry_listener globals = {OnGlobal, OnGlobalRemoved};

void OnSynced(void* done, wl_callback*, uint32_t) {
    *static_cast<bool*>(done) = true;
}
const wl_callback_listener synced = {OnSynced};

// The compositor's xdg_activation_v1, on queue; null where it has none.
xdg_activation_v1* FindActivation(wl_display* display, wl_event_queue* queue) {
    auto* ours = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    if (!ours) return nullptr;
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(ours), queue);
    xdg_activation_v1* activation = nullptr;
    bool done = false;
    wl_registry* registry = wl_display_get_registry(ours);
    wl_registry_add_listener(registry, &globals, &activation);
    wl_callback* sync = wl_display_sync(ours);
    wl_callback_add_listener(sync, &synced, &done);
    DispatchUntil(display, queue, done, NowNs() + PatienceNs);
    wl_callback_destroy(sync);
    wl_registry_destroy(registry);
    wl_proxy_wrapper_destroy(ours);
    return activation;
}

struct Asked {
    std::string token;
    bool done = false;
};

void OnToken(void* asked, xdg_activation_token_v1*, const char* token) {
    auto* into = static_cast<Asked*>(asked);
    into->token = token ? token : "";
    into->done = true;
}
const xdg_activation_token_v1_listener tokenGiven = {OnToken};

// The running copy's window, while SDL has it. A second copy's token comes
// in on the lock's thread; SDL hides the window before it destroys it, and
// from then on nothing here touches its connection.
struct Target {
    std::mutex mutex;
    wl_display* display = nullptr;
    wl_surface* surface = nullptr;
    wl_event_queue* queue = nullptr;
    xdg_activation_v1* activation = nullptr;
    Uint32 window = 0;
};
Target target;

int ForgetHiddenWindow(void*, SDL_Event* event) {
    if (event->type != SDL_WINDOWEVENT || event->window.event != SDL_WINDOWEVENT_HIDDEN) return 1;
    std::lock_guard<std::mutex> held(target.mutex);
    if (event->window.windowID != target.window || !target.activation) return 1;
    xdg_activation_v1_destroy(target.activation);
    wl_event_queue_destroy(target.queue);
    target.activation = nullptr;
    target.queue = nullptr;
    target.display = nullptr;
    target.surface = nullptr;
    return 1;
}

}  // namespace

// SDL turns a compositor that went away into SDL_QUIT, a quit request like
// any other; libwayland still knows the connection is dead.
bool DisplayLost(SDL_Window* window) {
    wl_display* display;
    wl_surface* surface;
    return WaylandWindow(window, &display, &surface) && wl_display_get_error(display) != 0;
}

bool GoodActivationToken(const std::string& token) {
    if (token.empty() || token.size() > MaxActivationToken) return false;
    for (unsigned char c : token)
        if (c <= ' ' || c > '~') return false;
    return true;
}

std::string WaylandActivationToken() {
    if (const char* given = std::getenv("XDG_ACTIVATION_TOKEN")) {
        const std::string token = given;
        unsetenv("XDG_ACTIVATION_TOKEN");
        if (GoodActivationToken(token)) return token;
    }
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (!name || !*name) return {};
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return {};
    Asked asked;
    wl_event_queue* queue = wl_display_create_queue(display);
    if (xdg_activation_v1* activation = queue ? FindActivation(display, queue) : nullptr) {
        // No surface and no input serial: this copy has neither. The
        // compositor judges by its own rules whether to follow it.
        xdg_activation_token_v1* request = xdg_activation_v1_get_activation_token(activation);
        xdg_activation_token_v1_add_listener(request, &tokenGiven, &asked);
        xdg_activation_token_v1_set_app_id(request, "palvo-puzzle");
        xdg_activation_token_v1_commit(request);
        DispatchUntil(display, queue, asked.done, NowNs() + PatienceNs);
        xdg_activation_token_v1_destroy(request);
        xdg_activation_v1_destroy(activation);
    }
    if (queue) wl_event_queue_destroy(queue);
    wl_display_disconnect(display);
    return GoodActivationToken(asked.token) ? asked.token : std::string();
}

bool WaylandCanActivate(SDL_Window* window) {
    wl_display* display;
    wl_surface* surface;
    if (!WaylandWindow(window, &display, &surface)) return false;
    wl_event_queue* queue = wl_display_create_queue(display);
    xdg_activation_v1* activation = queue ? FindActivation(display, queue) : nullptr;
    if (!activation) {
        if (queue) wl_event_queue_destroy(queue);
        return false;
    }
    {
        std::lock_guard<std::mutex> held(target.mutex);
        target.display = display;
        target.surface = surface;
        target.queue = queue;
        target.activation = activation;
        target.window = SDL_GetWindowID(window);
    }
    SDL_AddEventWatch(ForgetHiddenWindow, nullptr);
    return true;
}

void WaylandActivate(const std::string& token) {
    std::lock_guard<std::mutex> held(target.mutex);
    if (!target.activation || !GoodActivationToken(token)) return;
    xdg_activation_v1_activate(target.activation, token.c_str(), target.surface);
    wl_display_flush(target.display);
}

}  // namespace plat::os
