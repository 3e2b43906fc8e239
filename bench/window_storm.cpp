// Maps and destroys windows with rope's title, one after another without a
// pause, until it is ended: the busy desktop beside which scripts/
// bench-e2e.sh times a pull.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>

#include "app/interaction.h"

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "window_storm: cannot open the display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    while (true) {
        const Window window = XCreateSimpleWindow(display, root, 0, 0, 200, 100, 0, 0, 0xffffff);
        XStoreName(display, window, kWindowTitle);
        XMapWindow(display, window);
        XSync(display, False);
        XDestroyWindow(display, window);
        XSync(display, False);
    }
}
