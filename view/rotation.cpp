/*
 * Turns a pointer drag into small fixed turns of the rope, accumulated in viewState.ropeRotation,
 * which drawScene applies. buildRotationSteps must run first: until then the step matrices have
 * zeros on their diagonals, and one step would flatten the rope. Each step is multiplied on the
 * right, which in OpenGL's column order applies it after the turns so far, so the rope turns about
 * the view's axes, not its own.
 */
#include <GL/glut.h>

#include <cmath>

#include "app/interaction.h"
#include "view/view.h"

namespace {
constexpr Mat4 kRxStatic = {{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}};
constexpr Mat4 kRyStatic = {{0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}};
}  // namespace

Mat4 RX_PLUS = kRxStatic, RX_MINUS = kRxStatic;
Mat4 RY_PLUS = kRyStatic, RY_MINUS = kRyStatic;

namespace {

// As OpenGL reads columns, a positive angle moves the near side up, as the pointer goes when dy >
// 0.
void fillRx(Mat4& m, double a) {
    m.e[5] = std::cos(a);
    m.e[6] = -std::sin(a);
    m.e[9] = std::sin(a);
    m.e[10] = std::cos(a);
}

void fillRy(Mat4& m, double a) {
    m.e[0] = std::cos(a);
    m.e[2] = std::sin(a);
    m.e[8] = -std::sin(a);
    m.e[10] = std::cos(a);
}

void applySteps(void (*step)(), int count) {
    for (int i = 0; i < count; ++i) step();
}

}  // namespace

void buildRotationSteps() {
    fillRx(RX_PLUS, kRotateStepRadians);
    fillRx(RX_MINUS, -kRotateStepRadians);
    fillRy(RY_PLUS, kRotateStepRadians);
    fillRy(RY_MINUS, -kRotateStepRadians);
}

void multiplyRotation(const Mat4& left, const Mat4& right, Mat4& result) {
    // Collected apart because the apply functions pass ropeRotation as both left and result.
    double product[16];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            product[4 * i + j] = left.e[4 * i] * right.e[j] + left.e[4 * i + 1] * right.e[4 + j] +
                                 left.e[4 * i + 2] * right.e[8 + j] + left.e[4 * i + 3] * right.e[12 + j];
        }
    }
    for (int e = 0; e < 16; ++e) result.e[e] = product[e];
}

void applyRxPlus() { multiplyRotation(viewState.ropeRotation, RX_PLUS, viewState.ropeRotation); }
void applyRxMinus() { multiplyRotation(viewState.ropeRotation, RX_MINUS, viewState.ropeRotation); }
void applyRyPlus() { multiplyRotation(viewState.ropeRotation, RY_PLUS, viewState.ropeRotation); }
void applyRyMinus() { multiplyRotation(viewState.ropeRotation, RY_MINUS, viewState.ropeRotation); }

// Whole steps only, measured from the anchor; the remainder is dropped.
void rotateRope(int x, int y) {
    const int dx = interactionState.rotateAnchorX - x;
    const int dy = interactionState.rotateAnchorY - y;
    if (dx == 0 && dy == 0) return;
    // Division truncates towards zero: from anchor 100 to x = 80, dx = 20 gives 2 steps; to x =
    // 120, -20 / 8 is -2, negated to 2.
    if (dx > 0) applySteps(applyRyPlus, dx / kRotateStepPixels);
    if (dx < 0) applySteps(applyRyMinus, -(dx / kRotateStepPixels));
    if (dy > 0) applySteps(applyRxPlus, dy / kRotateStepPixels);
    if (dy < 0) applySteps(applyRxMinus, -(dy / kRotateStepPixels));
    interactionState.rotateAnchorX = x;
    interactionState.rotateAnchorY = y;
    glutPostRedisplay();
}
