// Input-to-picture latency of a program's window, as its user meets it: an
// input event sent through XTEST, and the time until the server reports the
// window's next damage, that is the next picture the program puts there.
// Usage: rope_latency TITLE key|drag SAMPLES
//   key   the keys x and X in turn, each pressed and released
//   drag  the left button pressed at the window's centre, then motions
//         6 pixels up and down from it in turn
// Prints the median and the 90th percentile in milliseconds.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWaitMilliseconds = 10000;  // for one picture, under emulation too

struct Target {
    Display* display;
    Window window;
    int centreX, centreY;  // on the screen
    int damageEvent;       // the first event code of the damage extension
};

// The top-level window whose name starts with title, or 0.
Window findWindow(Display* display, const char* title) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    for (unsigned i = 0; i < count && found == 0; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
            if (std::strncmp(name, title, std::strlen(title)) == 0) found = children[i];
            XFree(name);
        }
    }
    if (children != nullptr) XFree(children);
    return found;
}

// The window, once it is shown, or 0 after a minute without it.
Window awaitWindow(Display* display, const char* title) {
    for (int tries = 0; tries < 1200; ++tries) {
        const Window window = findWindow(display, title);
        XWindowAttributes a;
        if (window != 0 && XGetWindowAttributes(display, window, &a) != 0 && a.map_state == IsViewable) return window;
        poll(nullptr, 0, 50);
    }
    return 0;
}

// Whether a damage report came within the wait; drains every report queued.
bool awaitDamage(const Target& t) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMilliseconds);
    while (Clock::now() < deadline) {
        while (XPending(t.display) > 0) {
            XEvent event;
            XNextEvent(t.display, &event);
            if (event.type == t.damageEvent + XDamageNotify) return true;
        }
        pollfd fd = {ConnectionNumber(t.display), POLLIN, 0};
        poll(&fd, 1, 10);
    }
    return false;
}

void sendKey(const Target& t, int n) {
    const KeyCode code = XKeysymToKeycode(t.display, XK_x);
    const bool shifted = n % 2 == 1;
    const KeyCode shift = XKeysymToKeycode(t.display, XK_Shift_L);
    if (shifted) XTestFakeKeyEvent(t.display, shift, True, CurrentTime);
    XTestFakeKeyEvent(t.display, code, True, CurrentTime);
    XTestFakeKeyEvent(t.display, code, False, CurrentTime);
    if (shifted) XTestFakeKeyEvent(t.display, shift, False, CurrentTime);
}

void sendMotion(const Target& t, int n) {
    XTestFakeMotionEvent(t.display, -1, t.centreX, t.centreY + (n % 2 == 0 ? -6 : 6), CurrentTime);
}

// One sample: the damage so far cleared, the input sent, its picture awaited.
double sample(const Target& t, Damage damage, void (*send)(const Target&, int), int n) {
    XDamageSubtract(t.display, damage, None, None);
    XSync(t.display, False);
    while (XPending(t.display) > 0) {
        XEvent event;
        XNextEvent(t.display, &event);
    }
    const auto start = Clock::now();
    send(t, n);
    XFlush(t.display);
    if (!awaitDamage(t)) return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(std::lround(p * static_cast<double>(values.size() - 1)))];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || (std::strcmp(argv[2], "key") != 0 && std::strcmp(argv[2], "drag") != 0)) {
        std::fprintf(stderr, "usage: %s TITLE key|drag SAMPLES\n", argv[0]);
        return 2;
    }
    Target t{XOpenDisplay(nullptr), 0, 0, 0, 0};
    if (t.display == nullptr) return std::fprintf(stderr, "no X display\n"), 1;
    int damageError = 0, major = 0, minor = 0, first = 0;
    if (!XDamageQueryExtension(t.display, &t.damageEvent, &damageError) ||
        !XTestQueryExtension(t.display, &first, &first, &major, &minor))
        return std::fprintf(stderr, "the X server has no DAMAGE or no XTEST\n"), 1;
    t.window = awaitWindow(t.display, argv[1]);
    if (t.window == 0) return std::fprintf(stderr, "no window named %s...\n", argv[1]), 1;
    XWindowAttributes a;
    XGetWindowAttributes(t.display, t.window, &a);
    Window child = 0;
    XTranslateCoordinates(t.display, t.window, DefaultRootWindow(t.display), a.width / 2, a.height / 2, &t.centreX,
                          &t.centreY, &child);
    const Damage damage = XDamageCreate(t.display, t.window, XDamageReportNonEmpty);
    const bool drag = std::strcmp(argv[2], "drag") == 0;
    void (*send)(const Target&, int) = drag ? sendMotion : sendKey;
    XTestFakeMotionEvent(t.display, -1, t.centreX, t.centreY, CurrentTime);
    if (drag) XTestFakeButtonEvent(t.display, 1, True, CurrentTime);
    // A picture for the first input proves the program ready; it is not
    // counted. Input that comes before the program has drawn its window
    // may bring none.
    int tries = 0;
    while (sample(t, damage, send, 1) < 0)
        if (++tries == 5) return std::fprintf(stderr, "the window showed no picture\n"), 1;
    std::vector<double> times;
    for (int n = 0; n < std::atoi(argv[3]); ++n) {
        const double ms = sample(t, damage, send, n);
        if (ms < 0) return std::fprintf(stderr, "input %d brought no picture in %d ms\n", n, kWaitMilliseconds), 1;
        times.push_back(ms);
    }
    if (drag) XTestFakeButtonEvent(t.display, 1, False, CurrentTime);
    XSync(t.display, False);
    std::printf("median %.2f ms, 90th percentile %.2f ms over %zu inputs\n", percentile(times, 0.5),
                percentile(times, 0.9), times.size());
    return 0;
}
