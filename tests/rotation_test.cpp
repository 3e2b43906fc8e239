/*
 * Checks the one-degree step matrices and the code that applies them to viewState.ropeRotation.
 * The expected orientation is built separately with glProduct, which multiplies each step onto the
 * left of the old matrix, and is mostly compared bit for bit, so rounding counts too. rotateRope
 * measures from the anchor in interactionState, so a test sets the anchor before the call; a
 * coordinate that it does not set starts at 0.
 */
#include <cmath>

#include "app/interaction.h"
#include "tests/harness.h"
#include "view/view.h"

namespace {

using RotationTest = ProgramTest;

// The product as OpenGL reads the arrays, column-major: step * old.
Mat4 glProduct(const Mat4& step, const Mat4& old) {
    // The element at row and col sits at 4 * col + row. The order in which the four products are
    // added matters, because results are compared by bits and another order could round
    // differently.
    Mat4 out{};
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row)
            out.e[4 * col + row] = old.e[4 * col] * step.e[row] + old.e[4 * col + 1] * step.e[4 + row] +
                                   old.e[4 * col + 2] * step.e[8 + row] + old.e[4 * col + 3] * step.e[12 + row];
    return out;
}

// 20 degrees about one axis and 30 about the other: from here a step
// multiplied on the wrong side gives another rotation.
Mat4 turnedAboutBothAxes() {
    Mat4 r = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    for (int i = 0; i < 20; ++i) r = glProduct(RY_PLUS, r);
    for (int i = 0; i < 30; ++i) r = glProduct(RX_MINUS, r);
    return r;
}

TEST_F(RotationTest, StepMatricesAreOneDegreeTurns) {
    // The angle is pi / 180 rounded to nine decimals; M_PI / 180 would change the sine's bits and
    // fail the comparison.
    const double c = std::cos(0.017453293), s = std::sin(0.017453293);
    const Mat4 rx = {{1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1}};
    const Mat4 ry = {{c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1}};
    EXPECT_TRUE(sameBits(RX_PLUS, rx));
    EXPECT_TRUE(sameBits(RY_PLUS, ry));
    for (int e = 0; e < 16; ++e) {
        // The index swaps row and column: element 6 is held against element 9. A rotation's
        // transpose is its inverse, so a minus step undoes its plus step.
        EXPECT_EQ(RX_MINUS.e[e], RX_PLUS.e[4 * (e % 4) + e / 4]) << "RX_MINUS is the transpose, element " << e;
        EXPECT_EQ(RY_MINUS.e[e], RY_PLUS.e[4 * (e % 4) + e / 4]) << "RY_MINUS is the transpose, element " << e;
    }
}

