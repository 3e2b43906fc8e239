#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include "tests/harness.h"
#include "view/view.h"

namespace {

// Asked of OpenGL itself about the window that openWindow made: frames are
// drawn out of view and shown whole by the swap, in RGB, depth-tested.
TEST(WindowTest, IsDoubleBufferedRgbWithADepthBuffer) {
    GLboolean doubleBuffered = GL_FALSE, rgba = GL_FALSE;
    GLint depthBits = 0;
    glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffered);
    glGetBooleanv(GL_RGBA_MODE, &rgba);
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    EXPECT_EQ(doubleBuffered, GL_TRUE);
    EXPECT_EQ(rgba, GL_TRUE);
    EXPECT_GT(depthBits, 0);
}

// One frame more after a reshape, and only one: no redraw goes on and on.
using ResizedWindowTest = ProgramTest;

TEST_F(ResizedWindowTest, AReshapeAsksForOneFrameMoreAfterItsFirst) {
    onReshape(900, 700);
    takeRedraws();
    onDisplay();
    EXPECT_EQ(takeRedraws(), 1) << "after the first frame since the reshape";
    onDisplay();
    EXPECT_EQ(takeRedraws(), 0) << "after the frame after it";
}

}  // namespace
