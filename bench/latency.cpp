// Input-to-picture latency of a program's window, as its user meets it: an
// input event sent through XTEST, and the time until the damage that the
// server reports on the window since the input covers the whole window,
// that is until the program's next picture has wholly arrived. A picture
// put through a connection without shared memory comes in many pieces,
// each reported on its own.
// Usage: rope_latency TITLE key|drag SAMPLES [PID]
//   key   the keys x and X in turn, each pressed and released
//   drag  the left button pressed at the window's centre, then motions
//         6 pixels up and down from it in turn
//   PID   the program's process, on this machine
// Prints the median and the 90th percentile in milliseconds, how many
// damage reports a picture took, and, given PID, the minor page faults
// that the program took a picture.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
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
// The window is quiet once no damage has come for this long: longer than
// the gaps between the pieces of one picture.
constexpr int kQuietMilliseconds = 200;

struct Target {
    Display* display;
    Window window;
    int width, height;     // the window's size
    int centreX, centreY;  // on the screen
    int damageEvent;       // the first event code of the damage extension
};

struct Picture {
    double milliseconds;  // from the input to the last piece; negative if none came
    int reports;          // damage reports that it took; negative if the window was never quiet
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

// The next damage report on the window, or false once the deadline passes.
bool nextDamage(const Target& t, Clock::time_point deadline, XRectangle* area) {
    while (true) {
        while (XPending(t.display) > 0) {
            XEvent event;
            XNextEvent(t.display, &event);
            if (event.type != t.damageEvent + XDamageNotify) continue;
            *area = reinterpret_cast<const XDamageNotifyEvent&>(event).area;
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd fd = {ConnectionNumber(t.display), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(std::min<long long>(left, 10)));
    }
}

// Waits until the window is quiet: false if it never is within the wait.
bool awaitQuiet(const Target& t) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMilliseconds);
    XSync(t.display, False);
    XRectangle area;
    while (nextDamage(t, Clock::now() + std::chrono::milliseconds(kQuietMilliseconds), &area))
        if (Clock::now() > deadline) return false;
    return true;
}

// Waits for damage that covers the whole window, adding up the reports.
Picture awaitPicture(const Target& t, Clock::time_point start) {
    const auto deadline = start + std::chrono::milliseconds(kWaitMilliseconds);
    Region damaged = XCreateRegion();
    Picture picture = {-1, 0};
    XRectangle area;
    while (nextDamage(t, deadline, &area)) {
        ++picture.reports;
        XUnionRectWithRegion(&area, damaged, damaged);
        if (XRectInRegion(damaged, 0, 0, t.width, t.height) != RectangleIn) continue;
        picture.milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        break;
    }
    XDestroyRegion(damaged);
    return picture;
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

// One sample: the window quiet, the input sent, its picture awaited.
Picture sample(const Target& t, void (*send)(const Target&, int), int n) {
    if (!awaitQuiet(t)) return {-1, -1};
    const auto start = Clock::now();
    send(t, n);
    XFlush(t.display);
    return awaitPicture(t, start);
}

// The minor page faults that process pid has taken, or -1 where there is
// no such process here.
long minorFaults(const char* pid) {
    if (pid == nullptr) return -1;
    char path[64], stat[1024];
    std::snprintf(path, sizeof path, "/proc/%s/stat", pid);
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) return -1;
    const size_t size = std::fread(stat, 1, sizeof stat - 1, file);
    std::fclose(file);
    stat[size] = 0;
    // After the command's name, which may hold blanks, the minor faults are
    // the eighth field.
    const char* field = std::strrchr(stat, ')');
    for (int k = 0; field != nullptr && k < 8; ++k) field = std::strchr(field + 1, ' ');
    return field == nullptr ? -1 : std::atol(field + 1);
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(std::lround(p * static_cast<double>(values.size() - 1)))];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5 || (std::strcmp(argv[2], "key") != 0 && std::strcmp(argv[2], "drag") != 0)) {
        std::fprintf(stderr, "usage: %s TITLE key|drag SAMPLES [PID]\n", argv[0]);
        return 2;
    }
    Target t{XOpenDisplay(nullptr), 0, 0, 0, 0, 0, 0};
    if (t.display == nullptr) return std::fprintf(stderr, "no X display\n"), 1;
    int damageError = 0, major = 0, minor = 0, first = 0;
    if (!XDamageQueryExtension(t.display, &t.damageEvent, &damageError) ||
        !XTestQueryExtension(t.display, &first, &first, &major, &minor))
        return std::fprintf(stderr, "the X server has no DAMAGE or no XTEST\n"), 1;
    t.window = awaitWindow(t.display, argv[1]);
    if (t.window == 0) return std::fprintf(stderr, "no window named %s...\n", argv[1]), 1;
    XWindowAttributes a;
    XGetWindowAttributes(t.display, t.window, &a);
    t.width = a.width;
    t.height = a.height;
    Window child = 0;
    XTranslateCoordinates(t.display, t.window, DefaultRootWindow(t.display), a.width / 2, a.height / 2, &t.centreX,
                          &t.centreY, &child);
    // Raw rectangles: a report for every piece, with its place.
    XDamageCreate(t.display, t.window, XDamageReportRawRectangles);
    const bool drag = std::strcmp(argv[2], "drag") == 0;
    void (*send)(const Target&, int) = drag ? sendMotion : sendKey;
    XTestFakeMotionEvent(t.display, -1, t.centreX, t.centreY, CurrentTime);
    if (drag) XTestFakeButtonEvent(t.display, 1, True, CurrentTime);
    // A picture for the first input proves the program ready; it is not
    // counted. Input that comes before the program has drawn its window
    // may bring none.
    int tries = 0;
    while (sample(t, send, 1).milliseconds < 0)
        if (++tries == 5) return std::fprintf(stderr, "the window showed no picture\n"), 1;
    const char* pid = argc == 5 ? argv[4] : nullptr;
    const long faults = minorFaults(pid);
    std::vector<double> times;
    std::vector<double> reports;
    for (int n = 0; n < std::atoi(argv[3]); ++n) {
        const Picture picture = sample(t, send, n);
        if (picture.reports < 0) return std::fprintf(stderr, "the window was not quiet before input %d\n", n), 1;
        if (picture.milliseconds < 0)
            return std::fprintf(stderr, "input %d brought no whole picture in %d ms, only %d damage reports\n", n,
                                kWaitMilliseconds, picture.reports),
                   1;
        times.push_back(picture.milliseconds);
        reports.push_back(picture.reports);
    }
    if (drag) XTestFakeButtonEvent(t.display, 1, False, CurrentTime);
    XSync(t.display, False);
    std::printf("median %.2f ms, 90th percentile %.2f ms over %zu inputs, %.0f to %.0f damage reports a picture",
                percentile(times, 0.5), percentile(times, 0.9), times.size(), percentile(reports, 0),
                percentile(reports, 1));
    if (faults >= 0 && minorFaults(pid) >= 0)
        std::printf(", %.1f page faults a picture",
                    static_cast<double>(minorFaults(pid) - faults) / static_cast<double>(times.size()));
    std::printf("\n");
    return 0;
}
