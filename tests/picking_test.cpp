/*
 * Renders a frame, works out where model points lie in it, and checks which ball pickBall reports
 * there: the ball's index plus one, or 0 for none. Points are projected through the view captured
 * by the last frame, so a change to the rope or the view needs a renderFrame before anything is
 * projected or picked. Other tests check what a pick leaves behind, and the last one feeds
 * nearestHit hand-written records without drawing.
 */
#include <GL/glu.h>

#include <cmath>

#include "app/interaction.h"
#include "tests/harness.h"
#include "view/view.h"

namespace {

using PickingTest = ProgramTest;

// GLUT's pointer position (y down) of a model point in the last frame.
void pointerAt(const Vec3& model, int& x, int& y) {
    const Vec3 w = projectCaptured(model);
    x = static_cast<int>(std::lround(w.x));
    // Window y grows upward and the pointer's downward: a window y of 300 becomes 1024 - 300 =
    // 724.
    y = viewState.windowHeight - static_cast<int>(std::lround(w.y));
}

int pickAt(const Vec3& model) {
    int x = 0, y = 0;
    pointerAt(model, x, y);
    return pickBall(x, y);
}

void expectEveryBallFound(const char* view) {
    for (int k = 0; k < kBallCount; ++k) EXPECT_EQ(pickAt(ropeState.balls[k]), k + 1) << view << ", ball " << k;
}

TEST_F(PickingTest, FindsEachBallAndNothingOnTheBackground) {
    renderFrame();
    expectEveryBallFound("first frame");
    EXPECT_EQ(pickBall(640, 300), 0);
    EXPECT_EQ(pickBall(1200, 512), 0) << "beyond ball 5, where only segment 5 lies, undrawn";
    EXPECT_EQ(pickBall(560, 512), 0) << "the rope alone is not pickable";
    EXPECT_EQ(viewState.renderMode, GL_RENDER);
}

// Ball 3's silhouette reaches 18.3 pixels above the centre; the 5 x 5
// region reaches 2 pixels beyond the pointer.
TEST_F(PickingTest, RegionReachesJustBesideTheSilhouette) {
    renderFrame();
    // This is the same spot as in the next line, since readPixel counts y up and row 532 is the
    // pointer's 492. There 20 - 2 = 18 pixels falls within the silhouette's 18.3 and hits, while
    // 23 - 2 = 21 misses.
    EXPECT_TRUE(isWhite(readPixel(640, 512 + 20))) << "the pointer is beside the ball";
    EXPECT_EQ(pickBall(640, 512 - 20), 4);
    EXPECT_EQ(pickBall(640 + 20, 512), 4);
    EXPECT_EQ(pickBall(640, 512 - 23), 0);
}

TEST_F(PickingTest, LeavesTheCapturedViewAndThePictureAlone) {
    renderFrame();
    const ViewState before = viewState;
    const Pixel centre = readPixel(640, 512);
    EXPECT_EQ(pickBall(640, 512), 4);
    EXPECT_EQ(pickBall(10, 10), 0);
    for (int e = 0; e < 16; ++e) {
        EXPECT_EQ(viewState.savedModelview.e[e], before.savedModelview.e[e]);
        EXPECT_EQ(viewState.savedProjection.e[e], before.savedProjection.e[e]);
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(viewState.savedViewport[i], before.savedViewport[i]);
    const Pixel after = readPixel(640, 512);
    EXPECT_EQ(after.r, centre.r) << "no selection drawing reaches the back buffer";
    EXPECT_EQ(takeRedraws(), 0);
    renderFrame();
    EXPECT_TRUE(isRed(readPixel(640, 512))) << "the next frame uses the normal projection";
}

// The pick leaves its projection behind: the 5 x 5 pick matrix about the
// pointer, with y turned up by the window's height, times the camera.
TEST_F(PickingTest, NarrowsTheCameraToFivePixelsAboutThePointer) {
    renderFrame();
    pickBall(700, 300);
    double observed[16], expected[16];
    // Read first, because the calls below overwrite the projection that the pick left.
    glGetDoublev(GL_PROJECTION_MATRIX, observed);
    GLint viewport[4] = {0, 0, 1280, 1024};
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The pick matrix is multiplied in before the camera so that it acts last, on the projected
    // picture.
    gluPickMatrix(700, 1024 - 300, 5, 5, viewport);
    gluPerspective(70, 1.25, 3, 150);
    glTranslatef(0, 0, -50);
    glGetDoublev(GL_PROJECTION_MATRIX, expected);
    // The tolerance grows with the element: narrowing 1280 pixels to 5 scales x by 256, so element
    // 0 is about 292 and may differ by 0.00029.
    for (int e = 0; e < 16; ++e)
        EXPECT_NEAR(observed[e], expected[e], 1e-6 * std::fmax(1, std::fabs(expected[e]))) << "element " << e;
}

// Control point 6 swings the last segments back in front of ball 3.
TEST_F(PickingTest, FindsABallThatTheRopeCovers) {
    ropeState.controlPoints[6] = {-20, 0, 8};
    // Samples and balls follow a changed control point only once the rope is evaluated again, so
    // this must come before the frame.
    evaluateRope();
    renderFrame();
    int x = 0, y = 0;
    pointerAt(ropeState.balls[3], x, y);
    // If ball 3 were visible here, the pick below would prove nothing about covered balls.
    EXPECT_TRUE(isYellow(readPixel(x, viewState.windowHeight - y))) << "the rope hides ball 3";
    EXPECT_EQ(pickBall(x, y), 4);
}

// Where the rope hides a ball's centre, the user presses on its visible red.
bool findRedNear(int& x, int& y) {
    // Scans squares of growing radius, up to 10 pixels, so the first red found is the nearest by
    // the larger of its x and y distances. Radius 0 tests the starting pixel; on failure x and y
    // stay unchanged.
    for (int r = 0; r <= 10; ++r)
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx)
                if (isRed(readPixel(x + dx, viewState.windowHeight - (y + dy)))) {
                    x += dx;
                    y += dy;
                    return true;
                }
    return false;
}

TEST_F(PickingTest, FindsTheBallUnderThePointerInATurnedPannedZoomedView) {
    for (int i = 0; i < 30; ++i) applyRyPlus();
    for (int i = 0; i < 20; ++i) applyRxMinus();
    viewState.panX = 4;
    viewState.panY = -6;
    viewState.panZ = 12;
    renderFrame();
    for (int k = 0; k < kBallCount; ++k) {
        int x = 0, y = 0;
        pointerAt(ropeState.balls[k], x, y);
        ASSERT_TRUE(findRedNear(x, y)) << "ball " << k << " shows near its projection";
        EXPECT_EQ(pickBall(x, y), k + 1) << "ball " << k;
    }
}

// A quarter turn about the vertical axis lines the balls up along the line
// of sight through the centre.
TEST_F(PickingTest, FrontBallWinsWhereBallsLineUp) {
    const struct {
        void (*step)();
        int front;
    } cases[] = {{applyRyPlus, 6}, {applyRyMinus, 1}};
    for (const auto& c : cases) {
        resetProgram();
        for (int i = 0; i < 90; ++i) c.step();
        renderFrame();
        EXPECT_EQ(pickBall(640, 512), c.front);
    }
}

TEST(NearestHitTest, ChoosesByMinimumDepth) {
    const struct {
        const char* what;
        // Four words a record, as OpenGL's selection buffer holds them: name count, minimum depth,
        // maximum depth, name. In the second case the minima 700, 300 and 500 choose name 4, so 5
        // is expected. In the last, 0x80000000 read as signed would be negative and win, giving 1
        // instead of 2.
        GLuint buffer[16];
        int hits, expected;
    } cases[] = {
        {"one hit", {1, 500, 900, 2}, 1, 3},
        {"nearest minimum wins", {1, 700, 710, 0, 1, 300, 990, 4, 1, 500, 520, 5}, 3, 5},
        {"a tie goes to the higher index", {1, 300, 310, 1, 1, 300, 320, 3}, 2, 4},
        {"maximum depth is ignored", {1, 400, 401, 2, 1, 399, 0xFFFFFFFF, 5}, 2, 6},
        {"depths compare unsigned", {1, 0x80000000, 0x80000001, 0, 1, 0x7FFFFFFF, 0x80000000, 1}, 2, 2},
    };
    for (const auto& c : cases) EXPECT_EQ(nearestHit(c.buffer, c.hits), c.expected) << c.what;
}

}  // namespace
