#include <GL/glut.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ios>
#include <random>
#include <string>

#include "app/interaction.h"
#include "tests/harness.h"
#include "tests/reference.h"
#include "view/view.h"

namespace {

// A view in which a window pixel is one world unit and the window's centre,
// (100, 100), shows the model origin.
void useUnitPixelView() {
    const Mat4 identity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    const Mat4 scale = {{0.01, 0, 0, 0, 0, 0.01, 0, 0, 0, 0, 0.01, 0, 0, 0, 0, 1}};
    viewState.savedProjection = identity;
    viewState.savedModelview = scale;
    const int viewport[4] = {0, 0, 200, 200};
    std::memcpy(viewState.savedViewport, viewport, sizeof viewport);
    viewState.windowWidth = 200;
    viewState.windowHeight = 200;
}

double length(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

// A refused step locks, asks for a redraw and puts the rope back to the bit.
void expectRefusedAndUndone(const RopeState& before) {
    EXPECT_EQ(interactionState.dragLocked, 1);
    EXPECT_EQ(takeRedraws(), 1);
    EXPECT_TRUE(sameBits(before.controlPoints, ropeState.controlPoints));
    EXPECT_TRUE(sameBits(before.samples, ropeState.samples));
    EXPECT_TRUE(sameBits(before.balls, ropeState.balls));
}

class DragTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        useUnitPixelView();
    }
};

// Ball 3 sits at the origin: pointer (100, 90) puts the target 10 above it.
TEST_F(DragTest, StepMovesTheFollowingControlPointByTheGain) {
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
        interactionState.clampArmed = 0;
        const int x = 100 + static_cast<int>(ropeState.balls[ball].x);
        dragBall(x, 80);
        dragBall(x, 110);
        EXPECT_EQ(interactionState.dragLocked, 0) << "ball " << ball;
    }
    EXPECT_FALSE(sameBits(before.controlPoints[1], ropeState.controlPoints[1]));
    EXPECT_FALSE(sameBits(before.controlPoints[6], ropeState.controlPoints[6]));
    for (int k : {0, 7, 8}) EXPECT_TRUE(sameBits(before.controlPoints[k], ropeState.controlPoints[k])) << "point " << k;
}

// In the real camera the target lies under the pointer, at the ball's depth,
// and the ball moves parallel to the screen.
using DragInFrameTest = ProgramTest;

TEST_F(DragInFrameTest, TargetIsUnderThePointerInTheBallsPlane) {
    for (int i = 0; i < 25; ++i) applyRyPlus();
    viewState.panZ = 6;
    renderFrame();
    interactionState.selectedBall = 2;
    const Vec3 ballBefore = projectCaptured(ropeState.balls[2]);
    dragBall(520, 470);
    const Vec3 target = projectCaptured(dragTarget);
    EXPECT_NEAR(target.x, 520, 1e-6);
    EXPECT_NEAR(target.y, 1024 - 470, 1e-6);
    EXPECT_NEAR(target.z, ballBefore.z, 1e-9);
    EXPECT_NEAR(projectCaptured(ropeState.balls[2]).z, ballBefore.z, 1e-9) << "no move toward the viewer";
}

// Ball 4 hangs in front of the rope's first stretch, which a quarter turn
// shows end-on; a flick 40 pixels to the right carries the ball behind the
// stretch. Bent toward -z, the stretch is out of the ball's way.
struct Pointer {
    int x, y;
};

enum class Fold { Hanging, Lying };

// Presses on ball 4 and returns where the flick ends. Lying, the fold is
// turned a quarter about x and moved 20 along z, so that the flick goes up
// the screen and the dragged control point's y lies far from its z.
Pointer turnToTheFlickFixture(double bend, Fold fold = Fold::Hanging) {
    Vec3 points[kControlPointCount] = {{-40, 0, 0}, {-40, 0, 0},   {-20, 0, bend}, {-5, 0, 0}, {5, 25, 3},
                                       {-30, 0, 3}, {-25, -30, 3}, {40, 0, 0},     {40, 0, 0}};
    if (fold == Fold::Lying)
        for (Vec3& p : points) p = {p.x, -p.z, p.y + 20};
    std::copy(points, points + kControlPointCount, ropeState.controlPoints);
    evaluateRope();
    for (int i = 0; i < 90; ++i) applyRyPlus();
    renderFrame();
    const Vec3 ball = projectCaptured(ropeState.balls[4]);
    const Pointer press = {static_cast<int>(std::lround(ball.x)),
                           kWindowHeight - static_cast<int>(std::lround(ball.y))};
    onMouse(GLUT_LEFT_BUTTON, GLUT_DOWN, press.x, press.y);
    takeRedraws();
    return fold == Fold::Lying ? Pointer{press.x, press.y - 40} : Pointer{press.x + 40, press.y};
}

