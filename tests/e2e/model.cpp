// The model run beside the program, through the program's own drag step
// and turn, with the camera that its frame captures computed as the
// program's GL computes it, in single precision.
#include "tests/e2e/model.h"

#include <GL/glu.h>
#include <GL/glut.h>

#include <algorithm>
#include <cmath>

#include "app/interaction.h"
#include "rope/rope.h"
#include "view/view.h"

// The program's state records, which its window code defines beside its
// drawing; the model draws nothing.
InteractionState interactionState = {0, 0, 0, 0, 0, 0, 0};
ViewState viewState = {0, 0, 0, {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}, {}, {}, {0, 0, 0, 0}, 0, 0, 0, 0};

// The model has no window to draw again.
void glutPostRedisplay() {}

namespace {

// gluPerspective's matrix and the camera's pull-back, each element as GL
// keeps it, a float.
void captureProjection(int width, int height) {
    const double radians = kFovYDegrees / 2 * M_PI / 180;
    const double cotangent = std::cos(radians) / std::sin(radians);
    const double aspect = static_cast<double>(width) / static_cast<double>(height);
    const double depth = kZFar - kZNear;
    float m[16] = {};
    m[0] = static_cast<float>(cotangent / aspect);
    m[5] = static_cast<float>(cotangent);
    m[10] = static_cast<float>(-(kZFar + kZNear) / depth);
    m[11] = -1;
    m[14] = static_cast<float>(-2 * kZNear * kZFar / depth);
    const float pull = static_cast<float>(-kCameraDistance);
    for (int row = 0; row < 4; row++) m[12 + row] = m[8 + row] * pull + m[12 + row];
    for (int e = 0; e < 16; e++) viewState.savedProjection.e[e] = m[e];
}

// The rotation as the frame multiplies it in, with no pan.
void captureModelview() {
    // cppcheck-suppress suspiciousFloatingPointCast ; GL keeps it as a float
    for (int e = 0; e < 16; e++) viewState.savedModelview.e[e] = static_cast<float>(viewState.ropeRotation.e[e]);
}

void capture() {
    captureProjection(viewState.windowWidth, viewState.windowHeight);
    captureModelview();
    viewState.savedViewport[0] = 0;
    viewState.savedViewport[1] = 0;
    viewState.savedViewport[2] = viewState.windowWidth;
    viewState.savedViewport[3] = viewState.windowHeight;
}

Centre project(const Vec3& p) {
    capture();
    double wx = 0, wy = 0, wz = 0;
    gluProject(p.x, p.y, p.z, viewState.savedModelview.e, viewState.savedProjection.e, viewState.savedViewport, &wx,
               &wy, &wz);
    return {wx - 0.5, viewState.windowHeight - wy - 0.5};
}

}  // namespace

void modelStart() {
    buildRotationSteps();
    ropeState.sampleCount = kSamplesPerSegment * kSegmentCount;
    evaluateRope();
}

void modelSize(int width, int height) {
    viewState.windowWidth = width;
    viewState.windowHeight = height;
}

void modelPressBall(int k) {
    interactionState.lastButton = GLUT_LEFT_BUTTON;
    interactionState.ballGrabbed = k >= 0 ? 1 : 0;
    if (k >= 0) interactionState.selectedBall = k;
}

void modelPressRight(int x, int y) {
    interactionState.lastButton = GLUT_RIGHT_BUTTON;
    interactionState.ballGrabbed = 0;
    interactionState.rotateAnchorX = x;
    interactionState.rotateAnchorY = y;
}

void modelRelease() {
    if (interactionState.lastButton == GLUT_LEFT_BUTTON) {
        interactionState.dragLocked = 0;
        interactionState.clampArmed = 0;
    }
    interactionState.ballGrabbed = 0;
}

void modelMotion(int x, int y) {
    capture();
    if (interactionState.lastButton == GLUT_RIGHT_BUTTON) {
        rotateRope(x, y);
        return;
    }
    if (interactionState.ballGrabbed == 0 || interactionState.dragLocked == 1) return;
    dragBall(x, y);
}

bool modelFrozen() { return interactionState.dragLocked == 1; }

Centre modelBall(int k) { return project(ropeState.balls[k]); }

Extent modelBallExtent(int k) {
    const Vec3& b = ropeState.balls[k];
    Extent e{1e9, -1e9, 1e9, -1e9};
    for (int stack = 0; stack <= kSphereStacks; stack++)
        for (int slice = 0; slice < kSphereSlices; slice++) {
            const double theta = M_PI * stack / kSphereStacks, phi = 2 * M_PI * slice / kSphereSlices;
            const Centre c =
                project({b.x + kBallRadius * std::cos(phi) * std::sin(theta),
                         b.y + kBallRadius * std::sin(phi) * std::sin(theta), b.z + kBallRadius * std::cos(theta)});
            e.left = std::min(e.left, c.x);
            e.right = std::max(e.right, c.x);
            e.top = std::min(e.top, c.y);
            e.bottom = std::max(e.bottom, c.y);
        }
    return e;
}
