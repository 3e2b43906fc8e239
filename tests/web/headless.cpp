// The harness's GLUT part under node, which has no GL: the tests that run
// there draw nothing, and a redraw request is only counted. This program's
// own versions of the two calls that those tests reach stand in for
// Emscripten's, which would need a canvas.
#include <GL/glut.h>

#include "rope/rope.h"
#include "tests/harness.h"
#include "view/view.h"

namespace {

int redrawRequested = 0;

}  // namespace

// Requests made before the next frame are served by one redraw.
void glutPostRedisplay() { redrawRequested = 1; }

void glViewport(GLint /*x*/, GLint /*y*/, GLsizei /*width*/, GLsizei /*height*/) {}

int takeRedraws() {
    const int redraws = redrawRequested;
    redrawRequested = 0;
    return redraws;
}

// What initGraphics leaves, but for the GL's own state.
bool startHarness(int* /*argc*/, char** /*argv*/) {
    buildRotationSteps();
    ropeState.sampleCount = kSamplesPerSegment * kSegmentCount;
    evaluateRope();
    keepStartingState();
    return true;
}