TEST_F(DragInFrameTest, AFlickThroughAStrandIsRefused) {
    for (const Fold fold : {Fold::Hanging, Fold::Lying}) {
        resetProgram();
        const char* what = fold == Fold::Lying ? "lying" : "hanging";
        SCOPED_TRACE(what);
        const Pointer end = turnToTheFlickFixture(0, fold);
        ASSERT_EQ(interactionState.ballGrabbed, 1);
        ASSERT_EQ(interactionState.selectedBall, 4);
        const RopeState before = ropeState;
        onMotion(end.x, end.y);
        expectRefusedAndUndone(before);
        for (int k = 1; k < kSampleCapacity; ++k)
            EXPECT_LE(ropeState.sampleIndex[k - 1]->pos.x, ropeState.sampleIndex[k]->pos.x)
                << "sorted again, position " << k;
    }
}

TEST_F(DragInFrameTest, AFlickWithTheWayClearLandsWhereTheStepSays) {
    const Pointer end = turnToTheFlickFixture(-20);
    ASSERT_EQ(interactionState.selectedBall, 4);
    const Vec3 oldBall = ropeState.balls[4], old = ropeState.controlPoints[5];
    onMotion(end.x, end.y);
    EXPECT_EQ(interactionState.dragLocked, 0);
    const Vec3 landing = {(dragTarget.x - oldBall.x) * 2.25 + old.x, (dragTarget.y - oldBall.y) * 2.25 + old.y,
                          (dragTarget.z - oldBall.z) * 2.25 + old.z};
    EXPECT_TRUE(sameBits(ropeState.controlPoints[5], landing));
    EXPECT_GT(length(old, landing), 2.25 * 2.5) << "a step long enough to be tested on its way";
}

// The closest two samples come on the straight way from one shape of the
// rope to the next: each sample moves linearly with the control point.
double closestApproach(const RopeSample* from, const RopeSample* to, int a, int b) {
    const Vec3 d0 = {from[a].pos.x - from[b].pos.x, from[a].pos.y - from[b].pos.y, from[a].pos.z - from[b].pos.z};
    const Vec3 d1 = {to[a].pos.x - to[b].pos.x, to[a].pos.y - to[b].pos.y, to[a].pos.z - to[b].pos.z};
    const Vec3 e = {d1.x - d0.x, d1.y - d0.y, d1.z - d0.z};
    const double ee = e.x * e.x + e.y * e.y + e.z * e.z;
    const double u = ee == 0 ? 0 : std::clamp(-(d0.x * e.x + d0.y * e.y + d0.z * e.z) / ee, 0.0, 1.0);
    return std::hypot(d0.x + u * e.x, d0.y + u * e.y, d0.z + u * e.z);
}

// Two samples weigh a control point at most 2/3 apart, so between positions
// tested no farther than 2.25 x 2.5 apart they move at most 3.75 relative
// to each other. Both ends at 2.5 or more, they stay sqrt(2.5^2 - 1.875^2),
// over 1.65, apart on the way.
TEST_F(DragInFrameTest, NoFlickCarriesAStrandThroughAnother) {
    std::mt19937 random(20261221);
    auto uniform = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    onReshape(400, 320);
    int longSteps = 0;
    for (int n = 0; n < 300; ++n) {
        for (int i = uniform(0, 3); i > 0; --i) (uniform(0, 1) == 0 ? applyRyPlus : applyRxMinus)();
        renderFrame();
        const Vec3 ball = projectCaptured(ropeState.balls[uniform(0, kBallCount - 1)]);
        const int x = static_cast<int>(ball.x), y = viewState.windowHeight - static_cast<int>(ball.y);
        onMouse(GLUT_LEFT_BUTTON, GLUT_DOWN, x, y);
        if (interactionState.ballGrabbed == 0) continue;
        RopeSample before[kSampleCapacity];
        std::copy(ropeState.samples, ropeState.samples + kSampleCapacity, before);
        const Vec3 oldPoint = ropeState.controlPoints[interactionState.selectedBall + 1];
        onMotion(x + uniform(-300, 300), y + uniform(-300, 300));
        onMouse(GLUT_LEFT_BUTTON, GLUT_UP, x, y);
        if (sameBits(oldPoint, ropeState.controlPoints[interactionState.selectedBall + 1])) continue;
        longSteps += length(oldPoint, ropeState.controlPoints[interactionState.selectedBall + 1]) > 2.25 * 2.5;
        for (int a = 0; a < kSampleCapacity; ++a)
            for (int b = a + kNeighbourWindow; b < kSampleCapacity; ++b)
                ASSERT_GT(closestApproach(before, ropeState.samples, a, b), 1.65)
                    << "press " << n << ": samples " << a << " and " << b << " crossed on the way";
    }
    EXPECT_GT(longSteps, 50) << "the flicks are long";
}

