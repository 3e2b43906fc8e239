// How an X11 desktop knows the program's windows; the Windows build has
// window_win32.rc in its place.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>

#include "app/interaction.h"

namespace {

// WM_CLASS, by which a desktop ties the window to its desktop entry, and
// _NET_WM_PID, by which it ties the window to the process.
void nameWindow(Display* display, Window window) {
    char instance[] = "rope", windowClass[sizeof kWindowClass];
    std::copy(std::begin(kWindowClass), std::end(kWindowClass), windowClass);
    XClassHint hint = {instance, windowClass};
    XSetClassHint(display, window, &hint);
    // Format 32 is passed as longs, whatever their size.
    const long pid = getpid();
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
}

}  // namespace

// A desktop reads the window's class and process when the window is first
// mapped, and freeglut maps it inside glutCreateWindow with no call to set
// either: they are set here, in freeglut's own request to map it, which
// the program's definition takes the place of.
extern "C" int XMapWindow(Display* display, Window window) {
    nameWindow(display, window);
    using MapWindow = int (*)(Display*, Window);
    static const auto mapWindow = reinterpret_cast<MapWindow>(dlsym(RTLD_NEXT, "XMapWindow"));
    return mapWindow(display, window);
}
