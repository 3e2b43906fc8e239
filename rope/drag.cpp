#include <GL/glu.h>
#include <GL/glut.h>

#include <cmath>

#include "app/interaction.h"
#include "rope/rope.h"
#include "view/view.h"

Vec3 dragTarget = {0, 0, 0};

namespace {

Vec3 ballWindow = {0, 0, 0};  // the dragged ball projected: window x, y and depth

void unprojectPointer(const Vec3& ball, int x, int y) {
    gluProject(ball.x, ball.y, ball.z, viewState.savedModelview.e, viewState.savedProjection.e, viewState.savedViewport,
               &ballWindow.x, &ballWindow.y, &ballWindow.z);
    ballWindow.x = x;
    ballWindow.y = viewState.windowHeight - y;
    gluUnProject(ballWindow.x, ballWindow.y, ballWindow.z, viewState.savedModelview.e, viewState.savedProjection.e,
                 viewState.savedViewport, &dragTarget.x, &dragTarget.y, &dragTarget.z);
}

}  // namespace

void dragBall(int x, int y) {
    const int s = interactionState.selectedBall;
    Vec3& controlPoint = ropeState.controlPoints[s + 1];
    unprojectPointer(ropeState.balls[s], x, y);
    const Vec3 oldBall = ropeState.balls[s];
    const Vec3 oldControlPoint = controlPoint;
    if (interactionState.clampArmed == 1) clampDragTarget();
    interactionState.clampArmed = 1;
    controlPoint.x = (dragTarget.x - oldBall.x) * kDragGain + controlPoint.x;
    controlPoint.y = (dragTarget.y - oldBall.y) * kDragGain + controlPoint.y;
    controlPoint.z = (dragTarget.z - oldBall.z) * kDragGain + controlPoint.z;
    evaluateRope();
    sortSamplesByX();
    interactionState.dragLocked = ropeSelfContact();
    if (interactionState.dragLocked == 1) {
        controlPoint = oldControlPoint;
        evaluateRope();
        sortSamplesByX();
    }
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
