/*
 * Calls the key handlers directly, without synthetic window events, and checks what each key does
 * to the pan offsets, the sampled rope and the number of redraws. The fixture restores the
 * start-up state before each test, and takeRedraws empties its count on reading, so successive
 * keys in a loop are judged separately.
 */
#include <GL/glut.h>

#include <cstring>
#include <vector>

#include "app/interaction.h"
#include "tests/harness.h"
#include "view/view.h"

namespace {

using KeyboardTest = ProgramTest;

// Compares order as well as values, since the arrays are matched byte by byte; the control points
// are left out.
bool sameRope(const RopeState& r) {
    return sameBits(r.samples, ropeState.samples) && sameBits(r.balls, ropeState.balls) &&
           sameBits(r.sampleIndex, ropeState.sampleIndex);
}

TEST_F(KeyboardTest, LetterKeysPanOneUnitAndRequestARedraw) {
    const struct {
        unsigned char key;
        double dx, dy, dz;
    } cases[] = {
        {'a', 0, 1, 0}, {'A', 0, -1, 0}, {'x', 1, 0, 0}, {'X', -1, 0, 0}, {'z', 0, 0, 1}, {'Z', 0, 0, -1},
    };
    for (const auto& c : cases) {
        // Back to the start-up offsets for each key, so the two axes it should leave alone are
        // checked too.
        resetProgram();
        onKeyboard(c.key, 17, 23);
        EXPECT_EQ(viewState.panX, c.dx) << c.key;
        EXPECT_EQ(viewState.panY, c.dy) << c.key;
        EXPECT_EQ(viewState.panZ, c.dz) << c.key;
        EXPECT_EQ(takeRedraws(), 1) << c.key;
    }
}

TEST_F(KeyboardTest, RequestsBetweenFramesAreServedByOneRedraw) {
    // No event is served between these six commands, so their requests are still pending together
    // when takeRedraws pumps.
    for (int i = 0; i < 5; ++i) keyCommand('z');
    keyCommand('x');
    EXPECT_EQ(takeRedraws(), 1);
    EXPECT_EQ(viewState.panZ, 5.0);
    for (int i = 0; i < 5; ++i) keyCommand('Z');
    keyCommand('X');
    EXPECT_EQ(viewState.panZ, 0.0) << "the offsets stay whole";
    EXPECT_EQ(viewState.panX, 0.0);
}

TEST_F(KeyboardTest, EveryOtherCharacterDoesNothing) {
    const ViewState before = viewState;
    for (int code = 0; code < 256; ++code) {
        // strchr also finds the terminating zero, so without the second condition code 0 would be
        // skipped untested. Escape is skipped because it ends the process.
        if (std::strchr("aAxXzZ\x1b", code) != nullptr && code != 0) continue;
        onKeyboard(static_cast<unsigned char>(code), 0, 0);
        EXPECT_EQ(takeRedraws(), 0) << "code " << code;
    }
    EXPECT_EQ(viewState.panX, before.panX);
    EXPECT_EQ(viewState.panY, before.panY);
    EXPECT_EQ(viewState.panZ, before.panZ);
}

TEST_F(KeyboardTest, EscapeEndsTheProgramWithStatusZero) {
    // The handler runs in a child process, so its exit leaves this one and its window running.
    EXPECT_EXIT(onKeyboard(27, 0, 0), ::testing::ExitedWithCode(0), "");
}

std::vector<GLubyte> grabFrame() {
    std::vector<GLubyte> frame(kWindowWidth * kWindowHeight * 3);
    renderFrame();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWindowWidth, kWindowHeight, GL_RGB, GL_UNSIGNED_BYTE, frame.data());
    return frame;
}

TEST_F(KeyboardTest, ArrowKeysReSampleAndRedrawTheSamePicture) {
    ropeState.controlPoints[3] = {-12, 8, -4};
    evaluateRope();
    const std::vector<GLubyte> before = grabFrame();
    const RopeState rope = ropeState;
    for (int code : {GLUT_KEY_LEFT, GLUT_KEY_UP, GLUT_KEY_RIGHT, GLUT_KEY_DOWN}) {
        // Disturbs the sampled order before each key, so the match below has to come from
        // re-sampling, not from state left untouched.
        sortSamplesByX();
        onSpecialKey(code, 5, 5);
        EXPECT_EQ(takeRedraws(), 1) << "key " << code;
        EXPECT_TRUE(sameRope(rope)) << "key " << code << " keeps samples and order";
    }
    // An exact match is fair here: both frames come from the same renderer in the same process.
    EXPECT_TRUE(before == grabFrame());
}

TEST_F(KeyboardTest, OtherSpecialKeysDoNothing) {
    // 99 and 104 border the arrow codes, which GLUT numbers 100 to 103.
    const int others[] = {GLUT_KEY_F1,
                          GLUT_KEY_F12,
                          GLUT_KEY_PAGE_UP,
                          GLUT_KEY_PAGE_DOWN,
                          GLUT_KEY_HOME,
                          GLUT_KEY_END,
                          GLUT_KEY_INSERT,
                          0,
                          99,
                          104,
                          200};
    // Sorted before the copy is taken: a key that wrongly re-sampled would put the samples back in
    // rope order and break the match.
    sortSamplesByX();
    const RopeState rope = ropeState;
    for (int code : others) {
        onSpecialKey(code, 0, 0);
        EXPECT_EQ(takeRedraws(), 0) << "key " << code;
    }
    EXPECT_TRUE(sameRope(rope)) << "no re-sampling";
}

}  // namespace
