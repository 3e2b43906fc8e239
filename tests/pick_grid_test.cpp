#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/pick_grid.h"

namespace {

// The record that the web build's picks are held to is Mesa's on amd64:
// this build gives it still, or scripts/frames.sh must write it anew. The
// grids' places come from GLU, which other processors' builds of Debian's
// Mesa round otherwise (DragInFrameTest.EveryBuildLeavesTheSameRopeAfterTheSameDrags).
TEST(PickGridTest, MesaGivesTheRecordedPicks) {
#ifndef __x86_64__
    GTEST_SKIP() << "the GL and GLU of another processor round otherwise";
#endif
    const std::string path = std::string(ROPE_FRAMES_DIR) + "/picks.txt";
    std::ifstream file(path);
    ASSERT_TRUE(file) << "no record " << path;
    std::ostringstream text;
    text << file.rdbuf();
    std::vector<BallGrid> expected;
    std::string what;
    ASSERT_TRUE(parseGrids(text.str(), expected, what)) << path << ": " << what;
    std::vector<BallGrid> observed = gridsAboutBalls();
    pickGrids(observed);
    const GridComparison c = compareGrids(expected, observed);
    EXPECT_EQ(c.picks, static_cast<int>(expected.size()) * kGridSide * kGridSide);
    EXPECT_EQ(c.differing, 0) << c.differing << " of " << c.picks << " picks differ from " << path << ":\n" << c.report;
}

}  // namespace