// A window with no area gives no point under the pointer: zero height makes
// the aspect infinite and the projection singular, zero width makes it 0
// and the view infinite. A window one pixel wide or high has an area, and a
// drag there still pulls. Each drag after a real step, so that a target
// from before is at hand to be reused.
TEST_F(DragInFrameTest, ADragInAWindowWithNoAreaLeavesTheRopeAlone) {
    const struct {
        int width, height;
        bool pulls;
    } sizes[] = {{1280, 0, false}, {0, 1024, false}, {0, 0, false}, {1280, 1, true}, {1, 1024, true}};
    for (const auto& size : sizes) {
        resetProgram();
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        renderFrame();
        onMouse(GLUT_LEFT_BUTTON, GLUT_DOWN, 640, 512);
        ASSERT_EQ(interactionState.ballGrabbed, 1);
        onMotion(640, 500);
        onReshape(size.width, size.height);
        renderFrame();
        takeRedraws();
        const RopeState before = ropeState;
        const InteractionState flags = interactionState;
        for (int y : {480, 400}) {
            onMotion(600, y);
            EXPECT_EQ(takeRedraws(), 1);
        }
        EXPECT_EQ(!sameBits(before.controlPoints, ropeState.controlPoints), size.pulls);
        EXPECT_EQ(!sameBits(before.samples, ropeState.samples), size.pulls);
        EXPECT_EQ(interactionState.dragLocked, flags.dragLocked);
        EXPECT_EQ(interactionState.clampArmed, flags.clampArmed);
        onMouse(GLUT_LEFT_BUTTON, GLUT_UP, 600, 400);
        onReshape(kWindowWidth, kWindowHeight);
        renderFrame();
        for (int k = 0; k < kBallCount; ++k) {
            EXPECT_TRUE(isFinite(ropeState.balls[k])) << "ball " << k;
            const Vec3 w = projectCaptured(ropeState.balls[k]);
            EXPECT_EQ(pickBall(static_cast<int>(std::lround(w.x)), kWindowHeight - static_cast<int>(std::lround(w.y))),
                      k + 1)
                << "ball " << k;
        }
    }
}

// Presses the left button on ball k where the last frame drew it, moves
// through the pointer offsets and releases; returns whether it locked.
int dragFromBall(int k, std::initializer_list<Pointer> offsets) {
    renderFrame();
    const Vec3 ball = projectCaptured(ropeState.balls[k]);
    const Pointer press = {static_cast<int>(std::lround(ball.x)),
                           kWindowHeight - static_cast<int>(std::lround(ball.y))};
    onMouse(GLUT_LEFT_BUTTON, GLUT_DOWN, press.x, press.y);
    for (const Pointer& d : offsets) onMotion(press.x + d.x, press.y + d.y);
    const int locked = interactionState.dragLocked;
    onMouse(GLUT_LEFT_BUTTON, GLUT_UP, press.x, press.y);
    return locked;
}

uint64_t sessionDigest() {
    uint64_t digest = kDigestStart;
    for (const Vec3& p : ropeState.controlPoints)
        for (const double v : {p.x, p.y, p.z}) digest = foldBits(digest, v);
    for (const RopeSample& sample : ropeState.samples)
        for (const double v : {sample.pos.x, sample.pos.y, sample.pos.z}) digest = foldBits(digest, v);
    for (const RopeSample* entry : ropeState.sampleIndex) digest = foldBits(digest, entry->seq);
    for (const double v : viewState.ropeRotation.e) digest = foldBits(digest, v);
    for (const double v : {dragTarget.x, dragTarget.y, dragTarget.z}) digest = foldBits(digest, v);
    return digest;
}

// One session through the handlers and GLU, in the real camera: a turn, a
// pull of ball 3, ball 5 pulled back into the rope and refused, and a long
// first step of ball 1. The digest of every bit that it leaves was computed
// once on amd64; every x86-64 build, Linux's and Windows' under Wine, must
// leave the same. The drags go through the GL's matrices and GLU, which
// other processors' builds of Debian's Mesa round otherwise: arm64's fuses
// their multiply-adds, i386's computes in x87. The rope's own arithmetic is
// held to the bit on every processor by the curve's digest.
TEST_F(DragInFrameTest, EveryBuildLeavesTheSameRopeAfterTheSameDrags) {
#ifndef __x86_64__
    GTEST_SKIP() << "the GL and GLU of another processor round otherwise";
#endif
    onMouse(GLUT_RIGHT_BUTTON, GLUT_DOWN, 640, 512);
    onMotion(720, 552);
    onMouse(GLUT_RIGHT_BUTTON, GLUT_UP, 720, 552);
    EXPECT_EQ(dragFromBall(3, {{0, -12}, {6, -30}, {14, -48}, {20, -60}}), 0) << "the pull";
    sortSamplesByX();
    EXPECT_EQ(dragFromBall(5, {{-600, 0}}), 1) << "the contact";
    EXPECT_EQ(dragFromBall(1, {{-40, 260}}), 0) << "the long first step";
    sortSamplesByX();
    const uint64_t expected = 0xc8b0f86d0f65020dU;
    EXPECT_EQ(sessionDigest(), expected) << std::hex << "digest 0x" << sessionDigest() << " instead of 0x" << expected;
}

}  // namespace
