/*
 * Runs the program inside one real GLUT window so that tests can call its handlers and look at the
 * results. startHarness copies the three state objects once, right after initGraphics, and
 * resetProgram writes those copies back. The registered display callback only counts, so
 * takeRedraws tells how many frames GLUT asked for, while pixels come from an explicit
 * renderFrame, read afterwards from the back buffer. The counter is shared: whoever reads it must
 * pump events first and zero it afterwards.
 */
#include "tests/harness.h"

#include <GL/freeglut.h>
#include <GL/glu.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>

#include "app/interaction.h"
#include "tests/harness_platform.h"
#include "view/view.h"

namespace {

// Room for an emulated processor on two busy cores.
constexpr int kFirstFrameSeconds = 120;

int displayCalls = 0;
RopeState freshRope;
ViewState freshView;
InteractionState freshInteraction;

void countDisplay() { ++displayCalls; }

// A fixed number of turns, not a wait for a display call, so it also returns when nothing asked
// for a redraw.
void pumpEvents() {
    for (int i = 0; i < 3; ++i) glutMainLoopEvent();
}

// The first display runs once the window is mapped; the events that the
// mapping brings, a second expose among them, are served after it. Returns
// why not, where it could not.
std::string waitForFirstFrame() {
    if (glutGetWindow() == 0 || !hasCurrentContext()) return "no window with an OpenGL context of its own was opened";
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(kFirstFrameSeconds);
    while (displayCalls == 0 && Clock::now() < deadline) {
        glutMainLoopEvent();
        // glutMainLoopEvent returns even with no event to serve; the pause keeps the wait from
        // using a whole core.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (displayCalls == 0)
        return "the window was never drawn in " + std::to_string(kFirstFrameSeconds) + " s: is it mapped?";
    serveQueuedEvents();
    return "";
}

}  // namespace

// Stricter than == for doubles: 0.0 and -0.0 differ here, while two NaNs with the same bits match.
bool sameBytes(const void* a, const void* b, std::size_t size) { return std::memcmp(a, b, size) == 0; }

bool isFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void resetProgram() {
    ropeState = freshRope;
    viewState = freshView;
    interactionState = freshInteraction;
    dragTarget = Vec3{0, 0, 0};
    evaluateRope();
    onReshape(kWindowWidth, kWindowHeight);
    // Last, to swallow the redraws that the reset itself asks for; the test's own count then
    // starts at zero.
    takeRedraws();
}

// Counts frames, not requests: GLUT merges the requests pending for a window into one display
// call.
int takeRedraws() {
    pumpEvents();
    const int calls = displayCalls;
    displayCalls = 0;
    return calls;
}

// Displays run by the substitute don't reach displayCalls unless it counts them itself.
void pumpEventsWith(void (*display)()) {
    glutDisplayFunc(display);
    glutMainLoopEvent();
    glutDisplayFunc(countDisplay);
}

void renderFrame() {
    drawFrame();
    glFinish();
}

Pixel readPixel(int x, int y) {
    GLubyte rgb[3] = {0, 0, 0};
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    return Pixel{rgb[0], rgb[1], rgb[2]};
}

// Colour families rather than exact shades: the light and its highlight tint
// every pixel of a sphere differently.
bool isRed(Pixel p) { return p.r >= 40 && 2 * p.g < p.r && 2 * p.b < p.r; }
// For example, (200, 190, 60) passes, as 120 < 190 and red and green differ by 10; (200, 170, 60)
// fails on a difference of 30.
bool isYellow(Pixel p) { return p.r >= 80 && p.g >= 80 && 2 * p.b < std::min(p.r, p.g) && std::abs(p.r - p.g) <= 24; }
bool isWhite(Pixel p) { return p.r >= 250 && p.g >= 250 && p.b >= 250; }

Vec3 projectCaptured(const Vec3& point) {
    Vec3 w{0, 0, 0};
    gluProject(point.x, point.y, point.z, viewState.savedModelview.e, viewState.savedProjection.e,
               viewState.savedViewport, &w.x, &w.y, &w.z);
    return w;
}

std::ostream& operator<<(std::ostream& out, const Pixel& p) {
    return out << "rgb(" << p.r << ", " << p.g << ", " << p.b << ")";
}

bool startHarness(int* argc, char** argv) {
    // Must precede openWindow: on X11 it may change DISPLAY, which GLUT reads when it connects.
    takeDisplay();
    openWindow(argc, argv);
    initGraphics();
    // Copied before any event is served, so nothing that the window's mapping triggers gets into
    // the start-up state.
    freshRope = ropeState;
    freshView = viewState;
    freshInteraction = interactionState;
    glutReshapeFunc(onReshape);
    glutDisplayFunc(countDisplay);
    const std::string failure = waitForFirstFrame();
    displayCalls = 0;
    if (failure.empty()) return true;
    const char* name = std::getenv("DISPLAY");
    std::fprintf(stderr, "rope_tests: no window to test in on DISPLAY=%s: %s\n", name != nullptr ? name : "",
                 failure.c_str());
    return false;
}
