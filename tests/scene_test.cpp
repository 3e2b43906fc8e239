/*
 * Renders frames and checks what they show by reading single pixels: balls are red, the rope
 * yellow and the background white. Model points become pixels through projectCaptured, which uses
 * the view saved by the last frame, so a test changes the state first, renders, and only then
 * projects and reads. Two tests also compare the saved matrices or viewport with values worked out
 * here.
 */
#include <GL/glu.h>

#include <cmath>

#include "app/interaction.h"
#include "tests/harness.h"
#include "view/view.h"

namespace {

using SceneTest = ProgramTest;

Vec3 onScreen(const Vec3& model) {
    const Vec3 w = projectCaptured(model);
    // Rounding down names the pixel that contains the point, 640.7 lying in column 640; it also
    // sends -0.5 to -1, off the window, where a plain cast would give 0.
    return Vec3{std::floor(w.x), std::floor(w.y), w.z};
}

Pixel pixelAt(const Vec3& model) {
    const Vec3 w = onScreen(model);
    return readPixel(static_cast<int>(w.x), static_cast<int>(w.y));
}

TEST_F(SceneTest, FirstFrameShowsTheStraightRope) {
    renderFrame();
    EXPECT_TRUE(isRed(readPixel(640, 512))) << "ball 3 at the centre: " << readPixel(640, 512);
    // One unit at the rope's depth covers 512 / 35.01 = 14.62 pixels, so the corner probe falls on
    // pixel (11, 14), just inside the lower left corner.
    const struct {
        const char* what;
        Vec3 model;
        bool (*expect)(Pixel);
    } probes[] = {
        {"ball 0", ropeState.balls[0], isRed},
        {"ball 5", ropeState.balls[5], isRed},
        {"rope in segment 0", ropeState.samples[10].pos, isYellow},
        {"rope in segment 2", ropeState.samples[52].pos, isYellow},
        {"last drawn sample", ropeState.samples[104].pos, isYellow},
        {"beyond ball 5, where segment 5 is not drawn", {28, 0, 0}, isWhite},
        {"beyond ball 0", {-40, 0, 0}, isWhite},
        {"above the rope", {0, 5, 0}, isWhite},
        {"corner", {-43, -34, 0}, isWhite},
    };
    for (const auto& p : probes) EXPECT_TRUE(p.expect(pixelAt(p.model))) << p.what << ": " << pixelAt(p.model);
}

// The captured model-view is the pan translation times the rotation: the
// pan moves the turned rope along the screen's axes.
TEST_F(SceneTest, FrameCapturesTheCameraAndViewport) {
    const double c30 = std::cos(30 * M_PI / 180), s30 = std::sin(30 * M_PI / 180);
    viewState.ropeRotation = {{c30, 0, -s30, 0, 0, 1, 0, 0, s30, 0, c30, 0, 0, 0, 0, 1}};
    viewState.panX = 2;
    viewState.panY = -3;
    viewState.panZ = 5;
    renderFrame();
    const double f = 1 / std::tan(35 * M_PI / 180);
    // Depth terms for near 3 and far 150: c = -153 / 147 = -1.041 and d = -900 / 147 = -6.122. The
    // camera's 50 units belong to the projection, so element 14 is -50 * c + d = 45.92 and element
    // 15 is 50.
    const double c = (150.0 + 3) / (3 - 150.0), d = 2 * 150.0 * 3 / (3 - 150.0);
    const double projection[16] = {f / 1.25, 0, 0, 0, 0, f, 0, 0, 0, 0, c, -1, 0, 0, -50 * c + d, 50};
    // The pan stands unrotated in the last column; the opposite order of multiplication would turn
    // it by 30 degrees.
    const double modelview[16] = {c30, 0, -s30, 0, 0, 1, 0, 0, s30, 0, c30, 0, 2, -3, 5, 1};
    for (int e = 0; e < 16; ++e) {
        EXPECT_NEAR(viewState.savedProjection.e[e], projection[e], 1e-5 * std::fmax(1, std::fabs(projection[e])))
            << "projection element " << e;
        EXPECT_NEAR(viewState.savedModelview.e[e], modelview[e], 1e-6) << "modelview element " << e;
    }
    const int viewport[4] = {0, 0, 1280, 1024};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(viewState.savedViewport[i], viewport[i]);
}

// At 50 units the 70 degree field shows 35.01 units above the centre; a
// sideways stretch would move ball 0 off its expected column.
TEST_F(SceneTest, ReshapeKeepsTheFieldOfViewAndProportions) {
    const struct {
        int width, height;  // of the window, in pixels
    } sizes[] = {{640, 480}, {400, 900}, {1280, 1024}};
    for (const auto& s : sizes) {
        onReshape(s.width, s.height);
        renderFrame();
        const double pixelsPerUnit = (s.height / 2.0) / (50 * std::tan(35.0 * M_PI / 180));
        const int cx = s.width / 2, cy = s.height / 2;
        // Ball 2 lies 10 units left of the centre and fits even the narrowest window: at 400 x 900
        // the scale is 12.85 pixels a unit, which puts it at column 200 - 129 = 71.
        const int ball2x = cx + static_cast<int>(std::lround(-10 * pixelsPerUnit));
        const int ballRadius = static_cast<int>(1.25 * pixelsPerUnit);
        EXPECT_TRUE(isRed(readPixel(cx, cy))) << s.width << "x" << s.height << ": " << readPixel(cx, cy);
        EXPECT_TRUE(isRed(readPixel(ball2x, cy))) << s.width << "x" << s.height << ": " << readPixel(ball2x, cy);
        EXPECT_TRUE(isWhite(readPixel(cx, cy + 2 * ballRadius))) << s.width << "x" << s.height;
        EXPECT_EQ(viewState.savedViewport[2], s.width);
        EXPECT_EQ(viewState.savedViewport[3], s.height);
    }
}

// The rope's end bent upward and stretched, so that sample 104 stands
// clear of sample 103 and of ball 5.
TEST_F(SceneTest, TheLastDrawnSampleHasItsOwnSphere) {
    ropeState.controlPoints[5] = {10, -60, 0};
    ropeState.controlPoints[6] = {10, 0, 0};
    ropeState.controlPoints[7] = {10, 60, 0};
    evaluateRope();
    renderFrame();
    EXPECT_TRUE(isYellow(pixelAt(ropeState.samples[104].pos))) << pixelAt(ropeState.samples[104].pos);
    EXPECT_TRUE(isRed(pixelAt(ropeState.balls[5]))) << pixelAt(ropeState.balls[5]);
    EXPECT_TRUE(isWhite(pixelAt(ropeState.samples[106].pos))) << "segment 5 is not drawn";
}

TEST_F(SceneTest, PanMovesTheSceneAlongTheScreenAxes) {
    viewState.panX = 5;
    renderFrame();
    // 5 units at 14.62 pixels make 73; the centre now shows x = -5, midway between balls 2 and 3.
    EXPECT_TRUE(isRed(readPixel(640 + 73, 512))) << "ball 3 panned to x = 5";
    EXPECT_TRUE(isYellow(readPixel(640, 512))) << "the rope, not ball 3, at the centre";
}

}  // namespace
