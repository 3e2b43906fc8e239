#include "tests/frames.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>

#include "app/interaction.h"
#include "tests/harness.h"
#include "view/view.h"

namespace {

void startingRope() {}

// Bent in all three axes, turned and brought 14 units closer. Turned so,
// one vertex of every sphere lies where the highlight falls off fastest
// with the shininess, 12 degrees from the highlight's centre.
void turnedAndPulled() {
    const Vec3 points[kControlPointCount] = {{-40, 0, 0}, {-40, 0, 0}, {-22, 12, 4}, {-10, -8, -6}, {2, 10, 8},
                                             {12, -6, 0}, {22, 8, -4}, {40, 0, 0},   {40, 0, 0}};
    std::copy(points, points + kControlPointCount, ropeState.controlPoints);
    evaluateRope();
    for (int i = 0; i < 19; ++i) applyRyPlus();
    for (int i = 0; i < 23; ++i) applyRxMinus();
    viewState.panZ = 14;
}

// 46 presses of z put the near plane a unit in front of the rope's centre
// line: it cuts the front off a ball (radius 1.25) but not off a rope
// sphere (radius 1), so the hole shows what lies inside the ball. Whole
// presses of x or X then bring the ball to within a unit of the centre.
void cutOpenAt(double ballX) {
    viewState.panZ = 46;
    viewState.panX = -static_cast<double>(static_cast<int>(ballX));
}

void cutOpenBall0() { cutOpenAt(ropeState.balls[0].x); }
void cutOpenBall5() { cutOpenAt(ropeState.balls[5].x); }

}  // namespace

const FrameView kFrameViews[] = {
    {"starting_rope", startingRope},
    {"turned_and_pulled", turnedAndPulled},
    {"cut_open_ball_0", cutOpenBall0},
    {"cut_open_ball_5", cutOpenBall5},
};
const int kFrameViewCount = sizeof kFrameViews / sizeof kFrameViews[0];

Image drawView(const FrameView& view) {
    resetProgram();
    view.arrange();
    renderFrame();
    Image image;
    image.width = viewState.windowWidth;
    image.height = viewState.windowHeight;
    image.rgb.resize(3 * image.width * image.height);
    // RGBA, the one format that WebGL reads as well.
    std::vector<uint8_t> rows(4 * image.width * image.height);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            std::copy_n(&rows[4 * ((image.height - 1 - y) * image.width + x)], 3,
                        &image.rgb[3 * (y * image.width + x)]);
    return image;
}

namespace {

// The largest difference over the three channels of the pixel at byte p.
int pixelDifference(const Image& drawn, const Image& reference, std::size_t p) {
    int difference = 0;
    for (int k = 0; k < 3; ++k) difference = std::max(difference, std::abs(drawn.rgb[p + k] - reference.rgb[p + k]));
    return difference;
}

}  // namespace

Comparison compare(const Image& drawn, const Image& reference) {
    Comparison c;
    for (std::size_t p = 0; p < reference.rgb.size(); p += 3) {
        const int difference = pixelDifference(drawn, reference, p);
        c.worst = std::max(c.worst, difference);
        c.beyond += difference > kChannelTolerance;
    }
    return c;
}

Image differencePicture(const Image& drawn, const Image& reference) {
    Image picture = reference;
    for (std::size_t p = 0; p < reference.rgb.size(); p += 3) {
        const bool off = pixelDifference(drawn, reference, p) > kChannelTolerance;
        for (int k = 0; k < 3; ++k)
            picture.rgb[p + k] = off ? (k == 1 ? 0 : 255) : static_cast<uint8_t>(192 + reference.rgb[p + k] / 4);
    }
    return picture;
}

long allowedBeyond(const Image& drawn) { return static_cast<long>(kShareBeyondTolerance * drawn.width * drawn.height); }
