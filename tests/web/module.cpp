// The web build's test module: the program with the layer that stands in
// for what the browser lacks, and calls for tests/web/module_test.mjs,
// which holds what they answer to the native build's own records: the
// reference pictures, Mesa's picks and the fixed drags' digest. Each call
// puts the program back to its start first and answers in JSON.
#include <GL/gl.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/interaction.h"
#include "tests/drags.h"
#include "tests/frames.h"
#include "tests/harness.h"
#include "tests/pick_grid.h"
#include "view/view.h"

namespace {

std::string answer;  // what the last call returned, kept until the next
Image reference, drawn, difference;
int started = 0;  // 1 once main has opened the window and run initGraphics

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

std::string hex(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace

// Emscripten's throws "TODO": a WebGL canvas has one buffer to read, the
// one that a frame draws into, which is the back buffer that the tests read.
void glReadBuffer(GLenum /*mode*/) {}

// The page's GLUT serves redraw requests at the next animation frame, with
// no display callback here: the calls below see none.
int takeRedraws() { return 0; }

bool startHarness(int* argc, char** argv) {
    openWindow(argc, argv);
    initGraphics();
    keepStartingState();
    return true;
}

extern "C" {

int ropeStarted() { return started; }

int ropeViewCount() { return kFrameViewCount; }

const char* ropeViewName(int v) { return kFrameViews[v].name; }

// Room for the reference picture of a frame of width x height, 8-bit RGB
// with rows from the top down, which the caller writes.
uint8_t* ropeReferenceBuffer(int width, int height) {
    reference.width = width;
    reference.height = height;
    reference.rgb.assign(3 * static_cast<std::size_t>(width) * height, 0);
    return reference.rgb.data();
}

// Draws view v and holds it to the reference, with the frame test's
// tolerance; the frame and the difference stay for ropeDrawnPixels.
const char* ropeCompareView(int v) {
    drawn = drawView(kFrameViews[v]);
    const bool sized = drawn.width == reference.width && drawn.height == reference.height;
    const Comparison c = sized ? compare(drawn, reference) : Comparison{};
    difference = sized ? differencePicture(drawn, reference) : drawn;
    answer = "{\"name\":" + quoted(kFrameViews[v].name) + ",\"width\":" + std::to_string(drawn.width) +
             ",\"height\":" + std::to_string(drawn.height) + ",\"sized\":" + (sized ? "true" : "false") +
             ",\"beyond\":" + std::to_string(c.beyond) + ",\"allowed\":" + std::to_string(allowedBeyond(drawn)) +
             ",\"tolerance\":" + std::to_string(kChannelTolerance) + ",\"worst\":" + std::to_string(c.worst) + "}";
    return answer.c_str();
}

// The last frame that ropeCompareView drew (which 0) or its difference
// picture (which 1), 8-bit RGB, rows from the top down.
const uint8_t* ropeDrawnPixels(int which) { return which == 0 ? drawn.rgb.data() : difference.rgb.data(); }

// Picks again at every position of the record, in its views, and compares.
const char* ropeComparePicks(const char* record) {
    std::vector<BallGrid> expected;
    std::string what;
    if (!parseGrids(record, expected, what)) {
        answer = "{\"error\":" + quoted("unreadable record: " + what) + "}";
        return answer.c_str();
    }
    std::vector<BallGrid> observed = expected;
    pickGrids(observed);
    const GridComparison c = compareGrids(expected, observed);
    answer = "{\"picks\":" + std::to_string(c.picks) + ",\"differing\":" + std::to_string(c.differing) +
             ",\"report\":" + quoted(c.report) + "}";
    return answer.c_str();
}

const char* ropeFixedDrags() {
    const FixedDrags d = runFixedDrags();
    answer = "{\"digest\":\"" + hex(d.digest) + "\",\"expected\":\"" + hex(kFixedDragsDigest) + "\",\"locks\":[" +
             std::to_string(d.pullLocked) + "," + std::to_string(d.contactLocked) + "," +
             std::to_string(d.longStepLocked) + "]}";
    return answer.c_str();
}

}  // extern "C"

int main(int argc, char** argv) {
    keepHeap();
    startHarness(&argc, argv);
    started = 1;
    return 0;
}
