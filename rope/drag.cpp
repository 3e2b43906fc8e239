#include <GL/glu.h>
#include <GL/glut.h>

#include <cmath>

#include "app/interaction.h"
#include "rope/rope.h"
#include "view/view.h"

Vec3 dragTarget = {0, 0, 0};

namespace {

Vec3 ballWindow = {0, 0, 0};  // the dragged ball projected: window x, y and depth

constexpr double kLimitedMove = kDragGain * 2 * kContactRadius;  // farthest a limited step moves a control point
constexpr double kMaxWayTests = 4096;                            // a way of 23 040 units, some 30 ms

// Puts in dragTarget the point under the pointer at the ball's depth. A
// window with no area has no such point, whatever view was captured last:
// the answer is then false and dragTarget is left as it was.
bool unprojectPointer(const Vec3& ball, int x, int y) {
    if (viewState.windowWidth <= 0 || viewState.windowHeight <= 0) return false;
    gluProject(ball.x, ball.y, ball.z, viewState.savedModelview.e, viewState.savedProjection.e, viewState.savedViewport,
               &ballWindow.x, &ballWindow.y, &ballWindow.z);
    ballWindow.x = x;
    ballWindow.y = viewState.windowHeight - y;
    gluUnProject(ballWindow.x, ballWindow.y, ballWindow.z, viewState.savedModelview.e, viewState.savedProjection.e,
                 viewState.savedViewport, &dragTarget.x, &dragTarget.y, &dragTarget.z);
    return true;
}

bool isFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Samples the rope with the dragged control point at p, and tests it.
int contactWith(Vec3& controlPoint, const Vec3& p) {
    controlPoint = p;
    evaluateRope();
    sortSamplesByX();
    return ropeSelfContact();
}

// A step tests only where it lands, which is safe while the control point
// moves no farther than a limited step: two samples then move too little
// relative to each other to cross unseen. A longer step is also tested at
// evenly spaced positions on its way, none farther from the next than a
// limited step. A way too long to test in time counts as contact.
int contactOnTheWay(Vec3& controlPoint, const Vec3& from, const Vec3& to) {
    const Vec3 d = {to.x - from.x, to.y - from.y, to.z - from.z};
    const double squared = d.x * d.x + d.y * d.y + d.z * d.z;
    if (!(squared > kLimitedMove * kLimitedMove)) return 0;
    const double parts = std::floor(std::sqrt(squared) / kLimitedMove) + 1;
    if (parts > kMaxWayTests) return 1;
    for (int k = 1; k < parts; ++k) {
        const double f = k / parts;
        if (contactWith(controlPoint, {from.x + d.x * f, from.y + d.y * f, from.z + d.z * f}) == 1) return 1;
    }
    return 0;
}

// One step toward dragTarget. A landing that is not a number, as a view
// made of infinities gives, leaves the rope and the flags as they were.
void stepTowardTarget(int s) {
    Vec3& controlPoint = ropeState.controlPoints[s + 1];
    const Vec3 oldBall = ropeState.balls[s];
    const Vec3 oldControlPoint = controlPoint;
    const bool limited = interactionState.clampArmed == 1;
    if (limited) clampDragTarget();
    const Vec3 landing = {(dragTarget.x - oldBall.x) * kDragGain + oldControlPoint.x,
                          (dragTarget.y - oldBall.y) * kDragGain + oldControlPoint.y,
                          (dragTarget.z - oldBall.z) * kDragGain + oldControlPoint.z};
    if (!isFinite(landing)) return;
    interactionState.clampArmed = 1;
    int contact = limited ? 0 : contactOnTheWay(controlPoint, oldControlPoint, landing);
    if (contact == 0) contact = contactWith(controlPoint, landing);
    interactionState.dragLocked = contact;
    if (contact == 1) {
        controlPoint = oldControlPoint;
        evaluateRope();
        sortSamplesByX();
    }
}

}  // namespace

void dragBall(int x, int y) {
    const int s = interactionState.selectedBall;
    if (unprojectPointer(ropeState.balls[s], x, y)) stepTowardTarget(s);
    glutPostRedisplay();
}

void clampDragTarget() {
    const Vec3& ball = ropeState.balls[interactionState.selectedBall];
    const double limit = 2 * kContactRadius;
    const double dx = dragTarget.x - ball.x, dy = dragTarget.y - ball.y, dz = dragTarget.z - ball.z;
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (!(limit < d)) return;
    const double k = limit / d;
    dragTarget.x = ball.x + dx * k;
    dragTarget.y = ball.y + dy * k;
    dragTarget.z = ball.z + dz * k;
}
