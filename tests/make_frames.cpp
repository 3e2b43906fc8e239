// Draws every view of the frame test and writes its reference picture.
// Run through scripts/frames.sh, and only when the picture is meant to
// change; look at each picture before committing it.
#include <cstdio>
#include <string>

#include "tests/frames.h"
#include "tests/harness.h"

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
    return 0;
}
