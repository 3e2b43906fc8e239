#include <GL/freeglut.h>
#include <windows.h>

#include "tests/harness.h"
#include "tests/harness_platform.h"

// Under Wine, the program draws on the X server that Wine was started
// with: cmake/toolchains/wine-run.sh gives each test process the display
// that ctest gave it. On Windows itself each process has its own windows.
void takeDisplay() {}

bool hasCurrentContext() { return wglGetCurrentContext() != nullptr; }

// Windows sends a window what a call did to it (a new size, a paint)
// before the call returns, or queues it for the thread: once the queue is
// empty, one more turn of the loop has served them all and the redraws
// that they asked for.
void serveQueuedEvents() {
    GdiFlush();
    MSG message;
    while (PeekMessage(&message, nullptr, 0, 0, PM_NOREMOVE) != 0) glutMainLoopEvent();
    glutMainLoopEvent();
}
