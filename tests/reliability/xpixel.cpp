// Prints the colour (RRGGBB, hex) of one pixel of an X window, so scripts can
// tell which screen the real game shows. Usage: xpixel WINDOW_ID X Y
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s WINDOW_ID X Y\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 1;
    const Window window = std::strtoul(argv[1], nullptr, 0);
    XImage* image = XGetImage(display, window, std::atoi(argv[2]), std::atoi(argv[3]), 1, 1,
                              AllPlanes, ZPixmap);
    if (!image) return 1;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    std::printf("%06lx\n", pixel & 0xffffff);
    XDestroyImage(image);
    XCloseDisplay(display);
    return 0;
}
