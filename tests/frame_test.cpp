/*
 * Draws each view in kFrameViews and compares it with a stored PNG. Too many pixels beyond the
 * tolerance fail the test but let the loop go on, so one run reports every such view, while an
 * unreadable reference or a size mismatch ends it at once. Views don't depend on their order,
 * because drawView resets the program first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/frames.h"

namespace {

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
        // compare and differencePicture index both images by the reference's size, so unequal
        // sizes must stop here.
        ASSERT_EQ(drawn.width, reference.width) << view.name;
        ASSERT_EQ(drawn.height, reference.height) << view.name;
        const Comparison c = compare(drawn, reference);
        // A share of the frame, rounded down: 1280 x 1024 pixels times 0.0005 is 655.36, so 655
        // pixels may differ.
        const long allowed = allowedBeyond(drawn);
        const FailurePaths paths = failurePaths(view.name);
        if (c.beyond <= allowed) {
            // Removing a file that isn't there is no error.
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
