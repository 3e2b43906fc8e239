// The drag step's arithmetic in a view of its own, which needs no frame.
#include <cmath>
#include <cstring>

#include "app/interaction.h"
#include "tests/harness.h"
#include "view/view.h"

namespace {

// A view in which a window pixel is one world unit and the window's centre,
// (100, 100), shows the model origin.
void useUnitPixelView() {
    const Mat4 identity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    // With the identity as projection, a world offset of 100 becomes 100 * 0.01 = 1, the edge of
    // the clip cube, which the 200-pixel viewport puts 100 pixels from its centre: one unit, one
    // pixel.
    const Mat4 scale = {{0.01, 0, 0, 0, 0, 0.01, 0, 0, 0, 0, 0.01, 0, 0, 0, 0, 1}};
    viewState.savedProjection = identity;
    viewState.savedModelview = scale;
    const int viewport[4] = {0, 0, 200, 200};
    std::memcpy(viewState.savedViewport, viewport, sizeof viewport);
    viewState.windowWidth = 200;
    viewState.windowHeight = 200;
}

double length(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

class DragTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        useUnitPixelView();
    }
};

// Ball 3 sits at the origin: pointer (100, 90) puts the target 10 above it.
TEST_F(DragTest, StepMovesTheFollowingControlPointByTheGain) {
    // The control point moves 2.25 times the offset, which a later step first cuts to 2.5: 10
    // gives 22.5, or 2.5 * 2.25 = 5.625. Ball 3 moves 2/3 of that and each neighbour 1/6, the
    // weights of a uniform cubic B-spline at a knot: 22.5 gives 15 and 3.75.
    const struct {
        const char* what;
        int armed, x, y;
        double controlPointMove, ballMove, neighbourMove;
    } cases[] = {
        {"first step, 10 away: no clamp", 0, 100, 90, 22.5, 15, 3.75},
        {"later step, 10 away: clamped to 2.5", 1, 100, 90, 5.625, 3.75, 0.9375},
        {"later step, 2 away: unchanged", 1, 100, 98, 4.5, 3, 0.75},
        {"zero offset stands", 1, 100, 100, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // dragBall moves the rope and leaves clampArmed at 1, so each case starts from a fresh
        // program, with the view set after the reset.
        resetProgram();
        useUnitPixelView();
        interactionState.selectedBall = 3;
        interactionState.clampArmed = c.armed;
        const RopeState before = ropeState;
        dragBall(c.x, c.y);
        EXPECT_NEAR(length(ropeState.controlPoints[4], before.controlPoints[4]), c.controlPointMove, 1e-9) << c.what;
        EXPECT_NEAR(length(ropeState.balls[3], before.balls[3]), c.ballMove, 1e-9) << c.what;
        EXPECT_NEAR(length(ropeState.balls[2], before.balls[2]), c.neighbourMove, 1e-9) << c.what;
        EXPECT_NEAR(length(ropeState.balls[4], before.balls[4]), c.neighbourMove, 1e-9) << c.what;
        // Ball 0 is out of reach of control point 4, so it must keep its exact bits, with no
        // tolerance.
        EXPECT_TRUE(sameBits(ropeState.balls[0], before.balls[0])) << c.what;
        EXPECT_GE(ropeState.balls[3].y, 0.0) << c.what << ": moves toward the target";
        EXPECT_EQ(interactionState.clampArmed, 1) << c.what;
        EXPECT_EQ(interactionState.dragLocked, 0) << c.what;
        EXPECT_EQ(takeRedraws(), 1) << c.what;
    }
}

TEST_F(DragTest, ZeroOffsetKeepsTheControlPointBitForBit) {
    interactionState.selectedBall = 3;
    const Vec3 before = ropeState.controlPoints[4];
    dragBall(100, 100);
    EXPECT_TRUE(sameBits(before, ropeState.controlPoints[4]));
}

using ClampTest = ProgramTest;

TEST_F(ClampTest, LimitsTheTargetToTwoAndAHalfFromTheBall) {
    // The offset (6, 8, 0) is 10 long and is scaled by 2.5 / 10 to (1.5, 2, 0). At the ball the
    // length is zero and gives no direction: the target must stay put, and a NaN from a division
    // would fail the checks.
    const struct {
        const char* what;
        Vec3 ball, target, expected;
    } cases[] = {
        {"10 away", {1, 2, 3}, {1, 12, 3}, {1, 4.5, 3}},
        {"3-4-0 direction kept", {0, 0, 0}, {6, 8, 0}, {1.5, 2, 0}},
        {"exactly 2.5 away", {0, 0, 0}, {0, 0, 2.5}, {0, 0, 2.5}},
        {"at the ball", {5, 5, 5}, {5, 5, 5}, {5, 5, 5}},
    };
    for (const auto& c : cases) {
        interactionState.selectedBall = 2;
        ropeState.balls[2] = c.ball;
        dragTarget = c.target;
        clampDragTarget();
        EXPECT_NEAR(dragTarget.x, c.expected.x, 1e-12) << c.what;
        EXPECT_NEAR(dragTarget.y, c.expected.y, 1e-12) << c.what;
        EXPECT_NEAR(dragTarget.z, c.expected.z, 1e-12) << c.what;
    }
}

TEST_F(DragTest, PointerRowsMapToWindowHeightMinusY) {
    interactionState.selectedBall = 3;
    dragBall(100, 0);
    EXPECT_NEAR(dragTarget.y, 100, 1e-9) << "the top row is window y = windowHeight";
    // The first drag left the clamp armed, which would hold the second target within 2.5 of the
    // ball.
    resetProgram();
    useUnitPixelView();
    interactionState.selectedBall = 3;
    dragBall(100, 199);
    EXPECT_NEAR(dragTarget.y, -99, 1e-9) << "the bottom row is window y = 1";
}

// Ball 5 pulled back along the axis folds the rope onto itself.
TEST_F(DragTest, RefusedStepIsUndoneExactlyAndLocks) {
    interactionState.selectedBall = 5;
    const RopeState before = ropeState;
    dragBall(70, 100);
    expectRefusedAndUndone(before);
}

// Ball 3 pulled t units straight up on its first step moves its control
// point 2.25 t, tested at floor(2.25 t / 5.625) + 1 places: a way of up to
// 4096 places is taken, one of more is refused without them.
TEST_F(DragTest, AWayTooLongToTestIsRefused) {
    // 10238 and 10241 lie either side of 10240, where the quotient is exactly 4096 and rounding
    // could tip the floor: 4095.2 gives 4096 places, 4096.4 gives 4097.
    const struct {
        int t, places, locked;
    } cases[] = {{10000, 4001, 0}, {10238, 4096, 0}, {10241, 4097, 1}, {10300, 4121, 1}};
    for (const auto& c : cases) {
        resetProgram();
        useUnitPixelView();
        interactionState.selectedBall = 3;
        dragBall(100, 100 - c.t);
        EXPECT_EQ(interactionState.dragLocked, c.locked) << "a way of " << c.places << " places";
    }
}

TEST_F(DragTest, EndBallsNeverMoveTheFixedControlPoints) {
    const RopeState before = ropeState;
    for (int ball : {0, 5}) {
        interactionState.selectedBall = ball;
        // The rope is not reset between the balls, so the clamp that ball 0's drag armed is
        // cleared by hand: each ball's first step goes unclamped and its second is limited.
        interactionState.clampArmed = 0;
        const int x = 100 + static_cast<int>(ropeState.balls[ball].x);
        dragBall(x, 80);
        dragBall(x, 110);
        EXPECT_EQ(interactionState.dragLocked, 0) << "ball " << ball;
    }
    // Both drags must have taken hold, or the check of the fixed points would also pass where
    // nothing moved.
    EXPECT_FALSE(sameBits(before.controlPoints[1], ropeState.controlPoints[1]));
    EXPECT_FALSE(sameBits(before.controlPoints[6], ropeState.controlPoints[6]));
    for (int k : {0, 7, 8}) EXPECT_TRUE(sameBits(before.controlPoints[k], ropeState.controlPoints[k])) << "point " << k;
}

}  // namespace
