/*
 * Turns keys into view shifts, a rope re-evaluation or exit; the GLUT callbacks drop the pointer
 * position and pass the code on.
 */
#include <GL/glut.h>

#include <cstdlib>

#include "app/interaction.h"
#include "rope/rope.h"
#include "view/view.h"

namespace {

constexpr int kEscape = 27;

// Steps add up without a limit: 'a' three times, then 'A' once, leaves panY 2.0 higher.
void pan(double& offset, double step) {
    offset += step;
    glutPostRedisplay();
}

}  // namespace

void onKeyboard(unsigned char key, int /*x*/, int /*y*/) { keyCommand(key); }

void keyCommand(int code) {
    switch (code) {
        case kEscape: std::exit(0);
        case 'a': pan(viewState.panY, kPanStep); break;
        case 'A': pan(viewState.panY, -kPanStep); break;
        case 'x': pan(viewState.panX, kPanStep); break;
        case 'X': pan(viewState.panX, -kPanStep); break;
        case 'z': pan(viewState.panZ, kPanStep); break;
        case 'Z': pan(viewState.panZ, -kPanStep); break;
        default: break;
    }
}

void onSpecialKey(int key, int /*x*/, int /*y*/) { specialKeyCommand(key); }

void specialKeyCommand(int code) {
    switch (code) {
        case GLUT_KEY_LEFT:
        case GLUT_KEY_UP:
        case GLUT_KEY_RIGHT:
        case GLUT_KEY_DOWN:
            // No control point moves here; the samples are rebuilt and sampleIndex returns to rope
            // order.
            evaluateRope();
            glutPostRedisplay();
            break;
        default: break;
    }
}
