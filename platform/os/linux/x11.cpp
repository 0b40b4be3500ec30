// What SDL does not offer, asked of the X server directly. Each call
// answers "nothing known" for a window that is not on X11 (Wayland).
// os.h first: Xlib's macros (None, Success...) would clash with it.
#include "platform/os/linux/x11.h"
#include "platform/os/os.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace plat::os {
namespace {

bool X11Window(SDL_Window* window, Display** display, Window* xwindow)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    *display = info.info.x11.display;
    *xwindow = info.info.x11.window;
    return true;
}

// The first 32-bit items of a window's property; empty when it has none.
std::basic_string<long> Property32(Display* d, Window w, Atom property, Atom type)
{
    Atom actual;
    int format = 0;
    unsigned long items = 0, after;
    unsigned char* data = nullptr;
    std::basic_string<long> values;
    if (XGetWindowProperty(d, w, property, 0, 64, False, type, &actual, &format, &items, &after,
                           &data) == Success && data && format == 32)
        values.assign(reinterpret_cast<const long*>(data), items);
    if (data) XFree(data);
    return values;
}

}  // namespace

// Xlib's own handler would call exit(), running static destructors while
// the audio thread still plays from them.
void LeaveOnLostDisplay(SDL_Window* window)
{
    Display* d;
    Window w;
    if (X11Window(window, &d, &w)) XSetIOErrorHandler([](Display*) -> int { _exit(1); });
}

bool KeyHeld(SDL_Window* window, SDL_Keycode key)
{
    Display* d;
    Window w;
    const KeySym sym = key == SDLK_RETURN ? XK_Return : key == SDLK_KP_ENTER ? XK_KP_Enter
                     : key == SDLK_SPACE ? XK_space : NoSymbol;
    if (sym == NoSymbol || !X11Window(window, &d, &w)) return false;
    char keys[32];
    XQueryKeymap(d, keys);
    const KeyCode code = XKeysymToKeycode(d, sym);
    return code && (keys[code / 8] >> (code % 8) & 1);
}

bool MouseButtonsHeld(SDL_Window* window, int* buttons)
{
    Display* d;
    Window w, root, child;
    int rootX, rootY, x, y;
    unsigned int mask;
    if (!X11Window(window, &d, &w)) return false;
    XQueryPointer(d, w, &root, &child, &rootX, &rootY, &x, &y, &mask);   // false: on another screen
    *buttons = (mask & Button1Mask ? 1 : 0) | (mask & Button2Mask ? 2 : 0) | (mask & Button3Mask ? 4 : 0);
    return true;
}

int ButtonPressMessage(const SDL_SysWMmsg* msg, int* x, int* y)
{
    if (!msg || msg->subsystem != SDL_SYSWM_X11 || msg->msg.x11.event.type != ButtonPress) return 0;
    const XButtonEvent& b = msg->msg.x11.event.xbutton;
    if (b.button < Button1 || b.button > Button3) return 0;   // not the wheel
    *x = b.x;
    *y = b.y;
    return int(b.button);
}

void WatchScreenSize(SDL_Window* window)
{
    Display* d;
    Window w;
    XWindowAttributes root;
    if (!X11Window(window, &d, &w) || !XGetWindowAttributes(d, DefaultRootWindow(d), &root)) return;
    XSelectInput(d, DefaultRootWindow(d), root.your_event_mask | StructureNotifyMask);
}

bool ScreenResizedMessage(const SDL_SysWMmsg* msg)
{
    if (!msg || msg->subsystem != SDL_SYSWM_X11) return false;
    const XConfigureEvent& e = msg->msg.x11.event.xconfigure;
    return e.type == ConfigureNotify && e.window == DefaultRootWindow(e.display);
}

bool ScreenSize(SDL_Window* window, int* width, int* height)
{
    Display* d;
    Window w, root;
    int x, y;
    unsigned int rw, rh, border, depth;
    if (!X11Window(window, &d, &w) ||
        !XGetGeometry(d, DefaultRootWindow(d), &root, &x, &y, &rw, &rh, &border, &depth))
        return false;
    *width = int(rw);
    *height = int(rh);
    return true;
}

// A whole scale, as GTK rounds it: 144 dpi and up is 2.
int X11DesktopScale(SDL_Window* window)
{
    Display* d;
    Window w;
    if (!X11Window(window, &d, &w)) return 0;
    const char* dpi = XGetDefault(d, "Xft", "dpi");
    if (!dpi) return 0;
    const long s = std::lround(std::atof(dpi) / 96.0);
    return s < 1 ? 1 : s > 4 ? 4 : int(s);
}

// A window manager names itself on the root (EWMH); one that died may leave its name.
bool NoWindowManager(SDL_Window* window)
{
    Display* d;
    Window w;
    return X11Window(window, &d, &w) &&
           Property32(d, DefaultRootWindow(d), XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False), XA_WINDOW).empty();
}

bool FullScreenEnded(SDL_Window* window)
{
    Display* d;
    Window w;
    if (!X11Window(window, &d, &w)) return true;   // nothing to ask: the size says so
    const Atom full = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
    for (long atom : Property32(d, w, XInternAtom(d, "_NET_WM_STATE", False), XA_ATOM))
        if (static_cast<Atom>(atom) == full) return false;
    return true;
}

unsigned long X11WindowId(SDL_Window* window)
{
    Display* d;
    Window w;
    return X11Window(window, &d, &w) ? w : 0;
}

// As pagers do; without a window manager the map raises it. The id comes
// from the lock, which only this user can write; the pid check skips an id
// of another display's. A display silent for a second ends this copy, as
// it would have ended anyway.
void X11RaiseRunningCopy(int64_t pid, unsigned long window)
{
    const char* name = std::getenv("DISPLAY");
    if (pid <= 0 || !window || !name || !*name) return;
    struct sigaction give_up{}, before{};
    give_up.sa_handler = [](int) { _exit(255); };
    sigaction(SIGALRM, &give_up, &before);
    alarm(1);
    if (Display* d = XOpenDisplay(nullptr)) {
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });   // no such window: nothing to raise
        const Window root = DefaultRootWindow(d);
        if (Property32(d, window, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL) ==
            std::basic_string<long>(1, pid)) {
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = window;
            e.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
            e.xclient.format = 32;
            e.xclient.data.l[0] = 1;   // from an application
            e.xclient.data.l[1] = CurrentTime;
            XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
            XMapRaised(d, window);
            XSync(d, False);
        }
        XCloseDisplay(d);
    }
    alarm(0);
    sigaction(SIGALRM, &before, nullptr);
}

}  // namespace plat::os
