/*
 * Snapshots the program's three global state structs once and copies them back on each reset, so
 * that tests may change the globals freely. keepStartingState has to run before the first
 * resetProgram. The other helpers check state, or draw a frame and read its pixels from the back
 * buffer.
 */
#include "tests/harness.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ostream>

#include "app/interaction.h"
#include "view/view.h"

namespace {

RopeState freshRope;
ViewState freshView;
InteractionState freshInteraction;

}  // namespace

// Stricter than ==: 0.0 and -0.0 differ here, and padding bytes count too.
bool sameBytes(const void* a, const void* b, std::size_t size) { return std::memcmp(a, b, size) == 0; }

bool isFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void keepStartingState() {
    freshRope = ropeState;
    freshView = viewState;
    freshInteraction = interactionState;
}

void resetProgram() {
    ropeState = freshRope;
    viewState = freshView;
    interactionState = freshInteraction;
    dragTarget = Vec3{0, 0, 0};
    evaluateRope();
    onReshape(kWindowWidth, kWindowHeight);
    // Discards redraws still pending, so that a test's next count holds only its own.
    takeRedraws();
}

// takeRedraws zeroes the count, so call this once per refused step.
void expectRefusedAndUndone(const RopeState& before) {
    EXPECT_EQ(interactionState.dragLocked, 1);
    EXPECT_EQ(takeRedraws(), 1);
    EXPECT_TRUE(sameBits(before.controlPoints, ropeState.controlPoints));
    EXPECT_TRUE(sameBits(before.samples, ropeState.samples));
    EXPECT_TRUE(sameBits(before.balls, ropeState.balls));
}

void renderFrame() {
    drawFrame();
    glFinish();
}

Pixel readPixel(int x, int y) {
    GLubyte rgb[3] = {0, 0, 0};
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    return Pixel{rgb[0], rgb[1], rgb[2]};
}

// Colour families rather than exact shades: the light and its highlight tint
// every pixel of a sphere differently.
bool isRed(Pixel p) { return p.r >= 40 && 2 * p.g < p.r && 2 * p.b < p.r; }
// (200, 190, 60) passes; (200, 170, 60) fails, red and green being 30 apart.
bool isYellow(Pixel p) { return p.r >= 80 && p.g >= 80 && 2 * p.b < std::min(p.r, p.g) && std::abs(p.r - p.g) <= 24; }
bool isWhite(Pixel p) { return p.r >= 250 && p.g >= 250 && p.b >= 250; }

// Uses the matrices saved in viewState, not GL's current ones.
Vec3 projectCaptured(const Vec3& point) {
    Vec3 w{0, 0, 0};
    gluProject(point.x, point.y, point.z, viewState.savedModelview.e, viewState.savedProjection.e,
               viewState.savedViewport, &w.x, &w.y, &w.z);
    return w;
}

std::ostream& operator<<(std::ostream& out, const Pixel& p) {
    return out << "rgb(" << p.r << ", " << p.g << ", " << p.b << ")";
}