TEST_F(RotationTest, PointerMovesGiveWholeEightPixelSteps) {
    const struct {
        int dx, dy;  // anchor minus pointer
        // Step counts are the difference divided by 8 and cut toward zero: 15 gives one step, and
        // -17 gives two the other way, not three. A move of 7 turns nothing but still redraws and
        // moves the anchor, so repeated 7-pixel moves never add up to a turn.
        int ryPlus, ryMinus, rxPlus, rxMinus, redraws;
    } cases[] = {
        {8, 0, 1, 0, 0, 0, 1},   {15, 0, 1, 0, 0, 0, 1},  {16, 0, 2, 0, 0, 0, 1},
        {-17, 0, 0, 2, 0, 0, 1}, {0, 8, 0, 0, 1, 0, 1},   {0, -23, 0, 0, 0, 2, 1},
        {7, 7, 0, 0, 0, 0, 1},   {-7, -7, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        resetProgram();
        viewState.ropeRotation = turnedAboutBothAxes();
        interactionState.rotateAnchorX = 300;
        interactionState.rotateAnchorY = 200;
        Mat4 expected = viewState.ropeRotation;
        for (int i = 0; i < c.ryPlus; ++i) expected = glProduct(RY_PLUS, expected);
        for (int i = 0; i < c.ryMinus; ++i) expected = glProduct(RY_MINUS, expected);
        for (int i = 0; i < c.rxPlus; ++i) expected = glProduct(RX_PLUS, expected);
        for (int i = 0; i < c.rxMinus; ++i) expected = glProduct(RX_MINUS, expected);
        rotateRope(300 - c.dx, 200 - c.dy);
        EXPECT_TRUE(sameBits(viewState.ropeRotation, expected)) << "move " << c.dx << ", " << c.dy;
        EXPECT_EQ(takeRedraws(), c.redraws) << "move " << c.dx << ", " << c.dy;
        EXPECT_EQ(interactionState.rotateAnchorX, 300 - c.dx) << "the anchor follows, the remainder is dropped";
        EXPECT_EQ(interactionState.rotateAnchorY, 200 - c.dy);
    }
}

TEST_F(RotationTest, HorizontalStepsComeBeforeVerticalOnes) {
    for (int i = 0; i < 3; ++i) applyRxMinus();
    applyRyPlus();
    const Mat4 old = viewState.ropeRotation;
    const Mat4 expected = glProduct(RX_PLUS, glProduct(RX_PLUS, glProduct(RY_PLUS, glProduct(RY_PLUS, old))));
    // From anchor 0, 0 this is 16 pixels each way: two RY_PLUS steps, then two RX_PLUS. Turns
    // about different axes do not commute, so the reverse order would fail.
    rotateRope(-16, -16);
    EXPECT_TRUE(sameBits(viewState.ropeRotation, expected));
}

TEST_F(RotationTest, MultiplyIsSafeWhenResultIsAnOperand) {
    Mat4 a = RX_PLUS;
    multiplyRotation(RY_PLUS, RX_PLUS, a);
    Mat4 fresh{};
    multiplyRotation(RY_PLUS, RX_PLUS, fresh);
    EXPECT_TRUE(sameBits(a, fresh));
    Mat4 b = RY_PLUS;
    // One object is both operands and the result, so an element written before both operands are
    // read would spoil those that follow.
    multiplyRotation(b, b, b);
    EXPECT_TRUE(sameBits(b, glProduct(RY_PLUS, RY_PLUS)));
}

TEST_F(RotationTest, AStepAndItsInverseCancel) {
    for (int i = 0; i < 5; ++i) applyRxPlus();
    const Mat4 before = viewState.ropeRotation;
    applyRyPlus();
    applyRyMinus();
    applyRxMinus();
    applyRxPlus();
    for (int e = 0; e < 16; ++e) EXPECT_NEAR(viewState.ropeRotation.e[e], before.e[e], 1e-15) << "element " << e;
}

// Points in eye orientation: R * p, R read column-major.
Vec3 turned(const Mat4& r, const Vec3& p) {
    return {r.e[0] * p.x + r.e[4] * p.y + r.e[8] * p.z, r.e[1] * p.x + r.e[5] * p.y + r.e[9] * p.z,
            r.e[2] * p.x + r.e[6] * p.y + r.e[10] * p.z};
}

TEST_F(RotationTest, VerticalMovesTurnAboutTheScreensAxisAfterManyHorizontalSteps) {
    for (int i = 0; i < 60; ++i) applyRyPlus();
    const Mat4 old = viewState.ropeRotation;
    interactionState.rotateAnchorY = 8;
    // The 8 pixels of height make one RX_PLUS step. Multiplied on the other side, it would turn
    // about the rope's own x axis, which after 60 degrees is no longer the screen's.
    rotateRope(0, 0);
    const double c = std::cos(0.017453293), s = std::sin(0.017453293);
    for (const Vec3& ball : ropeState.balls) {
        const Vec3 before = turned(old, ball), after = turned(viewState.ropeRotation, ball);
        EXPECT_NEAR(after.x, before.x, 1e-12) << "screen x is the axis";
        EXPECT_NEAR(after.y, c * before.y + s * before.z, 1e-12);
        EXPECT_NEAR(after.z, -s * before.y + c * before.z, 1e-12);
    }
}

}  // namespace
