/*
 * Plays mouse drags through the program's own handlers and reduces the state they leave to one
 * number. Each drag renders a frame, projects the ball to find where to press, then sends the
 * press, the motions and the release. The fixed session chains its drags on one rope, so each
 * starts from what the earlier ones left, and their order matters to the digest.
 */
#include "tests/drags.h"

#include <GL/glut.h>

#include <cmath>

#include "app/interaction.h"
#include "rope/rope.h"
#include "tests/harness.h"
#include "tests/reference.h"
#include "view/view.h"

int dragFromBall(int k, std::initializer_list<Pointer> offsets) {
    renderFrame();
    const Vec3 ball = projectCaptured(ropeState.balls[k]);
    // GLUT counts pointer rows from the top, the projection from the bottom.
    const Pointer press = {static_cast<int>(std::lround(ball.x)),
                           kWindowHeight - static_cast<int>(std::lround(ball.y))};
    onMouse(GLUT_LEFT_BUTTON, GLUT_DOWN, press.x, press.y);
    for (const Pointer& d : offsets) onMotion(press.x + d.x, press.y + d.y);
    // Read before the release, so that nothing its handler does can alter the result.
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
    // The pointers themselves could differ between runs; seq records the same order as plain
    // numbers.
    for (const RopeSample* entry : ropeState.sampleIndex) digest = foldBits(digest, entry->seq);
    for (const double v : viewState.ropeRotation.e) digest = foldBits(digest, v);
    for (const double v : {dragTarget.x, dragTarget.y, dragTarget.z}) digest = foldBits(digest, v);
    return digest;
}

FixedDrags runFixedDrags() {
    resetProgram();
    FixedDrags drags{};
    onMouse(GLUT_RIGHT_BUTTON, GLUT_DOWN, 640, 512);
    onMotion(720, 552);
    onMouse(GLUT_RIGHT_BUTTON, GLUT_UP, 720, 552);
    drags.pullLocked = dragFromBall(3, {{0, -12}, {6, -30}, {14, -48}, {20, -60}});
    sortSamplesByX();
    drags.contactLocked = dragFromBall(5, {{-600, 0}});
    drags.longStepLocked = dragFromBall(1, {{-40, 260}});
    sortSamplesByX();
    drags.digest = sessionDigest();
    return drags;
}
