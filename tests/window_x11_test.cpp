// What the X server shows of the program's window and what a window
// manager reads of it: the X11 build's alone.
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "app/interaction.h"
#include "tests/harness.h"
#include "view/view.h"

// Last: Xlib's macros (Bool, None) would rename GoogleTest's own.
#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace {

int framesShown = 0;

void showFrame() {
    onDisplay();
    ++framesShown;
}

// The resize and the frames it brings, and then the frame that the first
// of them asks for, with what its swap brings.
void serveResize() {
    for (int round = 0; round < 3; ++round) serveQueuedEvents();
}

Pixel shownPixel(XImage* image, int x, int y) {
    const unsigned long p = XGetPixel(image, x, y);
    return Pixel{static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
}

// A desktop that maximises or tiles the window resizes it after the program
// has made it and before its first frame, as XResizeWindow does here to a
// window of the program's own. What the server shows must then be the scene
// at the new size: ball 3 at the centre, ball 2 ten units to its left, and
// white background, not an unfilled buffer, in the far corner.
using ResizedWindowTest = ProgramTest;

TEST_F(ResizedWindowTest, TheFirstPictureFitsAWindowResizedBeforeIt) {
    const struct {
        int width, height;  // of the window, in pixels
    } sizes[] = {{800, 600}, {1280, 731}, {600, 1000}};
    const int harnessWindow = glutGetWindow();
    for (const auto& size : sizes) {
        const std::string what = std::to_string(size.width) + " x " + std::to_string(size.height);
        const int window = glutCreateWindow(kWindowTitle);
        initGraphics();
        glutReshapeFunc(onReshape);
        glutDisplayFunc(showFrame);
        Display* display = glXGetCurrentDisplay();
        const Window drawable = glXGetCurrentDrawable();
        XResizeWindow(display, drawable, size.width, size.height);
        framesShown = 0;
        serveResize();
        ASSERT_GT(framesShown, 0) << what << ": no frame was shown";
        XImage* image = XGetImage(display, drawable, 0, 0, size.width, size.height, AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr) << what;
        const double pixelsPerUnit = size.height / (100 * std::tan(35 * M_PI / 180));
        const int cx = size.width / 2, cy = size.height / 2;
        const struct {
            const char* where;
            int x, y;
            bool (*expect)(Pixel);
        } probes[] = {{"ball 3 at the centre", cx, cy, isRed},
                      {"ball 2", cx - static_cast<int>(std::lround(10 * pixelsPerUnit)), cy, isRed},
                      {"above ball 3", cx, cy - static_cast<int>(3 * pixelsPerUnit), isWhite},
                      {"the far corner", size.width - 2, size.height - 2, isWhite}};
        for (const auto& p : probes)
            EXPECT_TRUE(p.expect(shownPixel(image, p.x, p.y)))
                << what << ", " << p.where << " (" << p.x << ", " << p.y << "): saw " << shownPixel(image, p.x, p.y);
        XDestroyImage(image);
        glutDestroyWindow(window);
        glutSetWindow(harnessWindow);
        // freeglut destroys a window at the next turn of its loop, and the
        // harness's window is exposed after: nothing of it may reach the
        // next test.
        serveQueuedEvents();
        serveQueuedEvents();
    }
}

// What a desktop reads of a window when it is asked to map it. The window
// manager here is a second client that redirects the map and reads them
// right then, as every desktop does.
struct WindowNames {
    std::string instance, windowClass;
    long pid = 0;
};

WindowNames namesAtMapRequest(Display* manager, Window window) {
    WindowNames names;
    XClassHint hint = {nullptr, nullptr};
    if (XGetClassHint(manager, window, &hint) != 0) {
        names.instance = hint.res_name;
        names.windowClass = hint.res_class;
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* value = nullptr;
    if (XGetWindowProperty(manager, window, XInternAtom(manager, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type,
                           &format, &count, &after, &value) == Success &&
        count == 1 && format == 32)
        names.pid = *reinterpret_cast<long*>(value);
    XFree(value);
    return names;
}

// Plays the window manager on its own connection until the first request to
// map a window, which it reads and grants; for at most two minutes.
struct Manager {
    Display* display = nullptr;
    Window asked = 0;
    WindowNames names;
};

void manageFirstMap(Manager* m) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    XEvent event;
    while (std::chrono::steady_clock::now() < deadline) {
        if (XCheckTypedEvent(m->display, MapRequest, &event) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        m->asked = event.xmaprequest.window;
        m->names = namesAtMapRequest(m->display, m->asked);
        XMapWindow(m->display, m->asked);
        XSync(m->display, False);
        return;
    }
}

int refusals = 0;

int countRefusal(Display* /*display*/, XErrorEvent* /*error*/) {
    ++refusals;
    return 0;
}

// Only one client of a display may redirect its maps: false where a window
// manager already does.
bool redirectMaps(Display* display) {
    refusals = 0;
    XErrorHandler previous = XSetErrorHandler(countRefusal);
    XSelectInput(display, DefaultRootWindow(display), SubstructureRedirectMask);
    XSync(display, False);
    XSetErrorHandler(previous);
    return refusals == 0;
}

TEST(WindowNameTest, TheDesktopKnowsTheWindowsClassAndProcessWhenFirstAskedToMapIt) {
    Manager manager;
    manager.display = XOpenDisplay(nullptr);
    ASSERT_NE(manager.display, nullptr);
    if (!redirectMaps(manager.display)) {
        XCloseDisplay(manager.display);
        GTEST_SKIP() << "a window manager runs on this display";
    }
    const int harnessWindow = glutGetWindow();
    // freeglut waits in glutCreateWindow until the window is mapped.
    std::thread managing(manageFirstMap, &manager);
    const int window = glutCreateWindow(kWindowTitle);
    const Window drawable = glXGetCurrentDrawable();
    managing.join();
    XCloseDisplay(manager.display);
    glutDestroyWindow(window);
    glutSetWindow(harnessWindow);
    serveQueuedEvents();
    serveQueuedEvents();
    ASSERT_EQ(manager.asked, drawable) << "the window manager was not asked to map the window";
    EXPECT_EQ(manager.names.instance, "rope");
    EXPECT_EQ(manager.names.windowClass, kWindowClass);
    EXPECT_EQ(manager.names.pid, getpid());
}

}  // namespace
