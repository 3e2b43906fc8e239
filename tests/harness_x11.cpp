#include <GL/freeglut.h>
#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/harness.h"
#include "tests/harness_platform.h"

// Last: Xlib's macros (Bool, None) would rename GoogleTest's own.
#include <GL/glx.h>

// Two test processes' windows on one X server cover each other, and GLUT
// runs no display callback for a covered window. ctest's resource
// allocation gives each process a server of its own, named in
// CTEST_RESOURCE_GROUP_0_DISPLAYS as "id:NUMBER,slots:1"; without it, the
// processes of one display take turns through a lock held until exit,
// which a death test's child, started while it is held, inherits the
// right to.
void takeDisplay() {
    const char* given = std::getenv("CTEST_RESOURCE_GROUP_0_DISPLAYS");
    if (given != nullptr && std::strncmp(given, "id:", 3) == 0) {
        const std::string display = ":" + std::string(given + 3, std::strcspn(given + 3, ","));
        setenv("DISPLAY", display.c_str(), 1);
        return;
    }
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || std::getenv("ROPE_TESTS_DISPLAY_TAKEN") != nullptr) return;
    std::string path = std::string("/tmp/.rope-tests-") + display + ".lock";
    std::replace(path.begin() + 5, path.end(), '/', '_');
    const int lock = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lock >= 0 && flock(lock, LOCK_EX) == 0) setenv("ROPE_TESTS_DISPLAY_TAKEN", "1", 1);
}

bool hasCurrentContext() { return glXGetCurrentDisplay() != nullptr && glXGetCurrentContext() != nullptr; }

// The server queues the events that earlier requests bring before it
// answers a request sent after them: once the answer to XSync is in, one
// more turn of the loop has served them all.
void serveQueuedEvents() {
    Display* display = glXGetCurrentDisplay();
    XSync(display, False);
    while (XPending(display) > 0) glutMainLoopEvent();
    glutMainLoopEvent();
}
