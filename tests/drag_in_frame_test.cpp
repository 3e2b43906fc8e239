#include <GL/glut.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ios>
#include <random>
#include <string>

#include "app/interaction.h"
#include "tests/drags.h"
#include "tests/harness.h"
#include "view/view.h"

namespace {

double length(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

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

// The fixed session of drags through the handlers and GLU, in the real
// camera (tests/drags.h). The digest of every bit that it leaves was computed
// once on amd64; every x86-64 build, Linux's and Windows' under Wine, must
// leave the same. The drags go through the GL's matrices and GLU, which
// other processors' builds of Debian's Mesa round otherwise: arm64's fuses
// their multiply-adds, i386's computes in x87. The rope's own arithmetic is
// held to the bit on every processor by the curve's digest.
TEST_F(DragInFrameTest, EveryBuildLeavesTheSameRopeAfterTheSameDrags) {
#ifndef __x86_64__
    GTEST_SKIP() << "the GL and GLU of another processor round otherwise";
#endif
    const FixedDrags drags = runFixedDrags();
    EXPECT_EQ(drags.pullLocked, 0) << "the pull";
    EXPECT_EQ(drags.contactLocked, 1) << "the contact";
    EXPECT_EQ(drags.longStepLocked, 0) << "the long first step";
    EXPECT_EQ(drags.digest, kFixedDragsDigest)
        << std::hex << "digest 0x" << drags.digest << " instead of 0x" << kFixedDragsDigest;
}

}  // namespace
