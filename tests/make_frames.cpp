// Draws every view of the frame test and writes its reference picture, and
// the record of Mesa's picks on a grid about every ball (picks.txt). Run
// through scripts/frames.sh, and only when the picture is meant to change;
// look at each picture before committing it.
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/frames.h"
#include "tests/harness.h"
#include "tests/pick_grid.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    if (!startHarness(&argc, argv)) return 1;
    for (int v = 0; v < kFrameViewCount; ++v) {
        const std::string path = dir + "/" + kFrameViews[v].name + ".png";
        if (!writePng(path, drawView(kFrameViews[v]))) {
            std::fprintf(stderr, "could not write %s\n", path.c_str());
            return 1;
        }
        std::printf("wrote %s\n", path.c_str());
    }
    std::vector<BallGrid> grids = gridsAboutBalls();
    pickGrids(grids);
    const std::string path = dir + "/picks.txt";
    std::ofstream picks(path);
    picks << formatGrids(grids);
    if (!picks.flush()) {
        std::fprintf(stderr, "could not write %s\n", path.c_str());
        return 1;
    }
    std::printf("wrote %s\n", path.c_str());
    return 0;
}
