#include "tests/frames.h"

#include <GL/gl.h>
#include <png.h>

#include <algorithm>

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
    std::vector<uint8_t> rows(image.rgb.size());
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, image.width, image.height, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
    const int stride = 3 * image.width;
    for (int y = 0; y < image.height; ++y)
        std::copy_n(&rows[(image.height - 1 - y) * stride], stride, &image.rgb[y * stride]);
    return image;
}

bool readPng(const std::string& path, Image& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    png.format = PNG_FORMAT_RGB;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    return png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr) != 0;
}

bool writePng(const std::string& path, const Image& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&png, path.c_str(), 0, image.rgb.data(), 0, nullptr) != 0;
}
