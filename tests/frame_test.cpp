#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/frames.h"

namespace {

// The tolerance lets the comparison survive another Mesa or another
// processor under llvmpipe: shading may round a few steps of the 8-bit
// channel differently, and an edge vertex that snaps to the next subpixel
// changes a thin line of pixels along one facet. Each fault the pictures
// are here to catch changes thousands of pixels by more: a material, the
// light, the shininess, a sphere inside a ball.
//
// llvmpipe on 32-bit ARM (seen under qemu-user, Mesa 22.3) raises the
// highlights to their power of 45 less precisely: they come out up to 15 %
// brighter, by up to 48 steps on all but a few pixels, over up to 4 % of a
// frame. There the frames are held only to what such rounding cannot
// explain: a highlight gone, the balls' highlight without its green, a
// sphere missing or added. The subtler faults, a shininess or the rope's
// highlight colour, are caught where llvmpipe agrees with the references:
// on amd64, arm64 and i386.
#if defined(__arm__)
constexpr int kChannelTolerance = 48;
#else
constexpr int kChannelTolerance = 6;
#endif
constexpr double kShareBeyondTolerance = 0.0005;

struct Comparison {
    long beyond = 0;  // pixels with some channel more than kChannelTolerance off
    int worst = 0;    // largest channel difference seen
};

// The largest difference over the three channels of the pixel at byte p.
int pixelDifference(const Image& drawn, const Image& reference, std::size_t p) {
    int difference = 0;
    for (int k = 0; k < 3; ++k) difference = std::max(difference, std::abs(drawn.rgb[p + k] - reference.rgb[p + k]));
    return difference;
}

Comparison compare(const Image& drawn, const Image& reference) {
    Comparison c;
    for (std::size_t p = 0; p < reference.rgb.size(); p += 3) {
        const int difference = pixelDifference(drawn, reference, p);
        c.worst = std::max(c.worst, difference);
        c.beyond += difference > kChannelTolerance;
    }
    return c;
}

// The reference faded, with the pixels beyond the tolerance in magenta.
Image differencePicture(const Image& drawn, const Image& reference) {
    Image picture = reference;
    for (std::size_t p = 0; p < reference.rgb.size(); p += 3) {
        const bool off = pixelDifference(drawn, reference, p) > kChannelTolerance;
        for (int k = 0; k < 3; ++k)
            picture.rgb[p + k] = off ? (k == 1 ? 0 : 255) : static_cast<uint8_t>(192 + reference.rgb[p + k] / 4);
    }
    return picture;
}

// Where a failing view leaves the frame it drew and the difference, next to
// the build's test output; a passing view clears what an earlier run left.
struct FailurePaths {
    std::string frame, difference;
};

FailurePaths failurePaths(const char* name) {
    const std::filesystem::path dir = ROPE_FRAME_FAILURES_DIR;
    return {(dir / (std::string(name) + ".png")).string(), (dir / (std::string(name) + "-diff.png")).string()};
}

std::string keepFailure(const FailurePaths& paths, const Image& drawn, const Image& reference) {
    std::filesystem::create_directories(ROPE_FRAME_FAILURES_DIR);
    writePng(paths.frame, drawn);
    writePng(paths.difference, differencePicture(drawn, reference));
    return "drawn: " + paths.frame + "\ndifference (magenta beyond the tolerance): " + paths.difference;
}

TEST(FrameTest, EachViewLooksLikeItsReference) {
    for (int v = 0; v < kFrameViewCount; ++v) {
        const FrameView& view = kFrameViews[v];
        const std::string path = std::string(ROPE_FRAMES_DIR) + "/" + view.name + ".png";
        Image reference;
        ASSERT_TRUE(readPng(path, reference)) << "no reference picture " << path;
        const Image drawn = drawView(view);
        ASSERT_EQ(drawn.width, reference.width) << view.name;
        ASSERT_EQ(drawn.height, reference.height) << view.name;
        const Comparison c = compare(drawn, reference);
        const long allowed = static_cast<long>(kShareBeyondTolerance * drawn.width * drawn.height);
        const FailurePaths paths = failurePaths(view.name);
        if (c.beyond <= allowed) {
            std::filesystem::remove(paths.frame);
            std::filesystem::remove(paths.difference);
            continue;
        }
        ADD_FAILURE() << view.name << ": expected at most " << allowed << " pixels more than " << kChannelTolerance
                      << " steps off the reference, observed " << c.beyond << " (worst " << c.worst << ")\n"
                      << keepFailure(paths, drawn, reference);
    }
}

}  // namespace
