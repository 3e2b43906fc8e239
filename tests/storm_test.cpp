// Seeded storms of random input through the program's handlers, with the
// display callback run between bursts of events as GLUT would run it, and
// the program's invariants checked after every event. ROPE_STORM_EVENTS and
// ROPE_STORM_SEED set a long storm.
#include <GL/glut.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <random>
#include <sstream>
#include <string>

#include "app/interaction.h"
#include "tests/harness.h"
#include "tests/reference.h"
#include "view/view.h"

namespace {

struct Storm {
    std::mt19937 random;
    int pointerX = 640, pointerY = 512;
    bool pickedByLastPress = false;  // the last mouse event was a left press that picked
    RopeState start;
    RopeSample checkedSamples[kSampleCapacity] = {};  // the samples that the last contact check passed
};

int uniform(Storm& s, int low, int high) { return std::uniform_int_distribution<int>(low, high)(s.random); }

// Mostly short moves near the pointer, so that drags and turns happen; now
// and then a jump anywhere, far outside the window included.
void movePointer(Storm& s) {
    if (uniform(s, 0, 9) == 0) {
        s.pointerX = uniform(s, -3000, 4000);
        s.pointerY = uniform(s, -3000, 4000);
    } else {
        s.pointerX += uniform(s, -30, 30);
        s.pointerY += uniform(s, -30, 30);
    }
}

std::string mouseEvent(Storm& s) {
    const int buttons[] = {0, 0, 0, 2, 2, 1, 3, 4, 7};
    const int button = buttons[uniform(s, 0, 8)];
    const int state = uniform(s, 0, 1);
    if (uniform(s, 0, 2) == 0) {
        // Aim at a ball in the last frame, as a user would.
        const Vec3 w = projectCaptured(ropeState.balls[uniform(s, 0, kBallCount - 1)]);
        if (std::isfinite(w.x) && std::isfinite(w.y) && std::fabs(w.x) < 1e6 && std::fabs(w.y) < 1e6) {
            s.pointerX = static_cast<int>(w.x);
            s.pointerY = viewState.windowHeight - static_cast<int>(w.y);
        }
    }
    const bool leftPress = button == GLUT_LEFT_BUTTON && state == GLUT_DOWN;
    s.pickedByLastPress = leftPress && pickBall(s.pointerX, s.pointerY) > 0;
    onMouse(button, state, s.pointerX, s.pointerY);
    std::ostringstream out;
    out << "mouse button " << button << (state == GLUT_DOWN ? " down" : " up") << " at " << s.pointerX << ", "
        << s.pointerY;
    return out.str();
}

std::string nextEvent(Storm& s) {
    std::ostringstream out;
    const int kind = uniform(s, 0, 99);
    if (kind < 20) return mouseEvent(s);
    if (kind < 85) {
        movePointer(s);
        onMotion(s.pointerX, s.pointerY);
        out << "motion to " << s.pointerX << ", " << s.pointerY;
    } else if (kind < 93) {
        int code = uniform(s, 0, 254);
        if (code >= 27) ++code;
        onKeyboard(static_cast<unsigned char>(code), s.pointerX, s.pointerY);
        out << "key " << code;
    } else if (kind < 97) {
        const int code = uniform(s, 0, 1) == 0 ? uniform(s, 100, 103) : uniform(s, -5, 300);
        onSpecialKey(code, s.pointerX, s.pointerY);
        out << "special key " << code;
    } else {
        const bool small = uniform(s, 0, 2) != 0;
        const int width = small ? uniform(s, 1, 64) : kWindowWidth, height = small ? uniform(s, 1, 64) : kWindowHeight;
        onReshape(width, height);
        glutPostRedisplay();  // as GLUT does after every resize
        out << "reshape to " << width << " x " << height;
    }
    return out.str();
}

// Returns what is broken, or nothing.
std::string brokenInvariant(Storm& s) {
    const RopeState& r = ropeState;
    for (const Vec3& p : r.controlPoints)
        if (!isFinite(p)) return "a control point is not finite";
    for (const RopeSample& p : r.samples)
        if (!isFinite(p.pos)) return "a sample is not finite";
    for (const Vec3& b : r.balls)
        if (!isFinite(b)) return "a ball is not finite";
    for (int k : {0, 7, 8})
        if (!sameBits(r.controlPoints[k], s.start.controlPoints[k]))
            return "control point " + std::to_string(k) + " moved";
    // Most events move no sample, and the check costs the most of all.
    if (!sameBits(r.samples, s.checkedSamples)) {
        if (allPairsContact() == 1) return "the rope touches itself";
        std::copy(std::begin(r.samples), std::end(r.samples), s.checkedSamples);
    }
    const InteractionState& i = interactionState;
    if (i.ballGrabbed != (s.pickedByLastPress ? 1 : 0)) return "ballGrabbed does not follow the last press";
    if (i.ballGrabbed == 1 && i.lastButton != GLUT_LEFT_BUTTON) return "a grab outlived a mouse event";
    if ((i.dragLocked | i.clampArmed) & ~1) return "a flag holds neither 0 nor 1";
    if (i.selectedBall < 0 || i.selectedBall >= kBallCount) return "selectedBall is out of range";
    const double* m = viewState.ropeRotation.e;
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            const double dot = m[4 * a] * m[4 * b] + m[4 * a + 1] * m[4 * b + 1] + m[4 * a + 2] * m[4 * b + 2];
            if (std::fabs(dot - (a == b ? 1 : 0)) > 1e-9) return "ropeRotation is no longer orthonormal";
        }
    const double det =
        m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) + m[8] * (m[1] * m[6] - m[5] * m[2]);
    if (std::fabs(det - 1) > 1e-9) return "ropeRotation is no longer a rotation";
    return "";
}

// Runs the display callback when a redraw is due, as the main loop would.
std::string drawIfRequested() {
    pumpEventsWith(onDisplay);
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) return "the frame raised OpenGL error " + std::to_string(error);
    const int* viewport = viewState.savedViewport;
    if (viewport[2] != viewState.windowWidth || viewport[3] != viewState.windowHeight)
        return "the last frame was not drawn for the window's size";
    return "";
}

long fromEnvironment(const char* name, long fallback) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::strtol(value, nullptr, 10) : fallback;
}

void runStorm(unsigned seed, long events) {
    resetProgram();
    renderFrame();
    Storm s;
    s.random.seed(seed);
    s.start = ropeState;
    long untilFrame = 0;
    for (long n = 0; n < events; ++n) {
        const std::string event = nextEvent(s);
        std::string broken = brokenInvariant(s);
        if (broken.empty() && --untilFrame <= 0) {
            broken = drawIfRequested();
            untilFrame = uniform(s, 1, 20);
        }
        ASSERT_TRUE(broken.empty()) << "seed " << seed << ", event " << n << " (" << event << "): " << broken;
    }
}

// One seed a test, so that the storms run side by side.
class StormTest : public ProgramTest, public ::testing::WithParamInterface<unsigned> {};

TEST_P(StormTest, InvariantsHoldThroughRandomInput) {
    const long seed = fromEnvironment("ROPE_STORM_SEED", 0);
    runStorm(seed != 0 ? static_cast<unsigned>(seed) : GetParam(), fromEnvironment("ROPE_STORM_EVENTS", 4000));
}

INSTANTIATE_TEST_SUITE_P(Seeds, StormTest, ::testing::Values(1U, 2U, 3U));

}  // namespace
