// The harness's GLUT part, freeglut's: the window, and the redraws counted
// by pumping freeglut's events through a display callback of its own.
#include <GL/freeglut.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/interaction.h"
#include "tests/harness.h"
#include "tests/harness_platform.h"
#include "view/view.h"

namespace {

// Room for an emulated processor on two busy cores.
constexpr int kFirstFrameSeconds = 120;

int displayCalls = 0;

void countDisplay() { ++displayCalls; }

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
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (displayCalls == 0)
        return "the window was never drawn in " + std::to_string(kFirstFrameSeconds) + " s: is it mapped?";
    serveQueuedEvents();
    return "";
}

}  // namespace

int takeRedraws() {
    pumpEvents();
    const int calls = displayCalls;
    displayCalls = 0;
    return calls;
}

void pumpEventsWith(void (*display)()) {
    glutDisplayFunc(display);
    glutMainLoopEvent();
    glutDisplayFunc(countDisplay);
}

bool startHarness(int* argc, char** argv) {
    takeDisplay();
    openWindow(argc, argv);
    initGraphics();
    keepStartingState();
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
